/*
 * Orders file items by one or more columns and maps each sort key to its stored text, its title
 * and the item property it compares. Single comparisons go through FileItemComparator, while
 * sortItems works out the properties of the whole list first and then sorts positions instead of
 * items. Both routes take their values from the same collator and the same numberOf, so they must
 * be changed together to keep giving the same order.
 */
#include "core/SortKey.h"

#include "core/Formatters.h"

#include <QCollator>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// Reduces a difference to -1, 0 or 1. A plain cast to int could lose the answer: 4294967296 would
// become 0.
int sign(qint64 value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

bool isText(FileItemKeyPath path)
{
    return path == FileItemKeyPath::name || path == FileItemKeyPath::kind;
}

// Call only for paths that isText accepts, since any path other than name yields the kind.
const QString &textOf(const FileItem &item, FileItemKeyPath path)
{
    return path == FileItemKeyPath::name ? item.name : item.kind();
}

} // namespace

using SortKeys::numberOf;
using SortKeys::standardCollator;

int compareLocalizedStandard(const QString &a, const QString &b)
{
    return sign(standardCollator().compare(a, b));
}

int FileItemComparator::compare(const FileItem &a, const FileItem &b) const
{
    int result;
    if (isText(keyPath))
        result = compareLocalizedStandard(textOf(a, keyPath), textOf(b, keyPath));
    else if (keyPath == FileItemKeyPath::tagSortText)
        result = sign(a.tagSortText().compare(b.tagSortText()));
    else {
        const qint64 x = numberOf(a, keyPath);
        const qint64 y = numberOf(b, keyPath);
        // Compared rather than subtracted, because a difference of two qint64 values can overflow
        // and does not fit the int result.
        result = x < y ? -1 : (x > y ? 1 : 0);
    }
    // Descending order only flips the sign, so equal items still give 0 and the next column can
    // decide.
    return ascending ? result : -result;
}

namespace SortKeys {

// fromRaw compares against these strings exactly, including case, so changing one makes text saved
// under the old spelling unreadable.
QString rawValue(SortKey key)
{
    switch (key) {
    case SortKey::name: return QStringLiteral("name");
    case SortKey::kind: return QStringLiteral("kind");
    case SortKey::added: return QStringLiteral("added");
    case SortKey::modified: return QStringLiteral("modified");
    case SortKey::created: return QStringLiteral("created");
    case SortKey::size: return QStringLiteral("size");
    case SortKey::tags: return QStringLiteral("tags");
    }
    return {};
}

// Searches allCases, so a key left out of that list is not found. "size" gives SortKey::size,
// while "Size" gives nullopt.
std::optional<SortKey> fromRaw(const QString &raw)
{
    for (SortKey key : allCases) {
        if (rawValue(key) == raw)
            return key;
    }
    return std::nullopt;
}

QString title(SortKey key)
{
    switch (key) {
    case SortKey::name: return QStringLiteral("Name");
    case SortKey::kind: return QStringLiteral("Kind");
    case SortKey::added: return QStringLiteral("Date Added");
    case SortKey::modified: return QStringLiteral("Date Modified");
    case SortKey::created: return QStringLiteral("Date Created");
    case SortKey::size: return QStringLiteral("Size");
    case SortKey::tags: return QStringLiteral("Tags");
    }
    return {};
}

bool prefersDescending(SortKey key)
{
    return key == SortKey::added || key == SortKey::modified || key == SortKey::created || key == SortKey::size;
}

static FileItemKeyPath keyPathOf(SortKey key)
{
    switch (key) {
    case SortKey::name: return FileItemKeyPath::name;
    case SortKey::kind: return FileItemKeyPath::kind;
    case SortKey::added: return FileItemKeyPath::addedSortDate;
    case SortKey::modified: return FileItemKeyPath::modifiedSortDate;
    case SortKey::created: return FileItemKeyPath::createdSortDate;
    case SortKey::size: return FileItemKeyPath::sortSize;
    case SortKey::tags: return FileItemKeyPath::tagSortText;
    }
    return FileItemKeyPath::name;
}

FileItemComparator comparator(SortKey key, bool ascending)
{
    return {keyPathOf(key), ascending};
}

// Ignores the direction: an ascending and a descending comparator on the same property both match
// the key.
bool matches(SortKey key, const FileItemComparator &comparator)
{
    return comparator.keyPath == keyPathOf(key);
}

std::optional<SortKey> keyFor(const FileItemComparator &comparator)
{
    for (SortKey key : allCases) {
        if (matches(key, comparator))
            return key;
    }
    return std::nullopt;
}

} // namespace SortKeys

namespace {

// The precomputed property of every item for one comparator.
struct ColumnKeys
{
    FileItemComparator comparator;
    // One of the three vectors is filled, depending on the key path, and is indexed by an item's
    // position in the unsorted list.
    std::vector<QCollatorSortKey> text;
    std::vector<qint64> number;
    std::vector<QString> plain;

    // Picks the filled vector by testing for emptiness, which works because sortItems builds
    // columns for two or more items only.
    int compare(size_t a, size_t b) const
    {
        int result;
        if (!text.empty())
            result = sign(text[a].compare(text[b]));
        else if (!plain.empty())
            result = sign(plain[a].compare(plain[b]));
        else
            result = number[a] < number[b] ? -1 : (number[a] > number[b] ? 1 : 0);
        return comparator.ascending ? result : -result;
    }
};

} // namespace

void sortItems(QList<FileItem> &items, const SortOrder &order)
{
    if (order.isEmpty() || items.size() < 2)
        return;
    const size_t count = size_t(items.size());
    std::vector<ColumnKeys> columns;
    columns.reserve(size_t(order.size()));
    for (const FileItemComparator &comparator : order) {
        ColumnKeys column{comparator, {}, {}, {}};
        if (isText(comparator.keyPath)) {
            column.text.reserve(count);
            // Collation is costly, so each text is turned into a sort key once here instead of
            // being collated again at every comparison.
            for (const FileItem &item : std::as_const(items))
                column.text.push_back(standardCollator().sortKey(textOf(item, comparator.keyPath)));
        } else if (comparator.keyPath == FileItemKeyPath::tagSortText) {
            column.plain.reserve(count);
            for (const FileItem &item : std::as_const(items))
                column.plain.push_back(item.tagSortText());
        } else {
            column.number.reserve(count);
            for (const FileItem &item : std::as_const(items))
                column.number.push_back(numberOf(item, comparator.keyPath));
        }
        columns.push_back(std::move(column));
    }

    std::vector<size_t> indices(count);
    std::iota(indices.begin(), indices.end(), size_t(0));
    // Stable, so items equal in every column keep their earlier order. Sizes 5, 9, 5 sorted
    // descending give the indices 1, 0, 2.
    std::stable_sort(indices.begin(), indices.end(), [&columns](size_t a, size_t b) {
        for (const ColumnKeys &column : columns) {
            if (const int result = column.compare(a, b))
                return result < 0;
        }
        return false;
    });

    QList<FileItem> sorted;
    sorted.reserve(items.size());
    // Each index occurs once, so no item is moved from twice. This must follow the sort, as it
    // empties the source items.
    for (size_t index : indices)
        sorted.append(std::move(items[qsizetype(index)]));
    items = std::move(sorted);
}

const QCollator &SortKeys::standardCollator()
{
    // One collator per thread, since QCollator is not meant for simultaneous use by several
    // threads. The locale is read at a thread's first call and kept for that thread's lifetime.
    thread_local const QCollator collator = [] {
        QCollator c(userLocale());
        // Digits compare as numbers, so "file2" comes before "file10".
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

qint64 SortKeys::numberOf(const FileItem &item, FileItemKeyPath path)
{
    switch (path) {
    case FileItemKeyPath::addedSortDate: return item.addedSortDate().toMSecsSinceEpoch();
    case FileItemKeyPath::modifiedSortDate: return item.modifiedSortDate().toMSecsSinceEpoch();
    case FileItemKeyPath::createdSortDate: return item.createdSortDate().toMSecsSinceEpoch();
    case FileItemKeyPath::sortSize: return item.sortSize();
    // Text paths have no number and give 0, so they would all compare equal here.
    default: return 0;
    }
}
