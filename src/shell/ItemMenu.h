#pragma once

#include "shell/VeltoCommands.h"

#include <QStringList>

#include <memory>

class BrowserState;
struct ContextMenuHooks;

// The context menu of items, the same in every file view: open, play, preview, rename,
// duplicate, compress, extract, convert, trash, share and send, the AI requests, the
// clipboard, tags and the folder commands. An item menu opened on no items is the background
// menu. Entries are plain descriptions (MenuEntry); ContextMenu draws them.
//
// Which items it acts on, in every view: a right-click on an item that is not selected
// selects that item alone first, a right-click on a selected item keeps the whole selection.
// So the menu's items and the pane's selection are always the same, and every entry (those
// that run a pane command on the selection and those that take the items themselves) acts on
// exactly what is highlighted.
//
// Entries that a build or this computer cannot run are left out where the menu could never
// offer them (the music queue, the shelf, sharing tools that are not installed) and disabled
// where they are always part of the menu. Inside a trash folder the commands that would
// separate an item from its trash record (rename, duplicate, compress, trash again) are
// disabled; in a remote pane only the commands that need no local file stay enabled.
//
// Main thread. Everything a condition needs is read when the entries are built and again
// when they are drawn; no disk is read except a folder test for items that are not listed.
namespace ItemMenu {

// The items in a stable order: those in the pane's listing in listing order, then the others
// (rows of expanded subfolders, items no longer listed) by path.
QStringList orderedPaths(const BrowserState &state, const QStringList &paths);

// Makes the selection the menu's items when they are not all selected already.
void prepareSelection(BrowserState &state, const QStringList &paths);

// Whether the path lies inside a trash's "files" folder (the home trash or a volume's).
bool isInTrash(const QString &path);

// The entries for `paths` (prepareSelection is called first); the background menu's when
// `paths` is empty.
QList<MenuEntry> entries(BrowserState &state, const QStringList &paths,
                         const std::shared_ptr<const ContextMenuHooks> &hooks);

} // namespace ItemMenu
