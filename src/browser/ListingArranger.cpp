#include "browser/ListingArranger.h"

#include "browser/Insights.h"
#include "core/Formatters.h"

#include <QCollator>
#include <QHash>

#include <algorithm>
#include <numeric>

namespace {

const QCollator &nameCollator()
{
    thread_local const QCollator collator = [] {
        QCollator c(userLocale());
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

bool isFolder(const FileItem &item)
{
    return item.isDirectory && !item.isPackage;
}

qint64 numberOf(const FileItem &item, FileItemKeyPath path)
{
    switch (path) {
    case FileItemKeyPath::addedSortDate: return item.addedSortDate().toMSecsSinceEpoch();
    case FileItemKeyPath::modifiedSortDate: return item.modifiedSortDate().toMSecsSinceEpoch();
    case FileItemKeyPath::createdSortDate: return item.createdSortDate().toMSecsSinceEpoch();
    case FileItemKeyPath::sortSize: return item.sortSize();
    default: return 0;
    }
}

int sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// One comparator's property for every item, by index.
struct Column
{
    FileItemComparator comparator;
    const std::vector<QCollatorSortKey> *text = nullptr;
    std::vector<qint64> number;
    std::vector<QString> plain;

    int compare(int a, int b) const
    {
        int result;
        if (text)
            result = sign((*text)[size_t(a)].compare((*text)[size_t(b)]));
        else if (!plain.empty())
            result = sign(plain[size_t(a)].compare(plain[size_t(b)]));
        else
            result = number[size_t(a)] < number[size_t(b)] ? -1 : (number[size_t(a)] > number[size_t(b)] ? 1 : 0);
        return comparator.ascending ? result : -result;
    }
};

std::vector<QCollatorSortKey> makeKeys(const QList<FileItem> &items, FileItemKeyPath path)
{
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(items.size()));
    const QCollator &collator = nameCollator();
    for (const FileItem &item : items)
        keys.push_back(collator.sortKey(path == FileItemKeyPath::name ? item.name : item.kind));
    return keys;
}

// Indices of `items` in display order: a stable sort by the columns, then folders first.
std::vector<int> orderIndices(const QList<FileItem> &items, const SortOrder &order, bool foldersFirst,
                              const std::function<const std::vector<QCollatorSortKey> &(FileItemKeyPath)> &keysFor)
{
    std::vector<int> indices(size_t(items.size()));
    std::iota(indices.begin(), indices.end(), 0);
    if (!order.isEmpty() && items.size() > 1) {
        std::vector<Column> columns;
        for (const FileItemComparator &comparator : order) {
            Column column{comparator, nullptr, {}, {}};
            if (comparator.keyPath == FileItemKeyPath::name || comparator.keyPath == FileItemKeyPath::kind) {
                column.text = &keysFor(comparator.keyPath);
            } else if (comparator.keyPath == FileItemKeyPath::tagSortText) {
                column.plain.reserve(size_t(items.size()));
                for (const FileItem &item : items)
                    column.plain.push_back(item.tagSortText());
            } else {
                column.number.reserve(size_t(items.size()));
                for (const FileItem &item : items)
                    column.number.push_back(numberOf(item, comparator.keyPath));
            }
            columns.push_back(std::move(column));
        }
        std::stable_sort(indices.begin(), indices.end(), [&columns](int a, int b) {
            for (const Column &column : columns) {
                if (const int result = column.compare(a, b))
                    return result < 0;
            }
            return false;
        });
    }
    if (foldersFirst) {
        std::stable_partition(indices.begin(), indices.end(),
                              [&items](int index) { return isFolder(items.at(index)); });
    }
    return indices;
}

} // namespace

void ListingArranger::setItems(const QList<FileItem> &items)
{
    m_items = items;
    m_nameKeys.reset();
    m_kindKeys.reset();
    m_storageOf.clear();
    m_places.clear();
    m_classified = false;
    m_sorted.clear();
    m_sortedFor.reset();
}

const std::vector<QCollatorSortKey> &ListingArranger::collationKeys(FileItemKeyPath path)
{
    std::optional<std::vector<QCollatorSortKey>> &keys = path == FileItemKeyPath::name ? m_nameKeys : m_kindKeys;
    if (!keys)
        keys = makeKeys(m_items, path);
    return *keys;
}

const std::vector<int> &ListingArranger::sortedIndices(const SortOrder &order, bool foldersFirst)
{
    if (!m_sortedFor || m_sortedFor->first != order || m_sortedFor->second != foldersFirst) {
        m_sorted = orderIndices(m_items, order, foldersFirst,
                                [this](FileItemKeyPath path) -> const std::vector<QCollatorSortKey> & {
                                    return collationKeys(path);
                                });
        m_sortedFor = std::make_pair(order, foldersFirst);
    }
    return m_sorted;
}

QList<FileItem> ListingArranger::sorted(const QList<FileItem> &items, const SortOrder &order, bool foldersFirst)
{
    std::optional<std::vector<QCollatorSortKey>> nameKeys;
    std::optional<std::vector<QCollatorSortKey>> kindKeys;
    const std::vector<int> indices =
        orderIndices(items, order, foldersFirst, [&](FileItemKeyPath path) -> const std::vector<QCollatorSortKey> & {
            auto &keys = path == FileItemKeyPath::name ? nameKeys : kindKeys;
            if (!keys)
                keys = makeKeys(items, path);
            return *keys;
        });
    QList<FileItem> result;
    result.reserve(items.size());
    for (int index : indices)
        result.append(items.at(index));
    return result;
}

QString ListingArranger::trimmedFilter(const QString &filter)
{
    qsizetype start = 0;
    qsizetype end = filter.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(filter.at(start)))
        ++start;
    while (end > start && blank(filter.at(end - 1)))
        --end;
    return filter.mid(start, end - start);
}

bool ListingArranger::filters(const QString &trimmed)
{
    return !trimmed.isEmpty() && !trimmed.startsWith(u'?') && !Insights::isQuestion(trimmed);
}

ArrangementOutput ListingArranger::arrange(const ArrangementInput &input, const Classifier &classify)
{
    ArrangementOutput out;
    const QString text = trimmedFilter(input.filter);
    const bool textFilters = filters(text);

    // Filtering the sorted order gives the same list as sorting the filtered items, because
    // the sort is stable; so the sort is done once and each keystroke only filters.
    const std::vector<int> &order = sortedIndices(input.sortOrder, input.foldersFirst);
    std::vector<int> kept;
    kept.reserve(order.size());
    for (int index : order) {
        if (!textFilters || m_items.at(index).name.contains(text, Qt::CaseInsensitive))
            kept.push_back(index);
    }

    if (input.isResults) {
        if (!m_classified) {
            QHash<Storage, int> placeIndex;
            m_storageOf.reserve(size_t(m_items.size()));
            for (const FileItem &item : std::as_const(m_items)) {
                const Storage storage = classify(item.path);
                auto it = placeIndex.constFind(storage);
                if (it == placeIndex.constEnd()) {
                    it = placeIndex.insert(storage, int(m_places.size()));
                    m_places.append(storage);
                }
                m_storageOf.push_back(*it);
            }
            m_classified = true;
        }
        std::vector<int> counts(size_t(m_places.size()), 0);
        for (int index : kept)
            ++counts[size_t(m_storageOf[size_t(index)])];
        std::vector<int> present;
        for (int place = 0; place < int(counts.size()); ++place) {
            if (counts[size_t(place)] > 0)
                present.push_back(place);
        }
        // Larger counts first, then the kind order; places first seen earlier in the listing
        // break the remaining ties, so the chips never swap between rebuilds.
        std::stable_sort(present.begin(), present.end(), [&](int a, int b) {
            if (counts[size_t(a)] != counts[size_t(b)])
                return counts[size_t(a)] > counts[size_t(b)];
            return int(m_places.at(a).kind) < int(m_places.at(b).kind);
        });
        for (int place : present)
            out.storageGroups.append({m_places.at(place), counts[size_t(place)]});
        out.storageTotal = int(kept.size());

        if (input.storageFilter) {
            int chosen = -1;
            for (int place : present) {
                if (m_places.at(place).id == *input.storageFilter)
                    chosen = place;
            }
            if (chosen < 0) {
                out.storageFilterGone = true;
            } else {
                std::erase_if(kept, [&](int index) { return m_places.at(m_storageOf[size_t(index)]).id != *input.storageFilter; });
            }
        }
    }

    QList<FileItem> sortedItems;
    sortedItems.reserve(qsizetype(kept.size()));
    for (int index : kept)
        sortedItems.append(m_items.at(index));

    if (input.grouped)
        out.groups = groupItems(sortedItems, input.groupBy, input.now, input.calendar);
    if (out.groups.isEmpty()) {
        out.items = std::move(sortedItems);
    } else {
        out.items.reserve(sortedItems.size());
        for (const FileGroup &group : std::as_const(out.groups))
            out.items.append(group.items);
    }
    return out;
}
