#pragma once

#include "shell/Workspace.h"

#include <functional>

class ActivityLog;
class BrowserState;
class QObject;
class QWidget;
class WorkspaceStore;

// Workspaces meet the open browser windows here. A "browser window" is one browser tab
// (VeltoApp's registry holds the tabs); a workspace is the tab group of one top-level window.
// Main thread.

// The tabs of the top-level window holding `window` (a browser tab), in tab-bar order, as a
// workspace records them; tabs without a live registry entry and tabs that show a result list
// are left out. Empty for no window.
QList<Workspace::Tab> captureWorkspaceTabs(QObject *window);

// The first registered tab whose top-level window is visible, else the first registered one;
// none when no tab is registered.
QObject *fallbackBrowserWindow();

// Shows the tab's folders and view modes in the tab `window` whose main pane is `state`: the
// main pane leaves any server or mail account and goes to `folder`; a valid `view` becomes its
// mode; with `other`, the second pane (made when missing, on "otherPaneFolder") shows it in
// `otherView`; without, the tab has one pane. Folders are taken as given (see openWorkspace).
void applyWorkspaceTab(const Workspace::Tab &tab, BrowserState &state, QObject *window);

struct WorkspaceOpening
{
    std::function<void()> beep;                                      // null: QApplication::beep
    std::function<void(QWidget *window, const QString &text)> notify; // null: an information box
    ActivityLog *log = nullptr;                                      // null: ActivityLog::shared()
    std::function<void()> opened;                                    // after the last tab is in
};

// Opens the workspace in the browser window that was key last (else the fallback): that
// window keeps only the target tab, which shows the first tab, and gets one new tab for
// each further one, in order; the target tab ends current, its window in front.
// A folder that is gone opens as its nearest existing parent folder, and the person is told
// which. The view modes are remembered for the folders first, so every pane made later takes
// them. Records "Opened workspace “name”" with the summary. Beeps and changes nothing without
// a browser window or without tabs. Whether the folders exist is asked on a worker (a dead
// mount must not hang the window); a target tab closed meanwhile drops the opening.
void openWorkspace(const Workspace &workspace, WorkspaceOpening hooks = {});

// Gives `store` its reach into the windows: the tabs of the last-key browser window to save,
// and the system beep.
void installWorkspaceHooks(WorkspaceStore &store);

// The folder shown in place of `path`: `path` when it is a folder (links followed), else its
// nearest parent that is, "/" at worst. Blocking; any thread.
QString nearestExistingFolder(const QString &path);
