/*
 * Runs folder watching against real temporary folders. Each test that expects a watcher hands a
 * Probe's handler to FolderWatcher::watch, changes the disk and then waits in a QTRY_ macro, which
 * runs the event loop so that reports can arrive. The handler holds a pointer to its Probe, so the
 * Probe is declared before the watcher and is destroyed after it. Silence is tested against a
 * control folder that does report, and refusal by the empty result of watch.
 */
#include "core/FolderWatcher.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtConcurrentRun>

namespace {

// Counts handler calls and notes whether every one came on the main thread.
struct Probe
{
    int calls = 0;
    bool offMainThread = false;
    std::function<void()> handler()
    {
        return [this] {
            ++calls;
            // Once set, the flag stays set: a single call on another thread marks the whole run,
            // however many correct calls follow.
            offMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
        };
    }
};

} // namespace

class TestFolderWatcher : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void changesMadeOnAnotherThreadAreReportedOnTheMainThread();
    void followsItsFolderThroughARenameAndReportsDeletion();
    void deepChangesAndDroppedWatchersStaySilent();
    void noWatcherForWhatCannotBeWatched_data();
    void noWatcherForWhatCannotBeWatched();
};

void TestFolderWatcher::changesMadeOnAnotherThreadAreReportedOnTheMainThread()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Probe probe;
    const auto watcher = FolderWatcher::watch(dir.path(), probe.handler());
    QVERIFY(watcher);

    const QString file = dir.filePath(QStringLiteral("from-worker.txt"));
    QFuture<bool> made = QtConcurrent::run([file] { return QFile(file).open(QIODevice::WriteOnly); });
    // Blocks without running the event loop, so the file exists before the main thread starts to
    // wait for the report.
    made.waitForFinished();
    QVERIFY(made.result());
    QTRY_VERIFY(probe.calls >= 1);
    QVERIFY(!probe.offMainThread);
}

void TestFolderWatcher::followsItsFolderThroughARenameAndReportsDeletion()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString before = dir.filePath(QStringLiteral("before"));
    const QString after = dir.filePath(QStringLiteral("elsewhere/after"));
    QVERIFY(QDir().mkpath(before));
    // A rename does not create missing parent folders, so the target's parent has to exist first.
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
    Probe probe;
    const auto watcher = FolderWatcher::watch(before, probe.handler());
    QVERIFY(watcher);

    // Moved into another folder under a new name: reported, and still watched.
    QVERIFY(QDir().rename(before, after));
    QTRY_VERIFY(probe.calls >= 1);
    // Counts only grow, so each further step notes the present count and waits for it to be
    // exceeded.
    int seen = probe.calls;
    touch(after + QStringLiteral("/inside.txt"));
    QTRY_VERIFY(probe.calls > seen);

    // Deleting the folder is reported too.
    seen = probe.calls;
    // rmdir removes only an empty folder, so the file goes first. Its own report is awaited before
    // the count for the folder's deletion is taken.
    QVERIFY(QFile::remove(after + QStringLiteral("/inside.txt")));
    QTRY_VERIFY(probe.calls > seen);
    seen = probe.calls;
    QVERIFY(QDir().rmdir(after));
    QTRY_VERIFY(probe.calls > seen);
    QVERIFY(!probe.offMainThread);
}

void TestFolderWatcher::deepChangesAndDroppedWatchersStaySilent()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString watched = dir.filePath(QStringLiteral("watched"));
    const QString dropped = dir.filePath(QStringLiteral("dropped"));
    const QString control = dir.filePath(QStringLiteral("control"));
    // Creating "watched/sub" also creates "watched" itself.
    for (const QString &folder : QStringList{watched + QStringLiteral("/sub"), dropped, control})
        QVERIFY(QDir().mkpath(folder));

    Probe watchedProbe, droppedProbe, controlProbe;
    const auto watchedWatcher = FolderWatcher::watch(watched, watchedProbe.handler());
    auto droppedWatcher = FolderWatcher::watch(dropped, droppedProbe.handler());
    const auto controlWatcher = FolderWatcher::watch(control, controlProbe.handler());
    QVERIFY(watchedWatcher && droppedWatcher && controlWatcher);
    // Dropped before any file is touched, so a call to its handler below could only come from a
    // watcher that outlived its owner.
    droppedWatcher.reset();

    // One descriptor delivers events in order: once the control folder's change has
    // arrived, anything the other two changes caused would have arrived as well.
    touch(watched + QStringLiteral("/sub/deep.txt"));
    touch(dropped + QStringLiteral("/ignored.txt"));
    touch(control + QStringLiteral("/marker.txt"));
    QTRY_VERIFY(controlProbe.calls >= 1);
    QCoreApplication::processEvents();
    QCOMPARE(watchedProbe.calls, 0);
    QCOMPARE(droppedProbe.calls, 0);
}

void TestFolderWatcher::noWatcherForWhatCannotBeWatched_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("missing folder") << QStringLiteral("missing");
    QTest::newRow("a file") << QStringLiteral("file.txt");
}

void TestFolderWatcher::noWatcherForWhatCannotBeWatched()
{
    QFETCH(QString, relative);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Made for both rows: one asks for this file, the other for a neighbour that does not exist.
    touch(dir.filePath(QStringLiteral("file.txt")));
    Probe probe;
    QVERIFY(!FolderWatcher::watch(dir.filePath(relative), probe.handler()));
}

// Creates a QCoreApplication, which Probe needs to know the main thread and the waits need for
// their event loop.
QTEST_GUILESS_MAIN(TestFolderWatcher)
#include "tst_folderwatcher.moc"
