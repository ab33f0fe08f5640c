#pragma once

#include "mail/MailAccount.h"
#include "shell/VeltoCommands.h"

#include <QStringList>

class BrowserState;
class MailStore;

// The "Email" submenu of the item menu and what it shares with a drop on a sidebar account:
// which files can go along as attachments and which accounts can start a message. Main
// thread; the folder test reads the file system (one stat per item).
namespace MailMenu {

// The items that are files (or packages, which travel as one), in order; plain folders are
// left out.
QStringList attachableFiles(const QStringList &paths);
// The store's accounts whose provider has a new-message page, in the store's order.
QList<MailAccount> composableAccounts(const MailStore &store);

// Starts a message in `account` with the attachable files of `paths` waiting: shown in the
// pane when there is one, else in the Mail window.
void emailVia(MailStore &store, const MailAccount &account, const QStringList &paths, BrowserState *state);

// The submenu "Email" with one "via <name>" entry per account that can start a message;
// nothing when no item is attachable or no account can.
QList<MenuEntry> entries(MailStore &store, const QStringList &paths, BrowserState *state);

} // namespace MailMenu
