/*
 * Checks how FileOps behaves when file modes refuse an operation and when batches overlap. Folders
 * set to mode 0555 let no entry be added or removed, and a trash refused that way goes on to the
 * desktop function given to the FileOps constructor, which some tests replace with a lambda. Modes
 * return to 0755 before the checks, because a failed check leaves the test at once and the
 * temporary folder could then not be emptied. The overlap tests use a fixture whose desktop
 * function blocks on a semaphore, so one batch keeps running until the test releases it.
 */
#include "fileops/FileOps.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QThreadPool>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A batch that stays running until the test lets it go: its trash in a read-only folder is
// refused and handed to the desktop's service, which here waits at a gate.
struct HeldBatches
{
    // Members are destroyed in reverse order, so ops goes first, while the gate its function uses
    // and the folder still exist.
    QTemporaryDir dir;
    QSemaphore gate;
    // Takes one permit per call, however many paths the call brings, and then answers each path
    // with an error and no place, so the results match the paths one to one.
    FileOps ops{{}, [this](const QStringList &paths) {
                    gate.acquire();
                    return QList<FileOps::DesktopTrashResult>(paths.size(), {FileOpError{"held back"}, std::nullopt});
                }};

    HeldBatches()
    {
        QVERIFY(QDir().mkpath(path("locked")));
        writeFile(path("locked/held"), "h");
        // The mode drops last: a folder without write permission would not accept the file written
        // just before.
        QVERIFY(setMode(path("locked"), 0555));
    }
    ~HeldBatches()
    {
        gate.release(100); // never leave a worker waiting
        // Has to follow the release, since a worker still blocked at the gate would never finish,
        // and has to precede the end of the fixture, whose gate and folder a running worker still
        // uses.
        QThreadPool::globalInstance()->waitForDone();
        (void)setMode(path("locked"), 0755);
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    FileOp held() const { return FileOp::trash(path("locked/held")); }
};

} // namespace

// Runs as an ordinary user: root ignores file modes.
class TestFileOpsPermissions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void refusedTrashIsAPermissionError();
    void refusedTrashesGoToTheDesktopTogetherAfterTheRest();
    void desktopRefusalIsReportedHonestly();
    void refusedMoveBackReportsItsError();
    void busyLastsUntilTheLastBatchEnds();
    void undoWaitsForTheBatchesOnItsItems();
};

void TestFileOpsPermissions::initTestCase()
{
    // A skip in initTestCase also skips the test functions that would come after it.
    if (!modesBind())
        QSKIP("file modes do not bind root");
}

void TestFileOpsPermissions::refusedTrashIsAPermissionError()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("locked")));
    writeFile(dir.filePath("locked/x.txt"), "x");
    QVERIFY(setMode(dir.filePath("locked"), 0555));
    // The static apply runs one operation with no FileOps object and so no desktop function, which
    // is why the refusal itself comes back as the error.
    const FileOps::Applied applied = FileOps::apply(FileOp::trash(dir.filePath("locked/x.txt")));
    QVERIFY(setMode(dir.filePath("locked"), 0755));
    QVERIFY(applied.error);
    QVERIFY2(isPermissionError(*applied.error), qPrintable(applied.error->message));
    QVERIFY(existsOnDisk(dir.filePath("locked/x.txt")));
    // The counter-case: ENOENT means the item is missing, which must not pass for a refusal.
    QVERIFY(!isPermissionError(FileOpError{"gone", ENOENT}));
}

void TestFileOpsPermissions::refusedTrashesGoToTheDesktopTogetherAfterTheRest()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    QVERIFY(QDir().mkpath(d + "/locked"));
    writeFile(d + "/locked/x", "x");
    writeFile(d + "/locked/y", "y");
    writeFile(d + "/free.txt", "f");
    QVERIFY(setMode(d + "/locked", 0555));
    QList<QStringList> calls;
    // The answers go by position: the first path given is reported as trashed to /trash/x, the
    // second as refused.
    FileOps ops({}, [&](const QStringList &paths) {
        calls.append(paths);
        return QList<FileOps::DesktopTrashResult>{{std::nullopt, QStringLiteral("/trash/x")},
                                                  {FileOpError{"The desktop said no"}, std::nullopt}};
    });
    const OpOutcome outcome = runBatch(ops, {FileOp::trash(d + "/locked/x"), FileOp::trash(d + "/free.txt"),
                                               FileOp::trash(d + "/locked/y")}, "Move 3 Items to Trash");
    QVERIFY(setMode(d + "/locked", 0755));
    // A single call holding both paths shows that refused trashes are gathered. They are first and
    // third in the batch, and free.txt between them never reaches the function.
    QCOMPARE(calls, (QList<QStringList>{{d + "/locked/x", d + "/locked/y"}}));
    QCOMPARE(outcome.done.size(), 2);
    // free.txt was second in the batch but is first in done, because locked/x succeeds only once
    // the desktop has answered.
    QCOMPARE(outcome.done.at(0).first, FileOp::trash(d + "/free.txt"));
    QCOMPARE(outcome.done.at(1).first, FileOp::trash(d + "/locked/x"));
    QCOMPARE(outcome.done.at(1).second, QStringLiteral("/trash/x"));
    QCOMPARE(outcome.failed.size(), 1);
    QCOMPARE(outcome.failed.first().second, QStringLiteral("The desktop said no"));
    // The undo step starts from the place the desktop function returned, here a path that need not
    // exist.
    QCOMPARE(ops.undoStack().last().steps.last(), UndoStep::moveBack("/trash/x", d + "/locked/x"));
}

void TestFileOpsPermissions::desktopRefusalIsReportedHonestly()
{
    if (QStandardPaths::findExecutable("gio").isEmpty())
        QSKIP("gio is not installed");
    QTemporaryDir dir;
    const QString d = dir.path();
    QVERIFY(QDir().mkpath(d + "/Locked.app/Contents"));
    // The parent stays writable; the refusal comes from the item. Linux wants write permission on
    // a folder that moves to another parent, because its ".." entry changes.
    QVERIFY(setMode(d + "/Locked.app", 0555));
    FileOps ops;
    const OpOutcome outcome = runBatch(ops, {FileOp::trash(d + "/Locked.app")}, "trash");
    QVERIFY(setMode(d + "/Locked.app", 0755));
    // gio may not move the folder either: the item stays and the failure carries gio's words.
    if (existsOnDisk(d + "/Locked.app")) {
        QCOMPARE(outcome.failed.size(), 1);
        QVERIFY(!outcome.failed.first().second.isEmpty());
        QVERIFY(ops.lastError().startsWith("Move to Trash "));
    } else {
        QCOMPARE(outcome.done.size(), 1);
        QCOMPARE(outcome.done.first().second, std::nullopt); // gio reports no place
        // Without a known place there is nothing to move back from, so the batch leaves no undo
        // group.
        QVERIFY(ops.undoStack().isEmpty());
    }
}

void TestFileOpsPermissions::refusedMoveBackReportsItsError()
{
    QTemporaryDir dir;
    const QString d = dir.path();
    QVERIFY(QDir().mkpath(d + "/from"));
    writeFile(d + "/from/x.txt", "x");
    FileOps ops;
    runBatch(ops, {FileOp::move(d + "/from/x.txt", d + "/to")}, "Move");
    // The file has already left this folder, so the mode now blocks only its return.
    QVERIFY(setMode(d + "/from", 0555));
    ops.undo();
    // undo() returns before the work is done; qWaitFor keeps the event loop turning until it ends,
    // for 20 seconds at most.
    QVERIFY(QTest::qWaitFor([&] { return !ops.isUndoing(); }, 20000));
    QVERIFY(setMode(d + "/from", 0755));
    QVERIFY2(ops.lastError().startsWith("Undo was incomplete:\nx.txt couldn't be moved: Permission denied"),
             qPrintable(ops.lastError()));
    // A failed undo keeps its group on the stack, and the file stays where the move put it.
    QCOMPARE(ops.undoStack().size(), 1);
    QVERIFY(existsOnDisk(d + "/to/x.txt"));
}

void TestFileOpsPermissions::busyLastsUntilTheLastBatchEnds()
{
    HeldBatches batches;
    QFuture<OpOutcome> slow = batches.ops.run({batches.held()}, "Slow");
    QCOMPARE(batches.ops.busy(), QStringLiteral("Slow"));
    QFuture<OpOutcome> quick = batches.ops.run({FileOp::createFolder(batches.dir.path(), "N")}, "Quick");
    // With two batches running, the status names the one started last.
    QCOMPARE(batches.ops.busy(), QStringLiteral("Quick"));
    QTRY_VERIFY(quick.isFinished());
    // The first batch still runs: the status keeps saying so.
    QCOMPARE(batches.ops.runningBatches(), 1);
    QCOMPARE(batches.ops.busy(), QStringLiteral("Slow"));
    batches.gate.release();
    QTRY_VERIFY(slow.isFinished());
    QCOMPARE(batches.ops.runningBatches(), 0);
    QCOMPARE(batches.ops.busy(), QString());
}

void TestFileOpsPermissions::undoWaitsForTheBatchesOnItsItems()
{
    HeldBatches batches;
    FileOps &ops = batches.ops;
    writeFile(batches.path("a.txt"), "a");
    runBatch(ops, {FileOp::rename(batches.path("a.txt"), "b.txt")}, "Rename");
    runBatch(ops, {FileOp::createFolder(batches.dir.path(), "Elsewhere")}, "New Folder");
    // A batch copies b.txt and then waits: the rename must not be undone under it.
    QFuture<OpOutcome> slow = ops.run({FileOp::copy(batches.path("b.txt"), batches.path("copies")), batches.held()}, "Copy");
    // Once the copy is on disk the batch is known to be under way, so the undo calls below meet a
    // running batch.
    QTRY_VERIFY(existsOnDisk(batches.path("copies/b.txt")));

    // The newest group touches nothing of that batch: it is undone at once.
    ops.undo();
    QTRY_VERIFY(!existsOnDisk(batches.path("Elsewhere")));
    // The rename waits for the batch that still holds b.txt.
    ops.undo();
    QTRY_VERIFY(ops.undoWaitsForBatches());
    QVERIFY(existsOnDisk(batches.path("b.txt")));
    QVERIFY(!existsOnDisk(batches.path("a.txt")));
    QVERIFY(ops.isUndoing());
    // While the undo waits, the status still names the batch it waits for.
    QCOMPARE(ops.busy(), QStringLiteral("Copy"));

    batches.gate.release();
    QTRY_VERIFY(slow.isFinished());
    // The waiting undo goes ahead by itself once the batch ends; no further call to undo() is
    // needed.
    QTRY_VERIFY(!ops.isUndoing());
    QVERIFY(existsOnDisk(batches.path("a.txt")));
    QVERIFY(!existsOnDisk(batches.path("b.txt")));
    // The Copy batch fails at its held trash and may leave a message of its own, so only a message
    // starting with "Undo" counts against the undo.
    QCOMPARE(ops.lastError().startsWith(QStringLiteral("Undo")), false);
    QCOMPARE(ops.busy(), QString());
}

// Provides a QCoreApplication without a GUI, for the event loop that the waits above turn.
QTEST_GUILESS_MAIN(TestFileOpsPermissions)
#include "tst_fileopspermissions.moc"
