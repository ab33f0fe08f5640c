/*
 * Builds the context menu for a set of paths, or the background menu when there are none. It first
 * makes sure the paths are selected, then puts them in listing order and derives facts from them:
 * how many, whether local, whether in the Trash, which are audio or archives. These facts stay
 * fixed for the menu's life and decide which entries appear and which are disabled. Some commands
 * later act on the pane's selection and others on the captured paths, which is why the selection
 * has to be settled first.
 */
#include "shell/ItemMenu.h"

#include "ai/ActionPrompts.h"
#include "ai/ContentExtractor.h"
#include "browser/BrowserCommands.h"
#include "browser/BrowserState.h"
#include "core/FileItem.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/Terminals.h"
#include "platform/Trash.h"
#include "shell/BackgroundMenu.h"
#include "shell/ContextMenuHooks.h"
#include "shell/OpenWithMenu.h"
#include "shell/ShareMenus.h"

#include <QDir>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace ItemMenu {
namespace {

const QString ellipsis = QStringLiteral("\u2026");

using Pane = QPointer<BrowserState>;

// A command on the pane; nothing once the pane is gone.
MenuEntry paneCommand(const QString &id, const QString &title, std::optional<KeyCommand> key, const Pane &pane,
                      std::function<void(BrowserState &)> run, std::function<bool()> enabled = {})
{
    // Ids come out as "item.open" or "item.ai.explain". The pane is held by a guarded pointer, so
    // an open menu neither keeps it alive nor calls into a destroyed one.
    return MenuEntry::command(QStringLiteral("item.") + id, title, key, [pane, run = std::move(run)] {
        if (pane)
            run(*pane);
    }, std::move(enabled));
}

// Asks `b` only when `a` holds. Neither may be empty, since calling an empty function throws.
std::function<bool()> both(std::function<bool()> a, std::function<bool()> b)
{
    return [a = std::move(a), b = std::move(b)] { return a() && b(); };
}

// The prompt is a plain function, called when the entry is chosen and not when the menu is built.
MenuEntry aiRequest(const QString &id, const QString &title, std::optional<KeyCommand> key, const Pane &pane,
                    QString (*prompt)())
{
    return paneCommand(id, title, key, pane, [prompt](BrowserState &p) {
        p.focusAssistant();
        p.agent().send(prompt());
    });
}

} // namespace

// Returns the paths cleaned, without duplicates and in the order the listing shows them; those the
// listing lacks follow in alphabetical order. With a listing of a, b, c, the paths c, x, a, c give
// a, c, x. Input that isn't empty never gives an empty result, which entries() relies on when it
// takes the first path.
QStringList orderedPaths(const BrowserState &state, const QStringList &paths)
{
    QSet<QString> wanted;
    for (const QString &path : paths)
        wanted.insert(QDir::cleanPath(path));
    QStringList ordered;
    QSet<QString> placed;
    for (const FileItem &item : state.items()) {
        const QString path = QDir::cleanPath(item.path());
        // The second test keeps a path the listing holds twice from being added twice.
        if (wanted.contains(path) && !placed.contains(path)) {
            ordered.append(path);
            placed.insert(path);
        }
    }
    QStringList rest;
    for (const QString &path : std::as_const(wanted))
        if (!placed.contains(path))
            rest.append(path);
    // A QSet has no dependable order, so without sorting these paths could change places from one
    // run to the next.
    std::sort(rest.begin(), rest.end());
    return ordered + rest;
}

// Leaves the selection alone when it already covers the paths, even if it is larger, and otherwise
// replaces it. With a and b selected, a call for b keeps both, while a call for b and c selects
// just b and c.
void prepareSelection(BrowserState &state, const QStringList &paths)
{
    QSet<QString> items;
    for (const QString &path : paths)
        items.insert(QDir::cleanPath(path));
    const QSet<QString> &selection = state.selection();
    const bool allSelected = std::all_of(items.begin(), items.end(), [&](const QString &path) {
        return selection.contains(path);
    });
    if (!allSelected)
        state.setSelection(items);
}

// True for what lies inside a Trash, at whatever depth, but not for the folder "files" that holds
// it.
bool isInTrash(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    if (isPathInside(clean, Trash::homeTrash() + QStringLiteral("/files")) && clean != Trash::homeTrash() + QStringLiteral("/files"))
        return true;
    // Matches the two layouts of a Trash on another volume, "/.Trash-1000/files/x" and
    // "/.Trash/1000/files/x". The closing slash leaves out the "files" folder itself, as a cleaned
    // path has no slash at its end.
    static const QRegularExpression volumeTrash(QStringLiteral("/\\.Trash(-\\d+|/\\d+)/files/"));
    return volumeTrash.match(clean).hasMatch();
}

QList<MenuEntry> entries(BrowserState &state, const QStringList &paths, const std::shared_ptr<const ContextMenuHooks> &hooks)
{
    if (paths.isEmpty())
        return BackgroundMenu::entries(state, hooks);
    // Has to happen before a command can run: trashSelection(), copySelection() and others read
    // the pane's selection, not `ordered`.
    prepareSelection(state, paths);

    const Pane pane(&state);
    const QStringList ordered = orderedPaths(state, paths);
    const int n = int(ordered.size());
    const FileItem first = state.item(ordered.first());
    // A package is treated as a file here, so it gets no "Open in New Tab".
    const bool oneFolder = n == 1 && first.isDirectory && !first.isPackage;
    const bool local = !state.remote();
    // One item in the Trash is enough to disable the changing commands for all of them.
    const bool inTrash = std::any_of(ordered.begin(), ordered.end(), [](const QString &path) { return isInTrash(path); });
    // Used only while the list is built; functions that run later ask the pane again and don't
    // capture this reference.
    const PaneHandOffs &offs = state.handOffs();

    // Both lists keep the listing's order, so "Play" starts with the topmost audio file. Other
    // items are passed over: with two songs and a picture, the songs alone are played.
    QStringList audio;
    QStringList archives;
    for (const QString &path : ordered) {
        if (isAudioFile(path))
            audio.append(path);
        if (isArchivePath(path))
            archives.append(path);
    }

    // `local` and `inTrash` are copied into these tests, so they answer for the moment the menu
    // was built.
    const auto always = [] { return true; };
    const auto onLocal = [local] { return local; };
    // Changes that would part an item in the Trash from its record, or that need local files.
    const auto changes = [local, inTrash] { return local && !inTrash; };
    const auto feature = [hooks](CommandFeature f) { return [hooks, f] { return hooks->hasFeature(f); }; };

    QList<MenuEntry> list;
    list.append(paneCommand(QStringLiteral("open"), QStringLiteral("Open"), KeyCommand::open, pane,
                            [](BrowserState &p) { p.openSelection(); }, onLocal));

    if (!audio.isEmpty() && local) {
        if (const auto playFiles = state.services().playFiles) {
            list.append(MenuEntry::command(QStringLiteral("item.play"), QStringLiteral("Play"), std::nullopt,
                                           [playFiles, audio] { playFiles(audio, 0); }));
        }
        // The hook is tested once, here. The entry shares ownership of these same hooks, so a
        // later install() cannot empty the function it calls.
        if (hooks->playNext) {
            list.append(MenuEntry::command(QStringLiteral("item.playNext"), QStringLiteral("Play Next"), std::nullopt,
                                           [hooks, audio] { hooks->playNext(audio); }));
        }
        if (hooks->addToQueue) {
            list.append(MenuEntry::command(QStringLiteral("item.addToQueue"), QStringLiteral("Add to Queue"), std::nullopt,
                                           [hooks, audio] { hooks->addToQueue(audio); }));
        }
    }
    if (oneFolder && local && hooks->openInNewTab) {
        list.append(MenuEntry::command(QStringLiteral("item.openInNewTab"), QStringLiteral("Open in New Tab"), std::nullopt,
                                       [hooks, folder = ordered.first()] { hooks->openInNewTab(folder); }));
    }
    if (local) {
        // Unlike `oneFolder`, this counts a package as a directory, and a symbolic link is not
        // counted as one.
        if (std::optional<MenuEntry> openWith = OpenWithMenu::entry(ordered, first.isDirectory && !first.isSymlink, hooks))
            list.append(*openWith);
    }
    list.append(MenuEntry::divider());

    list.append(paneCommand(QStringLiteral("preview"), QStringLiteral("Preview"), KeyCommand::preview, pane,
                            [firstPath = ordered.first()](BrowserState &p) { p.setPreview(firstPath); }, onLocal));
    list.append(paneCommand(QStringLiteral("getInfo"), QStringLiteral("Get Info"), KeyCommand::showInfo, pane,
                            [](BrowserState &p) {
                                p.setShowSidePanel(true);
                                p.setSidePanel(SidePanel::info);
                            }));
    // The count comes from the paths, but the item to rename is read from the pane's selection
    // when the entry is chosen.
    list.append(paneCommand(QStringLiteral("rename"), QStringLiteral("Rename"), KeyCommand::rename, pane,
                            [](BrowserState &p) { p.setRenaming(p.singleSelectedItem()); },
                            [changes, n] { return changes() && n == 1; }));
    list.append(paneCommand(QStringLiteral("batchRename"), QStringLiteral("Batch Rename") + ellipsis, KeyCommand::batchRename,
                            pane, [](BrowserState &p) { p.setShowBatchRename(true); },
                            both(changes, feature(CommandFeature::batchRenameSheet))));
    list.append(paneCommand(QStringLiteral("duplicate"), QStringLiteral("Duplicate"), std::nullopt, pane,
                            [](BrowserState &p) { p.duplicateSelection(); }, changes));
    // Without the compress slot this entry stays in the menu, disabled; the slot is looked up each
    // time the test runs.
    list.append(paneCommand(QStringLiteral("compress"), QStringLiteral("Compress"), std::nullopt, pane,
                            [](BrowserState &p) { p.compressSelection(); },
                            both(changes, [pane] { return pane && pane->handOffs().provides(PaneHandOffs::Slot::compress); })));
    // Left out when there is nothing to extract, but shown disabled for archives in the Trash.
    // Only the archives are passed on, so a selection of five items with two archives extracts
    // two.
    if (!archives.isEmpty() && local && offs.provides(PaneHandOffs::Slot::extract)) {
        list.append(paneCommand(QStringLiteral("extractHere"), QStringLiteral("Extract Here"), std::nullopt, pane,
                                [archives](BrowserState &p) { p.extractHere(archives); }, changes));
    }
    // Needs exactly one item that isn't a plain folder; a package is let through to canExtract().
    if (n == 1 && local && offs.provides(PaneHandOffs::Slot::searchableText) && !(first.isDirectory && !first.isPackage)
        && ContentExtractor::canExtract(first.path())) {
        list.append(paneCommand(QStringLiteral("copyText"), QStringLiteral("Copy Text (OCR)"), std::nullopt, pane,
                                [path = first.path()](BrowserState &p) { p.copyContents(path); }));
    }
    // In the Trash this entry is left out, where the other changing commands are disabled.
    if (local && !inTrash) {
        if (std::optional<MenuEntry> convert = ConvertMenu::entry(state, ordered))
            list.append(*convert);
    }
    list.append(paneCommand(QStringLiteral("moveToTrash"), QStringLiteral("Move to Trash"), KeyCommand::moveToTrash, pane,
                            [](BrowserState &p) { p.trashSelection(); }, changes));
    list.append(MenuEntry::divider());

    if (local)
        list += ShareMenus::entries(state, ordered, hooks);
    if (local && hooks->emailMenu)
        list += hooks->emailMenu(state, ordered);
    if (local && hooks->addToShelf) {
        list.append(MenuEntry::command(QStringLiteral("item.addToShelf"), QStringLiteral("Add to Shelf"), std::nullopt,
                                       [hooks, ordered] { hooks->addToShelf(ordered); }));
    }
    list.append(MenuEntry::divider());

    list.append(MenuEntry::submenu(
        QStringLiteral("item.ai"), QStringLiteral("AI"),
        {paneCommand(QStringLiteral("ai.explain"), QStringLiteral("Explain"), KeyCommand::explainSelection, pane,
                     [ordered](BrowserState &p) {
                         p.focusAssistant();
                         p.agent().explainSelection(ordered);
                     }),
         aiRequest(QStringLiteral("ai.rename"), QStringLiteral("Rename with AI"), KeyCommand::renameWithAI, pane,
                   &ActionPrompts::renameSelection),
         aiRequest(QStringLiteral("ai.suggestTags"), QStringLiteral("Suggest Tags"), std::nullopt, pane,
                   &ActionPrompts::suggestTags),
         aiRequest(QStringLiteral("ai.sortIntoFolders"), QStringLiteral("Sort into Folders"), std::nullopt, pane,
                   &ActionPrompts::sortIntoFolders)}));
    // The submenu is created without a test of its own, so it is set on the entry just added.
    // Nothing may be appended in between, or last() would be a different entry.
    list.last().enabled = onLocal;
    list.append(MenuEntry::divider());

    list.append(paneCommand(QStringLiteral("copy"), QStringLiteral("Copy"), KeyCommand::copy, pane,
                            [](BrowserState &p) { p.copySelection(false); }, onLocal));
    // Cutting is barred in the Trash because it moves the items away; copying leaves them in place
    // and needs only a local pane.
    list.append(paneCommand(QStringLiteral("cut"), QStringLiteral("Cut"), KeyCommand::cut, pane,
                            [](BrowserState &p) { p.copySelection(true); }, changes));
    list.append(paneCommand(QStringLiteral("copyPath"), QStringLiteral("Copy Path"), KeyCommand::copyPath, pane,
                            [](BrowserState &p) { p.copyPaths(); }, always));
    list.append(MenuEntry::divider());

    QList<MenuEntry> tags;
    for (const TagColor color : TagColors::allCases) {
        const QString name = TagColors::rawValue(color);
        // The id uses the name in lower case, while toggleTag() gets it unchanged. The name is
        // captured by value, as the loop's variable is gone by the time the entry is chosen.
        MenuEntry tag = paneCommand(QStringLiteral("tag.") + name.toLower(), name, std::nullopt, pane,
                                    [name](BrowserState &p) { p.toggleTag(name); }, onLocal);
        tag.swatch = TagColors::color(color);
        tags.append(tag);
    }
    list.append(MenuEntry::submenu(QStringLiteral("item.tags"), QStringLiteral("Tags"), tags));
    list.last().enabled = onLocal;

    // Offered only in a result list. With several items it goes to the folder of the first one.
    if (state.location().isResults()) {
        list.append(paneCommand(QStringLiteral("showInEnclosingFolder"), QStringLiteral("Show in Enclosing Folder"),
                                std::nullopt, pane, [firstPath = ordered.first()](BrowserState &p) {
                                    p.goTo(parentFolder(firstPath), QDir::cleanPath(firstPath));
                                }));
    }
    list.append(paneCommand(QStringLiteral("showInFolder"), QStringLiteral("Show in Folder"), std::nullopt, pane,
                            [](BrowserState &p) { p.showInFolder(); }, onLocal));
    // The title names the terminal set when the menu was built. The test checks the pane again,
    // since it may run after the pane is gone.
    list.append(paneCommand(QStringLiteral("openInTerminal"),
                            QStringLiteral("Open in ") + terminalAppName(state.services().settings ? *state.services().settings
                                                                                                   : Settings::shared()),
                            std::nullopt, pane, [](BrowserState &p) { p.openInTerminal(); },
                            both(onLocal, [pane] { return pane && bool(pane->handOffs().openTerminal); })));
    return list;
}

} // namespace ItemMenu
