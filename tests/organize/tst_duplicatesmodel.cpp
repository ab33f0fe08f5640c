// The duplicates list: stamps taken after the scan (hard links count once, files changed
// since leave), marks that always leave one copy per group, Mark All But Oldest, the check
// made right before each trash, and rows removed in ranges after a trash.
#include "organize/DuplicatesModel.h"

#include "TestSupport.h"
#include "core/FileFacts.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtConcurrentRun>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only `created` is overwritten after makeFileItem(), so a test chooses the creation date itself;
// a null `createdSeconds` gives an item without one.
FileItem itemCreated(const QString &path, std::optional<qint64> createdSeconds)
{
    FileItem item = makeFileItem(path);
    // The explicit std::optional gives both branches a common type; a bare QDateTime beside
    // std::nullopt would not compile.
    item.created = createdSeconds ? std::optional(QDateTime::fromSecsSinceEpoch(*createdSeconds)) : std::nullopt;
    return item;
}

// One group of files with the same contents in `dir`, named `names`.
DuplicateGroup group(const QTemporaryDir &dir, const QStringList &names, const QByteArray &content = "same contents")
{
    DuplicateGroup files;
    for (const QString &name : names) {
        // A file that is already there keeps its contents and times, so a second call with the
        // same names describes the same files. `content` then has no effect.
        if (!QFile::exists(dir.filePath(name)))
            writeFile(dir.filePath(name), content);
        // The item is made as the file is now. Whatever a test does to the file afterwards counts
        // as a change since the scan.
        files.append(makeFileItem(dir.filePath(name)));
    }
    return files;
}

// Waits until the kernel stamps a change later than `since` (its clock moves in ticks).
bool waitForNewerChangeTime(const struct timespec &since)
{
    // The probe lives in its own folder, so touching it leaves the files under test alone.
    QTemporaryDir probe;
    const QByteArray path = probe.filePath("probe").toLocal8Bit();
    writeFile(probe.filePath("probe"), "");
    // Touches the probe again and again until its change time passes `since`, and gives up with
    // false after ten seconds.
    return QTest::qWaitFor([&] {
        struct stat st;
        // A null times argument sets both times to now, which also moves the change time; stat
        // then reads what the kernel wrote.
        if (::utimensat(AT_FDCWD, path.constData(), nullptr, 0) != 0 || ::stat(path.constData(), &st) != 0)
            return false;
        // Seconds decide first and nanoseconds only break a tie: 5 s 0 ns is later than 4 s 900 ns
        // although its nanoseconds are fewer.
        return st.st_ctim.tv_sec > since.tv_sec || (st.st_ctim.tv_sec == since.tv_sec && st.st_ctim.tv_nsec > since.tv_nsec);
    }, 10'000);
}

QStringList marked(const DuplicatesModel &model)
{
    QStringList names;
    for (const QString &path : model.marked())
        names.append(itemName(path));
    // Sorted so that the checks compare which files are marked, not the order in which the model
    // returns them.
    names.sort();
    return names;
}

} // namespace

// Each test works in a temporary folder of its own, so no file or stamp carries over from one test
// to the next.
class TestDuplicatesModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stampsMergeHardLinksAndDropChangedFiles();
    void oneCopyAlwaysStays();
    void markAllButOldest();
    void checkBeforeEachTrash_data();
    void checkBeforeEachTrash();
    void removedFilesLeaveInRanges();
    void rowsLaidOutOnAWorkerArriveInOrder();
};

void TestDuplicatesModel::stampsMergeHardLinksAndDropChangedFiles()
{
    QTemporaryDir dir;
    DuplicateGroup files = group(dir, {"a", "b", "c"});
    // A hard link is the same file under a second name. Trashing it would free nothing, so it must
    // not count as another copy.
    QVERIFY(::link(FileNames::toKernel(dir.filePath("a")).constData(), FileNames::toKernel(dir.filePath("a-link")).constData()) == 0);
    // The link comes after a in the group, so a is the name that is kept when the two are merged.
    files.append(makeFileItem(dir.filePath("a-link")));
    const DuplicateGroup pair = group(dir, {"x", "y"}, "other");
    // The items were made before these writes and are stamped after them. c grows from 13 to 30
    // bytes and y from 5 to 7, so the change does not rest on a time stamp alone.
    writeFile(dir.filePath("c"), "changed since the scan, longer");
    writeFile(dir.filePath("y"), "changed");
    const QList<StampedGroup> stamped = stampGroups({files, pair});
    QCOMPARE(stamped.size(), 1); // x and y: one file left, no group
    QStringList names;
    for (const FileItem &item : stamped[0].files)
        names.append(item.name);
    // Of a, b, c and a-link, c has changed and a-link is a again, which leaves two.
    QCOMPARE(names, QStringList({"a", "b"}));
    // Dropped files must leave no stamp behind: there is one stamp for each file that is kept.
    QCOMPARE(stamped[0].stamps.size(), 2);
}

void TestDuplicatesModel::oneCopyAlwaysStays()
{
    QTemporaryDir dir;
    DuplicatesModel model;
    model.setGroups(stampGroups({group(dir, {"a", "b", "c"})}));
    QCOMPARE(model.rowCount(), 4); // the header and three files
    // Row 0 is the header, so a, b and c are rows 1, 2 and 3 in the index calls below.
    QVERIFY(model.setMarked(dir.filePath("a"), true));
    QVERIFY(model.setMarked(dir.filePath("b"), true));
    // With a and b marked, c is the last copy left, and the model refuses the mark.
    QVERIFY(!model.setMarked(dir.filePath("c"), true));
    // The refusal has to show on every way in: the role a delegate reads, the flags a view obeys,
    // and setData() for a caller that ignores both.
    QVERIFY(!model.index(3).data(DuplicatesModel::CanMarkRole).toBool());
    QVERIFY(!(model.flags(model.index(3)) & Qt::ItemIsUserCheckable));
    QVERIFY(!model.setData(model.index(3), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(marked(model), QStringList({"a", "b"}));
    // Unmarking one frees another.
    QVERIFY(model.setData(model.index(1), Qt::Unchecked, Qt::CheckStateRole));
    // With a unmarked, both a and c are free, so marking c still leaves one copy.
    QVERIFY(model.setMarked(dir.filePath("c"), true));
    QCOMPARE(marked(model), QStringList({"b", "c"}));
    // One trash operation for each marked file, in the order of the rows.
    QCOMPARE(model.trashOperations(), QList<FileOp>({FileOp::trash(dir.filePath("b")), FileOp::trash(dir.filePath("c"))}));
    QCOMPARE(model.index(0).data().toString(), QStringLiteral("3 copies \u00B7 13 bytes each"));
    // One copy has to stay, so (3 - 1) x 13 bytes. The figure comes from the groups and not from
    // the marks, as the removal test shows with nothing marked.
    QCOMPARE(model.summary(), QStringLiteral("1 group \u00B7 26 bytes could be freed"));
}

void TestDuplicatesModel::markAllButOldest()
{
    QTemporaryDir dir;
    // Only the files on disk are wanted here; the returned group is dropped because the items
    // below carry dates set by hand.
    group(dir, {"new", "old", "undated", "mid"}, "x");
    // The dates run against the order of writing: new is written first but dated last. If dates
    // were read from disk again, new would stay and the expected marks would not match.
    const QList<DuplicateGroup> groups = {
        {itemCreated(dir.filePath("new"), 300), itemCreated(dir.filePath("old"), 100),
         itemCreated(dir.filePath("undated"), std::nullopt), itemCreated(dir.filePath("mid"), 200)},
        {itemCreated(dir.filePath("old"), 100), itemCreated(dir.filePath("mid"), 100)},
    };
    QList<StampedGroup> stamped = stampGroups(groups);
    // Nothing changed on disk and each group has at least two files, so stamping keeps both.
    QCOMPARE(stamped.size(), 2);
    DuplicatesModel model;
    model.setGroups(stamped);
    // undated is the copy that has to stay in its group, so this mark fails the check below if
    // Mark All But Oldest only adds to the marks already set.
    QVERIFY(model.setMarked(dir.filePath("undated"), true)); // replaced below
    model.markAllButOldest();
    // A file without a creation date is the oldest; among equal dates the first in the group.
    QCOMPARE(marked(model), QStringList({"mid", "new", "old"}));
    model.clearMarks();
    QVERIFY(model.marked().isEmpty());
}

void TestDuplicatesModel::checkBeforeEachTrash_data()
{
    // An empty string changes nothing and a plain file name gets a byte appended. The two names
    // with a suffix select branches of their own in the test.
    QTest::addColumn<QString>("change"); // what happens to the files after the scan
    QTest::addColumn<QStringList>("refused");
    QTest::newRow("nothing") << "" << QStringList{};
    QTest::newRow("a marked file is written to") << "b" << QStringList{"b"};
    // Once the copy that stays has changed, neither b nor c is known to have an equal left, so
    // both are refused although they are untouched themselves.
    QTest::newRow("the copy that stays is written to") << "a" << QStringList{"b", "c"};
    QTest::newRow("a marked file is replaced by another") << "c-replaced" << QStringList{"c"};
    QTest::newRow("a marked file is edited in place, its time put back") << "b-time-put-back" << QStringList{"b"};
}

void TestDuplicatesModel::checkBeforeEachTrash()
{
    QFETCH(QString, change);
    QFETCH(QStringList, refused);
    QTemporaryDir dir;
    DuplicatesModel model;
    // The stamps are taken here, before any change; the check later compares the files with them.
    model.setGroups(stampGroups({group(dir, {"a", "b", "c"})}));
    model.markAllButOldest(); // all created alike: a stays
    QCOMPARE(marked(model), QStringList({"b", "c"}));
    // Name, size and bytes end up as they were, so comparing contents would find nothing. The file
    // has to be recognised as another one.
    if (change == "c-replaced") {
        QVERIFY(QFile::remove(dir.filePath("c")));
        writeFile(dir.filePath("c"), "same contents");
    } else if (change == "b-time-put-back") {
        // Same size, same inode, the modification time set back as it was: only the change
        // time tells. The kernel's clock for it moves in ticks, so wait for the next one.
        const QByteArray path = dir.filePath("b").toLocal8Bit();
        struct stat before;
        QVERIFY(::stat(path.constData(), &before) == 0);
        // Without the wait the edit could fall into the same clock tick as the stamp, leave an
        // equal change time and go unnoticed.
        QVERIFY(waitForNewerChangeTime(before.st_ctim));
        QFile file(dir.filePath("b"));
        // ReadWrite does not truncate, so writing "SAME" replaces the first four of 13 bytes and
        // the size stays.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write("SAME"), qint64(4));
        // Closing writes the buffer out. It must come before the times are set back, or the late
        // write would move the modification time again.
        file.close();
        // utimensat() takes the access time first, then the modification time. It cannot set the
        // change time; the call itself moves that to now.
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        QVERIFY(::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW) == 0);
        struct stat after;
        QVERIFY(::stat(path.constData(), &after) == 0);
        // These comparisons prove the setup: if size or modification time differed, the case would
        // pass without testing the change time.
        QCOMPARE(after.st_size, before.st_size);
        QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    } else if (!change.isEmpty()) {
        QFile file(dir.filePath(change));
        // One byte more, 14 instead of 13, is a change in size as well as in time. The file is
        // closed at the end of this block, before the check runs.
        QVERIFY(file.open(QIODevice::Append));
        file.write("!");
    }
    const FileOps::BatchRules rules = model.trashRules();
    QStringList refusedNames;
    // Puts each operation to the check by hand; nothing is trashed. An empty optional lets the
    // file go.
    for (const FileOp &op : model.trashOperations()) {
        if (const std::optional<FileOpError> error = rules.check(op)) {
            refusedNames.append(itemName(op.path));
            QVERIFY(error->message.startsWith("\u201C" + itemName(op.path) + "\u201D"));
        }
    }
    // The lists are compared in order, so refusals must come in the order of the operations.
    QCOMPARE(refusedNames, refused);
}

void TestDuplicatesModel::removedFilesLeaveInRanges()
{
    QTemporaryDir dir;
    DuplicatesModel model;
    // The tester listens to the model's signals and fails the test when a change does not agree
    // with the rows announced for it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Files of 8, 4 and 2 bytes give each group a different share of the sum in the summary.
    model.setGroups(stampGroups({group(dir, {"a1", "a2", "a3"}, "aaaaaaaa"), group(dir, {"b1", "b2"}, "bbbb"),
                                 group(dir, {"c1", "c2"}, "cc")}));
    QCOMPARE(model.rowCount(), 10);
    // The spies start after setGroups(), so they count only what removeFiles() emits.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QVERIFY(model.setMarked(dir.filePath("a2"), true));
    QVERIFY(model.setMarked(dir.filePath("b1"), true));
    // a2 goes from the first group; b's group is left with one file and goes whole.
    model.removeFiles({dir.filePath("a2"), dir.filePath("b1")});
    QCOMPARE(resets.count(), 0);
    // The rows are # a1 a2 a3 # b1 b2 # c1 c2. Row 2 goes alone and rows 4 to 6 go together: two
    // ranges, four rows, six left.
    QCOMPARE(removed.count(), 2);
    QCOMPARE(model.rowCount(), 6);
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows.append(model.index(row).data(DuplicatesModel::IsHeaderRole).toBool() ? "#" : model.index(row).data(DuplicatesModel::NameRole).toString());
    QCOMPARE(rows, QStringList({"#", "a1", "a3", "#", "c1", "c2"}));
    // A mark must not outlive its file, or a later trash would ask for a path that is gone.
    QVERIFY(model.marked().isEmpty());
    // One spare copy of 8 bytes (a1, a3) and one of 2 bytes (c1, c2).
    QCOMPARE(model.summary(), QStringLiteral("2 groups \u00B7 10 bytes could be freed"));
    // Both groups fall to a single file, so they go whole, with the headers and the files that
    // were not named.
    model.removeFiles({dir.filePath("a1"), dir.filePath("c2")});
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.summary(), QStringLiteral("No duplicate files found."));
}

void TestDuplicatesModel::rowsLaidOutOnAWorkerArriveInOrder()
{
    QTemporaryDir dir;
    DuplicatesModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Both spies start before the first setRows(), so the reset count at the end covers both
    // calls.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    const QList<DuplicateGroup> groups{group(dir, {"a1", "a2"}, "aaaa"), group(dir, {"b1", "b2", "b3"}, "bb")};
    // The groups are captured by value, so the worker has its own copy. result() blocks until the
    // rows are laid out, and the model is touched only on this thread.
    DuplicateRows rows = QtConcurrent::run([groups] { return DuplicateRows::of(stampGroups(groups)); }).result();
    model.setRows(rows);
    // All seven rows arrive in one insertion, not one for each group.
    QCOMPARE(inserted.count(), 1);
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown.append(model.index(row).data(DuplicatesModel::IsHeaderRole).toBool() ? "#" : model.index(row).data(DuplicatesModel::NameRole).toString());
    QCOMPARE(shown, QStringList({"#", "a1", "a2", "#", "b1", "b2", "b3"}));
    // Every file is known to its group: marking leaves the last copy of each.
    QVERIFY(model.setMarked(dir.filePath("a1"), true));
    QVERIFY(!model.setMarked(dir.filePath("a2"), true));
    QVERIFY(model.setMarked(dir.filePath("b3"), true));
    QVERIFY(model.setMarked(dir.filePath("b2"), true));
    QVERIFY(!model.setMarked(dir.filePath("b1"), true));
    // A second scan's rows replace the first's in place, the marks gone.
    model.setRows(DuplicateRows::of(stampGroups({group(dir, {"b1", "b2"}, "bb")})));
    QCOMPARE(resets.count(), 0);
    // The header, b1 and b2. Both files are still on disk from the first scan, so group() only
    // describes them again.
    QCOMPARE(model.rowCount(), 3);
    QVERIFY(model.marked().isEmpty());
}

QTEST_GUILESS_MAIN(TestDuplicatesModel)
#include "tst_duplicatesmodel.moc"
