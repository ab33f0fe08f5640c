/*
 * Runs the mini player bar in a real window, on a real player whose audio engine is scripted.
 * Clicks go from the bar through the player to the engine; reports the test fires on the engine
 * come back the same way, and the test then reads the bar's texts and buttons. Engine reports go
 * out at the call, so most checks follow directly. Only window exposure and resizing, folder
 * reading and the popover's deletion are waited for. Each test gets its own settings, player and
 * window.
 */
#include "music/MiniPlayerBar.h"
#include "music/MusicPlayer.h"
#include "music/MusicQueueModel.h"
#include "music/MusicWorkers.h"
#include "music/PlaybackScrubber.h"
#include "music/QueuePopover.h"
#include "platform/Settings.h"

#include "ScriptedEngine.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Turns "First" into "/music/First.mp3". No such files are created; the bar's title is expected to
// be the bare name again.
QStringList barSongs(const QStringList &names)
{
    QStringList paths;
    for (const QString &name : names)
        paths.append(QStringLiteral("/music/") + name + QStringLiteral(".mp3"));
    return paths;
}

} // namespace

class MiniPlayerBarTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void formatTime_data();
    void formatTime();
    void speakerSymbol_data();
    void speakerSymbol();
    void formsFollowThePlayer();
    void volumeNeedsRoom();
    void buttonsSayWhatTheyDo();
    void nextFollowsRepeat();
    void withoutSoundPlayIsDisabled();
    void scrubberSeeks();
    void dragOutlivingItsTrackDoesNotSeek();
    void remainingNeverBelowZero();
    void queueRowsMarkTheCurrentEntry();
    void queueEditsKeepRows();
    void clearQueueStopsAndCloses();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Settings> m_settings;
    // Owned by m_player, so it is valid only from init() until the player is reset in cleanup().
    ScriptedEngine *m_engine = nullptr;
    std::unique_ptr<MusicPlayer> m_player;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window, which becomes its parent when the layout takes it in.
    MiniPlayerBar *m_bar = nullptr;
};

// Qt Test calls this before each test function and again for each data row, so nothing set by one
// test reaches the next.
void MiniPlayerBarTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The settings file lies in the temporary directory, so what a test changes neither touches
    // the user's settings nor carries over.
    m_settings = std::make_unique<Settings>(m_dir->filePath(QStringLiteral("Velto.conf")));
    auto engine = std::make_unique<ScriptedEngine>();
    // The pointer has to be taken before the move, which leaves the local unique_ptr empty.
    m_engine = engine.get();
    m_player = std::make_unique<MusicPlayer>(std::move(engine), *m_settings);
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    // Without margins the bar is exactly as wide as the window, which volumeNeedsRoom() relies on
    // to test single pixels.
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch pushes the bar to the bottom edge, leaving room above it for the queue popover.
    layout->addStretch(1);
    m_bar = new MiniPlayerBar(*m_player);
    layout->addWidget(m_bar);
    m_window->resize(1000, 500);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// Takes things down from user to used: the window with the bar first, since the bar refers to the
// player, then the player, which refers to the settings. Folder work may still be running, so the
// workers are waited for and events already posted are delivered here and not in the middle of the
// next test. The directory goes last, once the settings that use a file in it are gone.
void MiniPlayerBarTest::cleanup()
{
    m_window.reset();
    m_player.reset();
    musicWorkers().waitForDone();
    QCoreApplication::sendPostedEvents();
    m_settings.reset();
    m_dir.reset();
}

void MiniPlayerBarTest::formatTime_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0:00";
    QTest::newRow("one minute five") << 65.0 << "1:05";
    // Cut off, not rounded: 3599.9 becomes 3599, which is 59 * 60 + 59. Rounding would show 60:00.
    QTest::newRow("floor") << 3599.9 << "59:59";
    QTest::newRow("no hours field") << 3600.0 << "60:00";
    // Minutes run on past 59: 4503 is 75 * 60 + 3.
    QTest::newRow("75 minutes") << 4503.0 << "75:03";
    QTest::newRow("negative") << -1.0 << "0:00";
    QTest::newRow("infinite") << qInf() << "0:00";
    QTest::newRow("not a number") << qQNaN() << "0:00";
    // A finite value too large for a 64-bit integer has to be caught before any conversion, as
    // converting it would be undefined behaviour in C++.
    QTest::newRow("beyond 64 bits") << 1e30 << "0:00";
}

void MiniPlayerBarTest::formatTime()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(::formatTime(seconds), text);
}

void MiniPlayerBarTest::speakerSymbol_data()
{
    QTest::addColumn<double>("volume");
    QTest::addColumn<QString>("symbol");
    QTest::newRow("silent") << 0.0 << "audio-volume-muted";
    QTest::newRow("low") << 0.33 << "audio-volume-low";
    // A boundary belongs to the louder symbol: 0.33 is still low, 0.34 already medium, and 0.67
    // already high.
    QTest::newRow("exactly 0.34") << 0.34 << "audio-volume-medium";
    QTest::newRow("exactly 0.67") << 0.67 << "audio-volume-high";
    QTest::newRow("full") << 1.0 << "audio-volume-high";
}

void MiniPlayerBarTest::speakerSymbol()
{
    QFETCH(double, volume);
    QFETCH(QString, symbol);
    QCOMPARE(::speakerSymbol(volume), symbol);
}

void MiniPlayerBarTest::formsFollowThePlayer()
{
    QCOMPARE(m_bar->form(), MiniPlayerBar::Form::hidden);
    QVERIFY(!m_bar->isVisible());
    m_player->playFiles(barSongs({"First", "Second"}), 0);
    QCOMPARE(m_bar->form(), MiniPlayerBar::Form::track);
    QVERIFY(m_bar->isVisible());
    QCOMPARE(m_bar->height(), MiniPlayerBar::barHeight);
    QCOMPARE(m_bar->titleText(), QStringLiteral("First"));
    QCOMPARE(m_bar->artistText(), QStringLiteral("Unknown Artist"));
    // Moves to the last entry, so that the failure below has no later track to go on to.
    m_player->next();
    QCOMPARE(m_bar->titleText(), QStringLiteral("Second"));

    // A failure with nothing left: the error row, until dismissed.
    m_engine->failToOpen();
    QCOMPARE(m_bar->form(), MiniPlayerBar::Form::error);
    QCOMPARE(m_bar->height(), MiniPlayerBar::errorHeight);
    QCOMPARE(m_bar->errorText(), QStringLiteral("Could not play any track in this queue."));
    QCOMPARE(m_bar->dismissButton()->toolTip(), QStringLiteral("Dismiss playback error"));
    m_bar->dismissButton()->click();
    QCOMPARE(m_bar->form(), MiniPlayerBar::Form::hidden);
    QVERIFY(!m_bar->isVisible());

    // Close: the bar goes, and a folder still being read does not start afterwards.
    QTemporaryDir folder;
    QFile song(folder.filePath(QStringLiteral("late.mp3")));
    QVERIFY(song.open(QIODevice::WriteOnly));
    song.close();
    m_player->playFiles(barSongs({"Third"}), 0);
    // The spy has to listen before the request is made, or an early signal would be missed.
    QSignalSpy finished(m_player.get(), &MusicPlayer::folderRequestFinished);
    m_player->playFolder(folder.path(), std::nullopt);
    // The click comes before the event loop runs again, while the folder request is still open.
    m_bar->closeButton()->click();
    QCOMPARE(m_bar->form(), MiniPlayerBar::Form::hidden);
    // wait() succeeds only if the signal arrives during the wait, so a request overtaken by Close
    // must still report its end. The checks after it then show that its result started nothing.
    QVERIFY(finished.wait());
    QCOMPARE(m_bar->form(), MiniPlayerBar::Form::hidden);
    QVERIFY(!m_player->current());
}

void MiniPlayerBarTest::volumeNeedsRoom()
{
    m_player->playFiles(barSongs({"a"}), 0);
    m_window->resize(759, 500);
    // The window system may apply the new size later, so the width is polled before visibility is
    // checked.
    QTRY_COMPARE(m_bar->width(), 759);
    QVERIFY(!m_bar->volumeSlider()->isVisible());
    QVERIFY(!m_bar->muteButton()->isVisible());
    m_window->resize(760, 500);
    QTRY_COMPARE(m_bar->width(), 760);
    QVERIFY(m_bar->volumeSlider()->isVisible());
    QVERIFY(m_bar->muteButton()->isVisible());

    // Volume 0 counts as muted, so the button now offers to unmute. A click has to bring back an
    // audible volume, here 0.8. The slider counts in thousandths, hence 800.
    m_bar->volumeSlider()->setValue(0);
    QCOMPARE(m_player->volume(), 0.0);
    QCOMPARE(m_bar->muteButton()->toolTip(), QStringLiteral("Unmute"));
    m_bar->muteButton()->click();
    QCOMPARE(m_player->volume(), 0.8);
    QCOMPARE(m_bar->muteButton()->toolTip(), QStringLiteral("Mute"));
    QCOMPARE(m_bar->volumeSlider()->value(), 800);
}

void MiniPlayerBarTest::buttonsSayWhatTheyDo()
{
    m_player->playFiles(barSongs({"a", "b"}), 0);
    // The text names what the next click will do, not the present state, so it changes with each
    // click.
    QCOMPARE(m_bar->shuffleButton()->toolTip(), QStringLiteral("Shuffle"));
    m_bar->shuffleButton()->click();
    QVERIFY(m_player->queue().shuffle);
    QCOMPARE(m_bar->shuffleButton()->toolTip(), QStringLiteral("Turn off shuffle"));
    QCOMPARE(m_bar->shuffleButton()->accessibleName(), QStringLiteral("Turn off shuffle"));

    const QStringList repeatTexts{QStringLiteral("Turn on repeat all"), QStringLiteral("Repeat the current track"),
                                  QStringLiteral("Turn off repeat")};
    // The texts follow the cycle off, all, one, off. Four presses check entries 0, 1, 2 and 0
    // again, which shows that the cycle closes and leaves the mode at repeat all.
    for (int press = 0; press < 4; ++press) {
        QCOMPARE(m_bar->repeatButton()->toolTip(), repeatTexts.at(press % 3));
        m_bar->repeatButton()->click();
    }
    QCOMPARE(m_player->queue().repeatMode, RepeatMode::all);

    QCOMPARE(m_bar->playButton()->toolTip(), QStringLiteral("Pause"));
    m_bar->playButton()->click();
    QVERIFY(!m_player->isPlaying());
    QCOMPARE(m_bar->playButton()->toolTip(), QStringLiteral("Play"));
    QCOMPARE(m_bar->queueButton()->toolTip(), QStringLiteral("Show queue"));
    QCOMPARE(m_bar->closeButton()->toolTip(), QStringLiteral("Close player"));
}

void MiniPlayerBarTest::nextFollowsRepeat()
{
    m_player->playFiles(barSongs({"a", "b"}), 1);
    // Entry 1 is the last of two, so without repeat there is nothing to go on to. One press turns
    // on repeat all, and both directions then wrap: Next from b to a, Previous from a back to b.
    QVERIFY(!m_bar->nextButton()->isEnabled());
    m_bar->repeatButton()->click();
    QVERIFY(m_bar->nextButton()->isEnabled());
    m_bar->nextButton()->click();
    QCOMPARE(m_bar->titleText(), QStringLiteral("a"));
    m_bar->previousButton()->click();
    QCOMPARE(m_bar->titleText(), QStringLiteral("b"));
}

void MiniPlayerBarTest::withoutSoundPlayIsDisabled()
{
    // Set before playFiles(), so that the engine's play() already finds no sound and stays paused.
    // The same reason then serves as the button's tooltip and as the note in the bar.
    m_engine->silent = QStringLiteral("This computer has no sound output device.");
    m_player->playFiles(barSongs({"a", "b"}), 0);
    QVERIFY(!m_bar->playButton()->isEnabled());
    QCOMPARE(m_bar->playButton()->toolTip(), *m_engine->silent);
    QCOMPARE(m_bar->soundNote(), *m_engine->silent);
    // Stepping still works.
    QVERIFY(m_bar->nextButton()->isEnabled());
    m_bar->nextButton()->click();
    QCOMPARE(m_bar->titleText(), QStringLiteral("b"));
    // A device comes: Play is there again.
    m_engine->silent.reset();
    // Clearing the field tells nobody; this signal is what makes the bar look again.
    Q_EMIT m_engine->availabilityChanged();
    QVERIFY(m_bar->playButton()->isEnabled());
    QCOMPARE(m_bar->soundNote(), QString());
}

void MiniPlayerBarTest::scrubberSeeks()
{
    m_player->playFiles(barSongs({"a"}), 0);
    PlaybackScrubber *scrubber = m_bar->scrubber();
    // The engine reports a duration of 0 until ready(), so there is no range to seek in yet.
    QVERIFY(!scrubber->slider()->isEnabled());
    QCOMPARE(scrubber->elapsedText(), QStringLiteral("0:00"));
    QCOMPARE(scrubber->remainingText(), QStringLiteral("0:00"));
    m_engine->ready(200);
    QVERIFY(scrubber->slider()->isEnabled());
    QCOMPARE(scrubber->remainingText(), QStringLiteral("3:20"));
    m_engine->advanceTo(65);
    QCOMPARE(scrubber->elapsedText(), QStringLiteral("1:05"));
    // 200 - 65 leaves 135 seconds, which is 2:15.
    QCOMPARE(scrubber->remainingText(), QStringLiteral("2:15"));

    // A drag shows its own value and seeks only when let go.
    scrubber->beginDrag();
    scrubber->dragTo(120);
    QCOMPARE(scrubber->elapsedText(), QStringLiteral("2:00"));
    m_engine->advanceTo(66); // the clock goes on; the drag keeps its value
    QCOMPARE(scrubber->elapsedText(), QStringLiteral("2:00"));
    QCOMPARE(m_engine->pendingSeeks(), 0);
    scrubber->endDrag();
    QCOMPARE(m_engine->pendingSeeks(), 1);
    // The seek moves the engine's clock to 120. The text stays at 2:00, now without a drag to hold
    // it there.
    m_engine->completeSeeks();
    QCOMPARE(scrubber->elapsedText(), QStringLiteral("2:00"));

    // A click on the groove seeks at once.
    scrubber->slider()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // completeSeeks() emptied the list, so this one is the groove's own seek.
    QCOMPARE(m_engine->pendingSeeks(), 1);
}

void MiniPlayerBarTest::dragOutlivingItsTrackDoesNotSeek()
{
    m_player->playFiles(barSongs({"a", "b"}), 0);
    m_engine->ready(100);
    PlaybackScrubber *scrubber = m_bar->scrubber();
    scrubber->beginDrag();
    scrubber->dragTo(80);
    m_player->next();
    // The track change itself ends the drag. endDrag() then stands for the mouse button being let
    // go too late; it must do nothing, or b would jump to 80 seconds, a position chosen for a.
    QVERIFY(!scrubber->isEditing());
    scrubber->endDrag();
    QCOMPARE(m_engine->pendingSeeks(), 0);
    QCOMPARE(scrubber->elapsedText(), QStringLiteral("0:00"));
}

void MiniPlayerBarTest::remainingNeverBelowZero()
{
    m_player->playFiles(barSongs({"a"}), 0);
    m_engine->ready(10);
    // The clock can run past the reported duration. Elapsed time stops at the duration, 10, and
    // the remainder, 10 - 12, is shown as zero and not as a negative time.
    m_engine->advanceTo(12);
    QCOMPARE(m_bar->scrubber()->elapsedText(), QStringLiteral("0:10"));
    QCOMPARE(m_bar->scrubber()->remainingText(), QStringLiteral("0:00"));
}

void MiniPlayerBarTest::queueRowsMarkTheCurrentEntry()
{
    // The same song stands at rows 0 and 2, so the mark can be right only if it follows the queue
    // entry and not the path.
    m_player->playFiles(barSongs({"a", "b", "a"}), 2);
    m_bar->queueButton()->click();
    QueuePopover *popover = m_bar->queuePopover();
    QVERIFY(popover);
    // The popover's size and position are checked only once it is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(popover));
    QCOMPARE(popover->size(), QSize(QueuePopover::popoverWidth, QueuePopover::popoverHeight));
    // Above the button.
    QVERIFY(popover->geometry().bottom() < m_bar->queueButton()->mapToGlobal(QPoint(0, 0)).y());
    MusicQueueModel *model = popover->list()->queueModel();
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->index(0).data().toString(), QStringLiteral("a"));
    QCOMPARE(model->index(2).data().toString(), QStringLiteral("a"));
    QVERIFY(!model->index(0).data(MusicQueueModel::CurrentRole).toBool());
    QVERIFY(model->index(2).data(MusicQueueModel::CurrentRole).toBool());

    // A click plays the row; the mark follows.
    const QRect row = popover->list()->visualRect(model->index(1));
    QCOMPARE(row.height(), QueueList::rowHeight);
    // visualRect() gives viewport coordinates, so the click has to go to the viewport and not to
    // the list itself.
    QTest::mouseClick(popover->list()->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(m_bar->titleText(), QStringLiteral("b"));
    QVERIFY(model->index(1).data(MusicQueueModel::CurrentRole).toBool());
    QVERIFY(!model->index(2).data(MusicQueueModel::CurrentRole).toBool());

    // Delete removes the selected (playing) row; the list stays open on the successor.
    QTest::keyClick(popover->list(), Qt::Key_Delete);
    // Removing b from a, b, a leaves two rows. The second a moves up from row 2 to row 1 and takes
    // over both the playback and the mark.
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(m_bar->titleText(), QStringLiteral("a"));
    QVERIFY(model->index(1).data(MusicQueueModel::CurrentRole).toBool());
    QVERIFY(m_bar->queuePopover());

    // Where a drop would land.
    const QRect first = popover->list()->visualRect(model->index(0));
    // The offset is a gap between rows, not a row. The upper half of row 0 means the gap before
    // it, 0, and the lower half the gap after it, 1. Below the last row it is the row count, 2,
    // which is the end.
    QCOMPARE(popover->list()->dropOffset(first.center() - QPoint(0, 4)), 0);
    QCOMPARE(popover->list()->dropOffset(first.center() + QPoint(0, 4)), 1);
    QCOMPARE(popover->list()->dropOffset(QPoint(10, popover->list()->viewport()->height() - 2)), 2);
}

void MiniPlayerBarTest::queueEditsKeepRows()
{
    m_player->playFiles(barSongs({"a", "b", "c", "d"}), 1);
    MusicQueueModel model(*m_player);
    // Watches the model for the whole test and turns any breach of the item model rules, such as
    // wrong row numbers in a signal, into a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // Persistent indexes follow their entries only as long as the model reports moves, insertions
    // and removals precisely; a reset would invalidate them.
    QPersistentModelIndex playing = model.index(1);
    QPersistentModelIndex last = model.index(3);

    // The target is counted before b is taken out: 4 is the end of a, b, c, d. The result is a, c,
    // d, b, with b at row 3.
    m_player->moveInQueue({1}, 4);
    QCOMPARE(playing.row(), 3);
    QCOMPARE(playing.data().toString(), QStringLiteral("b"));
    QVERIFY(playing.data(MusicQueueModel::CurrentRole).toBool());
    QCOMPARE(last.data().toString(), QStringLiteral("d"));

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    m_player->removeFromQueue({0, 2});
    // Rows 0 and 2, a and d, do not touch, so they go in two separate steps. That leaves c, b,
    // with b at row 1.
    QCOMPARE(removed.count(), 2);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(playing.row(), 1);

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    m_player->playNext(barSongs({"x", "y"}));
    m_player->addToQueue(barSongs({"z"}));
    // One signal for each call, as x and y go in as one block behind the playing b, and z at the
    // end: c, b, x, y, z.
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(model.rowCount(), 5);
    QCOMPARE(model.index(2).data().toString(), QStringLiteral("x"));
    QCOMPARE(resets.count(), 0);

    // A new queue is a new list.
    m_player->playFiles(barSongs({"n"}), 0);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(model.rowCount(), 1);
}

void MiniPlayerBarTest::clearQueueStopsAndCloses()
{
    m_player->playFiles(barSongs({"a", "b"}), 0);
    m_bar->toggleQueue();
    // A QPointer becomes null when its object is deleted, so it can tell that the popover is gone
    // where a plain pointer would dangle.
    QPointer<QueuePopover> popover = m_bar->queuePopover();
    QVERIFY(popover);
    QVERIFY(popover->clearButton()->isEnabled());
    QCOMPARE(popover->clearButton()->toolTip(), QStringLiteral("Stop playback and clear the queue"));
    popover->clearButton()->click();
    // The deletion may come only after the click has returned, so the event loop is given time to
    // carry it out.
    QTRY_VERIFY(!popover);
    QVERIFY(!m_player->current());
    QVERIFY(m_player->queue().isEmpty());
    QCOMPARE(m_bar->form(), MiniPlayerBar::Form::hidden);
}

// Widgets need a full QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(MiniPlayerBarTest)
#include "tst_miniplayerbar.moc"
