#include "views/RenameField.h"

#include "browser/BrowserState.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>

int renameSelectionLength(const QString &name, bool isDirectory)
{
    if (isDirectory)
        return int(name.size());
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // No extension: no dot, the dot first, or nothing after it.
    if (dot <= 0 || dot == name.size() - 1)
        return int(name.size());
    return int(dot);
}

RenameField::RenameField(const FileItem &item, BrowserState &state, QWidget *parent)
    : QLineEdit(parent)
    , m_item(item)
    , m_state(&state)
{
    setFrame(true);
    setText(item.name);
}

void RenameField::begin()
{
    setFocus(Qt::OtherFocusReason);
    // One turn later, so the selection is made after the field has the keyboard (taking
    // focus by a click or a tab would replace a selection made before).
    QTimer::singleShot(0, this, [this] {
        setSelection(0, renameSelectionLength(m_item.name, m_item.isDirectory));
    });
}

bool RenameField::stillRenaming() const
{
    return m_state && m_state->renaming() && m_state->renaming()->path == m_item.path;
}

void RenameField::commit()
{
    if (stillRenaming())
        m_state->commitRename(m_item, text());
}

bool RenameField::event(QEvent *event)
{
    // The field's own keys win over the window's shortcuts (Return, Delete, F2, arrows …).
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (mods == Qt::NoModifier || key->matches(QKeySequence::Undo) || key->matches(QKeySequence::SelectAll)) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void RenameField::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        commit();
        event->accept();
        return;
    case Qt::Key_Escape:
        if (stillRenaming())
            m_state->setRenaming(std::nullopt);
        event->accept();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void RenameField::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        commit();
}
