#include "app/Startup.h"

#include "app/PaneComposition.h"
#include "app/DefaultViewerQuestion.h"
#include "app/FolderHandOver.h"
#include "app/IdleStateFile.h"
#include "app/MusicComposition.h"
#include "app/QuarnMigration.h"
#include "app/Scenes.h"
#include "shell/VeltoApp.h"
#include "core/DebugTrace.h"
#include "diagnostics/SnapshotHarness.h"
#include "music/MusicPlayer.h"
#include "platform/ChildProcess.h"
#include "platform/FileManagerService.h"
#include "platform/InstanceChannel.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "remote/RemoteShell.h"
#include "transfers/TransferManager.h"
#include "window/BrowserWindow.h"
#include "window/WindowHandOffs.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <functional>
#include <memory>

namespace {
const QLatin1String selfTestOption("--selftest");

// The argument that asks for the self test, or none.
const QString *selfTestArgument(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == selfTestOption
            || (argument.startsWith(selfTestOption) && argument.at(selfTestOption.size()) == u'='))
            return &argument;
    }
    return nullptr;
}

// Runs `work` once, in a later turn of the event loop, after the first window of the launch
// was exposed (its first frame is painted on that expose), or after two seconds when none is:
// the first frame waits for nothing it does not show.
class AfterFirstFrame : public QObject
{
public:
    explicit AfterFirstFrame(std::function<void()> work)
        : m_work(std::move(work))
    {
        qApp->installEventFilter(this);
        QTimer::singleShot(waitMs, this, [this] { run(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && watched->isWindowType() && static_cast<QWindow *>(watched)->isExposed()) {
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { run(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void run()
    {
        qApp->removeEventFilter(this);
        if (std::function<void()> work = std::exchange(m_work, nullptr))
            work();
    }

    static constexpr int waitMs = 2000;
    std::function<void()> m_work;
};
} // namespace

bool isSelfTestMode(const QStringList &arguments)
{
    return selfTestArgument(arguments) != nullptr;
}

QString selfTestBatch(const QStringList &arguments)
{
    const QString *argument = selfTestArgument(arguments);
    return argument ? argument->mid(selfTestOption.size() + 1) : QString();
}

void applyLaunchDefaults(const QStringList &arguments)
{
    applyLaunchDefaults(arguments, Settings::shared(), Paths::quarnSettingsFile());
}

void applyLaunchDefaults(const QStringList &arguments, Settings &settings, const QString &quarnFile)
{
    settings.setLaunchOptions(arguments);
    migrateQuarnSettings(settings, quarnFile);
    // A peer that closes a pipe (ssh, a tool) must not end the whole program.
    std::signal(SIGPIPE, SIG_IGN);
    startStallWatchdog();

    VeltoApp &app = VeltoApp::shared();
    LaunchOptions options = LaunchOptions::read(settings);
    if (options.folder) {
        // Not checked: a folder that is gone is the tab's to report.
        options.folder = QFileInfo(*options.folder).absoluteFilePath();
        app.appendPendingFolder(*options.folder);
    }
    // "VeltoPlay" waits for the music player (runWindows), the snapshot options for the
    // snapshot harness.
    app.setLaunchOptions(options);
}

int runWindows(const QStringList &arguments)
{
    const QStringList paths = handedOverPaths(arguments, QDir::currentPath());
    InstanceChannel channel;
    const InstanceChannel::Role role = channel.start(paths);
    debugTrace(QStringLiteral("instance: ") + channel.note());
    if (role == InstanceChannel::Role::handedOver) {
        qInfo().noquote() << QStringLiteral("Velto is already running: handed %1 path(s) to it.").arg(paths.size());
        return 0;
    }

    // Before the first pane: every pane hands its audio files to the player.
    MusicComposition music(MusicPlayer::shared());
    Scenes scenes;
    scenes.setMusicControls(music.controls());
    music.setHooks({[&scenes] {
                        const QList<BrowserWindow *> windows = scenes.browserWindows();
                        BrowserWindow *window = windows.isEmpty() ? scenes.openBrowserWindow() : windows.last();
                        window->raise();
                        window->activateWindow();
                    },
                    [&scenes] { scenes.quit(); }});
    PaneComposition::install([&scenes](const BrowserWindowRequest &request) { return scenes.openBrowserWindow({request}); });
    PaneComposition::installMail([&scenes] { scenes.showMail(); });
    // The process outlives its last window while a transfer is pending.
    TransferManager &transfers = TransferManager::shared();
    VeltoApp::shared().addKeepAlive([&transfers] { return !transfers.pendingJobs().isEmpty(); });
    QObject::connect(&transfers, &TransferManager::pendingChanged, &VeltoApp::shared(), &VeltoApp::keepAliveChanged);

    FolderHandOver handOver([&scenes] { return scenes.newWindow(); });
    QObject::connect(&channel, &InstanceChannel::pathsReceived, &handOver, &FolderHandOver::openPaths);

    FileManagerService fileManager;
    if (role == InstanceChannel::Role::alone)
        debugTrace(QStringLiteral("instance: a single instance without hand-over (%1)").arg(channel.note()));

    if (paths.isEmpty()) {
        scenes.restoreOrOpen();
    } else {
        // Paths at launch replace the saved windows; when none of them is there, the
        // launch still ends with a window.
        QObject::connect(&handOver, &FolderHandOver::applied, &scenes, [&scenes](int) {
            if (scenes.browserWindows().isEmpty())
                scenes.openBrowserWindow();
        }, Qt::SingleShotConnection);
        handOver.openPaths(paths);
    }
    const LaunchOptions &options = VeltoApp::shared().launchOptions();
    if (options.play)
        music.playAtLaunch(*options.play);
    SnapshotHarness::start(options, Settings::shared());
    if (!options.snapshotMode()) {
        if (const QList<BrowserWindow *> windows = scenes.browserWindows(); !windows.isEmpty()) {
            windows.last()->raise();
            windows.last()->activateWindow();
        }
    }
    DefaultViewerQuestion question(Settings::shared(), QCoreApplication::applicationFilePath());
    // What the first frame does not show waits for it: the session bus's round trips, the
    // default-application check (it runs xdg-mime) and the volume measure, which would share
    // the disk pool with the first folder's listing.
    const AfterFirstFrame afterFirstFrame([&] {
        if (fileManager.start()) {
            QObject::connect(&fileManager, &FileManagerService::openRequested, &handOver, &FolderHandOver::openPaths);
            QObject::connect(&fileManager, &FileManagerService::revealRequested, &handOver, &FolderHandOver::revealPaths);
        }
        debugTrace(QStringLiteral("file manager service: ") + fileManager.note());
        question.start(options, arguments);
        PaneComposition::measureVolumes();
    });
    // Only for the real-display tests: the state they wait on.
    const std::unique_ptr<IdleStateFile> stateFile(IdleStateFile::startFromEnvironment(nullptr));
    const int status = QApplication::exec();
    // Whatever ssh and tar still run for a transfer or a listing ends with Velto.
    ChildProcess::terminateAll();
    RemoteShell::closeSharedConnections();
    return status;
}
