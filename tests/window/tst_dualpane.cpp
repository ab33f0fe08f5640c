// Dual-pane mode: the second pane opens where it was last closed (or on the main pane's
// folder, or home), remembers its folder on closing, which pane is active, the second pane's
// header and its quick locations.
#include "WindowTestSupport.h"

#include "assistant/SidePanelView.h"
#include "core/DiskPool.h"
#include "core/IconCache.h"
#include "platform/Paths.h"
#include "views/ListColumns.h"
#include "window/SecondPane.h"
#include "window/StatusBar.h"

#include <QHeaderView>
#include <QMenu>
#include <QSemaphore>
#include <QSplitter>
#include <QThreadPool>
#include <QToolButton>
#include <QTest>

namespace {

const QStringList entries{"a.txt", "b.txt", "left/", "right/", "right/r.txt"};
const QString otherPaneFolderKey = QStringLiteral("otherPaneFolder");

// Turns dual-pane mode on and waits for the second pane, listed.
BrowserState *openSecondPane(WindowFixture &fixture)
{
    fixture.state().setDualPane(true);
    PaneModel &panes = fixture.tab().panes();
    if (!QTest::qWaitFor([&panes] { return panes.other() && !panes.other()->loading(); }))
        return nullptr;
    return panes.other();
}

// The folders of a menu's entries, in order.
QStringList menuFolders(const QMenu &menu)
{
    QStringList folders;
    for (const QAction *action : menu.actions())
        folders.append(action->data().toString());
    return folders;
}

// Stands in for listing the quick locations on a share that hangs: each call waits for one
// release of `gate`, then answers the home folder and the folder for its turn.
struct HangingLister
{
    std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
    std::shared_ptr<QAtomicInt> calls = std::make_shared<QAtomicInt>(0);
    std::shared_ptr<QAtomicInt> inside = std::make_shared<QAtomicInt>(0);
    std::shared_ptr<QAtomicInt> mostInside = std::make_shared<QAtomicInt>(0);

    PaneModel::QuickLocationLister lister(const QStringList &answers) const
    {
        return [gate = gate, calls = calls, inside = inside, mostInside = mostInside, answers] {
            const int turn = calls->fetchAndAddOrdered(1);
            const int now = inside->fetchAndAddOrdered(1) + 1;
            for (int most = mostInside->loadAcquire(); now > most && !mostInside->testAndSetOrdered(most, now);)
                most = mostInside->loadAcquire();
            gate->acquire();
            inside->fetchAndAddOrdered(-1);
            return QStringList{Paths::homeFolder(), answers.value(turn)};
        };
    }
};

} // namespace

class TestDualPane : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensWhereItWasLeft_data()
    {
        QTest::addColumn<QString>("remembered"); // relative to the fixture; "-" for none
        QTest::addColumn<bool>("mainShowsResults");
        QTest::addColumn<QString>("opensOn"); // relative; "~" for the home folder
        QTest::newRow("nothing remembered: the main pane's folder") << "-" << false << "";
        QTest::newRow("nothing remembered, main shows results: home") << "-" << true << "~";
        QTest::newRow("the remembered folder") << "right" << false << "right";
        QTest::newRow("a remembered folder that is gone: the main pane's folder") << "gone" << false << "";
    }

    void opensWhereItWasLeft()
    {
        QFETCH(QString, remembered);
        QFETCH(bool, mainShowsResults);
        QFETCH(QString, opensOn);
        WindowFixture fixture(entries);
        if (remembered != QLatin1String("-"))
            fixture.pane.settings->setString(otherPaneFolderKey, fixture.at(remembered));
        QVERIFY(fixture.open());
        if (mainShowsResults)
            fixture.state().showResults(QStringLiteral("Found"), {fixture.at("a.txt")});
        BrowserState *other = openSecondPane(fixture);
        QVERIFY(other);
        const QString expected = opensOn == QLatin1String("~") ? Paths::homeFolder()
            : opensOn.isEmpty()                                ? fixture.root.path()
                                                               : fixture.at(opensOn);
        QCOMPARE(other->location().folderPath(), expected);
        QVERIFY(!fixture.tab().panes().activeOther());
        QVERIFY(fixture.tab().secondPane()->isVisibleTo(&fixture.tab()));
        QCOMPARE(fixture.tab().secondPane()->column()->state().location(), other->location());
    }

    // Closing remembers a folder, not a result list; the next opening, in any window, starts
    // there.
    void closingRemembersTheFolder()
    {
        WindowFixture fixture(entries);
        QVERIFY(fixture.open());
        BrowserState *other = openSecondPane(fixture);
        QVERIFY(other);
        other->goTo(fixture.at("left"));
        fixture.state().setDualPane(false);
        QCOMPARE(fixture.tab().panes().other(), nullptr);
        QCOMPARE(fixture.pane.settings->stringValue(otherPaneFolderKey), fixture.at("left"));
        QTRY_VERIFY(!fixture.tab().secondPane()->isVisibleTo(&fixture.tab()));

        other = openSecondPane(fixture);
        QVERIFY(other);
        QCOMPARE(other->location().folderPath(), fixture.at("left"));
        other->showResults(QStringLiteral("Found"), {fixture.at("b.txt")});
        fixture.state().setDualPane(false);
        QCOMPARE(fixture.pane.settings->stringValue(otherPaneFolderKey), fixture.at("left"));
    }

    // Switching off before the remembered folder was checked opens nothing.
    void switchingOffWhileOpeningOpensNothing()
    {
        WindowFixture fixture(entries);
        fixture.pane.settings->setString(otherPaneFolderKey, fixture.at("right"));
        QVERIFY(fixture.open());
        fixture.state().setDualPane(true);
        fixture.state().setDualPane(false);
        waitForPendingWork();
        QCOMPARE(fixture.tab().panes().other(), nullptr);
        QVERIFY(!fixture.tab().panes().isOpening());
    }

    void activePane()
    {
        WindowFixture fixture(entries);
        QVERIFY(fixture.open());
        BrowserState *other = openSecondPane(fixture);
        QVERIFY(other);
        PaneModel &panes = fixture.tab().panes();
        SecondPane *pane = fixture.tab().secondPane();
        StatusBar *mainBar = fixture.tab().paneColumn()->statusBar();
        StatusBar *secondBar = pane->column()->statusBar();
        QVERIFY(mainBar->isActive());
        QVERIFY(!secondBar->isActive());

        other->setSelection({fixture.at("right/r.txt")});
        QVERIFY(panes.activeOther());
        QVERIFY(secondBar->isActive());
        QCOMPARE(&fixture.tab().activeState(), other);

        // A click in the main pane makes it active, also on the view that has the keyboard.
        auto *list = qobject_cast<FileListView *>(fixture.tab().paneColumn()->contentArea()->content()->view());
        QVERIFY(list);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, list->viewport()->height() - 5));
        QTRY_VERIFY(!panes.activeOther());

        // A click on the second pane's header makes it active again.
        QTest::mouseClick(pane->header(), Qt::LeftButton, {}, QPoint(pane->header()->width() / 2, 5));
        QVERIFY(panes.activeOther());
        QVERIFY(pane->header()->grab().toImage().pixelColor(pane->header()->width() / 2, 0)
                == pane->header()->palette().color(QPalette::Highlight));

        // Closing while the second pane is active leaves no pane marked active.
        QTest::mouseClick(pane->header()->closeButton(), Qt::LeftButton);
        QVERIFY(!fixture.state().dualPane());
        QCOMPARE(panes.other(), nullptr);
        QVERIFY(!panes.activeOther());
        QVERIFY(!mainBar->isActive());
    }

    void headerButtons()
    {
        WindowFixture fixture(entries);
        QVERIFY(fixture.open());
        BrowserState *other = openSecondPane(fixture);
        QVERIFY(other);
        SecondPaneHeader *header = fixture.tab().secondPane()->header();
        QVERIFY(!header->backButton()->isEnabled());
        QVERIFY(header->upButton()->isEnabled());
        QCOMPARE(header->locationButton()->text(), itemName(fixture.root.path()));

        other->goTo(QStringLiteral("/"));
        QVERIFY(header->backButton()->isEnabled());
        QVERIFY(!header->upButton()->isEnabled());
        other->showResults(QStringLiteral("Found"), {fixture.at("a.txt")});
        QVERIFY(header->upButton()->isEnabled());
        QCOMPARE(header->locationButton()->text(), QStringLiteral("Found"));

        QTest::mouseClick(header->viewButton(int(ViewMode::tree)), Qt::LeftButton);
        QCOMPARE(other->viewMode(), ViewMode::tree);
        QCOMPARE(fixture.state().viewMode(), ViewMode::list); // the main pane keeps its own

        // The location menu's first entry is the home folder; choosing it goes there.
        QMenu *menu = header->buildLocationMenu();
        QVERIFY(!menu->actions().isEmpty());
        QCOMPARE(menu->actions().first()->data().toString(), Paths::homeFolder());
        menu->actions().first()->trigger();
        QCOMPARE(other->location().folderPath(), Paths::homeFolder());
    }

    // With one pane the list takes all the room between the sidebar and the side panel: the
    // hidden second pane keeps no band, at the first showing nor after dual-pane mode was on,
    // and a window of the usual size shows the Date Modified, Size and Kind columns in the list.
    void onePaneTakesTheRoomBesideThePanel()
    {
        WindowFixture fixture(entries);
        QVERIFY(fixture.open());
        fixture.window->resize(BrowserWindow::defaultSize);
        BrowserTab &tab = fixture.tab();
        QVERIFY(tab.sidePanel()->isVisible());
        PaneColumn *pane = tab.paneColumn();
        QWidget *room = pane->parentWidget(); // the splitter's share between sidebar and panel
        auto *list = pane->findChild<FileListView *>();
        QVERIFY(list);
        QTRY_COMPARE(list->width(), room->width());
        QVERIFY(!tab.secondPane()->isVisibleTo(&tab));
        QCOMPARE(room->geometry().right() + 1 + tab.splitter()->handleWidth(),
                 tab.sidePanel()->mapTo(tab.splitter(), QPoint(0, 0)).x());

        QHeaderView *header = list->header();
        for (const char *id : {"modified", "size", "kind"}) {
            const int column = ListColumns::indexOf(QString::fromLatin1(id));
            QVERIFY2(!header->isSectionHidden(column), id);
            // Inside the list, not behind its right edge (where Name alone reached before).
            const int left = header->sectionViewportPosition(column);
            QVERIFY2(left >= 0 && left < list->viewport()->width(),
                     qPrintable(QStringLiteral("%1 starts at %2 of %3").arg(id).arg(left).arg(list->viewport()->width())));
        }

        QVERIFY(openSecondPane(fixture));
        QTRY_VERIFY(tab.secondPane()->isVisible());
        QTRY_VERIFY(list->width() <= room->width() - SecondPane::minimumWidth);
        fixture.state().setDualPane(false);
        QTRY_COMPARE(list->width(), room->width());
    }

    // The quick locations are listed on a worker. While the listing hangs (a dead gvfs
    // share) the menu opens at once with the home folder and the window goes on working; the
    // answer fills the open menu. An answer older than the menu's last opening is dropped,
    // and so is one that comes after the pane has closed.
    void locationMenuListsOnAWorker()
    {
        WindowFixture fixture(entries);
        QVERIFY(fixture.open());
        HangingLister hanging;
        fixture.tab().panes().setQuickLocationLister(hanging.lister({fixture.at("right"), fixture.at("left")}));
        BrowserState *other = openSecondPane(fixture);
        QVERIFY(other);
        SecondPaneHeader *header = fixture.tab().secondPane()->header();
        QMenu *menu = header->locationButton()->menu();
        const QPoint below = header->locationButton()->mapToGlobal(QPoint(0, header->height()));
        const QString home = Paths::homeFolder();

        menu->popup(below);
        QVERIFY(menu->isVisible());
        QCOMPARE(menuFolders(*menu), QStringList{home});
        QTRY_COMPARE(hanging.calls->loadAcquire(), 1);
        // The main thread is free: the pane lists another folder meanwhile.
        other->goTo(fixture.at("right"));
        QTRY_VERIFY(!other->loading());
        QCOMPARE(other->location().folderPath(), fixture.at("right"));

        // Opened again while the first listing hangs. When that listing answers, its list is
        // older than this opening: dropped, and this opening's own listing starts.
        menu->hide();
        menu->popup(below);
        hanging.gate->release();
        QTRY_COMPARE(hanging.calls->loadAcquire(), 2);
        QCOMPARE(menuFolders(*menu), QStringList{home});
        hanging.gate->release();
        QTRY_COMPARE(menuFolders(*menu), QStringList({home, fixture.at("left")}));
        QVERIFY(menu->isVisible());
        diskQuestionPool()->waitForDone();
        QCOMPARE(hanging.calls->loadAcquire(), 2);
        QCOMPARE(hanging.mostInside->loadAcquire(), 1); // never two listings at once

        // Choosing an entry goes there.
        menu->actions().constLast()->trigger();
        QCOMPARE(other->location().folderPath(), fixture.at("left"));
        menu->hide();

        // The pane closes while a listing hangs: its answer finds no menu and changes nothing.
        menu->popup(below);
        QTRY_COMPARE(hanging.calls->loadAcquire(), 3);
        fixture.state().setDualPane(false);
        QTRY_COMPARE(fixture.tab().secondPane()->header(), nullptr);
        hanging.gate->release();
        diskQuestionPool()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(!fixture.state().dualPane());
    }

    // A quick location whose icon is made in the background shows it in the menu once made,
    // not the placeholder it was listed with.
    void locationMenuIconsFollowTheCache()
    {
        WindowFixture fixture(entries);
        QVERIFY(QDir(fixture.root.path()).mkpath(QStringLiteral("left/unseen")));
        const QString unseen = fixture.at("left/unseen"); // in no pane: its icon is not made yet
        QVERIFY(fixture.open());
        fixture.tab().panes().setQuickLocationLister([unseen] { return QStringList{Paths::homeFolder(), unseen}; });
        QVERIFY(openSecondPane(fixture));
        QMenu *menu = fixture.tab().secondPane()->header()->buildLocationMenu();
        QTRY_COMPARE(menu->actions().size(), 2);
        QAction *action = menu->actions().constLast();
        QCOMPARE(action->data().toString(), unseen);
        QTRY_COMPARE(IconCache::shared().pendingIconCount(), 0);
        QCOMPARE(action->icon().cacheKey(), IconCache::shared().icon(unseen).cacheKey());
    }

    void quickLocations()
    {
        const QStringList cloud{"/h/Dropbox", "/h/Nextcloud", "/h/OneDrive", "/h/pCloudDrive"};
        const QStringList places = PaneModel::quickLocations("/h", {"/h/Desktop", "/h/Documents", "/h/Downloads"},
                                                             QStringLiteral("/h/Applications"), cloud,
                                                             {"/", "/media/al/USB"});
        QCOMPARE(places, QStringList({"/h", "/h/Desktop", "/h/Documents", "/h/Downloads", "/h/Applications",
                                      "/h/Dropbox", "/h/Nextcloud", "/h/OneDrive", "/", "/media/al/USB"}));
        QCOMPARE(PaneModel::quickLocations("/h", {}, std::nullopt, {}, {"/"}), QStringList({"/h", "/"}));
    }
};

QTEST_MAIN(TestDualPane)
#include "tst_dualpane.moc"
