#pragma once

#include "core/FileItem.h"
#include "core/Volumes.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class BrowserState;
class MountWatcher;
class Settings;

namespace Insights {
class VolumeCache;
}

// One row of the search field's suggestion list.
struct SuggestionRow
{
    QString text;
    // The symbol's name: "document-open-recent", "velto-sparkles", "drive-harddisk",
    // "drive-removable-media", "edit-find", "folder", "text-x-generic" or "system-search".
    QString symbol;
    // What choosing the row puts into the search field before it is submitted.
    QString completion;
    // Stays the same for the same row while the list is rebuilt: the query or question
    // itself, or the path of a volume or item.
    QString identity;

    friend bool operator==(const SuggestionRow &, const SuggestionRow &) = default;
};

// What the rows are built from, copied on the main thread (the lists are shared, not copied).
struct SuggestionInput
{
    QStringList recentQueries;  // newest first, as stored in "recentQueries"
    QList<VolumeInfo> volumes;  // the volume cache's list
    QList<FileItem> items;      // the pane's listing as shown
    bool hasSelection = false;
};

// The rows under the window's search field ("Filter, search or ask anything"): with an empty
// field the last queries and example questions; with text, free-space rows for a space
// question, "Ask Velto: …", earlier queries and example questions matching the typed words,
// matching items of the pane and a row that searches the disk.
//
// It also keeps the shared volume cache fresh for the rows built from it: each time the list
// comes on screen (setShown(true)) and on every mount or unmount while it is shown, the cache
// is measured again off the main thread; its new `version` rebuilds the rows.
//
// Rows are rebuilt only while shown, when the field's text, the listing, the selection or the
// cache change. Building reads memory only: the pane, the settings and the cache's copy; a
// rebuild costs O(stored queries + example questions) plus a scan of the listing that stops
// at the third match. Main thread; the pane outlives it or takes it along.
class SearchSuggestions : public QObject
{
    Q_OBJECT

public:
    // `mounts` may be null (no mount notifications); `settings` null: the pane's settings.
    SearchSuggestions(BrowserState &state, Insights::VolumeCache &cache, MountWatcher *mounts,
                      Settings *settings = nullptr, QObject *parent = nullptr);

    static constexpr int recentRows = 4, exampleRows = 4, matchingRows = 5, itemRows = 3;

    const QList<SuggestionRow> &rows() const { return m_rows; }
    bool isShown() const { return m_shown; }
    // Coming on screen refreshes the cache and builds the rows; going away ends the mount
    // subscription.
    void setShown(bool shown);
    // The inputs as they stand now.
    SuggestionInput input() const;

    // --- The rules, pure; any thread ------------------------------------------------------
    // The rows for the field's text; spaces and tabs around it do not count.
    static QList<SuggestionRow> rowsFor(const QString &fieldText, const SuggestionInput &input);
    // The query without a leading "?", "ai:", "search:" or its alias (any letter case), trimmed.
    static QString strippedQuery(const QString &text);
    // One question per cached volume, then the eight fixed ones; "What's in the selected
    // files?" first while something is selected.
    static QStringList exampleQuestions(const SuggestionInput &input);
    // Stored queries, then example questions, whose words match the typed words in order; at
    // most five, none equal to the query (case aside), each lower-cased form once.
    static QStringList matchingSuggestions(const QString &query, const SuggestionInput &input);
    // Whether every typed word finds its own word of the candidate, in the typed order: equal,
    // the last typed word beginning it, or (the others) a near spelling of four or more letters.
    static bool matchesInOrder(const QString &candidate, const QStringList &typed);

Q_SIGNALS:
    void rowsChanged();

private:
    void rebuild();
    void refreshVolumes();

    QPointer<BrowserState> m_state;
    Insights::VolumeCache &m_cache;
    QPointer<MountWatcher> m_mounts;
    Settings *m_settings = nullptr;
    QMetaObject::Connection m_mountConnection;
    QList<SuggestionRow> m_rows;
    bool m_shown = false;
};
