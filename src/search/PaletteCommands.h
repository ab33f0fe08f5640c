#pragma once

#include "search/PaletteItem.h"
#include "shell/Features.h"

#include <QList>
#include <QStringList>

#include <functional>

class BrowserState;

// What the palette reaches outside its pane. Null members: the process's own.
struct PaletteHooks
{
    // Whether a feature of the window exists; null: Features.
    std::function<bool(CommandFeature feature)> has;
    // Puts the paths on the shelf and brings its panel forward; null: "Add to Shelf" is left out.
    std::function<void(const QStringList &paths)> addToShelf;
    // The stored recent folders, newest first; null: "recentFolders" of the pane's settings.
    std::function<QStringList()> recentFolders;
    // The cloud storage folders; null: cloudStorageRoots(). Called on a worker of
    // diskQuestionPool(), never on the main thread: it lists the home and gvfs folders.
    std::function<QStringList()> cloudPaths;

    bool hasFeature(CommandFeature feature) const { return has ? has(feature) : Features::has(feature); }
};

// The palette's fixed table of commands: 29 entries in a fixed order, each listed only while
// its condition holds for the pane (a selection, a folder shown, an archive selected, another
// view mode) and while what it runs is installed in this build (the sheet's feature, the
// terminal or archive hand-off, the shelf). Evaluated afresh for every list, so conditions
// and the two changing titles ("Dual pane"/"Single pane", "Show/Hide hidden files") follow
// the pane. While the pane shows an ssh folder, nothing that acts on its own folder or
// selection is listed, and a row listed before does nothing. Every action holds the pane
// weakly and does nothing once it is gone. Main thread.
namespace PaletteCommands {

// The listed entries as rows of the Commands section, in table order. A row's key is
// "command:" and its number in the table (1 to 29), whatever its title reads.
QList<PaletteItem> commands(BrowserState &state, const PaletteHooks &hooks);

// The smart searches: Velto's query language, the results title.
struct SmartSearch
{
    const char *query;
    const char *title;
};
constexpr SmartSearch largeFiles{"kMDItemFSSize > 500000000", "Large Files (> 500 MB)"};
constexpr SmartSearch recentFiles{"kMDItemLastUsedDate >= $time.today(-7) && kMDItemContentTypeTree != public.folder",
                                  "Recents"};
constexpr SmartSearch screenshots{"kMDItemIsScreenCapture == 1", "Screenshots"};

} // namespace PaletteCommands
