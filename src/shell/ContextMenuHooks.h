#pragma once

#include "shell/VeltoCommands.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class BrowserState;
class FileOpener;
class MenuDataCache;

// What the item and background menus reach beyond the pane: the features of Velto a build may
// not have yet (an entry whose feature is missing is disabled, or left out where the menu could
// never offer it), the window's new tab, the desktop's applications and the questions a menu
// asks after an entry was chosen. Every member may be empty. Main thread.
struct ContextMenuHooks
{
    // Whether a feature exists; null: the features the program installed (Features).
    std::function<bool(CommandFeature feature)> has;
    // Opens the folder in a new tab beside the pane's.
    std::function<void(const QString &folder)> openInNewTab;
    // The music player's queue; without them "Play Next" and "Add to Queue" are left out.
    std::function<void(const QStringList &files)> playNext;
    std::function<void(const QStringList &files)> addToQueue;
    // The "Email" submenu for the items (empty when no item or no account can be mailed);
    // without it, or empty, there is no Email entry.
    std::function<QList<MenuEntry>(BrowserState &state, const QStringList &paths)> emailMenu;
    // The shelf; without it "Add to Shelf" is left out.
    std::function<void(const QStringList &paths)> addToShelf;
    // Null: FileOpener::system(); null cache: MenuDataCache::shared().
    FileOpener *opener = nullptr;
    MenuDataCache *cache = nullptr;
    // Picks one of `options` (an application, a device); none when cancelled.
    std::function<std::optional<int>(const QString &title, const QStringList &options)> choose;
    // Shows a failure sentence (an application that did not start, a device that refused).
    std::function<void(const QString &message)> tell;

    FileOpener &fileOpener() const;
    MenuDataCache &dataCache() const;
    bool hasFeature(CommandFeature feature) const { return has ? has(feature) : Features::has(feature); }

    // The process's hooks; the window installs the dialogs and the new tab.
    static std::shared_ptr<ContextMenuHooks> shared();
    static void install(const std::function<void(ContextMenuHooks &)> &change);
};
