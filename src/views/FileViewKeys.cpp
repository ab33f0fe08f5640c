/*
 * Maps a key press to at most one pane action; other keys leave the event unaccepted for the
 * caller.
 */
#include "views/FileViewKeys.h"

#include "browser/BrowserState.h"

#include <QKeyEvent>

bool handleFileViewKey(QKeyEvent *event, BrowserState &state)
{
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
        state.copySelection(event->matches(QKeySequence::Cut));
    } else if (event->matches(QKeySequence::Paste)) {
        state.paste();
    } else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
               && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Keypad Enter carries KeypadModifier, so that one is masked out; Ctrl+Return is not
        // handled.
        state.openSelection();
    } else {
        return false;
    }
    event->accept();
    return true;
}
