#pragma once

#include "browser/PaneServices.h"
#include "shell/Features.h"
#include "window/WindowHandOffs.h"

#include <functional>

// The one composition of what a pane reaches outside itself in the running program: every
// member of PaneHandOffs, the agent factory, the features of the window the menus may open,
// the transfer queue's questions and sounds. `velto` installs it at start-up, the self test
// too; tests build the same value and replace only what they must, by name. Main thread.
namespace PaneComposition {

// Every hand-off of the program: the real one where this build has the subsystem, a stand-in
// that says so (listed in `standIns`) where it has not. `newWindow` opens a window for Show in
// Folder when none is open; null in a process without windows.
PaneHandOffs handOffs(NewBrowserWindow newWindow);

// The features of the window this build has (sheets, panels), as Features holds them.
QList<CommandFeature> features();

// Installs all of it for the process: PaneHandOffs::shared(), the question before a program
// file runs, the agent factory,
// Features, the transfer queue's hooks and the context menus' window hooks. In a
// debug build a hand-off left unset stops the start with its name.
void install(NewBrowserWindow newWindow);

// Measures the volumes once per process for the space answers; the windowed start asks
// after its first frame.
void measureVolumes();

// The windowed program's web mail on the shared store (made here: it reads the stored
// accounts, no page yet): the panes' inline mail view, the sidebar's Mail section, the item
// menus' Email entry, the window titles of mail panes, the Mail window's entries (opened with
// `openMailWindow`), the page editing keys and the file chooser's start folder.
void installMail(std::function<void()> openMailWindow);

} // namespace PaneComposition
