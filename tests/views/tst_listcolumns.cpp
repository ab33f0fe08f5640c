// How the list's columns share the width they are given: Name takes what the others leave,
// the others give up width before Name drops under its minimum, and the stored widths never
// change by fitting.
#include "views/ListColumns.h"

#include <QTest>

class TestListColumns : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fittedWidths_data();
    void fittedWidths();
};

void TestListColumns::fittedWidths_data()
{
    // Defaults: Name 360 (min 200), Modified 160 (110), Size 80 (60), Kind 130 (80), Tags 60
    // (40); Date Created and Date Added hidden. The others take 430 at their ideal widths,
    // 290 at their minimum.
    QTest::addColumn<int>("available");
    QTest::addColumn<int>("kindWidth"); // 0: Kind at its ideal width
    QTest::addColumn<QList<int>>("expected"); // name, modified, created, added, size, kind, tags
    QTest::addColumn<int>("sizeFloor");        // what the widest size text needs; 0: none

    QTest::newRow("up to its ideal width Name takes the rest") << 750 << 0 << QList<int>{320, 160, 0, 0, 80, 130, 60} << 0;
    QTest::newRow("Name just at its ideal width") << 790 << 0 << QList<int>{360, 160, 0, 0, 80, 130, 60} << 0;
    // 210 px beyond: half goes to the others by their ideal widths (39, 19, 32, 15).
    QTest::newRow("wide: the others grow a little") << 1000 << 0 << QList<int>{465, 199, 0, 0, 99, 162, 75} << 0;
    QTest::newRow("very wide: the others stop at a comfortable width")
        << 1300 << 0 << QList<int>{680, 220, 0, 0, 110, 200, 90} << 0;
    QTest::newRow("a column sized by hand keeps its width") << 1000 << 100 << QList<int>{486, 220, 0, 0, 110, 100, 84} << 0;
    QTest::newRow("Name just at its minimum") << 630 << 0 << QList<int>{200, 160, 0, 0, 80, 130, 60} << 0;
    // 40 px short: the others give 40 of their 140 above minimum, by share (50, 20, 50, 20).
    QTest::newRow("the others shrink by share") << 590 << 0 << QList<int>{200, 146, 0, 0, 74, 116, 54} << 0;
    QTest::newRow("the others at their minimum") << 490 << 0 << QList<int>{200, 110, 0, 0, 60, 80, 40} << 0;
    QTest::newRow("then Name goes under its minimum") << 460 << 0 << QList<int>{170, 110, 0, 0, 60, 80, 40} << 0;
    // A size is never cut while others have room to give: Size keeps the width its text
    // needs (90), the others give up the 50 px by share (50, 0, 50, 20).
    QTest::newRow("the size text keeps its room") << 590 << 0 << QList<int>{200, 140, 0, 0, 90, 109, 51} << 90;
    QTest::newRow("the size text keeps its room in a narrow list")
        << 300 << 0 << QList<int>{120, 110, 0, 0, 90, 80, 40} << 90;
    QTest::newRow("Name stops at its floor: the list scrolls") << 300 << 0 << QList<int>{120, 110, 0, 0, 60, 80, 40} << 0;
}

void TestListColumns::fittedWidths()
{
    QFETCH(int, available);
    QFETCH(int, kindWidth);
    QFETCH(QList<int>, expected);
    QFETCH(int, sizeFloor);
    ColumnCustomization stored = ColumnCustomization::defaults();
    if (kindWidth > 0)
        stored.columns[ListColumns::indexOf(QStringLiteral("kind"))].width = kindWidth;
    const ColumnCustomization columns = stored;
    QList<int> floors(ListColumns::all().size(), 0);
    floors[ListColumns::indexOf(QStringLiteral("size"))] = sizeFloor;
    const QList<int> widths = columns.fittedWidths(available, floors);
    QCOMPARE(widths, expected);
    int sum = 0;
    for (const int width : widths)
        sum += width;
    if (widths.first() > ColumnCustomization::nameFloor)
        QCOMPARE(sum, available);
    QCOMPARE(columns, stored);
}

QTEST_APPLESS_MAIN(TestListColumns)
#include "tst_listcolumns.moc"
