// The player over MPRIS on a private bus of the test's own, steered by real clients: playerctl
// and gdbus, as the desktop's media keys and widgets would.

#include "music/MusicPlayer.h"
#include "music/MusicWorkers.h"
#include "platform/MprisService.h"
#include "platform/Settings.h"

#include "ScriptedEngine.h"

#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// One finished client process. exitCode stays -1 unless the process ended normally, so a client
// killed after the timeout cannot pass for one that succeeded.
struct ClientRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

class MprisServiceTest : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    // Public, because Qt Test runs the private slots as test functions. This one receives the
    // D-Bus signal and is connected by its signature in initTestCase().
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void metadataOverPlayerctl();
    void playPauseAndNext();
    void seekAndSetPosition();
    void changesAreSentOnlyOnChange();
    void volumeAndWindowHooks();
    void artworkIsServedAsFile();
    void otherUserIsRefused();
    void withoutBusNothingIsServed();

private:
    // Runs a client with the bus as its session bus; the event loop runs meanwhile, so the
    // service answers it.
    ClientRun runClient(const QString &program, const QStringList &arguments, const QStringList &prefix = {});
    // playerctl selects a player by the last part of its bus name, so "velto" reaches
    // org.mpris.MediaPlayer2.velto.
    ClientRun playerctl(const QStringList &arguments) { return runClient(QStringLiteral("playerctl"), QStringList{"-p", "velto"} + arguments); }
    // The method is given with its full interface name. A prefix is a command that starts gdbus in
    // turn, such as setpriv with its options.
    ClientRun gdbusCall(const QString &method, const QStringList &arguments = {}, const QStringList &prefix = {});
    QString songPath(const QString &name) const { return QStringLiteral("/music/") + name + QStringLiteral(".mp3"); }

    QProcess m_daemon;
    QString m_address;
    QTemporaryDir m_dir;
    // The service and the listener have a connection each, so the signals the test records have
    // really crossed the bus.
    std::optional<QDBusConnection> m_bus;
    std::optional<QDBusConnection> m_listener;
    std::unique_ptr<Settings> m_settings;
    // Owned by m_player, which takes the engine in init(); the pointer is void once cleanup() has
    // reset the player.
    ScriptedEngine *m_engine = nullptr;
    std::unique_ptr<MusicPlayer> m_player;
    std::unique_ptr<MprisService> m_service;
    int m_raised = 0;
    int m_quits = 0;
    // The changed values of each PropertiesChanged signal for the player interface, in order of
    // arrival.
    QList<QVariantMap> m_changes;
};

void MprisServiceTest::initTestCase()
{
    // A skip in initTestCase() skips the whole class, so a computer without these tools reports no
    // failures here.
    for (const char *tool : {"dbus-daemon", "playerctl", "gdbus"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/install-deps.sh installs it)").arg(QString::fromLatin1(tool))));
    }
    QVERIFY(m_dir.isValid());
    // A session bus of the test's own, on an abstract socket, open to every user of this
    // computer so that a call of another user reaches the service (which must refuse it).
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The service needs the right to own a name and its clients the right to send to it; the
    // policy below grants both, as a bus without such rules would turn them down.
    file.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    // Closing writes out what is still buffered; the daemon started next must find the whole file.
    file.close();
    // Without --nofork the daemon would leave this process, and cleanupTestCase() could not end it
    // through m_daemon. The 1 is the file descriptor for the address: standard output, read below.
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                                   QStringLiteral("--print-address=1")});
    QVERIFY(m_daemon.waitForStarted());
    QVERIFY(m_daemon.waitForReadyRead(10000));
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());
    // QtDBus keeps connections by name, so two different names give two separate connections to
    // the same bus.
    m_bus = QDBusConnection::connectToBus(m_address, QStringLiteral("mpris-service"));
    QVERIFY(m_bus->isConnected());
    m_listener = QDBusConnection::connectToBus(m_address, QStringLiteral("mpris-listener"));
    QVERIFY(m_listener->isConnected());
    // The empty service name accepts the signal from any sender. The slot is matched by text at
    // run time, so its parameter types must agree with the D-Bus signature (string, map, string
    // list), or connect() returns false.
    QVERIFY(m_listener->connect(QString(), QString::fromLatin1(MprisService::objectPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                                QStringLiteral("PropertiesChanged"), this,
                                SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
}

void MprisServiceTest::cleanupTestCase()
{
    // initTestCase() may have skipped or failed before the daemon was started.
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
}

void MprisServiceTest::init()
{
    // m_dir lives as long as the test object, so the tests share this settings file. A volume
    // stored by one test is what the next player starts with; no test here may count on the
    // default.
    m_settings = std::make_unique<Settings>(m_dir.filePath(QStringLiteral("Velto.conf")));
    auto engine = std::make_unique<ScriptedEngine>();
    // Taken before the move below, which hands the engine to the player; afterwards this is the
    // test's handle to script it.
    m_engine = engine.get();
    m_player = std::make_unique<MusicPlayer>(std::move(engine), *m_settings);
    MprisService::Hooks hooks;
    hooks.raise = [this] { ++m_raised; };
    hooks.quit = [this] { ++m_quits; };
    // The volume hooks hold a plain pointer, so no client call may reach them once the player is
    // gone. cleanup() runs no event loop between resetting the player and resetting the service.
    MusicPlayer *player = m_player.get();
    hooks.volume = [player] { return player->volume(); };
    hooks.setVolume = [player](double volume) { player->setVolume(volume); };
    m_service = std::make_unique<MprisService>(hooks);
    QVERIFY2(m_service->start(*m_bus), qPrintable(m_service->note()));
    QCOMPARE(m_service->busName(), QStringLiteral("org.mpris.MediaPlayer2.velto"));
    m_player->setNowPlayingCenter(m_service.get());
    // Volume takes its own way: clients read and set it through the hooks, and this signal tells
    // the service that it changed.
    connect(m_player.get(), &MusicPlayer::volumeChanged, m_service.get(), &MprisService::volumeChanged);
    // The same test object serves all test functions, so what the previous one recorded has to go.
    m_changes.clear();
    m_raised = 0;
    m_quits = 0;
}

void MprisServiceTest::cleanup()
{
    // The order matters: the player lets go of the service before either is destroyed. Then the
    // shared workers finish, and what they posted is delivered now and not in the middle of the
    // next test.
    m_player->setNowPlayingCenter(nullptr);
    m_player.reset();
    m_service.reset();
    musicWorkers().waitForDone();
    QCoreApplication::processEvents();
}

void MprisServiceTest::propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
{
    // The object answers for more than one interface; changes of the others would upset the counts
    // in changesAreSentOnlyOnChange().
    if (interface == QLatin1String(MprisService::playerInterface))
        m_changes.append(changed);
}

ClientRun MprisServiceTest::runClient(const QString &program, const QStringList &arguments, const QStringList &prefix)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    process.setProcessEnvironment(environment);
    QSignalSpy finished(&process, &QProcess::finished);
    // With a prefix, its first word is the program to start and the client moves into the
    // arguments: {"setpriv", "--"} and gdbus become "setpriv -- gdbus call ...".
    if (prefix.isEmpty())
        process.start(program, arguments);
    else
        process.start(prefix.first(), prefix.mid(1) + QStringList{program} + arguments);
    // The service lives in this thread, so the wait has to run the event loop. A blocking
    // waitForFinished() would leave the client without its answer until it gave up.
    if (!finished.wait(30000)) {
        process.kill();
        process.waitForFinished();
    }
    // Signals the service sent before its answer are here by now.
    QCoreApplication::processEvents();
    // exitCode() means something only after a normal exit. The outputs lose their final newline,
    // so tests can compare them with plain strings.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()).trimmed(), QString::fromUtf8(process.readAllStandardError()).trimmed()};
}

ClientRun MprisServiceTest::gdbusCall(const QString &method, const QStringList &arguments, const QStringList &prefix)
{
    return runClient(QStringLiteral("gdbus"),
                     QStringList{"call", "--address", m_address, "--dest", "org.mpris.MediaPlayer2.velto", "--object-path",
                                 "/org/mpris/MediaPlayer2", "--method", method}
                         + arguments,
                     prefix);
}

void MprisServiceTest::metadataOverPlayerctl()
{
    // These files do not exist. The title comes from the file name, artist and album from
    // placeholders, and the scripted engine plays without opening anything.
    m_player->playFiles({songPath(QStringLiteral("First Song")), songPath(QStringLiteral("Second Song"))}, 0);
    ClientRun run = playerctl({"metadata", "--format", "{{title}}|{{artist}}|{{album}}|{{status}}"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("First Song|Unknown Artist|Unknown Album|Playing"));
    // MPRIS counts in microseconds: 125.5 s times 1,000,000 is 125500000.
    m_engine->ready(125.5);
    run = playerctl({"metadata", "mpris:length"});
    QCOMPARE(run.out, QStringLiteral("125500000"));
    run = playerctl({"metadata", "xesam:url"});
    QCOMPARE(run.out, QStringLiteral("file:///music/First%20Song.mp3"));
    // The service stays on the bus after a stop, so playerctl still finds the player and gets a
    // status, not an error.
    m_player->stop(true);
    run = playerctl({"status"});
    QCOMPARE(run.out, QStringLiteral("Stopped"));
}

void MprisServiceTest::playPauseAndNext()
{
    m_player->playFiles({songPath(QStringLiteral("a")), songPath(QStringLiteral("b"))}, 0);
    // runClient() returns after the client has ended, and the client ends after its call was
    // answered, so the player's state can be checked at once.
    QCOMPARE(playerctl({"play-pause"}).exitCode, 0);
    QVERIFY(!m_player->isPlaying());
    QCOMPARE(playerctl({"status"}).out, QStringLiteral("Paused"));
    playerctl({"play-pause"});
    QVERIFY(m_player->isPlaying());
    QCOMPARE(playerctl({"status"}).out, QStringLiteral("Playing"));

    QCOMPARE(playerctl({"next"}).exitCode, 0);
    QCOMPARE(trackTitleFromPath(m_player->current()->path), QStringLiteral("b"));
    QCOMPARE(playerctl({"metadata", "title"}).out, QStringLiteral("b"));
    // On the last track with repeat off there is no next: nothing changes.
    QCOMPARE(gdbusCall(QStringLiteral("org.mpris.MediaPlayer2.Player.Next")).exitCode, 0);
    QCOMPARE(trackTitleFromPath(m_player->current()->path), QStringLiteral("b"));
    // The clock is still at 0, within the three seconds in which previous goes back a track; later
    // it would restart b.
    playerctl({"previous"});
    QCOMPARE(trackTitleFromPath(m_player->current()->path), QStringLiteral("a"));
}

void MprisServiceTest::seekAndSetPosition()
{
    m_player->playFiles({songPath(QStringLiteral("a")), songPath(QStringLiteral("b"))}, 0);
    // No length yet: the desktop cannot seek.
    QCOMPARE(m_service->properties(QString::fromLatin1(MprisService::playerInterface)).value(QStringLiteral("CanSeek")).toBool(), false);
    m_engine->ready(100);
    // Paused, so the position does not run on while the test reads it.
    m_player->pause();
    QCOMPARE(playerctl({"position", "30"}).exitCode, 0);
    // The scripted engine holds a seek back until it is told to complete it, so the clock is read
    // after this report.
    m_engine->completeSeeks();
    QCOMPARE(m_player->clock().currentTime(), 30.0);
    QCOMPARE(playerctl({"position"}).out.toDouble(), 30.0);
    // Seek by an offset, in microseconds.
    QCOMPARE(gdbusCall(QStringLiteral("org.mpris.MediaPlayer2.Player.Seek"), {"5000000"}).exitCode, 0);
    m_engine->completeSeeks();
    // 30 s plus 5000000 microseconds is 35 s.
    QVERIFY(std::abs(m_player->clock().currentTime() - 35.0) < 0.5);
    // Past the end is the next track.
    gdbusCall(QStringLiteral("org.mpris.MediaPlayer2.Player.Seek"), {"900000000"});
    // 35 s plus 900 s lies far beyond the track's 100 s.
    QCOMPARE(trackTitleFromPath(m_player->current()->path), QStringLiteral("b"));
    // A position for a track that is not the current one is ignored.
    m_engine->ready(100);
    gdbusCall(QStringLiteral("org.mpris.MediaPlayer2.Player.SetPosition"), {"/org/velto/track/tother", "1000000"});
    // Had the track id been ignored, a seek to 1 s would be waiting in the engine.
    QCOMPARE(m_engine->pendingSeeks(), 0);
}

void MprisServiceTest::changesAreSentOnlyOnChange()
{
    m_player->playFiles({songPath(QStringLiteral("a")), songPath(QStringLiteral("b"))}, 0);
    m_engine->ready(50);
    // A marker change that arrives after everything before it.
    const auto settle = [this](double volume) {
        // The volume must differ from the current one: setting the same value notifies nothing,
        // and the wait below would run out.
        m_player->setVolume(volume);
        QTRY_VERIFY(!m_changes.isEmpty() && m_changes.last().contains(QStringLiteral("Volume"))
                    && m_changes.last().value(QStringLiteral("Volume")).toDouble() == volume);
    };
    // Flushes the signals of the new queue and its length, so the list can be cleared with nothing
    // still on its way.
    settle(0.3);
    m_changes.clear();
    // Refreshes that change nothing send nothing.
    m_player->setShuffle(false);
    m_player->clearError();
    Q_EMIT m_engine->timeControlChanged();
    settle(0.4);
    // Shuffle was already off, there was no error, and the engine's state had not moved. A change
    // sent for any of these would show as a second entry or as another key beside Volume.
    QCOMPARE(m_changes.size(), 1);
    QCOMPARE(m_changes.first().keys(), QStringList{QStringLiteral("Volume")});

    // A pause sends the status and what changed with it, gathered into one signal.
    m_changes.clear();
    m_player->pause();
    settle(0.5);
    // The pause and the marker's volume happen without the event loop running between them, so
    // both end up in the same signal.
    QCOMPARE(m_changes.size(), 1);
    QCOMPARE(m_changes.first().value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
    QVERIFY(!m_changes.first().contains(QStringLiteral("Metadata")));
    // MPRIS does not announce Position through PropertiesChanged; clients ask for it when they
    // need it.
    QVERIFY(!m_changes.first().contains(QStringLiteral("Position")));
    // A new track sends its metadata.
    m_changes.clear();
    m_player->next();
    QTRY_VERIFY(!m_changes.isEmpty());
    // QtDBus leaves a map nested in a variant undecoded, as a QDBusArgument, so the test looks at
    // its type and not at its entries.
    QCOMPARE(m_changes.first().value(QStringLiteral("Metadata")).value<QDBusArgument>().currentType(), QDBusArgument::MapType);
}

void MprisServiceTest::volumeAndWindowHooks()
{
    QCOMPARE(playerctl({"volume", "0.25"}).exitCode, 0);
    QCOMPARE(m_player->volume(), 0.25);
    QCOMPARE(playerctl({"volume"}).out.toDouble(), 0.25);
    QCOMPARE(gdbusCall(QStringLiteral("org.mpris.MediaPlayer2.Raise")).exitCode, 0);
    QCOMPARE(m_raised, 1);
    QCOMPARE(gdbusCall(QStringLiteral("org.mpris.MediaPlayer2.Quit")).exitCode, 0);
    // The hook may run after the answer has gone out, so the count is waited for.
    QTRY_COMPARE(m_quits, 1);
    // gdbus ends with a non-zero code when the service answers with an error.
    QVERIFY(gdbusCall(QStringLiteral("org.mpris.MediaPlayer2.Player.OpenUri"), {"file:///etc/passwd"}).exitCode != 0);
}

void MprisServiceTest::artworkIsServedAsFile()
{
    const QString covered = m_dir.filePath(QStringLiteral("covered.mp3"));
    const QString picture = m_dir.filePath(QStringLiteral("cover.png"));
    QImage cover(24, 24, QImage::Format_RGB32);
    cover.fill(Qt::green);
    QVERIFY(cover.save(picture));
    QProcess ffmpeg;
    // Builds an MP3 from a one-second tone and the picture: the first -map takes the sound, the
    // second the image, which is copied unchanged into the file as its cover.
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=duration=1", "-i", picture,
                                            "-map", "0", "-map", "1", "-c:v", "copy", "-id3v2_version", "3", covered});
    QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    // The picture reaches the service some time after playFiles(), once the tags are read. Asking
    // for the URL before this signal could find none.
    QSignalSpy written(m_service.get(), &MprisService::artworkWritten);
    m_player->playFiles({covered}, 0);
    QVERIFY(written.wait());
    const QString url = playerctl({"metadata", "mpris:artUrl"}).out;
    QVERIFY2(url.startsWith(QStringLiteral("file://")), qPrintable(url));
    // Taken while the track is loaded, as the file is looked for again after the stop.
    const QString file = QUrl(url).toLocalFile();
    QCOMPARE(QImage(file).size(), QSize(24, 24));
    // Gone with the track.
    m_player->stop(true);
    QVERIFY(!QFileInfo::exists(file));
}

void MprisServiceTest::otherUserIsRefused()
{
    if (::geteuid() != 0)
        QSKIP("needs root to call as another user");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("setpriv is not installed");
    m_player->playFiles({songPath(QStringLiteral("a"))}, 0);
    // 65534 is the usual id of "nobody". The "--" ends setpriv's own options, so those of gdbus
    // pass through.
    const QStringList asNobody{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    ClientRun run = gdbusCall(QStringLiteral("org.mpris.MediaPlayer2.Player.PlayPause"), {}, asNobody);
    QVERIFY(run.exitCode != 0);
    QVERIFY2(run.err.contains(QStringLiteral("AccessDenied")), qPrintable(run.err));
    // The refused call changed nothing: PlayPause would have paused.
    QVERIFY(m_player->isPlaying());
    run = runClient(QStringLiteral("gdbus"),
                    {"call", "--address", m_address, "--dest", "org.mpris.MediaPlayer2.velto", "--object-path",
                     "/org/mpris/MediaPlayer2", "--method", "org.freedesktop.DBus.Properties.Get",
                     "org.mpris.MediaPlayer2.Player", "Metadata"},
                    asNobody);
    // Reading a property is refused like a command.
    QVERIFY(run.exitCode != 0);
    QVERIFY2(run.err.contains(QStringLiteral("AccessDenied")), qPrintable(run.err));
    // The same call of this user is answered.
    QCOMPARE(gdbusCall(QStringLiteral("org.mpris.MediaPlayer2.Player.PlayPause")).exitCode, 0);
    // Without this last call, a service that refuses everybody would pass the test.
    QVERIFY(!m_player->isPlaying());
}

void MprisServiceTest::withoutBusNothingIsServed()
{
    // The tests run without a session bus (no address, no $XDG_RUNTIME_DIR/bus).
    QVERIFY(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"));
    // No hooks and no bus: start() looks for the session bus, fails and leaves the reason in
    // note().
    MprisService lonely({});
    QVERIFY(!lonely.start());
    QVERIFY(lonely.note().contains(QStringLiteral("No session bus")));
    // Publishing still works, to nobody.
    m_player->setNowPlayingCenter(&lonely);
    m_player->playFiles({songPath(QStringLiteral("a"))}, 0);
    QVERIFY(m_player->isPlaying());
    QCOMPARE(lonely.properties(QString::fromLatin1(MprisService::playerInterface)).value(QStringLiteral("PlaybackStatus")).toString(),
             QStringLiteral("Playing"));
    // lonely ends with this function, before cleanup() runs, so the player must let go of it here.
    m_player->setNowPlayingCenter(nullptr);
}

// A core application is enough: the tests need the event loop for D-Bus and processes, but no
// display.
QTEST_GUILESS_MAIN(MprisServiceTest)
#include "tst_mprisservice.moc"
