// What the compare sheet's copies and sync decide: which item goes into which folder, what
// is asked first, and a sync that refuses a side read only in part.
#include "organize/CompareCopy.h"

#include <QTest>

using CompareCopy::Direction;
using FolderCompare::Entry;
using FolderCompare::Row;
using FolderCompare::Status;

namespace {

const CompareCopy::Roots roots{"/l", "/r"};
const QDateTime base = QDateTime::fromSecsSinceEpoch(1700000000);

Entry file(qint64 offsetSeconds = 0, qint64 size = 10)
{
    return Entry{false, false, size, base.addSecs(offsetSeconds), {}};
}

Entry folder()
{
    return Entry{true, false, 0, base, {}};
}

Row row(const QString &path, Status status, std::optional<Entry> left, std::optional<Entry> right)
{
    return Row{path, status, left, right, {}};
}

FolderCompare::Side whole()
{
    FolderCompare::Side side;
    side.listed = true;
    return side;
}

QStringList describe(const QList<CompareCopy::Pair> &pairs)
{
    QStringList lines;
    for (const CompareCopy::Pair &pair : pairs)
        lines.append(pair.source + " > " + pair.destinationFolder);
    return lines;
}

} // namespace

class TestCompareCopy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pairs_data();
    void pairs();
    void groupsByDestinationFolder();
    void copyRowsAsksBeforeReplacing_data();
    void copyRowsAsksBeforeReplacing();
    void syncPlan();
    void syncWithUndecidedRows();
    void syncWithOnlyUndecidedRows();
    void syncRefusesASideReadInPart_data();
    void syncRefusesASideReadInPart();
};

void TestCompareCopy::pairs_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("toRight");
    QTest::addColumn<QString>("expected");
    QTest::newRow("top item to the right") << "a.txt" << true << "/l/a.txt > /r";
    QTest::newRow("deep item to the left") << "x/y/z.txt" << false << "/r/x/y/z.txt > /l/x/y";
}

void TestCompareCopy::pairs()
{
    QFETCH(QString, path);
    QFETCH(bool, toRight);
    QFETCH(QString, expected);
    QCOMPARE(describe({CompareCopy::copyPair(path, toRight ? Direction::toRight : Direction::toLeft, roots)}),
             QStringList({expected}));
}

void TestCompareCopy::groupsByDestinationFolder()
{
    const QList<CompareCopy::Pair> pairs = {{"/l/b/1", "/r/b"}, {"/l/a", "/r"}, {"/l/b/2", "/r/b/"}, {"/l/c", "/r"}};
    const auto groups = CompareCopy::groupSourcesByFolder(pairs);
    QCOMPARE(groups.size(), 2);
    QCOMPARE(groups[0].first, QStringLiteral("/r/b"));
    QCOMPARE(describe(groups[0].second), QStringList({"/l/b/1 > /r/b", "/l/b/2 > /r/b/"}));
    QCOMPARE(groups[1].first, QStringLiteral("/r"));
    QCOMPARE(groups[1].second.size(), 2);
}

void TestCompareCopy::copyRowsAsksBeforeReplacing_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<bool>("toRight");
    QTest::addColumn<int>("pairs");
    QTest::addColumn<QString>("message");
    const QList<Row> three = {row("new.txt", Status::leftOnly, file(), std::nullopt),
                              row("a.txt", Status::different, file(), file(5)),
                              row("b.txt", Status::different, file(), file(5))};
    QTest::newRow("one-sided, nothing replaced") << QList<Row>{three[0]} << true << 1 << "";
    QTest::newRow("two of three replace") << three << true << 3 << "Replace 2 items on the right?";
    QTest::newRow("one to the left") << QList<Row>{three[1]} << false << 1 << "Replace 1 item on the left?";
    QTest::newRow("rows without a source are left out") << QList<Row>{three[0]} << false << 0 << "";
}

void TestCompareCopy::copyRowsAsksBeforeReplacing()
{
    QFETCH(QList<Row>, rows);
    QFETCH(bool, toRight);
    QFETCH(int, pairs);
    QFETCH(QString, message);
    const CompareCopy::RowCopy copy = CompareCopy::copyRows(rows, toRight ? Direction::toRight : Direction::toLeft, roots);
    QCOMPARE(copy.pairs.size(), pairs);
    QCOMPARE(copy.question ? copy.question->message : QString(), message);
    if (copy.question) {
        QCOMPARE(copy.question->informative, QStringLiteral("The current copies go to the Trash, and Undo puts them back."));
        QCOMPARE(copy.question->buttons, QStringList({"Replace", "Cancel"}));
    }
}

void TestCompareCopy::syncPlan()
{
    const QList<Row> rows = {
        row("l1.txt", Status::leftOnly, file(), std::nullopt),
        row("dir/l2.txt", Status::leftOnly, file(), std::nullopt),
        row("r1.txt", Status::rightOnly, std::nullopt, file()),
        row("newer-left.txt", Status::different, file(10), file(0)),
        row("newer-right.txt", Status::different, file(0), file(10)),
        row("kinds", Status::different, file(10), folder()),
        row("same.txt", Status::same, file(), file()),
    };
    const CompareCopy::Sync sync = CompareCopy::syncNewer(rows, roots, whole(), whole());
    QVERIFY(!sync.refusal);
    QCOMPARE(describe(sync.pairs), QStringList({"/l/l1.txt > /r", "/l/dir/l2.txt > /r/dir", "/r/r1.txt > /l",
                                                "/l/newer-left.txt > /r", "/r/newer-right.txt > /l"}));
    QCOMPARE(sync.undecided, 0); // a file beside a folder is never synced, nor counted
    QVERIFY(sync.question);
    QCOMPARE(sync.question->message, QStringLiteral("Copy 5 items so both folders have the newest of everything?"));
    QCOMPARE(sync.question->informative, QStringLiteral("Nothing is deleted. Older copies that get replaced go to the Trash."));
    QCOMPARE(sync.question->buttons, QStringList({"Sync", "Cancel"}));
}

void TestCompareCopy::syncWithUndecidedRows()
{
    const QList<Row> rows = {row("l1.txt", Status::leftOnly, file(), std::nullopt),
                             row("close.txt", Status::different, file(1), file(0))};
    const CompareCopy::Sync sync = CompareCopy::syncNewer(rows, roots, whole(), whole());
    QCOMPARE(sync.pairs.size(), 1);
    QCOMPARE(sync.undecided, 1);
    QCOMPARE(sync.question->message, QStringLiteral("Copy 1 item so both folders have the newest of everything?"));
    QVERIFY(sync.question->informative.endsWith("\n\n1 item need a side chosen. They will be left unchanged."));
}

void TestCompareCopy::syncWithOnlyUndecidedRows()
{
    QList<Row> rows;
    for (const char *path : {"a", "b", "c"})
        rows.append(row(path, Status::different, file(0, 4), file(1, 5)));
    rows.append(row("same", Status::same, file(), file()));
    const CompareCopy::Sync sync = CompareCopy::syncNewer(rows, roots, whole(), whole());
    QVERIFY(sync.pairs.isEmpty());
    QCOMPARE(sync.question->message, QStringLiteral("Choose a side for 3 items"));
    QCOMPARE(sync.question->informative, QStringLiteral("Their dates are too close to tell which copy is newer. Select a "
                                                        "row, then use Copy to Right or Copy to Left."));
    QCOMPARE(sync.question->buttons.size(), 1);
    // Nothing differs: nothing to ask.
    QVERIFY(!CompareCopy::syncNewer({rows.last()}, roots, whole(), whole()).question);
}

void TestCompareCopy::syncRefusesASideReadInPart_data()
{
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QStringList>("unreadable");
    QTest::addColumn<bool>("capped");
    QTest::addColumn<QString>("names");
    QTest::newRow("an unreadable subfolder") << true << QStringList{"photos/private"} << false << "\u201Cphotos/private\u201D";
    QTest::newRow("a root that could not be read") << false << QStringList{} << false << "couldn't read the right folder";
    QTest::newRow("more items than are compared") << true << QStringList{} << true << "200000";
}

void TestCompareCopy::syncRefusesASideReadInPart()
{
    QFETCH(bool, listed);
    QFETCH(QStringList, unreadable);
    QFETCH(bool, capped);
    QFETCH(QString, names);
    FolderCompare::Side right;
    right.listed = listed;
    right.unreadable = unreadable;
    right.unreadableCount = int(unreadable.size());
    right.capped = capped;
    // Would copy a left-only item into the right: perhaps over an item that was not read.
    const CompareCopy::Sync sync =
        CompareCopy::syncNewer({row("photos/private/a.jpg", Status::leftOnly, file(), std::nullopt)}, roots, whole(), right);
    QVERIFY(sync.refusal);
    QVERIFY(!sync.question);
    QCOMPARE(sync.refusal->message, QStringLiteral("Sync needs both folders read in full"));
    QVERIFY2(sync.refusal->informative.contains(names), qPrintable(sync.refusal->informative));
    QVERIFY(sync.refusal->informative.endsWith("nothing was copied."));
}

QTEST_APPLESS_MAIN(TestCompareCopy)
#include "tst_comparecopy.moc"
