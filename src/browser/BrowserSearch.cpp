// Search in a pane: the file search first, a walk over names when it finds few, the hits
// shown as a result list unless a newer search, a navigation or a cancel came first.
#include "browser/BrowserState.h"

#include "core/FutureResult.h"
#include "browser/Insights.h"
#include "core/DebugTrace.h"
#include "core/Storage.h"

#include <QDir>

namespace {

// Spaces, tabs and the other space separators; line breaks stay.
bool isTrimmedSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// QString::trimmed would also strip line breaks. Here two spaces, "a b" and a final line break
// lose just the two spaces, and a query of spaces alone comes out empty.
QString trimmedQuery(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isTrimmedSpace(text.at(start)))
        ++start;
    while (end > start && isTrimmedSpace(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

// Clearing the id is what makes late results harmless, as each callback compares its own id with
// m_searchTask. Loading ends even when no search was running, so navigation calls this before it
// reloads.
void BrowserState::cancelSearch()
{
    if (m_searchTask != 0) {
        m_searchFuture.cancel();
        m_searchFuture = {};
        m_searchTask = 0;
    }
    setSearchingTitle(std::nullopt);
    setLoading(false);
}

// Ends the search in flight (its late results are dropped by the task id) and shows the new one.
int BrowserState::startSearchTask(const QString &title, const QString &traceLabel)
{
    setMailAccount(std::nullopt);
    if (m_searchTask != 0) {
        m_searchFuture.cancel();
        m_searchFuture = {};
    }
    setSearchingTitle(title);
    setLoading(true);
    // Counted apart from m_searchTask, which falls back to 0 on a cancel: numbering from that
    // would give a new search the id of a stale one.
    const int task = ++m_taskCounter;
    m_searchTask = task;
    debugTrace(traceLabel + title);
    return task;
}

// A blank query leaves a running search alone. From a result list, which has no folder, the search
// covers the home folder.
void BrowserState::search(const QString &query)
{
    const QString trimmed = trimmedQuery(query);
    if (trimmed.isEmpty())
        return;
    const QString scope = m_location.isFolder() ? m_location.folderPath() : QDir::homePath();
    const QString title = QStringLiteral("“") + trimmed + QStringLiteral("” in ") + locationDisplayName(scope);
    const int task = startSearchTask(title, QStringLiteral("search start "));

    m_searchFuture = m_services.searchFiles(trimmed, scope, searchLimit);
    onFutureResult(this, m_searchFuture, [this, task, title, trimmed, scope](const QStringList &found) {
        if (m_searchTask != task)
            return;
        // Enough hits make the name walk needless. Reaching the limit exactly also counts as
        // stopped there, because more may exist.
        if (found.size() >= nameWalkThreshold) {
            finishSearch(task, title, found, found.size() >= searchLimit);
            return;
        }
        const QStringList words = Insights::words(trimmed);
        // Keeps the file search's hits first and in order, then adds the walk's new ones, compared
        // by standardized path. The id is checked again because the walk gives time for another
        // search to start.
        auto merge = [this, task, title, found](const QStringList &named) {
            if (m_searchTask != task)
                return;
            QStringList hits = found;
            QSet<QString> seen;
            for (const QString &path : found)
                seen.insert(standardizedPath(path));
            for (const QString &path : named) {
                const QString clean = standardizedPath(path);
                if (seen.contains(clean))
                    continue;
                seen.insert(clean);
                hits.append(clean);
            }
            finishSearch(task, title, hits, false);
        };
        // With no words to walk for, the few hits found are still delivered.
        if (words.isEmpty()) {
            merge({});
            return;
        }
        // Not cancelled with the search: a stale walk's result is dropped above.
        onFutureResult(this, m_services.findByName(words, {scope}, 3.0, 200, false, 6), merge);
    });
}

// The home folder as scope stands for all search scopes; any other scope is searched alone.
void BrowserState::openSmartFolder(const QString &query, const QString &title, const QString &scope)
{
    const int task = startSearchTask(title, QStringLiteral("smart folder start "));
    const bool everywhere = standardizedPath(scope) == standardizedPath(QDir::homePath());
    searchRoots(task, title, query, everywhere ? searchScopes() : QStringList{scope}, {});
}

// Searches one root per call, and each answer starts the next call with the remaining roots and
// the hits so far. It ends when the roots run out or the limit is reached, so an empty root list
// still finishes the search.
void BrowserState::searchRoots(int task, const QString &title, const QString &query, QStringList roots,
                               QStringList found)
{
    if (roots.isEmpty() || found.size() >= smartFolderLimit) {
        finishSearch(task, title, found, found.size() >= smartFolderLimit);
        return;
    }
    const QString root = roots.takeFirst();
    // Asks just for the room left: with a limit of 100 and 70 found, the next root may give 30.
    // The check above keeps this over zero.
    m_searchFuture = m_services.searchFiles(query, root, smartFolderLimit - int(found.size()));
    onFutureResult(this, m_searchFuture, [this, task, title, query, roots, found](const QStringList &hits) {
        // Stops the whole chain after a cancel or a newer search, since no further root is asked.
        if (m_searchTask != task)
            return;
        // A volume mounted inside the home folder is met twice: each hit once.
        QStringList merged = found;
        QSet<QString> seen(found.cbegin(), found.cend());
        for (const QString &hit : hits) {
            if (!seen.contains(hit) && merged.size() < smartFolderLimit) {
                seen.insert(hit);
                merged.append(hit);
            }
        }
        searchRoots(task, title, query, roots, merged);
    });
}

// Delivers when both the id and the title are still current. The matching title also tells
// showResults that this is the pane's own search, to be ended without a cancel.
void BrowserState::finishSearch(int task, const QString &title, const QStringList &hits, bool stoppedAtLimit)
{
    if (m_searchTask != task)
        return;
    debugTrace(QStringLiteral("search done ") + QString::number(hits.size()));
    if (m_searchingTitle && *m_searchingTitle == title)
        showResults(title, hits, stoppedAtLimit);
}
