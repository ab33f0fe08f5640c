// Loading a pane's location and keeping it fresh: listings and result items made on
// workers, applied on the main thread only while their generation and location are current.
#include "browser/BrowserState.h"
#include "core/DirCache.h"
#include "core/FolderWatcher.h"

#include "core/FutureResult.h"
#include "core/ReleaseLater.h"
#include "core/DebugTrace.h"
#include "core/DiskPool.h"
#include "core/FileFacts.h"
#include "core/Volumes.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QtConcurrentRun>

namespace {

// The paths that still exist (a link counts even when its target is gone), read as items.
// Off the main thread.
QList<FileItem> loadResultItems(const QStringList &paths)
{
    QList<FileItem> items;
    items.reserve(paths.size());
    for (const QString &path : paths) {
        const QString clean = standardizedPath(path);
        if (existsOnDisk(clean))
            items.append(makeFileItem(clean));
    }
    return items;
}

// The listed item that `target` names through links, or none. Resolving every item's path
// is a system call each: the folder is resolved once and only links one by one. Off the
// main thread.
std::optional<QString> itemReachedThroughLinks(const QString &target, const QList<FileItem> &items,
                                               const std::function<QString(const QString &)> &resolved)
{
    const QString targetPath = resolved(target);
    QHash<QString, QString> resolvedFolders;
    for (const FileItem &item : items) {
        QString itemResolved;
        if (item.isSymlink) {
            itemResolved = resolved(item.path());
        } else {
            const QString folder = QFileInfo(item.path()).path();
            auto it = resolvedFolders.constFind(folder);
            if (it == resolvedFolders.constEnd())
                it = resolvedFolders.insert(folder, resolved(folder));
            itemResolved = (*it == u"/" ? QString() : *it) + u'/' + item.name;
        }
        if (itemResolved == targetPath)
            return item.path();
    }
    return std::nullopt;
}

// Each path's place in the listing; the first of a duplicate stays. Positions, not copies of
// the items: 100,000 items cost a tenth of the time. Any thread.
QHash<QString, qsizetype> itemIndexOf(const QList<FileItem> &items)
{
    QHash<QString, qsizetype> index;
    index.reserve(items.size());
    for (qsizetype i = items.size() - 1; i >= 0; --i)
        index.insert(items.at(i).path(), i);
    return index;
}

} // namespace

void BrowserState::reload(const std::optional<QString> &selecting, bool quiet)
{
    if (selecting)
        m_wantSelect = standardizedPath(*selecting);
    // A quiet reload that overtakes a plain one takes over its duty to end `loading`.
    if (m_plainLoadPending)
        quiet = false;
    if (!quiet) {
        m_plainLoadPending = true;
        m_reloadAgain = false; // the new load lists everything anyway
        m_watcher.reset();
        if (m_loadError)
            setLoadError(std::nullopt);
    }
    const int generation = ++m_loadGeneration;
    const Location location = m_location;
    const bool hidden = m_showHidden;
    if (!quiet)
        setLoading(true);
    debugTrace(QStringLiteral("reload start ")
               + (location.isResults() ? location.title() : locationDisplayName(location.folderPath())));
    // Started from the event loop, as a task would be: the caller finishes its own steps first.
    QPointer<BrowserState> weak(this);
    QTimer::singleShot(0, this, [weak, location, hidden, generation, quiet] {
        if (weak)
            weak->runLoad(location, hidden, generation, quiet);
    });
}

void BrowserState::runLoad(const Location &location, bool showHidden, int generation, bool quiet)
{
    debugTrace(QStringLiteral("reload task running"));
    if (location.isResults()) {
        onFutureResult(this, QtConcurrent::run(loadResultItems, location.paths()),
                       [this, location, generation, quiet](const QList<FileItem> &items) {
                           prepareItems(items, location, generation, quiet);
                       });
        return;
    }
    onFutureResult(this, m_services.listFolder(location.folderPath(), showHidden),
                   [this, location, generation, quiet](const FolderListing &listing) {
                       if (listing.ok())
                           prepareItems(listing.items, location, generation, quiet);
                       else
                           applyLoadError(listing.error, location, generation, quiet);
                   });
}

bool BrowserState::isCurrent(const Location &location, int generation) const
{
    return m_loadGeneration == generation && m_location == location;
}

void BrowserState::prepareItems(const QList<FileItem> &items, const Location &location, int generation, bool quiet)
{
    debugTrace(QStringLiteral("list returned ") + QString::number(items.size()));
    if (!isCurrent(location, generation))
        return;
    // The comparison with what is shown and the per-listing keys are made on a worker; an
    // unchanged quiet reload costs the main thread nothing.
    struct Outcome
    {
        bool unchanged = false;
        ListingArranger::Prepared prepared;
        QHash<QString, qsizetype> index;
    };
    const QList<FileItem> shown = m_allItems;
    const SortOrder order = m_sortOrder;
    const bool foldersFirst = m_foldersFirst;
    auto work = [items, shown, quiet, order, foldersFirst] {
        Outcome outcome;
        if (quiet && items == shown) {
            outcome.unchanged = true;
            outcome.prepared.items = items;
            return outcome;
        }
        outcome.prepared = ListingArranger::prepare(items, order, foldersFirst);
        outcome.index = itemIndexOf(items);
        return outcome;
    };
    onFutureResult(this, QtConcurrent::run(work), [this, shown, location, generation, quiet](Outcome outcome) {
        if (outcome.unchanged && m_allItems.constData() == shown.constData() && !m_loadError) {
            if (isCurrent(location, generation))
                m_settledGeneration = generation;
            return;
        }
        if (outcome.unchanged) {
            outcome.index = itemIndexOf(outcome.prepared.items);
            outcome.prepared = ListingArranger::prepare(outcome.prepared.items, m_sortOrder, m_foldersFirst);
        }
        applyItems(std::move(outcome.prepared), std::move(outcome.index), location, generation, quiet);
    });
}

void BrowserState::applyItems(ListingArranger::Prepared prepared, QHash<QString, qsizetype> index, const Location &location,
                              int generation, bool quiet)
{
    if (!isCurrent(location, generation))
        return;
    const QList<FileItem> items = prepared.items;
    m_arranger.adopt(std::move(prepared));
    QList<FileItem> shown = m_allItems;
    QHash<QString, qsizetype> shownIndex = std::exchange(m_itemIndex, std::move(index));
    setAllItems(items);
    if (shown.size() >= ListingArranger::releaseOffThreadFrom)
        releaseLater(std::move(shown), std::move(shownIndex));
    rebuildArrangement();
    refreshAvailableSpace();
    settleSelection(location, generation);
    // The folder lists again: the error of an earlier failed load no longer holds, also when
    // this load is a quiet one.
    if (m_loadError)
        setLoadError(std::nullopt);
    finishLoad(location, generation, quiet);
}

void BrowserState::settleSelection(const Location &location, int generation)
{
    // What the listing answers is settled here; what only the disk can answer is asked on a
    // worker, and the answer counts only while this load is current and the selection is
    // still the one it was asked for.
    const QSet<QString> asked = m_selection;
    if (!m_wantSelect) {
        QSet<QString> kept;
        QStringList unlisted;
        const bool hierarchical = ViewModes::isHierarchical(m_viewMode);
        for (const QString &path : asked) {
            if (m_itemIndex.contains(path))
                kept.insert(path);
            else if (hierarchical)
                unlisted.append(path); // perhaps a row of an expanded subfolder
        }
        if (unlisted.isEmpty()) {
            if (kept != m_selection)
                setSelection(kept);
            return;
        }
        const auto exists = m_services.exists;
        auto stillThere = QtConcurrent::run(diskQuestionPool(), [unlisted, exists] {
            QSet<QString> found;
            for (const QString &path : unlisted) {
                if (exists(path, false))
                    found.insert(path);
            }
            return found;
        });
        onFutureResult(this, stillThere, [this, kept, asked, location, generation](const QSet<QString> &found) {
            if (!isCurrent(location, generation) || m_selection != asked)
                return;
            QSet<QString> settled = kept;
            settled.unite(found);
            if (settled != m_selection)
                setSelection(settled);
        });
        return;
    }

    const QString target = *m_wantSelect;
    for (const FileItem &item : std::as_const(m_allItems)) {
        if (standardizedPath(item.path()) == target) {
            if (m_selection != QSet<QString>{item.path()})
                setSelection({item.path()});
            m_wantSelect.reset();
            return;
        }
    }
    // Perhaps the target names a listed item through a link: asked on a worker. Until the
    // answer lands, `wantSelect` stays, so a newer load settles it in this one's place.
    const QList<FileItem> items = m_allItems;
    const auto resolve = m_services.resolvedPath;
    auto reached = QtConcurrent::run(diskQuestionPool(), [target, items, resolve] {
        return itemReachedThroughLinks(target, items, resolve);
    });
    onFutureResult(this, reached, [this, target, asked, location, generation](const std::optional<QString> &found) {
        if (!isCurrent(location, generation) || m_wantSelect != target)
            return;
        m_wantSelect.reset();
        if (m_selection != asked)
            return; // chosen meanwhile by the person
        const QSet<QString> selection = found ? QSet<QString>{*found} : QSet<QString>{};
        if (selection != m_selection)
            setSelection(selection);
    });
}

void BrowserState::applyLoadError(const QString &error, const Location &location, int generation, bool quiet)
{
    if (!isCurrent(location, generation))
        return;
    if (!m_allItems.isEmpty()) {
        QList<FileItem> shown = m_allItems;
        QHash<QString, qsizetype> shownIndex = std::exchange(m_itemIndex, {});
        setAllItems({});
        if (shown.size() >= ListingArranger::releaseOffThreadFrom)
            releaseLater(std::move(shown), std::move(shownIndex));
    }
    rebuildArrangement();
    setLoadError(error);
    finishLoad(location, generation, quiet);
}

void BrowserState::finishLoad(const Location &location, int generation, bool quiet)
{
    if (!isCurrent(location, generation))
        return;
    m_settledGeneration = generation;
    if (std::exchange(m_reloadAgain, false))
        m_reloadWork->start();
    if (!quiet) {
        m_plainLoadPending = false;
        setLoading(false);
    }
    debugTrace(QStringLiteral("reload done"));
    if (location.isFolder()) {
        QPointer<BrowserState> weak(this);
        m_watcher = FolderWatcher::watch(location.folderPath(), [weak] {
            if (weak)
                weak->scheduleWatcherReload();
        });
    }
}

void BrowserState::scheduleWatcherReload()
{
    // Not restarted by each event: a steady stream of changes still reloads every interval.
    if (!m_reloadWork->isActive())
        m_reloadWork->start();
}

void BrowserState::fileOpsChanged()
{
    scheduleWatcherReload();
    m_dirs->reloadAll();
    refreshAvailableSpace();
}

void BrowserState::refreshAvailableSpace()
{
    if (m_location.isResults()) {
        setAvailableSpace(std::nullopt);
        return;
    }
    const QString folder = m_location.folderPath();
    auto capacity = m_services.availableCapacity;
    onFutureResult(this, QtConcurrent::run([capacity, folder] { return capacity(folder); }),
                   [this, folder](const std::optional<qint64> &bytes) {
                       if (m_location.isFolder() && m_location.folderPath() == folder)
                           setAvailableSpace(bytes);
                   });
}
