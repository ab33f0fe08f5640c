// The windows of the application: sizes, single windows, the session of browser windows that
// comes back at the next launch, and when the process ends.
#include "../browser/BrowserTestSupport.h"

#include "app/PaneComposition.h"
#include "app/HelpWindow.h"
#include "app/Scenes.h"
#include "app/SettingsWindow.h"
#include "shell/InstalledParts.h"
#include "shell/VeltoApp.h"
#include "fileops/ActivityWindow.h"
#include "mail/MailWindow.h"
#include "platform/Paths.h"
#include "transfers/TransfersButton.h"
#include "window/BrowserTab.h"
#include "window/BrowserWindow.h"

#include <QApplication>
#include <QTest>

class TestScenes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void windowSizes();
    void singleWindowsComeToTheFront();
    void showTransfersKeyOpensThePanel();
    void settingsOpenOnGeneral();
    void openTabsComeBack();
    void closingAWindowAmongOthersDropsItButTheLastStays();
    void newWindowTakesThePendingFolderFirst();
    void processEndsWithTheLastWindowUnlessWorkRuns();

private:
    std::unique_ptr<PaneFixture> m_fixture;
    std::unique_ptr<Scenes> m_scenes;
    std::unique_ptr<QTemporaryDir> m_folders;
    int m_ends = 0;
    bool m_busy = false;
    QString folder(const QString &name) const;
    std::unique_ptr<Scenes> makeScenes();
};

QString TestScenes::folder(const QString &name) const
{
    const QString path = m_folders->filePath(name);
    QDir().mkpath(path);
    return path;
}

std::unique_ptr<Scenes> TestScenes::makeScenes()
{
    auto scenes = std::make_unique<Scenes>(m_fixture->services(false), m_fixture->settings.get());
    scenes->setEndProcess([this] { ++m_ends; });
    return scenes;
}

void TestScenes::init()
{
    // The parts of the window the program installs.
    for (const CommandFeature part : PaneComposition::installedParts())
        InstalledParts::install(part);
    m_fixture = std::make_unique<PaneFixture>();
    m_folders = std::make_unique<QTemporaryDir>();
    m_scenes = makeScenes();
    m_ends = 0;
    m_busy = false;
    while (VeltoApp::shared().takePendingFolder()) {
    }
    static bool keepAliveAdded = false;
    if (!keepAliveAdded) {
        keepAliveAdded = true;
        VeltoApp::shared().addKeepAlive([this] { return m_busy; });
    }
}

void TestScenes::cleanup()
{
    m_scenes.reset();
    QApplication::processEvents();
}

void TestScenes::windowSizes()
{
    BrowserWindow *browser = m_scenes->openBrowserWindow();
    QCOMPARE(browser->size(), QSize(1180, 720));
    QCOMPARE(browser->currentTab()->state().location().folderPath(), Paths::homeFolder());
    QCOMPARE(m_scenes->showActivity()->size(), QSize(760, 520));
    QCOMPARE(m_scenes->showActivity()->windowTitle(), QStringLiteral("Activity"));
    QCOMPARE(m_scenes->showHelp()->size(), QSize(560, 640));
    QCOMPARE(m_scenes->showHelp()->windowTitle(), QStringLiteral("Velto Help"));
    QCOMPARE(m_scenes->showMail()->size(), QSize(1200, 800));
    QCOMPARE(m_scenes->showMail()->windowTitle(), QStringLiteral("Mail"));
}

void TestScenes::singleWindowsComeToTheFront()
{
    ActivityWindow *first = m_scenes->showActivity();
    first->close();
    QVERIFY(!first->isVisible());
    ActivityWindow *second = m_scenes->showActivity();
    QCOMPARE(second, first);
    QVERIFY(second->isVisible());
    // The scene key opens it from any window.
    BrowserWindow *browser = m_scenes->openBrowserWindow();
    browser->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(browser, 30000)); // a busy X server can be slow to activate
    first->close();
    QTest::keyClick(browser, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(first->isVisible());
    int activityWindows = 0;
    for (QWidget *window : QApplication::topLevelWidgets())
        activityWindows += qobject_cast<ActivityWindow *>(window) ? 1 : 0;
    QCOMPARE(activityWindows, 1);
}

void TestScenes::showTransfersKeyOpensThePanel()
{
    BrowserWindow *browser = m_scenes->openBrowserWindow();
    browser->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(browser, 30000)); // a busy X server can be slow to activate
    auto *button = browser->findChild<TransfersButton *>();
    QVERIFY(button);
    QVERIFY(!button->panel());
    QTest::keyClick(browser, Qt::Key_T, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    QVERIFY(browser->currentTab()->state().showTransfers());
    QTRY_VERIFY(button->panel());
}

void TestScenes::settingsOpenOnGeneral()
{
    QCOMPARE(m_scenes->showSettings()->currentTab(), QStringLiteral("general"));
    // A tab named before the window is asked for again is the one it shows.
    m_fixture->settings->setString(QStringLiteral("settingsTab"), QStringLiteral("ai"));
    QCOMPARE(m_scenes->showSettings()->currentTab(), QStringLiteral("ai"));
    m_fixture->settings->setString(QStringLiteral("settingsTab"), QStringLiteral("general"));
    QCOMPARE(m_scenes->showSettings()->currentTab(), QStringLiteral("general"));
}

void TestScenes::openTabsComeBack()
{
    const QString a = folder(QStringLiteral("a")), b = folder(QStringLiteral("b")), c = folder(QStringLiteral("c"));
    BrowserWindow *first = m_scenes->openBrowserWindow({BrowserWindowRequest::forFolder(a)});
    first->openTab(BrowserWindowRequest::forFolder(b));
    m_scenes->openBrowserWindow({BrowserWindowRequest::forFolder(c)});
    // A tab that moves on is saved with its new folder.
    first->tab(0)->state().goTo(c);
    const QList<SavedBrowserWindow> saved = m_scenes->currentSession();
    QCOMPARE(WindowSession::load(*m_fixture->settings), saved);
    QCOMPARE(saved.size(), 2);
    QCOMPARE(saved.at(0).tabs.size(), 2);
    QCOMPARE(saved.at(0).tabs.at(0).folder, c);
    QCOMPARE(saved.at(0).current, 1);

    // The next launch.
    m_scenes.reset();
    m_scenes = makeScenes();
    m_scenes->restoreOrOpen();
    const QList<BrowserWindow *> windows = m_scenes->browserWindows();
    QCOMPARE(windows.size(), 2);
    QCOMPARE(windows.at(0)->tabCount(), 2);
    QCOMPARE(windows.at(0)->currentIndex(), 1);
    QCOMPARE(windows.at(0)->tab(0)->id(), saved.at(0).tabs.at(0).id);
    QCOMPARE(windows.at(0)->tab(0)->state().location().folderPath(), c);
    QCOMPARE(windows.at(0)->tab(1)->state().location().folderPath(), b);
    QCOMPARE(windows.at(1)->tab(0)->state().location().folderPath(), c);
    QCOMPARE(windows.at(0)->size(), Scenes::browserSize);
}

void TestScenes::closingAWindowAmongOthersDropsItButTheLastStays()
{
    const QString a = folder(QStringLiteral("a")), b = folder(QStringLiteral("b"));
    BrowserWindow *first = m_scenes->openBrowserWindow({BrowserWindowRequest::forFolder(a)});
    BrowserWindow *second = m_scenes->openBrowserWindow({BrowserWindowRequest::forFolder(b)});
    first->close();
    QList<SavedBrowserWindow> saved = WindowSession::load(*m_fixture->settings);
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().tabs.first().folder, b);
    second->close();
    saved = WindowSession::load(*m_fixture->settings);
    QCOMPARE(saved.size(), 1);
    QCOMPARE(saved.first().tabs.first().folder, b);
}

void TestScenes::newWindowTakesThePendingFolderFirst()
{
    const QString a = folder(QStringLiteral("a")), b = folder(QStringLiteral("b"));
    VeltoApp::shared().appendPendingFolder(a);
    BrowserWindow *window = m_scenes->newWindow();
    QCOMPARE(window->currentTab()->state().location().folderPath(), a);
    QVERIFY(VeltoApp::shared().pendingFolders().isEmpty());
    // At launch the pending folder replaces the first restored tab's folder.
    WindowSession::save(*m_fixture->settings, {{{BrowserWindowRequest::forFolder(b)}, 0}});
    m_scenes.reset();
    m_scenes = makeScenes();
    VeltoApp::shared().appendPendingFolder(a);
    m_scenes->restoreOrOpen();
    QCOMPARE(m_scenes->browserWindows().first()->currentTab()->state().location().folderPath(), a);
}

void TestScenes::processEndsWithTheLastWindowUnlessWorkRuns()
{
    BrowserWindow *first = m_scenes->openBrowserWindow();
    BrowserWindow *second = m_scenes->openBrowserWindow();
    ActivityWindow *activity = m_scenes->showActivity();
    first->close();
    activity->close();
    waitForPendingWork();
    QCOMPARE(m_ends, 0);

    // A transfer still running keeps the process until it ends.
    m_busy = true;
    second->close();
    waitForPendingWork();
    QCOMPARE(m_ends, 0);
    m_busy = false;
    Q_EMIT VeltoApp::shared().keepAliveChanged();
    QTRY_COMPARE(m_ends, 1);
}

QTEST_MAIN(TestScenes)
#include "tst_scenes.moc"
