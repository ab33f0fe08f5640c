// A pane on a dead network mount: every question to the disk takes long or never returns.
// The main thread only decides and applies answers, so the window keeps responding, which
// the stall watchdog measures; answers that come back after the pane moved on are dropped.
#include "BrowserTestSupport.h"

#include "browser/BrowserCommands.h"
#include "core/DebugTrace.h"
#include "fileops/ActivityLog.h"
#include "platform/Paths.h"

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>

namespace {

// Questions that wait at a gate until the test opens it (a mount that answers again), or
// for three seconds at most: a question asked on the main thread shows as a stall rather
// than hanging the test.
struct Gate
{
    QSemaphore semaphore;
    std::atomic<int> waiting{0};
    void pass()
    {
        ++waiting;
        semaphore.tryAcquire(1, 3000);
        --waiting;
    }
    void open() { semaphore.release(1000); }
};

// The watchdog's stalls that are the window's own: the main thread worked through over
// 100 ms of it, or it lasted over a second. A shorter wait with the main thread idle is a
// loaded machine's wait for a processor; a wait at the dead disk's gate never ends by itself.
QStringList stallLines()
{
    QFile log(Paths::debugLogFile());
    if (!log.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression figures(QStringLiteral("MAIN STALL ([0-9.]+)s \\(busy ([0-9.]+)s\\)"));
    QStringList stalls;
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (!line.contains("MAIN STALL"))
            continue;
        const QString text = QString::fromUtf8(line);
        const QRegularExpressionMatch match = figures.match(text);
        if (match.hasMatch() && match.captured(2).toDouble() <= 0.10 && match.captured(1).toDouble() <= 1.0)
            continue;
        stalls.append(text);
    }
    return stalls;
}

} // namespace

class TestSlowDisk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void windowKeepsRespondingOnADeadMount();
    void trailAnswerForAnOlderTrailIsDropped();
    void selectionAnswerForAnOlderLoadIsDropped();
};

void TestSlowDisk::initTestCase()
{
    // The developer trace with its stall watchdog: "MAIN STALL" when the main thread is
    // held for more than 0.25 s.
    Settings::shared().setLaunchOptions({QStringLiteral("test"), QStringLiteral("-VeltoSnapshot"), QStringLiteral("1")});
    QVERIFY(QDir().mkpath(QFileInfo(Paths::debugLogFile()).path()));
    QVERIFY(traceEnabled());
    startStallWatchdog();
}

void TestSlowDisk::windowKeepsRespondingOnADeadMount()
{
    PaneFixture fixture;
    QTemporaryDir root;
    QVERIFY(QDir().mkpath(root.filePath("sub/inner")));
    QVERIFY(QDir().mkpath(root.filePath("to")));
    writeFile(root.filePath("a.txt"), "a");
    QVERIFY(QFile::link(root.path(), root.filePath("self")));

    Gate gate;
    BrowserServices services = fixture.services(false);
    FileOps engine;
    services.fileOps = &engine;
    auto offs = std::make_shared<PaneHandOffs>();
    QList<std::shared_ptr<TransferJob>> jobs;
    offs->enqueueTransfer = [&jobs](std::shared_ptr<TransferJob> job) { jobs.append(std::move(job)); };
    services.handOffs = offs;
    // The listing of the dead folder never answers; every other question waits at the gate.
    const QString dead = root.filePath("dead");
    QVERIFY(QDir().mkpath(dead));
    services.listFolder = [dead](const QString &folder, bool hidden) {
        if (folder == dead) {
            QPromise<FolderListing> never;
            never.start();
            return never.future();
        }
        return listFolder(folder, hidden);
    };
    services.exists = [&gate](const QString &path, bool follow) {
        gate.pass();
        return follow ? QFileInfo::exists(path) : existsOnDisk(path);
    };
    services.resolvedPath = [&gate](const QString &path) {
        gate.pass();
        const QString canonical = QFileInfo(path).canonicalFilePath();
        return canonical.isEmpty() ? path : canonical;
    };
    services.sameVolume = [&gate](const QString &item, const QString &folder) {
        gate.pass();
        return onSameVolume(item, folder);
    };
    const auto openGate = qScopeGuard([&gate] { gate.open(); });

    fixture.settings->setString(QStringLiteral("viewMode"), QStringLiteral("columns"));
    BrowserState pane(root.path(), services);
    QTRY_COMPARE(pane.allItems().size(), 5);
    const QStringList before = stallLines();

    // Each of these asked the disk on the main thread once; now each question waits at the
    // gate on a worker while the main thread goes on.
    pane.selectInColumn(root.filePath("sub"), 0, false);          // the trail is pruned after the cache lists
    pane.reload(root.filePath("self/a.txt"));                       // selecting through a link
    pane.paste(root.filePath("to"));                                // nothing on the clipboard: beeps
    pane.transfer({root.filePath("a.txt")}, root.filePath("to"), false); // volumes and taken names
    ActivityLog log(root.filePath("activity.jsonl"));
    const int locker = ::open(QFile::encodeName(root.filePath("activity.jsonl")).constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(locker >= 0 && ::flock(locker, LOCK_EX) == 0);
    log.record(ActivityKind::change, QStringLiteral("while another Velto holds the log")); // waits for the lock
    QTRY_VERIFY2(gate.waiting.load() >= 3, qPrintable(QStringLiteral("%1 questions wait").arg(gate.waiting.load())));

    // The window lives on with the disk dead: a timer keeps ticking while the questions
    // wait (the watchdog below tells whether any tick came late).
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(20);
    QTRY_VERIFY2(ticks >= 10, qPrintable(QStringLiteral("%1 ticks").arg(ticks)));
    ticker.stop();

    // When the mount answers again, the answers that still apply land.
    gate.open();
    QTRY_COMPARE(jobs.size(), 1);
    QCOMPARE(jobs.first()->sources(), QStringList{root.filePath("a.txt")});
    QTRY_COMPARE(pane.selection(), QSet<QString>{root.filePath("a.txt")});
    ::flock(locker, LOCK_UN);
    ::close(locker);
    const QFuture<void> written = log.whenWritten();
    QTRY_VERIFY(written.isFinished());
    // A new text file is made on the engine's worker, never by the pane itself.
    pane.newTextFile();
    QTRY_VERIFY(QFileInfo::exists(root.filePath("untitled.txt")));

    // And a folder whose listing never answers: the pane shows it loading, nothing more.
    pane.goTo(dead);
    waitForPendingWork();
    QVERIFY(pane.loading());
    const QStringList stalls = stallLines().mid(before.size());
    QVERIFY2(stalls.isEmpty(), qPrintable(stalls.join(QLatin1Char('\n'))));
}

void TestSlowDisk::trailAnswerForAnOlderTrailIsDropped()
{
    PaneFixture fixture;
    QTemporaryDir root;
    QVERIFY(QDir().mkpath(root.filePath("a")));
    QVERIFY(QDir().mkpath(root.filePath("b")));
    Gate gate;
    BrowserServices services = fixture.services(false);
    std::atomic<bool> asked{false};
    services.exists = [&](const QString &path, bool) {
        asked = true;
        gate.pass();
        return !path.endsWith(QLatin1String("/a")); // a is "gone", but the answer comes too late
    };
    const auto openGate = qScopeGuard([&gate] { gate.open(); });
    fixture.settings->setString(QStringLiteral("viewMode"), QStringLiteral("columns"));
    BrowserState pane(root.path(), services);
    QTRY_COMPARE(pane.allItems().size(), 2);
    pane.selectInColumn(root.filePath("a"), 0, false); // the cache lists a: the trail is checked
    QTRY_VERIFY(asked.load());
    // Meanwhile the person opens b instead; the answer about [a] must not cut [b].
    pane.selectInColumn(root.filePath("b"), 0, false);
    QCOMPARE(pane.columnTrail(), QStringList{root.filePath("b")});
    gate.open();
    waitForPendingWork();
    QCOMPARE(pane.columnTrail(), QStringList{root.filePath("b")});
}

void TestSlowDisk::selectionAnswerForAnOlderLoadIsDropped()
{
    PaneFixture fixture;
    Gate gate;
    BrowserServices services = fixture.services();
    std::atomic<bool> asked{false};
    services.resolvedPath = [&](const QString &path) {
        asked = true;
        gate.pass();
        return path == QLatin1String("/data/link/a") ? QStringLiteral("/data/a") : path;
    };
    const auto openGate = qScopeGuard([&gate] { gate.open(); });
    BrowserState pane(QStringLiteral("/data"), services);
    QTRY_COMPARE(fixture.lister.calls.size(), 1);
    const QList<FileItem> listing{fakeFile(QStringLiteral("/data/a")), fakeFile(QStringLiteral("/data/b"))};
    fixture.lister.finish(0, listing);
    QTRY_VERIFY(!pane.loading());

    // The first load must ask the disk which item the link names; before the answer, a newer
    // load selects b.
    pane.reload(QStringLiteral("/data/link/a"));
    QTRY_COMPARE(fixture.lister.calls.size(), 2);
    fixture.lister.finish(1, listing);
    QTRY_VERIFY(asked.load());
    pane.reload(QStringLiteral("/data/b"));
    QTRY_COMPARE(fixture.lister.calls.size(), 3);
    fixture.lister.finish(2, listing);
    QTRY_COMPARE(pane.selection(), QSet<QString>{QStringLiteral("/data/b")});
    gate.open();
    waitForPendingWork();
    QCOMPARE(pane.selection(), QSet<QString>{QStringLiteral("/data/b")});
    QVERIFY(!pane.wantSelect());
}

QTEST_MAIN(TestSlowDisk)
#include "tst_slowdisk.moc"
