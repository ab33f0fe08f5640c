// The transfers button and panel offscreen: the button's symbol and tooltip by queue state,
// the panel's empty state, its rows by phase and the Clear button.
#include "TestSupport.h"

#include "browser/BrowserState.h"
#include "transfers/TransferManager.h"
#include "window/TransferRow.h"
#include "window/TransfersButton.h"
#include "window/TransfersPanel.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <thread>

namespace {

// A queue whose engines run until the test lets them go; a job whose source path ends in
// "fail" fails.
struct ViewFixture
{
    // Members are destroyed in reverse order, so the manager goes before the FileOps it was built
    // on, and the folder goes last.
    QTemporaryDir root;
    FileOps ops;
    TransferManager manager{ops};
    // Shared with the engine function, which keeps its own reference and can read the flag without
    // reaching into the fixture.
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);

    // Only copyOrMove is replaced; the manager's other engines stay as they were. This happens
    // before any job is queued, so no job reaches the real copy.
    ViewFixture()
    {
        TransferManager::Engines engines = manager.engines();
        engines.copyOrMove = [released = released](const QStringList &sources, const QString &, bool,
                                                   TransferJob::Conflict, TransferControl &control) {
            // Reports a name and one finished item before waiting, so a running job already has
            // progress for its row to show.
            control.beginItem(QStringLiteral("current.bin"));
            control.finishItem(10, 1);
            // Holds the job in its running phase until the test releases it. Checking for
            // cancellation as well lets a stopped job end without the release.
            while (!*released && !control.isCancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            TransferOutcome outcome;
            // The first source alone decides the outcome: a path ending in "fail" gives an error,
            // one ending in "nothing" gives neither error nor created items, and any other reports
            // its sources as created.
            if (sources.first().endsWith(QLatin1String("fail")))
                outcome.error = QStringLiteral("fail no longer exists");
            else if (!sources.first().endsWith(QLatin1String("nothing")))
                outcome.created = sources;
            return outcome;
        };
        manager.setEngines(engines);
    }
    // Releases the engines and waits for the queue to drain, so no job is still running when the
    // manager is destroyed. QTRY_VERIFY keeps events flowing meanwhile.
    ~ViewFixture()
    {
        *released = true;
        QTRY_VERIFY(manager.pendingJobs().isEmpty());
    }

    // The sources are only names under the temporary folder. No files are created for them, as the
    // replaced engine doesn't open them.
    std::shared_ptr<TransferJob> enqueue(const QStringList &names)
    {
        QStringList sources;
        for (const QString &name : names)
            sources.append(root.path() + '/' + name);
        auto job = std::make_shared<TransferJob>(TransferJob::Kind::copy, sources, root.path() + "/dst",
                                                 QStringLiteral("Documents"));
        manager.enqueue(job);
        return job;
    }
    // Lets all pending jobs end, then holds back later ones again. The flag is reset only once the
    // queue is empty; sooner, an engine that hadn't yet looked at it would keep waiting.
    void finishAll()
    {
        *released = true;
        QTRY_VERIFY(manager.pendingJobs().isEmpty());
        *released = false;
    }
};

} // namespace

// Each test builds its own fixture and puts a view on its manager. Jobs are then queued, held and
// released through the fixture, while the test reads the view's widgets. Most checks follow
// directly after a change, so the views have to update at once; the QTRY checks cover what needs
// the event loop or an engine's thread.
class TestTransferViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buttonFollowsTheQueue();
    void buttonOpensThePanelThroughTheFlag();
    void panelShowsEmptyStateThenRows();
    void rowsShowWhatEachPhaseAllows();
    void clearRemovesFinishedRows();
};

void TestTransferViews::buttonFollowsTheQueue()
{
    ViewFixture f;
    BrowserState state(f.root.path());
    TransfersButton button(state, f.manager);
    QCOMPARE(button.symbolName(), QStringLiteral("velto-transfers"));
    QCOMPARE(button.toolTip(), QStringLiteral("Transfers"));

    f.enqueue({"fail"});
    // The symbol is checked while the engine is held, so the ring can't already have given way to
    // the result.
    QCOMPARE(button.symbolName(), QStringLiteral("ring"));
    QCOMPARE(button.toolTip(), QStringLiteral("1 transfer in progress"));
    f.finishAll();
    // A failure shows in the symbol alone; the tooltip goes back to its idle text.
    QCOMPARE(button.symbolName(), QStringLiteral("velto-transfers-failed"));
    QCOMPARE(button.toolTip(), QStringLiteral("Transfers"));

    // Pending work wins over the failed symbol; two pending read in the plural.
    f.enqueue({"a"});
    f.enqueue({"b"});
    QCOMPARE(button.symbolName(), QStringLiteral("ring"));
    QCOMPARE(button.toolTip(), QStringLiteral("2 transfers in progress"));
    QCOMPARE(f.manager.overallFraction(), 0.0);
    f.finishAll();
    // Clearing also forgets the earlier failure, so the next job alone decides between the done
    // and failed symbols.
    f.manager.clearFinished();
    QCOMPARE(button.symbolName(), QStringLiteral("velto-transfers"));
    f.enqueue({"c"});
    f.finishAll();
    QCOMPARE(button.symbolName(), QStringLiteral("velto-transfers-done"));
}

void TestTransferViews::buttonOpensThePanelThroughTheFlag()
{
    ViewFixture f;
    BrowserState state(f.root.path());
    QWidget window;
    // The window owns the button, which therefore needs no deletion here.
    auto *button = new TransfersButton(state, f.manager, &window);
    window.resize(300, 80);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!button->panel());
    button->click();
    // The click sets the flag at once, while the panel is waited for because it may appear only
    // after events have run.
    QVERIFY(state.showTransfers());
    QTRY_VERIFY(button->panel());
    QVERIFY(button->panel()->emptyState()->isVisible());
    // The panel hangs under its button, also when the window learns its place only later.
    const auto hangsUnder = [button] {
        // The distance from the button's lower edge to the popup's top, both in screen
        // coordinates. A range of 0 to 4 pixels allows a small gap but no overlap.
        const int gap = button->panel()->window()->pos().y() - button->mapToGlobal(QPoint(0, button->height())).y();
        return gap >= 0 && gap <= 4;
    };
    QVERIFY(hangsUnder());
    // Moving the window after the panel is open must take the panel along.
    window.move(window.pos() + QPoint(40, 120));
    QTRY_VERIFY(hangsUnder());
    // Closing the popup by any means clears the flag.
    button->panel()->window()->hide();
    QVERIFY(!state.showTransfers());
    // A command that queues a transfer opens it by setting the flag.
    state.setShowTransfers(true);
    QTRY_VERIFY(button->panel());
    // The flag works in both directions: clearing it also removes the panel.
    state.setShowTransfers(false);
    QTRY_VERIFY(!button->panel());
}

void TestTransferViews::panelShowsEmptyStateThenRows()
{
    ViewFixture f;
    // The panel needs only the manager, so it is tested here without a button or popup.
    TransfersPanel panel(f.manager);
    panel.show();
    QCOMPARE(panel.width(), 400);
    QVERIFY(panel.emptyState()->isVisible());
    QVERIFY(!panel.list()->isVisible());
    QVERIFY(!panel.clearButton()->isVisible());
    auto first = f.enqueue({"one"});
    auto second = f.enqueue({"two", "three"});
    QVERIFY(!panel.emptyState()->isVisible());
    QVERIFY(panel.list()->isVisible());
    QCOMPARE(panel.rows().size(), 2);
    QCOMPARE(panel.rows().first()->job(), second); // newest first
    QCOMPARE(panel.rows().first()->titleLabel()->text(), QStringLiteral("Copying 2 items to Documents"));
    // Two rows may be lower than the limit, so this only sets an upper bound.
    QVERIFY(panel.list()->height() <= TransfersPanel::listMaxHeight);
    // Ten more jobs make 2 + 10 = 12 rows, enough to push the list to exactly its maximum height.
    for (int i = 0; i < 10; ++i)
        f.enqueue({QStringLiteral("more%1").arg(i)});
    QCOMPARE(panel.rows().size(), 12);
    QCOMPARE(panel.list()->height(), TransfersPanel::listMaxHeight);
}

void TestTransferViews::rowsShowWhatEachPhaseAllows()
{
    ViewFixture f;
    TransfersPanel panel(f.manager);
    panel.show();
    auto running = f.enqueue({"run", "second"});
    auto single = f.enqueue({"single"});
    // The first two jobs occupy the engines, so this third one stays queued and its row reads
    // "Waiting".
    auto queued = f.enqueue({"queued"});
    QTRY_COMPARE(running->phase(), TransferJob::Phase(TransferJob::Phase::running));
    QTRY_COMPARE(single->phase(), TransferJob::Phase(TransferJob::Phase::running));
    QTRY_COMPARE(running->currentName(), QStringLiteral("current.bin"));
    // running->totalFiles() is what measuring found: the sources do not exist, so 0. The
    // file line needs two or more.
    QList<TransferRow *> rows = panel.rows();
    // Rows run from newest to oldest: index 0 is the last job queued, index 1 the one before it.
    TransferRow *queuedRow = rows.at(0);
    TransferRow *singleRow = rows.at(1);
    QVERIFY(queuedRow->progressBar()->isVisible());
    QCOMPARE(queuedRow->progressBar()->value(), 0);
    // A queued job has nothing to pause yet, but it can already be stopped.
    QVERIFY(!queuedRow->pauseButton()->isVisible());
    QVERIFY(queuedRow->stopButton()->isVisible());
    QCOMPARE(queuedRow->statusLine()->text(), QStringLiteral("Waiting"));
    QVERIFY(!singleRow->filesLine()->isVisible());
    QVERIFY(singleRow->pauseButton()->isVisible());
    QCOMPARE(singleRow->pauseButton()->toolTip(), QStringLiteral("Pause"));
    singleRow->pauseButton()->click();
    // One click must change the job, the button's tooltip, the bar's colour and the status line
    // together.
    QVERIFY(single->isPaused());
    QCOMPARE(singleRow->pauseButton()->toolTip(), QStringLiteral("Resume"));
    // The progress bar is filled with the palette's highlight colour, so a paused bar is
    // recognised by its orange there.
    QCOMPARE(singleRow->progressBar()->palette().color(QPalette::Highlight), QColor(255, 149, 0));
    QVERIFY(singleRow->statusLine()->text().startsWith(QString::fromUtf8("Paused · ")));
    singleRow->pauseButton()->click();
    QVERIFY(!single->control()->isPaused());

    // Stop on the queued row ends it at once, with no badge and no buttons.
    queuedRow->stopButton()->click();
    QCOMPARE(queued->phase(), TransferJob::Phase(TransferJob::Phase::cancelled));
    QCOMPARE(queuedRow->statusLine()->text(), QStringLiteral("Stopped"));
    QVERIFY(!queuedRow->progressBar()->isVisible());
    QVERIFY(!queuedRow->stopButton()->isVisible());
    QVERIFY(!queuedRow->showButton()->isVisible());

    // Both are queued while the earlier jobs are still held, and finishAll then ends all of them
    // together.
    auto failing = f.enqueue({"fail"});
    auto empty = f.enqueue({"nothing"});
    f.finishAll();
    // The list is read again to get the two new rows. singleRow is still used below, so rows of
    // earlier jobs must survive when jobs are added.
    rows = panel.rows();
    TransferRow *emptyRow = rows.at(0);
    TransferRow *failedRow = rows.at(1);
    QCOMPARE(failedRow->job(), failing);
    QCOMPARE(failedRow->statusLine()->text(), QStringLiteral("fail no longer exists"));
    QCOMPARE(failedRow->statusLine()->palette().color(QPalette::WindowText), QColor(215, 0, 21));
    QVERIFY(!failedRow->showButton()->isVisible());
    QCOMPARE(emptyRow->job(), empty);
    QVERIFY(!emptyRow->showButton()->isVisible()); // a finished job that created nothing
    QVERIFY(!emptyRow->stopButton()->isVisible());
    // This job reported its source as created, so there is something to show, unlike for the
    // failed and the empty job.
    QVERIFY(singleRow->showButton()->isVisible());
    QCOMPARE(singleRow->showButton()->toolTip(), QStringLiteral("Show the new items"));
}

void TestTransferViews::clearRemovesFinishedRows()
{
    ViewFixture f;
    TransfersPanel panel(f.manager);
    panel.show();
    f.enqueue({"done"});
    f.finishAll();
    QVERIFY(panel.clearButton()->isVisible());
    // One finished and one running job share the panel, so the click has to tell them apart.
    auto running = f.enqueue({"running"});
    QTRY_COMPARE(running->phase(), TransferJob::Phase(TransferJob::Phase::running));
    QCOMPARE(panel.rows().size(), 2);
    QTest::mouseClick(panel.clearButton(), Qt::LeftButton);
    QCOMPARE(panel.rows().size(), 1);
    QCOMPARE(panel.rows().first()->job(), running);
    // With only a running job left there is nothing to clear, and the button hides again.
    QVERIFY(!panel.clearButton()->isVisible());
}

// Widgets need a full QApplication, which this main function creates.
QTEST_MAIN(TestTransferViews)
#include "tst_transferviews.moc"
