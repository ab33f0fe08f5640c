#pragma once

#include "shell/VeltoCommands.h"

#include <QStringList>

#include <memory>

class BrowserState;
struct ContextMenuHooks;

// The item menu's block for sending items elsewhere: "Share" (a new mail with the items
// attached, KDE Connect; left out when neither is installed), "Send To" (the ssh hosts of
// ~/.ssh/config; the items land in the host's ~/Downloads), "Copy To…" and "Move To…" (a
// folder chooser that lists the recent destinations). Send, copy and move go through the
// pane's commands, so they reach the transfer queue and the undo history as every copy does.
// Main thread.
namespace ShareMenus {

// The Send To hosts: the aliases in order, without those written like an IPv4 address
// (a "." and exactly four non-empty parts). Pure.
QStringList sendToHosts(const QStringList &aliases);

QList<MenuEntry> entries(BrowserState &state, const QStringList &paths, const std::shared_ptr<const ContextMenuHooks> &hooks);

} // namespace ShareMenus
