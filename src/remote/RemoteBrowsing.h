#pragma once

#include "remote/RemoteBrowserView.h"
#include "remote/RemoteFolderModel.h"

class BrowserState;
class QWidget;

// The remote servers' place in the program: panes make their remote folders through the pane
// hand-off `makeRemote`, with the window's own dialogs for the questions, the shared transfer
// queue, the activity log, the desktop's applications and the clipboard. Main thread.

// Installs `makeRemote` for every pane (the ones already made too). Called once at start-up.
void installRemoteBrowsing();

// The hooks of a remote folder in the program: modal dialogs over the active window.
RemoteHooks programRemoteHooks();
RemoteViewHooks programRemoteViewHooks();

// The view for the pane's remote folder; null when the pane shows none, or one that is no
// remote folder of this kind.
RemoteBrowserView *makeRemoteBrowserView(BrowserState &state, QWidget *parent = nullptr);
