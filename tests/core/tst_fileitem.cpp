/*
 * Pins down how FileItem values sort, compare and hash, and what text the formatters give. Where a
 * slot has a partner ending in _data, that partner fills a table and the slot runs once per row,
 * fetching columns by name, so the column names in both must agree. The date rows depend on the
 * fixed moment, zone and locale that dates() passes in, not on the clock or settings of the
 * machine. The slots share no state and can run in any order.
 */
#include "core/FileItem.h"
#include "core/Formatters.h"

#include <QTest>

class TestFileItem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tagSortText_data();
    void tagSortText();
    void tagColorFromRaw_data();
    void tagColorFromRaw();
    void sortDatesFallBack();
    void equalityAndHashCoverEveryField_data();
    void equalityAndHashCoverEveryField();
    void countedNouns_data();
    void countedNouns();
    void byteCounts_data();
    void byteCounts();
    void dates_data();
    void dates();
    void iso8601();
};

// The sort key is a digit for the first tag's colour followed by that tag's name; names that are
// no colour get 8. An item without tags gets "~", whose code is above the digits, so a plain
// comparison gives "0Red" < "4Blue" < "8Work" < "~".
void TestFileItem::tagSortText_data()
{
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QString>("text");
    QTest::newRow("no tags") << QStringList() << "~";
    QTest::newRow("Red first") << QStringList{"Red"} << "0Red";
    QTest::newRow("Blue then Red: only the first counts") << QStringList{"Blue", "Red"} << "4Blue";
    QTest::newRow("Gray") << QStringList{"Gray"} << "6Gray";
    QTest::newRow("other name") << QStringList{"Work"} << "8Work";
    QTest::newRow("lower-case red is no colour") << QStringList{"red"} << "8red";
    QTest::newRow("Grey is no colour") << QStringList{"Grey", "Red"} << "8Grey";
}

void TestFileItem::tagSortText()
{
    QFETCH(QStringList, tags);
    QFETCH(QString, text);
    FileItem item;
    item.tags = tags;
    QCOMPARE(item.tagSortText(), text);
}

void TestFileItem::tagColorFromRaw_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<int>("tag"); // -1: none
    QTest::newRow("Gray") << "Gray" << int(TagColor::gray);
    QTest::newRow("Red") << "Red" << int(TagColor::red);
    QTest::newRow("Grey") << "Grey" << -1;
    QTest::newRow("lower-case gray") << "gray" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestFileItem::tagColorFromRaw()
{
    QFETCH(QString, raw);
    QFETCH(int, tag);
    const auto parsed = TagColors::fromRaw(raw);
    // The missing colour is mapped to -1 so that one int column can hold both outcomes.
    QCOMPARE(parsed ? int(*parsed) : -1, tag);
    // A name that parses must also come back unchanged from rawValue.
    if (parsed)
        QCOMPARE(TagColors::rawValue(*parsed), raw);
}

void TestFileItem::sortDatesFallBack()
{
    const QDateTime created = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    const QDateTime added = QDateTime::fromSecsSinceEpoch(2000, Qt::UTC);
    FileItem item;
    QCOMPARE(item.addedSortDate(), distantPast());
    QCOMPARE(item.modifiedSortDate(), distantPast());
    QCOMPARE(item.createdSortDate(), distantPast());
    QCOMPARE(item.sortSize(), qint64(-1));
    QVERIFY(distantPast() < QDateTime::fromSecsSinceEpoch(-1, Qt::UTC));
    item.created = created;
    // The date added falls back to the creation date while unset; once set it wins, even though
    // the creation date is still there.
    QCOMPARE(item.addedSortDate(), created);
    item.added = added;
    QCOMPARE(item.addedSortDate(), added);
    // An empty file sorts as 0, above an unknown size, which sorts as -1.
    item.size = 0;
    QCOMPARE(item.sortSize(), qint64(0));
}

void TestFileItem::equalityAndHashCoverEveryField_data()
{
    QTest::addColumn<int>("field");
    // A name's position here is the case number in the switch of the test. A name added without a
    // case leaves b equal to a, and the row fails.
    const char *names[] = {"path",  "name",     "isDirectory", "isPackage", "isHidden",    "isSymlink",
                           "size",  "modified", "created",     "added",     "kind",        "tags",
                           "contentType", "isCloudItem", "isCloudOnly", "size absent vs zero"};
    for (int i = 0; i < int(std::size(names)); ++i)
        QTest::newRow(names[i]) << i;
}

void TestFileItem::equalityAndHashCoverEveryField()
{
    QFETCH(int, field);
    FileItem a;
    a.setPath(QStringLiteral("/tmp/a.txt"));
    a.name = QStringLiteral("a.txt");
    // The size is set to 0 rather than left out so that the last case can tell a known zero from
    // an absent size.
    a.size = 0;
    a.modified = QDateTime::fromSecsSinceEpoch(10, Qt::UTC);
    a.setKind(QStringLiteral("Plain text document"));
    a.setContentType(QStringLiteral("text/plain"));
    // The copy must match before the change, so that a later difference comes from the one field
    // touched.
    FileItem b = a;
    QCOMPARE(a, b);
    QCOMPARE(qHash(a), qHash(b));
    const QDateTime other = QDateTime::fromSecsSinceEpoch(11, Qt::UTC);
    switch (field) {
    case 0: b.setPath(b.path() + QLatin1Char('x')); break;
    case 1: b.name += QLatin1Char('x'); break;
    case 2: b.isDirectory = true; break;
    case 3: b.isPackage = true; break;
    case 4: b.isHidden = true; break;
    case 5: b.isSymlink = true; break;
    case 6: b.size = 1; break;
    case 7: b.modified = other; break;
    case 8: b.created = other; break;
    case 9: b.added = other; break;
    case 10: b.setKind(QStringLiteral("Document")); break;
    case 11: b.tags = {QStringLiteral("Red")}; break;
    case 12: b.setContentType(std::nullopt); break;
    case 13: b.isCloudItem = true; break;
    case 14: b.isCloudOnly = true; break;
    case 15: b.size.reset(); break;
    }
    QVERIFY(a != b);
    // Equal hashes for unequal items would be legal in a hash table; the stricter check shows that
    // the changed field feeds the hash.
    QVERIFY(qHash(a) != qHash(b));
}

void TestFileItem::countedNouns_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << qint64(0) << "0 files";
    QTest::newRow("one") << qint64(1) << "1 file";
    QTest::newRow("two") << qint64(2) << "2 files";
    QTest::newRow("grouped") << qint64(10000) << "10,000 files";
}

void TestFileItem::countedNouns()
{
    QFETCH(qint64, count);
    QFETCH(QString, text);
    QCOMPARE(formatCounted(count, QStringLiteral("file"), QStringLiteral("files")), text);
}

// Units step by 1000. KB are rounded to whole numbers, MB to one decimal, GB and above to two, and
// trailing zeros are dropped: 1,550,000 gives 1.55, shown as "1.6 MB".
void TestFileItem::byteCounts_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("withWords");
    // Zero is the one row where the two formatters differ.
    QTest::newRow("zero") << qint64(0) << "0 bytes" << "Zero KB";
    QTest::newRow("one byte") << qint64(1) << "1 byte" << "1 byte";
    QTest::newRow("bytes") << qint64(999) << "999 bytes" << "999 bytes";
    QTest::newRow("one KB") << qint64(1000) << "1 KB" << "1 KB";
    QTest::newRow("KB round down") << qint64(1499) << "1 KB" << "1 KB";
    QTest::newRow("KB round half up") << qint64(1500) << "2 KB" << "2 KB";
    QTest::newRow("just under a MB") << qint64(999499) << "999 KB" << "999 KB";
    QTest::newRow("rounds into MB") << qint64(999999) << "1 MB" << "1 MB";
    QTest::newRow("one MB, no .0") << qint64(1000000) << "1 MB" << "1 MB";
    QTest::newRow("MB one decimal") << qint64(1550000) << "1.6 MB" << "1.6 MB";
    // One byte decides the unit: 999,949,999 is 999.949999 MB and rounds to 999.9, while
    // 999,950,000 rounds to 1000.0 and so moves up to 1 GB.
    QTest::newRow("just under a GB") << qint64(999949999) << "999.9 MB" << "999.9 MB";
    QTest::newRow("rounds into GB") << qint64(999950000) << "1 GB" << "1 GB";
    QTest::newRow("GB two decimals") << qint64(1234567890) << "1.23 GB" << "1.23 GB";
    QTest::newRow("GB trailing zero dropped") << qint64(1500000000) << "1.5 GB" << "1.5 GB";
    QTest::newRow("GB inner zero kept") << qint64(1050000000) << "1.05 GB" << "1.05 GB";
    QTest::newRow("TB") << qint64(2000000000000) << "2 TB" << "2 TB";
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "9.22 EB" << "9.22 EB";
    QTest::newRow("negative") << qint64(-1500) << "-2 KB" << "-2 KB";
    // The magnitude of this value does not fit in qint64, so it cannot simply be negated before
    // formatting.
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << "-9.22 EB" << "-9.22 EB";
}

void TestFileItem::byteCounts()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QFETCH(QString, withWords);
    QCOMPARE(byteFormatter().string(bytes), text);
    QCOMPARE(ByteCountFormatter().string(bytes), withWords);
}

void TestFileItem::dates_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("text");
    const QTimeZone zone("Europe/Berlin");
    // Today, yesterday and tomorrow go by calendar day, not by 24-hour spans: against 15:00 on 19
    // November, midnight is just nine hours ahead and already tomorrow.
    QTest::newRow("today") << QDateTime(QDate(2026, 11, 19), QTime(9, 5), zone) << "Today at 9:05 AM";
    QTest::newRow("yesterday late") << QDateTime(QDate(2026, 11, 18), QTime(23, 59), zone) << "Yesterday at 11:59 PM";
    QTest::newRow("tomorrow") << QDateTime(QDate(2026, 11, 20), QTime(0, 0), zone) << "Tomorrow at 12:00 AM";
    QTest::newRow("older") << QDateTime(QDate(2026, 2, 3), QTime(15, 30), zone) << "Feb 3, 2026 at 3:30 PM";
    // Berlin is one hour ahead of UTC in November, so 23:30 on the 16th becomes 00:30 on the 17th.
    QTest::newRow("UTC date shown in the zone") << QDateTime(QDate(2026, 11, 16), QTime(23, 30), Qt::UTC)
                                                << "Nov 17, 2026 at 12:30 AM";
}

void TestFileItem::dates()
{
    QFETCH(QDateTime, date);
    QFETCH(QString, text);
    const QTimeZone zone("Europe/Berlin");
    const QDateTime now(QDate(2026, 11, 19), QTime(15, 0), zone);
    QCOMPARE(formatDate(date, now, zone, QLocale(QLocale::English, QLocale::UnitedStates)), text);
}

void TestFileItem::iso8601()
{
    QCOMPARE(formatDate(std::nullopt), QStringLiteral("--"));
    // Kolkata is 5:30 ahead of UTC, so 15:00:07.250 there is written as 09:30:07Z, with the
    // milliseconds dropped.
    const QDateTime moment = QDateTime(QDate(2026, 11, 19), QTime(15, 0, 7, 250), QTimeZone("Asia/Kolkata"));
    QCOMPARE(isoFormatter().string(moment), QStringLiteral("2026-11-19T09:30:07Z"));
    QCOMPARE(isoFormatter().date(QStringLiteral("2026-11-19T09:30:07Z")),
             std::optional<QDateTime>(QDateTime(QDate(2026, 11, 19), QTime(9, 30, 7), Qt::UTC)));
    // QDateTime compares moments, so this checks that the offset is applied, not which zone the
    // result carries.
    QCOMPARE(isoFormatter().date(QStringLiteral("2026-11-19T15:00:07+05:30")),
             std::optional<QDateTime>(QDateTime(QDate(2026, 11, 19), QTime(9, 30, 7), Qt::UTC)));
    // A time with neither Z nor an offset is refused rather than taken as local time.
    QCOMPARE(isoFormatter().date(QStringLiteral("2026-11-19T09:30:07")), std::nullopt);
    QCOMPARE(isoFormatter().date(QStringLiteral("yesterday")), std::nullopt);
}

QTEST_APPLESS_MAIN(TestFileItem)
#include "tst_fileitem.moc"
