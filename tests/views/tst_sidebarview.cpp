// The sidebar: which row the pane's place highlights, what choosing a row does, a smart
// folder's hits, the volumes following a change of the mount table, and a drop on the Trash
// row as an undoable trash that other trash tools see, and the saved workspaces; which row a
// drag over the sidebar lights and what its drop does, refused drops saying why, and the
// keyboard walking the rows.
#include "../browser/BrowserTestSupport.h"

#include "browser/BrowserState.h"
#include "core/Volumes.h"
#include "fileops/FileOps.h"
#include "platform/Paths.h"
#include "platform/Tags.h"
#include "platform/Trash.h"
#include "shell/WorkspaceStore.h"
#include "fileops/ActivityLog.h"
#include "views/SidebarView.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolTip>
#include <QMimeData>

namespace {

// A remote that does no more than report the host it was made for, enough to check which host the
// pane was connected to.
struct HostModel : RemoteModel
{
    explicit HostModel(QString host) : m_host(std::move(host)) {}
    QString host() const override { return m_host; }
    QString m_host;
};

// One line in the form of Linux's mountinfo: mount 22, mounted at "/". Being plain text in a
// fixture file, it lets a test change the mount table without mounting anything.
const QByteArray rootLine = "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/velto-sidebar-root rw\n";
// Its second field, 22, names the root mount above as parent, and the mount point's last part,
// "velto-disk", becomes the row's text.
const QByteArray diskLine = "31 22 8:17 / /mnt/velto-disk rw,nosuid shared:5 - ext4 /dev/sdx1 rw\n";

// A pane over a private folder, and a sidebar whose rows come from that folder, a fixture
// mount table and a fixture trash.
struct SidebarFixture
{
    PaneFixture pane;
    QTemporaryDir root;
    FileOps engine;
    std::shared_ptr<PaneHandOffs> offs = std::make_shared<PaneHandOffs>();
    QStringList connected;
    // Jobs are only collected, never run: a copy or a send is judged by its job, and its source
    // file stays where it is.
    QList<std::shared_ptr<TransferJob>> jobs;
    std::unique_ptr<BrowserState> state;
    // It is given a raw pointer to the pane state, so it is declared after state and destroyed
    // before it.
    std::unique_ptr<SidebarView> sidebar;
    ActivityLog log{root.filePath(QStringLiteral("activity.jsonl"))};
    // Built from the pane's settings and the log, so both have to be declared above it.
    WorkspaceStore workspaces{*pane.settings, &log};
    QList<QString> opened; // names of the workspaces the store was asked to open
    // open() copies this function and the two lists below into the sidebar's sources, so a test
    // must set them before it calls open(); later changes do not reach the sidebar.
    std::function<QFuture<QString>(const QString &)> eject;
    QStringList clouds;   // absolute cloud folders shown
    QStringList readOnly; // folders that take no items

    SidebarFixture()
    {
        for (const char *folder : {"Documents/", "Music/", "elsewhere/"})
            QDir(root.path()).mkpath(QString::fromLatin1(folder));
        // The table has to exist before open(), whose sidebar both reads it and is told to watch
        // it.
        writeFile(mountInfo(), rootLine);
        offs->makeRemote = [this](const QString &host, const std::optional<QString> &) {
            connected.append(host);
            return std::make_shared<HostModel>(host);
        };
        offs->enqueueTransfer = [this](std::shared_ptr<TransferJob> job) { jobs.append(std::move(job)); };
        WorkspaceStore::Hooks hooks;
        // A saved workspace gets a single tab on Music, which is what the row's tooltip is later
        // compared with.
        hooks.captureTabs = [this] {
            return QList<Workspace::Tab>{{at(QStringLiteral("Music")), QStringLiteral("list"), std::nullopt, std::nullopt}};
        };
        // Opening is only noted by name, so the pane stays where it was and the tests can tell
        // that choosing a workspace row does not navigate by itself.
        hooks.open = [this](const Workspace &workspace) { opened.append(workspace.name); };
        workspaces.setHooks(hooks);
    }
    QString at(const QString &relative) const { return root.filePath(relative); }
    QString mountInfo() const { return root.filePath(QStringLiteral("mountinfo")); }

    // Builds the pane on Documents and then the sidebar over it, and returns whether the first
    // rows and the pane's first load came in before the wait ran out. Callers check the result,
    // since later steps rely on rows and geometry. Sections other than Favorites may still be on
    // their way, so tests that need them wait again.
    [[nodiscard]] bool open()
    {
        BrowserServices services = pane.services(false);
        services.fileOps = &engine;
        services.handOffs = offs;
        state = std::make_unique<BrowserState>(at(QStringLiteral("Documents")), services);
        SidebarSources sources;
        const QStringList favourites = {at(QStringLiteral("Documents")), at(QStringLiteral("Music"))};
        sources.favourites = [favourites] { return favourites; };
        const QString table = mountInfo();
        // The path is captured by value, so this function needs nothing of the fixture. The inner
        // function reads the file on each call, and so a rewritten table shows in the next answer.
        sources.volumes = [table] {
            return mountedVolumes(PlaceEnvironment{Paths::homeFolder(), [table] { return MountTable::read(table); }});
        };
        sources.servers = [] { return QStringList{QStringLiteral("pi"), QStringLiteral("MacMini")}; };
        // The same file that the volumes are read from, so rewriting it is what sets off a
        // refresh.
        sources.mountInfoPath = table;
        // The "files" folder inside the trash holds the trashed items themselves; this path is
        // also where the tests look for a dropped file under its own name.
        sources.trashFolder = Trash::homeTrash() + QStringLiteral("/files");
        sources.workspaces = &workspaces;
        sources.eject = eject;
        const QStringList shownClouds = clouds;
        sources.clouds = [shownClouds] { return shownClouds; };
        const QStringList refused = readOnly;
        sources.isWritable = [refused](const QString &folder) { return !refused.contains(folder); };
        sidebar = std::make_unique<SidebarView>(state.get(), sources);
        // Tall enough to lay the rows out, as drags and clicks are aimed at the rectangles of rows
        // in the viewport.
        sidebar->resize(220, 700);
        sidebar->show();
        SidebarView *view = sidebar.get();
        BrowserState *pane = state.get();
        // Three rows are the two favourites and the Trash. The pane's load is awaited too, so that
        // its end cannot disturb what a test measures next, such as the load generation.
        return QTest::qWaitFor([view] { return view->rowIds(QStringLiteral("Favorites")).size() == 3; })
            && QTest::qWaitFor([pane] { return !pane->loading(); });
    }
    // Gives the id kept in the row's item data, or an empty text when no row is lit. The current
    // item alone is not enough: a tree can have a current item that is not selected, and that one
    // does not count as highlighted.
    QString highlighted() const
    {
        const QTreeWidgetItem *item = sidebar->currentItem();
        return item && item->isSelected() ? item->data(0, Qt::UserRole + 1).toString() : QString();
    }
};

} // namespace

class TestSidebarView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sectionsAndRows();
    void selectionFollowsThePane_data();
    void selectionFollowsThePane();
    void activation_data();
    void activation();
    void choosingTheShownRowDoesNotReload();
    void smartFolderListsItsHits();
    void mountTableChangeRefreshesVolumes();
    void aFailedEjectIsSaid_data();
    void aFailedEjectIsSaid();
    void dropOnTrashIsUndoable();
    void dropOnFolderMovesCopiesAndSends();
    void workspacesFollowTheStore();
    void dragOverRows_data();
    void dragOverRows();
    void refusedDropsSayWhy_data();
    void refusedDropsSayWhy();
    void keyboardWalksTheRows();
};

namespace {

// The caller owns the result; tests put it in a unique_ptr that outlives the events, which keep
// only a pointer to it.
QMimeData *filesData(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

// A drag of `paths` entering the sidebar and moving to `at`: whether the sidebar accepted it
// and with which action. The facts the disk gives are in before the move.
std::pair<bool, Qt::DropAction> dragTo(SidebarView &sidebar, const QMimeData *data, const QPoint &at,
                                       Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    // Both actions are offered, so the one that comes back is the sidebar's own choice from the
    // row and the keys.
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, offered, data, Qt::LeftButton, keys);
    // Sent to the viewport, because that is the widget under the cursor in a scroll area and the
    // one its drag events arrive at.
    QApplication::sendEvent(sidebar.viewport(), &enter);
    // Facts about the dragged files and the target are fetched in the background after the enter.
    // Without this wait the move could be judged before they are known.
    waitForPendingWork();
    QDragMoveEvent move(at, offered, data, Qt::LeftButton, keys);
    QApplication::sendEvent(sidebar.viewport(), &move);
    // The drop action means something only on an accepted move, so a refused one is reported as
    // IgnoreAction.
    return {move.isAccepted(), move.isAccepted() ? move.dropAction() : Qt::IgnoreAction};
}

// Sends the drop alone, so it is meant to follow dragTo with the same data, point and keys. The
// result says whether the drop was accepted, not that the file work behind it has finished.
bool dropAt(SidebarView &sidebar, const QMimeData *data, const QPoint &at, Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, keys);
    QApplication::sendEvent(sidebar.viewport(), &drop);
    return drop.isAccepted();
}

QString trashListing()
{
    QProcess run;
    run.start(QStringLiteral("trash-list"), {});
    // A tool that cannot be started or does not end within 30 seconds gives an empty text, the
    // same as an empty trash. Callers therefore look for the program first.
    if (!run.waitForFinished(30'000))
        return QString();
    return QString::fromUtf8(run.readAllStandardOutput());
}

} // namespace

void TestSidebarView::sectionsAndRows()
{
    SidebarFixture f;
    QVERIFY(f.open());
    // open() waits for Favorites only, and the servers may come later; the full order is compared
    // once they are there.
    QTRY_VERIFY(f.sidebar->sections().contains(QStringLiteral("Servers")));
    QCOMPARE(f.sidebar->sections(), (QStringList{"Favorites", "Smart", "Locations", "Servers", "Tags"}));
    QCOMPARE(f.sidebar->rowIds(QStringLiteral("Favorites")),
             (QStringList{f.at("Documents"), f.at("Music"), f.sidebar->trashRowId()}));
    // An id is "smart:" and the full title. The text shown can be shorter: the row for large files
    // drops the size in brackets, as checked below.
    QCOMPARE(f.sidebar->rowIds(QStringLiteral("Smart")),
             (QStringList{"smart:Recents", "smart:Large Files (> 500 MB)", "smart:Screenshots", "smart:PDFs This Month"}));
    // Only the fixture's table is read, so the disks of the machine running the test do not
    // appear.
    QCOMPARE(f.sidebar->rowIds(QStringLiteral("Locations")), QStringList{"/"});
    QCOMPARE(f.sidebar->rowIds(QStringLiteral("Servers")), (QStringList{"ssh:pi", "ssh:MacMini"}));
    QCOMPARE(f.sidebar->rowIds(QStringLiteral("Tags")),
             (QStringList{"smart:Tagged Red", "smart:Tagged Orange", "smart:Tagged Yellow", "smart:Tagged Green",
                          "smart:Tagged Blue", "smart:Tagged Purple", "smart:Tagged Gray"}));
    QCOMPARE(f.sidebar->row(QStringLiteral("ssh:pi"))->text(0), QStringLiteral("pi"));
    QCOMPARE(f.sidebar->row(QStringLiteral("smart:Large Files (> 500 MB)"))->text(0), QStringLiteral("Large Files"));
    QCOMPARE(f.sidebar->row(f.sidebar->trashRowId())->text(0), QStringLiteral("Trash"));

    // Collapsing the servers is remembered.
    QTreeWidgetItem *servers = f.sidebar->row(QStringLiteral("ssh:pi"))->parent();
    // The section header is the parent of its rows; collapsing it has to reach the settings at
    // once.
    servers->setExpanded(false);
    // The fallback passed is true, so false can only come from a stored value.
    QCOMPARE(f.pane.settings->boolValue(QStringLiteral("sidebarServers"), true), false);
    f.sidebar->refresh();
    // Set up after refresh() was called and still in time, because the new rows are delivered by
    // the event loop that wait() runs.
    QSignalSpy refreshed(f.sidebar.get(), &SidebarView::refreshed);
    QVERIFY(refreshed.wait());
    // The row is looked up again, so the check does not depend on the old items surviving a
    // refresh.
    QVERIFY(!f.sidebar->row(QStringLiteral("ssh:pi"))->parent()->isExpanded());
}

void TestSidebarView::selectionFollowsThePane_data()
{
    QTest::addColumn<QString>("shows"); // "folder:REL", "results:TITLE", "searching:TITLE", "remote:HOST"
    QTest::addColumn<QString>("id");    // "@REL" for a folder of the fixture
    QTest::newRow("favourite folder") << "folder:Music" << "@Music";
    // An empty id means that no row is lit: the pane may show a place the sidebar does not list.
    QTest::newRow("folder with no row") << "folder:elsewhere" << "";
    QTest::newRow("result list of a smart folder") << "results:Screenshots" << "smart:Screenshots";
    QTest::newRow("tag list") << "results:Tagged Purple" << "smart:Tagged Purple";
    // Not every result list has a row; this title matches no smart folder, so nothing may stay lit
    // from before.
    QTest::newRow("typed search has no row") << "results:“x” in Documents" << "";
    QTest::newRow("a running smart folder") << "searching:Large Files (> 500 MB)" << "smart:Large Files (> 500 MB)";
    QTest::newRow("ssh host") << "remote:pi" << "ssh:pi";
}

void TestSidebarView::selectionFollowsThePane()
{
    QFETCH(QString, shows);
    QFETCH(QString, id);
    SidebarFixture f;
    QVERIFY(f.open());
    // The host's row must exist before it can be highlighted, and servers may arrive after open()
    // has returned.
    QTRY_VERIFY(f.sidebar->row(QStringLiteral("ssh:pi")));
    QCOMPARE(f.highlighted(), f.at("Documents"));

    // Splits at the first colon only: "remote:pi" gives "remote" and "pi", and a title with a
    // colon of its own would stay whole in the value.
    const QString kind = shows.section(u':', 0, 0);
    const QString value = shows.section(u':', 1);
    if (kind == u"folder")
        f.state->goTo(f.at(value));
    else if (kind == u"results")
        f.state->showResults(value, {});
    else if (kind == u"searching")
        f.state->setSearchingTitle(value);
    else
        f.state->connectRemote(value);
    // "@Music" becomes the fixture's Music folder, known only at run time; other ids, the empty
    // one included, are taken as they are.
    const QString expected = id.startsWith(u'@') ? f.at(id.mid(1)) : id;
    QTRY_COMPARE(f.highlighted(), expected);
    // The title was set by hand with no search behind it that would clear it at its end.
    f.state->setSearchingTitle(std::nullopt);
}

void TestSidebarView::activation_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("folder");    // relative folder shown afterwards, "" when unchanged
    QTest::addColumn<QString>("searching"); // the running search's title, "" for none
    QTest::addColumn<QString>("remote");
    QTest::newRow("favourite folder") << "@Music" << "Music" << "" << "";
    // A folder's path is its id, and opening it does not need a row in the sidebar.
    QTest::newRow("folder without a row") << "@elsewhere" << "elsewhere" << "" << "";
    QTest::newRow("smart folder") << "smart:Large Files (> 500 MB)" << "" << "Large Files (> 500 MB)" << "";
    QTest::newRow("tag colour") << "smart:Tagged Purple" << "" << "Tagged Purple" << "";
    // Ids with a known prefix but an unknown remainder must leave the pane alone, which here means
    // the same folder, no search and no remote.
    QTest::newRow("a tag that is no colour") << "smart:Tagged Teal" << "" << "" << "";
    QTest::newRow("a smart title that matches nothing") << "smart:Nothing" << "" << "" << "";
    QTest::newRow("workspace without a store") << "ws:00000000-0000-0000-0000-000000000000" << "" << "" << "";
    QTest::newRow("ssh host") << "ssh:pi" << "" << "" << "pi";
    QTest::newRow("empty id") << "" << "" << "" << "";
}

void TestSidebarView::activation()
{
    QFETCH(QString, id);
    QFETCH(QString, folder);
    QFETCH(QString, searching);
    QFETCH(QString, remote);
    SidebarFixture f;
    QVERIFY(f.open());

    f.sidebar->activate(id.startsWith(u'@') ? f.at(id.mid(1)) : id);
    // These are read right after activate(), with no wait: the pane's state changes within the
    // call, even though a search or a load goes on afterwards.
    QCOMPARE(f.state->searchingTitle().value_or(QString()), searching);
    QCOMPARE(f.state->remote() ? f.state->remote()->host() : QString(), remote);
    // An empty column means the pane still shows Documents, the folder it was opened on. That
    // holds for a smart folder and a host too at this point.
    QCOMPARE(f.state->location().folderPath(), f.at(folder.isEmpty() ? QStringLiteral("Documents") : folder));
    if (!searching.isEmpty()) {
        QCOMPARE(f.highlighted(), QStringLiteral("smart:") + searching);
        // Ends the search that the row started, so it does not run on while the fixture is taken
        // down.
        f.state->cancelSearch();
    }
}

void TestSidebarView::choosingTheShownRowDoesNotReload()
{
    SidebarFixture f;
    QVERIFY(f.open());
    // A new load would change this number. open() has waited for the first load, so a difference
    // could only come from the call below.
    const int generation = f.state->loadGeneration();
    f.sidebar->activate(f.at(QStringLiteral("Documents")));
    QCOMPARE(f.state->loadGeneration(), generation);

    // A click on a row goes through the same path.
    QTreeWidgetItem *music = f.sidebar->row(f.at(QStringLiteral("Music")));
    // The rectangle is in viewport coordinates, so the click goes to the viewport and not to the
    // sidebar widget.
    const QRect rect = f.sidebar->visualItemRect(music);
    QTest::mouseClick(f.sidebar->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(f.state->location().folderPath(), f.at(QStringLiteral("Music")));
    QTRY_COMPARE(f.highlighted(), f.at(QStringLiteral("Music")));
}

void TestSidebarView::smartFolderListsItsHits()
{
    SidebarFixture f;
    QVERIFY(f.open());
    // The search is kept to this folder, so tagged files elsewhere on the machine cannot join the
    // hits.
    const QString scope = f.at(QStringLiteral("elsewhere"));
    for (const char *name : {"red-1.txt", "red-2.txt", "blue.txt", "plain.txt"})
        writeFile(scope + u'/' + QString::fromLatin1(name), "x");
    for (const char *name : {"red-1.txt", "red-2.txt"}) {
        const QString error = Tags::write(scope + u'/' + QString::fromLatin1(name), {QStringLiteral("Red")});
        // Tags::write returns an error text, empty on success. A file system without user
        // attributes skips the test, since no hit could be made there; once a write has worked,
        // the blue one below must work too.
        if (!error.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no user attributes here: ") + error));
    }
    QVERIFY(Tags::write(scope + QStringLiteral("/blue.txt"), {QStringLiteral("Blue")}).isEmpty());

    f.state->openSmartFolder(QStringLiteral("kMDItemUserTags == 'Red'"), QStringLiteral("Tagged Red"), scope);
    // The row is lit while the search still runs, and the same check after the results are in
    // shows that it stays lit.
    QCOMPARE(f.highlighted(), QStringLiteral("smart:Tagged Red"));
    QTRY_VERIFY(f.state->location().isResults());
    QCOMPARE(f.state->location().title(), QStringLiteral("Tagged Red"));
    QStringList hits = f.state->location().paths();
    // The order of hits is not part of what is checked, so they are sorted before the comparison.
    hits.sort();
    QCOMPARE(hits, (QStringList{scope + QStringLiteral("/red-1.txt"), scope + QStringLiteral("/red-2.txt")}));
    QCOMPARE(f.highlighted(), QStringLiteral("smart:Tagged Red"));

    // A second smart folder started before the first is in: only the second is shown.
    f.state->openSmartFolder(QStringLiteral("kMDItemUserTags == 'Red'"), QStringLiteral("First"), scope);
    // The two queries have different hits, so the list shows which search won: blue.txt alone, and
    // neither of the red files.
    f.state->openSmartFolder(QStringLiteral("kMDItemUserTags == 'Blue'"), QStringLiteral("Second"), scope);
    QTRY_COMPARE(f.state->location().title(), QStringLiteral("Second"));
    QCOMPARE(f.state->location().paths(), QStringList{scope + QStringLiteral("/blue.txt")});
}

void TestSidebarView::mountTableChangeRefreshesVolumes()
{
    SidebarFixture f;
    QVERIFY(f.open());
    QTRY_COMPARE(f.sidebar->rowIds(QStringLiteral("Locations")), QStringList{"/"});

    // Nothing calls refresh() here; the sidebar has to notice the changed file by itself.
    writeFile(f.mountInfo(), rootLine + diskLine);
    QTRY_COMPARE(f.sidebar->rowIds(QStringLiteral("Locations")), (QStringList{"/", "/mnt/velto-disk"}));
    QCOMPARE(f.sidebar->row(QStringLiteral("/mnt/velto-disk"))->text(0), QStringLiteral("velto-disk"));

    // The disk goes again: so does its row; the highlight stays on the pane's folder.
    writeFile(f.mountInfo(), rootLine);
    QTRY_COMPARE(f.sidebar->rowIds(QStringLiteral("Locations")), QStringList{"/"});
    // The rows were rebuilt twice by now, and the highlight must have been put back on the same
    // folder.
    QCOMPARE(f.highlighted(), f.at("Documents"));
}

void TestSidebarView::aFailedEjectIsSaid_data()
{
    QTest::addColumn<QString>("outcome");
    // An empty outcome is success; any other text is the reason for the failure and is meant for
    // the user.
    QTest::newRow("unmounted") << QString();
    QTest::newRow("busy") << QStringLiteral("Velto couldn't unmount the share: Target is busy");
}

// An unmount that fails must not leave the volume listed without a word.
void TestSidebarView::aFailedEjectIsSaid()
{
    QFETCH(QString, outcome);
    SidebarFixture f;
    QStringList asked;
    // Set before open(), which copies it. The future is already finished, so the answer is there
    // at once, but it is still delivered through the event loop.
    f.eject = [&asked, outcome](const QString &path) {
        asked.append(path);
        return QtFuture::makeReadyFuture(outcome);
    };
    QVERIFY(f.open());
    const QList<QMessageBox *> before = f.sidebar->findChildren<QMessageBox *>();
    QVERIFY(before.isEmpty());

    // No row is needed for this path: eject() is called directly with it, and the fixture's table
    // lists only "/".
    f.sidebar->eject(QStringLiteral("/mnt/velto-disk"));
    QCOMPARE(asked, QStringList{"/mnt/velto-disk"});
    if (outcome.isEmpty()) {
        // A finished future's watcher reports through posted events: these turns deliver it.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // Absence cannot be waited for, so the events that would bring a message box are run
        // first.
        QVERIFY(f.sidebar->findChildren<QMessageBox *>().isEmpty());
        return;
    }
    QTRY_VERIFY(!f.sidebar->findChildren<QMessageBox *>().isEmpty());
    // The reason is shown word for word, with nothing put before or after it.
    QCOMPARE(f.sidebar->findChildren<QMessageBox *>().constFirst()->text(), outcome);
}

void TestSidebarView::dropOnTrashIsUndoable()
{
    SidebarFixture f;
    QVERIFY(f.open());
    const QString doomed = f.at(QStringLiteral("Documents/doomed.txt"));
    writeFile(doomed, "bye");

    // The last argument asks for a copy; false leaves the choice to the row, and for the Trash
    // that is a trash.
    f.sidebar->dropOnRow(f.sidebar->trashRowId(), {doomed}, false);
    QTRY_VERIFY(!QFileInfo::exists(doomed));
    QVERIFY(QFileInfo::exists(f.sidebar->trashRowId() + QStringLiteral("/doomed.txt")));
    // The file leaves on the worker; its undo step is recorded once the result is back.
    QTRY_COMPARE(f.engine.undoStack().size(), 1);
    QCOMPARE(f.engine.undoTitle(), QStringLiteral("Undo Move to Trash"));

    auto trashList = [] {
        QProcess run;
        run.start(QStringLiteral("trash-list"), {});
        if (!run.waitForFinished(30'000))
            return QString();
        return QString::fromUtf8(run.readAllStandardOutput());
    };
    // What does not need the tool has been checked by now; the skip leaves out the listing and the
    // undo that follows it.
    if (QStandardPaths::findExecutable(QStringLiteral("trash-list")).isEmpty())
        QSKIP("trash-list (trash-cli) is not installed");
    QVERIFY2(trashList().contains(doomed), qPrintable(trashList()));

    f.engine.undo();
    QTRY_VERIFY(QFileInfo::exists(doomed));
    // Undo has to take the trash's record away as well as bring the file back, or other tools
    // would go on listing it.
    QVERIFY(!trashList().contains(doomed));
}

void TestSidebarView::dropOnFolderMovesCopiesAndSends()
{
    SidebarFixture f;
    QVERIFY(f.open());
    const QString song = f.at(QStringLiteral("Documents/song.txt"));
    writeFile(song, "la");
    f.sidebar->dropOnRow(f.at(QStringLiteral("Music")), {song}, false);
    // The engine does the move on disk, so the file itself is awaited, unlike the copy below,
    // which ends as a queued job.
    QTRY_VERIFY(QFileInfo::exists(f.at(QStringLiteral("Music/song.txt"))));
    QVERIFY(!QFileInfo::exists(song));

    // Copy forced (Ctrl held): a copy job goes to the transfer queue; the source stays.
    const QString note = f.at(QStringLiteral("Documents/note.txt"));
    writeFile(note, "n");
    f.sidebar->dropOnRow(f.at(QStringLiteral("Music")), {note}, true);
    QTRY_COMPARE(f.jobs.size(), 1);
    QCOMPARE(f.jobs.first()->kind(), TransferJob::Kind::copy);
    QCOMPARE(f.jobs.first()->sources(), QStringList{note});
    QCOMPARE(f.jobs.first()->destination().value_or(QString()), f.at(QStringLiteral("Music")));
    QVERIFY(QFileInfo::exists(note));

    // Onto a smart row: nothing.
    f.sidebar->dropOnRow(QStringLiteral("smart:Screenshots"), {note}, false);
    // Gives a job or a move started by mistake the time to show before its absence is checked.
    waitForPendingWork();
    QCOMPARE(f.jobs.size(), 1);
    QVERIFY(QFileInfo::exists(note));

    // Onto a host: a send to its Downloads folder, and the transfers panel opens.
    f.sidebar->dropOnRow(QStringLiteral("ssh:pi"), {note, song}, false);
    // song was moved to Music earlier and is no longer at this path; the send takes the paths as
    // given. The job is queued within the call, so there is no wait.
    QCOMPARE(f.jobs.size(), 2);
    QCOMPARE(f.jobs.last()->kind(), TransferJob::Kind::sendTo(QStringLiteral("pi"), std::nullopt));
    QCOMPARE(f.jobs.last()->sources(), (QStringList{note, song}));
    // No destination folder is set on a send; the job's kind names the host, and destName is what
    // is shown for it.
    QVERIFY(!f.jobs.last()->destination());
    QCOMPARE(f.jobs.last()->destName(), QStringLiteral("pi"));
    QVERIFY(f.state->showTransfers());
    f.state->setShowTransfers(false);
    // A drop with no files queues nothing, yet it still opens the transfers panel, which was
    // closed just before.
    f.sidebar->dropOnRow(QStringLiteral("ssh:pi"), {}, false);
    QCOMPARE(f.jobs.size(), 2);
    QVERIFY(f.state->showTransfers());
}


void TestSidebarView::workspacesFollowTheStore()
{
    SidebarFixture f;
    QVERIFY(f.open());
    // Waiting for the servers shows that the sections have been filled, so a missing Workspaces
    // section means none is saved and not that it is late.
    QTRY_VERIFY(f.sidebar->sections().contains(QStringLiteral("Servers")));
    QVERIFY(!f.sidebar->sections().contains(QStringLiteral("Workspaces"))); // none saved: no section

    f.workspaces.save(QStringLiteral("Writing"));
    f.workspaces.save(QStringLiteral("Audio"));
    const QList<Workspace> saved = f.workspaces.all();
    // A row's id is "ws:" and the UUID without braces; the form with braces is tried further down
    // and must not match.
    const QString writing = QStringLiteral("ws:") + saved.at(0).id.toString(QUuid::WithoutBraces);
    const QString audio = QStringLiteral("ws:") + saved.at(1).id.toString(QUuid::WithoutBraces);
    // Compared without a wait: the sidebar follows the store's changes within save(). The new
    // section stands between Servers and Tags, its rows in the order of saving.
    QCOMPARE(f.sidebar->sections(), (QStringList{"Favorites", "Smart", "Locations", "Servers", "Workspaces", "Tags"}));
    QCOMPARE(f.sidebar->rowIds(QStringLiteral("Workspaces")), (QStringList{writing, audio}));
    QCOMPARE(f.sidebar->row(audio)->text(0), QStringLiteral("Audio"));
    QCOMPARE(f.sidebar->row(audio)->toolTip(0), QStringLiteral("Music"));

    // Choosing a row opens that workspace; the pane and its highlight stay as they are.
    const QString shown = f.highlighted();
    // Without this, two empty highlights would make the later comparisons hold without proving
    // anything.
    QVERIFY(!shown.isEmpty());
    f.sidebar->activate(audio);
    QCOMPARE(f.opened, QList<QString>{QStringLiteral("Audio")});
    QCOMPARE(f.highlighted(), shown);
    QCOMPARE(f.state->location().folderPath(), f.at(QStringLiteral("Documents")));
    // Ids that name no saved workspace do nothing.
    for (const QString &id : QStringList{QStringLiteral("ws:"), QStringLiteral("ws:not-a-uuid"),
                              QStringLiteral("ws:") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                              QStringLiteral("ws:") + saved.at(1).id.toString()}) // with braces: not a row's id
        f.sidebar->activate(id);
    // Still the one opening from before, so none of the four ids got through.
    QCOMPARE(f.opened.size(), 1);

    // Rename: a blank answer or Cancel changes nothing; a name shows at once.
    for (const std::optional<QString> &answer : {std::optional<QString>(), std::optional<QString>(QString()),
                                                 std::optional<QString>(QStringLiteral("  \t"))}) {
        // Set in place of the question to the user. No answer means Cancel, while an empty or
        // blank answer is a given one that has to be turned down.
        f.sidebar->askWorkspaceName = [answer](const QString &current) {
            // On a failure QCOMPARE returns without a value, which a function returning an
            // optional does not allow; the inner function returns void and takes that return.
            [&] { QCOMPARE(current, QStringLiteral("Writing")); }();
            return answer;
        };
        f.sidebar->renameWorkspace(writing);
        QCOMPARE(f.workspaces.all().first().name, QStringLiteral("Writing"));
    }
    f.sidebar->askWorkspaceName = [](const QString &) { return std::optional<QString>(QStringLiteral("Prose")); };
    f.sidebar->renameWorkspace(writing);
    QCOMPARE(f.sidebar->row(writing)->text(0), QStringLiteral("Prose"));

    // A workspace renamed or deleted elsewhere is followed; the last one gone takes the section.
    f.workspaces.rename(saved.at(1).id, QStringLiteral("Sound"));
    // The old id still finds the row: a rename changes the text and not the identity.
    QCOMPARE(f.sidebar->row(audio)->text(0), QStringLiteral("Sound"));
    f.sidebar->deleteWorkspace(writing);
    QCOMPARE(f.sidebar->rowIds(QStringLiteral("Workspaces")), QStringList{audio});
    QCOMPARE(f.workspaces.all().size(), 1);
    f.workspaces.remove(saved.at(1).id);
    // The section header goes with its last row, so no empty Workspaces section is left behind.
    QVERIFY(!f.sidebar->sections().contains(QStringLiteral("Workspaces")));
    QCOMPARE(f.highlighted(), shown);
}



void TestSidebarView::dragOverRows_data()
{
    QTest::addColumn<QString>("row");     // "@REL" a fixture folder, "trash", or a row id
    QTest::addColumn<QString>("where");   // "middle" of the row, or its "edge" (between two rows)
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<QString>("lit");     // the row lit while hovering: "" none, "row" the row
    QTest::addColumn<int>("action");      // the drop action the cursor shows
    QTest::addColumn<QString>("outcome"); // "moved", "queued copy", "trashed", "stays"
    // The column is of type int, so the Qt enum values are put into ints before they are streamed
    // into the rows.
    const int move = Qt::MoveAction;
    const int copy = Qt::CopyAction;
    const int none = Qt::IgnoreAction;
    QTest::newRow("folder row: a move") << "@Music" << "middle" << false << "row" << move << "moved";
    QTest::newRow("folder row with Ctrl: a copy") << "@Music" << "middle" << true << "row" << copy << "queued copy";
    QTest::newRow("cloud folder row: a move") << "@Cloud" << "middle" << false << "row" << move << "moved";
    QTest::newRow("Trash row: a trash") << "trash" << "middle" << false << "row" << move << "trashed";
    // Ctrl asks for a copy, but a copy into the trash has no sense for the row, so it shows and
    // does the same as without the key.
    QTest::newRow("Trash row with Ctrl: still a trash") << "trash" << "middle" << true << "row" << move << "trashed";
    QTest::newRow("read-only volume: refused") << "/" << "middle" << false << "" << none << "stays";
    QTest::newRow("smart folder: no drops") << "smart:Screenshots" << "middle" << false << "" << none << "stays";
    QTest::newRow("tag: no drops") << "smart:Tagged Red" << "middle" << false << "" << none << "stays";
    // The top line of a row is the gap between it and the one above; a drop there aims at no row,
    // so nothing is lit and nothing happens.
    QTest::newRow("between Music and the Trash") << "trash" << "edge" << false << "" << none << "stays";
    QTest::newRow("between Documents and Music") << "@Music" << "edge" << false << "" << none << "stays";
    // A send leaves the source in place, so the cursor shows a copy without Ctrl; the outcome is a
    // job for the host.
    QTest::newRow("host: a send") << "ssh:pi" << "middle" << false << "row" << copy << "queued send";
}

void TestSidebarView::dragOverRows()
{
    QFETCH(QString, row);
    QFETCH(QString, where);
    QFETCH(bool, ctrl);
    QFETCH(QString, lit);
    QFETCH(int, action);
    QFETCH(QString, outcome);
    SidebarFixture f;
    // The folder and both lists must be ready before open(), which copies them into the sidebar's
    // sources.
    QDir(f.root.path()).mkpath(QStringLiteral("Cloud"));
    f.clouds = {f.at(QStringLiteral("Cloud"))};
    f.readOnly = {QStringLiteral("/")};
    QVERIFY(f.open());
    // Rows that arrive late push others down, so both late sections are awaited before a rectangle
    // is measured.
    QTRY_VERIFY(f.sidebar->row(QStringLiteral("ssh:pi")) && f.sidebar->row(f.at(QStringLiteral("Cloud"))));
    // "trash" becomes the Trash row's id, "@Music" the path of the fixture's Music folder, and
    // anything else, such as "ssh:pi", is an id already.
    const QString id = row == u"trash" ? f.sidebar->trashRowId() : row.startsWith(u'@') ? f.at(row.mid(1)) : row;
    QTreeWidgetItem *item = f.sidebar->row(id);
    QVERIFY(item);
    const QRect rect = f.sidebar->visualItemRect(item);
    const QPoint at = where == u"edge" ? QPoint(rect.center().x(), rect.top()) : rect.center();

    const QString moving = f.at(QStringLiteral("Documents/moving.txt"));
    writeFile(moving, "m");
    std::unique_ptr<QMimeData> data(filesData({moving}));
    const Qt::KeyboardModifiers keys = ctrl ? Qt::ControlModifier : Qt::NoModifier;
    const auto [accepted, shown] = dragTo(*f.sidebar, data.get(), at, keys);
    QCOMPARE(accepted, action != Qt::IgnoreAction);
    QCOMPARE(int(shown), action);
    // The row lit has to be the very one the drop will go to, or none at all when the drag is
    // refused.
    QCOMPARE(f.sidebar->dropHighlight(), lit.isEmpty() ? QString() : id);

    // The drop is judged again at the same point with the same keys and must agree with what the
    // hover promised.
    QCOMPARE(dropAt(*f.sidebar, data.get(), at, keys), action != Qt::IgnoreAction);
    // The light goes out after a refused drop as well as after an accepted one.
    QVERIFY(f.sidebar->dropHighlight().isEmpty());
    if (outcome == u"moved") {
        // For these rows the id is the folder's own path, so the file's new place follows from it.
        QTRY_VERIFY(QFileInfo::exists(id + QStringLiteral("/moving.txt")));
        QVERIFY(!QFileInfo::exists(moving));
    } else if (outcome == u"queued copy") {
        QTRY_COMPARE(f.jobs.size(), 1);
        QCOMPARE(f.jobs.first()->kind(), TransferJob::Kind::copy);
        QCOMPARE(f.jobs.first()->destination().value_or(QString()), id);
        QVERIFY(QFileInfo::exists(moving));
    } else if (outcome == u"queued send") {
        // A send is queued within the drop itself; the copy above needs a wait.
        QCOMPARE(f.jobs.size(), 1);
        QCOMPARE(f.jobs.first()->kind(), TransferJob::Kind::sendTo(QStringLiteral("pi"), std::nullopt));
    } else if (outcome == u"trashed") {
        QTRY_VERIFY(!QFileInfo::exists(moving));
        QVERIFY(QFileInfo::exists(f.sidebar->trashRowId() + QStringLiteral("/moving.txt")));
        // With its record, so that other trash tools list it and it can be put back.
        QTRY_COMPARE(f.engine.undoStack().size(), 1);
        if (!QStandardPaths::findExecutable(QStringLiteral("trash-list")).isEmpty())
            QVERIFY2(trashListing().contains(moving), qPrintable(trashListing()));
    } else {
        // A wrong move or job would run in the background, so pending work is let through before
        // the file, the queue and the undo stack are checked.
        waitForPendingWork();
        QVERIFY(QFileInfo::exists(moving));
        QVERIFY(f.jobs.isEmpty());
        QVERIFY(f.engine.undoStack().isEmpty());
    }
}

void TestSidebarView::refusedDropsSayWhy_data()
{
    QTest::addColumn<QString>("dragged"); // relative to the fixture; "" the fixture folder itself
    QTest::addColumn<QString>("row");     // relative folder of the row
    QTest::addColumn<bool>("ctrl");
    QTest::addColumn<QString>("said");
    QTest::newRow("a folder onto itself") << "Music" << "Music" << false << "“Music” can't go into itself.";
    // Ctrl makes no difference here: a folder can be neither moved nor copied into itself.
    QTest::newRow("a folder copied onto itself") << "Music" << "Music" << true << "“Music” can't go into itself.";
    QTest::newRow("a folder into its own subfolder")
        << "" << "Documents" << false << "can't go into “Documents”, a folder inside it.";
    // Refused because a move would change nothing. With Ctrl it would be a copy, and the message
    // says so.
    QTest::newRow("into the folder that holds it")
        << "Documents/here.txt" << "Documents" << false << "“here.txt” is already in “Documents”. Hold Ctrl to make a copy there.";
    QTest::newRow("a read-only folder") << "Documents/here.txt" << "Music" << false
                                        << "“Music” is read-only: nothing can be put into it.";
}

void TestSidebarView::refusedDropsSayWhy()
{
    QFETCH(QString, dragged);
    QFETCH(QString, row);
    QFETCH(bool, ctrl);
    QFETCH(QString, said);
    SidebarFixture f;
    // The one row about a read-only folder is recognised by its message, and its target is marked
    // before open() copies the list.
    if (said.contains(QLatin1String("read-only")))
        f.readOnly = {f.at(row)};
    QVERIFY(f.open());
    writeFile(f.at(QStringLiteral("Documents/here.txt")), "h");
    // An empty entry drags the fixture folder itself, which contains Documents and so cannot go
    // into it.
    const QString path = dragged.isEmpty() ? QDir::cleanPath(f.root.path()) : f.at(dragged);
    std::unique_ptr<QMimeData> data(filesData({path}));
    const QPoint at = f.sidebar->visualItemRect(f.sidebar->row(f.at(row))).center();
    const Qt::KeyboardModifiers keys = ctrl ? Qt::ControlModifier : Qt::NoModifier;

    const auto [accepted, shown] = dragTo(*f.sidebar, data.get(), at, keys);
    QVERIFY(!accepted);
    QVERIFY(f.sidebar->dropHighlight().isEmpty());
    // Asks the sidebar for its decision directly. An empty row id says that nothing takes the
    // drop, and the refusal holds the reason to show.
    const SidebarDrop drop = f.sidebar->dropAt(at, {path}, ctrl);
    QVERIFY(drop.rowId.isEmpty());
    // Only the end is compared, because a dragged fixture folder puts its own temporary name at
    // the start of the message.
    QVERIFY2(drop.refusal.endsWith(said), qPrintable(drop.refusal));
    // Said beside the cursor while the drag hovers there.
    QTRY_VERIFY2(QToolTip::isVisible() && QToolTip::text().endsWith(said), qPrintable(QToolTip::text()));

    // The drop is sent despite the refused hover, so that the drop handler is seen to refuse too;
    // the checks after it show that neither files nor queues changed.
    QVERIFY(!dropAt(*f.sidebar, data.get(), at, keys));
    waitForPendingWork();
    QVERIFY(QFileInfo::exists(path));
    QVERIFY(f.jobs.isEmpty());
    QVERIFY(f.engine.undoStack().isEmpty());
}

void TestSidebarView::keyboardWalksTheRows()
{
    SidebarFixture f;
    QVERIFY(f.open());
    QTRY_VERIFY(f.sidebar->row(QStringLiteral("ssh:pi")));
    QVERIFY(f.sidebar->focusPolicy() & Qt::TabFocus);
    // Keyboard focus goes to a widget in the active window, so the window is activated first and
    // the focus then awaited.
    f.sidebar->activateWindow();
    f.sidebar->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(f.sidebar->hasFocus());
    // The keyboard starts on the row of what the pane shows.
    QCOMPARE(f.sidebar->keyRow(), f.at("Documents"));

    // Down and Up walk the rows and step over the section headers.
    const QStringList order{f.at("Documents"), f.at("Music"), f.sidebar->trashRowId(), QStringLiteral("smart:Recents")};
    // Starts at 1, since the keyboard is already on the first entry. The third press goes from the
    // Trash to the first smart row and so has to pass a section header.
    for (qsizetype i = 1; i < order.size(); ++i) {
        QTest::keyClick(f.sidebar.get(), Qt::Key_Down);
        QCOMPARE(f.sidebar->keyRow(), order.at(i));
    }
    QTest::keyClick(f.sidebar.get(), Qt::Key_Up);
    QCOMPARE(f.sidebar->keyRow(), f.sidebar->trashRowId());
    QTest::keyClick(f.sidebar.get(), Qt::Key_Home);
    QCOMPARE(f.sidebar->keyRow(), f.at("Documents"));
    // At the first row Up has nowhere to go: it neither wraps round to the end nor lands on the
    // header above.
    QTest::keyClick(f.sidebar.get(), Qt::Key_Up);
    QCOMPARE(f.sidebar->keyRow(), f.at("Documents"));
    QTest::keyClick(f.sidebar.get(), Qt::Key_End);
    // End goes to the last row of the last section, the final tag colour.
    QCOMPARE(f.sidebar->keyRow(), QStringLiteral("smart:Tagged Gray"));
    // Walking moves no highlight and opens nothing.
    QCOMPARE(f.state->location().folderPath(), f.at("Documents"));
    // The keyboard's row and the highlighted row are two separate things: here the first is at the
    // bottom while the second still marks the pane's folder.
    QCOMPARE(f.highlighted(), f.at("Documents"));

    // Return opens the row; the highlight follows the pane.
    QTest::keyClick(f.sidebar.get(), Qt::Key_Home);
    QTest::keyClick(f.sidebar.get(), Qt::Key_Down);
    QTest::keyClick(f.sidebar.get(), Qt::Key_Return);
    // From Documents one step down is Music, and Return takes the same effect as choosing that
    // row.
    QTRY_COMPARE(f.state->location().folderPath(), f.at("Music"));
    QTRY_COMPARE(f.highlighted(), f.at("Music"));
    QCOMPARE(f.sidebar->keyRow(), f.at("Music"));

    // The keyboard's row is drawn in the highlight colour while the sidebar has the focus.
    const QRect rect = f.sidebar->visualItemRect(f.sidebar->row(f.at("Documents")));
    // Moves the keyboard to Documents while Music stays highlighted, so the colour found on
    // Documents can only come from the keyboard's row.
    QTest::keyClick(f.sidebar.get(), Qt::Key_Up);
    const QColor focus = f.sidebar->palette().color(QPalette::Active, QPalette::Highlight);
    // The macro evaluates this function again until it holds, so each try takes a fresh picture
    // and a late repaint is no failure. The pixel lies just inside the row's left edge, at half
    // its height.
    QTRY_VERIFY([&] {
        const QImage image = f.sidebar->viewport()->grab().toImage();
        return image.pixelColor(rect.left() + 1, rect.center().y()) == focus;
    }());
    f.sidebar->clearFocus();
    // Once the focus is gone the same pixel must lose the colour, or the sidebar would seem to
    // have two chosen rows.
    QTRY_VERIFY([&] {
        const QImage image = f.sidebar->viewport()->grab().toImage();
        return image.pixelColor(rect.left() + 1, rect.center().y()) != focus;
    }());
}

QTEST_MAIN(TestSidebarView)
#include "tst_sidebarview.moc"
