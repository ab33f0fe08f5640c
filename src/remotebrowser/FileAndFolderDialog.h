#pragma once

#include <QFileDialog>

class QFileSystemModel;
class QPushButton;

// A chooser of local files and folders alike, several at once. The desktop's own choosers
// take either files or folders, so this is Qt's dialog: a double-click or Return in the list
// still enters a folder, while the accept button takes the selected folders as chosen. Qt's
// Open button is replaced by one of ours, which keeps its label when a folder is selected.
// Main thread.
class FileAndFolderDialog : public QFileDialog
{
    Q_OBJECT
public:
    FileAndFolderDialog(const QString &caption, const QString &acceptLabel, QWidget *parent = nullptr);

    QPushButton *acceptButton() const { return m_accept; }
    // Every selected path is known to the dialog's model (files and folders alike).
    bool choiceComplete() const;

public Q_SLOTS:
    void accept() override;

private:
    void updateAcceptButton();

    QPushButton *m_accept = nullptr;
    QFileSystemModel *m_files = nullptr;
};
