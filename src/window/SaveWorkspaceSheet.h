#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class WorkspaceStore;

// The sheet that names the tabs of the current window and saves them as a workspace: the
// tabs it will save (the store's current tabs, each with its view's icon and "folder  |  other
// folder", home shown as "~"), a name field, an orange warning while the name is taken
// (ignoring case, spaces and tabs around it), Cancel and Save. Save is enabled for a name that
// is not blank with at least one tab; Return in the field saves whatever the button says.
// Saving hands the trimmed name to WorkspaceStore::save and closes the sheet.
// Window-modal, 440 wide. Main thread.
class SaveWorkspaceSheet : public QDialog
{
    Q_OBJECT

public:
    explicit SaveWorkspaceSheet(WorkspaceStore &store, QWidget *parent = nullptr);

    // The name without the spaces and tabs around it (line breaks stay).
    static QString trimmedName(const QString &text);

    QLineEdit *nameField() const { return m_name; }
    QPushButton *saveButton() const { return m_save; }
    QLabel *warning() const { return m_warning; }
    QLabel *description() const { return m_description; }
    // The rows' texts, in tab order.
    QStringList rowTexts() const;

private:
    void refresh();
    void saveAndClose();

    WorkspaceStore &m_store;
    int m_tabCount = 0;
    bool m_saved = false;
    QLabel *m_description = nullptr;
    QLineEdit *m_name = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QLabel *m_warning = nullptr;
    QPushButton *m_save = nullptr;
};
