// View modes and the per-folder view memory, as far as the pane's own state goes.
#include "browser/BrowserState.h"

#include "browser/FolderViewMemory.h"
#include "core/DiskPool.h"
#include "core/FutureResult.h"
#include "core/FileFacts.h"
#include "platform/Settings.h"

#include <QFileInfo>
#include <QtConcurrentRun>

// Besides rebuilding what is shown for a new mode, this saves the mode. The saving part sits
// outside the comparison with the previous mode, so it also runs when the mode did not change.
void BrowserState::viewModeReaction(ViewMode previous)
{
    if (m_viewMode != previous) {
        // One item selected deeper down (the tree shows subfolders' items): the columns open
        // down to its folder, so it stays in view and selected.
        QStringList trail;
        if (m_viewMode == ViewMode::columns && m_selection.size() == 1 && m_location.isFolder()) {
            const QString root = standardizedPath(m_location.folderPath());
            QString folder = parentFolder(standardizedPath(*m_selection.cbegin()));
            // Climbs from the item's folder to the pane's. With root /a and /a/b/c/x.txt selected,
            // the trail becomes /a/b, /a/b/c. An item lying directly in /a gives an empty trail.
            // The test for "/" ends the climb for a path outside the root.
            while (folder != root && folder != QLatin1String("/")) {
                trail.prepend(folder);
                folder = parentFolder(folder);
            }
            if (folder != root)
                trail.clear(); // not inside the pane's folder
        }
        // In the other modes the trail is still empty here, so leaving the columns closes them and
        // puts the focus back on column 0. Otherwise the focus lands on the last column, whose
        // number equals the length of the trail.
        setColumnTrail(trail);
        if (m_columnFocus != int(trail.size()))
            setColumnFocus(int(trail.size()));
        // Groups exist only in the list and grid views.
        if (m_groupBy == GroupKey::none)
            rebuildTreeRows();
        else
            rebuildArrangement();
    }
    // A mode that is only being restored must not be saved. Otherwise entering a folder with a
    // mode of its own would make that mode the general setting for folders without one.
    if (!m_restoringView) {
        m_settings.setString(QStringLiteral("viewMode"), ViewModes::rawValue(m_viewMode));
        if (m_location.isFolder())
            storeViewMode(m_viewMode, m_location.folderPath(), m_settings);
    }
}

// The folder's own stored mode wins, then the general setting, then the list if that setting can't
// be read as a mode. Results have no folder to look up and keep the current mode.
void BrowserState::restoreFolderViewMode()
{
    if (m_location.isResults())
        return;
    const ViewMode mode = storedViewMode(m_location.folderPath(), m_settings)
                              .value_or(ViewModes::fromRaw(m_settings.stringValue(QStringLiteral("viewMode"),
                                                                                  QStringLiteral("list")))
                                            .value_or(ViewMode::list));
    if (mode == m_viewMode)
        return;
    // The flag has to be up for the whole of setViewMode, because viewModeReaction checks it
    // before writing to the settings.
    m_restoringView = true;
    setViewMode(mode);
    m_restoringView = false;
}

void BrowserState::showHiddenReaction()
{
    m_settings.setBool(QStringLiteral("showHidden"), m_showHidden);
    // The cached listings go before the reload, so that subfolders in the tree and the columns are
    // not left with listings made under the old setting.
    m_dirs->invalidateAll();
    reload(std::nullopt, false);
}

void BrowserState::rebuildTreeRows()
{
    // Outside the tree the rows and depths are kept empty, and the setters are called only if
    // there is something to clear.
    if (m_viewMode != ViewMode::tree) {
        if (!m_treeRows.isEmpty()) {
            setTreeRows({});
            setTreeDepth({});
        }
        return;
    }
    QList<FileItem> rows;
    QHash<QString, int> depths;
    QSet<QString> visited;
    appendTreeRows(m_items, 0, rows, depths, visited);
    // The depths are set first, so whatever reacts to the new rows already finds a depth for them.
    setTreeDepth(depths);
    setTreeRows(rows);
}

// Children of expanded folders whose listing is cached, sorted as the pane sorts; a folder
// reached again through a link loop is not entered twice.
void BrowserState::appendTreeRows(const QList<FileItem> &items, int depth, QList<FileItem> &rows,
                                  QHash<QString, int> &depths, QSet<QString> &visited) const
{
    // Each item is followed at once by its subtree. With /a open and holding /a/b, the rows are /a
    // at depth 0, /a/b at depth 1, then the next item at depth 0.
    for (const FileItem &item : items) {
        rows.append(item);
        const QString path = item.path();
        depths.insert(path, depth);
        if (!item.isDirectory || item.isPackage || !m_expanded.contains(path) || visited.contains(path))
            continue;
        const auto listing = m_dirs->contents().constFind(path);
        if (listing == m_dirs->contents().constEnd())
            continue;
        // None while a large listing is still being sorted. The folder then shows without children
        // until the finished sort calls rebuildTreeRows.
        const QList<FileItem> *children = sortedListing(path, *listing);
        if (!children)
            continue;
        visited.insert(path);
        appendTreeRows(*children, depth + 1, rows, depths, visited);
    }
}

void BrowserState::pruneColumnTrail()
{
    if (m_viewMode != ViewMode::columns || m_columnTrail.isEmpty())
        return;
    // Asked on a worker; the answer counts only for the newest question and while the trail
    // is still the one asked about.
    const QStringList trail = m_columnTrail;
    const int question = ++m_pruneQuestion;
    // The worker gets copies of the trail and the check, so it never reads the pane's state from
    // another thread.
    const auto exists = m_services.exists;
    // Yields the index of the first folder that is gone, or the length of the trail if all exist.
    // For /a/b, /a/b/c, /a/b/c/d with /a/b/c missing it yields 1: one folder stays, and a focus of
    // 2 or 3 moves to column 1.
    auto firstGone = QtConcurrent::run(diskQuestionPool(), [trail, exists] {
        for (qsizetype i = 0; i < trail.size(); ++i) {
            if (!exists(trail.at(i), true))
                return i;
        }
        return trail.size();
    });
    onFutureResult(this, firstGone, [this, trail, question](qsizetype gone) {
        if (question != m_pruneQuestion || m_columnTrail != trail || m_viewMode != ViewMode::columns
            || gone >= trail.size())
            return;
        setColumnTrail(trail.mid(0, gone));
        if (m_columnFocus > gone)
            setColumnFocus(int(gone));
    });
}

void BrowserState::resetColumnsAndTree()
{
    setColumnTrail({});
    if (m_columnFocus != 0)
        setColumnFocus(0);
    if (!m_expanded.isEmpty())
        setExpanded({});
    m_dirs->invalidateAll();
}

// The listing sorted as the pane sorts, made once per listing and order. A large one is
// sorted on a worker: none until then, and childListingsReady follows. Main thread.
const QList<FileItem> *BrowserState::sortedListing(const QString &folder, const QList<FileItem> &listing) const
{
    auto it = m_sortedListings.find(folder);
    // Comparing the data pointers tells cheaply whether this is the same listing, as a QList
    // shares its buffer between copies. The entry's own copy keeps that buffer alive, so its
    // address can't be reused by another listing. The sort order is not compared, so entries must
    // be dropped when the order changes.
    if (it != m_sortedListings.end() && it->source.constData() == listing.constData()
        && it->source.size() == listing.size())
        return it->ready ? &it->sorted : nullptr;
    if (listing.size() <= mainThreadSortLimit) {
        it = m_sortedListings.insert(folder, {listing, sorted(listing), true});
        return &it->sorted;
    }
    // The unfinished entry goes in before the worker starts. Further calls for the same listing
    // find it and return none instead of starting another sort.
    m_sortedListings.insert(folder, {listing, {}, false});
    const SortOrder order = m_sortOrder;
    const bool foldersFirst = m_foldersFirst;
    auto *self = const_cast<BrowserState *>(this);
    onFutureResult(self, QtConcurrent::run([listing, order, foldersFirst] {
                       return ListingArranger::sorted(listing, order, foldersFirst);
                   }),
                   [self, folder, listing, order, foldersFirst](const QList<FileItem> &result) {
                       // The result counts only if the entry still holds the same listing and the
                       // order is the one sorted by. Otherwise it is dropped.
                       auto entry = self->m_sortedListings.find(folder);
                       if (entry == self->m_sortedListings.end() || entry->source.constData() != listing.constData()
                           || self->m_sortOrder != order || self->m_foldersFirst != foldersFirst)
                           return;
                       entry->sorted = result;
                       entry->ready = true;
                       self->rebuildTreeRows();
                       Q_EMIT self->childListingsReady();
                   });
    return nullptr;
}

// Removes entries whose folder has left the cache or has been listed anew. This also lets go of
// the old listings, which the entries would otherwise keep in memory.
void BrowserState::dropStaleSortedListings()
{
    const auto &contents = m_dirs->contents();
    for (auto it = m_sortedListings.begin(); it != m_sortedListings.end();) {
        const auto listing = contents.constFind(it.key());
        if (listing == contents.constEnd() || listing->constData() != it->source.constData())
            it = m_sortedListings.erase(it);
        else
            ++it;
    }
}

void BrowserState::toggleExpanded(const QString &folder, bool recursive)
{
    if (m_expanded.contains(folder)) {
        // Without recursive only the folder itself is closed. Open subfolders stay in the set, so
        // they show open again when the folder is next expanded.
        QSet<QString> expanded = m_expanded;
        expanded.remove(folder);
        if (recursive) {
            for (auto it = expanded.begin(); it != expanded.end();) {
                if (isPathInside(*it, folder))
                    it = expanded.erase(it);
                else
                    ++it;
            }
        }
        setExpanded(expanded);
        return;
    }
    m_dirs->load(folder);
    QSet<QString> expanded = m_expanded;
    expanded.insert(folder);
    setExpanded(expanded);
    if (!recursive)
        return;
    const std::optional<QString> shown = m_location.isFolder() ? std::optional<QString>(m_location.folderPath())
                                                               : std::nullopt;
    // Each walk gets a new number. Storing it here ends a walk still under way, since that one
    // finds a number other than its own at its next listing.
    const int walk = ++m_taskCounter;
    m_expansionWalk = walk;
    expandRecursivelyStep(walk, folder, shown, {folder}, 0);
}

// One step of the breadth-first walk: lists the first folder of the queue afresh, then opens
// its subfolders as one batch. Runs on the main thread between listings.
void BrowserState::expandRecursivelyStep(int walk, QString clicked, std::optional<QString> shown, QStringList pending,
                                         int addedBefore)
{
    // The queue must not be empty. The first call passes the clicked folder, and later steps
    // follow only while folders are left.
    const QString next = pending.takeFirst();
    onFutureResult(this, m_dirs->fetch(next), [=, this](const QList<FileItem> &listing) {
        QStringList queue = pending;
        int added = addedBefore;
        const std::optional<QString> nowShown = m_location.isFolder()
            ? std::optional<QString>(m_location.folderPath())
            : std::nullopt;
        // The walk ends when a newer one has started, the clicked folder was closed or the pane
        // shows another place. The number is reset only if it is still this walk's, so a newer
        // walk is not stopped.
        if (m_expansionWalk != walk || !m_expanded.contains(clicked) || nowShown != shown) {
            if (m_expansionWalk == walk)
                m_expansionWalk = 0;
            return;
        }
        QStringList subfolders;
        for (const FileItem &item : listing) {
            if (item.isDirectory && !item.isPackage)
                subfolders.append(item.path());
        }
        // A folder closed while it was being listed keeps its subfolders closed, but the walk goes
        // on with the rest of the queue.
        if (m_expanded.contains(next) && !subfolders.isEmpty()) {
            QSet<QString> expanded = m_expanded;
            for (const QString &path : std::as_const(subfolders))
                expanded.insert(path);
            setExpanded(expanded);
            added += int(subfolders.size());
            queue.append(subfolders);
        }
        // The limit is checked after a whole batch, so the count can pass it. If it were 100, with
        // 90 added and a batch of 30, all 30 would open and the walk would end at 120.
        if (queue.isEmpty() || added >= recursiveExpansionLimit) {
            m_expansionWalk = 0;
            return;
        }
        expandRecursivelyStep(walk, clicked, shown, queue, added);
    });
}

// Column 0 is the pane's own folder and column n shows entry n - 1 of the trail. There is none for
// results in column 0 or for a number outside the trail.
std::optional<QString> BrowserState::columnFolder(int column) const
{
    if (column == 0)
        return m_location.isFolder() ? std::optional<QString>(m_location.folderPath()) : std::nullopt;
    if (column >= 1 && column <= m_columnTrail.size())
        return m_columnTrail.at(column - 1);
    return std::nullopt;
}

// None means that there is no such column or that its items are not ready yet, while an empty
// folder gives an empty list. A listing not in the cache is requested here, so the caller has to
// ask again later.
std::optional<QList<FileItem>> BrowserState::columnItems(int column)
{
    if (column == 0)
        return m_items;
    const std::optional<QString> folder = columnFolder(column);
    if (!folder)
        return std::nullopt;
    const auto listing = m_dirs->contents().constFind(*folder);
    if (listing != m_dirs->contents().constEnd()) {
        const QList<FileItem> *children = sortedListing(*folder, *listing);
        return children ? std::optional<QList<FileItem>>(*children) : std::nullopt;
    }
    m_dirs->load(*folder);
    return std::nullopt;
}

void BrowserState::selectInColumn(const QString &path, int column, bool toggle)
{
    if (column != m_columnFocus)
        setColumnFocus(column);
    if (!toggle) {
        setSelection({path});
        // Keeps the columns up to the clicked one and closes those to its right. With the trail
        // /a/b, /a/b/c, a click on folder /a/x in column 0 leaves just /a/x, and a click on a file
        // there leaves the trail empty.
        QStringList trail = m_columnTrail.mid(0, column);
        const FileItem clicked = item(path);
        if (clicked.isDirectory && !clicked.isPackage) {
            trail.append(path);
            m_dirs->load(path);
        }
        if (trail != m_columnTrail)
            setColumnTrail(trail);
        return;
    }
    QSet<QString> selection = m_selection;
    if (selection.contains(path))
        selection.remove(path);
    else
        selection.insert(path);
    // Toggling closes the columns to the right, and items selected in them are deselected, as they
    // would no longer be in view. With the trail /a/b, /a/b/c and a toggle in column 1, /a/b/c/x
    // is dropped and /a/b/y stays.
    if (column < m_columnTrail.size()) {
        QSet<QString> closing;
        for (qsizetype i = column; i < m_columnTrail.size(); ++i)
            closing.insert(standardizedPath(m_columnTrail.at(i)));
        setColumnTrail(m_columnTrail.mid(0, column));
        for (auto it = selection.begin(); it != selection.end();) {
            if (closing.contains(standardizedPath(QFileInfo(*it).path())))
                it = selection.erase(it);
            else
                ++it;
        }
    }
    setSelection(selection);
}
