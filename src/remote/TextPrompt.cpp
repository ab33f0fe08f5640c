/*
 * Builds a modal one-line question, runs it and turns its end state into an optional string. The
 * buttons end the dialog through accept() and reject(), and answer() then reads the result code
 * together with the field, so it has meaning once exec() has returned.
 */
#include "remote/TextPrompt.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TextPrompt::TextPrompt(const QString &message, const QString &informative, const QString &defaultValue,
                       const QString &confirmTitle, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(message);
    auto *title = new QLabel(message);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    // Plain text keeps a name such as "<b>x" literal; by default a QLabel would detect it as
    // markup.
    title->setTextFormat(Qt::PlainText);
    auto *info = new QLabel(informative);
    info->setTextFormat(Qt::PlainText);
    info->setWordWrap(true);
    info->setVisible(!informative.isEmpty());
    m_field = new QLineEdit(defaultValue);
    m_field->setMinimumWidth(300);
    m_confirm = new QPushButton(confirmTitle);
    m_confirm->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(info);
    layout->addWidget(m_field);
    layout->addLayout(buttons);
    // With the default value selected, the first key typed replaces it.
    m_field->selectAll();
    m_field->setFocus(Qt::OtherFocusReason);
}

std::optional<QString> TextPrompt::answer() const
{
    if (result() != QDialog::Accepted)
        return std::nullopt;
    // " new name " gives "new name"; three blanks give an empty string, which counts as no answer.
    const QString text = m_field->text().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> promptForText(const QString &message, const QString &informative, const QString &defaultValue,
                                     const QString &confirmTitle, QWidget *parent)
{
    TextPrompt prompt(message, informative, defaultValue, confirmTitle, parent);
    prompt.exec();
    return prompt.answer();
}
