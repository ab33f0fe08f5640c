/*
 * Drives MusicPlayer through queues, seeks, volume, tags and folder requests on a scripted engine,
 * so nothing here depends on real playback or its timing. Each test builds a PlayerRig, calls the
 * player, and has the engine report a length, an end, a failure or a finished seek at the moment
 * the test needs it. A recording Now Playing center keeps what the player publishes and the
 * handlers it registers. Tags and folders are read on the shared workers, so the tests wait for a
 * signal or drain the workers before they look at the result.
 */
#include "music/MusicPlayer.h"
#include "music/MusicWorkers.h"
#include "platform/Settings.h"

#include "RecordingCenter.h"
#include "ScriptedEngine.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

namespace {

// The file need not exist, since the scripted engine does not open it. song("a") gives
// "/music/a.mp3", whose title from the path is "a" again.
QString song(const QString &name)
{
    return QStringLiteral("/music/") + name + QStringLiteral(".mp3");
}

// Keeps order and duplicates: {"a", "b", "a"} gives three paths, two of them equal.
QStringList songs(const QStringList &names)
{
    QStringList paths;
    for (const QString &name : names)
        paths.append(song(name));
    return paths;
}

// Lets the tag reads and folder expansions already on their way arrive (or be dropped).
void drainMusicWorkers()
{
    // Handling one delivered result may start another piece of work, which a single round would
    // miss; hence several.
    for (int hop = 0; hop < 3; ++hop) {
        musicWorkers().waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Writes a one-second tone with a title, the artist "Gen" and no album. False if ffmpeg does not
// start, fails or takes more than a minute.
bool ffmpegTone(const QString &path, const QString &title)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", "-metadata",
                                             "title=" + title, "-metadata", "artist=Gen", path});
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

} // namespace

// One player on a scripted engine and a private settings file, with a recording Now Playing
// center.
struct PlayerRig
{
    explicit PlayerRig(const QString &settingsFile, std::optional<double> storedVolume = std::nullopt)
        : settings(settingsFile)
    {
        // Written before the player is made, because the player takes its starting volume from the
        // settings in its constructor.
        if (storedVolume)
            settings.setDouble(QStringLiteral("musicVolume"), *storedVolume);
        auto made = std::make_unique<ScriptedEngine>();
        // Kept for the test; the player owns the engine from the next line on.
        engine = made.get();
        player = std::make_unique<MusicPlayer>(std::move(made), settings);
        player->setNowPlayingCenter(&center);
    }
    // Lets go of the center while both objects are still whole, so the player does not publish to
    // it while being destroyed.
    ~PlayerRig() { player->setNowPlayingCenter(nullptr); }

    QString currentName() const
    {
        // The "-" stands for no track, so a failed comparison shows it plainly and nothing empty
        // is dereferenced.
        return player->current() ? trackTitleFromPath(player->current()->path) : QStringLiteral("-");
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // player goes while the settings and the center it refers to still exist.
    Settings settings;
    RecordingCenter center;
    ScriptedEngine *engine = nullptr;
    std::unique_ptr<MusicPlayer> player;
};

class MusicPlayerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void playFilesIgnoresNonAudio();
    void startIndexIsClamped_data();
    void startIndexIsClamped();
    void newQueueKeepsShuffleAndRepeatStopResets();
    void lastTrackEndCompletes();
    void previousAfterCompletionLoadsPaused();
    void repeatOneRestartsWithoutReload();
    void pauseDuringRepeatRestartStaysPaused();
    void failedTrackIsSkipped();
    void unplayableQueueStops_data();
    void unplayableQueueStops();
    void volume_data();
    void volume();
    void muteAndUnmute();
    void seekIsClamped();
    void lateSeekCompletionIsDropped();
    void lateReportOfReplacedItemIsDropped();
    void lateTagsAreDropped();
    void tagsReplaceThePlaceholder();
    void folderRequests();
    void folderWithoutAudio();
    void closeDuringFolderRead();
    void previousThreeSecondRule_data();
    void previousThreeSecondRule();
    void removeAndMoveRows();
    void playNextAndAddToQueue();
    void withoutSoundNothingPlays();
    void remoteCommandsFollowThePlayer();
    void staleHandlerActsOnNothing();
    void nowPlayingPublishes();

private:
    QString settingsFile() const { return m_dir->filePath(QStringLiteral("Velto.conf")); }
    // Made anew in init(), so no test sees the stored volume or the files of another.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void MusicPlayerTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void MusicPlayerTest::cleanup()
{
    // Workers may still be reading files in the directory, so they finish before it is removed.
    // The test's player is gone by now, and late results have nobody to reach.
    drainMusicWorkers();
    m_dir.reset();
}

void MusicPlayerTest::playFilesIgnoresNonAudio()
{
    PlayerRig rig(settingsFile());
    // An error from an earlier folder stays: a request without audio says nothing.
    rig.player->playFolder(m_dir->path(), std::nullopt);
    QSignalSpy finished(rig.player.get(), &MusicPlayer::folderRequestFinished);
    QVERIFY(finished.wait());
    QCOMPARE(rig.player->playbackError(), std::optional<QString>(QStringLiteral("No playable audio in this folder.")));
    QSignalSpy queueChanged(rig.player.get(), &MusicPlayer::queueChanged);
    rig.player->playFiles({QStringLiteral("/music/notes.txt"), QStringLiteral("/music/cover.png")}, 0);
    rig.player->playNext({QStringLiteral("/music/notes.txt")});
    rig.player->addToQueue({});
    // Two requests without audio and one with no files at all: neither the queue nor the earlier
    // error is touched.
    QCOMPARE(queueChanged.count(), 0);
    QVERIFY(rig.player->queue().isEmpty());
    QCOMPARE(rig.player->playbackError(), std::optional<QString>(QStringLiteral("No playable audio in this folder.")));
}

void MusicPlayerTest::startIndexIsClamped_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<QString>("current");
    // The playable files are a, b and c: -5 is raised to the first, 99 lowered to the last.
    QTest::newRow("negative") << qint64(-5) << "a";
    QTest::newRow("past the end") << qint64(99) << "c";
    QTest::newRow("inside") << qint64(1) << "b";
}

void MusicPlayerTest::startIndexIsClamped()
{
    QFETCH(qint64, start);
    QFETCH(QString, current);
    PlayerRig rig(settingsFile());
    // The queue asked for is a, notes.txt, b, c. For the row "inside", position 1 is the text file
    // as passed and b once it is dropped; b is expected.
    rig.player->playFiles(songs({"a", "notes", "b", "c"}).replaceInStrings(QStringLiteral("notes.mp3"), QStringLiteral("notes.txt")),
                          start);
    QCOMPARE(rig.player->queue().count(), 3); // the text file was dropped
    QCOMPARE(rig.currentName(), current);
    QVERIFY(rig.player->isPlaying());
    QCOMPARE(rig.engine->calls.last(), QStringLiteral("play"));
}

void MusicPlayerTest::newQueueKeepsShuffleAndRepeatStopResets()
{
    PlayerRig rig(settingsFile());
    rig.player->playFiles(songs({"a", "b"}), 0);
    rig.player->setShuffle(true);
    // One step takes repeat from off to all, a second one to one.
    rig.player->cycleRepeat();
    rig.player->playFiles(songs({"c", "d", "e"}), 1);
    QVERIFY(rig.player->queue().shuffle);
    QCOMPARE(rig.player->queue().repeatMode, RepeatMode::all);
    // playOrder holds positions in the queue. With shuffle on, the chosen track d, at position 1,
    // still comes first and the others follow.
    QCOMPARE(rig.player->queue().playOrder.first(), 1);
    // Unlike a new queue, a stop puts shuffle and repeat back to off and sets the clock's duration
    // to 0.
    rig.player->stop(true);
    QVERIFY(!rig.player->queue().shuffle);
    QCOMPARE(rig.player->queue().repeatMode, RepeatMode::off);
    QVERIFY(!rig.player->current());
    QVERIFY(!rig.player->isPlaying());
    QCOMPARE(rig.player->clock().duration(), 0.0);
}

void MusicPlayerTest::lastTrackEndCompletes()
{
    PlayerRig rig(settingsFile());
    rig.player->playFiles(songs({"a", "b"}), 1);
    rig.engine->ready(10);
    QCOMPARE(rig.player->clock().duration(), 10.0);
    rig.engine->end();
    QVERIFY(!rig.player->isPlaying());
    // The queue has run out, but b stays loaded with the clock at its end, so that play can start
    // it again.
    QVERIFY(rig.player->trackCompleted());
    QCOMPARE(rig.player->clock().currentTime(), 10.0);
    QVERIFY(!rig.player->hasNext());
    QCOMPARE(rig.currentName(), QStringLiteral("b"));

    // Play replays the last track from its start once the engine is back there.
    const QUuid load = rig.player->loadID();
    rig.player->play();
    // play() only asks for a seek to the start here. Playing is set when the engine reports the
    // seek done, so the clock and the sound begin together at 0.
    QVERIFY(!rig.player->isPlaying());
    QCOMPARE(rig.engine->pendingSeeks(), 1);
    rig.engine->completeSeeks();
    QVERIFY(rig.player->isPlaying());
    QVERIFY(!rig.player->trackCompleted());
    QCOMPARE(rig.player->clock().currentTime(), 0.0);
    // An unchanged loadID shows that the track was rewound, not loaded again.
    QCOMPARE(rig.player->loadID(), load);
}

void MusicPlayerTest::previousAfterCompletionLoadsPaused()
{
    PlayerRig rig(settingsFile());
    rig.player->playFiles(songs({"a", "b"}), 1);
    rig.engine->ready(10);
    rig.engine->advanceTo(9); // past the three seconds, but the track is done
    rig.engine->end();
    // At 9 s, previous would normally restart b. A completed track is the exception: it goes back
    // to a, paused, because nothing was playing.
    rig.player->previous();
    QCOMPARE(rig.currentName(), QStringLiteral("a"));
    QVERIFY(!rig.player->isPlaying());
    QCOMPARE(rig.engine->calls.last(), QStringLiteral("pause"));
}

void MusicPlayerTest::repeatOneRestartsWithoutReload()
{
    PlayerRig rig(settingsFile());
    rig.player->playFiles(songs({"a", "b"}), 0);
    rig.player->cycleRepeat();
    // The second step: off, all, one.
    rig.player->cycleRepeat();
    QCOMPARE(rig.player->queue().repeatMode, RepeatMode::one);
    rig.engine->ready(5);
    const QUuid load = rig.player->loadID();
    const quint64 item = rig.engine->item();
    rig.engine->end();
    // At the end of the track the player seeks to 0 and resumes when that seek completes. The same
    // loadID and engine item below prove that nothing was loaded.
    rig.engine->completeSeeks();
    QCOMPARE(rig.player->loadID(), load);
    QCOMPARE(rig.engine->item(), item);
    QVERIFY(rig.player->isPlaying());
    QCOMPARE(rig.player->clock().currentTime(), 0.0);
    QCOMPARE(rig.currentName(), QStringLiteral("a"));
}

void MusicPlayerTest::pauseDuringRepeatRestartStaysPaused()
{
    PlayerRig rig(settingsFile());
    rig.player->playFiles(songs({"a"}), 0);
    rig.player->cycleRepeat();
    rig.player->cycleRepeat();
    rig.engine->ready(5);
    rig.engine->end();
    // The pause falls between the end of the track and the completed seek back to its start. The
    // completion must not start the track over the listener's wish.
    rig.player->pause();
    rig.engine->completeSeeks();
    QVERIFY(!rig.player->isPlaying());
    QCOMPARE(rig.engine->timeControl(), AudioEngine::TimeControl::paused);
}

void MusicPlayerTest::failedTrackIsSkipped()
{
    PlayerRig rig(settingsFile());
    rig.player->playFiles(songs({"a", "b", "c"}), 0);
    rig.engine->ready(3);
    rig.engine->end();
    QCOMPARE(rig.currentName(), QStringLiteral("b"));
    // b reports that it cannot be opened. The player remembers its path as failed and moves on to
    // c by itself, with no error shown as long as something plays.
    rig.engine->failToOpen();
    QCOMPARE(rig.currentName(), QStringLiteral("c"));
    QVERIFY(rig.player->isPlaying());
    QVERIFY(!rig.player->playbackError());
    QVERIFY(rig.player->failedPaths().contains(song("b")));
    // A manual step forgives: b is there to go back to.
    rig.player->previous();
    QCOMPARE(rig.currentName(), QStringLiteral("b"));
    // Stepping by hand empties the list of failed files, so b gets another try.
    QVERIFY(rig.player->failedPaths().isEmpty());
}

void MusicPlayerTest::unplayableQueueStops_data()
{
    QTest::addColumn<bool>("repeatAll");
    QTest::addColumn<bool>("whilePlaying");
    QTest::newRow("repeat off, files that do not open") << false << false;
    QTest::newRow("repeat all, files that do not open") << true << false;
    // A file that opens and then breaks must count as failed too, or with repeat all the queue
    // would go round without end.
    QTest::newRow("repeat all, files that break while playing") << true << true;
}

void MusicPlayerTest::unplayableQueueStops()
{
    QFETCH(bool, repeatAll);
    QFETCH(bool, whilePlaying);
    PlayerRig rig(settingsFile());
    if (repeatAll)
        rig.player->cycleRepeat();
    // Four rows but three different files. Failures are remembered by path, so the second a is not
    // tried after the first one failed.
    rig.player->playFiles(songs({"a", "b", "a", "c"}), 0);
    // The limit of 20 ends the loop if the player does go round, so the test fails on the count
    // and does not hang.
    int loads = 0;
    // Every file fails as soon as it is loaded; the queue must end, not go round.
    while (rig.player->current() && loads < 20) {
        ++loads;
        if (whilePlaying) {
            rig.engine->ready(3);
            rig.engine->failWhilePlaying();
        } else {
            rig.engine->failToOpen();
        }
    }
    // One load for each of a, b and c.
    QVERIFY2(loads <= 3, qPrintable(QString::number(loads)));
    QVERIFY(!rig.player->current());
    QVERIFY(rig.player->queue().isEmpty());
    QCOMPARE(rig.player->playbackError(), std::optional<QString>(QStringLiteral("Could not play any track in this queue.")));
    // Giving up takes the media key commands away, as a stop does.
    QVERIFY(!rig.player->remoteCommandsRegistered());
}

void MusicPlayerTest::volume_data()
{
    QTest::addColumn<std::optional<double>>("stored");
    QTest::addColumn<double>("volume");
    // The level expected after unmuting; it is looked at only in rows whose volume is 0.
    QTest::addColumn<double>("unmuted");
    // With nothing stored the volume is 0.8. A stored value is brought into 0 to 1, so 1.7 becomes
    // 1 and -0.5 becomes 0. Where the start is silent there is no earlier level to return to, and
    // unmuting gives 0.8.
    QTest::newRow("absent") << std::optional<double>() << 0.8 << 0.8;
    QTest::newRow("above 1") << std::optional<double>(1.7) << 1.0 << 1.0;
    QTest::newRow("below 0") << std::optional<double>(-0.5) << 0.0 << 0.8;
    QTest::newRow("muted last time") << std::optional<double>(0.0) << 0.0 << 0.8;
    QTest::newRow("half") << std::optional<double>(0.5) << 0.5 << 0.5;
}

void MusicPlayerTest::volume()
{
    QFETCH(std::optional<double>, stored);
    QFETCH(double, volume);
    QFETCH(double, unmuted);
    PlayerRig rig(settingsFile(), stored);
    QCOMPARE(rig.player->volume(), volume);
    // The engine has the volume as soon as the player is made, before any track is loaded.
    QCOMPARE(rig.engine->volume, volume);
    if (volume == 0) {
        rig.player->toggleMute();
        QCOMPARE(rig.player->volume(), unmuted);
    }
    rig.player->setVolume(-0.2);
    QCOMPARE(rig.player->volume(), 0.0);
    // The fallback of -1 tells a stored 0 from a value that was not stored at all.
    QCOMPARE(rig.settings.doubleValue(QStringLiteral("musicVolume"), -1), 0.0);
    // Not a number cannot be clamped, so it is ignored and the volume stays at 0.
    rig.player->setVolume(qQNaN());
    QCOMPARE(rig.player->volume(), 0.0);
}

void MusicPlayerTest::muteAndUnmute()
{
    PlayerRig rig(settingsFile(), 0.6);
    QSignalSpy changed(rig.player.get(), &MusicPlayer::volumeChanged);
    rig.player->toggleMute();
    QCOMPARE(rig.player->volume(), 0.0);
    // A mute is stored as volume 0, so the next start is silent too, as in the row "muted last
    // time" of volume_data().
    QCOMPARE(rig.settings.doubleValue(QStringLiteral("musicVolume"), -1), 0.0);
    rig.player->toggleMute();
    // The level from before the mute, kept by the player while the volume is 0.
    QCOMPARE(rig.player->volume(), 0.6);
    QCOMPARE(changed.count(), 2);
    rig.player->setVolume(0.6);
    QCOMPARE(changed.count(), 2); // the same value notifies nothing
    // Mute by volume never touches the engine's muted flag; only the launch option does.
    QVERIFY(!rig.engine->muted);
    // The transient mute works on the engine's own flag and leaves the volume alone. It lasts
    // until the stop, which clears it on both engine and player.
    rig.player->setTransientMute();
    rig.player->playFiles(songs({"a"}), 0);
    QVERIFY(rig.engine->muted);
    rig.player->stop(true);
    QVERIFY(!rig.engine->muted);
    QVERIFY(!rig.player->transientMute());
}

void MusicPlayerTest::seekIsClamped()
{
    PlayerRig rig(settingsFile());
    rig.player->playFiles(songs({"a"}), 0);
    // Before the file reports a duration, a seek is only raised to 0.
    rig.player->seek(7);
    rig.player->seek(-3);
    rig.engine->completeSeeks();
    QCOMPARE(rig.player->clock().currentTime(), 0.0);
    // The last two calls the engine received: 7 went through although the length is unknown, and
    // -3 became 0.
    QCOMPARE(rig.engine->calls.mid(rig.engine->calls.size() - 2), QStringList({"seek 7", "seek 0"}));
    rig.engine->ready(10);
    // With a length of 10 s, 25 is lowered to 10.
    rig.player->seek(25);
    rig.engine->completeSeeks();
    QCOMPARE(rig.player->clock().currentTime(), 10.0);
    rig.player->seek(qQNaN());
    // A position that is not a number is dropped before it reaches the engine.
    QCOMPARE(rig.engine->pendingSeeks(), 0);
}

void MusicPlayerTest::lateSeekCompletionIsDropped()
{
    PlayerRig rig(settingsFile());
    rig.player->playFiles(songs({"a", "b"}), 0);
    rig.engine->ready(10);
    rig.player->seek(8);
    rig.player->next(); // the seek's report arrives after b was loaded
    // The seek belonged to a. If its report were taken for b, the clock of the new track would
    // jump to 8.
    rig.engine->completeSeeks();
    QCOMPARE(rig.currentName(), QStringLiteral("b"));
    QCOMPARE(rig.player->clock().currentTime(), 0.0);

    // The same after stop.
    rig.player->seek(4);
    rig.player->stop(true);
    // The report now finds no track, and the clock has to stay at 0.
    rig.engine->completeSeeks();
    QCOMPARE(rig.player->clock().currentTime(), 0.0);
}

void MusicPlayerTest::lateReportOfReplacedItemIsDropped()
{
    PlayerRig rig(settingsFile());
    rig.player->playFiles(songs({"a", "b", "c"}), 0);
    // The engine numbers what it loads, so a report can be told to belong to an item already
    // replaced.
    const quint64 first = rig.engine->item();
    rig.player->next();
    QCOMPARE(rig.currentName(), QStringLiteral("b"));
    // Taken for the current track, this end would move the player from b to c.
    rig.engine->endItem(first);
    rig.engine->statusOfItem(first);
    QCOMPARE(rig.currentName(), QStringLiteral("b"));
    QVERIFY(rig.player->isPlaying());
}

void MusicPlayerTest::lateTagsAreDropped()
{
    const QString tagged = m_dir->filePath(QStringLiteral("tagged.mp3"));
    QVERIFY(ffmpegTone(tagged, QStringLiteral("First Title")));
    PlayerRig rig(settingsFile());
    QSignalSpy applied(rig.player.get(), &MusicPlayer::metadataApplied);
    // The tags of the first load arrive after the player moved on to the second entry.
    rig.player->playFiles({tagged, song("other")}, 0);
    // No event loop runs between the two calls, so the tags of the first file cannot have been
    // applied yet.
    rig.player->next();
    drainMusicWorkers();
    QCOMPARE(rig.currentName(), QStringLiteral("other"));
    QCOMPARE(rig.player->current()->title, QStringLiteral("other"));
    QCOMPARE(applied.count(), 1); // only the second load's (empty) tags

    // And after stop.
    rig.player->playFiles({tagged}, 0);
    // Here the tags come back when no track is loaded at all; they must not bring one back.
    rig.player->stop(true);
    drainMusicWorkers();
    QVERIFY(!rig.player->current());
}

void MusicPlayerTest::tagsReplaceThePlaceholder()
{
    const QString tagged = m_dir->filePath(QStringLiteral("01 tagged.mp3"));
    QVERIFY(ffmpegTone(tagged, QStringLiteral("Real Title")));
    PlayerRig rig(settingsFile());
    QSignalSpy applied(rig.player.get(), &MusicPlayer::metadataApplied);
    rig.player->playFiles({tagged}, 0);
    // Until the tags are read, the title is the file name without its extension, number included.
    QCOMPARE(rig.player->current()->title, QStringLiteral("01 tagged"));
    QCOMPARE(rig.player->current()->artist, QStringLiteral("Unknown Artist"));
    // The track keeps its id when the tags replace its texts, so whoever refers to it by id still
    // finds it.
    const QUuid id = rig.player->current()->id;
    QVERIFY(applied.wait());
    QCOMPARE(rig.player->current()->title, QStringLiteral("Real Title"));
    QCOMPARE(rig.player->current()->artist, QStringLiteral("Gen"));
    // The file carries no album tag, so that placeholder remains.
    QCOMPARE(rig.player->current()->album, QStringLiteral("Unknown Album"));
    QCOMPARE(rig.player->current()->id, id);
    // The player publishes again once the tags are in; the center does not keep the file name as
    // title.
    QCOMPARE(rig.center.info->title, QStringLiteral("Real Title"));
}

void MusicPlayerTest::folderRequests()
{
    QTemporaryDir first;
    QTemporaryDir second;
    for (const char *name : {"b.mp3", "a.mp3", "notes.txt"})
        writeFile(first.filePath(QString::fromUtf8(name)), "x");
    // One hidden file among them: the folder's list leaves it out, though it is audio.
    for (const char *name : {"2 y.mp3", "x.flac", ".hidden.mp3"})
        writeFile(second.filePath(QString::fromUtf8(name)), "x");
    PlayerRig rig(settingsFile());
    QSignalSpy finished(rig.player.get(), &MusicPlayer::folderRequestFinished);
    // Two requests at once: only the later one starts a queue, whichever ends first.
    rig.player->playFolder(first.path(), first.filePath(QStringLiteral("b.mp3")));
    rig.player->playFolder(second.path(), second.filePath(QStringLiteral("2 y.mp3")));
    // Both requests report their end, in either order, so the check below adds up the two results
    // and does not look for a particular one.
    QTRY_COMPARE(finished.count(), 2);
    // The signal's argument says whether the request started a queue; exactly one of the two did.
    QCOMPARE(finished.at(0).at(0).toBool() + finished.at(1).at(0).toBool(), 1);
    QCOMPARE(rig.player->queue().paths(), pathsIn(second, {"x.flac", "2 y.mp3"}));
    // The start file is the second row of the list. The queue holds the whole folder and begins
    // there.
    QCOMPARE(rig.currentName(), QStringLiteral("2 y"));

    // A start file the folder's list leaves out plays alone.
    rig.player->playFolder(second.path(), second.filePath(QStringLiteral(".hidden.mp3")));
    QVERIFY(finished.wait());
    QCOMPARE(rig.player->queue().paths(), QStringList{second.filePath(QStringLiteral(".hidden.mp3"))});

    // Without a start file: from the first; previous then has nothing before it.
    rig.player->playFolder(first.path(), std::nullopt);
    QVERIFY(finished.wait());
    // b.mp3 was created first, yet the list is sorted by name and the text file is left out.
    QCOMPARE(rig.player->queue().paths(), pathsIn(first, {"a.mp3", "b.mp3"}));
    QCOMPARE(rig.currentName(), QStringLiteral("a"));
}

void MusicPlayerTest::folderWithoutAudio()
{
    QTemporaryDir empty;
    writeFile(empty.filePath(QStringLiteral("notes.txt")), "x");
    PlayerRig rig(settingsFile());
    rig.player->playFiles(songs({"a"}), 0);
    QSignalSpy finished(rig.player.get(), &MusicPlayer::folderRequestFinished);
    // A folder without audio also ends the queue that was playing: a is gone afterwards and the
    // error takes its place.
    rig.player->playFolder(empty.path(), std::nullopt);
    QVERIFY(finished.wait());
    QVERIFY(!rig.player->current());
    QCOMPARE(rig.player->playbackError(), std::optional<QString>(QStringLiteral("No playable audio in this folder.")));
    // An audio start file that is not there still plays alone (the engine will report it).
    rig.player->playFolder(empty.path(), empty.filePath(QStringLiteral("gone.mp3")));
    QVERIFY(finished.wait());
    QCOMPARE(rig.currentName(), QStringLiteral("gone"));
    // Starting a track clears the error of the earlier request.
    QVERIFY(!rig.player->playbackError());
}

void MusicPlayerTest::closeDuringFolderRead()
{
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("a.mp3")), "x");
    PlayerRig rig(settingsFile());
    QSignalSpy finished(rig.player.get(), &MusicPlayer::folderRequestFinished);
    rig.player->playFolder(folder.path(), std::nullopt);
    // The folder is still being read. Closing must cancel the request, or the queue would start
    // after the player was closed.
    rig.player->closePlayer();
    QVERIFY(finished.wait());
    // A cancelled request still reports its end, with false, so whoever waits for the signal is
    // not left waiting.
    QCOMPARE(finished.first().first().toBool(), false);
    QVERIFY(!rig.player->current());
    QVERIFY(rig.player->queue().isEmpty());
}

void MusicPlayerTest::previousThreeSecondRule_data()
{
    QTest::addColumn<double>("at");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("restarts");
    // The limit itself belongs to going back: exactly 3.0 s still leads to a, and only more than
    // that restarts b.
    QTest::newRow("at 3.0 goes back") << 3.0 << "a" << false;
    QTest::newRow("at 3.1 restarts") << 3.1 << "b" << true;
}

void MusicPlayerTest::previousThreeSecondRule()
{
    QFETCH(double, at);
    QFETCH(QString, current);
    QFETCH(bool, restarts);
    PlayerRig rig(settingsFile());
    rig.player->playFiles(songs({"a", "b"}), 1);
    rig.engine->ready(10);
    rig.engine->advanceTo(at);
    QCOMPARE(rig.player->clock().currentTime(), at);
    rig.player->previous();
    QCOMPARE(rig.currentName(), current);
    // A restart is a seek within the loaded track, while going back loads another one, which needs
    // no seek.
    QCOMPARE(rig.engine->pendingSeeks(), restarts ? 1 : 0);
    // At the first entry without repeat all, previous restarts it.
    if (!restarts) {
        // a has just been loaded, so its position is 0, but there is nothing before it. The player
        // seeks to the start and stays on a.
        rig.player->previous();
        QCOMPARE(rig.currentName(), QStringLiteral("a"));
        QCOMPARE(rig.engine->pendingSeeks(), 1);
    }
}

void MusicPlayerTest::removeAndMoveRows()
{
    PlayerRig rig(settingsFile());
    rig.player->playFiles(songs({"a", "b", "c", "d"}), 1);
    rig.player->pause();
    const quint64 item = rig.engine->item();
    // Moving rows around the playing one keeps it playing, unloaded.
    rig.player->moveInQueue({1}, 4);
    QCOMPARE(rig.engine->item(), item);
    // The target 4 is counted before b is taken out: it is the gap behind d, so b ends up last, at
    // position 3.
    QCOMPARE(rig.player->queue().paths(), songs({"a", "c", "d", "b"}));
    QCOMPARE(*rig.player->queue().index, 3);
    // Removing the playing row while paused loads the next survivor, paused.
    rig.player->removeFromQueue({3});
    // b was the last row, so no survivor follows it and the choice wraps round to the first.
    QCOMPARE(rig.currentName(), QStringLiteral("a"));
    QVERIFY(!rig.player->isPlaying());
    QVERIFY(rig.engine->item() != item);
    // Removing another row keeps the track.
    const quint64 kept = rig.engine->item();
    // The queue is a, c, d here; row 2 is d, and a plays on.
    rig.player->removeFromQueue({2});
    QCOMPARE(rig.engine->item(), kept);
    // An empty selection removes nothing: a and c remain.
    rig.player->removeFromQueue({});
    QCOMPARE(rig.player->queue().count(), 2);
    // Removing the last rows stops and clears the error.
    rig.player->removeFromQueue({0, 1});
    QVERIFY(!rig.player->current());
    QVERIFY(!rig.player->playbackError());
    QVERIFY(!rig.player->remoteCommandsRegistered());
}

void MusicPlayerTest::playNextAndAddToQueue()
{
    PlayerRig rig(settingsFile());
    // With nothing loaded they start a queue.
    rig.player->addToQueue(songs({"a", "b"}));
    QCOMPARE(rig.currentName(), QStringLiteral("a"));
    QVERIFY(rig.player->isPlaying());
    const quint64 item = rig.engine->item();
    // x goes right behind the current a, z to the end, and the text file is dropped, which gives
    // a, x, b, z.
    rig.player->playNext({song("x"), QStringLiteral("/music/notes.txt")});
    rig.player->addToQueue(songs({"z"}));
    QCOMPARE(rig.player->queue().paths(), songs({"a", "x", "b", "z"}));
    // Rows were added around the loaded track without loading it again.
    QCOMPARE(rig.engine->item(), item);
    rig.player->next();
    QCOMPARE(rig.currentName(), QStringLiteral("x"));
}

void MusicPlayerTest::withoutSoundNothingPlays()
{
    PlayerRig rig(settingsFile());
    // A text here makes the engine one without sound output. The player then loads tracks but does
    // not ask it to play.
    rig.engine->silent = QStringLiteral("This computer has no sound output device.");
    rig.player->playFiles(songs({"a", "b"}), 0);
    QCOMPARE(rig.currentName(), QStringLiteral("a"));
    QVERIFY(!rig.player->isPlaying());
    QVERIFY(!rig.engine->calls.contains(QStringLiteral("play")));
    rig.player->play();
    rig.player->togglePlayPause();
    QVERIFY(!rig.player->isPlaying());
    QVERIFY(!rig.engine->calls.contains(QStringLiteral("play")));
    // A handler is called as the desktop would call it. Its argument is a position in seconds and
    // has no meaning for this command.
    QCOMPARE(rig.center.handler(RemoteCommand::play)(0), RemoteCommandStatus::commandFailed);
    QCOMPARE(rig.center.handler(RemoteCommand::togglePlayPause)(0), RemoteCommandStatus::commandFailed);
    QVERIFY(!rig.player->isPlaying());
    // The queue still steps.
    QVERIFY(rig.player->hasNext());
    rig.player->next();
    QCOMPARE(rig.currentName(), QStringLiteral("b"));
}

void MusicPlayerTest::remoteCommandsFollowThePlayer()
{
    PlayerRig rig(settingsFile());
    QVERIFY(rig.center.targets.isEmpty());
    rig.player->playFiles(songs({"a", "b"}), 1);
    // The commands are registered with the first track, not when the center is set, and removed
    // again by the stop below.
    QCOMPARE(rig.center.targets.size(), 6);
    // The last track with repeat off: next is disabled, and refused if it still comes.
    QVERIFY(!rig.center.isEnabled(RemoteCommand::nextTrack));
    QCOMPARE(rig.center.handler(RemoteCommand::nextTrack)(0), RemoteCommandStatus::commandFailed);
    QCOMPARE(rig.currentName(), QStringLiteral("b"));
    // Repeat all gives the last track a successor, so next becomes available and wraps from b to
    // a.
    rig.player->cycleRepeat();
    QVERIFY(rig.center.isEnabled(RemoteCommand::nextTrack));
    QCOMPARE(rig.center.handler(RemoteCommand::nextTrack)(0), RemoteCommandStatus::success);
    QCOMPARE(rig.currentName(), QStringLiteral("a"));

    // Scrubbing before the file reports a duration is refused.
    QVERIFY(!rig.center.isEnabled(RemoteCommand::changePlaybackPosition));
    QCOMPARE(rig.center.handler(RemoteCommand::changePlaybackPosition)(2), RemoteCommandStatus::commandFailed);
    QCOMPARE(rig.engine->pendingSeeks(), 0);
    rig.engine->ready(10);
    QVERIFY(rig.center.isEnabled(RemoteCommand::changePlaybackPosition));
    // A known length is not enough; infinity is refused rather than lowered to the end.
    QCOMPARE(rig.center.handler(RemoteCommand::changePlaybackPosition)(qInf()), RemoteCommandStatus::commandFailed);
    QCOMPARE(rig.center.handler(RemoteCommand::changePlaybackPosition)(4), RemoteCommandStatus::success);
    rig.engine->completeSeeks();
    QCOMPARE(rig.player->clock().currentTime(), 4.0);

    // Playing until now, so the toggle pauses and play resumes.
    QCOMPARE(rig.center.handler(RemoteCommand::togglePlayPause)(0), RemoteCommandStatus::success);
    QVERIFY(!rig.player->isPlaying());
    QCOMPARE(rig.center.handler(RemoteCommand::play)(0), RemoteCommandStatus::success);
    QVERIFY(rig.player->isPlaying());

    rig.player->stop(true);
    QVERIFY(rig.center.targets.isEmpty());
    // Information left behind would keep a track on the desktop that is no longer loaded.
    QVERIFY(!rig.center.info);
    QCOMPARE(rig.center.state, NowPlayingState::stopped);
}

void MusicPlayerTest::staleHandlerActsOnNothing()
{
    PlayerRig rig(settingsFile());
    rig.player->playFiles(songs({"a", "b"}), 0);
    // A copy of the first queue's handler, as a desktop might still call it after the commands
    // were registered anew.
    const NowPlayingCenter::Handler stale = rig.center.handler(RemoteCommand::nextTrack);
    rig.player->stop(true);
    rig.player->playFiles(songs({"c", "d"}), 0);
    // Although the player again has a next track, the old handler belongs to a registration that
    // ended with the stop. It must not move c on to d.
    QCOMPARE(stale(0), RemoteCommandStatus::commandFailed);
    QCOMPARE(rig.currentName(), QStringLiteral("c"));
    QCOMPARE(rig.center.handler(RemoteCommand::nextTrack)(0), RemoteCommandStatus::success);
    QCOMPARE(rig.currentName(), QStringLiteral("d"));
}

void MusicPlayerTest::nowPlayingPublishes()
{
    const QString covered = m_dir->filePath(QStringLiteral("covered.mp3"));
    {
        QImage cover(20, 20, QImage::Format_RGB32);
        cover.fill(Qt::blue);
        const QString picture = m_dir->filePath(QStringLiteral("cover.png"));
        QVERIFY(cover.save(picture));
        QProcess process;
        process.start(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", "-i",
                                                 picture, "-map", "0", "-map", "1", "-c:v", "copy", "-id3v2_version", "3",
                                                 covered});
        QVERIFY(process.waitForFinished(60000) && process.exitCode() == 0);
    }
    PlayerRig rig(settingsFile());
    QSignalSpy applied(rig.player.get(), &MusicPlayer::metadataApplied);
    rig.player->playFiles({covered}, 0);
    // The center is filled within playFiles(), before any tags are read, so the desktop shows the
    // file name at once.
    QVERIFY(rig.center.info);
    QCOMPARE(rig.center.info->title, QStringLiteral("covered"));
    QCOMPARE(rig.center.info->artist, QStringLiteral("Unknown Artist"));
    QCOMPARE(rig.center.info->rate, 1.0);
    QCOMPARE(rig.center.state, NowPlayingState::playing);
    // The length stays empty until the engine reports it; 0 would claim a track of no length.
    QVERIFY(!rig.center.info->duration);
    QVERIFY(applied.wait());
    // The cover comes with the tags, not with the first publication.
    QVERIFY(!rig.center.info->artwork.isNull());
    // Refreshes of one track hand over the same picture.
    const qint64 picture = rig.center.info->artwork.cacheKey();
    rig.engine->ready(10);
    rig.player->pause();
    QCOMPARE(rig.center.info->artwork.cacheKey(), picture);
    QCOMPARE(*rig.center.info->duration, 10.0);
    QCOMPARE(rig.center.state, NowPlayingState::paused);
    QCOMPARE(rig.center.info->rate, 0.0);
    // Waiting to play counts as playing, at rate 0.
    rig.player->play();
    rig.engine->setWaiting();
    QCOMPARE(rig.center.state, NowPlayingState::playing);
    // At rate 0 the desktop does not let its own position run on while the engine is waiting for
    // data.
    QCOMPARE(rig.center.info->rate, 0.0);
}

// QImage works without a GUI application, so the cover tests need no display either.
QTEST_GUILESS_MAIN(MusicPlayerTest)
#include "tst_musicplayer.moc"
