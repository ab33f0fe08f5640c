#pragma once

class BrowserState;
class QKeyEvent;

// The keys every file view answers the same way: Ctrl+C and Ctrl+X hand the selection to the
// pane's clipboard, Ctrl+V pastes into the pane's target folder, Return or Enter opens the
// selection. Returns whether the key was one of them (then it is accepted). Main thread.
bool handleFileViewKey(QKeyEvent *event, BrowserState &state);
