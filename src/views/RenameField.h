#pragma once

#include "core/FileItem.h"

#include <QLineEdit>
#include <QPointer>

class BrowserState;

// The UTF-16 length of what inline rename selects first: the whole name of a folder (an
// extension-like ending is part of a folder's name), else the name without its last
// extension: "photos.2024" as a file selects "photos", "a.tar.gz" selects "a.tar", and a
// name without a dot, or whose only dot comes first (".gitignore"), is selected whole.
int renameSelectionLength(const QString &name, bool isDirectory);

// The inline rename editor of one item, shown by a file view while the pane's `renaming`
// names that item. It opens with the full name and, once it has the keyboard, the part
// renameSelectionLength() gives selected. Return commits through
// BrowserState::commitRename; Escape clears `renaming` (the item keeps its name); losing
// the keyboard to anything in the window (a click elsewhere) commits while `renaming`
// still names the item. Switching to another window or opening the field's own menu is
// not a focus loss that commits. Main thread; the state outlives the field.
class RenameField : public QLineEdit
{
    Q_OBJECT

public:
    RenameField(const FileItem &item, BrowserState &state, QWidget *parent = nullptr);

    const FileItem &item() const { return m_item; }
    // Takes the keyboard and selects the base name once the field has it.
    void begin();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool stillRenaming() const;
    void commit();

    FileItem m_item;
    QPointer<BrowserState> m_state;
};
