// The remote browser view against a real sshd: what it shows while connecting, after a failed
// first listing, with a listing and with a later error; the status line; the toolbar's states
// and crumbs; opening, Space and Delete on the table; drops onto rows and crumbs; the context
// menus; leaving remote mode; and the text prompt on its own.
#include "../browser/BrowserTestSupport.h"

#include "browser/BrowserState.h"
#include "platform/FileNames.h"
#include "remote/RemoteBrowserView.h"
#include "remote/RemoteEntriesModel.h"
#include "remote/RemoteFolderModel.h"
#include "remote/TextPrompt.h"
#include "transfers/TransferJob.h"
#include "SshServer.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

namespace {

// A pane state, a remote model and the view on both, with hooks that record what is asked.
// Transfers are kept in jobs and not run, so tests look at what would be sent and where. The view
// is built from references to the model and the state, and is declared after them so that it is
// destroyed first.
struct ViewFixture
{
    PaneFixture pane;
    std::unique_ptr<BrowserState> state;
    std::shared_ptr<RemoteFolderModel> model;
    std::unique_ptr<RemoteBrowserView> view;
    QList<std::shared_ptr<TransferJob>> jobs;
    QList<RemoteConfirmation> confirmations;
    // False unless a test sets it, so a change that asks first ends at the question and the files
    // on the server stay.
    bool confirmAnswer = false;
    QStringList uploadsChosen;
    QTemporaryDir cache;

    // Returns without waiting for the first listing, so a test can still see the connecting
    // display. Call settled() before looking at rows, paths or errors.
    void open(const QString &localFolder, const QString &host, const std::optional<QString> &remotePath)
    {
        BrowserServices services = pane.services(false);
        state = std::make_unique<BrowserState>(localFolder, services);
        RemoteHooks hooks;
        hooks.enqueueTransfer = [this](std::shared_ptr<TransferJob> job) { jobs.append(job); };
        hooks.confirm = [this](const RemoteConfirmation &question) {
            confirmations.append(question);
            return confirmAnswer;
        };
        // Every fixture starts with an empty cache, so a copy fetched by an earlier test can't be
        // reused.
        hooks.cacheRoot = cache.path();
        model = std::make_shared<RemoteFolderModel>(host, remotePath, hooks, false);
        // The state shares ownership of the model; Disconnect later clears it there, which the
        // disconnect test checks through state->remote().
        state->setRemote(model);
        RemoteViewHooks viewHooks;
        // Answers with the test's own list, so no file dialog has to be operated. The list is read
        // at the click, so a test may set it after open().
        viewHooks.chooseUploads = [this](const QString &) { return uploadsChosen; };
        view = std::make_unique<RemoteBrowserView>(*model, *state, viewHooks);
        view->resize(900, 500);
        view->show();
    }
    // Runs the event loop until no listing is in flight. False means it took longer than 60
    // seconds, not that the listing failed: a failed one settles too.
    bool settled()
    {
        RemoteFolderModel *m = model.get();
        return QTest::qWaitFor([m] { return !m->loading(); }, 60'000);
    }
    int row(const QString &name) const { return view->entries()->rowOf(name); }
    void select(const QStringList &names)
    {
        // The selection is set on the model by name, so it can hold names for which the table has
        // no row. It is a set, so the order given here is lost.
        model->setSelection(QSet<QString>(names.cbegin(), names.cend()));
    }
    QStringList actions(QMenu *menu) const
    {
        // Turns a menu into plain strings that can be compared in one go: a separator becomes "-",
        // and a disabled entry gets a suffix, as in "Rename… (off)".
        QStringList titles;
        for (QAction *action : menu->actions())
            titles.append(action->isSeparator() ? QStringLiteral("-")
                                                : action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
        return titles;
    }
    QAction *action(QMenu *menu, const QString &title) const
    {
        for (QAction *candidate : menu->actions()) {
            if (candidate->text() == title)
                return candidate;
        }
        return nullptr;
    }
};

QMimeData *filesData(const QStringList &paths)
{
    // The caller owns the returned object; the drop test wraps it in a unique_ptr.
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

} // namespace

class TestRemoteBrowserView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void connectingThenListed();
    void failedFirstListingThenBanner();
    void toolbarAndCrumbs();
    void openingFromTheTable();
    void spaceAndDelete();
    void dropsGoWhereTheyLand();
    void menus_data();
    void menus();
    void downloadsOpenTheTransfers();
    void disconnectShowsTheLocationAgain();
    void textPrompt_data();
    void textPrompt();

private:
    // One server for the whole run. The tests keep apart by each using a folder of its own on it.
    std::unique_ptr<SshServer> m_server;
    QString m_folder;
};

void TestRemoteBrowserView::initTestCase()
{
    m_server = std::make_unique<SshServer>();
}

void TestRemoteBrowserView::init()
{
    // Returning here instead of failing lets textPrompt, which needs no server, run without one.
    if (!m_server->isRunning())
        return;
    // Each test and each data row gets its own folder: the row "three items" of menus gives
    // "menus-three_items".
    m_folder = m_server->remoteHome() + QLatin1Char('/') + QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        m_folder += QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    // The server's home lies on this machine's disk, so the test prepares and checks the remote
    // side with plain file calls. Removing the folder first clears anything left under the same
    // name.
    QDir(m_folder).removeRecursively();
    QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/Projects")));
    // The listing tests rely on this set: one folder, two visible files, the first of 5 bytes, and
    // one hidden file.
    writeFile(m_folder + QStringLiteral("/notes.txt"), "notes");
    writeFile(m_folder + QStringLiteral("/photo.jpg"), "jpg");
    writeFile(m_folder + QStringLiteral("/.secret"), "s");
}

void TestRemoteBrowserView::connectingThenListed()
{
    REQUIRE_SSHD(*m_server);
    ViewFixture f;
    f.open(QDir::homePath(), m_server->urlTarget(), m_folder);
    // The event loop hasn't run since open(), so no answer can have been handled and the
    // connecting state is sure to be seen.
    QCOMPARE(f.view->display(), RemoteBrowserView::Display::connecting);
    QCOMPARE(f.view->statusText(), QStringLiteral("ssh · connecting"));
    QVERIFY(f.settled());
    QCOMPARE(f.view->display(), RemoteBrowserView::Display::listed);
    QCOMPARE(f.view->statusText(), QStringLiteral("ssh · Linux"));
    // Projects, notes.txt and photo.jpg. The fixture opens the model with hidden names off, so
    // ".secret" gets no row.
    QCOMPARE(f.view->entries()->rowCount(), 3);
    QCOMPARE(f.view->countText(), QStringLiteral("3 items"));
    f.select({QStringLiteral("notes.txt"), QStringLiteral(".secret")});
    // The selected count counts names the view hides too.
    QCOMPARE(f.view->countText(), QStringLiteral("3 items, 2 selected"));
    // The model holds two selected names, but ".secret" has no row to highlight.
    QCOMPARE(f.view->table()->selectionModel()->selectedRows().size(), 1);
    // Folders first; a folder's size reads "--".
    QCOMPARE(f.view->entries()->index(0, RemoteEntriesModel::name).data().toString(), QStringLiteral("Projects"));
    QCOMPARE(f.view->entries()->index(0, RemoteEntriesModel::size).data().toString(), QStringLiteral("--"));
    // Row 1 is notes.txt, the first file after the only folder, holding the 5 bytes of "notes".
    QCOMPARE(f.view->entries()->index(1, RemoteEntriesModel::size).data().toString(), QStringLiteral("5 bytes"));

    // A header click sorts the model; a refresh of the same folder keeps rows and selection.
    f.view->table()->sortByColumn(RemoteEntriesModel::name, Qt::DescendingOrder);
    QCOMPARE(f.model->sortOrder().constFirst().ascending, false);
    // Watching starts after the sort, so only the refresh is counted. A model reset would clear
    // the table's selection; the new row has to be put in without one.
    QSignalSpy reset(f.view->entries(), &QAbstractItemModel::modelReset);
    writeFile(m_folder + QStringLiteral("/added.txt"), "a");
    f.model->reload();
    QVERIFY(f.settled());
    QCOMPARE(reset.size(), 0);
    QCOMPARE(f.view->entries()->rowCount(), 4);
    QCOMPARE(f.view->table()->selectionModel()->selectedRows().size(), 1);
    // The selected row is traced back to its name, because a row number alone could point at
    // another file after the refresh.
    QCOMPARE(f.view->entries()->entryAt(f.view->table()->selectionModel()->selectedRows().constFirst().row()).name,
             QStringLiteral("notes.txt"));
}

void TestRemoteBrowserView::failedFirstListingThenBanner()
{
    REQUIRE_SSHD(*m_server);
    ViewFixture f;
    f.open(QDir::homePath(), m_server->alias(), m_folder + QStringLiteral("/missing"));
    QVERIFY(f.settled());
    QCOMPARE(f.view->display(), RemoteBrowserView::Display::failed);
    // The click below uses the same lookup, so this makes sure that the button found is the one
    // for trying again.
    QVERIFY(f.view->findChild<QPushButton *>()->text() == QStringLiteral("Try Again"));
    // The folder asked for comes into being before the retry, so the same request now succeeds.
    QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/missing")));
    f.view->findChild<QPushButton *>()->click();
    QVERIFY(f.settled());
    QCOMPARE(f.view->display(), RemoteBrowserView::Display::listed); // an empty table
    f.model->load(m_folder, true);
    QVERIFY(f.settled());
    QCOMPARE(f.view->display(), RemoteBrowserView::Display::listed);
    // A later failure keeps the rows and shows the banner; its button removes it.
    f.model->load(m_folder + QStringLiteral("/gone"), true);
    QVERIFY(f.settled());
    QCOMPARE(f.view->display(), RemoteBrowserView::Display::listedWithBanner);
    QCOMPARE(f.view->entries()->rowCount(), 3);
    // Dismissing goes back to the plain listing without loading anything.
    f.view->dismissError();
    QCOMPARE(f.view->display(), RemoteBrowserView::Display::listed);
}

void TestRemoteBrowserView::toolbarAndCrumbs()
{
    REQUIRE_SSHD(*m_server);
    ViewFixture f;
    f.open(QDir::homePath(), m_server->alias(), QStringLiteral("/"));
    QVERIFY(f.settled());
    // The root has no folder above it, so the button is off.
    QVERIFY(!f.view->button(QStringLiteral("Enclosing folder"))->isEnabled());
    QCOMPARE(f.view->crumbTitles(), QStringList{"/"});
    QVERIFY(!f.view->button(QStringLiteral("Back"))->isEnabled());
    QVERIFY(!f.view->button(QStringLiteral("Download the selection"))->isEnabled());
    f.model->load(m_folder, true);
    QVERIFY(f.settled());
    QStringList expected{QStringLiteral("/")};
    // The root is a crumb of its own, and every part of the path adds one: "/srv/x" would give
    // "/", "srv", "x".
    expected += m_folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QCOMPARE(f.view->crumbTitles(), expected);
    // Loading m_folder put "/" onto back. Nothing has been stepped back from yet, so forward stays
    // empty.
    QVERIFY(f.view->button(QStringLiteral("Back"))->isEnabled());
    QVERIFY(!f.view->button(QStringLiteral("Forward"))->isEnabled());
    f.select({QStringLiteral("notes.txt")});
    QVERIFY(f.view->button(QStringLiteral("Download the selection"))->isEnabled());
    // The last crumb lists the folder again without a history step; an ancestor's crumb goes there.
    const int back = int(f.model->back().size());
    f.view->crumbButtons().constLast()->click();
    QVERIFY(f.settled());
    QCOMPARE(f.model->back().size(), back);
    // Asked for again after the listing, as the buttons held before it may have been replaced.
    const QList<QToolButton *> crumbs = f.view->crumbButtons();
    // The second to last crumb is the parent. init() puts the test's folder straight into the
    // server's home, so the click must lead there.
    crumbs.at(crumbs.size() - 2)->click();
    QVERIFY(f.settled());
    QCOMPARE(f.model->path(), m_server->remoteHome());
    // Going to an ancestor by its crumb is an ordinary step: the folder left can be reached with
    // Back.
    QCOMPARE(f.model->back().constLast(), m_folder);
    // The filter field is the model's filter.
    f.view->filterField()->setText(QStringLiteral("Note"));
    QCOMPARE(f.model->filter(), QStringLiteral("Note"));
}

void TestRemoteBrowserView::openingFromTheTable()
{
    REQUIRE_SSHD(*m_server);
    ViewFixture f;
    f.open(QDir::homePath(), m_server->alias(), m_folder);
    QVERIFY(f.settled());
    // Two names: nothing happens.
    const int generation = f.model->loadGeneration();
    f.view->openSelection({QStringLiteral("Projects"), QStringLiteral("notes.txt")});
    // The generation counts listings started, so an unchanged value shows that no load began at
    // all. There is nothing to wait for.
    QCOMPARE(f.model->loadGeneration(), generation);
    // Return on a folder lists it, the folder left goes onto back.
    f.select({QStringLiteral("Projects")});
    f.view->table()->setFocus();
    QTest::keyClick(f.view->table(), Qt::Key_Return);
    QVERIFY(f.settled());
    QCOMPARE(f.model->path(), m_folder + QStringLiteral("/Projects"));
    QCOMPARE(f.model->back(), QStringList{m_folder});
}

void TestRemoteBrowserView::spaceAndDelete()
{
    REQUIRE_SSHD(*m_server);
    ViewFixture f;
    f.open(QDir::homePath(), m_server->alias(), m_folder);
    QVERIFY(f.settled());
    f.view->table()->setFocus();
    // A folder is never previewed.
    f.select({QStringLiteral("Projects")});
    // False says the key was not used for a preview.
    QVERIFY(!f.view->handleSpace());
    f.select({QStringLiteral("notes.txt")});
    QTest::keyClick(f.view->table(), Qt::Key_Space);
    BrowserState *state = f.state.get();
    // The preview is set once the file has been fetched over ssh, so the test waits for it. The
    // lambda copies the raw pointer to the state, which the fixture keeps alive.
    QVERIFY(QTest::qWaitFor([state] { return state->preview().has_value(); }, 60'000));
    // The preview is the path of a local copy, and its content proves that the right file was
    // fetched.
    QCOMPARE(readExact(*f.state->preview()), QByteArray("notes"));
    // Space again closes the preview, whatever is selected.
    f.select({});
    QTest::keyClick(f.view->table(), Qt::Key_Space);
    QCOMPARE(f.state->preview(), std::nullopt);
    // Delete asks first (a Linux server: delete for good).
    f.select({QStringLiteral("photo.jpg")});
    QTest::keyClick(f.view->table(), Qt::Key_Delete);
    QCOMPARE(f.confirmations.size(), 1);
    // confirmAnswer is false here, so the question is recorded, the answer is no, and the file
    // must still exist.
    QCOMPARE(f.confirmations.constFirst().confirmTitle, QStringLiteral("Delete"));
    QVERIFY(QFile::exists(m_folder + QStringLiteral("/photo.jpg")));
}

void TestRemoteBrowserView::dropsGoWhereTheyLand()
{
    REQUIRE_SSHD(*m_server);
    ViewFixture f;
    f.open(QDir::homePath(), m_server->alias(), m_folder);
    QVERIFY(f.settled());
    QTemporaryDir local;
    writeFile(local.filePath(QStringLiteral("dropped.txt")), "d");
    const QStringList dropped{local.filePath(QStringLiteral("dropped.txt"))};
    RemoteEntriesModel *entries = f.view->entries();
    // Sends one drop the way a view does: row and column -1 with a valid parent mean "onto this
    // item", and an invalid parent means the empty area. A failing QVERIFY leaves only the lambda,
    // so the number of jobs is checked afterwards as well.
    auto landedIn = [&](const QModelIndex &parent) {
        std::unique_ptr<QMimeData> data(filesData(dropped));
        QVERIFY(entries->canDropMimeData(data.get(), Qt::CopyAction, -1, -1, parent));
        entries->dropMimeData(data.get(), Qt::CopyAction, -1, -1, parent);
    };
    landedIn(entries->index(f.row(QStringLiteral("Projects")), 0));
    // A file can't take a drop, so this one goes to the folder shown, just like a drop on the
    // empty area.
    landedIn(entries->index(f.row(QStringLiteral("notes.txt")), 0));
    landedIn({});
    QCOMPARE(f.jobs.size(), 3);
    QCOMPARE(f.jobs.at(0)->kind().dir, m_folder + QStringLiteral("/Projects"));
    QCOMPARE(f.jobs.at(1)->kind().dir, m_folder);
    QCOMPARE(f.jobs.at(2)->kind().dir, m_folder);
    QCOMPARE(f.jobs.at(0)->sources(), dropped);
    // Nothing can be dragged out.
    QVERIFY(!(entries->flags(entries->index(0, 0)) & Qt::ItemIsDragEnabled));
}

void TestRemoteBrowserView::menus_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("paneFolder"); // below home; "Downloads" is the download folder
    QTest::addColumn<QStringList>("items");
    // No names stands for a click beside the rows, which offers actions on the folder shown.
    QTest::newRow("background") << QStringList{} << "" << QStringList{"New Folder", "Upload Files…", "Refresh", "Copy Path"};
    // HOME is a placeholder that menus() replaces with the display name of the home folder on this
    // machine.
    QTest::newRow("one file, pane at home")
        << QStringList{"notes.txt"} << ""
        << QStringList{"Open", "Quick Look", "-", "Download to Downloads", "Download to “HOME”", "Download To…", "-",
                       "Rename…", "Delete…", "-", "Copy Path"};
    // A folder has no Quick Look. With the pane already at Downloads, the entry for the pane's
    // folder would repeat the one above it and is left out.
    QTest::newRow("one folder, pane at Downloads")
        << QStringList{"Projects"} << "Downloads"
        << QStringList{"Open", "-", "Download to Downloads", "Download To…", "-", "Rename…", "Delete…", "-", "Copy Path"};
    // Open and Quick Look need a single item and are missing. Rename stays in its place but is
    // disabled.
    QTest::newRow("three items") << QStringList{"Projects", "notes.txt", "photo.jpg"} << ""
                                 << QStringList{"Download to Downloads", "Download to “HOME”", "Download To…", "-",
                                                "Rename… (off)", "Delete…", "-", "Copy Path"};
}

void TestRemoteBrowserView::menus()
{
    REQUIRE_SSHD(*m_server);
    QFETCH(QStringList, names);
    QFETCH(QString, paneFolder);
    QFETCH(QStringList, items);
    const QString local = paneFolder.isEmpty() ? QDir::homePath() : RemoteBrowserView::downloadsFolder();
    // The download folder may not exist on a test machine, and the pane is opened on it.
    QVERIFY(QDir().mkpath(local));
    ViewFixture f;
    f.open(local, m_server->alias(), m_folder);
    QVERIFY(f.settled());
    // Done after opening and before the comparison; rows without the placeholder pass through
    // unchanged.
    items.replaceInStrings(QStringLiteral("HOME"), locationDisplayName(QDir::homePath()));
    // The menu is handed over to the caller, and the unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(f.view->contextMenu(names));
    QCOMPARE(f.actions(menu.get()), items);
}

void TestRemoteBrowserView::downloadsOpenTheTransfers()
{
    REQUIRE_SSHD(*m_server);
    ViewFixture f;
    f.open(QDir::homePath(), m_server->alias(), m_folder);
    QVERIFY(f.settled());
    // A click on a row of a selection acts on the whole selection, sorted.
    f.select({QStringLiteral("photo.jpg"), QStringLiteral("notes.txt")});
    // The selection was set as photo, notes and comes back sorted by name, so the order of a
    // transfer doesn't depend on the set.
    QCOMPARE(f.view->clickedNames(f.row(QStringLiteral("photo.jpg"))), (QStringList{"notes.txt", "photo.jpg"}));
    // Projects isn't part of the selection, so the click means that row alone.
    QCOMPARE(f.view->clickedNames(f.row(QStringLiteral("Projects"))), QStringList{"Projects"});
    // -1 is a click beside the rows: no names, although two are still selected.
    QCOMPARE(f.view->clickedNames(-1), QStringList());
    f.view->button(QStringLiteral("Download the selection"))->click();
    QCOMPARE(f.jobs.size(), 1);
    QCOMPARE(f.jobs.constFirst()->destination(), RemoteBrowserView::downloadsFolder());
    // Sources are full remote paths in the sorted order.
    QCOMPARE(f.jobs.constFirst()->sources(),
             (QStringList{m_folder + QStringLiteral("/notes.txt"), m_folder + QStringLiteral("/photo.jpg")}));
    QVERIFY(f.state->showTransfers());
    // Closed again so that the upload below has to open the panel by itself.
    f.state->setShowTransfers(false);
    // Upload through the panel: the chosen files go into the folder shown.
    f.uploadsChosen = {QDir::homePath()};
    f.view->button(QStringLiteral("Upload files here"))->click();
    QCOMPARE(f.jobs.size(), 2);
    QCOMPARE(f.jobs.constLast()->kind(), TransferJob::Kind::sendTo(m_server->alias(), m_folder));
    QVERIFY(f.state->showTransfers());
}

void TestRemoteBrowserView::disconnectShowsTheLocationAgain()
{
    REQUIRE_SSHD(*m_server);
    ViewFixture f;
    f.open(QDir::homePath(), m_server->alias(), m_folder);
    QVERIFY(f.settled());
    // The tooltip names the local folder the pane was opened on, which is where the pane is after
    // the click.
    QCOMPARE(f.view->button(QStringLiteral("Disconnect"))->toolTip(),
             QStringLiteral("Disconnect and go back to ") + locationDisplayName(QDir::homePath()));
    f.view->button(QStringLiteral("Disconnect"))->click();
    QVERIFY(!f.state->remote());
    QCOMPARE(f.state->location().folderPath(), QDir::homePath());
}

void TestRemoteBrowserView::textPrompt_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("answer"); // "-" for none
    // The blanks and the tab at the ends go; the space between the words stays.
    QTest::newRow("trimmed, inner spaces kept") << "  my folder \t" << true << "my folder";
    // Nothing is left after trimming, so confirming gives no answer, the same as cancelling.
    QTest::newRow("blank") << " \t " << true << "-";
    QTest::newRow("cancelled") << "name" << false << "-";
    QTest::newRow("default kept") << "untitled folder" << true << "untitled folder";
}

void TestRemoteBrowserView::textPrompt()
{
    QFETCH(QString, typed);
    QFETCH(bool, confirmed);
    QFETCH(QString, answer);
    TextPrompt prompt(QStringLiteral("New folder on mini"), QStringLiteral("In /srv"), QStringLiteral("untitled folder"),
                      QStringLiteral("Create"));
    prompt.show();
    QCOMPARE(prompt.field()->text(), QStringLiteral("untitled folder"));
    QCOMPARE(prompt.confirmButton()->text(), QStringLiteral("Create"));
    // The default button is the one that Return presses in the dialog.
    QVERIFY(prompt.confirmButton()->isDefault());
    prompt.field()->setText(typed);
    (confirmed ? prompt.confirmButton() : prompt.cancelButton())->click();
    // No answer is mapped to "-" so that the rows can state it as text.
    QCOMPARE(prompt.answer().value_or(QStringLiteral("-")), answer);
}

QTEST_MAIN(TestRemoteBrowserView)
#include "tst_remotebrowserview.moc"
