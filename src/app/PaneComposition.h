#pragma once

#include "browser/PaneServices.h"
#include "shell/InstalledParts.h"
#include "window/WindowHandOffs.h"

// The one composition of what a pane reaches outside itself in the running program: every
// member of PaneHandOffs, the agent factory, the parts of the window the menus may open,
// the transfer queue's questions and sounds. `velto` installs it at start-up, the self test
// too; tests build the same value and replace only what they must, by name. Main thread.
namespace PaneComposition {

// Every hand-off of the program: the real one where this build has the subsystem, a stand-in
// that says so (listed in `standIns`) where it has not. `newWindow` opens a window for Show in
// Folder when none is open; null in a process without windows.
PaneHandOffs handOffs(NewBrowserWindow newWindow);

// The parts of the window this build has (sheets, panels), as InstalledParts holds them.
QList<CommandFeature> installedParts();

// Installs all of it for the process: PaneHandOffs::shared(), the agent factory,
// InstalledParts, the transfer queue's hooks and the context menus' window hooks. In a
// debug build a hand-off left unset stops the start with its name.
void install(NewBrowserWindow newWindow);

// Web mail on the shared store: the panes' inline mail view, the sidebar's Mail section, the
// item menus' Email entry and the window titles of mail panes (part of install). The Mail
// window itself is opened through MailViewHooks::openMailWindow, which the windowed start sets.
void installMail();

} // namespace PaneComposition
