// What the compare sheet's copies and sync decide: which item goes into which folder, what
// is asked first, and a sync that refuses a side read only in part; and the check right
// before each copy that leaves alone what changed since the compare, also in the engine.
#include "organize/CompareCopy.h"

#include "TestSupport.h"
#include "transfers/CopyMoveEngine.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

using CompareCopy::Direction;
using FolderCompare::Entry;
using FolderCompare::Row;
using FolderCompare::Status;

namespace {

// Made-up folders: the planning tests work on rows and paths alone and do not touch the disk.
const CompareCopy::Roots roots{"/l", "/r"};
// A fixed moment, so the entries' dates differ by exactly the offsets the tests give.
const QDateTime base = QDateTime::fromSecsSinceEpoch(1700000000);

// A file dated `offsetSeconds` after the base. Two entries made with the defaults have the same
// date and size; the stamp stays unset until a test fills it in.
Entry file(qint64 offsetSeconds = 0, qint64 size = 10)
{
    return Entry{false, false, size, base.addSecs(offsetSeconds), {}, {}};
}

Entry folder()
{
    return Entry{true, false, 0, base, {}, {}};
}

// A side without the item is nullopt. The status is taken as given and not worked out from the
// entries, so a test has to keep the two in agreement.
Row row(const QString &path, Status status, std::optional<Entry> left, std::optional<Entry> right)
{
    return Row{path, status, left, right, {}};
}

// A side read in full: listed, with nothing unreadable and no cap reached. Sync accepts no less
// than this on both sides.
FolderCompare::Side whole()
{
    FolderCompare::Side side;
    side.listed = true;
    return side;
}

// One line of text per pair, in order, so a failed comparison prints paths that can be read.
QStringList describe(const QList<CompareCopy::Pair> &pairs)
{
    QStringList lines;
    for (const CompareCopy::Pair &pair : pairs)
        lines.append(pair.source + " > " + pair.destinationFolder);
    return lines;
}

// A stamp told apart from the others by its inode alone, enough to follow which side's stamp ends
// up where.
FileStamp stampOf(qint64 inode)
{
    FileStamp stamp;
    stamp.inode = ino_t(inode);
    return stamp;
}

// Waits until the kernel stamps a change later than the item at `since` has (its clock
// moves in ticks).
bool waitForNewerChangeTime(const QString &since)
{
    struct stat then;
    if (::stat(since.toLocal8Bit().constData(), &then) != 0)
        return false;
    // The probe is touched over and over in place of the item itself, whose own change time has to
    // stay as it was until the edit.
    QTemporaryDir probe;
    writeFile(probe.filePath("probe"), "");
    const QByteArray path = probe.filePath("probe").toLocal8Bit();
    return QTest::qWaitFor([&] {
        struct stat now;
        // Null times mean now. The call also moves the probe's change time forward, and that is
        // what gets compared.
        if (::utimensat(AT_FDCWD, path.constData(), nullptr, 0) != 0 || ::stat(path.constData(), &now) != 0)
            return false;
        // Seconds decide first, and nanoseconds count only within the same second: 101.1 is later
        // than 100.9 although its fraction is smaller.
        return now.st_ctim.tv_sec > then.st_ctim.tv_sec
            || (now.st_ctim.tv_sec == then.st_ctim.tv_sec && now.st_ctim.tv_nsec > then.st_ctim.tv_nsec);
    }, 10'000);
}

// Writes `content` over the file in place and puts its times back as they were.
bool editKeepingTimes(const QString &path, const QByteArray &content)
{
    struct stat before;
    const QByteArray native = path.toLocal8Bit();
    // The times are read before the write changes them. The wait then makes sure the edit gets a
    // later change time; within the same clock tick it could not be told from the state before.
    if (::stat(native.constData(), &before) != 0 || !waitForNewerChangeTime(path))
        return false;
    QFile file(path);
    // ReadWrite does not truncate, so the bytes are overwritten from the start. With content of
    // equal length, as in left to LEFT, the size and the inode stay the same too.
    if (!file.open(QIODevice::ReadWrite) || file.write(content) != content.size())
        return false;
    // Closing writes out what is buffered. Done after the times were put back, it would move the
    // modification time again.
    file.close();
    // Access time first, then modification time, as utimensat expects. The change time cannot be
    // set this way, so it is what still gives the edit away.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    return ::utimensat(AT_FDCWD, native.constData(), times, 0) == 0;
}

} // namespace

// Most of the tests plan copies from made-up rows. The last two use real files in temporary
// folders, because there the state of the disk right before a copy decides.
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
    void syncRefusesASideReadOnlyInPlaces_data();
    void syncRefusesASideReadOnlyInPlaces();
    void pairsCarryWhatWasCompared();
    void unchangedSinceCompare_data();
    void unchangedSinceCompare();
    void replaceAsksAgainAfterTheCopy();
};

void TestCompareCopy::pairs_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("toRight");
    QTest::addColumn<QString>("expected");
    QTest::newRow("top item to the right") << "a.txt" << true << "/l/a.txt > /r";
    // The item keeps its place below the root: the destination is the folder x/y on the other
    // side, not the root.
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
    // The third pair writes its folder with a trailing slash and must still join the first one's
    // group.
    const QList<CompareCopy::Pair> pairs = {{"/l/b/1", "/r/b"}, {"/l/a", "/r"}, {"/l/b/2", "/r/b/"}, {"/l/c", "/r"}};
    const auto groups = CompareCopy::groupSourcesByFolder(pairs);
    QCOMPARE(groups.size(), 2);
    // Groups come in the order in which their folder first appears, under the path without the
    // slash. The pairs inside keep their own spelling.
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
    // Three items are copied but two of them exist on the right, and the question counts only what
    // would be replaced.
    QTest::newRow("two of three replace") << three << true << 3 << "Replace 2 items on the right?";
    QTest::newRow("one to the left") << QList<Row>{three[1]} << false << 1 << "Replace 1 item on the left?";
    // The item exists on the left alone, so copying to the left has nothing to copy from. The row
    // is dropped without a question.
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
    // An empty message in the table stands for no question at all.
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
    // Seven rows give five pairs. Items on one side go to the other, items on both go from the
    // later date to the earlier, here ten seconds apart. The equal pair is left out, and so is the
    // file beside a folder, although the file's date is later.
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
    // The dates of close.txt differ by one second, which is too little to call one copy newer. In
    // the plan above ten seconds were enough.
    const QList<Row> rows = {row("l1.txt", Status::leftOnly, file(), std::nullopt),
                             row("close.txt", Status::different, file(1), file(0))};
    const CompareCopy::Sync sync = CompareCopy::syncNewer(rows, roots, whole(), whole());
    QCOMPARE(sync.pairs.size(), 1);
    QCOMPARE(sync.undecided, 1);
    // The count covers the item to be copied; the undecided one is mentioned in the text below
    // instead.
    QCOMPARE(sync.question->message, QStringLiteral("Copy 1 item so both folders have the newest of everything?"));
    QVERIFY(sync.question->informative.endsWith("\n\n1 item need a side chosen. They will be left unchanged."));
}

void TestCompareCopy::syncWithOnlyUndecidedRows()
{
    QList<Row> rows;
    // The sizes differ too, but size does not decide which copy is newer.
    for (const char *path : {"a", "b", "c"})
        rows.append(row(path, Status::different, file(0, 4), file(1, 5)));
    // Has to stay the last row: the check at the end passes it alone to show that equal items
    // raise no question.
    rows.append(row("same", Status::same, file(), file()));
    const CompareCopy::Sync sync = CompareCopy::syncNewer(rows, roots, whole(), whole());
    QVERIFY(sync.pairs.isEmpty());
    QCOMPARE(sync.question->message, QStringLiteral("Choose a side for 3 items"));
    QCOMPARE(sync.question->informative, QStringLiteral("Their dates are too close to tell which copy is newer. Select a "
                                                        "row, then use Copy to Right or Copy to Left."));
    // A single button, since there is no copy to agree to.
    QCOMPARE(sync.question->buttons.size(), 1);
    // Nothing differs: nothing to ask.
    QVERIFY(!CompareCopy::syncNewer({rows.last()}, roots, whole(), whole()).question);
}

void TestCompareCopy::syncRefusesASideReadOnlyInPlaces_data()
{
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QStringList>("unreadable");
    QTest::addColumn<bool>("capped");
    // A piece of text the refusal has to contain, so the person learns which folder or limit stood
    // in the way.
    QTest::addColumn<QString>("names");
    QTest::newRow("an unreadable subfolder") << true << QStringList{"photos/private"} << false << "\u201Cphotos/private\u201D";
    QTest::newRow("a root that could not be read") << false << QStringList{} << false << "couldn't read the right folder";
    QTest::newRow("more items than are compared") << true << QStringList{} << true << "200000";
}

void TestCompareCopy::syncRefusesASideReadOnlyInPlaces()
{
    QFETCH(bool, listed);
    QFETCH(QStringList, unreadable);
    QFETCH(bool, capped);
    QFETCH(QString, names);
    // The left is whole in each case, so one incomplete side is enough to refuse.
    FolderCompare::Side right;
    right.listed = listed;
    right.unreadable = unreadable;
    right.unreadableCount = int(unreadable.size());
    right.capped = capped;
    // Would copy a left-only item into the right: perhaps over an item that was not read.
    const CompareCopy::Sync sync =
        CompareCopy::syncNewer({row("photos/private/a.jpg", Status::leftOnly, file(), std::nullopt)}, roots, whole(), right);
    // A refusal comes without a question, so there is nothing a person could confirm to go ahead
    // anyway.
    QVERIFY(sync.refusal);
    QVERIFY(!sync.question);
    QCOMPARE(sync.refusal->message, QStringLiteral("Sync needs both folders read in full"));
    QVERIFY2(sync.refusal->informative.contains(names), qPrintable(sync.refusal->informative));
    QVERIFY(sync.refusal->informative.endsWith("nothing was copied."));
}

void TestCompareCopy::pairsCarryWhatWasCompared()
{
    // The right's copy of a is a minute newer, so sync will copy it to the left. Stamps 1, 2 and 3
    // mark the newer, the older and the one-sided entry.
    Entry newer = file(60);
    newer.stamp = stampOf(1);
    Entry older = file();
    older.stamp = stampOf(2);
    Entry alone = file();
    alone.stamp = stampOf(3);
    const CompareCopy::Sync sync = CompareCopy::syncNewer(
        {row("a", Status::different, older, newer), row("b", Status::leftOnly, alone, std::nullopt)}, roots, whole(), whole());
    QCOMPARE(sync.pairs.size(), 2);
    QCOMPARE(sync.pairs[0].source, QStringLiteral("/r/a"));
    // Source and destination are named by the direction of the copy: the right's stamp 1 is the
    // source, the left's stamp 2 the destination.
    QCOMPARE(sync.pairs[0].expected.source, std::optional(stampOf(1)));
    QCOMPARE(sync.pairs[0].expected.destination, std::optional(stampOf(2)));
    QCOMPARE(sync.pairs[1].expected.source, std::optional(stampOf(3)));
    // No expected destination means that nothing was there at the compare, and nothing may be
    // there at the copy.
    QVERIFY(!sync.pairs[1].expected.destination);
    // The same row copied to the right on request, older over newer, so the two stamps change
    // places.
    const CompareCopy::RowCopy copy = CompareCopy::copyRows({row("a", Status::different, older, newer)}, Direction::toRight, roots);
    QCOMPARE(copy.pairs.size(), 1);
    QCOMPARE(copy.pairs[0].expected.source, std::optional(stampOf(2)));
    QCOMPARE(copy.pairs[0].expected.destination, std::optional(stampOf(1)));
}

void TestCompareCopy::unchangedSinceCompare_data()
{
    QTest::addColumn<QString>("change"); // what happens after the compare
    QTest::addColumn<bool>("unchanged");
    QTest::newRow("nothing") << "" << true;
    QTest::newRow("the source gets another date") << "source-date" << false;
    QTest::newRow("the source grows") << "source-size" << false;
    QTest::newRow("the source is edited in place, its date put back") << "source-time-put-back" << false;
    QTest::newRow("the destination is edited in place, its date put back") << "destination-time-put-back" << false;
    QTest::newRow("the destination is replaced by another file") << "destination-replaced" << false;
    QTest::newRow("the destination goes") << "destination-gone" << false;
    QTest::newRow("something appears where nothing was") << "appears" << false;
    QTest::newRow("the source goes") << "source-gone" << false;
}

void TestCompareCopy::unchangedSinceCompare()
{
    QFETCH(QString, change);
    QFETCH(bool, unchanged);
    QTemporaryDir left, right;
    writeFile(left.filePath("a.txt"), "left");
    writeFile(right.filePath("a.txt"), "right");
    writeFile(left.filePath("b.txt"), "only left");
    // The stamps are taken here, before the change, and stand for what the compare saw.
    const CompareCopy::Pair replacing(left.filePath("a.txt"), right.path(),
                                      {fileStamp(left.filePath("a.txt")), fileStamp(right.filePath("a.txt"))});
    const CompareCopy::Pair adding(left.filePath("b.txt"), right.path(), {fileStamp(left.filePath("b.txt")), std::nullopt});
    // A stamp that could not be taken would be empty, and the rows that expect a change could then
    // pass for the wrong reason.
    QVERIFY(replacing.expected.source && replacing.expected.destination && adding.expected.source);
    const CompareCopy::Pair &pair = change == "appears" ? adding : replacing;

    if (change == "source-date") {
        QFile file(left.filePath("a.txt"));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
    } else if (change == "source-size") {
        writeFile(left.filePath("a.txt"), "left, longer");
    } else if (change == "source-time-put-back") {
        // Four bytes over four with the date restored: date, size and inode all match the stamp,
        // so the edit has to be caught by the change time.
        QVERIFY(editKeepingTimes(left.filePath("a.txt"), "LEFT"));
    } else if (change == "destination-time-put-back") {
        QVERIFY(editKeepingTimes(right.filePath("a.txt"), "RIGHT"));
    } else if (change == "destination-replaced") {
        // Written while the old file still exists, so the two cannot share an inode number. The
        // content is the same, which shows that equal bytes do not make it the compared file.
        writeFile(right.filePath("other"), "right");
        QVERIFY(QFile::remove(right.filePath("a.txt")));
        QVERIFY(QFile::rename(right.filePath("other"), right.filePath("a.txt")));
    } else if (change == "destination-gone") {
        QVERIFY(QFile::remove(right.filePath("a.txt")));
    } else if (change == "appears") {
        writeFile(right.filePath("b.txt"), "mine");
    } else if (change == "source-gone") {
        QVERIFY(QFile::remove(left.filePath("a.txt")));
    }
    // The check wants the full path of the item at its destination, while the pair holds just the
    // folder.
    const QString target = right.filePath(itemName(pair.source));
    QCOMPARE(CompareCopy::unchangedSinceCompare(pair, target), unchanged);
    if (change.isEmpty())
        QVERIFY(CompareCopy::unchangedSinceCompare(adding, right.filePath("b.txt")));

    // The engine's check says the same and notes the item.
    auto changed = std::make_shared<CompareCopy::ChangedItems>();
    // The check keeps its notes in the shared list, so the test can read afterwards which items
    // were left alone.
    const auto check = CompareCopy::itemCheck({pair}, changed);
    // nullopt lets the copy go ahead; a phrase is the reason for leaving the item.
    QCOMPARE(check(pair.source, target), unchanged ? std::nullopt : std::optional(CompareCopy::changedPhrase()));
    QCOMPARE(changed->sources(), unchanged ? QStringList() : QStringList{pair.source});
    // An item that was never compared is never copied.
    QCOMPARE(check(left.filePath("c.txt"), right.filePath("c.txt")), std::optional(CompareCopy::changedPhrase()));
}

void TestCompareCopy::replaceAsksAgainAfterTheCopy()
{
    QTemporaryDir left, right;
    writeFile(left.filePath("a.txt"), "newer on the left");
    writeFile(right.filePath("a.txt"), "older");
    const CompareCopy::Pair pair(left.filePath("a.txt"), right.path(),
                                 {fileStamp(left.filePath("a.txt")), fileStamp(right.filePath("a.txt"))});
    auto changed = std::make_shared<CompareCopy::ChangedItems>();
    TransferControl control;
    control.setItemCheck(CompareCopy::itemCheck({pair}, changed));
    // The person saves the right's copy while the new one is being made beside it.
    TransferDisk disk = TransferDisk::system();
    // The real copy function is kept before its place is taken, because the replacement below
    // calls it.
    const auto copy = disk.copyItem;
    disk.copyItem = [&](const QString &from, const QString &to, const CopyOptions &options) {
        const SystemError error = copy(from, to, options);
        // The change comes after the copy has been made, so a check done before copying has
        // already passed. Only one made again before the old file is replaced can notice it.
        writeFile(right.filePath("a.txt"), "saved meanwhile");
        // Returns the real result, so the engine sees a copy that worked and goes on to the
        // replacing step.
        return error;
    };
    const TransferOutcome outcome =
        copyOrMoveItems({left.filePath("a.txt")}, right.path(), false, TransferJob::Conflict::replace, control, disk);
    // An item left alone is not a failure: there is no error, nothing counts as created, and the
    // note below says what happened.
    QVERIFY(!outcome.error);
    QVERIFY(outcome.created.isEmpty());
    QCOMPARE(readExact(right.filePath("a.txt")), QByteArray("saved meanwhile"));
    // Hidden entries are listed too, so a leftover of the abandoned copy would show up even under
    // a dot name.
    QCOMPARE(QDir(right.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"a.txt"});
    QCOMPARE(changed->sources(), QStringList{left.filePath("a.txt")});
    QCOMPARE(outcome.note, std::optional(QStringLiteral("1 left alone, changed since the compare: \u201Ca.txt\u201D")));
}

// No windows are used here, so a QCoreApplication is enough, and the tests run without a display.
QTEST_GUILESS_MAIN(TestCompareCopy)
#include "tst_comparecopy.moc"
