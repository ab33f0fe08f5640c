#pragma once

#include "mail/MailAccountForm.h"

#include <QDialog>

#include <functional>
#include <optional>

class MailStore;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The one sheet that adds a web-mail account or edits one: the service, a name and the
// address of its start page (MailAccountForm holds the rules). Signing in happens later on
// the provider's own page. Add or Save hands the account to the store (add selects it) and
// runs `onAdded` after an add; Cancel and Escape change nothing. A full store takes no new
// account: the sheet then says so and offers no Add. Main thread; window-modal
// over its parent.
class MailAccountSheet : public QDialog
{
    Q_OBJECT

public:
    MailAccountSheet(MailStore &store, std::optional<MailAccount> account,
                     std::function<void(const MailAccount &)> onAdded = {}, QWidget *parent = nullptr);

    const MailAccountForm &form() const { return m_form; }
    QComboBox *servicePicker() const { return m_service; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *addressField() const { return m_url; }
    QPushButton *confirmButton() const { return m_confirm; }
    QLabel *gmailHint() const { return m_hint; }
    // Says that the store is full; shown only when adding to a full store.
    QLabel *fullNote() const { return m_full; }

    // Add or Save: stores the account and closes; nothing while the address has no host.
    void save();

    // Opens a sheet over `parent` (deleted when closed) and returns it.
    static MailAccountSheet *open(MailStore &store, std::optional<MailAccount> account, QWidget *parent,
                                  std::function<void(const MailAccount &)> onAdded = {});

private:
    void refresh();

    MailStore &m_store;
    MailAccountForm m_form;
    std::function<void(const MailAccount &)> m_onAdded;
    QComboBox *m_service = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_url = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_full = nullptr;
    QPushButton *m_confirm = nullptr;
};
