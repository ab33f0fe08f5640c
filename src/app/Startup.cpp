#include "app/Startup.h"

#include "ai/Agent.h"
#include "app/QuarnMigration.h"
#include "app/Scenes.h"
#include "app/VeltoApp.h"
#include "core/DebugTrace.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "transfers/TransferManager.h"
#include "window/BrowserWindow.h"
#include "window/WindowHandOffs.h"

#include <QApplication>
#include <QFileInfo>

#include <csignal>

bool isSelfTestMode(const QStringList &arguments)
{
    return arguments.mid(1).contains(QStringLiteral("--selftest"));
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
    // "VeltoPlay" waits for the music player, the snapshot options for the snapshot harness.
    app.setLaunchOptions(options);
    // Every pane made from now on talks to the assistant.
    Agent::install();
}

int runWindows()
{
    Scenes scenes;
    installWindowHandOffs([&scenes](const BrowserWindowRequest &request) { return scenes.openBrowserWindow({request}); });
    // The process outlives its last window while a transfer is pending.
    TransferManager &transfers = TransferManager::shared();
    VeltoApp::shared().addKeepAlive([&transfers] { return !transfers.pendingJobs().isEmpty(); });
    QObject::connect(&transfers, &TransferManager::pendingChanged, &VeltoApp::shared(), &VeltoApp::keepAliveChanged);
    scenes.restoreOrOpen();
    if (!VeltoApp::shared().launchOptions().snapshotMode()) {
        if (const QList<BrowserWindow *> windows = scenes.browserWindows(); !windows.isEmpty()) {
            windows.last()->raise();
            windows.last()->activateWindow();
        }
    }
    return QApplication::exec();
}
