/*
 * Checks how file items are sorted and split into titled groups, working on values built in
 * memory. Small helpers make items and reduce the results to lists of names or titles, so a failed
 * comparison can be read directly. Sorting goes through comparators made from a key and a
 * direction, and grouping through buckets that carry a title and a number giving their place.
 * Tests that depend on the calendar pass their own current time and time zone, so their results do
 * not change with the day or the machine.
 */
#include "core/Grouping.h"
#include "core/SortKey.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// The path points to nothing on disk. A size of nullopt means that none is known, which is
// different from 0, and the default of 1 keeps items equal in size when a test is about something
// else.
FileItem file(const QString &name, std::optional<qint64> size = 1, const QStringList &tags = {})
{
    FileItem item;
    item.path = QStringLiteral("/data/") + name;
    item.name = name;
    item.size = size;
    item.tags = tags;
    item.kind = QStringLiteral("Document");
    return item;
}

// Built without a size, which is what the size sort and the size groups go by for a folder.
FileItem folder(const QString &name)
{
    FileItem item = file(name, std::nullopt);
    item.isDirectory = true;
    item.kind = QStringLiteral("Folder");
    return item;
}

// Keeps the order of the items, so comparing the result checks the sorting as well as the content.
QStringList names(const QList<FileItem> &items)
{
    QStringList result;
    for (const FileItem &item : items)
        result.append(item.name);
    return result;
}

QStringList titles(const QList<FileGroup> &groups)
{
    QStringList result;
    for (const FileGroup &group : groups)
        result.append(group.title);
    return result;
}

// The locale is fixed to US English because month titles such as October are compared as text.
Calendar calendarIn(const char *zone)
{
    return {QTimeZone(zone), QLocale(QLocale::English, QLocale::UnitedStates)};
}

} // namespace

// Tests ending in _data fill the table for the test of the same name, which runs once for each
// row. The other tests hold their cases themselves.
class TestArrangement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rawValues();
    void everyKeyHasItsOwnKeyPath();
    void nameComparison_data();
    void nameComparison();
    void sortBySizeAndDirection();
    void sortIsStableAndAgreesWithCompare();
    void sortOrderBreaksTies();
    void dateBuckets_data();
    void dateBuckets();
    void dateBucketsAcrossDaylightSaving_data();
    void dateBucketsAcrossDaylightSaving();
    void nameBuckets_data();
    void nameBuckets();
    void sizeBuckets_data();
    void sizeBuckets();
    void groupsByTagInColourOrder();
    void groupsByNameKeepItemOrder();
    void groupsByDateNewestFirst();
    void emptyAndNone();
};

// The raw strings must match exactly: "Name" and an empty string give nullopt, not a default key.
// Each key's raw string must also lead back to that same key.
void TestArrangement::rawValues()
{
    QCOMPARE(SortKeys::fromRaw(QStringLiteral("Name")), std::nullopt);
    QCOMPARE(SortKeys::fromRaw(QStringLiteral("modified")), std::optional<SortKey>(SortKey::modified));
    QCOMPARE(GroupKeys::fromRaw(QStringLiteral("none")), std::optional<GroupKey>(GroupKey::none));
    QCOMPARE(GroupKeys::fromRaw(QStringLiteral("")), std::nullopt);
    for (SortKey key : SortKeys::allCases)
        QCOMPARE(SortKeys::fromRaw(SortKeys::rawValue(key)), std::optional<SortKey>(key));
    for (GroupKey key : GroupKeys::allCases)
        QCOMPARE(GroupKeys::fromRaw(GroupKeys::rawValue(key)), std::optional<GroupKey>(key));
    // The names are gathered in the order of allCases, so the expected list depends on that order
    // as well as on which keys prefer descending.
    QStringList descending;
    for (SortKey key : SortKeys::allCases) {
        if (SortKeys::prefersDescending(key))
            descending.append(SortKeys::rawValue(key));
    }
    QCOMPARE(descending, (QStringList{"added", "modified", "created", "size"}));
}

// A comparator must lead back to the key it was made from, whichever the direction.
void TestArrangement::everyKeyHasItsOwnKeyPath()
{
    for (SortKey key : SortKeys::allCases) {
        for (bool ascending : {true, false}) {
            const FileItemComparator comparator = SortKeys::comparator(key, ascending);
            QCOMPARE(comparator.ascending, ascending);
            QCOMPARE(SortKeys::keyFor(comparator), std::optional<SortKey>(key));
            // Compares with every key, so two keys that share a comparator would be caught here.
            for (SortKey other : SortKeys::allCases)
                QCOMPARE(SortKeys::matches(other, comparator), other == key);
        }
    }
}

// The order is that of a against b: -1 when a comes first, 0 when they count as equal.
void TestArrangement::nameComparison_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    // Compared character by character, file10 would come first, since 1 is below 9. Compared as
    // numbers, 9 comes before 10.
    QTest::newRow("digits by value") << "file9" << "file10" << -1;
    // Here p comes before r once case is ignored. By character code the capital A would win.
    QTest::newRow("case ignored") << "apple" << "Archive" << -1;
    QTest::newRow("case only: equal") << "readme" << "README" << 0;
    QTest::newRow("digits before letters") << "9lives" << "apple" << -1;
    // Accents make two names different, while case alone, in the readme row, does not.
    QTest::newRow("diacritics count") << "resume" << "résumé" << -1;
    QTest::newRow("leading zeros by value") << "img002" << "img10" << -1;
}

// Each row is checked three ways: a swap of the arguments must flip the sign, so must a descending
// comparator, and a real sort must agree. The values are compared exactly, so compare has to
// return -1, 0 or 1 and not just some negative or positive number.
void TestArrangement::nameComparison()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    const FileItemComparator ascending = SortKeys::comparator(SortKey::name, true);
    QCOMPARE(ascending.compare(file(a), file(b)), order);
    QCOMPARE(ascending.compare(file(b), file(a)), -order);
    QCOMPARE(SortKeys::comparator(SortKey::name, false).compare(file(a), file(b)), -order);
    // The pair goes in reversed, so the sort has to swap it when a comes first. For equal names
    // such as readme and README the input order b, a must stay.
    QList<FileItem> items{file(b), file(a)};
    sortItems(items, {ascending});
    QCOMPARE(names(items), order < 0 ? (QStringList{a, b}) : (QStringList{b, a}));
}

// A folder without a size ranks below a file of 0 bytes: last from large to small, first from
// small to large.
void TestArrangement::sortBySizeAndDirection()
{
    const QList<FileItem> input{folder(QStringLiteral("Docs")), file(QStringLiteral("big"), 500),
                                file(QStringLiteral("empty"), 0), file(QStringLiteral("mid"), 20)};
    QList<FileItem> items = input;
    sortItems(items, {SortKeys::comparator(SortKey::size, false)});
    QCOMPARE(names(items), (QStringList{"big", "mid", "empty", "Docs"}));
    items = input;
    sortItems(items, {SortKeys::comparator(SortKey::size, true)});
    QCOMPARE(names(items), (QStringList{"Docs", "empty", "mid", "big"}));
}

void TestArrangement::sortIsStableAndAgreesWithCompare()
{
    // Many equal keys: the precomputed sort must agree with pairwise compare and keep the
    // input order between equal items.
    QList<FileItem> items;
    // The fixed seed gives the same 400 items on each run, so a failure can be repeated.
    QRandomGenerator random(7);
    // With eight stems, three sizes and four dates, 400 items are bound to produce many ties. B
    // and b add names that differ in case alone.
    const QStringList stems{"a", "B", "b", "file2", "File10", "Ärger", "zeta", "9"};
    for (int i = 0; i < 400; ++i) {
        FileItem item = file(stems.at(random.bounded(stems.size())), random.bounded(3));
        // The path holds the item's place in the input, whatever its name, and is read back below
        // to check the order of ties.
        item.path = QStringLiteral("/data/%1").arg(i);
        item.kind = stems.at(random.bounded(stems.size()));
        item.modified = QDateTime::fromSecsSinceEpoch(random.bounded(4), Qt::UTC);
        // Some items are left without tags, so the tag sort meets empty lists too.
        if (random.bounded(2))
            item.tags = {stems.at(random.bounded(stems.size()))};
        items.append(item);
    }
    for (SortKey key : SortKeys::allCases) {
        for (bool ascending : {true, false}) {
            const FileItemComparator comparator = SortKeys::comparator(key, ascending);
            QList<FileItem> sorted = items;
            sortItems(sorted, {comparator});
            for (qsizetype i = 1; i < sorted.size(); ++i) {
                // The sort's result is judged by compare itself: a neighbour that ranks after the
                // next one means that the two disagree.
                const int order = comparator.compare(sorted.at(i - 1), sorted.at(i));
                QVERIFY2(order <= 0, qPrintable(SortKeys::rawValue(key)));
                // The number after the six characters of "/data/" is the input position. It must
                // rise between equal items in both directions, so a descending sort may not be a
                // reversed ascending one.
                if (order == 0)
                    QVERIFY(sorted.at(i - 1).path.mid(6).toInt() < sorted.at(i).path.mid(6).toInt());
            }
        }
    }
}

// Size decides first and puts c with 9 on top. The two items of size 5 then go by name, so a comes
// before b although b was first in the input.
void TestArrangement::sortOrderBreaksTies()
{
    QList<FileItem> items{file(QStringLiteral("b"), 5), file(QStringLiteral("a"), 5), file(QStringLiteral("c"), 9)};
    sortItems(items, {SortKeys::comparator(SortKey::size, false), SortKeys::comparator(SortKey::name, true)});
    QCOMPARE(names(items), (QStringList{"c", "a", "b"}));
}

// The order column places the groups, smallest first. In these rows a month has 16 minus its
// number, so October is 6 and January 15, and last year has 101, after all the months.
void TestArrangement::dateBuckets_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("title");
    QTest::addColumn<double>("order");
    const QTimeZone kolkata("Asia/Kolkata");
    const QDateTime feb10(QDate(2026, 2, 10), QTime(15, 0), kolkata);
    const QDateTime nov19(QDate(2026, 11, 19), QTime(15, 0), kolkata);
    auto at = [&](int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min), kolkata); };
    // Today ends just before midnight, so 00:00 of the 20th already belongs to the future.
    QTest::newRow("00:00 tomorrow is future") << nov19 << at(2026, 11, 20, 0, 0) << "Future" << -1.0;
    QTest::newRow("00:00 today") << nov19 << at(2026, 11, 19, 0, 0) << "Today" << 0.0;
    QTest::newRow("later today") << nov19 << at(2026, 11, 19, 23, 59) << "Today" << 0.0;
    QTest::newRow("23:59 yesterday") << nov19 << at(2026, 11, 18, 23, 59) << "Yesterday" << 1.0;
    QTest::newRow("00:00 yesterday") << nov19 << at(2026, 11, 18, 0, 0) << "Yesterday" << 1.0;
    // The named days come first, so this group begins where yesterday ends.
    QTest::newRow("one minute before yesterday") << nov19 << at(2026, 11, 17, 23, 59) << "Previous 7 Days" << 2.0;
    // Whole days are counted back from today: 19 minus 7 is the 12th, and its 00:00 is included.
    // The next row, one minute earlier, falls outside.
    QTest::newRow("start of the 7 days") << nov19 << at(2026, 11, 12, 0, 0) << "Previous 7 Days" << 2.0;
    QTest::newRow("before the 7 days") << nov19 << at(2026, 11, 11, 23, 59) << "Previous 30 Days" << 3.0;
    // Thirty days back from 19 November is 20 October, again from 00:00.
    QTest::newRow("start of the 30 days") << nov19 << at(2026, 10, 20, 0, 0) << "Previous 30 Days" << 3.0;
    QTest::newRow("before the 30 days: month") << nov19 << at(2026, 10, 19, 23, 59) << "October" << 6.0;
    // Thirty days before 10 February is 11 January, so this date is inside and the 5th in the next
    // row is not. January is split between two groups.
    QTest::newRow("20 January from 10 February") << feb10 << at(2026, 1, 20, 12, 0) << "Previous 30 Days" << 3.0;
    QTest::newRow("5 January from 10 February") << feb10 << at(2026, 1, 5, 12, 0) << "January" << 15.0;
    // Outside the 30 days, a date in an earlier year is titled with its year and not its month.
    QTest::newRow("15 December last year") << feb10 << at(2025, 12, 15, 12, 0) << "2025" << 101.0;
    // Yesterday is tested before the year, so 31 December does not become 2026 on 1 January.
    QTest::newRow("turn of the year: 31 Dec is yesterday")
        << at(2027, 1, 1, 9, 0) << at(2026, 12, 31, 22, 0) << "Yesterday" << 1.0;
    // The window reaches back to 2 December across the new year.
    QTest::newRow("turn of the year: 20 Dec is 30 days")
        << at(2027, 1, 1, 9, 0) << at(2026, 12, 20, 22, 0) << "Previous 30 Days" << 3.0;
    QTest::newRow("turn of the year: November is a year")
        << at(2027, 1, 1, 9, 0) << at(2026, 11, 20, 22, 0) << "2026" << 101.0;
    // Kolkata is 5:30 ahead of UTC, so 18:45 on the 18th is 00:15 on the 19th there.
    QTest::newRow("day boundary is the zone's, not UTC")
        << nov19 << QDateTime(QDate(2026, 11, 18), QTime(18, 45), Qt::UTC) << "Today" << 0.0;
}

void TestArrangement::dateBuckets()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, date);
    QFETCH(QString, title);
    QFETCH(double, order);
    const GroupBucket bucket = dateBucketTitle(date, now, calendarIn("Asia/Kolkata"));
    QCOMPARE(bucket.title, title);
    QCOMPARE(bucket.order, order);
    // A missing date gives the same bucket whatever the current time, with a number large enough
    // to come after the years.
    QCOMPARE(dateBucketTitle(std::nullopt, now, calendarIn("Asia/Kolkata")),
             (GroupBucket{QStringLiteral("Unknown Date"), 1000000000}));
}

// Days must be counted by the calendar and not as 24 hours each, or the rows next to a clock
// change land in the wrong group.
void TestArrangement::dateBucketsAcrossDaylightSaving_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("title");
    const QTimeZone berlin("Europe/Berlin");
    auto at = [&](int y, int m, int d, int h, int min) { return QDateTime(QDate(y, m, d), QTime(h, min), berlin); };
    // Clocks go forward on 29 March 2026 (a 23-hour day) and back on 25 October (25 hours).
    QTest::newRow("spring: yesterday starts at its midnight")
        << at(2026, 3, 30, 0, 30) << at(2026, 3, 29, 0, 0) << "Yesterday";
    // Midnight of the 30th minus 24 hours is 23:00 on the 28th, because the 29th has 23 hours.
    // Counting in hours would wrongly make this time yesterday.
    QTest::newRow("spring: just before yesterday")
        << at(2026, 3, 30, 0, 30) << at(2026, 3, 28, 23, 59) << "Previous 7 Days";
    QTest::newRow("spring: the short day is today") << at(2026, 3, 29, 23, 30) << at(2026, 3, 29, 0, 10) << "Today";
    QTest::newRow("autumn: the long day's first hour is today")
        << at(2026, 10, 25, 23, 30) << at(2026, 10, 25, 0, 5) << "Today";
    // At 23:30 on the 25-hour day, 24 hours earlier is 00:30 of the same date.
    QTest::newRow("autumn: 24 hours back is still today")
        << at(2026, 10, 25, 23, 30) << at(2026, 10, 25, 23, 30).addSecs(-24 * 3600) << "Today";
    // The seven days reach back to 00:00 on the 25th. Counted as 168 hours from midnight they
    // would begin at 01:00 and miss this date.
    QTest::newRow("autumn: a week across the change")
        << at(2026, 11, 1, 12, 0) << at(2026, 10, 25, 0, 0) << "Previous 7 Days";
    QTest::newRow("autumn: just before the week")
        << at(2026, 11, 1, 12, 0) << at(2026, 10, 24, 23, 59) << "Previous 30 Days";
}

void TestArrangement::dateBucketsAcrossDaylightSaving()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, date);
    QFETCH(QString, title);
    QCOMPARE(dateBucketTitle(date, now, calendarIn("Europe/Berlin")).title, title);
}

// A name that begins with a letter goes under that letter in upper case without its accent, with
// order 0. Anything else goes under #, whose -1 puts it before the letters.
void TestArrangement::nameBuckets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<double>("order");
    QTest::newRow("upper-case E") << "Eagle" << "E" << 0.0;
    QTest::newRow("lower-case e") << "eagle" << "E" << 0.0;
    QTest::newRow("accented É") << QString::fromUtf8("Été") << "E" << 0.0;
    QTest::newRow("accented é") << QString::fromUtf8("été") << "E" << 0.0;
    // The accent is a separate character here, and the result must be the same as for the single
    // é.
    QTest::newRow("decomposed e + accent") << QString::fromUtf8("e\u0301te") << "E" << 0.0;
    // Upper-casing ß gives two letters, so a title can be longer than one character.
    QTest::newRow("sharp s") << QString::fromUtf8("ßpiel") << "SS" << 0.0;
    QTest::newRow("Greek") << QString::fromUtf8("ωμέγα") << QString::fromUtf8("Ω") << 0.0;
    QTest::newRow("digit") << "9lives" << "#" << -1.0;
    QTest::newRow("underscore") << "_build" << "#" << -1.0;
    QTest::newRow("dot") << ".profile" << "#" << -1.0;
    // This character takes two UTF-16 units in a QString, and the flag below is made of two such
    // characters.
    QTest::newRow("emoji") << QString::fromUtf8("😀 party") << "#" << -1.0;
    QTest::newRow("flag emoji") << QString::fromUtf8("🇫🇷 trip") << "#" << -1.0;
    // There is no first character to look at, so the empty name needs its own answer.
    QTest::newRow("empty name") << "" << "#" << -1.0;
}

void TestArrangement::nameBuckets()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(double, order);
    // The expected values do not depend on the time or the calendar, so the current ones will do.
    const GroupBucket bucket = groupBucket(file(name), GroupKey::name, QDateTime::currentDateTimeUtc(), Calendar::current());
    QCOMPARE(bucket.title, title);
    QCOMPARE(bucket.order, order);
}

// The limits are decimal, with 100 KB being 100,000 bytes, and each limit belongs to the larger
// group: 99,999 is under it and 100,000 is not. Larger sizes have lower numbers and so come first,
// and Folders with 9 comes last.
void TestArrangement::sizeBuckets_data()
{
    QTest::addColumn<FileItem>("item");
    QTest::addColumn<QString>("title");
    QTest::addColumn<double>("order");
    QTest::newRow("0") << file("a", 0) << "Empty" << 5.0;
    QTest::newRow("1") << file("a", 1) << "Under 100 KB" << 4.0;
    QTest::newRow("99,999") << file("a", 99999) << "Under 100 KB" << 4.0;
    QTest::newRow("100,000") << file("a", 100000) << "100 KB to 1 MB" << 3.0;
    QTest::newRow("999,999") << file("a", 999999) << "100 KB to 1 MB" << 3.0;
    QTest::newRow("1,000,000") << file("a", 1000000) << "1 MB to 100 MB" << 2.0;
    QTest::newRow("99,999,999") << file("a", 99999999) << "1 MB to 100 MB" << 2.0;
    QTest::newRow("100,000,000") << file("a", 100000000) << "100 MB to 1 GB" << 1.0;
    QTest::newRow("999,999,999") << file("a", 999999999) << "100 MB to 1 GB" << 1.0;
    QTest::newRow("1,000,000,000") << file("a", 1000000000) << "Over 1 GB" << 0.0;
    QTest::newRow("folder") << folder("Docs") << "Folders" << 9.0;
    // A package is a directory but is placed by its own size, here 4096 bytes.
    FileItem package = folder("Tool.app");
    package.isPackage = true;
    package.size = 4096;
    QTest::newRow("package by its size") << package << "Under 100 KB" << 4.0;
    // Without a size there is nothing to place the file by, so it joins the folders.
    QTest::newRow("file without a size") << file("a", std::nullopt) << "Folders" << 9.0;
}

void TestArrangement::sizeBuckets()
{
    QFETCH(FileItem, item);
    QFETCH(QString, title);
    QFETCH(double, order);
    QCOMPARE(groupBucket(item, GroupKey::size, QDateTime::currentDateTimeUtc(), Calendar::current()),
             (GroupBucket{title, order}));
}

// Colour tags come first in their own order, Red before Gray although Gray is first in the input.
// Other tags follow by name, with Work and work kept apart, and untagged items are last.
void TestArrangement::groupsByTagInColourOrder()
{
    const QList<FileItem> items{file("g", 1, {"Gray"}),  file("n", 1),           file("w", 1, {"work"}),
                                file("r", 1, {"Red", "Gray"}), file("W", 1, {"Work"}), file("a", 1, {"Alpha"}),
                                file("r2", 1, {"Red"})};
    const QList<FileGroup> groups = groupItems(items, GroupKey::tags, QDateTime::currentDateTimeUtc(), Calendar::current());
    QCOMPARE(titles(groups), (QStringList{"Red", "Gray", "Alpha", "Work", "work", "No Tags"}));
    // The item tagged Red and Gray is in the Red group, and both items there keep their input
    // order.
    QCOMPARE(names(groups.first().items), (QStringList{"r", "r2"}));
}

void TestArrangement::groupsByNameKeepItemOrder()
{
    QList<FileItem> items{file("Banana"), file("apple"), file(QString::fromUtf8("éclair")), file("9lives"),
                          folder("Archive"), file("Eagle"), file("_tmp")};
    // Grouping keeps the order it is given, so the items are sorted first, and each group then
    // comes out sorted.
    sortItems(items, {SortKeys::comparator(SortKey::name, true)});
    const QList<FileGroup> groups = groupItems(items, GroupKey::name, QDateTime::currentDateTimeUtc(), Calendar::current());
    QCOMPARE(titles(groups), (QStringList{"#", "A", "B", "E"}));
    QCOMPARE(names(groups.at(0).items), (QStringList{"_tmp", "9lives"}));
    // The folder Archive stands among the files, since the name groups do not separate the two.
    QCOMPARE(names(groups.at(1).items), (QStringList{"apple", "Archive"}));
    QCOMPARE(names(groups.at(3).items), (QStringList{"Eagle", QString::fromUtf8("éclair")}));
}

void TestArrangement::groupsByDateNewestFirst()
{
    const QTimeZone kolkata("Asia/Kolkata");
    const QDateTime now(QDate(2026, 11, 19), QTime(15, 0), kolkata);
    // Leaves everything but the name and the date at the defaults.
    auto dated = [&](const char *name, std::optional<QDateTime> modified) {
        FileItem item = file(QString::fromLatin1(name));
        item.modified = modified;
        return item;
    };
    const QList<FileItem> items{dated("none", std::nullopt),
                                dated("old", QDateTime(QDate(2023, 6, 1), QTime(10, 0), kolkata)),
                                dated("march", QDateTime(QDate(2026, 3, 2), QTime(10, 0), kolkata)),
                                dated("today", QDateTime(QDate(2026, 11, 19), QTime(1, 0), kolkata)),
                                dated("older", QDateTime(QDate(2021, 6, 1), QTime(10, 0), kolkata)),
                                dated("june", QDateTime(QDate(2026, 6, 2), QTime(10, 0), kolkata)),
                                dated("soon", QDateTime(QDate(2026, 11, 21), QTime(1, 0), kolkata))};
    const QList<FileGroup> groups = groupItems(items, GroupKey::modified, now, calendarIn("Asia/Kolkata"));
    // With the numbers of the date buckets, June (10) comes before March (13), and the years
    // follow. The input is shuffled, so this order cannot come from it.
    QCOMPARE(titles(groups), (QStringList{"Future", "Today", "June", "March", "2023", "2021", "Unknown Date"}));
    // Linux keeps no date added: Date Added groups by the creation date, as its sort does.
    QList<FileItem> created;
    for (const FileItem &item : items) {
        FileItem made = item;
        made.created = made.modified;
        // With the modified date cleared, the groups can come from the creation date alone.
        made.modified = std::nullopt;
        created.append(made);
    }
    QCOMPARE(titles(groupItems(created, GroupKey::added, now, calendarIn("Asia/Kolkata"))),
             (QStringList{"Future", "Today", "June", "March", "2023", "2021", "Unknown Date"}));
}

// No items means no groups for each key, not one empty group. The key none gives no groups even
// when there is an item.
void TestArrangement::emptyAndNone()
{
    for (GroupKey key : GroupKeys::allCases)
        QVERIFY(groupItems({}, key, QDateTime::currentDateTimeUtc(), Calendar::current()).isEmpty());
    QVERIFY(groupItems({file("a")}, GroupKey::none, QDateTime::currentDateTimeUtc(), Calendar::current()).isEmpty());
    QList<FileItem> none;
    sortItems(none, {SortKeys::comparator(SortKey::name, true)});
    QVERIFY(none.isEmpty());
}

// No application object is created, as these tests work on values and need no event loop.
QTEST_APPLESS_MAIN(TestArrangement)
#include "tst_arrangement.moc"
