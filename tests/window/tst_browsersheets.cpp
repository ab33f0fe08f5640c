// The window's sheets and alert: the file-operation error shows once in every window and OK
// in one clears it in all; sheets come one at a time; Connect to Server completes, checks,
// hands ssh hosts to the remote browser and shares to the mount, remembers servers without
// their passwords, and keeps failures in the sheet.
#include "WindowTestSupport.h"

#include "fileops/FileOps.h"
#include "remotebrowser/ServerConnect.h"
#include "window/BrowserSheets.h"
#include "window/ConnectServerSheet.h"
#include "window/GoToFolderSheet.h"
#include "browser/PaneModel.h"
#include "window/SaveWorkspaceSheet.h"
#include "window/SharePasswordPrompt.h"

#include <QLineEdit>
#include <algorithm>
#include <QMessageBox>
#include <QPromise>
#include <QPushButton>
#include <QTest>

namespace {

// Connect to Server's hand-offs, recording what they were given; a mount answers when told.
struct FakeServers
{
    std::shared_ptr<ServerHandOffs> offs = std::make_shared<ServerHandOffs>();
    bool remoteAvailable = true;
    QList<ServerRequest> opened;
    QList<ServerRequest> mounts;
    QList<ShareAsker> askers;
    std::shared_ptr<QPromise<ShareMountResult>> pending;
    std::function<void(bool)> connected; // answers whether the opened host answered

    FakeServers()
    {
        offs->openRemote = [this](BrowserState &, const ServerRequest &request) {
            opened.append(request);
            return remoteAvailable;
        };
        offs->whenConnected = [this](BrowserState &, std::function<void(bool)> done) { connected = std::move(done); };
        offs->mountShare = [this](const ServerRequest &request, ShareAsker ask) {
            mounts.append(request);
            askers.append(std::move(ask));
            pending = std::make_shared<QPromise<ShareMountResult>>();
            pending->start();
            return pending->future();
        };
    }
    void answer(ShareMountResult result)
    {
        pending->addResult(result);
        pending->finish();
    }
};

QList<QMessageBox *> visibleAlerts()
{
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

// Opens Connect to Server in the fixture's window with the fake hand-offs.
ConnectServerSheet *openConnect(WindowFixture &fixture, FakeServers &servers, QStringList hosts = {})
{
    BrowserSheets *sheets = fixture.tab().sheets();
    sheets->serverHandOffs = servers.offs;
    sheets->sshHosts = [hosts] { return hosts; };
    fixture.state().setShowConnect(true);
    auto *sheet = qobject_cast<ConnectServerSheet *>(sheets->current());
    if (!sheet || !QTest::qWaitFor([sheet] { return sheet->isVisible() && sheet->hostsKnown(); }))
        return nullptr;
    return sheet;
}

} // namespace

class TestBrowserSheets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { FileOps::shared().clearLastError(); }
    void errorAlertShowsOnceAndOkClearsEveryWindow();
    void sheetsComeOneAtATime();
    void secondPaneSheetsTakeTheirTurn();
    void connectSheetOpensAndClosesWithItsFlag();
    void connectHandsAnSshHostToTheRemoteBrowser();
    void aHostThatNeverAnsweredIsNotRecent();
    void connectThatOpensNothingSaysSo();
    void connectMountsAShareWithThePasswordKeptOut();
    void failedMountStaysInTheSheet();
    void shareAsksInTheSignInPrompt_data();
    void shareAsksInTheSignInPrompt();
    void badAddressesAreRefusedInPlace_data();
    void badAddressesAreRefusedInPlace();
    void recentServersShowTheNewestFive();
};

void TestBrowserSheets::errorAlertShowsOnceAndOkClearsEveryWindow()
{
    WindowFixture first({"a.txt"});
    WindowFixture second({"b.txt"});
    QVERIFY(first.open());
    QVERIFY(second.open());
    // A second tab in the first window: still one alert there.
    first.window->openTab(BrowserWindowRequest::forFolder(first.root.path()));

    FileOps::shared().setLastError(QStringLiteral("“a.txt” couldn't be moved to the Trash."));
    QTRY_COMPARE(visibleAlerts().size(), 2);
    QMessageBox *box = first.tab().sheets()->alert();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QStringLiteral("Something went wrong"));
    QCOMPARE(box->text(), QStringLiteral("“a.txt” couldn't be moved to the Trash."));
    QVERIFY(second.tab().sheets()->alert());

    box->button(QMessageBox::Ok)->click();
    QVERIFY(FileOps::shared().lastError().isEmpty());
    QTRY_VERIFY(visibleAlerts().isEmpty());
    QVERIFY(!second.tab().sheets()->current());

    // A second failure shows the alert again.
    FileOps::shared().setLastError(QStringLiteral("The disk is full."));
    QTRY_COMPARE(visibleAlerts().size(), 2);
    QCOMPARE(second.tab().sheets()->alert()->text(), QStringLiteral("The disk is full."));
    second.tab().sheets()->alert()->reject(); // Escape or the close button count as OK
    QVERIFY(FileOps::shared().lastError().isEmpty());
    QTRY_VERIFY(visibleAlerts().isEmpty());
}

void TestBrowserSheets::sheetsComeOneAtATime()
{
    WindowFixture fixture({"a.txt"});
    QVERIFY(fixture.open());
    FakeServers servers;
    ConnectServerSheet *sheet = openConnect(fixture, servers);
    QVERIFY(sheet);

    // The error waits for the sheet.
    FileOps::shared().setLastError(QStringLiteral("Nope."));
    waitForPendingWork();
    QCOMPARE(fixture.tab().sheets()->current(), sheet);
    QVERIFY(visibleAlerts().isEmpty());
    sheet->cancelButton()->click();
    QVERIFY(!fixture.state().showConnect());
    QTRY_VERIFY(fixture.tab().sheets()->alert());

    // And a sheet asked for under the alert waits for it.
    fixture.state().setShowConnect(true);
    QVERIFY(fixture.tab().sheets()->alert());
    fixture.tab().sheets()->alert()->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(qobject_cast<ConnectServerSheet *>(fixture.tab().sheets()->current()));
}

void TestBrowserSheets::secondPaneSheetsTakeTheirTurn()
{
    WindowFixture fixture({"a.txt"});
    QVERIFY(fixture.open());
    fixture.state().setDualPane(true);
    QTRY_VERIFY(fixture.tab().panes().other());
    BrowserState *other = fixture.tab().panes().other();
    FakeServers servers;
    ConnectServerSheet *connect = openConnect(fixture, servers);
    QVERIFY(connect);
    BrowserSheets *sheets = fixture.tab().sheets();

    // Raised on the second pane under Connect to Server: both wait, then come in their order.
    other->setShowSaveWorkspace(true);
    other->setShowGoTo(true);
    QCOMPARE(sheets->current(), connect);
    connect->cancelButton()->click();
    QTRY_VERIFY(sheets->goToFolderSheet());
    QVERIFY(other->showSaveWorkspace());
    sheets->goToFolderSheet()->reject();
    QVERIFY(!other->showGoTo());
    QTRY_VERIFY(sheets->saveWorkspaceSheet());
    QCOMPARE(sheets->saveWorkspaceSheet()->windowModality(), Qt::WindowModal);

    // The error waits for Save Workspace too.
    FileOps::shared().setLastError(QStringLiteral("Nope."));
    waitForPendingWork();
    QVERIFY(!sheets->alert());

    // The second pane goes: its sheet closes with it, and the alert's turn comes.
    fixture.state().setDualPane(false);
    QTRY_VERIFY(!fixture.tab().panes().other());
    QTRY_VERIFY(sheets->alert());
}

void TestBrowserSheets::connectSheetOpensAndClosesWithItsFlag()
{
    WindowFixture fixture({"a.txt"});
    QVERIFY(fixture.open());
    FakeServers servers;
    ConnectServerSheet *sheet = openConnect(fixture, servers);
    QVERIFY(sheet);
    QVERIFY(sheet->isModal() || sheet->windowModality() == Qt::WindowModal);
    // With no recent servers the field starts with "smb://".
    QCOMPARE(sheet->addressField()->text(), QStringLiteral("smb://"));
    QVERIFY(sheet->connectButton()->isEnabled());
    sheet->addressField()->clear();
    QVERIFY(!sheet->connectButton()->isEnabled());
    QVERIFY(sheet->recentShown().isEmpty());

    sheet->cancelButton()->click();
    QVERIFY(!fixture.state().showConnect());
    QTRY_VERIFY(!fixture.tab().sheets()->current());
    QVERIFY(servers.opened.isEmpty() && servers.mounts.isEmpty());

    // Closing cleared the flag: raising it again opens a fresh sheet.
    fixture.state().setShowConnect(true);
    QVERIFY(qobject_cast<ConnectServerSheet *>(fixture.tab().sheets()->current()));
    // Lowering it from outside closes it.
    fixture.state().setShowConnect(false);
    QTRY_VERIFY(!fixture.tab().sheets()->current());
}

void TestBrowserSheets::connectHandsAnSshHostToTheRemoteBrowser()
{
    WindowFixture fixture({"a.txt"});
    QVERIFY(fixture.open());
    FakeServers servers;
    ConnectServerSheet *sheet = openConnect(fixture, servers, {QStringLiteral("pi")});
    QVERIFY(sheet);
    sheet->addressField()->setText(QStringLiteral("  pi "));
    QVERIFY(sheet->passwordField()->isHidden()); // ssh asks for its own
    QTest::keyClick(sheet->addressField(), Qt::Key_Return);

    QCOMPARE(servers.opened.size(), 1);
    QCOMPARE(servers.opened.first().target, QStringLiteral("pi"));
    QVERIFY(!servers.opened.first().newTab);
    QVERIFY(!fixture.state().showConnect());
    // Remembered once the host answered, not before.
    QVERIFY(recentServers(*fixture.pane.settings).isEmpty());
    QVERIFY(servers.connected);
    servers.connected(true);
    QCOMPARE(recentServers(*fixture.pane.settings), QStringList{"sftp://pi"});
}

void TestBrowserSheets::aHostThatNeverAnsweredIsNotRecent()
{
    WindowFixture fixture({"a.txt"});
    QVERIFY(fixture.open());
    FakeServers servers;
    ConnectServerSheet *sheet = openConnect(fixture, servers);
    QVERIFY(sheet);
    sheet->addressField()->setText(QStringLiteral("sftp://127.0.0.1:1/srv"));
    sheet->connectButton()->click();
    QCOMPARE(servers.opened.size(), 1);
    QVERIFY(servers.connected);
    servers.connected(false); // refused
    QVERIFY(recentServers(*fixture.pane.settings).isEmpty());
}

void TestBrowserSheets::connectThatOpensNothingSaysSo()
{
    WindowFixture fixture({"a.txt"});
    QVERIFY(fixture.open());
    FakeServers servers;
    servers.remoteAvailable = false;
    ConnectServerSheet *sheet = openConnect(fixture, servers);
    QVERIFY(sheet);
    sheet->addressField()->setText(QStringLiteral("al@box"));
    sheet->connectButton()->click();
    QCOMPARE(servers.opened.size(), 1);
    QCOMPARE(servers.opened.first().target, QStringLiteral("ssh://al@box"));
    QCOMPARE(sheet->error(), QStringLiteral("Velto couldn't open al@box."));
    QVERIFY(fixture.state().showConnect());
    QVERIFY(recentServers(*fixture.pane.settings).isEmpty());
}

void TestBrowserSheets::connectMountsAShareWithThePasswordKeptOut()
{
    WindowFixture fixture({"a.txt", "share/", "share/report.pdf"});
    QVERIFY(fixture.open());
    FakeServers servers;
    ConnectServerSheet *sheet = openConnect(fixture, servers);
    QVERIFY(sheet);
    sheet->addressField()->setText(QStringLiteral("smb://ann:hunter2@nas/docs"));
    QVERIFY(sheet->passwordField()->isVisible());
    sheet->connectButton()->click();

    QVERIFY(sheet->isWorking());
    QVERIFY(!sheet->connectButton()->isEnabled());
    QCOMPARE(servers.mounts.size(), 1);
    QCOMPARE(servers.mounts.first().url.toString(), QStringLiteral("smb://ann@nas/docs"));
    QCOMPARE(servers.mounts.first().password, QStringLiteral("hunter2"));

    servers.answer({ShareMountResult::Status::mounted, fixture.at(QStringLiteral("share")), {}});
    QTRY_VERIFY(!fixture.state().showConnect());
    QCOMPARE(fixture.state().location().folderPath(), fixture.at(QStringLiteral("share")));
    QCOMPARE(recentServers(*fixture.pane.settings), QStringList{"smb://ann@nas/docs"});
    QVERIFY(!fixture.pane.settings->stringValue(QStringLiteral("recentServers")).contains(QLatin1String("hunter2")));
}

void TestBrowserSheets::failedMountStaysInTheSheet()
{
    WindowFixture fixture({"a.txt"});
    QVERIFY(fixture.open());
    FakeServers servers;
    ConnectServerSheet *sheet = openConnect(fixture, servers);
    QVERIFY(sheet);
    sheet->addressField()->setText(QStringLiteral("nas/docs"));
    sheet->passwordField()->setText(QStringLiteral("typed"));
    sheet->connectButton()->click();
    QCOMPARE(servers.mounts.first().password, QStringLiteral("typed"));
    servers.answer({ShareMountResult::Status::failed, {}, QStringLiteral("Failed to mount Windows share: Connection refused")});
    QTRY_COMPARE(sheet->error(), QStringLiteral("Failed to mount Windows share: Connection refused"));
    QVERIFY(!sheet->isWorking());
    QVERIFY(sheet->connectButton()->isEnabled());
    QCOMPARE(sheet->addressField()->text(), QStringLiteral("nas/docs"));
    QVERIFY(fixture.state().showConnect());

    // Cancelled by the person: no message, still open.
    sheet->connectButton()->click();
    servers.answer({ShareMountResult::Status::cancelled, {}, {}});
    QTRY_VERIFY(!sheet->isWorking());
    QVERIFY(sheet->error().isEmpty());
    QVERIFY(fixture.state().showConnect());
    QVERIFY(recentServers(*fixture.pane.settings).isEmpty());
}

void TestBrowserSheets::badAddressesAreRefusedInPlace_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("error");
    QTest::newRow("no host") << "smb://" << "That doesn't look like a server address.";
    QTest::newRow("option as host") << "sftp://-oProxyCommand=x" << "A server or user name can't begin with “-”.";
    QTest::newRow("option as user") << "-l@box" << "A server or user name can't begin with “-”.";
}

void TestBrowserSheets::badAddressesAreRefusedInPlace()
{
    QFETCH(QString, address);
    QFETCH(QString, error);
    WindowFixture fixture({"a.txt"});
    QVERIFY(fixture.open());
    FakeServers servers;
    ConnectServerSheet *sheet = openConnect(fixture, servers);
    QVERIFY(sheet);
    sheet->addressField()->setText(address);
    sheet->connectButton()->click();
    QCOMPARE(sheet->error(), error);
    QVERIFY(servers.opened.isEmpty() && servers.mounts.isEmpty());
    QVERIFY(fixture.state().showConnect());
}

void TestBrowserSheets::recentServersShowTheNewestFive()
{
    WindowFixture fixture({"a.txt"});
    QVERIFY(fixture.open());
    for (int i = 1; i <= 9; ++i)
        rememberServer(QStringLiteral("smb://nas%1/share").arg(i), *fixture.pane.settings);
    FakeServers servers;
    ConnectServerSheet *sheet = openConnect(fixture, servers);
    QVERIFY(sheet);
    QCOMPARE(sheet->recentShown(), (QStringList{"smb://nas9/share", "smb://nas8/share", "smb://nas7/share",
                                                "smb://nas6/share", "smb://nas5/share"}));
    // The newest fills the field; a click on an entry puts it there without connecting.
    QCOMPARE(sheet->addressField()->text(), QStringLiteral("smb://nas9/share"));
    QList<QPushButton *> buttons = sheet->findChildren<QPushButton *>();
    auto entry = std::find_if(buttons.begin(), buttons.end(),
                              [](QPushButton *b) { return b->text() == QLatin1String("smb://nas7/share"); });
    QVERIFY(entry != buttons.end());
    (*entry)->click();
    QCOMPARE(sheet->addressField()->text(), QStringLiteral("smb://nas7/share"));
    QVERIFY(servers.mounts.isEmpty());
}

void TestBrowserSheets::shareAsksInTheSignInPrompt_data()
{
    QTest::addColumn<bool>("needsUser");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("password only, confirmed") << false << true;
    QTest::newRow("name and password, confirmed") << true << true;
    QTest::newRow("cancelled in the prompt") << false << false;
}

// What the share asks comes up in Velto's prompt over the sheet, and the mount hears the
// answer once; Cancel answers none. The password field of the sheet stayed empty.
void TestBrowserSheets::shareAsksInTheSignInPrompt()
{
    QFETCH(bool, needsUser);
    QFETCH(bool, confirm);
    WindowFixture fixture({"a.txt"});
    QVERIFY(fixture.open());
    FakeServers servers;
    ConnectServerSheet *sheet = openConnect(fixture, servers);
    QVERIFY(sheet);
    sheet->addressField()->setText(needsUser ? QStringLiteral("dav://127.0.0.1:8080/") : QStringLiteral("dav://ann@127.0.0.1:8080/"));
    sheet->connectButton()->click();
    QCOMPARE(servers.askers.size(), 1);
    QVERIFY(servers.mounts.first().password.isEmpty());

    ShareQuestion question;
    question.needsPassword = true;
    question.needsUser = needsUser;
    question.user = QStringLiteral("root");
    question.message = QStringLiteral("Enter password for “rclone”");
    QList<std::optional<ShareAnswer>> replies;
    servers.askers.first()(question, [&replies](std::optional<ShareAnswer> answer) { replies.append(answer); });
    QTRY_VERIFY(sheet->passwordPrompt() && sheet->passwordPrompt()->isVisible());
    SharePasswordPrompt *prompt = sheet->passwordPrompt();
    QCOMPARE(prompt->userField() != nullptr, needsUser);
    if (needsUser) {
        prompt->userField()->setText(QStringLiteral("ann"));
    }
    QTest::keyClicks(prompt->passwordField(), QStringLiteral("right pw"));
    if (confirm)
        prompt->connectButton()->click();
    else
        prompt->reject();
    QTRY_COMPARE(replies.size(), 1);
    QCOMPARE(replies.first().has_value(), confirm);
    if (confirm) {
        QCOMPARE(replies.first()->password, QStringLiteral("right pw"));
        QCOMPARE(replies.first()->user, needsUser ? QStringLiteral("ann") : QString());
    }
    QTRY_VERIFY(!sheet->passwordPrompt());
    QVERIFY(sheet->isWorking()); // the mount decides what comes next
    servers.answer({ShareMountResult::Status::cancelled, {}, {}});
    QTRY_VERIFY(!sheet->isWorking());
    QCOMPARE(replies.size(), 1);
}

QTEST_MAIN(TestBrowserSheets)
#include "tst_browsersheets.moc"
