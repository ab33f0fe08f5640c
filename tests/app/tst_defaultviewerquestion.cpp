// The question at launch whether Velto should be the default file manager: when it is
// asked, that it is asked once, and what its first answer does (with the real xdg-mime in
// the test's private XDG folders).
#include "../browser/BrowserTestSupport.h"

#include "app/DefaultViewerQuestion.h"
#include "shell/LaunchOptions.h"
#include "app/DefaultFileBrowserRow.h"
#include "app/Scenes.h"
#include "app/SettingsWindow.h"
#include "platform/DefaultFileViewer.h"
#include "platform/ProcessRunner.h"
#include "window/BrowserWindow.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// The setting that remembers that the question was asked. The tests set it to play an earlier
// launch and read it to see whether a launch used the question up.
const QString askedKey = QStringLiteral("askedDefaultViewer");

// Compares the whole label and returns null when no button has it, so a changed label shows up as
// a failed lookup.
QAbstractButton *buttonNamed(QMessageBox *alert, const QString &text)
{
    for (QAbstractButton *button : alert->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

class TestDefaultViewerQuestion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void mayAsk_data();
    void mayAsk();
    void askedOnceOnTheFirstWindow();
    void makeVeltoTheDefaultClaimsTheRole();
    void notAskedWhenAlreadyDefaultOrNoWindow();
    void settingsRowClaimsAndGivesBack();

private:
    // Declared before m_scenes so that it is destroyed after it; the scenes are built with this
    // fixture's services and settings.
    std::unique_ptr<PaneFixture> m_fixture;
    std::unique_ptr<Scenes> m_scenes;
    // The arguments of an ordinary launch: the program name and no options, so nothing in them
    // holds the question back.
    const QStringList m_arguments{QStringLiteral("velto")};
};

void TestDefaultViewerQuestion::initTestCase()
{
    // A skip in initTestCase() skips the whole class. The cases call the real tool, so without it
    // they could only fail.
    if (findTool(QStringLiteral("xdg-mime")).isEmpty())
        QSKIP("xdg-mime (xdg-utils) is not installed");
}

void TestDefaultViewerQuestion::init()
{
    // Removes the default left behind by an earlier case, which would keep the question from being
    // asked. XDG_CONFIG_HOME must point to the test's own folder, or the user's real associations
    // would be deleted.
    QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"));
    m_fixture = std::make_unique<PaneFixture>();
    m_scenes = std::make_unique<Scenes>(m_fixture->services(false), m_fixture->settings.get());
    m_scenes->setEndProcess([] {});
}

void TestDefaultViewerQuestion::cleanup()
{
    m_scenes.reset();
    QApplication::processEvents();
}

void TestDefaultViewerQuestion::mayAsk_data()
{
    // Two inputs decide the result: the arguments of the launch and whether the question was asked
    // before.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("expected");
    const QString velto = QStringLiteral("velto");
    QTest::newRow("first launch") << QStringList{velto} << false << true;
    QTest::newRow("asked before") << QStringList{velto} << true << false;
    QTest::newRow("self test") << QStringList{velto, QStringLiteral("--selftest")} << false << false;
    QTest::newRow("snapshot") << QStringList{velto, QStringLiteral("-VeltoSnapshot"), QStringLiteral("s")} << false << false;
    // The explicit option outweighs the snapshot, which alone would suppress the question.
    QTest::newRow("snapshot asking all the same")
        << QStringList{velto, QStringLiteral("-VeltoSnapshot"), QStringLiteral("s"), QStringLiteral("-VeltoAskDefault"),
                       QStringLiteral("true")}
        << false << true;
    // The same arguments with the asked flag set give false: the option lifts the snapshot's ban
    // but not the rule of asking once.
    QTest::newRow("asked before, snapshot asking all the same")
        << QStringList{velto, QStringLiteral("-VeltoSnapshot"), QStringLiteral("s"), QStringLiteral("-VeltoAskDefault"),
                       QStringLiteral("true")}
        << true << false;
}

void TestDefaultViewerQuestion::mayAsk()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, asked);
    Settings &settings = *m_fixture->settings;
    // The options have to be stored before LaunchOptions::read() takes them from the settings in
    // the call below.
    settings.setLaunchOptions(arguments);
    // Each row has a fresh fixture, so leaving the flag alone means it was never set.
    if (asked)
        settings.setBool(askedKey, true);
    QTEST(DefaultViewerQuestion::mayAsk(settings, LaunchOptions::read(settings), arguments), "expected");
}

void TestDefaultViewerQuestion::askedOnceOnTheFirstWindow()
{
    // Opened before start(), because without a browser window the question is not asked at all.
    BrowserWindow *window = m_scenes->openBrowserWindow();
    Settings &settings = *m_fixture->settings;
    DefaultViewerQuestion question(settings, QCoreApplication::applicationFilePath());
    // Attached before start(), so that an answer given during that call is counted too.
    QSignalSpy settled(&question, &DefaultViewerQuestion::settled);
    question.start({}, m_arguments);
    // The time allowed is generous because an external tool has to report the present default
    // first. The signal's argument says whether the question was put.
    QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 1, 20'000);
    QCOMPARE(settled.first().first().toBool(), true);
    QMessageBox *alert = question.alert();
    QVERIFY(alert);
    QCOMPARE(alert->parentWidget(), window);
    QCOMPARE(alert->text(), DefaultViewerQuestion::messageText());
    QCOMPARE(alert->informativeText(), DefaultViewerQuestion::informativeText());
    // The flag is already set while the alert is still open and unanswered, so a user who quits at
    // this point is not asked again.
    QVERIFY(settings.boolValue(askedKey, false));
    QAbstractButton *notNow = buttonNamed(alert, QStringLiteral("Not Now"));
    QVERIFY(notNow);
    // The default button is the one the Return key presses, so this fixes what a quick Return
    // does.
    QCOMPARE(alert->defaultButton(), buttonNamed(alert, QStringLiteral("Make Velto the Default")));
    notNow->click();
    // The question lets go of its alert after the answer. The local `alert` must not be used from
    // here on.
    QTRY_VERIFY(!question.alert());
    QVERIFY(!DefaultFileViewer::isDefaultFileViewer());

    // The next launch does not ask again.
    DefaultViewerQuestion again(settings, QCoreApplication::applicationFilePath());
    QSignalSpy settledAgain(&again, &DefaultViewerQuestion::settled);
    again.start({}, m_arguments);
    // Read without waiting: with the flag set, start() has to settle before it returns. A second
    // object on the same settings plays the next launch.
    QCOMPARE(settledAgain.size(), 1);
    QCOMPARE(settledAgain.first().first().toBool(), false);
    QVERIFY(!again.alert());
}

void TestDefaultViewerQuestion::makeVeltoTheDefaultClaimsTheRole()
{
    m_scenes->openBrowserWindow();
    DefaultViewerQuestion question(*m_fixture->settings, QCoreApplication::applicationFilePath());
    QSignalSpy claimed(&question, &DefaultViewerQuestion::claimed);
    question.start({}, m_arguments);
    // The alert appears only after the check of the present default, so the button cannot be
    // clicked before this wait has ended.
    QTRY_VERIFY_WITH_TIMEOUT(question.alert(), 20'000);
    buttonNamed(question.alert(), QStringLiteral("Make Velto the Default"))->click();
    // The claim runs after the click and takes outside tools, hence a longer limit than for
    // asking. Its argument reports success, and the next line confirms it against the system's own
    // answer.
    QTRY_COMPARE_WITH_TIMEOUT(claimed.size(), 1, 30'000);
    QCOMPARE(claimed.first().first().toBool(), true);
    QVERIFY(DefaultFileViewer::isDefaultFileViewer());
    // Gives the role back at the end, which also tests the way back on a default that was really
    // claimed.
    QVERIFY(DefaultFileViewer::restoreDesktopAsDefault(*m_fixture->settings));
}

void TestDefaultViewerQuestion::notAskedWhenAlreadyDefaultOrNoWindow()
{
    Settings &settings = *m_fixture->settings;
    // No browser window on screen when the time comes: not asked, asked at a later launch.
    DefaultViewerQuestion noWindow(settings, QCoreApplication::applicationFilePath());
    QSignalSpy settled(&noWindow, &DefaultViewerQuestion::settled);
    // init() makes the scenes but opens no window, so this start() finds none on screen.
    noWindow.start({}, m_arguments);
    QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 1, 20'000);
    QCOMPARE(settled.first().first().toBool(), false);
    // An unasked question must not be used up, or a launch without a window would silence it for
    // good.
    QVERIFY(!settings.contains(askedKey));

    // Already the default: not asked, and the flag stays unset.
    m_scenes->openBrowserWindow();
    // Claims the role directly, without the question, so that only the check of the present
    // default can stop the alert.
    QVERIFY(DefaultFileViewer::makeDefaultFileViewer(settings, QCoreApplication::applicationFilePath()));
    DefaultViewerQuestion isDefault(settings, QCoreApplication::applicationFilePath());
    QSignalSpy settledDefault(&isDefault, &DefaultViewerQuestion::settled);
    isDefault.start({}, m_arguments);
    QTRY_COMPARE_WITH_TIMEOUT(settledDefault.size(), 1, 20'000);
    QCOMPARE(settledDefault.first().first().toBool(), false);
    QVERIFY(!isDefault.alert());
    QVERIFY(!settings.contains(askedKey));
    QVERIFY(DefaultFileViewer::restoreDesktopAsDefault(settings));
}

void TestDefaultViewerQuestion::settingsRowClaimsAndGivesBack()
{
    SettingsWindow *window = m_scenes->showSettings();
    DefaultFileBrowserRow *row = window->defaultFileBrowser();
    QVERIFY(row);
    // The row starts out busy while it finds the present state; its text and isDefault() mean
    // nothing before that is over.
    QTRY_VERIFY_WITH_TIMEOUT(!row->isBusy(), 20'000);
    QVERIFY(!row->isDefault());
    QCOMPARE(row->title()->text(), QStringLiteral("Velto is not your default file browser"));

    row->button()->click();
    // Has to come directly after the click, before the event loop runs, because the button is
    // enabled again once the change is done.
    QVERIFY(!row->button()->isEnabled()); // greyed out while the change runs
    QTRY_VERIFY_WITH_TIMEOUT(!row->isBusy(), 30'000);
    QVERIFY(row->isDefault());
    QCOMPARE(row->title()->text(), QStringLiteral("Velto is your default file browser"));
    // One button serves both directions. Its label follows the state, and the second click below
    // therefore undoes the first.
    QCOMPARE(row->button()->text(), QStringLiteral("Give Back"));
    QVERIFY(DefaultFileViewer::isDefaultFileViewer());

    row->button()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!row->isBusy(), 30'000);
    QVERIFY(!row->isDefault());
    QVERIFY(!DefaultFileViewer::isDefaultFileViewer());
    window->close();
}

QTEST_MAIN(TestDefaultViewerQuestion)
#include "tst_defaultviewerquestion.moc"
