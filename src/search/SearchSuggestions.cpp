/*
 * Builds the suggestion rows for a search field and reports when they differ from the last ones.
 * Changes in the pane or the volume cache lead to rebuild, which does nothing unless shown, takes
 * a snapshot with input() and hands it to the static rowsFor. The static functions read nothing
 * but their arguments and constants, so they can be called without an object. setShown(true)
 * starts a volume refresh and builds rows at once from the cached figures; the refresh later
 * brings a second rebuild.
 */
#include "search/SearchSuggestions.h"

#include "browser/BrowserState.h"
#include "browser/Insights.h"
#include "browser/RecentFolders.h"
#include "core/Formatters.h"
#include "platform/MountWatcher.h"
#include "platform/Settings.h"
#include "search/SpaceAnswer.h"
#include "core/VolumeCache.h"

#include <QSet>

namespace {

// Order matters: an empty field shows the first four of the joined example list. With no selection
// and one volume, the first three of these appear; a selection or another volume pushes one out.
const char *const fixedExampleQuestions[] = {
    "What's taking up space in this folder?",
    "How many files are in this folder?",
    "Which files did I download today?",
    "Find PDFs from this week",
    "Find screenshots from today",
    "Show files larger than 1 GB",
    "Find duplicates in this folder",
    "Find my recent invoices",
};

QString suggestionTrimmed(const QString &text)
{
    // Unlike QString::trimmed(), this leaves line breaks alone. For blank text `start` reaches
    // `end` and the result is empty.
    qsizetype start = 0, end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

SuggestionRow suggestionQuestionRow(const QString &text, const QString &symbol)
{
    return {text, symbol, text, text};
}

} // namespace

SearchSuggestions::SearchSuggestions(BrowserState &state, Insights::VolumeCache &cache, MountWatcher *mounts,
                                     Settings *settings, QObject *parent)
    : QObject(parent)
    , m_state(&state)
    , m_cache(cache)
    , m_mounts(mounts)
    , m_settings(settings)
{
    // A filter that hides the selected items changes hasSelection after the items.
    for (auto changed : {&BrowserState::filterChanged, &BrowserState::itemsChanged, &BrowserState::selectionChanged,
                         &BrowserState::hasSelectionChanged})
        connect(&state, changed, this, &SearchSuggestions::rebuild);
    connect(&cache, &Insights::VolumeCache::versionChanged, this, &SearchSuggestions::rebuild);
}

void SearchSuggestions::setShown(bool shown)
{
    // A repeated call must not subscribe to the mount watcher a second time or measure again.
    if (shown == m_shown)
        return;
    // Set before rebuild() is called, which returns early while this is false. On hiding, m_rows
    // keeps its last rows.
    m_shown = shown;
    if (!shown) {
        disconnect(m_mountConnection);
        return;
    }
    if (m_mounts)
        m_mountConnection = connect(m_mounts, &MountWatcher::changed, this, &SearchSuggestions::refreshVolumes);
    refreshVolumes();
    rebuild();
}

void SearchSuggestions::refreshVolumes()
{
    // The new `version` rebuilds the rows once the measurement is stored.
    m_cache.refresh();
}

SuggestionInput SearchSuggestions::input() const
{
    SuggestionInput in;
    if (!m_state)
        return in;
    // Own settings come first, then the pane's, then the shared ones.
    const Settings *settings = m_settings ? m_settings : m_state->services().settings;
    in.recentQueries = recentQueries(settings ? *settings : Settings::shared());
    in.volumes = m_cache.values();
    in.items = m_state->items();
    in.hasSelection = m_state->hasSelection();
    return in;
}

void SearchSuggestions::rebuild()
{
    if (!m_shown || !m_state)
        return;
    QList<SuggestionRow> rows = rowsFor(m_state->filter(), input());
    // All four fields are compared. A changed free-space figure alters a row's text and is
    // reported, while its identity, the path, lets the highlight stay.
    if (rows == m_rows)
        return;
    m_rows = std::move(rows);
    Q_EMIT rowsChanged();
}

// Row order is fixed here: space figures, the question for the assistant, matching queries, items,
// then the disk search. An empty field gives up to eight rows, four queries and four examples.
QList<SuggestionRow> SearchSuggestions::rowsFor(const QString &fieldText, const SuggestionInput &input)
{
    QList<SuggestionRow> rows;
    const QString text = suggestionTrimmed(fieldText);
    if (text.isEmpty()) {
        for (const QString &query : input.recentQueries.mid(0, recentRows))
            rows.append(suggestionQuestionRow(query, QStringLiteral("document-open-recent")));
        for (const QString &question : exampleQuestions(input).mid(0, exampleRows))
            rows.append(suggestionQuestionRow(question, QStringLiteral("velto-sparkles")));
        return rows;
    }

    // Matching works on the text without its prefix, so "? old invoices" and "old invoices" give
    // the same rows.
    const QString q = strippedQuery(text);
    // The answer's sentence is not used, just its volumes; an answer without volumes adds no row.
    if (const std::optional<Insights::SpaceAnswer> answer = Insights::spaceAnswer(q, input.volumes)) {
        for (const VolumeInfo &volume : answer->volumes) {
            rows.append({volume.name + QStringLiteral(": ") + byteFormatter().string(volume.free)
                             + QStringLiteral(" free of ") + byteFormatter().string(volume.total),
                         volume.isInternal ? QStringLiteral("drive-harddisk") : QStringLiteral("drive-removable-media"), q,
                         volume.path});
        }
    }
    // Reached with a bare prefix such as "ai:". Going on would match every item, since every name
    // contains the empty string.
    if (q.isEmpty())
        return rows;
    // A single word that is no question is taken as a name to filter by: "invoices" gets no such
    // row, "old invoices" does. The identity contains the query, so typing on drops a highlight
    // from this row.
    if (Insights::isQuestion(q) || q.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() >= 2)
        rows.append({QStringLiteral("Ask Velto: ") + q, QStringLiteral("velto-sparkles"), QStringLiteral("? ") + q,
                     QStringLiteral("? ") + q});
    for (const QString &match : matchingSuggestions(q, input)) {
        // The icon depends on the wording exampleQuestions() gives its volume questions; the two
        // must change together.
        rows.append(suggestionQuestionRow(match, match.startsWith(QLatin1String("How much space")) ? QStringLiteral("drive-removable-media")
                                                                                          : QStringLiteral("edit-find")));
    }
    int found = 0;
    for (const FileItem &item : input.items) {
        if (found == itemRows)
            break;
        if (!item.name.contains(q, Qt::CaseInsensitive))
            continue;
        ++found;
        // A package is a directory but is shown with the file icon.
        rows.append({item.name,
                      item.isDirectory && !item.isPackage ? QStringLiteral("folder") : QStringLiteral("text-x-generic"), item.name,
                      item.path()});
    }
    rows.append({QStringLiteral("Search files for \u201C") + q + QStringLiteral("\u201D"), QStringLiteral("system-search"),
                 QStringLiteral("search: ") + q, QStringLiteral("search: ") + q});
    return rows;
}

// Drops one prefix at most: "?  ai: cats" becomes "ai: cats". The prefix must be at the very
// start, so callers trim first; text without a prefix comes back unchanged, not trimmed.
QString SearchSuggestions::strippedQuery(const QString &text)
{
    qsizetype drop = 0;
    if (text.startsWith(QLatin1Char('?')))
        drop = 1;
    else if (text.startsWith(QLatin1String("ai:"), Qt::CaseInsensitive))
        drop = 3;
    else if (text.startsWith(Insights::searchPrefix, Qt::CaseInsensitive))
        drop = Insights::searchPrefix.size();
    else if (text.startsWith(Insights::searchPrefixAlias, Qt::CaseInsensitive))
        drop = Insights::searchPrefixAlias.size();
    else
        return text;
    return suggestionTrimmed(text.mid(drop));
}

QStringList SearchSuggestions::exampleQuestions(const SuggestionInput &input)
{
    QStringList questions;
    if (input.hasSelection)
        questions.append(QStringLiteral("What's in the selected files?"));
    for (const VolumeInfo &volume : input.volumes)
        questions.append(QStringLiteral("How much space is left on ") + volume.name + QLatin1Char('?'));
    for (const char *question : fixedExampleQuestions)
        questions.append(QString::fromUtf8(question));
    return questions;
}

QStringList SearchSuggestions::matchingSuggestions(const QString &query, const SuggestionInput &input)
{
    const QStringList typed = Insights::words(query);
    // matchesInOrder() accepts any candidate when there are no typed words, so this case must end
    // here.
    if (typed.isEmpty())
        return {};
    QStringList kept;
    QSet<QString> seen;
    const auto consider = [&](const QString &candidate) {
        if (kept.size() == matchingRows)
            return;
        // A candidate equal to the query would put nothing new into the field.
        if (!matchesInOrder(candidate, typed) || candidate.compare(query, Qt::CaseInsensitive) == 0)
            return;
        const QString lowered = candidate.toLower();
        if (seen.contains(lowered))
            return;
        seen.insert(lowered);
        kept.append(candidate);
    };
    // Stored queries go first and so take the five places before the examples; of two spellings
    // that differ in case, the first one met is kept.
    for (const QString &stored : input.recentQueries)
        consider(stored);
    for (const QString &question : exampleQuestions(input))
        consider(question);
    return kept;
}

// Gives each typed word the earliest candidate word that fits and goes on behind it. For "Find my
// recent invoices", "find inv" takes word 0, then word 3 by its beginning, and matches; "invoices
// find" takes word 3 and finds nothing after it. Taking the earliest leaves the most words for the
// rest, so no other choice need be tried.
bool SearchSuggestions::matchesInOrder(const QString &candidate, const QStringList &typed)
{
    const QStringList words = Insights::words(candidate);
    qsizetype start = 0;
    for (qsizetype t = 0; t < typed.size(); ++t) {
        const QString &word = typed.at(t);
        const bool last = t == typed.size() - 1;
        qsizetype found = -1;
        for (qsizetype j = start; j < words.size() && found < 0; ++j) {
            const QString &w = words.at(j);
            // A mere beginning counts for the last word alone, as that one may still be being
            // typed.
            if (w == word || (last && w.startsWith(word)) || (!last && Insights::wordsMatch(word, w)))
                found = j;
        }
        if (found < 0)
            return false;
        start = found + 1;
    }
    return true;
}
