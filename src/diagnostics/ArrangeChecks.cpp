/*
 * Checks how files are sorted and put into groups, comparing the titles and item names that come
 * back with fixed lists. The date check needs no disk: it puts dates at a known distance from a
 * fixed "now" through the bucket function and looks at titles and order numbers. The folder check
 * sorts its items once by name and hands that same list to each grouping, so the order inside a
 * group shows whether grouping kept the sort. Nearly all the messages carry the values found, so a
 * failed line shows what came back instead.
 */
#include "core/Grouping.h"
#include "core/SortKey.h"
#include "diagnostics/SelfTest.h"
#include "core/FileFacts.h"
#include "platform/Tags.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// "[0.0, 13.0, 1000000000.0]": orders always show a fractional part.
QString orderList(const QList<double> &orders)
{
    QStringList texts;
    for (double order : orders) {
        QString text = QString::number(order, 'f', 6);
        // Six decimals are cut back to one at least: "13.000000" loses five zeros and stops at
        // "13.0", while "0.500000" ends as "0.5".
        while (text.endsWith(QLatin1Char('0')) && !text.endsWith(QLatin1String(".0")))
            text.chop(1);
        texts.append(text);
    }
    return QLatin1Char('[') + texts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QStringList itemNames(const QList<FileItem> &items)
{
    QStringList names;
    for (const FileItem &item : items)
        names.append(item.name);
    return names;
}

QStringList groupTitles(const QList<FileGroup> &groups)
{
    QStringList titles;
    for (const FileGroup &group : groups)
        titles.append(group.title);
    return titles;
}

// A size of 0 still creates the file, since opening it for writing is enough. A failed open is not
// reported here; it shows up later as a wrong group.
void writeZeros(const QString &path, qint64 size)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(size, '\0'));
}

void dateChecks()
{
    // Zone and locale are fixed because both change the result: the zone decides where a day
    // begins, the locale how a month is spelled.
    const Calendar calendar{QTimeZone("Asia/Kolkata"), QLocale(QLocale::English, QLocale::UnitedStates)};
    auto at = [&](int year, int month, int day, int hour) {
        return std::optional<QDateTime>(QDateTime(QDate(year, month, day), QTime(hour, 0), calendar.timeZone));
    };
    const QDateTime now = *at(2026, 11, 19, 15);
    // Listed newest first, with the missing date last, in step with the expected titles. Counted
    // from 19 November 15:00, 14 November is 5 days back, 25 October is 25 days back, and 2 March
    // is past 30 days but in the same year, so it gets its month. The 2023 date gets only its
    // year.
    const std::optional<QDateTime> dates[] = {at(2026, 11, 19, 1), at(2026, 11, 18, 10), at(2026, 11, 14, 10),
                                              at(2026, 10, 25, 10), at(2026, 3, 2, 10),  at(2023, 6, 1, 10),
                                              std::nullopt};
    const QStringList expected = {QStringLiteral("Today"),           QStringLiteral("Yesterday"),
                                  QStringLiteral("Previous 7 Days"), QStringLiteral("Previous 30 Days"),
                                  calendar.monthSymbol(3),           QStringLiteral("2023"),
                                  QStringLiteral("Unknown Date")};
    QStringList titles;
    QList<double> orders;
    for (const auto &date : dates) {
        const GroupBucket bucket = dateBucketTitle(date, now, calendar);
        titles.append(bucket.title);
        orders.append(bucket.order);
    }
    selfTestCheck(titles == expected, QStringLiteral("date groups: Today, Yesterday, 7 and 30 days, month, year (%1)")
                                          .arg(selfTestList(titles)));
    // Equal neighbours also count as sorted, so this shows that the order numbers never fall, not
    // that they all differ. The missing date comes last in the list, so its number may not be
    // lower than that of 2023.
    selfTestCheck(std::is_sorted(orders.begin(), orders.end()),
                  QStringLiteral("date groups run newest first (%1)").arg(orderList(orders)));
}

} // namespace

// The arrangement every pane uses: date buckets on a fixed clock, then grouping and sorting
// the items of a small real folder.
void runArrangeChecks(const SelfTestContext &)
{
    dateChecks();

    // The folder is deleted when this object goes out of scope, so it has to live until the last
    // check on its files is done.
    QTemporaryDir fixture(QDir::tempPath() + QStringLiteral("/velto-group-XXXXXXXX"));
    const QString root = fixture.path();
    // The sizes are picked for the size groups: 10 and 5 bytes are under 100 KB, 200000 bytes
    // falls between 100 KB and 1 MB, and 0 is the empty file.
    writeZeros(root + QStringLiteral("/apple.txt"), 10);
    writeZeros(root + QStringLiteral("/Banana.txt"), 200000);
    writeZeros(root + QStringLiteral("/avocado.txt"), 0);
    writeZeros(root + QStringLiteral("/9lives.txt"), 5);
    QDir(root).mkdir(QStringLiteral("Archive"));
    Tags::write(root + QStringLiteral("/apple.txt"), {QStringLiteral("Red")});

    QList<FileItem> items;
    for (const char *name : {"apple.txt", "Banana.txt", "avocado.txt", "9lives.txt", "Archive"})
        items.append(makeFileItem(root + QLatin1Char('/') + QLatin1String(name)));
    // The names go in unsorted. The result must ignore case: "Archive" belongs between "apple.txt"
    // and "avocado.txt", where a plain byte order would put it before both.
    sortItems(items, {SortKeys::comparator(SortKey::name, true)});

    const QDateTime now = QDateTime::currentDateTime();
    const Calendar calendar = Calendar::current();

    const QList<FileGroup> byName = groupItems(items, GroupKey::name, now, calendar);
    QStringList nameGroups;
    for (const FileGroup &group : byName)
        nameGroups.append(group.title + QLatin1Char(':') + selfTestList(itemNames(group.items)));
    // The titles are compared first because at(1) needs a second group to exist; && stops before
    // it when the list is not exactly "#", "A", "B". The "#" group takes 9lives.txt, whose name
    // starts with a digit.
    const bool nameOk = groupTitles(byName) == QStringList{QStringLiteral("#"), QStringLiteral("A"), QStringLiteral("B")}
                        && itemNames(byName.at(1).items)
                               == QStringList{QStringLiteral("apple.txt"), QStringLiteral("Archive"),
                                              QStringLiteral("avocado.txt")};
    selfTestCheck(nameOk, QStringLiteral("group by name: letters in order, items keep their sort (%1)")
                              .arg(selfTestList(nameGroups)));

    const QStringList sizeTitles = groupTitles(groupItems(items, GroupKey::size, now, calendar));
    selfTestCheck(sizeTitles
                      == QStringList{QStringLiteral("100 KB to 1 MB"), QStringLiteral("Under 100 KB"),
                                     QStringLiteral("Empty"), QStringLiteral("Folders")},
                  QStringLiteral("group by size, largest first (%1)").arg(selfTestList(sizeTitles)));

    // Only apple.txt was tagged, so "Red" must hold that one item and the rest must end up in the
    // last group. The isEmpty test guards first() and last().
    const QList<FileGroup> byTags = groupItems(items, GroupKey::tags, now, calendar);
    const bool tagsOk = !byTags.isEmpty() && byTags.first().title == QLatin1String("Red")
                        && itemNames(byTags.first().items) == QStringList{QStringLiteral("apple.txt")}
                        && byTags.last().title == QLatin1String("No Tags");
    selfTestCheck(tagsOk, QStringLiteral("group by tags: colors first, untagged last (%1)")
                              .arg(selfTestList(groupTitles(byTags))));

    selfTestCheck(groupItems(items, GroupKey::none, now, calendar).isEmpty(),
                  QStringLiteral("group by none shows one plain list"));

    // The comparators are built descending, so the lookup has to find the key whatever the
    // direction.
    for (SortKey key : SortKeys::allCases) {
        const FileItemComparator comparator = SortKeys::comparator(key, false);
        selfTestCheck(SortKeys::keyFor(comparator) == key,
                      QStringLiteral("sort key %1 round-trips from the table's comparator").arg(SortKeys::title(key)));
    }

    // A copy is sorted, which leaves the name order of the first list as it was.
    QList<FileItem> bySize = items;
    sortItems(bySize, {FileItemComparator{FileItemKeyPath::sortSize, false}});
    selfTestCheck(!bySize.isEmpty() && bySize.first().name == QLatin1String("Banana.txt"),
                  QStringLiteral("sort by size, largest first (%1)").arg(selfTestList(itemNames(bySize))));
}

void runFutureDateRegressionCheck(const SelfTestContext &)
{
    const Calendar calendar{QTimeZone("Asia/Kolkata"), QLocale(QLocale::English, QLocale::UnitedStates)};
    // The date lies two days ahead of now in the same month, so a bucket picked by month or year
    // alone would not tell it from a past date.
    const QDateTime now(QDate(2026, 12, 4), QTime(12, 0), calendar.timeZone);
    const QDateTime date(QDate(2026, 12, 6), QTime(12, 0), calendar.timeZone);
    selfTestCheck(dateBucketTitle(date, now, calendar).title == QLatin1String("Future"),
                  QStringLiteral("v1.2.5 Arrange: future date grouped as Future"));
}
