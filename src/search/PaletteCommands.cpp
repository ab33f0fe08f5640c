/*
 * Builds the palette's command rows for one pane. The pane's state is read once into a few flags,
 * a local table pairs each command with its listing condition and its action, and the rows that
 * pass become PaletteItems. Conditions are settled when the list is made, while an action reads
 * the pane again when it runs, so it works on the selection of that moment. The items outlive the
 * table and the hooks, so whatever they need is copied into them.
 */
#include "search/PaletteCommands.h"

#include "ai/ActionPrompts.h"
#include "browser/BrowserState.h"
#include "platform/Paths.h"
#include "shell/KeyBindings.h"

#include <QPointer>

namespace {

using Action = std::function<void(BrowserState &)>;
using K = KeyCommand;
// For rows without a key hint; their items get an empty shortcut text.
constexpr std::nullopt_t none = std::nullopt;

// One table entry, which lives only while commands() runs.
struct Row
{
    // Becomes part of the item's key, so a command that moves within the table should keep its
    // number.
    int number;
    QString title;
    // The condition's value when the table was built; it is not tested again when the row runs.
    bool listed;
    const char *symbol; // a freedesktop-style name for symbolIcon()
    std::optional<KeyCommand> hint; // drawn as this desktop writes its first key
    // Gets the pane as an argument. An action that captured the pane itself would get round the
    // weak pointer that guards it in commands().
    Action action;
};

// Takes the prompt as a function, so its text is made when the row runs and not for each list.
void sendPrompt(BrowserState &state, QString (*prompt)())
{
    state.focusAssistant();
    state.agent().send(prompt());
}

// Passes the home folder rather than the pane's own, so these searches need no folder shown and
// are listed even over an ssh folder.
void openSmart(BrowserState &state, const PaletteCommands::SmartSearch &search)
{
    state.openSmartFolder(QString::fromUtf8(search.query), QString::fromUtf8(search.title), Paths::homeFolder());
}

void setMode(BrowserState &state, ViewMode mode)
{
    state.setViewMode(mode);
}

} // namespace

QList<PaletteItem> PaletteCommands::commands(BrowserState &state, const PaletteHooks &hooks)
{
    // A pane that shows an ssh folder lists nothing that would act on its own folder or
    // selection behind it.
    const bool local = !state.remote();
    // `local` comes first in these flags, so over an ssh folder they are false without asking the
    // pane about its own selection or folder.
    const bool selection = local && state.hasSelection();
    const bool folder = local && state.location().isFolder();
    // Inside the Trash nothing new is made: its items come only through Move to Trash.
    const bool makes = folder && state.canMakeItemsHere();
    // Needs both an archive selection that can be extracted and an installed hand-off to do it.
    const bool archive = local && state.canExtractSelection() && state.handOffs().provides(PaneHandOffs::Slot::extract);
    const ViewMode mode = state.viewMode();
    // Holds `hooks` by reference, which is fine only because it is used within this call; no
    // action may capture it.
    const auto has = [&hooks](CommandFeature feature) { return hooks.hasFeature(feature); };
    // A copy, since the action of "Add to Shelf" runs after this call, when `hooks` may be gone.
    // If it is null, the row's condition is false and the action is never reached.
    const auto addToShelf = hooks.addToShelf;

    // The order here is the order in the list. Rows 13 and 19 to 29 do not depend on `local`, so
    // they remain over an ssh folder. A view mode's row is left out while that mode is shown: in
    // list view, "View as list" is missing and the other three stay. The titles of rows 23 and 24
    // are fixed now, but their actions flip whatever the setting is when they run.
    const Row rows[] = {
        {1, QStringLiteral("Rename selection with AI"), selection, "velto-rename", K::renameWithAI,
         [](BrowserState &s) { sendPrompt(s, &ActionPrompts::renameSelection); }},
        {2, QStringLiteral("Explain selection"), selection, "system-search", K::explainSelection,
         [](BrowserState &s) {
             s.focusAssistant();
             s.agent().explainSelection(s.selectedPaths());
         }},
        {3, QStringLiteral("Suggest tags for selection"), selection, "velto-tag", none,
         [](BrowserState &s) { sendPrompt(s, &ActionPrompts::suggestTags); }},
        {4, QStringLiteral("Organize this folder with AI"), folder, "velto-folder-organize", K::organizeFolder,
         [](BrowserState &s) { sendPrompt(s, &ActionPrompts::organizeFolder); }},
        {5, QStringLiteral("Clean up this folder"), folder, "edit-clear-all", none,
         [](BrowserState &s) { sendPrompt(s, &ActionPrompts::cleanUpFolder); }},
        {6, QStringLiteral("Find duplicates"), folder && has(CommandFeature::duplicatesSheet), "edit-copy", none,
         [](BrowserState &s) { s.setShowDuplicates(true); }},
        {7, QStringLiteral("New folder"), makes, "folder-new", K::newFolder, [](BrowserState &s) { s.newFolder(); }},
        {8, QStringLiteral("New text file"), makes, "document-new", K::newTextFile, [](BrowserState &s) { s.newTextFile(); }},
        {9, QStringLiteral("Batch rename…"), selection && has(CommandFeature::batchRenameSheet), "document-edit",
         K::batchRename, [](BrowserState &s) { s.setShowBatchRename(true); }},
        {10, QStringLiteral("Compare folders…"), folder && has(CommandFeature::compareSheet), "view-dual",
         K::compareFolders, [](BrowserState &s) { s.setShowCompare(true); }},
        {11, QStringLiteral("Add to Shelf"), selection && addToShelf && has(CommandFeature::shelf), "go-down",
         none, [addToShelf](BrowserState &s) { addToShelf(s.selectedPaths()); }},
        {12, QStringLiteral("Extract archive here"), archive, "package-x-generic", none, [](BrowserState &s) { s.extractHere(); }},
        {13, QStringLiteral("Go to folder…"), has(CommandFeature::goToSheet), "go-jump", K::goToFolder,
         [](BrowserState &s) { s.setShowGoTo(true); }},
        {14, QStringLiteral("Enclosing folder"), folder, "go-up", K::goUp, [](BrowserState &s) { s.goUp(); }},
        {15, QStringLiteral("Preview"), selection, "view-reveal", K::preview,
         [](BrowserState &s) {
             // The selection may have been cleared since the list was made, and first() on an
             // empty list is not allowed; nothing is previewed then.
             const QStringList selected = s.selectedPaths();
             s.setPreview(selected.isEmpty() ? std::nullopt : std::optional<QString>(selected.first()));
         }},
        {16, QStringLiteral("Move selection to Trash"), selection, "user-trash", K::moveToTrash, [](BrowserState &s) { s.trashSelection(); }},
        {17, QStringLiteral("Copy path"), selection, "edit-paste", K::copyPath, [](BrowserState &s) { s.copyPaths(); }},
        {18, QStringLiteral("Open in Terminal"),
         (selection || folder) && state.handOffs().provides(PaneHandOffs::Slot::openTerminal), "utilities-terminal", none,
         [](BrowserState &s) { s.openInTerminal(); }},
        {19, QStringLiteral("View as list"), mode != ViewMode::list, "view-list", K::viewAsList,
         [](BrowserState &s) { setMode(s, ViewMode::list); }},
        {20, QStringLiteral("View as tree"), mode != ViewMode::tree, "view-list-bullet", K::viewAsTree,
         [](BrowserState &s) { setMode(s, ViewMode::tree); }},
        {21, QStringLiteral("View as columns"), mode != ViewMode::columns, "view-paged", K::viewAsColumns,
         [](BrowserState &s) { setMode(s, ViewMode::columns); }},
        {22, QStringLiteral("View as icons"), mode != ViewMode::grid, "view-grid", K::viewAsIcons,
         [](BrowserState &s) { setMode(s, ViewMode::grid); }},
        {23, state.dualPane() ? QStringLiteral("Single pane") : QStringLiteral("Dual pane"), true, "view-dual",
         K::dualPane, [](BrowserState &s) { s.setDualPane(!s.dualPane()); }},
        {24, state.showHidden() ? QStringLiteral("Hide hidden files") : QStringLiteral("Show hidden files"), true,
         "view-conceal", K::hiddenFiles, [](BrowserState &s) { s.setShowHidden(!s.showHidden()); }},
        {25, QStringLiteral("Show info panel"), true, "dialog-information", K::showInfo,
         [](BrowserState &s) {
             // Shows the panel and selects its info page instead of toggling, so running it again
             // does not hide the panel.
             s.setShowSidePanel(true);
             s.setSidePanel(SidePanel::info);
         }},
        {26, QStringLiteral("Large files"), true, "drive-harddisk", none,
         [](BrowserState &s) { openSmart(s, largeFiles); }},
        {27, QStringLiteral("Recent files"), true, "document-open-recent", none, [](BrowserState &s) { openSmart(s, recentFiles); }},
        {28, QStringLiteral("Screenshots"), true, "camera-photo", none, [](BrowserState &s) { openSmart(s, screenshots); }},
        {29, QStringLiteral("New conversation with Velto"), true, "chat-message-new", none,
         [](BrowserState &s) {
             s.agent().reset();
             s.focusAssistant();
         }},
    };

    QList<PaletteItem> items;
    // Becomes null when the pane is destroyed, so an item kept longer than its pane can still be
    // run without harm.
    QPointer<BrowserState> pane(&state);
    for (const Row &row : rows) {
        if (!row.listed)
            continue;
        PaletteItem item;
        item.key = QStringLiteral("command:%1").arg(row.number);
        item.section = PaletteItem::Section::command;
        item.title = row.title;
        // Copies the name into a QString, so the item does not depend on the table.
        item.icon = PaletteItem::Icon::symbol(QString::fromLatin1(row.symbol));
        item.shortcut = row.hint ? KeyBindings::shortcutText(*row.hint) : QString();
        // A list made while the pane showed its own folder is stale once it shows a server.
        item.run = [pane, action = row.action, local] {
            // With `local` true, the whole list goes dead once the pane shows a server, even rows
            // such as "View as list". With `local` false, the rows run in either case, as none of
            // them was listed for a selection or folder.
            if (pane && (!local || !pane->remote()))
                action(*pane);
        };
        items.append(std::move(item));
    }
    return items;
}
