/*
 * Works out which files can be mailed and which accounts can start a message, and builds the Email
 * submenu from the two. A chosen entry looks its account up again by id and goes through
 * emailVia(), which opens the pane or window before the store is asked to compose. The shared
 * MailViewHooks instance is defined here too.
 */
#include "mail/MailMenu.h"

#include "browser/BrowserState.h"
#include "core/FileFacts.h"
#include "mail/MailStore.h"
#include "mail/MailViewHooks.h"

#include <QFileInfo>

MailViewHooks &MailViewHooks::shared()
{
    static MailViewHooks hooks;
    return hooks;
}

QStringList MailMenu::attachableFiles(const QStringList &paths)
{
    QStringList files;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // isDir() is false for a path that doesn't exist, so such a path stays in the list.
        if (!info.isDir() || isPackageName(info.fileName()))
            files.append(path);
    }
    return files;
}

QList<MailAccount> MailMenu::composableAccounts(const MailStore &store)
{
    QList<MailAccount> accounts;
    for (const MailAccount &account : store.accounts()) {
        if (MailAccount::composeURL(account, MailProvider::detect(account.url)))
            accounts.append(account);
    }
    return accounts;
}

void MailMenu::emailVia(MailStore &store, const MailAccount &account, const QStringList &paths, BrowserState *state)
{
    if (state) {
        state->openMailAccount(account.id);
    } else if (MailViewHooks::shared().openMailWindow) {
        MailViewHooks::shared().openMailWindow();
    }
    // Filters the paths itself, so callers can pass the whole selection.
    store.compose(account, attachableFiles(paths));
}

QList<MenuEntry> MailMenu::entries(MailStore &store, const QStringList &paths, BrowserState *state)
{
    const QList<MailAccount> accounts = composableAccounts(store);
    if (accounts.isEmpty() || attachableFiles(paths).isEmpty())
        return {};
    QList<MenuEntry> vias;
    // The pane may be deleted before an entry is chosen. The guard then yields null and emailVia()
    // turns to the Mail window. The store is captured by plain reference and must outlive the
    // entries.
    const QPointer<BrowserState> pane(state);
    for (const MailAccount &account : accounts) {
        const QUuid id = account.id;
        vias.append(MenuEntry::command(
            QStringLiteral("item.email.") + id.toString(QUuid::WithoutBraces), QStringLiteral("via ") + account.isolatedName(),
            std::nullopt, [&store, id, paths, pane, hadPane = state != nullptr] {
                // The account may have gone while the menu was open.
                if (const std::optional<MailAccount> still = store.account(id))
                    emailVia(store, *still, paths, hadPane ? pane.data() : nullptr);
            }));
    }
    return {MenuEntry::submenu(QStringLiteral("item.email"), QStringLiteral("Email"), vias)};
}
