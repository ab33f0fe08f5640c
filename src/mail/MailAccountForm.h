#pragma once

#include "mail/MailAccount.h"

#include <QString>

#include <optional>

// What the account sheet edits: the service, the name and the start address of a new
// account or of one being edited, with the rules between them. Picking a service fills in
// its start page, except when an edited account's address already belongs to it (so the
// stored address survives opening the sheet); the name is never touched by the picker. The
// address is kept exactly as typed and can be saved only when it parses with a host. Pure
// value; any thread.
class MailAccountForm
{
public:
    // None: a new account (Gmail, no name, Gmail's start page); else the account, loaded.
    explicit MailAccountForm(std::optional<MailAccount> account = std::nullopt);

    bool isEditing() const { return m_account.has_value(); }
    MailProvider provider() const { return m_provider; }
    QString name() const { return m_name; }
    QString url() const { return m_url; }

    void setProvider(MailProvider provider);
    void setName(const QString &name) { m_name = name; }
    void setUrl(const QString &url) { m_url = url; }

    // "Add Mail Account" or "Edit Account"; "Add" or "Save".
    QString title() const;
    QString confirmTitle() const;
    bool showsGmailHint() const { return m_provider == MailProvider(MailProvider::Gmail); }
    // The address parses as a URL with a host; nothing is added or trimmed first.
    bool canSave() const;
    // The account to hand to the store: a new one with a fresh id and no Dorvane mark, or
    // the edited one with its id and mark kept. The name trimmed of spaces and tabs, the
    // service's label when that leaves nothing.
    MailAccount result() const;

    static QString gmailHint();
    static QString signInNote();

private:
    std::optional<MailAccount> m_account;
    MailProvider m_provider = MailProvider(MailProvider::Gmail);
    QString m_name;
    QString m_url;
};
