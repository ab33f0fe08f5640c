#pragma once

#include <Qt>

class BrowserState;

// The Left and Right arrows of the tree, and every arrow of the column view, as commands on
// the pane's state. The window's key handler and the preview panel call them, so the keys
// work the same while the preview is in front. Each returns whether it handled the key; an
// unhandled key goes on to the focused view (the table moves its own selection with Up and
// Down). Keys are Qt::Key values. Main thread; they change the state synchronously (a folder
// not listed yet simply has no rows to move to).

// Tree view, with exactly one item selected (else false): Right opens a closed folder, or
// selects the first row inside an open one; Left closes an open folder, or selects the
// folder whose row holds the item. `modifiers` holding Shift opens or closes every folder
// inside as well. Right on a file or a package does nothing, and is still handled. A selected
// item that is not among the rows (just made) is judged by the pane's item(), which reads it
// from the disk.
bool handleTreeArrowKey(int key, Qt::KeyboardModifiers modifiers, BrowserState &state);

// Column view: Up and Down move in the focused column (both start at its top when nothing of
// it is selected; the ends stay put); Right selects the first item of the folder that is
// selected, one column further, once that folder is listed and not empty; Left selects the
// folder that the focused column shows, one column back. Any arrow is handled, also when
// nothing changed; other keys are not.
bool handleColumnArrowKey(int key, BrowserState &state);
