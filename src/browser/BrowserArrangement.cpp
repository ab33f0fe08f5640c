// What a pane shows of its listing: filter, storage breakdown, sort, grouping, the sort
// preferences and the "Large Files" arrangement.
#include "browser/BrowserState.h"

#include "core/FutureResult.h"
#include "core/ReleaseLater.h"
#include "platform/Settings.h"

#include <QtConcurrentRun>

namespace {

bool isLargeFiles(const Location &location)
{
    return location.isResults() && location.title().startsWith(QLatin1String("Large Files"));
}

} // namespace

SortOrder BrowserState::initialSortOrder(const Settings &settings)
{
    const SortKey key = SortKeys::fromRaw(settings.stringValue(QStringLiteral("sortKey"))).value_or(SortKey::name);
    // A stored value that is no Boolean counts as absent; the key then picks the direction.
    const bool fallback = !SortKeys::prefersDescending(key);
    const bool ascending = settings.boolValue(QStringLiteral("sortAscending"), fallback);
    return {SortKeys::comparator(key, ascending)};
}

void BrowserState::rebuildArrangement()
{
    ArrangementInput input;
    input.filter = m_filter;
    input.isResults = m_location.isResults();
    input.storageFilter = m_storageFilter;
    input.sortOrder = m_sortOrder;
    input.foldersFirst = m_foldersFirst;
    // A large listing in a new order is sorted on a worker; until it lands the filter and the
    // groups go on in the order the arranger holds.
    const std::optional<std::pair<SortOrder, bool>> held = m_arranger.sortedFor();
    if (held && m_arranger.allItems().size() >= ListingArranger::resortOffThreadFrom
        && m_arranger.needsSort(m_sortOrder, m_foldersFirst)) {
        startResort();
        input.sortOrder = held->first;
        input.foldersFirst = held->second;
    } else if (m_resort) {
        // Nothing to wait for in this order: a re-sort still running is stale.
        m_resort.reset();
    }
    input.groupBy = m_groupBy;
    input.grouped = !ViewModes::isHierarchical(m_viewMode);
    if (input.grouped && m_groupBy != GroupKey::none) {
        input.now = QDateTime::currentDateTime();
        input.calendar = Calendar::current();
    }
    ArrangementOutput out = m_arranger.arrange(input, m_services.classifyStorage);

    if (out.storageGroups != m_storageGroups)
        setStorageGroups(out.storageGroups);
    setStorageTotal(out.storageTotal);
    if (out.storageFilterGone) {
        // Clearing the filter rebuilds once more, with every place shown.
        setStorageFilter(std::nullopt);
        return;
    }
    setGroups(out.groups);
    setArrangedItems(out.items, out.order);
    rebuildTreeRows();
}

void BrowserState::startResort()
{
    const quint64 listing = m_arranger.listing();
    if (m_resort && m_resort->listing == listing && m_resort->order == m_sortOrder
        && m_resort->foldersFirst == m_foldersFirst)
        return;
    const int generation = ++m_resortGeneration;
    m_resort = PendingResort{generation, listing, m_sortOrder, m_foldersFirst};
    std::function<ListingArranger::Resorted()> work = m_arranger.resortWork(m_sortOrder, m_foldersFirst);
    QFuture<ListingArranger::Resorted> future =
        m_services.runResort ? m_services.runResort(std::move(work)) : QtConcurrent::run(std::move(work));
    onFutureResult(this, future, [this, generation](ListingArranger::Resorted resorted) {
        // A newer re-sort, a change back to the order shown or another listing made it stale.
        if (!m_resort || m_resort->generation != generation)
            return releaseLater(std::move(resorted));
        m_resort.reset();
        if (!m_arranger.adoptResort(std::move(resorted)))
            return releaseLater(std::move(resorted));
        rebuildArrangement();
    });
}

QList<FileItem> BrowserState::sorted(const QList<FileItem> &items) const
{
    return ListingArranger::sorted(items, m_sortOrder, m_foldersFirst);
}

SortKey BrowserState::currentSortKey() const
{
    if (m_sortOrder.isEmpty())
        return SortKey::name;
    return SortKeys::keyFor(m_sortOrder.first()).value_or(SortKey::name);
}

void BrowserState::setSortAscending(bool ascending)
{
    if (m_sortOrder.isEmpty()) {
        if (ascending)
            return;
    } else if (m_sortOrder.first().ascending == ascending) {
        return;
    }
    setSortOrder({SortKeys::comparator(currentSortKey(), ascending)});
}

bool BrowserState::showsSizes() const
{
    return m_showItemInfo || isLargeFiles(m_location) || currentSortKey() == SortKey::size;
}

void BrowserState::applyLocationArrangement()
{
    if (isLargeFiles(m_location)) {
        if (!m_stashed)
            m_stashed = StashedArrangement{m_sortOrder, m_groupBy};
        setSortOrder({SortKeys::comparator(SortKey::size, false)});
        setGroupBy(GroupKey::none);
    } else if (m_stashed) {
        const StashedArrangement stashed = *m_stashed;
        m_stashed.reset();
        setSortOrder(stashed.sort);
        setGroupBy(stashed.group);
    }
}

void BrowserState::runLocationChangeSteps()
{
    setStorageFilter(std::nullopt);
    restoreFolderViewMode();
    applyLocationArrangement();
    refreshAvailableSpace();
}
