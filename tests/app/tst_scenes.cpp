// The windows of the application: sizes, single windows, the session of browser windows that
// comes back at the next launch, and when the process ends.
#include "../browser/BrowserTestSupport.h"

#include "app/PaneComposition.h"
#include "app/HelpWindow.h"
#include "app/LeftOutNote.h"
#include "app/Scenes.h"
#include "app/SettingsWindow.h"
#include "shell/Features.h"
#include "shell/VeltoApp.h"
#include "fileops/ActivityWindow.h"
#include "mail/MailWindow.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "window/TransfersButton.h"
#include "window/BrowserTab.h"
#include "window/BrowserWindow.h"

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

class TestScenes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void windowSizes();
    void placingInsideTheScreen_data();
    void placingInsideTheScreen();
    void keyboardShortcutsOpensHelpAtTheTable();
    void singleWindowsComeToTheFront();
    void showTransfersKeyOpensThePanel();
    void settingsOpenOnGeneral();
    void openTabsComeBack();
    void aHugeSessionComesBackLimitedAndLazily();
    void restoredWindowsComeOneAfterAnother();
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
    // The features of the window the program installs.
    for (const CommandFeature feature : PaneComposition::features())
        Features::install(feature);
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
    // Each window's own size, within what the screen leaves free; the frame inside that area.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const auto sized = [&](QSize wanted) { return Scenes::placeInside(QRect(QPoint(), wanted), area).size(); };
    const auto inside = [&](const QWidget *window) {
        return area.contains(QRect(window->pos(), window->size()));
    };
    BrowserWindow *browser = m_scenes->openBrowserWindow();
    QCOMPARE(browser->size(), sized(QSize(1180, 720)));
    QVERIFY(inside(browser));
    QCOMPARE(browser->currentTab()->state().location().folderPath(), Paths::homeFolder());
    QCOMPARE(m_scenes->showActivity()->size(), sized(QSize(760, 520)));
    QVERIFY(inside(m_scenes->showActivity()));
    QCOMPARE(m_scenes->showActivity()->windowTitle(), QStringLiteral("Activity"));
    QCOMPARE(m_scenes->showHelp()->size(), sized(QSize(560, 640)));
    QVERIFY(inside(m_scenes->showHelp()));
    QCOMPARE(m_scenes->showHelp()->windowTitle(), QStringLiteral("Velto Help"));
    QCOMPARE(m_scenes->showMail()->size(), sized(QSize(1200, 800)));
    QVERIFY(inside(m_scenes->showMail()));
    QCOMPARE(m_scenes->showMail()->windowTitle(), QStringLiteral("Mail"));
    QVERIFY(inside(m_scenes->showSettings()));
}

void TestScenes::placingInsideTheScreen_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("placed");
    const QRect screen(0, 0, 1280, 800);
    QTest::newRow("fits where it is") << QRect(100, 50, 760, 520) << screen << QRect(100, 50, 760, 520);
    QTest::newRow("taller than the screen: shorter, centred")
        << QRect(0, 40, 1200, 800) << screen << QRect(40, 24, 1200, 752);
    QTest::newRow("hangs below: centred") << QRect(0, 500, 560, 640) << screen << QRect(360, 80, 560, 640);
    QTest::newRow("a panel at the top") << QRect(0, 0, 560, 400) << QRect(0, 27, 1280, 773)
                                        << QRect(360, 214, 560, 400);
    QTest::newRow("a second screen to the right")
        << QRect(1300, 10, 800, 600) << QRect(1280, 0, 1024, 768) << QRect(1300, 10, 800, 600);
    QTest::newRow("no screen") << QRect(5, 5, 900, 900) << QRect() << QRect(5, 5, 900, 900);
}

void TestScenes::placingInsideTheScreen()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, area);
    QFETCH(QRect, placed);
    QCOMPARE(Scenes::placeInside(frame, area), placed);
}

void TestScenes::keyboardShortcutsOpensHelpAtTheTable()
{
    HelpWindow *help = m_scenes->showHelp();
    QVERIFY(QTest::qWaitForWindowExposed(help));
    QVERIFY(help->shortcutsTop() > 0); // the guide starts with its topics
    m_scenes->openSceneWindow(QStringLiteral("help.shortcuts"));
    QCOMPARE(help->shortcutsTop(), 0);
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
    // The first window at once, the next one on a later turn of the event loop.
    QTRY_COMPARE(m_scenes->browserWindows().size(), 2);
    const QList<BrowserWindow *> windows = m_scenes->browserWindows();
    QCOMPARE(windows.at(0)->tabCount(), 2);
    QCOMPARE(windows.at(0)->currentIndex(), 1);
    QCOMPARE(windows.at(0)->tab(0)->id(), saved.at(0).tabs.at(0).id);
    QCOMPARE(windows.at(0)->tab(0)->state().location().folderPath(), c);
    QCOMPARE(windows.at(0)->tab(1)->state().location().folderPath(), b);
    QCOMPARE(windows.at(1)->tab(0)->state().location().folderPath(), c);
    QCOMPARE(windows.at(0)->size(), Scenes::placeInside(QRect(QPoint(), Scenes::browserSize),
                                                        QGuiApplication::primaryScreen()->availableGeometry())
                                        .size());
}

// A saved session of 400 windows opened them all at start (half a minute frozen, 1.7 GB):
// a start brings back a limited few with a limited number of tabs, one window per turn of
// the event loop, each building only the tab it shows, and says what it left out.
void TestScenes::aHugeSessionComesBackLimitedAndLazily()
{
    QList<SavedBrowserWindow> saved;
    for (int w = 0; w < 400; ++w) {
        SavedBrowserWindow window;
        const int tabs = w == 1 ? OpeningLimits::tabsPerWindow + 7 : 3;
        for (int t = 0; t < tabs; ++t) {
            const QByteArray name = (t % 2 ? QByteArray("w") : QByteArray("\xf0\x9f\x92\xbe w")) + QByteArray::number(w)
                                    + (t % 2 ? "-\xff" : "-") + QByteArray::number(t);
            window.tabs.append(BrowserWindowRequest::forFolder(folder(FileNames::fromKernel(name))));
        }
        window.current = w == 1 ? OpeningLimits::tabsPerWindow + 3 : 1; // past the limit: the first
        saved.append(window);
    }
    WindowSession::save(*m_fixture->settings, saved);
    m_scenes.reset();
    m_scenes = makeScenes();
    QSignalSpy leftOut(m_scenes.get(), &Scenes::sessionLeftOut);
    m_scenes->restoreOrOpen();
    QCOMPARE(m_scenes->browserWindows().size(), 1);
    QCOMPARE(leftOut.size(), 1);
    QCOMPARE(leftOut.first().first().toString(),
             QStringLiteral("Velto reopened 10 of the 400 windows from last time; the other 390 were left out. "
                            "7 tabs were left out: a window reopens with 20 tabs at most."));
    QTRY_COMPARE(m_scenes->browserWindows().size(), OpeningLimits::windowsPerStart);
    // Once all are there, the record is what is open.
    QTRY_COMPARE(WindowSession::load(*m_fixture->settings).size(), OpeningLimits::windowsPerStart);
    QCOMPARE(WindowSession::load(*m_fixture->settings), m_scenes->currentSession());
    const QList<BrowserWindow *> windows = m_scenes->browserWindows();
    QCOMPARE(windows.at(1)->tabCount(), OpeningLimits::tabsPerWindow);
    QCOMPARE(windows.at(1)->currentIndex(), 0);
    for (int w = 0; w < windows.size(); ++w) {
        BrowserWindow *window = windows.at(w);
        for (int t = 0; t < window->tabCount(); ++t) {
            QCOMPARE(window->tab(t)->id(), saved.at(w).tabs.at(t).id);
            QCOMPARE(window->tab(t)->folder(), saved.at(w).tabs.at(t).folder);
            QCOMPARE(window->tab(t)->isBuilt(), t == window->currentIndex());
        }
        QVERIFY(window->isVisible());
    }
}

// Each restored window is shown over turns of the event loop of its own, its tab built
// before it is shown, and the next one is made only once the one before is on screen: a
// turn never holds two windows' work. Quitting midway keeps the whole record.
void TestScenes::restoredWindowsComeOneAfterAnother()
{
    QList<SavedBrowserWindow> saved;
    for (int w = 0; w < 4; ++w)
        saved.append({{BrowserWindowRequest::forFolder(folder(QStringLiteral("w%1").arg(w)))}, 0});
    WindowSession::save(*m_fixture->settings, saved);
    m_scenes.reset();
    m_scenes = makeScenes();
    QList<int> madeWhenShown;
    connect(m_scenes.get(), &Scenes::browserWindowOpened, this, [this, &madeWhenShown](BrowserWindow *window) {
        QVERIFY(window->currentTab()->isBuilt());
        madeWhenShown.append(int(m_scenes->browserWindows().size()));
    });
    m_scenes->restoreOrOpen();
    QTRY_COMPARE(madeWhenShown.size(), 4);
    QCOMPARE(madeWhenShown, (QList<int>{1, 2, 3, 4}));
    QTRY_COMPARE(WindowSession::load(*m_fixture->settings), m_scenes->currentSession());
    QCOMPARE(m_scenes->currentSession().size(), 4);

    // Quit while the second window is on its way: nothing more comes, the record stays whole.
    m_scenes.reset();
    m_scenes = makeScenes();
    bool ended = false;
    m_scenes->setEndProcess([&ended] { ended = true; });
    connect(m_scenes.get(), &Scenes::browserWindowOpened, this, [this] {
        if (m_scenes->browserWindows().size() == 2)
            m_scenes->quit();
    });
    m_scenes->restoreOrOpen();
    QTRY_VERIFY(ended);
    QCOMPARE(m_scenes->browserWindows().size(), 0);
    QCOMPARE(WindowSession::load(*m_fixture->settings).size(), 4);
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
