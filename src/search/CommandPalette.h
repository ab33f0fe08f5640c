#pragma once

#include "search/PaletteCommands.h"
#include "search/PaletteItem.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>

class BrowserState;

// The command palette of one pane, without its widgets: the query, the list of rows it
// gives and the highlighted row. The list is built from the pane's state and the stored
// recent folders, synchronously, whenever the query changes and whenever the pane changes
// what the list reads (selection, location, listing, view mode, the pane and hidden-file
// switches).
//
// The highlight is held by the row's key, not its position: when the list is rebuilt under
// it (a listing that arrives, a selection that changes), it stays on the same row wherever
// that row moved, or highlights nothing when the row is gone, so Return never runs a row
// that slid under it. Typing puts it back on the first row.
//
// Closing means lowering the pane's `showPalette`; running a row closes first and runs
// second. Main thread only; the pane outlives nothing here (held weakly).
class CommandPalette : public QObject
{
    Q_OBJECT

public:
    CommandPalette(BrowserState &state, PaletteHooks hooks = {}, QObject *parent = nullptr);

    // The opening state: empty query, highlight on the first row, the cloud folders read.
    void prepare();

    const QString &query() const { return m_query; }
    void setQuery(const QString &text);

    // The rows now shown, and the highlighted one's position (-1: none).
    const QList<PaletteItem> &list() const { return m_list; }
    int index() const { return m_index; }
    // Highlights the row at `index` (a click); out of range highlights nothing.
    void setIndex(int index);
    void moveDown();
    void moveUp();

    // Closes, then runs the highlighted row; nothing (and still open) without one.
    void runSelected();
    // Tab: closes, then asks the assistant with the whole query, whatever is highlighted.
    void askFromField();
    // Lowers the pane's `showPalette`.
    void close();
    // Builds the list again from the pane (the view calls this when what it reads changed).
    void refresh();

    QString placeholder() const;

    // The list for the current query, built now (O(n) in the listing, n = shown items).
    QList<PaletteItem> items() const;
    PaletteItem aiItem(const QString &text) const;
    // Home, its Desktop, Documents, Downloads, Pictures, Videos and Music folders (the XDG
    // user folders), ~/Applications when it exists, then the cloud folders.
    QStringList goToCandidates() const;
    // A go-to row for a stored recent folder; none when nothing exists there.
    std::optional<PaletteItem> recentFolderItem(const QString &path) const;
    PaletteItem goToItem(const QString &path) const;

    static constexpr int emptyQueryCommands = 8;
    static constexpr int typedQueryCommands = 6;
    static constexpr int recentFolderRows = 5;
    static constexpr int goToRows = 5;
    static constexpr int fileRows = 6;

Q_SIGNALS:
    // The rows were rebuilt (the highlight may have moved with its row).
    void listChanged();
    void indexChanged();

private:
    QString locationName() const;
    QStringList recentFolders() const;
    void rebuild(bool highlightFirst);
    void highlight(int index);

    QPointer<BrowserState> m_state;
    PaletteHooks m_hooks;
    QString m_query;
    QStringList m_cloudPaths;
    // goToCandidates() as they were when the palette opened: not asked of the disk per keystroke.
    QStringList m_fixedFolders;
    QList<PaletteItem> m_list;
    int m_index = 0;
    QString m_highlightedKey;
};
