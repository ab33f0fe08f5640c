/*
 * Routes an editing command to whatever holds the keyboard. edit() first searches the parent chain
 * for a web view; failing that, it finds the line edit or text view behind the focus and hands it
 * to run(). The result tells whether the focus took the command, not whether anything changed.
 */
#include "app/FocusedEditing.h"

#include "window/WindowKeyHandler.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

FocusedEditing::WebPageEditor &webPageEditor()
{
    // Empty until setWebPageEditor() is called, so edit() tests it before the call.
    static FocusedEditing::WebPageEditor editor;
    return editor;
}

QWidget *webViewOf(QWidget *widget)
{
    for (QWidget *candidate = widget; candidate; candidate = candidate->parentWidget()) {
        // Matched by class name, which also covers subclasses and needs no web engine header here.
        if (candidate->inherits("QWebEngineView"))
            return candidate;
    }
    return nullptr;
}

// Runs the command on a widget that offers the usual slots (QLineEdit, QTextEdit,
// QPlainTextEdit); undo and redo only when its document can.
template <typename Text>
void run(Text &text, KeyCommand command, bool canUndo, bool canRedo)
{
    switch (command) {
    case KeyCommand::undo:
        if (canUndo)
            text.undo();
        break;
    case KeyCommand::redo:
        if (canRedo)
            text.redo();
        break;
    case KeyCommand::cut: text.cut(); break;
    case KeyCommand::copy: text.copy(); break;
    case KeyCommand::paste: text.paste(); break;
    case KeyCommand::selectAll: text.selectAll(); break;
    // Other commands do nothing here, yet edit() still reports them as taken.
    default: break;
    }
}

} // namespace

namespace FocusedEditing {

void setWebPageEditor(WebPageEditor editor)
{
    webPageEditor() = std::move(editor);
}

bool edit(QWidget *focus, KeyCommand command)
{
    if (!focus)
        return false;
    if (QWidget *view = webViewOf(focus)) {
        if (webPageEditor())
            webPageEditor()(view, command);
        return true;
    }
    // A text view has the keyboard in its viewport.
    QWidget *widget = focus;
    // Climbs one level at most, and only when the focus is not a text input itself.
    if (!WindowKeyHandler::isTextInput(widget) && widget->parentWidget()
        && WindowKeyHandler::isTextInput(widget->parentWidget()))
        widget = widget->parentWidget();
    if (!WindowKeyHandler::isTextInput(widget))
        return false;

    QLineEdit *line = qobject_cast<QLineEdit *>(widget);
    // lineEdit() is null for a combo box that is not editable; no branch below then runs, and the
    // command still counts as taken.
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        line = combo->lineEdit();
    else if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget))
        line = spin->findChild<QLineEdit *>();
    if (line) {
        run(*line, command, line->isUndoAvailable(), line->isRedoAvailable());
    } else if (auto *text = qobject_cast<QTextEdit *>(widget)) {
        run(*text, command, text->document()->isUndoAvailable(), text->document()->isRedoAvailable());
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) {
        run(*plain, command, plain->document()->isUndoAvailable(), plain->document()->isRedoAvailable());
    }
    return true;
}

} // namespace FocusedEditing
