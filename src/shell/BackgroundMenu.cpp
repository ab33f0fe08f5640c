/*
 * Builds the menu for a click on a listing's empty area as a list of entries bound to one pane.
 * Some choices are settled while the list is built, such as whether "Play All in Folder" appears
 * and what the terminal entry is called. The enabled and checked functions instead look at the
 * pane whenever they are called, so they follow its later state. Entries reach the pane through a
 * guarded pointer and do nothing once it is gone.
 */
#include "shell/BackgroundMenu.h"

#include "ai/ActionPrompts.h"
#include "browser/BrowserState.h"
#include "platform/Settings.h"
#include "platform/Terminals.h"
#include "shell/ContextMenuHooks.h"
#include "shell/SortGroupItems.h"

#include <QPointer>

#include <algorithm>

namespace BackgroundMenu {
namespace {

// Ends the titles of the entries that open a sheet.
const QString ellipsis = QStringLiteral("\u2026");

} // namespace

bool hasAudioItem(const BrowserState &state)
{
    const QList<FileItem> &items = state.items();
    return std::any_of(items.begin(), items.end(), [](const FileItem &item) {
        // A package is a directory on disk but counts as a file here, so it can qualify by its
        // path; a plain folder named "live.mp3" cannot.
        const bool folder = item.isDirectory && !item.isPackage;
        return !folder && isAudioFile(item.path());
    });
}

QList<MenuEntry> entries(BrowserState &state, const std::shared_ptr<const ContextMenuHooks> &hooks)
{
    // Turns null when the pane is destroyed. The functions below capture this and not `state`,
    // which would dangle if the menu outlived the pane.
    const QPointer<BrowserState> pane(&state);
    const SortGroupItems::PaneGetter getter = [pane] { return pane.data(); };
    // A local folder (not a result list, not a remote folder).
    const auto folder = [pane] { return pane && pane->location().isFolder() && !pane->remote(); };
    const auto command = [pane](const QString &id, const QString &title, std::optional<KeyCommand> key,
                                std::function<void(BrowserState &)> run, std::function<bool()> enabled = {}) {
        // The prefix keeps these ids apart from the item menu's: "paste" becomes
        // "background.paste".
        return MenuEntry::command(QStringLiteral("background.") + id, title, key, [pane, run = std::move(run)] {
            if (pane)
                run(*pane);
        }, std::move(enabled));
    };
    // New items and pastes: not inside the Trash, whose items come only through Move to Trash.
    const auto makes = [pane, folder] { return folder() && pane->canMakeItemsHere(); };
    // Takes a feature and returns the test for it. The test holds a share of the hooks, so they
    // live as long as the entry, and it asks for the feature when called, not now.
    const auto folderAnd = [folder, hooks](CommandFeature f) { return [folder, hooks, f] { return folder() && hooks->hasFeature(f); }; };

    QList<MenuEntry> list{
        command(QStringLiteral("newFolder"), QStringLiteral("New Folder"), KeyCommand::newFolder,
                [](BrowserState &p) { p.newFolder(); }, makes),
        command(QStringLiteral("newTextFile"), QStringLiteral("New Text File"), KeyCommand::newTextFile,
                [](BrowserState &p) { p.newTextFile(); }, makes),
        command(QStringLiteral("paste"), QStringLiteral("Paste"), KeyCommand::paste, [](BrowserState &p) { p.paste(); },
                makes),
    };
    // Decided once, at building. The walk through the listing comes last, so it is skipped where
    // the entry could not appear anyway.
    if (folder() && state.services().playFolder && hasAudioItem(state)) {
        list.append(command(QStringLiteral("playAll"), QStringLiteral("Play All in Folder"), std::nullopt,
                            [](BrowserState &p) {
                                // Asked again because the service may have been taken away since
                                // the menu was built.
                                if (p.services().playFolder)
                                    p.services().playFolder(p.location().folderPath(), QString());
                            }));
    }
    list.append(QList<MenuEntry>{
        MenuEntry::divider(),
        command(QStringLiteral("organize"), QStringLiteral("Organize This Folder with AI"), KeyCommand::organizeFolder,
                [](BrowserState &p) {
                    p.focusAssistant();
                    p.agent().send(ActionPrompts::organizeFolder());
                }, folder),
        command(QStringLiteral("findDuplicates"), QStringLiteral("Find Duplicates") + ellipsis, std::nullopt,
                [](BrowserState &p) { p.setShowDuplicates(true); }, folderAnd(CommandFeature::duplicatesSheet)),
        command(QStringLiteral("compareFolders"), QStringLiteral("Compare Folders") + ellipsis, KeyCommand::compareFolders,
                [](BrowserState &p) { p.setShowCompare(true); }, folderAnd(CommandFeature::compareSheet)),
        MenuEntry::divider(),
        MenuEntry::submenu(QStringLiteral("background.view"), QStringLiteral("View"),
                           SortGroupItems::viewModeEntries(QStringLiteral("background.view"), getter)),
        MenuEntry::submenu(QStringLiteral("background.sortBy"), QStringLiteral("Sort By"), [&] {
            // Keys and directions share one submenu with a divider between them. The surrounding
            // lambda runs on the spot, so its captures by reference don't outlive this call.
            QList<MenuEntry> sort = SortGroupItems::sortKeyEntries(QStringLiteral("background.sortBy"), getter);
            sort.append(MenuEntry::divider());
            sort += SortGroupItems::directionEntries(QStringLiteral("background.sortBy"), getter);
            return sort;
        }()),
        MenuEntry::submenu(QStringLiteral("background.groupBy"), QStringLiteral("Group By"),
                           SortGroupItems::groupKeyEntries(QStringLiteral("background.groupBy"), getter)),
    });
    // Kept in a variable because command() takes no check mark; `checked` is set on the entry
    // before it joins the list. Choosing it flips the value the pane has at that moment.
    MenuEntry foldersFirst = command(QStringLiteral("foldersFirst"), QStringLiteral("Folders First"), std::nullopt,
                                     [](BrowserState &p) { p.setFoldersFirst(!p.foldersFirst()); });
    foldersFirst.checked = [pane] { return std::optional<bool>(pane && pane->foldersFirst()); };
    MenuEntry hidden = command(QStringLiteral("showHidden"), QStringLiteral("Show Hidden Files"), KeyCommand::hiddenFiles,
                               [](BrowserState &p) { p.setShowHidden(!p.showHidden()); });
    hidden.checked = [pane] { return std::optional<bool>(pane && pane->showHidden()); };
    // The terminal's name is fixed now, from the pane's own settings or else the shared ones.
    // Whether it can open is tested later and depends on terminalFolder(), not on the location
    // being a folder.
    list.append(QList<MenuEntry>{
        foldersFirst,
        hidden,
        MenuEntry::divider(),
        command(QStringLiteral("copyPath"), QStringLiteral("Copy Path"), KeyCommand::copyPath,
                [](BrowserState &p) { p.copyPaths(); }),
        command(QStringLiteral("openInTerminal"),
                QStringLiteral("Open in ") + terminalAppName(state.services().settings ? *state.services().settings
                                                                                       : Settings::shared()),
                std::nullopt, [](BrowserState &p) { p.openInTerminal(); },
                [pane] { return pane && !pane->remote() && pane->terminalFolder() && pane->handOffs().openTerminal; }),
        command(QStringLiteral("showInFolder"), QStringLiteral("Show in Folder"), std::nullopt,
                [](BrowserState &p) { p.showInFolder(); }),
    });
    return list;
}

} // namespace BackgroundMenu
