// The compare table's rows: the filter and new comparisons remove and insert rows in ranges
// (the table never resets, rows that stay keep their place), and the counts.
#include "organize/CompareRowsModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using FolderCompare::Row;
using FolderCompare::Status;

namespace {

// Builds the model's input from a compact spec. "a:L" gets only a left entry, "b:R" only a right
// one, and every other letter gets both. Anything but L, R or D counts as same.
QList<Row> rows(const QString &text)
{
    // "a:L b:R c:D d:S": path and status letter.
    QList<Row> list;
    for (const QString &item : text.split(' ')) {
        // Splitting the empty string yields one empty item, so this skip is what makes "" an empty
        // list.
        if (item.isEmpty())
            continue;
        Row row;
        row.path = item.section(':', 0, 0);
        // Needs a letter after the colon, because at(0) on an empty string is out of range.
        const QChar kind = item.section(':', 1).at(0);
        row.status = kind == 'L' ? Status::leftOnly : kind == 'R' ? Status::rightOnly : kind == 'D' ? Status::different : Status::same;
        // Both sides get size 1 and the same date, so neither is newer until a test changes an
        // entry.
        if (kind != 'R')
            row.left = FolderCompare::Entry{false, false, 1, QDateTime::fromSecsSinceEpoch(0), {}, {}};
        if (kind != 'L')
            row.right = FolderCompare::Entry{false, false, 1, QDateTime::fromSecsSinceEpoch(0), {}, {}};
        list.append(row);
    }
    return list;
}

// Reads the paths through index() and data(), as a view would, so rows the filter hides are
// missing here.
QStringList shownPaths(const CompareRowsModel &model)
{
    QStringList paths;
    for (int row = 0; row < model.rowCount(); ++row)
        paths.append(model.index(row, CompareRowsModel::PathColumn).data().toString());
    return paths;
}

} // namespace

// Qt Test calls the private slots in order and runs a test once per row of the function with the
// same name plus _data.
class TestCompareRowsModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filterAndNewRowsNeverReset_data();
    void filterAndNewRowsNeverReset();
    void countsAndCells();
};

void TestCompareRowsModel::filterAndNewRowsNeverReset_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // With same rows hidden, a c d e becomes a c x d y: e goes, x and y come in, and d must
    // survive a change on both sides of it.
    QTest::newRow("rows come and go between others") << "a:L b:S c:D d:R e:L" << "a:L c:D x:L d:R y:D";
    QTest::newRow("everything goes") << "a:L b:D" << "";
    QTest::newRow("from nothing") << "" << "a:L b:R c:S";
    // The path b stays in the list, but turning from different to same must take its row out of
    // the shown ones.
    QTest::newRow("a status changes") << "a:L b:D c:R" << "a:L b:S c:R";
}

void TestCompareRowsModel::filterAndNewRowsNeverReset()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    CompareRowsModel model;
    // Checks the model's signals and indexes on each change and reports a broken rule as a test
    // failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Attached before the first setRows, so even filling the empty model may not reset it.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setRows(rows(before));
    // The rows that stay are followed by persistent indexes.
    QPersistentModelIndex stayer;
    for (int row = 0; row < model.rowCount(); ++row) {
        // Only the first data row has a d. In the others the index stays invalid and the check on
        // it below is passed over.
        if (model.index(row, 1).data().toString() == "d")
            stayer = model.index(row, 1);
    }
    model.setRows(rows(after));
    QStringList expected;
    for (const Row &row : rows(after)) {
        // No filter has been set yet, so this relies on the model hiding same rows by default.
        if (row.status != Status::same)
            expected.append(row.path);
    }
    QCOMPARE(shownPaths(model), expected);
    if (stayer.isValid())
        QCOMPARE(stayer.data().toString(), QStringLiteral("d"));

    // The filter: same rows in, then every status out, then back.
    model.setShown({Status::leftOnly, Status::rightOnly, Status::different, Status::same});
    // With all four statuses shown, the count must equal the whole list, same rows included.
    QCOMPARE(model.rowCount(), int(rows(after).size()));
    model.setShown({});
    QCOMPARE(model.rowCount(), 0);
    model.setShown({Status::leftOnly});
    for (int row = 0; row < model.rowCount(); ++row)
        QCOMPARE(model.shownRow(row).status, Status::leftOnly);
    // Covers both setRows calls and the three filter changes.
    QCOMPARE(resets.count(), 0);
}

void TestCompareRowsModel::countsAndCells()
{
    CompareRowsModel model;
    QList<Row> list = rows("a:L b:S c:D d:D");
    // Index 2 is c in the full list, but c is row 1 in the model because the same row b is hidden.
    list[2].left->modified = QDateTime::fromSecsSinceEpoch(100); // c: the left is newer
    list[3].right->isDir = true;                                   // d: a file beside a folder, dates equal
    model.setRows(list);
    QCOMPARE(model.count(Status::different), 2);
    // The counts cover hidden rows too: b is counted here but missing from the three shown rows.
    QCOMPARE(model.count(Status::same), 1);
    // Only d is undecided. For c the later date on the left settles it.
    QCOMPARE(model.undecidedCount(), 1);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(0, CompareRowsModel::RightColumn).data().toString(), QStringLiteral("None"));
    QVERIFY(model.index(1, CompareRowsModel::LeftColumn).data(CompareRowsModel::NewerRole).toBool());
    QVERIFY(!model.index(1, CompareRowsModel::RightColumn).data(CompareRowsModel::NewerRole).toBool());
    // Only the right entry of d is a folder, and that is enough for the row to count as one.
    QVERIFY(model.index(2, CompareRowsModel::PathColumn).data(CompareRowsModel::IsDirRole).toBool());
    QVERIFY(model.index(2, CompareRowsModel::RightColumn).data().toString().startsWith("Folder"));
    QVERIFY(model.index(2, CompareRowsModel::NoteColumn).data(CompareRowsModel::UndecidedRole).toBool());
    QCOMPARE(model.index(2, CompareRowsModel::NoteColumn).data().toString(), QStringLiteral("Choose which side to keep"));
}

// A model without widgets needs only a core application, so the test runs without a display.
QTEST_GUILESS_MAIN(TestCompareRowsModel)
#include "tst_comparerowsmodel.moc"
