#pragma once

#include "search/PaletteCommands.h"
#include "search/PaletteItem.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <optional>
#include <vector>

class BrowserState;

// The command palette of one pane, without its widgets: the query, the list of rows it
// gives and the highlighted row. The list is built from the pane's state and the stored
// recent folders, synchronously, whenever the query changes and whenever the pane changes
// what the list reads (selection, location, listing, view mode, the pane and hidden-file
// switches).
//
// What it needs of the disk (which recent folders still exist, ~/Applications, the cloud
// folders, found by listing the home and gvfs folders) is read on a worker when it opens:
// a hung share never holds up Ctrl+K. Until the answer is in, those rows are left out; it
// fills them in when it arrives, and an answer for an earlier opening is dropped.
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

    // The opening state: empty query, highlight on the first row; the places on disk are
    // asked for on a worker (placesRead follows).
    void prepare();
    // Whether the places of the latest opening are still being read.
    bool readingPlaces() const { return m_placesOpening != 0 || m_placesPending; }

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
    // user folders), then, once read, ~/Applications when it exists and the cloud folders.
    QStringList goToCandidates() const { return m_fixedFolders; }
    // Home and the XDG user folders: only the configuration's user-dirs file is read, no
    // folder is looked at. Any thread.
    static QStringList userFolders();
    // A go-to row for a stored recent folder; none when it was not found on disk (or not
    // yet looked for) when the palette opened.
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
    // The places of the latest opening arrived and the list was rebuilt with them.
    void placesRead();

private:
    struct Places;
    void readPlaces();
    QString locationName() const;
    QStringList recentFolders() const;
    void rebuild(bool highlightFirst);
    void highlight(int index);
    // The positions in the listing of the items matching a query: all of them, and the best
    // `fileRows` in order.
    struct FileMatches
    {
        QString query;
        std::vector<int> matches;
        std::vector<int> best;
    };
    const FileMatches &fileMatches(const QString &query, const QList<FileItem> &shown) const;

    QPointer<BrowserState> m_state;
    PaletteHooks m_hooks;
    QString m_query;
    // goToCandidates() as they were when the palette opened: not asked of the disk per keystroke.
    QStringList m_fixedFolders;
    // The recent folders found on disk when the palette opened.
    QSet<QString> m_existingRecent;
    int m_openings = 0;     // prepare() calls: an answer for an earlier one is dropped
    int m_placesOpening = 0; // the opening whose places are being read now; 0: none
    bool m_placesPending = false;
    QList<PaletteItem> m_list;
    // The matches of the latest queries, each extending the one before, over the listing they
    // were scored in: a keystroke that extends the query scores only the shorter one's
    // matches, and erasing back finds its list ready. Forgotten when the listing changes.
    mutable QList<FileItem> m_matchedItems;
    mutable std::vector<FileMatches> m_fileMatches;
    int m_index = 0;
    QString m_highlightedKey;
};
