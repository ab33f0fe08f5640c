// The transfer queue: two jobs at a time, newest first, pruning, cancel in every phase,
// what a finished job records (undo group, activity entry, generation, callbacks, sound),
// the progress timer, the checks before queuing, and a real copy through the queue.
#include "TestSupport.h"

#include "transfers/TransferManager.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

// Runs the TransferManager queue with a fake engine that the test holds and releases, and at the
// end once with the real one. QueueFixture turns the manager's outside effects (activity entries,
// beeps, sounds, clock, conflict alert) into plain fields that a test sets or reads. A queued job
// is measured, then its engine runs on a worker thread, and the result comes back through the
// event loop, which is why the tests wait with QTRY macros. The released flag decides when engines
// return, so it has to be set to the wanted value before a job is queued or waited for.
Q_DECLARE_METATYPE(TransferJob::Conflict)
Q_DECLARE_METATYPE(std::optional<TransferJob::Conflict>)

namespace {

// One activity entry as the manager reported it. The callback's last argument, a bool, is not
// kept.
struct Entry
{
    QString kind, title, detail;
    QStringList paths;
};

// An engine the test holds: it runs until released or cancelled, noting one finished item
// with its undo step first, and returns what the test set.
struct FakeEngine
{
    // Both are atomic because worker threads use them while the test thread reads or sets them,
    // and two runs can share this engine at the same time.
    std::atomic<int> calls{0};
    std::atomic<bool> released{false};
    // This and withUndo are plain values that a run reads at its end. Set them before a job is
    // queued or after it has ended, not while one is running.
    std::optional<QString> error;
    bool withUndo = true;

    TransferOutcome run(const QStringList &sources, TransferControl &control)
    {
        // Counted before anything else, so a test that sees the count knows the engine was
        // entered, but not yet that the ten bytes were reported.
        ++calls;
        control.finishItem(10, 1);
        while (!released && !control.isCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // A cancelled run leaves the loop the same way as a released one and still returns its
        // created item and undo step. Nothing in the outcome says it was cancelled.
        TransferOutcome outcome;
        outcome.created = {sources.value(0) + QStringLiteral(".made")};
        if (withUndo)
            outcome.undo = {UndoStep::removeCreated(outcome.created.first())};
        outcome.error = error;
        return outcome;
    }
};

struct QueueFixture
{
    // The order of the members matters. The manager comes last because it takes ops by reference
    // and its callback writes to entries; it is therefore built after them and destroyed before
    // them.
    QTemporaryDir root;
    FileOps ops;
    QList<Entry> entries;
    QStringList sounds;
    int beeps = 0;
    // Time stands still unless a test moves this value, so durations are exact however slowly the
    // test runs.
    QDateTime clock = QDateTime::currentDateTime();
    // Stands for the user's choice in the conflict alert; no value means Cancel.
    std::optional<TransferJob::Conflict> answer;
    QStringList asked;
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    // This callback and the hooks capture the fixture's address, so a fixture has to stay where it
    // was built.
    TransferManager manager{ops, [this](const QString &kind, const QString &title, const QString &detail,
                                        const QStringList &paths, bool) { entries.append({kind, title, detail, paths}); }};

    explicit QueueFixture(bool fake = true)
    {
        TransferManager::Hooks hooks;
        hooks.beep = [this] { ++beeps; };
        hooks.playSound = [this](const QString &name) { sounds.append(name); };
        hooks.now = [this] { return clock; };
        // Notes which items the alert was asked about, then answers with the preset choice. If the
        // alert is never asked, the noted list stays empty.
        hooks.askConflict = [this](const QStringList &taken, const QString &) {
            asked = taken;
            return answer;
        };
        manager.setHooks(hooks);
        if (fake) {
            // Starts from the manager's current engines and replaces one of them, so the others
            // stay as they are.
            TransferManager::Engines engines = manager.engines();
            // The closure takes its own share of the engine instead of reaching it through the
            // fixture.
            engines.copyOrMove = [engine = engine](const QStringList &sources, const QString &, bool,
                                                   TransferJob::Conflict, TransferControl &control) {
                return engine->run(sources, control);
            };
            manager.setEngines(engines);
        }
        writeFile(path("src.txt"), "source");
    }
    ~QueueFixture()
    {
        // Runs also when a failed check ends a test early. Held engines must be let go and their
        // jobs ended while the members still exist, or the finish would reach into a destroyed
        // fixture.
        engine->released = true;
        QTRY_VERIFY(manager.pendingJobs().isEmpty());
    }

    QString path(const QString &name) const { return root.path() + '/' + name; }

    // Makes a job without queuing it, so a test can attach callbacks first. An empty list means
    // the default src.txt, so this helper cannot make a job with no sources.
    std::shared_ptr<TransferJob> job(const QStringList &sources = {}, TransferJob::Kind kind = TransferJob::Kind::copy)
    {
        return std::make_shared<TransferJob>(kind, sources.isEmpty() ? QStringList{path("src.txt")} : sources,
                                             path("dst"), QStringLiteral("dst"));
    }
    // The returned pointer keeps the job alive for the test even after the manager has dropped it
    // from its list.
    std::shared_ptr<TransferJob> enqueue(const QStringList &sources = {})
    {
        auto made = job(sources);
        manager.enqueue(made);
        return made;
    }
};

// A free function, so that std::all_of can take it as its predicate.
bool ended(const std::shared_ptr<TransferJob> &job)
{
    return job->isFinished();
}

} // namespace

class TestTransferManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsTwoOldestThenTheNext();
    void keepsThirtyFinishedJobs();
    void cancelsAQueuedJobAtOnce();
    void cancelWhileMeasuringSkipsTheEngine();
    void cancelWakesAPausedEngineAndKeepsItsUndo();
    void endings_data();
    void endings();
    void activityListsCreatedThenTwentySources();
    void clearKeepsPendingJobs();
    void timerRunsOnlyWhileActive();
    void transferItems_data();
    void transferItems();
    void queuedCopyReallyCopies();
};

void TestTransferManager::startsTwoOldestThenTheNext()
{
    QueueFixture f;
    auto first = f.enqueue();
    auto second = f.enqueue();
    auto third = f.enqueue();
    QCOMPARE(f.manager.jobs(), (QList<std::shared_ptr<TransferJob>>{third, second, first}));
    // Checked with no wait: enqueue itself starts a job when one of the two places is free.
    QVERIFY(first->isActive());
    QVERIFY(second->isActive());
    QCOMPARE(third->phase(), TransferJob::Phase(TransferJob::Phase::queued));
    QTRY_COMPARE(f.engine->calls.load(), 2);
    // Lets outstanding work settle first, so the next check shows that the third job is held back
    // and not merely slow to start.
    waitForPendingWork();
    QCOMPARE(third->phase(), TransferJob::Phase(TransferJob::Phase::queued));
    // Pending covers running and queued jobs alike: two active and one waiting.
    QCOMPARE(f.manager.pendingJobs().size(), 3);
    f.manager.cancel(*first);
    QTRY_VERIFY(ended(first));
    // The finish of one job starts the next queued one.
    QVERIFY(third->isActive());
    QTRY_COMPARE(f.engine->calls.load(), 3);
}

void TestTransferManager::keepsThirtyFinishedJobs()
{
    QueueFixture f;
    // Released beforehand, so each job ends as soon as its engine is entered.
    f.engine->released = true;
    QList<std::shared_ptr<TransferJob>> made;
    for (int i = 0; i < 30; ++i)
        made.append(f.enqueue());
    QTRY_VERIFY(std::all_of(made.cbegin(), made.cend(), ended));
    // At this enqueue exactly thirty jobs are finished, so nothing is dropped yet.
    auto thirtyFirst = f.enqueue();
    QTRY_VERIFY(ended(thirtyFirst));
    QCOMPARE(f.manager.jobs().size(), 31); // pruned only at the next enqueue
    // Holds the next job in its engine, so it cannot finish and change the count being checked.
    f.engine->released = false;
    auto running = f.enqueue();
    // Thirty-one finished jobs were there; the oldest goes and thirty stay, and the running one
    // makes 31 again.
    QCOMPARE(f.manager.jobs().size(), 31);
    QVERIFY(!f.manager.jobs().contains(made.first()));
    QCOMPARE(f.manager.jobs().first(), running);
    f.engine->released = true;
}

void TestTransferManager::cancelsAQueuedJobAtOnce()
{
    QueueFixture f;
    // These two take both places, so the job under test has to wait in the queue.
    f.enqueue();
    f.enqueue();
    auto queued = f.job();
    int finishes = 0;
    bool done = false;
    queued->onFinish = [&] { ++finishes; };
    queued->onDone = [&](const QStringList &) { done = true; };
    f.manager.enqueue(queued);
    // Both counters are read just before the cancel, so that later differences belong to what
    // follows.
    const int tick = f.manager.uiTick();
    const qint64 generation = f.ops.generation();
    f.manager.cancel(*queued);
    // No wait is needed: a queued job has no worker to hear from, so cancel ends it and calls
    // onFinish before returning.
    QCOMPARE(queued->phase(), TransferJob::Phase(TransferJob::Phase::cancelled));
    QCOMPARE(finishes, 1);
    QVERIFY(f.manager.uiTick() > tick);
    f.engine->released = true;
    QTRY_VERIFY(f.manager.pendingJobs().isEmpty());
    // A cancelled job gets onFinish but not onDone.
    QVERIFY(!done);
    // It never started, so it has neither date, and it adds no activity entry.
    QVERIFY(!queued->started());
    QVERIFY(!queued->finished());
    QCOMPARE(f.engine->calls.load(), 2);
    QCOMPARE(f.entries.size(), 2); // the two that ran
    // Each of the two jobs that ran raises the generation by one; the cancelled one adds nothing.
    QCOMPARE(f.ops.generation(), generation + 2);
}

void TestTransferManager::cancelWhileMeasuringSkipsTheEngine()
{
    QueueFixture f;
    auto job = f.enqueue();
    // The event loop has not run since enqueue, so the measured result cannot have been handled
    // yet. The cancel is certain to land in the preparing phase.
    QCOMPARE(job->phase(), TransferJob::Phase(TransferJob::Phase::preparing));
    f.manager.cancel(*job);
    QTRY_VERIFY(ended(job));
    QCOMPARE(job->phase(), TransferJob::Phase(TransferJob::Phase::cancelled));
    QCOMPARE(f.engine->calls.load(), 0);
    // Unlike a job cancelled in the queue, this one had started, so it leaves an entry, filed
    // under the failed kind.
    QCOMPARE(f.entries.size(), 1);
    QCOMPARE(f.entries.first().kind, QStringLiteral("transfer-failed"));
    QCOMPARE(f.entries.first().detail, QStringLiteral("Stopped"));
    QCOMPARE(f.entries.first().title, QString::fromUtf8("Stopped copying “src.txt” to dst"));
    // The engine never ran, so there is nothing to undo.
    QVERIFY(f.ops.undoStack().isEmpty());
}

void TestTransferManager::cancelWakesAPausedEngineAndKeepsItsUndo()
{
    QueueFixture f;
    auto job = f.enqueue();
    job->togglePause();
    QTRY_COMPARE(f.engine->calls.load(), 1);
    QVERIFY(job->control()->isPaused());
    f.manager.cancel(*job);
    // Cancel lifts the pause in the control, since an engine waiting there would otherwise never
    // notice that it should stop.
    QVERIFY(!job->control()->isPaused());
    QVERIFY(job->isPaused()); // the job's own flag keeps its value
    QTRY_VERIFY(ended(job));
    QCOMPARE(job->phase(), TransferJob::Phase(TransferJob::Phase::cancelled));
    // What was made before the stop can still be undone: the steps returned by the cancelled run
    // become one undo group.
    QCOMPARE(f.ops.undoStack().size(), 1);
    QCOMPARE(f.ops.undoTitle(), QStringLiteral("Undo Copy"));
    QCOMPARE(job->created(), QStringList{f.path("src.txt.made")});
}

// How a job ends and what that records: the phase, the entry, the undo group, the sound
// after more than 4 seconds of a success, and the callbacks.
void TestTransferManager::endings_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("withUndo");
    // How far the fixture's clock moves while the engine is held.
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<bool>("doneCalled");
    // Exactly 4 s is not more than 4, so no sound; the next row, at 5 s, is the first to play it.
    QTest::newRow("done quickly") << QString() << true << 4 << "transfer" << false << true;
    QTest::newRow("done after a while") << QString() << true << 5 << "transfer" << true << true;
    QTest::newRow("done without steps") << QString() << false << 1 << "transfer" << false << true;
    // Ten seconds would be long enough for the sound, but a failure stays silent. Its undo steps
    // are kept all the same.
    QTest::newRow("failed") << "a.txt no longer exists" << true << 10 << "transfer-failed" << false << false;
}

void TestTransferManager::endings()
{
    QFETCH(QString, error);
    QFETCH(bool, withUndo);
    QFETCH(int, seconds);
    QFETCH(QString, kind);
    QFETCH(bool, sound);
    QFETCH(bool, doneCalled);
    QueueFixture f;
    // An empty column leaves the engine's error without a value, which is what makes the run a
    // success. An empty string set as the error would be a different case.
    if (!error.isEmpty())
        f.engine->error = error;
    f.engine->withUndo = withUndo;
    auto job = f.job();
    QStringList doneWith;
    QStringList order;
    job->onDone = [&](const QStringList &created) {
        doneWith = created;
        order.append(QStringLiteral("done"));
    };
    job->onFinish = [&] { order.append(QStringLiteral("finish")); };
    f.manager.enqueue(job);
    // The job took its start time from the clock before its engine was entered. Moving the clock
    // earlier could shift the start as well and shorten the duration.
    QTRY_COMPARE(f.engine->calls.load(), 1);
    f.clock = f.clock.addSecs(seconds);
    const qint64 generation = f.ops.generation();
    f.engine->released = true;
    QTRY_VERIFY(ended(job));
    QCOMPARE(job->phase().which, error.isEmpty() ? TransferJob::Phase::done : TransferJob::Phase::failed);
    QCOMPARE(job->phase().message, error);
    QCOMPARE(f.sounds, sound ? QStringList{"complete"} : QStringList());
    QCOMPARE(f.entries.size(), 1);
    QCOMPARE(f.entries.first().kind, kind);
    QCOMPARE(f.entries.first().detail, job->statusText());
    QCOMPARE(f.ops.undoStack().size(), withUndo ? 1 : 0);
    // A failed run raises the generation too, since it may have changed files before it stopped.
    QCOMPARE(f.ops.generation(), generation + 1);
    // On success onDone comes before onFinish; after a failure onFinish comes alone.
    const QStringList expectedOrder = doneCalled ? QStringList{"done", "finish"} : QStringList{"finish"};
    QCOMPARE(order, expectedOrder);
    if (doneCalled)
        QCOMPARE(doneWith, job->created());
    // An ended job must not go on showing its last speed.
    QCOMPARE(job->speed(), 0.0);
    QCOMPARE(job->doneBytes(), qint64(10)); // sampled a last time
}

void TestTransferManager::activityListsCreatedThenTwentySources()
{
    QueueFixture f;
    f.engine->released = true;
    QStringList sources;
    // These files are never written to disk. The fake engine only builds a name from the first
    // one.
    for (int i = 0; i < 25; ++i)
        sources.append(f.path(QStringLiteral("s%1").arg(i)));
    auto job = f.enqueue(sources);
    QTRY_VERIFY(ended(job));
    // One created item and the first 20 of 25 sources make 21 paths. The title below still counts
    // all 25.
    QCOMPARE(f.entries.first().paths, QStringList{f.path("s0.made")} + sources.mid(0, 20));
    QCOMPARE(f.entries.first().title, QStringLiteral("Copied 25 items to dst"));
}

void TestTransferManager::clearKeepsPendingJobs()
{
    QueueFixture f;
    auto failed = f.job();
    f.engine->error = QStringLiteral("no");
    f.engine->released = true;
    f.manager.enqueue(failed);
    QTRY_VERIFY(ended(failed));
    // Cleared only after the failed job has ended; otherwise the next job would fail as well.
    f.engine->error.reset();
    auto done = f.enqueue();
    QTRY_VERIFY(ended(done));
    f.engine->released = false;
    // The next two jobs fill both places, and the two after them wait, so the one cancelled below
    // ends at once.
    auto running = f.enqueue();
    auto other = f.enqueue();
    auto queued = f.enqueue();
    auto cancelled = f.enqueue();
    f.manager.cancel(*cancelled);
    f.manager.clearFinished();
    // The failed, the done and the cancelled job are gone; the running and waiting ones keep their
    // order, newest first.
    QCOMPARE(f.manager.jobs(), (QList<std::shared_ptr<TransferJob>>{queued, other, running}));
}

void TestTransferManager::timerRunsOnlyWhileActive()
{
    QueueFixture f;
    QVERIFY(!f.manager.isTicking());
    auto job = f.enqueue();
    QVERIFY(f.manager.isTicking());
    QTRY_COMPARE(f.engine->calls.load(), 1);
    const int tick = f.manager.uiTick();
    // Asks for at least two more ticks, so a single change of the counter for another reason is
    // not enough.
    QTRY_VERIFY(f.manager.uiTick() > tick + 1); // ticks while it runs
    QTRY_COMPARE(job->doneBytes(), qint64(10)); // and samples the running job
    f.engine->released = true;
    QTRY_VERIFY(ended(job));
    // Waited for, because the timer may stop a little later than the job ends.
    QTRY_VERIFY(!f.manager.isTicking());
    f.engine->released = false;
    // A stopped timer has to start again for the next job.
    f.enqueue();
    QVERIFY(f.manager.isTicking());
}

// The checks before queuing: which items may go, when the alert is asked and what a beep
// means.
void TestTransferManager::transferItems_data()
{
    // Items, folders and expected lists are written relative to the fixture's folder; the test
    // makes them absolute.
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("isMove");
    QTest::addColumn<std::optional<TransferJob::Conflict>>("policy");
    QTest::addColumn<std::optional<TransferJob::Conflict>>("answer");
    QTest::addColumn<bool>("queued");
    QTest::addColumn<int>("beeps");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<TransferJob::Conflict>("conflict");

    using C = TransferJob::Conflict;
    // As a policy this means none was given, so the alert may be asked; as an answer it means
    // Cancel.
    const std::optional<C> none;
    QTest::newRow("a folder into itself") << QStringList{"b"} << "b" << false << none << none << false << 1
                                          << QStringList() << QStringList() << C::keepBoth;
    QTest::newRow("a folder into its subfolder") << QStringList{"b"} << "b/sub" << false << none << none << false << 1
                                                 << QStringList() << QStringList() << C::keepBoth;
    QTest::newRow("a move to where it is") << QStringList{"b/x.txt"} << "b" << true << none << none << false << 1
                                           << QStringList() << QStringList() << C::keepBoth;
    // The two paths share their first letters, so a bare prefix test would wrongly refuse this
    // move. Only a whole path component makes a subfolder.
    QTest::newRow("b into b2 is no subfolder") << QStringList{"b"} << "b2" << true << none << none << true << 0
                                               << QStringList() << QStringList{"b"} << C::keepBoth;
    // The name is taken by the item itself. Keeping both is the only sensible result, so the alert
    // stays closed.
    QTest::newRow("a copy into its own folder asks nothing")
        << QStringList{"b/x.txt"} << "b" << false << none << none << true << 0 << QStringList() << QStringList{"b/x.txt"}
        << C::keepBoth;
    // The file goes along with its folder and the second "b" is a repeat, so one source remains.
    QTest::newRow("topmost items only") << QStringList{"b", "b/x.txt", "b"} << "b2" << false << none << none << true << 0
                                        << QStringList() << QStringList{"b"} << C::keepBoth;
    // The alert lists only the item whose name exists in b, yet both items are queued and the
    // answer becomes the policy of the whole job.
    QTest::newRow("a taken name asks") << QStringList{"b2/x.txt", "y.txt"} << "b" << false << none << std::optional(C::skip)
                                       << true << 0 << QStringList{"b2/x.txt"} << QStringList{"b2/x.txt", "y.txt"}
                                       << C::skip;
    // Cancel is the user's own choice, so it gives no beep, unlike a refused transfer.
    QTest::newRow("Cancel in the alert queues nothing")
        << QStringList{"b2/x.txt"} << "b" << false << none << none << false << 0 << QStringList{"b2/x.txt"}
        << QStringList() << C::keepBoth;
    QTest::newRow("a given policy never asks") << QStringList{"b2/x.txt"} << "b" << false << std::optional(C::replace)
                                               << none << true << 0 << QStringList() << QStringList{"b2/x.txt"}
                                               << C::replace;
    QTest::newRow("nothing given, no beep") << QStringList() << "b" << false << none << none << false << 0
                                            << QStringList() << QStringList() << C::keepBoth;
}

void TestTransferManager::transferItems()
{
    QFETCH(QStringList, items);
    QFETCH(QString, folder);
    QFETCH(bool, isMove);
    QFETCH(std::optional<TransferJob::Conflict>, policy);
    QFETCH(std::optional<TransferJob::Conflict>, answer);
    QFETCH(bool, queued);
    QFETCH(int, beeps);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, sources);
    QFETCH(TransferJob::Conflict, conflict);
    QueueFixture f;
    writeFile(f.path("b/x.txt"), "x");
    writeFile(f.path("b2/x.txt"), "x2");
    writeFile(f.path("y.txt"), "y");
    QVERIFY(QDir().mkpath(f.path("b/sub")));
    f.answer = answer;
    // Keeps the order, and turns an empty list into an empty list, which the rows that queue
    // nothing rely on.
    auto absolute = [&](const QStringList &names) {
        QStringList result;
        for (const QString &name : names)
            result.append(f.path(name));
        return result;
    };
    // The result tells whether a job was queued, and the size of the job list below has to agree
    // with it.
    QCOMPARE(f.manager.transferItems(absolute(items), f.path(folder), isMove, policy), queued);
    QCOMPARE(f.beeps, beeps);
    QCOMPARE(f.asked, absolute(asked));
    QCOMPARE(f.manager.jobs().size(), queued ? 1 : 0);
    if (queued) {
        const std::shared_ptr<TransferJob> job = f.manager.jobs().first();
        QCOMPARE(job->sources(), absolute(sources));
        QCOMPARE(job->conflict, conflict);
        QCOMPARE(job->kind().which, isMove ? TransferJob::Kind::move : TransferJob::Kind::copy);
        QCOMPARE(job->destName(), itemName(folder));
    }
}

// The real engine behind the queue: the copy lands, the job counts what it measured, the
// callbacks get the created items, and Undo Copy removes them again.
void TestTransferManager::queuedCopyReallyCopies()
{
    // Without the fake, the manager keeps the engines it was built with, and real files are
    // copied.
    QueueFixture f(false);
    // 3,000,000 bytes here and the 3 bytes of "why" give the total of 3,000,003 in two files.
    writeFile(f.path("T/src/sub/x.bin"), QByteArray(3'000'000, 'x'));
    writeFile(f.path("T/src/y.txt"), "why");
    QStringList created;
    QVERIFY(f.manager.transferItems({f.path("T/src")}, f.path("T/queue"), false, std::nullopt,
                                    [&](const QStringList &items) { created = items; }));
    // Fetched before the event loop runs, so the job is followed from its start.
    const std::shared_ptr<TransferJob> job = f.manager.jobs().first();
    QTRY_VERIFY_WITH_TIMEOUT(ended(job), 20'000);
    QCOMPARE(job->phase(), TransferJob::Phase(TransferJob::Phase::done));
    QCOMPARE(created, QStringList{f.path("T/queue/src")});
    QCOMPARE(job->totalBytes(), qint64(3'000'003));
    QCOMPARE(job->totalFiles(), 2);
    // Progress reported by the engine must add up to exactly what was measured beforehand.
    QCOMPARE(job->doneBytes(), job->totalBytes());
    QCOMPARE(job->doneFiles(), 2);
    QCOMPARE(QFileInfo(f.path("T/queue/src/sub/x.bin")).size(), qint64(3'000'000));
    QCOMPARE(f.ops.undoTitle(), QStringLiteral("Undo Copy"));
    QCOMPARE(f.entries.first().kind, QStringLiteral("transfer"));
    f.ops.undo();
    // Waited for, so the check also holds when the removal ends after undo() has returned. The
    // source must survive it.
    QTRY_VERIFY(!existsOnDisk(f.path("T/queue/src")));
    QVERIFY(existsOnDisk(f.path("T/src/sub/x.bin")));
}

QTEST_GUILESS_MAIN(TestTransferManager)
#include "tst_transfermanager.moc"
