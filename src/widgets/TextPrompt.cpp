/*
 * Builds a small dialog, runs it modally and returns the typed text. The call blocks in exec()
 * while events go on being handled, so the caller's objects can change before it returns.
 * Cancelling and confirming a blank field give the same empty result, so a caller cannot tell them
 * apart.
 */
#include "widgets/TextPrompt.h"

#include "widgets/PlainLabel.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

std::optional<QString> promptForText(const QString &message, const QString &informative, const QString &defaultValue,
                                     const QString &confirmTitle, QWidget *parent)
{
    // On the stack: the layout gives the widgets added to it to the dialog, which deletes them on
    // return.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("textPrompt"));
    dialog.setWindowTitle(message);
    auto *layout = new QVBoxLayout(&dialog);
    auto *title = new PlainLabel(message);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setTextFormat(Qt::PlainText);
    layout->addWidget(title);
    if (!informative.isEmpty()) {
        auto *info = new PlainLabel(informative);
        info->setTextFormat(Qt::PlainText);
        info->setWordWrap(true);
        layout->addWidget(info);
    }
    auto *field = new QLineEdit(defaultValue);
    field->setMinimumWidth(300);
    // The default is selected, so typing replaces it.
    field->selectAll();
    layout->addWidget(field);
    auto *buttons = new QDialogButtonBox;
    QPushButton *confirm = buttons->addButton(confirmTitle, QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    // Lets Return in the field confirm.
    confirm->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    field->setFocus(Qt::OtherFocusReason);
    // Escape and closing the window end here too, like Cancel.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Only the ends are trimmed: "  my notes " gives "my notes".
    const QString answer = field->text().trimmed();
    if (answer.isEmpty())
        return std::nullopt;
    return answer;
}
