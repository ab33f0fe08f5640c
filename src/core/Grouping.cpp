/*
 * Sorts listed items into titled groups. groupItems asks groupBucket for each item's title and
 * order number, collects items under equal titles, then sorts the groups by number and title. The
 * number gives an order the titles cannot, such as recent before old; where buckets share one
 * number, as for kind, the title decides. Date buckets depend on the given moment and calendar, so
 * one call measures all its items against the same "now".
 */
#include "core/Grouping.h"

#include "core/Formatters.h"
#include "core/SortKey.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace GroupKeys {

QString rawValue(GroupKey key)
{
    // These strings are stored, so changing one makes fromRaw reject values saved before. A new
    // key needs a case here and a place in allCases, which fromRaw searches.
    switch (key) {
    case GroupKey::none: return QStringLiteral("none");
    case GroupKey::name: return QStringLiteral("name");
    case GroupKey::kind: return QStringLiteral("kind");
    case GroupKey::added: return QStringLiteral("added");
    case GroupKey::modified: return QStringLiteral("modified");
    case GroupKey::created: return QStringLiteral("created");
    case GroupKey::size: return QStringLiteral("size");
    case GroupKey::tags: return QStringLiteral("tags");
    }
    return {};
}

std::optional<GroupKey> fromRaw(const QString &raw)
{
    for (GroupKey key : allCases) {
        if (rawValue(key) == raw)
            return key;
    }
    return std::nullopt;
}

} // namespace GroupKeys

Calendar Calendar::current()
{
    return {QTimeZone::systemTimeZone(), userLocale()};
}

QDateTime Calendar::startOfDay(QDate day) const
{
    return day.startOfDay(timeZone);
}

QDate Calendar::dayOf(const QDateTime &moment) const
{
    return moment.toTimeZone(timeZone).date();
}

QString Calendar::monthSymbol(int month) const
{
    return locale.monthName(month, QLocale::LongFormat);
}

GroupBucket dateBucketTitle(const std::optional<QDateTime> &date, const QDateTime &now, const Calendar &calendar)
{
    if (!date || !date->isValid())
        return {QStringLiteral("Unknown Date"), 1000000000};
    const QDate today = calendar.dayOf(now);
    struct Boundary
    {
        int days;
        const char *title;
        double order;
    };
    // Newest first, each with the first day it covers, so the first start not after the date wins.
    // On 20 November the starts are 21, 20, 19 and 13 November and 21 October; a date on 15
    // November fails three and lands in "Previous 7 Days".
    static const Boundary boundaries[] = {
        {1, "Future", -1}, {0, "Today", 0}, {-1, "Yesterday", 1}, {-7, "Previous 7 Days", 2}, {-30, "Previous 30 Days", 3},
    };
    for (const Boundary &boundary : boundaries) {
        const QDateTime start = calendar.startOfDay(today.addDays(boundary.days));
        if (start.isValid() && *date >= start)
            return {QString::fromLatin1(boundary.title), boundary.order};
    }
    const QDate day = calendar.dayOf(*date);
    // Recent months come first: December gets 4 and January 15, after the 3 of "Previous 30 Days"
    // and before last year's 101. Unknown dates, at a billion, stay last.
    if (day.year() == today.year())
        return {calendar.monthSymbol(day.month()), double(16 - day.month())};
    return {QString::number(day.year()), double(100 + today.year() - day.year())};
}

namespace {

bool isLetter(char32_t scalar)
{
    return QChar::isLetter(scalar) || QChar::isMark(scalar);
}

// "É" → "E": decompose, drop the combining marks, compose again.
QString foldDiacritics(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c);
    }
    return folded.normalized(QString::NormalizationForm_C);
}

GroupBucket nameBucket(const QString &name)
{
    const GroupBucket other{QStringLiteral("#"), -1};
    if (name.isEmpty())
        return other;
    // Takes the whole first user-perceived character, so a letter and its combining accent, or a
    // surrogate pair, stay together.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    qsizetype end = graphemes.toNextBoundary();
    if (end <= 0)
        end = name.size();
    // Upper-casing can lengthen the text: "ß" becomes "SS", and that is then the title.
    const QString upper = name.left(end).toUpper();
    const char32_t first = upper.size() > 1 && upper.at(0).isHighSurrogate() && upper.at(1).isLowSurrogate()
                               ? QChar::surrogateToUcs4(upper.at(0), upper.at(1))
                               : upper.at(0).unicode();
    if (!isLetter(first))
        return other;
    return {foldDiacritics(upper), 0};
}

GroupBucket sizeBucket(const FileItem &item)
{
    // A package with a size is ranked like a file; an item without a size lands here whatever it
    // is.
    if ((item.isDirectory && !item.isPackage) || !item.size)
        return {QStringLiteral("Folders"), 9};
    const qint64 size = *item.size;
    // The limits are decimal, and a round value belongs to the upper group: 1,000,000 bytes is "1
    // MB to 100 MB", 999,999 is "100 KB to 1 MB".
    if (size > 999999999)
        return {QStringLiteral("Over 1 GB"), 0};
    if (size > 99999999)
        return {QStringLiteral("100 MB to 1 GB"), 1};
    if (size > 999999)
        return {QStringLiteral("1 MB to 100 MB"), 2};
    if (size > 99999)
        return {QStringLiteral("100 KB to 1 MB"), 3};
    if (size >= 1)
        return {QStringLiteral("Under 100 KB"), 4};
    return {QStringLiteral("Empty"), 5};
}

GroupBucket tagBucket(const FileItem &item)
{
    // Only the first tag counts, so an item appears in one group. Tags that are no known colour
    // share 50 and sort by title, ahead of "No Tags".
    if (item.tags.isEmpty())
        return {QStringLiteral("No Tags"), 99};
    const QString &first = item.tags.first();
    if (const auto colour = TagColors::fromRaw(first))
        return {first, double(int(*colour))};
    return {first, 50};
}

} // namespace

GroupBucket groupBucket(const FileItem &item, GroupKey key, const QDateTime &now, const Calendar &calendar)
{
    switch (key) {
    case GroupKey::none: return {QString(), 0};
    case GroupKey::name: return nameBucket(item.name);
    case GroupKey::kind: return {item.kind, 0};
    // Linux keeps no date added: the creation date stands in, as it does for sorting.
    case GroupKey::added: return dateBucketTitle(item.added ? item.added : item.created, now, calendar);
    case GroupKey::modified: return dateBucketTitle(item.modified, now, calendar);
    case GroupKey::created: return dateBucketTitle(item.created, now, calendar);
    case GroupKey::size: return sizeBucket(item);
    case GroupKey::tags: return tagBucket(item);
    }
    return {QString(), 0};
}

QList<FileGroup> groupItems(const QList<FileItem> &items, GroupKey key, const QDateTime &now,
                            const Calendar &calendar)
{
    if (key == GroupKey::none)
        return {};
    struct Entry
    {
        double order;
        FileGroup group;
    };
    std::vector<Entry> entries;
    // Holds indexes into entries, not pointers, because push_back may move the elements.
    QHash<QString, size_t> byTitle;
    for (const FileItem &item : items) {
        GroupBucket bucket = groupBucket(item, key, now, calendar);
        auto it = byTitle.constFind(bucket.title);
        if (it == byTitle.constEnd()) {
            // The size before the push is the new entry's index, and the title is copied here
            // before the next line moves it.
            it = byTitle.insert(bucket.title, entries.size());
            entries.push_back({bucket.order, {std::move(bucket.title), {}}});
        }
        entries[*it].group.items.append(item);
    }
    // Titles are unique by now, so the last comparison settles every tie and it does not matter
    // that std::sort is not stable.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.order != b.order)
            return a.order < b.order;
        if (const int byTitle = compareLocalizedStandard(a.group.title, b.group.title))
            return byTitle < 0;
        return a.group.title < b.group.title; // "work" and "Work" are two groups, in a fixed order
    });
    QList<FileGroup> groups;
    groups.reserve(qsizetype(entries.size()));
    for (Entry &entry : entries)
        groups.append(std::move(entry.group));
    return groups;
}
