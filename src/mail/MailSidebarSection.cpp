/*
 * Supplies the mail rows of the sidebar and carries out what is done with them: file drops, the
 * context menu and removal. Rows are identified by string tags, which tag() makes and
 * accountOfTag() reads; the account is then looked up in the store, so the tag of a removed
 * account finds nothing. Changes to accounts or page state in the store are passed on as
 * changed(), the cue to ask rows() again.
 */
#include "mail/MailSidebarSection.h"

#include "browser/BrowserState.h"
#include "mail/MailAccountSheet.h"
#include "mail/MailMenu.h"
#include "mail/MailStore.h"
#include "widgets/SymbolIcon.h"
#include "mail/MailViewHooks.h"
#include "platform/IconTheme.h"
#include "platform/Settings.h"

#include <QMenu>

namespace {

const QString expandedKey = QStringLiteral("sidebarMail");
// Not an owner: the pointer turns null by itself when the section is destroyed, so shared() can
// return null.
QPointer<MailSidebarSection> sharedSection;

} // namespace

MailSidebarSection::MailSidebarSection(MailStore &store, Settings &settings, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_settings(settings)
{
    connect(&store, &MailStore::accountsChanged, this, &MailSidebarSection::changed);
    connect(&store, &MailStore::pageStateChanged, this, &MailSidebarSection::changed);
}

QString MailSidebarSection::tag(const QUuid &account)
{
    return tagPrefix() + account.toString(QUuid::WithoutBraces);
}

std::optional<QUuid> MailSidebarSection::accountOfTag(const QString &tag)
{
    if (!tag.startsWith(tagPrefix()))
        return std::nullopt;
    // A tag without the prefix is not a mail row and gives nothing. With the prefix but no
    // readable id after it, fromString() returns a null id and the tag counts as the setup row.
    const QUuid id = QUuid::fromString(tag.mid(tagPrefix().size()));
    return id.isNull() ? mailSetupAccountID() : id;
}

QList<MailSidebarSection::Row> MailSidebarSection::rows() const
{
    QList<Row> rows;
    if (m_store.accounts().isEmpty()) {
        Row setup;
        setup.tag = tag(mailSetupAccountID());
        setup.title = QStringLiteral("Set Up Mail");
        setup.icon = IconTheme::icon({QStringLiteral("mail-message-new"), QStringLiteral("mail-unread")});
        setup.toolTip = QStringLiteral("Add a web-mail account.");
        rows.append(setup);
        return rows;
    }
    for (const MailAccount &account : m_store.accounts()) {
        const MailProvider provider = MailProvider::detect(account.url);
        Row row;
        row.tag = tag(account.id);
        row.title = account.isolatedName();
        row.icon = symbolIcon(provider.symbol(), 16, provider.tint());
        row.unread = m_store.unread(account.id);
        // The same condition that dropFiles() checks, so a row offers drops only when its provider
        // has a new-message page.
        row.takesDrops = MailAccount::composeURL(account, provider).has_value();
        row.toolTip = row.takesDrops ? row.title + QStringLiteral(". Drop files here to email them.") : row.title;
        rows.append(row);
    }
    return rows;
}

bool MailSidebarSection::expanded() const
{
    // The section is open until a choice has been stored.
    return m_settings.boolValue(expandedKey, true);
}

void MailSidebarSection::setExpanded(bool expanded)
{
    if (expanded != this->expanded())
        m_settings.setBool(expandedKey, expanded);
}

// Returns whether the drop was taken. All checks come before the pane is opened, so a refused drop
// changes nothing: an unknown account, only plain folders, or a provider without a new-message
// page.
bool MailSidebarSection::dropFiles(BrowserState &state, const QString &tag, const QStringList &paths)
{
    const std::optional<QUuid> id = accountOfTag(tag);
    const std::optional<MailAccount> account = id ? m_store.account(*id) : std::nullopt;
    if (!account)
        return false;
    const QStringList files = MailMenu::attachableFiles(paths);
    if (files.isEmpty() || !MailAccount::composeURL(*account, MailProvider::detect(account->url)))
        return false;
    state.openMailAccount(account->id);
    m_store.compose(*account, files);
    return true;
}

// Fills the menu for one row. The actions run later, when the pane, the parent widget or the
// account may be gone, so they hold guarded pointers and the account's id and check them again.
// The store is captured by reference and must outlive the menu.
void MailSidebarSection::fillMenu(QMenu &menu, BrowserState &state, const QString &tag, QWidget *parent)
{
    const std::optional<QUuid> id = accountOfTag(tag);
    const std::optional<MailAccount> account = id ? m_store.account(*id) : std::nullopt;
    const QPointer<BrowserState> pane(&state);
    MailStore &store = m_store;
    const QPointer<QWidget> over(parent);
    // If the parent widget has gone by then, the guard passes null and the sheet opens as
    // application-modal without a parent.
    const auto addAccount = [&store, over] { MailAccountSheet::open(store, std::nullopt, over); };
    if (!account) {
        // "Set Up Mail": the inline view's empty state offers the rest.
        menu.addAction(QStringLiteral("Add Account…"), &menu, addAccount);
        return;
    }
    const QUuid accountId = account->id;
    menu.addAction(QStringLiteral("Open"), &menu, [pane, accountId] {
        if (pane)
            pane->openMailAccount(accountId);
    });
    if (MailAccount::composeURL(*account, MailProvider::detect(account->url))) {
        // The message is started even when the pane has gone; only showing the account there is
        // skipped.
        menu.addAction(QStringLiteral("New Message"), &menu, [pane, &store, accountId] {
            if (pane)
                pane->openMailAccount(accountId);
            if (const std::optional<MailAccount> still = store.account(accountId))
                store.compose(*still, {});
        });
    }
    const QUrl address(account->url);
    if (MailViewHooks::shared().openInBrowser) {
        // The address is the one read when the menu was filled. One without a scheme, like
        // “mail.example.com”, is relative, and choosing the entry then does nothing.
        menu.addAction(QStringLiteral("Open in Browser"), &menu, [address] {
            if (address.isValid() && !address.isRelative())
                MailViewHooks::shared().openInBrowser(address);
        });
    }
    menu.addSeparator();
    menu.addAction(QStringLiteral("Edit…"), &menu, [&store, accountId, over] {
        if (const std::optional<MailAccount> still = store.account(accountId))
            MailAccountSheet::open(store, still, over);
    });
    menu.addAction(QStringLiteral("Add Account…"), &menu, addAccount);
    // Offered only if the file exists at the moment the menu is filled.
    if (store.dorvaneAccountsFileExists())
        menu.addAction(QStringLiteral("Import from Dorvane"), &menu, [&store] { store.importDorvaneAccounts(); });
    menu.addSeparator();
    const QPointer<MailSidebarSection> self(this);
    // Section, pane and account can each disappear while the menu is open, and removal needs all
    // three.
    menu.addAction(QStringLiteral("Remove…"), &menu, [self, pane, &store, accountId, over] {
        const std::optional<MailAccount> still = store.account(accountId);
        if (self && pane && still)
            self->remove(*pane, *still, over);
    });
}

void MailSidebarSection::remove(BrowserState &state, const MailAccount &account, QWidget *parent)
{
    // The pane is guarded across confirmRemove() and tested again afterwards. It goes back only if
    // the removal went through and it was showing this very account; a pane on another page stays
    // there.
    const QPointer<BrowserState> pane(&state);
    if (m_store.confirmRemove(account, parent) && pane && pane->mailAccount() == account.id)
        pane->goBack();
}

MailSidebarSection *MailSidebarSection::shared()
{
    return sharedSection;
}

// Takes no ownership. A later call replaces the earlier section, and null clears it.
void MailSidebarSection::installShared(MailSidebarSection *section)
{
    sharedSection = section;
}
