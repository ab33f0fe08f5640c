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
    QTest::addColumn<QList<int>>("expected"); // name, modified, created, added, size, kind, tags

    QTest::newRow("wide: Name takes the rest") << 1000 << QList<int>{570, 160, 0, 0, 80, 130, 60};
    QTest::newRow("Name just at its minimum") << 630 << QList<int>{200, 160, 0, 0, 80, 130, 60};
    // 40 px short: the others give 40 of their 140 above minimum, by share (50, 20, 50, 20).
    QTest::newRow("the others shrink by share") << 590 << QList<int>{200, 146, 0, 0, 74, 116, 54};
    QTest::newRow("the others at their minimum") << 490 << QList<int>{200, 110, 0, 0, 60, 80, 40};
    QTest::newRow("then Name goes under its minimum") << 460 << QList<int>{170, 110, 0, 0, 60, 80, 40};
    QTest::newRow("Name stops at its floor: the list scrolls") << 300 << QList<int>{120, 110, 0, 0, 60, 80, 40};
}

void TestListColumns::fittedWidths()
{
    QFETCH(int, available);
    QFETCH(QList<int>, expected);
    const ColumnCustomization columns = ColumnCustomization::defaults();
    const QList<int> widths = columns.fittedWidths(available);
    QCOMPARE(widths, expected);
    int sum = 0;
    for (const int width : widths)
        sum += width;
    if (widths.first() > ColumnCustomization::nameFloor)
        QCOMPARE(sum, available);
    QCOMPARE(columns, ColumnCustomization::defaults());
}

QTEST_APPLESS_MAIN(TestListColumns)
#include "tst_listcolumns.moc"
