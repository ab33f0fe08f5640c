/*
 * Holds the values being edited for one mail account and keeps service, address and name
 * consistent. The constructor loads them, the setters change them, and result() builds an account
 * from them without altering the form. result() copies the address unchecked, so callers ask
 * canSave() first.
 */
#include "mail/MailAccountForm.h"

#include <QUrl>

MailAccountForm::MailAccountForm(std::optional<MailAccount> account)
    : m_account(std::move(account))
    , m_url(MailProvider(MailProvider::Gmail).startPage())
{
    if (m_account) {
        m_name = m_account->name;
        m_url = m_account->url;
        m_provider = MailProvider::detect(m_url);
    }
}

void MailAccountForm::setProvider(MailProvider provider)
{
    // Choosing the current service again must not replace an address that has been typed.
    if (provider == m_provider)
        return;
    m_provider = provider;
    // An edited address that already belongs to the service stays as it is.
    if (isEditing() && MailProvider::detect(m_url) == provider)
        return;
    m_url = provider.startPage();
}

QString MailAccountForm::title() const
{
    return isEditing() ? QStringLiteral("Edit Account") : QStringLiteral("Add Mail Account");
}

QString MailAccountForm::confirmTitle() const
{
    return isEditing() ? QStringLiteral("Save") : QStringLiteral("Add");
}

bool MailAccountForm::canSave() const
{
    // Strict parsing reports malformed input instead of repairing it. The host test is needed as
    // well: “mail.example.com” is a valid relative URL, but without a scheme it has no host.
    const QUrl parsed(m_url, QUrl::StrictMode);
    return parsed.isValid() && !parsed.host().isEmpty();
}

MailAccount MailAccountForm::result() const
{
    // Spaces and tabs only: a line break in a name is the person's own.
    qsizetype first = 0;
    qsizetype last = m_name.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (first < last && blank(m_name.at(first)))
        ++first;
    while (last > first && blank(m_name.at(last - 1)))
        --last;
    // For “ \tWork ” (7 characters) first ends at 2 and last at 6, so mid(2, 4) gives “Work”. An
    // all-blank name ends with first equal to last and gives an empty string.
    const QString trimmed = m_name.mid(first, last - first);

    MailAccount account;
    // Starting from the stored account keeps its id and whatever else this form doesn't edit.
    if (m_account) {
        account = *m_account;
    } else {
        account.id = QUuid::createUuid();
    }
    account.name = trimmed.isEmpty() ? m_provider.label() : trimmed;
    account.url = m_url;
    return account;
}

QString MailAccountForm::gmailHint()
{
    return QStringLiteral("For a second Gmail account, change u/0 to u/1 after signing in, or sign in with the other "
                          "account here; each Velto account has its own cookies.");
}

QString MailAccountForm::signInNote()
{
    return QStringLiteral("You sign in on the provider's own page inside Velto. Velto never sees or stores your password.");
}
