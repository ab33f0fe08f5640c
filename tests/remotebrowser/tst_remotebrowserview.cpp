// The remote browser view on a real sshd: what the rows, the crumbs, the status line, the
// banner and the panel of a failed first listing show; the menus of a click on rows and
// beside them; what the keys and the toolbar do to the model and the pane. And the one-line
// prompt that asks for names.
#include "browser/BrowserState.h"
#include "remotebrowser/RemoteBrowserView.h"
#include "remotebrowser/ServerConnect.h"
#include "widgets/TextPrompt.h"
#include "transfers/TransferJob.h"
#include "widgets/ContentUnavailableView.h"
#include "../browser/BrowserTestSupport.h"
#include "SshServer.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace {

// Milliseconds, used as an upper bound. The waits return as soon as their condition holds, so the
// high value costs time only when a test is about to fail.
constexpr int serverWait = 60'000;

// Flattens a menu into strings so that one QCOMPARE checks its texts, order, separators and
// enabled state together. A separator becomes "-", and a disabled entry gets a suffix, as in
// "Rename… (off)".
QStringList titles(const QMenu *menu)
{
    // The list keeps one entry per action, separators included, so a position in it is also the
    // index of that action in menu->actions(). menus() relies on this when it triggers by number.
    QStringList result;
    for (const QAction *action : menu->actions())
        result.append(action->isSeparator() ? QStringLiteral("-")
                                            : action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
    return result;
}

// Runs the event loop until the model is neither listing nor showing a status. Both are needed: a
// fetch, for instance, shows as a status. The result is false after the time limit, so callers
// wrap it in QVERIFY.
bool settle(const RemoteFolderModel &model)
{
    return QTest::qWaitFor([&model] { return !model.loading() && !model.status(); }, serverWait);
}

} // namespace

// The test functions run in the order declared here and share one server, one BrowserState and the
// folder in m_work. showsListingAndStatus() fills m_work, and menus(), keysAndToolbar() and
// failuresShowPanelThenBanner() list it again, so it has to stay ahead of them.
class TestRemoteBrowserView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void prompt_data();
    void prompt();
    void showsListingAndStatus();
    void menus();
    void keysAndToolbar();
    void failuresShowPanelThenBanner();
    void aRefusedHostSaysSoAndIsNotConnected();
    void rowsFollowChangesInPlace();
    void uploadChooserTakesFilesAndFolders_data();
    void uploadChooserTakesFilesAndFolders();

private:
    std::shared_ptr<RemoteFolderModel> open(const QString &path, const RemoteListingLimits &limits = {});

    std::unique_ptr<SshServer> m_server;
    // Declared before m_state, which is built from its services, so it is also destroyed after it.
    PaneFixture m_pane;
    std::unique_ptr<BrowserState> m_state;
    // The folder on the server holding b.txt, .dot and sub. Tests that use it must leave those in
    // place for the ones that follow.
    QString m_work;
    // Questions the model put through the confirm service. open() does not clear it, so a test
    // that compares it clears it first.
    QStringList m_asked;
    // Jobs the models queued, kept unrun. It also grows across tests and is cleared before a count
    // is checked.
    QList<std::shared_ptr<TransferJob>> m_jobs;
    QString m_downloads;
};

// Runs once, before the first test. The Downloads folder lies inside the pane's folder and so
// differs from it, which is why the menus later offer two named download targets.
void TestRemoteBrowserView::initTestCase()
{
    m_server = std::make_unique<SshServer>();
    m_downloads = m_pane.dir.filePath(QStringLiteral("Downloads"));
    QDir().mkpath(m_downloads);
    m_state = std::make_unique<BrowserState>(m_pane.dir.path(), m_pane.services());
}

// Builds a model on `path` whose services lead back into this fixture, and makes it the remote of
// m_state in place of the one before. The listing is still running on return, so callers can look
// at the connecting state first or call settle().
std::shared_ptr<RemoteFolderModel> TestRemoteBrowserView::open(const QString &path, const RemoteListingLimits &limits)
{
    RemoteFolderModel::Services services;
    // Answers no to whatever is asked. Delete can therefore be triggered to see its question while
    // the files on the server stay for later tests.
    services.confirm = [this](bool, const QString &message, const QString &, const QString &) {
        m_asked.append(message);
        return false;
    };
    // The job is stored and no TransferManager takes it, so these tests check what would be sent
    // and where, without moving any data.
    services.enqueueTransfer = [this](std::shared_ptr<TransferJob> job) { m_jobs.append(std::move(job)); };
    services.downloadsFolder = m_downloads;
    services.listingLimits = limits;
    auto model = std::make_shared<RemoteFolderModel>(m_server->urlTarget(), path, services);
    m_state->setRemote(model);
    return model;
}

void TestRemoteBrowserView::prompt_data()
{
    // A null `typed` leaves the field alone. `confirm` chooses between pressing Return and
    // rejecting the dialog, and `expected` is empty when the prompt should give no answer.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<std::optional<QString>>("expected");
    // Space, tab, space trims to nothing, and Return then has to give no answer instead of an
    // empty name.
    QTest::newRow("blank") << QStringLiteral(" \t ") << true << std::optional<QString>();
    QTest::newRow("trimmed, inner spaces kept") << QStringLiteral("  my folder  ") << true
                                               << std::optional<QString>(QStringLiteral("my folder"));
    // Text in the field does not count when the dialog is rejected.
    QTest::newRow("cancelled with text") << QStringLiteral("kept") << false << std::optional<QString>();
    // QString() is null, which prompt() tells apart from an empty text: the field keeps its
    // default and Return accepts that.
    QTest::newRow("the default") << QString() << true << std::optional<QString>(QStringLiteral("untitled folder"));
}

void TestRemoteBrowserView::prompt()
{
    QFETCH(QString, typed);
    QFETCH(bool, confirm);
    QFETCH(std::optional<QString>, expected);
    // These are filled from inside the dialog and checked after it has closed. A failing QVERIFY
    // in the callback would just return from the callback and leave the modal loop running.
    bool seen = false;
    bool focused = false;
    QString shownValue;
    QStringList buttonNames;
    // The prompt runs its own loop: it is answered from inside it, and always closed.
    QTimer::singleShot(0, this, [&] {
        // With no dialog up, the callback leaves `seen` false, and the first check below reports
        // it.
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        seen = true;
        auto *field = dialog->findChild<QLineEdit *>();
        // Without a field there is nothing to answer, so the dialog is rejected to end its loop
        // and let the test fail.
        if (!field) {
            dialog->reject();
            return;
        }
        // QWidget::focusWidget() names the child that has or would get the focus in this window,
        // so the check does not depend on the window being active.
        focused = dialog->focusWidget() == field;
        // Read before setText() below, so it is the default the prompt offered.
        shownValue = field->text();
        for (const QPushButton *button : dialog->findChild<QDialogButtonBox *>()->findChildren<QPushButton *>())
            buttonNames.append(button->text());
        // Tests isNull() and not isEmpty(), so that the row with a null text submits the default.
        if (!typed.isNull())
            field->setText(typed);
        // Return goes to the field itself, which checks that typing a name and pressing Return is
        // enough, without a click on the button.
        if (confirm)
            QTest::keyClick(field, Qt::Key_Return);
        else
            dialog->reject();
    });
    // Blocks until the dialog closes, which is why the answer had to be scheduled before this
    // call.
    const std::optional<QString> answer =
        promptForText(QStringLiteral("New folder on box"), QStringLiteral("In /srv"), QStringLiteral("untitled folder"),
                      QStringLiteral("Create"));
    // Checked first, since the other values mean nothing if the dialog was not found.
    QVERIFY(seen);
    QVERIFY(focused);
    QCOMPARE(shownValue, QStringLiteral("untitled folder"));
    QVERIFY(buttonNames.contains(QStringLiteral("Create")) && buttonNames.contains(QStringLiteral("Cancel")));
    QCOMPARE(answer, expected);
}

void TestRemoteBrowserView::showsListingAndStatus()
{
    REQUIRE_SSHD(*m_server);
    // Sets the folder that later tests list again.
    m_work = m_server->remoteHome() + QStringLiteral("/view");
    writeFile(m_work + QStringLiteral("/b.txt"), "bb");
    // A hidden file: the row count of 2 and the text "2 items" below show that it is left out.
    writeFile(m_work + QStringLiteral("/.dot"), "");
    QDir().mkpath(m_work + QStringLiteral("/sub"));
    // The listing starts with the model and ends through the event loop. The view can be built and
    // its connecting state read before settle() runs that loop.
    std::shared_ptr<RemoteFolderModel> model = open(m_work);
    RemoteBrowserView view(model, *m_state);
    view.resize(900, 500);
    auto *connecting = view.findChild<QLabel *>(QStringLiteral("remoteConnecting"));
    const QString host = m_server->user() + QStringLiteral("@127.0.0.1:") + QString::number(m_server->port());
    QCOMPARE(connecting->text(), QStringLiteral("Connecting to ") + host + QChar(0x2026));
    QCOMPARE(view.findChild<QLabel *>(QStringLiteral("remoteHost"))->text(), host);
    // While the first listing runs: the connecting indicator turns, and the status line
    // shows a spinner alone.
    auto *spinner = view.findChild<QWidget *>(QStringLiteral("remoteSpinner"));
    auto *status = view.findChild<QLabel *>(QStringLiteral("remoteStatus"));
    // These checks have to come before settle(), after which the indicators are hidden.
    QVERIFY(model->loading());
    // The view is not shown in this test, so isVisible() would be false for its children.
    // isVisibleTo() tells whether the child would be seen if the view were.
    QVERIFY(spinner->isVisibleTo(&view));
    QVERIFY(view.findChild<QWidget *>(QStringLiteral("remoteConnectingSpinner"))->isVisibleTo(&view));
    QVERIFY(!status->isVisibleTo(&view));
    QVERIFY(settle(*model));
    QVERIFY(!spinner->isVisibleTo(&view));
    QVERIFY(!status->isVisibleTo(&view));

    QTreeView *table = view.table();
    // Two rows: the folder "sub" comes first, then b.txt. Column 0 is the name, 2 the size, with
    // "--" for a folder, and 3 the kind.
    QCOMPARE(table->model()->rowCount(), 2);
    QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("sub"));
    QCOMPARE(table->model()->index(0, 2).data().toString(), QStringLiteral("--"));
    QCOMPARE(table->model()->index(1, 3).data().toString(), QStringLiteral("TXT file"));
    QCOMPARE(view.findChild<QLabel *>(QStringLiteral("remoteCount"))->text(), QStringLiteral("2 items"));
    // Selects in the table as a click would and then reads the model, so this covers the way from
    // view to model. rowsFollowChangesInPlace() covers the other direction.
    table->selectionModel()->select(table->model()->index(1, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCOMPARE(model->selection(), QSet<QString>{QStringLiteral("b.txt")});
    QCOMPARE(view.findChild<QLabel *>(QStringLiteral("remoteCount"))->text(), QStringLiteral("2 items, 1 selected"));
    // The singular belongs to exactly one item; zero takes the plural.
    QCOMPARE(RemoteBrowserView::countText(1, 0), QStringLiteral("1 item"));
    QCOMPARE(RemoteBrowserView::countText(0, 0), QStringLiteral("0 items"));

    QStringList crumbs;
    // One button per crumb, taken in the order findChildren() gives, which the checks on first and
    // last depend on.
    for (const QToolButton *crumb : view.findChildren<QToolButton *>(QStringLiteral("remoteCrumb")))
        crumbs.append(crumb->text());
    QCOMPARE(crumbs.first(), QStringLiteral("/"));
    QCOMPARE(crumbs.last(), QStringLiteral("view"));
    // One crumb for the root and one for each name after a slash: "/home/u/view" has 3 slashes and
    // gives 4 crumbs.
    QCOMPARE(crumbs.size(), m_work.count(QLatin1Char('/')) + 1);
}

void TestRemoteBrowserView::menus()
{
    REQUIRE_SSHD(*m_server);
    // The same folder as in showsListingAndStatus(), so b.txt and sub are expected to be there.
    std::shared_ptr<RemoteFolderModel> model = open(m_work);
    RemoteBrowserView view(model, *m_state);
    QVERIFY(settle(*model));

    // An empty list of names asks for the menu of a click beside the rows. The unique_ptrs own the
    // menus and, declared after the view, delete them before it goes.
    std::unique_ptr<QMenu> background(view.contextMenu({}, &view));
    QCOMPARE(titles(background.get()),
             (QStringList{"New Folder", "Upload Files\u2026", "Refresh", "Copy Path"}));
    // The pane's own folder is not Downloads: a second download item names it.
    const QString here = QStringLiteral("Download to \u201C") + QFileInfo(m_pane.dir.path()).fileName() + QStringLiteral("\u201D");
    // A single file offers Preview after Open; the folder below does not.
    std::unique_ptr<QMenu> file(view.contextMenu({QStringLiteral("b.txt")}, &view));
    QCOMPARE(titles(file.get()), (QStringList{"Open", "Preview", "-", "Download to Downloads", here,
                                              "Download To\u2026", "-", "Rename\u2026", "Delete\u2026", "-", "Copy Path"}));
    std::unique_ptr<QMenu> folder(view.contextMenu({QStringLiteral("sub")}, &view));
    // The first two entries are enough to show that a folder has no Preview: the separator
    // directly follows Open.
    QCOMPARE(titles(folder.get()).mid(0, 2), (QStringList{"Open", "-"}));
    // With two items Open is gone, and Rename stays in its place but disabled, so the positions of
    // the other entries are as asserted here.
    std::unique_ptr<QMenu> two(view.contextMenu({QStringLiteral("sub"), QStringLiteral("b.txt")}, &view));
    QCOMPARE(titles(two.get()), (QStringList{"Download to Downloads", here, "Download To\u2026", "-",
                                             "Rename\u2026 (off)", "Delete\u2026", "-", "Copy Path"}));

    // Delete asks first, naming the items in plain order.
    m_asked.clear();
    // Index 5 is Delete…: the separator at 3 and the disabled Rename… at 4 count too. The confirm
    // service declines, so both items survive.
    two->actions().at(5)->trigger();
    QCOMPARE(m_asked, QStringList{QStringLiteral("Delete 2 items on ") + model->displayHost() + QLatin1Char('?')});
    // Download to Downloads queues one job and opens the transfers panel.
    m_jobs.clear();
    // Switched off first, so that the check at the end can only pass if the menu entry turned the
    // panel on.
    m_state->setShowTransfers(false);
    two->actions().at(0)->trigger();
    QCOMPARE(m_jobs.size(), 1);
    // The menu was opened for sub, then b.txt, but the sources come in name order, with b.txt
    // first. Folders do not lead here as they do in the rows.
    QCOMPARE(m_jobs.first()->sources(), (QStringList{m_work + QStringLiteral("/b.txt"), m_work + QStringLiteral("/sub")}));
    // The destination is the downloadsFolder service that open() passed, not the pane's folder.
    QCOMPARE(m_jobs.first()->destination(), std::optional<QString>(m_downloads));
    QVERIFY(m_state->showTransfers());
}

void TestRemoteBrowserView::keysAndToolbar()
{
    REQUIRE_SSHD(*m_server);
    std::shared_ptr<RemoteFolderModel> model = open(m_work);
    RemoteBrowserView view(model, *m_state);
    view.show();
    // Key presses, focus and the isVisible() checks below need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(settle(*model));
    auto *back = view.findChild<QToolButton *>(QStringLiteral("remoteBack"));
    auto *download = view.findChild<QToolButton *>(QStringLiteral("remoteDownload"));
    // A fresh model has no history and no selection, so neither button has anything to act on.
    QVERIFY(!back->isEnabled());
    QVERIFY(!download->isEnabled());

    // Return on a selected folder lists it; Back returns.
    model->setSelection({QStringLiteral("sub")});
    // The selection was set on the model. Return works on the table, so this also shows that the
    // view passes the model's selection on.
    view.table()->setFocus();
    QTest::keyClick(view.table(), Qt::Key_Return);
    QVERIFY(settle(*model));
    QCOMPARE(model->path(), m_work + QStringLiteral("/sub"));
    QVERIFY(back->isEnabled());
    // Going back puts "sub" into the forward history, which enables the Forward button checked
    // below.
    back->click();
    QVERIFY(settle(*model));
    QCOMPARE(model->path(), m_work);
    QVERIFY(view.findChild<QToolButton *>(QStringLiteral("remoteForward"))->isEnabled());

    // Space on a folder does nothing; on a file it fetches it for the preview.
    model->setSelection({QStringLiteral("sub")});
    // False means that the key was not used, and no fetch begins.
    QVERIFY(!view.handleSpace());
    model->setSelection({QStringLiteral("b.txt")});
    // Selecting b.txt enables the button that was off while nothing was selected.
    QVERIFY(download->isEnabled());
    QTest::keyClick(view.table(), Qt::Key_Space);
    // The fetch's text, after a spinner, until it ends.
    auto *spinner = view.findChild<QWidget *>(QStringLiteral("remoteSpinner"));
    // Read right after the key press, while the fetch runs. Once it has ended the model has no
    // status, and there would be nothing to dereference.
    QCOMPARE(view.findChild<QLabel *>(QStringLiteral("remoteStatus"))->text(), *model->status());
    QVERIFY(spinner->isVisible());
    // The preview is set on the shared state when the file has arrived, so it is awaited
    // separately; settle() then waits for the status to clear.
    QTRY_VERIFY_WITH_TIMEOUT(m_state->preview().has_value(), serverWait);
    QVERIFY(settle(*model));
    QVERIFY(!spinner->isVisible());
    // The preview holds a local path, and reading it shows that the server's "bb" really arrived.
    QCOMPARE(readExact(*m_state->preview()), QByteArray("bb"));
    // With a preview open, the same key closes it and counts as used.
    QVERIFY(view.handleSpace());
    QVERIFY(!m_state->preview());

    // The filter field filters; Disconnect ends remote mode.
    view.findChild<QLineEdit *>(QStringLiteral("remoteFilter"))->setText(QStringLiteral("TXT"));
    // "TXT" in capitals still matches b.txt and drops "sub", so 2 rows become 1, without another
    // listing.
    QCOMPARE(view.table()->model()->rowCount(), 1);
    auto *disconnect = view.findChild<QToolButton *>(QStringLiteral("remoteDisconnect"));
    QCOMPARE(disconnect->toolTip(), QStringLiteral("Disconnect and go back to ") + QFileInfo(m_pane.dir.path()).fileName());
    disconnect->click();
    // Disconnect clears the remote of the state. The model itself lives on through the shared
    // pointer held here.
    QVERIFY(!m_state->remote());
}

void TestRemoteBrowserView::failuresShowPanelThenBanner()
{
    REQUIRE_SSHD(*m_server);
    // The folder does not exist yet, so the very first listing fails and there are no rows to
    // keep: the case for the panel.
    std::shared_ptr<RemoteFolderModel> model = open(m_work + QStringLiteral("/missing"));
    RemoteBrowserView view(model, *m_state);
    QVERIFY(settle(*model));
    auto *panel = view.findChild<ContentUnavailableView *>();
    QCOMPARE(panel->title(), QStringLiteral("Can't open ") + model->displayHost());
    QCOMPARE(panel->description(), *model->error());
    // Makes the folder with one entry in it, so that Try Again can succeed and leave exactly 1
    // row.
    QDir().mkpath(m_work + QStringLiteral("/missing/in"));
    view.findChild<QPushButton *>(QStringLiteral("remoteTryAgain"))->click();
    QVERIFY(settle(*model));
    QCOMPARE(model->error(), std::nullopt);
    QCOMPARE(view.table()->model()->rowCount(), 1);

    // A failed step keeps the rows and shows the banner, which its button dismisses.
    QDir(m_work + QStringLiteral("/missing")).removeRecursively();
    // The folder is gone again, but this time a listing is on screen. The failure must leave its 1
    // row and use the banner in place of the panel.
    view.reload();
    QVERIFY(settle(*model));
    QVERIFY(model->error().has_value());
    QCOMPARE(view.table()->model()->rowCount(), 1);
    auto *banner = view.findChild<QWidget *>(QStringLiteral("remoteBanner"));
    // isHidden() reports whether the widget itself was hidden, which works although the view is
    // not shown.
    QVERIFY(!banner->isHidden());
    QCOMPARE(view.findChild<QLabel *>(QStringLiteral("remoteBannerText"))->text(), *model->error());
    // Dismissing clears the message and starts no new listing, as the last check shows.
    view.findChild<QToolButton *>(QStringLiteral("remoteDismissError"))->click();
    QVERIFY(banner->isHidden());
    QVERIFY(!model->loading());
}

// A host that refuses the connection: the panel says why, the status line no longer says
// "connecting", no folder path is shown, and the host counts as never connected (so Connect
// to Server keeps it out of the recent servers).
void TestRemoteBrowserView::aRefusedHostSaysSoAndIsNotConnected()
{
    // Listening without naming a port lets the system pick a free one, whose number is kept after
    // closing. No sshd is involved, so this test has no REQUIRE_SSHD.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close(); // nothing listens there now: ssh is refused at once
    // Built here and not through open(), because the target is not the test server. It gets
    // default services and no start folder.
    auto model = std::make_shared<RemoteFolderModel>(QStringLiteral("ssh://127.0.0.1:%1").arg(port), std::nullopt,
                                                     RemoteFolderModel::Services());
    m_state->setRemote(model);
    std::optional<bool> connected;
    // Registered while the connection is still being tried. The callback writes to a local
    // variable, so the test waits for it before it returns.
    ServerHandOffs::shared()->whenConnected(*m_state, [&connected](bool answered) { connected = answered; });
    RemoteBrowserView view(model, *m_state);
    // Has to be read before settle(): afterwards the same label says "not connected".
    QVERIFY(view.findChild<QLabel *>(QStringLiteral("remoteSystem"))->text().endsWith(QStringLiteral("connecting")));
    QVERIFY(settle(*model));
    QTRY_VERIFY(connected.has_value());
    QVERIFY(!*connected);
    QVERIFY(model->error().has_value());
    auto *panel = view.findChild<ContentUnavailableView *>();
    QCOMPARE(panel->title(), QStringLiteral("Can't open ") + model->displayHost());
    QCOMPARE(panel->description(), *model->error());
    QCOMPARE(view.findChild<QLabel *>(QStringLiteral("remoteSystem"))->text(), QStringLiteral("ssh \u00B7 not connected"));
    QVERIFY(view.findChild<QWidget *>(QStringLiteral("remoteCrumbs"))->isHidden());
    // Takes the failed model out of the shared state before the next test.
    m_state->setRemote(nullptr);
}

void TestRemoteBrowserView::rowsFollowChangesInPlace()
{
    REQUIRE_SSHD(*m_server);
    const QString folder = m_server->remoteHome() + QStringLiteral("/rows");
    // In name order these are rows 0 to 3: alpha, bravo, charlie, delta. The row numbers below
    // build on that.
    for (const char *name : {"alpha", "bravo", "charlie", "delta"})
        touch(folder + QLatin1Char('/') + QLatin1String(name));
    std::shared_ptr<RemoteFolderModel> model = open(folder);
    RemoteBrowserView view(model, *m_state);
    QVERIFY(settle(*model));
    QTreeView *table = view.table();
    QAbstractItemModel *rows = table->model();
    // Reads names from the table's model, so the checks see what the user would see, not the list
    // inside the remote model.
    auto name = [rows](int row) { return rows->index(row, 0).data().toString(); };
    auto selected = [table, &name] {
        QStringList names;
        for (const QModelIndex &index : table->selectionModel()->selectedRows())
            names.append(name(index.row()));
        return names;
    };
    table->selectionModel()->select(rows->index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCOMPARE(selected(), QStringList{QStringLiteral("bravo")});
    // Attached after the first listing, so the counts start with the changes made below.
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy laidOut(rows, &QAbstractItemModel::layoutChanged);
    QSignalSpy reset(rows, &QAbstractItemModel::modelReset);

    // A listing with one name gone and one come moves only those rows.
    QFile::remove(folder + QStringLiteral("/charlie"));
    // Against alpha, bravo, charlie, delta, the new listing is alpha, bravo, bravo2, delta. Row 2
    // is removed and row 2 inserted, while bravo at row 1 stays put with its selection.
    touch(folder + QStringLiteral("/bravo2"));
    model->reload();
    QVERIFY(settle(*model));
    QCOMPARE(removed.size(), 1);
    // Arguments 1 and 2 of the signal are the first and last row; both being 2 means a single row
    // went.
    QCOMPARE(removed.first().at(1).toInt(), 2);
    QCOMPARE(removed.first().at(2).toInt(), 2);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 2);
    QCOMPARE(inserted.first().at(2).toInt(), 2);
    QCOMPARE(name(2), QStringLiteral("bravo2"));
    QCOMPARE(selected(), QStringList{QStringLiteral("bravo")});

    // A new order of the same rows is one layout change; a change of the selection moves no row.
    model->setSortOrder({{RemoteFolderModel::SortKey::name, false}});
    // Name descending gives delta, bravo2, bravo, alpha. The selected bravo moves from row 1 to
    // row 2 and must remain the selected one.
    QCOMPARE(laidOut.size(), 1);
    QCOMPARE(name(0), QStringLiteral("delta"));
    QCOMPARE(selected(), QStringList{QStringLiteral("bravo")});
    model->setSelection({QStringLiteral("alpha")});
    QCOMPARE(selected(), QStringList{QStringLiteral("alpha")});
    // One removal, one insertion and one layout change so far: setting the selection added none.
    QCOMPARE(removed.size() + inserted.size() + laidOut.size(), 3);
    // A model reset makes an item view drop its selection, so the updates must do without one.
    QCOMPARE(reset.size(), 0);

    // A folder not read whole says so under its rows.
    auto *note = view.findChild<QLabel *>(QStringLiteral("remoteNote"));
    QVERIFY(note->isHidden());
    // The limits are bytes, entries and seconds. 32 MiB and 40 seconds are ample for four names,
    // so it is the limit of 2 entries that cuts this listing.
    std::shared_ptr<RemoteFolderModel> capped = open(folder, {qint64(32) << 20, 2, 40.0});
    RemoteBrowserView cappedView(capped, *m_state);
    QVERIFY(settle(*capped));
    auto *cappedNote = cappedView.findChild<QLabel *>(QStringLiteral("remoteNote"));
    QVERIFY(!cappedNote->isHidden());
    QCOMPARE(cappedNote->text(),
             QStringLiteral("Velto shows the first 2 items of this folder: the server sent more than Velto reads."));
    QCOMPARE(cappedView.table()->model()->rowCount(), 2);
}

// Upload… takes folders as readily as files, several at once, under its own button label;
// what was chosen is queued as one send into the shown folder.
void TestRemoteBrowserView::uploadChooserTakesFilesAndFolders_data()
{
    // Names inside the local folder. They stand in sorted order because the test sorts the queued
    // sources and compares them with this order as it is.
    QTest::addColumn<QStringList>("chosen");
    QTest::newRow("a folder") << QStringList{"Album"};
    QTest::newRow("a file") << QStringList{"loose.txt"};
    QTest::newRow("a folder and a file") << QStringList{"Album", "loose.txt"};
}

void TestRemoteBrowserView::uploadChooserTakesFilesAndFolders()
{
    QFETCH(QStringList, chosen);
    REQUIRE_SSHD(*m_server);
    QTemporaryDir local;
    // Album is a folder with a file in it. Its own path is expected among the sources, not that of
    // one.jpg.
    writeFile(local.filePath(QStringLiteral("Album/one.jpg")), "one");
    writeFile(local.filePath(QStringLiteral("loose.txt")), "loose");
    const QString into = m_server->remoteHome() + QStringLiteral("/uploads");
    QVERIFY(QDir().mkpath(into));
    std::shared_ptr<RemoteFolderModel> model = open(into);
    RemoteBrowserView view(model, *m_state);
    QVERIFY(settle(*model));
    // Both are left over from earlier tests, and the checks at the end count one job and expect
    // the panel to have been opened.
    m_jobs.clear();
    m_state->setShowTransfers(false);

    QString title;
    QString label;
    bool enabled = false;
    bool stillOpen = false;
    // chooseAndUpload() blocks in the dialog's own loop, so the dialog is worked from a callback
    // scheduled beforehand that runs inside that loop.
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // If no such dialog is up, the variables keep their initial values and the title check
        // fails.
        if (!dialog)
            return;
        title = dialog->windowTitle();
        // The names entered below are relative, so the dialog has to be in the local folder first.
        dialog->setDirectory(local.path());
        QString typed;
        // Several names go into the field quoted and separated by spaces, as in "Album"
        // "loose.txt". A single name is entered plain.
        for (const QString &name : std::as_const(chosen))
            typed += (typed.isEmpty() ? QString() : QStringLiteral(" ")) + u'"' + name + u'"';
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(chosen.size() == 1 ? chosen.first() : typed);
        // The button that takes the choice: the one accept button the dialog shows.
        QList<QPushButton *> accepts;
        auto *box = dialog->findChild<QDialogButtonBox *>();
        for (QAbstractButton *button : box->buttons()) {
            // Hidden buttons are not counted, since a user could not press them.
            if (box->buttonRole(button) == QDialogButtonBox::AcceptRole && button->isVisible())
                accepts.append(qobject_cast<QPushButton *>(button));
        }
        if (accepts.size() == 1) {
            QPushButton *accept = accepts.first();
            // The button may become enabled a little after the text is set, so this waits up to 10
            // seconds while events run.
            enabled = QTest::qWaitFor([accept] { return accept->isEnabled(); }, 10'000);
            label = accept->text();
            accept->click();
        } else {
            // Puts the count into the label, so that a failing comparison says, for example, "2
            // accept buttons".
            label = QString::number(accepts.size()) + QStringLiteral(" accept buttons");
        }
        // Recorded before the dialog is rejected, which ends the modal loop even when the choice
        // was not accepted.
        stillOpen = dialog->isVisible();
        if (stillOpen)
            dialog->reject();
    });
    view.chooseAndUpload();

    QCOMPARE(title, QStringLiteral("Upload to ") + model->displayHost() + u':' + into);
    QVERIFY(enabled);
    QCOMPARE(label, QStringLiteral("Upload"));
    QVERIFY2(!stillOpen, "the chooser stayed open");
    // One job even when two items were chosen.
    QCOMPARE(m_jobs.size(), 1);
    QStringList sources;
    for (const QString &name : std::as_const(chosen))
        sources.append(local.filePath(name));
    QStringList queued = m_jobs.first()->sources();
    // The order within the job is not part of what is tested, so it is sorted away.
    queued.sort();
    QCOMPARE(queued, sources);
    QVERIFY(m_state->showTransfers());
}

QTEST_MAIN(TestRemoteBrowserView)
#include "tst_remotebrowserview.moc"
