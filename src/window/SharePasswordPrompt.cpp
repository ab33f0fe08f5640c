/*
 * Builds the sign-in dialog from a ShareQuestion and turns what was entered into a ShareAnswer.
 * The constructor creates just the fields the question asks for, so a null field pointer means
 * "not asked", and `answer` relies on that. Connect and the guest button both accept the dialog;
 * the guest flag alone tells the two apart afterwards.
 */
#include "window/SharePasswordPrompt.h"

#include "widgets/PlainLabel.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SharePasswordPrompt::SharePasswordPrompt(const ShareQuestion &question, const QString &host, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("sharePasswordPrompt"));
    setWindowTitle(QStringLiteral("Sign In"));
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);

    const QString asked = question.needsUser ? QStringLiteral("Enter your name and password for “")
                                             : QStringLiteral("Enter your password for “");
    auto *title = new PlainLabel(asked + host + QStringLiteral("”."));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    layout->addWidget(title);
    // gvfs's message: a heading ("Authentication Required"), then what it asks for.
    QStringList lines = question.message.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // With two or more lines the first is taken as the heading and dropped; a message of a single
    // line is kept whole, since it is all there is to show.
    if (lines.size() > 1)
        lines.removeFirst();
    if (!lines.isEmpty()) {
        auto *info = new PlainLabel(lines.join(QLatin1Char(' ')));
        info->setTextFormat(Qt::PlainText);
        info->setWordWrap(true);
        info->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(info);
    }

    auto *form = new QFormLayout;
    if (question.needsUser) {
        m_user = new QLineEdit(question.user);
        m_user->setMinimumWidth(260);
        form->addRow(QStringLiteral("Name:"), m_user);
    }
    if (question.needsDomain) {
        m_domain = new QLineEdit(question.domain);
        form->addRow(QStringLiteral("Domain:"), m_domain);
    }
    m_password = new QLineEdit;
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMinimumWidth(260);
    form->addRow(QStringLiteral("Password:"), m_password);
    layout->addLayout(form);

    auto *buttons = new QDialogButtonBox;
    // An ActionRole button does not make the button box emit `accepted`, so this one needs its own
    // connection. The flag is set before `accept` because code that runs on acceptance may read
    // `answer` at once.
    if (question.anonymousAllowed) {
        m_guest = buttons->addButton(QStringLiteral("Connect as Guest"), QDialogButtonBox::ActionRole);
        m_guest->setAutoDefault(false);
        connect(m_guest, &QPushButton::clicked, this, [this] {
            m_asGuest = true;
            accept();
        });
    }
    // Push buttons in a dialog are auto-default otherwise, and Return could then press this one
    // when it has the focus.
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole)->setAutoDefault(false);
    m_connect = buttons->addButton(QStringLiteral("Connect"), QDialogButtonBox::AcceptRole);
    m_connect->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The cursor starts in the first field still to fill: the name if it is asked for and empty,
    // otherwise the password.
    QLineEdit *first = m_user && m_user->text().isEmpty() ? m_user : m_password;
    first->setFocus(Qt::OtherFocusReason);
}

void SharePasswordPrompt::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // It comes up while the person waits on the sheet: the keys go to it at once.
    activateWindow();
    raise();
}

// A guest answer carries no typed text. Name and domain lose surrounding blanks, but the password
// is passed on exactly as typed, as blanks may belong to it.
ShareAnswer SharePasswordPrompt::answer() const
{
    ShareAnswer answer;
    answer.anonymous = m_asGuest;
    if (m_asGuest)
        return answer;
    if (m_user)
        answer.user = m_user->text().trimmed();
    if (m_domain)
        answer.domain = m_domain->text().trimmed();
    answer.password = m_password->text();
    return answer;
}
