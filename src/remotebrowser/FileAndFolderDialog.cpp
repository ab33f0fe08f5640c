#include "remotebrowser/FileAndFolderDialog.h"

#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

FileAndFolderDialog::FileAndFolderDialog(const QString &caption, const QString &acceptLabel, QWidget *parent)
    : QFileDialog(parent, caption)
{
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFiles);
    m_files = findChild<QFileSystemModel *>();
    auto *box = findChild<QDialogButtonBox *>();
    // Qt's button calls itself "Open" while a folder is selected, and means entering it.
    // Qt finds it through the box each time and does without it when it is gone.
    if (QPushButton *open = box ? box->button(QDialogButtonBox::Open) : nullptr) {
        box->removeButton(open);
        delete open;
    }
    if (box) {
        m_accept = box->addButton(acceptLabel, QDialogButtonBox::AcceptRole);
        m_accept->setObjectName(QStringLiteral("chooserAccept"));
        m_accept->setDefault(true);
    }
    if (auto *field = findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        connect(field, &QLineEdit::textChanged, this, &FileAndFolderDialog::updateAcceptButton);
    connect(this, &QFileDialog::currentChanged, this, &FileAndFolderDialog::updateAcceptButton);
    connect(this, &QFileDialog::directoryEntered, this, &FileAndFolderDialog::updateAcceptButton);
    if (m_files)
        connect(m_files, &QFileSystemModel::directoryLoaded, this, &FileAndFolderDialog::updateAcceptButton);
    updateAcceptButton();
}

bool FileAndFolderDialog::choiceComplete() const
{
    const QStringList chosen = selectedFiles();
    if (chosen.isEmpty() || !m_files)
        return false;
    // The dialog's own model knows what it lists; nothing is looked up on disk here.
    return std::all_of(chosen.cbegin(), chosen.cend(), [this](const QString &path) { return m_files->index(path).isValid(); });
}

void FileAndFolderDialog::accept()
{
    // ".." typed in the field still goes up a folder, as in every file dialog.
    const auto *field = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (field && field->text() == QLatin1String("..")) {
        QFileDialog::accept();
        return;
    }
    if (choiceComplete()) {
        QDialog::accept();
        return;
    }
    // A name that is not there: Qt's dialog says so.
    QFileDialog::accept();
}

void FileAndFolderDialog::updateAcceptButton()
{
    if (m_accept)
        m_accept->setEnabled(choiceComplete());
}
