#pragma once

#include "core/FileItem.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

// The groupings of a listing. The raw value (the case name) is what "groupBy" stores.
enum class GroupKey { none, name, kind, added, modified, created, size, tags };

namespace GroupKeys {
constexpr GroupKey allCases[] = {GroupKey::none,     GroupKey::name,    GroupKey::kind, GroupKey::added,
                                 GroupKey::modified, GroupKey::created, GroupKey::size, GroupKey::tags};
QString rawValue(GroupKey key);
std::optional<GroupKey> fromRaw(const QString &raw);
} // namespace GroupKeys

// A Gregorian calendar in a time zone: day boundaries and month names for the date groups.
// Tests fix the zone (and "now") so the buckets never depend on the machine's clock.
struct Calendar
{
    QTimeZone timeZone = QTimeZone::systemTimeZone();
    QLocale locale;

    // The system's zone and the user's locale.
    static Calendar current();

    // The first moment of `day` in this calendar's zone (later than midnight when a
    // daylight-saving change skips it).
    QDateTime startOfDay(QDate day) const;
    QDate dayOf(const QDateTime &moment) const;
    // "January" … "December" in the calendar's locale (month 1 to 12).
    QString monthSymbol(int month) const;
};

// A titled group of a grouped listing, its items in listing order.
struct FileGroup
{
    QString title;
    QList<FileItem> items;

    friend bool operator==(const FileGroup &, const FileGroup &) = default;
};

// The group an item falls into: its title and the number groups are ordered by.
struct GroupBucket
{
    QString title;
    double order = 0;

    friend bool operator==(const GroupBucket &, const GroupBucket &) = default;
};

// "Future", "Today", "Yesterday", "Previous 7 Days", "Previous 30 Days", a month of this
// year, an earlier year, or "Unknown Date", counted in calendar days from the start of
// today (a day across a daylight-saving change is still one day).
GroupBucket dateBucketTitle(const std::optional<QDateTime> &date, const QDateTime &now, const Calendar &calendar);

// The item's bucket under `key` (the date keys read the item's own date, not its sort date;
// the date added, which Linux does not keep, falls back to the creation date).
GroupBucket groupBucket(const FileItem &item, GroupKey key, const QDateTime &now, const Calendar &calendar);

// The groups of `items` (already sorted) under `key`: ordered by the bucket order, then by
// title (localized standard comparison); items keep their given order inside a group.
// No groups for `none`. O(n) buckets plus a sort of the groups.
QList<FileGroup> groupItems(const QList<FileItem> &items, GroupKey key, const QDateTime &now,
                            const Calendar &calendar);
