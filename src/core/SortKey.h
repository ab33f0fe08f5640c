#pragma once

#include <QCollator>

#include "core/FileItem.h"

#include <QList>
#include <QString>

#include <optional>

// The sort columns of a listing. The raw value (the case name) is what "sortKey" stores.
enum class SortKey { name, kind, added, modified, created, size, tags };

// The property of FileItem a comparator reads: one of its own for every sort key, so a
// comparator (or a table column sorting by the same property) names exactly one key.
enum class FileItemKeyPath { name, kind, addedSortDate, modifiedSortDate, createdSortDate, sortSize, tagSortText };

// Compares two items by one property. Names and kinds compare as the desktop does
// (case-insensitive, digits by value, in the user's locale); dates, sizes and the tag sort
// text compare plainly. Equal properties compare equal: the caller breaks ties.
struct FileItemComparator
{
    FileItemKeyPath keyPath = FileItemKeyPath::name;
    bool ascending = true;

    // Negative, zero or positive, in this comparator's direction. Any thread (one collator
    // per thread). For sorting many items use sortItems, which collates each name once.
    int compare(const FileItem &a, const FileItem &b) const;
    bool operator()(const FileItem &a, const FileItem &b) const { return compare(a, b) < 0; }

    friend bool operator==(const FileItemComparator &, const FileItemComparator &) = default;
};

using SortOrder = QList<FileItemComparator>;

namespace SortKeys {

constexpr SortKey allCases[] = {SortKey::name,     SortKey::kind, SortKey::added, SortKey::modified,
                                SortKey::created, SortKey::size, SortKey::tags};

QString rawValue(SortKey key);
// Exactly the raw value ("name", never "Name"); nothing otherwise.
std::optional<SortKey> fromRaw(const QString &raw);
// "Name", "Kind", "Date Added", "Date Modified", "Date Created", "Size", "Tags".
QString title(SortKey key);

// Dates and sizes start with the newest or largest first.
bool prefersDescending(SortKey key);

FileItemComparator comparator(SortKey key, bool ascending);

// Whether `comparator` sorts by this key's property, whatever its direction.
bool matches(SortKey key, const FileItemComparator &comparator);

// The first key, in declaration order, that matches `comparator`.
std::optional<SortKey> keyFor(const FileItemComparator &comparator);

// The localized standard comparison (case-insensitive, digits by value): one collator per
// thread, since QCollator is not safe to share and a lock would serialise every sort.
const QCollator &standardCollator();
// The number a date or size key path sorts by (milliseconds or bytes); 0 for text paths.
qint64 numberOf(const FileItem &item, FileItemKeyPath path);

} // namespace SortKeys

// Stable sort by `order`: the first comparator decides, the next ones break its ties, and
// items that compare equal under all of them keep their input order. Collation keys are
// made once per item, so a sort costs O(n log n) cheap comparisons. Any thread.
void sortItems(QList<FileItem> &items, const SortOrder &order);

// Localized standard comparison of two texts (case-insensitive, digits by value, in the
// user's locale), as names are compared. Any thread.
int compareLocalizedStandard(const QString &a, const QString &b);
