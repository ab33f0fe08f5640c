/*
 * Checks how a BrowserState pane behaves while folder listings are requested, answered late,
 * overtaken, failed or left unanswered. In most tests the pane's listing requests pile up in
 * fixture.lister.calls, and the test answers one by its index with finish or fail, so it decides
 * the order in which results come back. Answered requests stay in that list, so index 0 is the
 * pane's first load and the size counts all requests so far. Requests and results arrive through
 * the event loop, which is why the tests wait with QTRY macros before they answer or compare.
 * Tests that call services(false) answer nothing themselves and work with real files in a
 * temporary folder.
 */
#include "BrowserTestSupport.h"

#include "fileops/FileOps.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// One spy on every change signal of the pane.
class AllSignals
{
public:
    // Counting starts here, so create this after the setup whose signals should not count. The
    // spies stay connected to the given state for as long as this object lives.
    explicit AllSignals(BrowserState *state)
    {
        const QMetaObject *meta = state->metaObject();
        // Starting at methodOffset skips inherited methods, so QObject's own signals such as
        // destroyed are not watched. A signal later added to the class itself is picked up without
        // a change here.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            // A QSignalSpy can't be copied or moved, so the vector holds pointers and can grow.
            m_spies.push_back(std::make_unique<QSignalSpy>(state, method));
            m_names.append(QString::fromLatin1(method.name()));
        }
    }
    // Gives names in declaration order, each spy's name once however often its signal fired.
    // Counts are not reset between calls, so the answer covers everything since construction.
    QStringList fired() const
    {
        QStringList names;
        for (size_t i = 0; i < m_spies.size(); ++i) {
            if (m_spies[i]->count() > 0)
                names.append(m_names.at(qsizetype(i)));
        }
        return names;
    }

private:
    // Runs parallel to m_names: entry i of both belongs to the same signal, so they must be filled
    // together.
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
    QStringList m_names;
};

} // namespace

// Each test builds its own fixture and pane, so no state passes between tests. The fixture is
// declared before the pane because the pane's services come from it, and locals are destroyed in
// reverse order.
class TestBrowserLoading : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot ending in _data with the slot of the same name without the suffix, and
    // runs that test once per row.
    void onlyTheNewestOfTwoReloadsApplies_data();
    void onlyTheNewestOfTwoReloadsApplies();
    void resultForAnotherLocationIsDropped();
    void quietReloadOfUnchangedFolderChangesNothing();
    void quietReloadOfChangedFolderApplies();
    void quietReloadOvertakingPlainLoadEndsLoading();
    void successAfterFailureClearsTheError_data();
    void successAfterFailureClearsTheError();
    void burstOfEventsGivesOneQuietReload();
    void steadyChangesStillReload();
    void fileOpsGenerationSchedulesQuietReload();
    void reloadKeepsSelectedItemsThatRemain();
    void selectingThroughLinkedParentSelectsListedItem();
    void selectingUnlistedNameClearsWantSelect();
    void resultListSkipsMissingPathsAndKeepsDanglingLinks();
    void freeSpaceForFoldersOnly();
    void paneGoneWhileLoading();
};

void TestBrowserLoading::onlyTheNewestOfTwoReloadsApplies_data()
{
    QTest::addColumn<bool>("newestReturnsFirst");
    QTest::newRow("older listing returns first") << false;
    QTest::newRow("newer listing returns first") << true;
}

void TestBrowserLoading::onlyTheNewestOfTwoReloadsApplies()
{
    QFETCH(bool, newestReturnsFirst);
    PaneFixture fixture;
    BrowserState state(QStringLiteral("/data"), fixture.services());
    QTRY_COMPARE(fixture.lister.calls.size(), 1);
    checkPaneInvariants(state);
    fixture.lister.finish(0, {fakeFile(QStringLiteral("/data/start"))});
    QTRY_VERIFY(!state.loading());
    checkPaneInvariants(state);

    // Created after the first listing has been applied, so the count covers just the two reloads
    // below.
    QSignalSpy applied(&state, &BrowserState::allItemsChanged);
    state.reload();
    state.reload();
    // The initial load is call 0, the older reload call 1 and the newer one call 2.
    QTRY_COMPARE(fixture.lister.calls.size(), 3);
    checkPaneInvariants(state);
    const QList<FileItem> older = {fakeFile(QStringLiteral("/data/older"))};
    const QList<FileItem> newer = {fakeFile(QStringLiteral("/data/newer"))};
    if (newestReturnsFirst) {
        fixture.lister.finish(2, newer);
        // Waiting here makes sure the newer listing is already applied when the older one comes
        // in, so a late stale result would have something to overwrite.
        QTRY_COMPARE(applied.count(), 1);
        fixture.lister.finish(1, older);
    } else {
        fixture.lister.finish(1, older);
        fixture.lister.finish(2, newer);
    }
    QTRY_VERIFY(!state.loading());
    checkPaneInvariants(state);
    // Loading may end before a stale result is handled. This gives such a result time to show up
    // in the items or in the count.
    waitForPendingWork();
    QCOMPARE(itemNames(state.allItems()), QStringList{QStringLiteral("newer")});
    QCOMPARE(itemNames(state.items()), QStringList{QStringLiteral("newer")});
    // A count of 2 would mean that the older listing was shown for a moment, even if the final
    // items are right.
    QCOMPARE(applied.count(), 1);
}

void TestBrowserLoading::resultForAnotherLocationIsDropped()
{
    PaneFixture fixture;
    BrowserState state(QStringLiteral("/data"), fixture.services());
    QTRY_COMPARE(fixture.lister.calls.size(), 1);
    state.goTo(QStringLiteral("/other"));
    QTRY_COMPARE(fixture.lister.calls.size(), 2);
    checkPaneInvariants(state);
    fixture.lister.finish(0, {fakeFile(QStringLiteral("/data/a"))});
    waitForPendingWork();
    QVERIFY(state.allItems().isEmpty());
    // The dropped result must not end the loading state either: the pane still waits for call 1,
    // the listing of /other.
    QVERIFY(state.loading());
    fixture.lister.finish(1, {fakeFile(QStringLiteral("/other/b"))});
    QTRY_VERIFY(!state.loading());
    checkPaneInvariants(state);
    QCOMPARE(itemNames(state.items()), QStringList{QStringLiteral("b")});
}

void TestBrowserLoading::quietReloadOfUnchangedFolderChangesNothing()
{
    PaneFixture fixture;
    // A real folder is used because this test also checks watching. The items a and b exist just
    // in the hand-made listing, not on disk.
    QTemporaryDir folder;
    BrowserState state(folder.path(), fixture.services());
    QTRY_COMPARE(fixture.lister.calls.size(), 1);
    checkPaneInvariants(state);
    const QList<FileItem> listing = {fakeFile(folder.filePath(QStringLiteral("a"))),
                                     fakeFolder(folder.filePath(QStringLiteral("b")))};
    fixture.lister.finish(0, listing);
    QTRY_VERIFY(!state.loading());
    checkPaneInvariants(state);
    QVERIFY(state.isWatching());
    state.setSelection({folder.filePath(QStringLiteral("a"))});
    checkPaneInvariants(state);

    // The spies start after the load and the selection, both of which may emit signals of their
    // own.
    AllSignals signals(&state);
    // The first argument names an item to select, here none; the second makes the reload quiet.
    state.reload(std::nullopt, true);
    QTRY_COMPARE(fixture.lister.calls.size(), 2);
    checkPaneInvariants(state);
    fixture.lister.finish(1, listing);
    // The expected outcome is that nothing changes, so there is no condition to wait for; pending
    // work has to run out before the comparison means anything.
    waitForPendingWork();
    QCOMPARE(signals.fired(), QStringList());
    QVERIFY(state.isWatching());
}

void TestBrowserLoading::quietReloadOfChangedFolderApplies()
{
    PaneFixture fixture;
    BrowserState state(QStringLiteral("/data"), fixture.services());
    QTRY_COMPARE(fixture.lister.calls.size(), 1);
    checkPaneInvariants(state);
    fixture.lister.finish(0, {fakeFile(QStringLiteral("/data/a"))});
    QTRY_VERIFY(!state.loading());
    checkPaneInvariants(state);

    QSignalSpy loading(&state, &BrowserState::loadingChanged);
    state.reload(std::nullopt, true);
    checkPaneInvariants(state);
    // A quiet reload leaves the loading flag alone, so the test waits on the item count further
    // down instead of on loading.
    QVERIFY(!state.loading());
    QTRY_COMPARE(fixture.lister.calls.size(), 2);
    checkPaneInvariants(state);
    fixture.lister.finish(1, {fakeFile(QStringLiteral("/data/a")), fakeFile(QStringLiteral("/data/b"))});
    QTRY_COMPARE(state.items().size(), 2);
    checkPaneInvariants(state);
    QCOMPARE(loading.count(), 0);
}

// A watcher event right after a navigation starts a quiet reload that drops the plain one:
// the pane must still stop showing that it loads.
void TestBrowserLoading::quietReloadOvertakingPlainLoadEndsLoading()
{
    PaneFixture fixture;
    BrowserState state(QStringLiteral("/data"), fixture.services());
    QTRY_COMPARE(fixture.lister.calls.size(), 1);
    checkPaneInvariants(state);
    fixture.lister.finish(0, {fakeFile(QStringLiteral("/data/a"))});
    QTRY_VERIFY(!state.loading());
    checkPaneInvariants(state);

    state.goTo(QStringLiteral("/other"));
    checkPaneInvariants(state);
    QVERIFY(state.loading());
    state.reload(std::nullopt, true);
    QTRY_COMPARE(fixture.lister.calls.size(), 3);
    checkPaneInvariants(state);
    // Call 1 is the plain load from goTo and call 2 the quiet reload that replaced it. Both list
    // the same item, so the names can't tell which was applied; the point is that loading ends
    // although the plain load's own result is dropped.
    fixture.lister.finish(1, {fakeFile(QStringLiteral("/other/b"))});
    fixture.lister.finish(2, {fakeFile(QStringLiteral("/other/b"))});
    QTRY_COMPARE(itemNames(state.items()), QStringList{QStringLiteral("b")});
    QTRY_VERIFY(!state.loading());
    checkPaneInvariants(state);
}

void TestBrowserLoading::successAfterFailureClearsTheError_data()
{
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<bool>("emptyFolder");
    QTest::newRow("quiet reload, folder with items") << true << false;
    // With an empty folder the item list is empty both before and after, so a check for changed
    // items alone would miss that the error has to go.
    QTest::newRow("quiet reload, empty folder") << true << true;
    QTest::newRow("plain reload, empty folder") << false << true;
}

void TestBrowserLoading::successAfterFailureClearsTheError()
{
    QFETCH(bool, quiet);
    QFETCH(bool, emptyFolder);
    PaneFixture fixture;
    BrowserState state(QStringLiteral("/data"), fixture.services());
    QTRY_COMPARE(fixture.lister.calls.size(), 1);
    // Set while the first load is still open, so the selection holds a path that no listing has
    // confirmed yet.
    state.setSelection({QStringLiteral("/data/kept")});
    checkPaneInvariants(state);
    fixture.lister.fail(0, QStringLiteral("The folder “data” doesn’t exist."));
    QTRY_VERIFY(!state.loading());
    checkPaneInvariants(state);
    QCOMPARE(state.loadError(), std::optional<QString>(QStringLiteral("The folder “data” doesn’t exist.")));
    QVERIFY(state.items().isEmpty());
    // A failed load says nothing about which items exist, so it empties the items but leaves the
    // selection as it was.
    QCOMPARE(state.selection(), QSet<QString>{QStringLiteral("/data/kept")});

    state.reload(std::nullopt, quiet);
    QTRY_COMPARE(fixture.lister.calls.size(), 2);
    checkPaneInvariants(state);
    QList<FileItem> listing;
    if (!emptyFolder)
        listing.append(fakeFile(QStringLiteral("/data/back")));
    fixture.lister.finish(1, listing);
    // Waits on the error rather than on loading, since in the quiet rows the loading flag would
    // already be false before the result arrives.
    QTRY_VERIFY(!state.loadError());
    checkPaneInvariants(state);
    QCOMPARE(state.items().size(), listing.size());
}

void TestBrowserLoading::burstOfEventsGivesOneQuietReload()
{
    PaneFixture fixture;
    BrowserState state(QStringLiteral("/data"), fixture.services());
    QTRY_COMPARE(fixture.lister.calls.size(), 1);
    checkPaneInvariants(state);
    fixture.lister.finish(0, QList<FileItem>{});
    QTRY_VERIFY(!state.loading());
    checkPaneInvariants(state);
    for (int i = 0; i < 10; ++i) {
        state.scheduleWatcherReload();
        // Running the event loop on each round would let a reload with no delay start at once.
        // That the call count is still 1 after ten rounds shows that the events are being
        // gathered.
        QCoreApplication::processEvents();
    }
    QVERIFY(state.hasPendingReload());
    QCOMPARE(fixture.lister.calls.size(), 1);
    QTRY_COMPARE(fixture.lister.calls.size(), 2);
    checkPaneInvariants(state);
    // The burst's one reload has fired and nothing else waits.
    QVERIFY(!state.hasPendingReload());
    QCOMPARE(fixture.lister.calls.size(), 2);
    QVERIFY(!state.loading()); // quiet
}

void TestBrowserLoading::steadyChangesStillReload()
{
    PaneFixture fixture;
    BrowserState state(QStringLiteral("/data"), fixture.services());
    QTRY_COMPARE(fixture.lister.calls.size(), 1);
    fixture.lister.finish(0, QList<FileItem>{});
    QTRY_VERIFY(!state.loading());
    // Changes keep coming (a big undo filling the folder): a reload still starts.
    QVERIFY(QTest::qWaitFor([&] {
        // The condition runs again and again while waiting, so each pass reports another change.
        // If every change restarted the full wait, the reload would keep being put off and this
        // would time out.
        state.scheduleWatcherReload();
        return fixture.lister.calls.size() == 2;
    }));
    // While it lists, more changes never overtake it (its result would be dropped): they
    // wait for it. Changes go on for two debounce intervals: the behaviour is a time.
    const int generation = state.loadGeneration();
    // The condition returns false on purpose, so the wait lasts its full time and its result is
    // ignored.
    QTest::qWaitFor([&state] {
        state.scheduleWatcherReload();
        return false;
    }, 2 * BrowserState::reloadDebounceMs);
    QCOMPARE(state.loadGeneration(), generation);
    // The changes reported during the listing are remembered, not lost: one reload stays pending
    // until call 1 is answered.
    QVERIFY(state.hasPendingReload());
    QCOMPARE(fixture.lister.calls.size(), 2);
    fixture.lister.finish(1, QList<FileItem>{fakeFile(QStringLiteral("/data/back.txt"))});
    QTRY_COMPARE(state.items().size(), 1);
    // Then the changes that came meanwhile are listed.
    QTRY_COMPARE(fixture.lister.calls.size(), 3);
    checkPaneInvariants(state);
}

void TestBrowserLoading::fileOpsGenerationSchedulesQuietReload()
{
    PaneFixture fixture;
    FileOps engine([](const QString &, const QString &, const QString &, const QStringList &, bool) {});
    BrowserServices services = fixture.services();
    // The pane gets a plain pointer to a local object, so the engine is declared before the pane
    // and outlives it.
    services.fileOps = &engine;
    fixture.capacity = 1000;
    BrowserState state(QStringLiteral("/data"), services);
    QTRY_COMPARE(fixture.lister.calls.size(), 1);
    checkPaneInvariants(state);
    fixture.lister.finish(0, QList<FileItem>{});
    QTRY_COMPARE(state.availableSpace(), std::optional<qint64>(1000));
    checkPaneInvariants(state);

    fixture.capacity = 500;
    engine.bumpGeneration();
    engine.bumpGeneration();
    // Checked without running the event loop, so the bump must schedule the reload right away.
    QVERIFY(state.hasPendingReload());
    // Call 1 is never answered in this test, so the new free space has to arrive without waiting
    // for the listing.
    QTRY_COMPARE(state.availableSpace(), std::optional<qint64>(500));
    QTRY_COMPARE(fixture.lister.calls.size(), 2);
    checkPaneInvariants(state);
    QVERIFY(!state.hasPendingReload()); // the two bumps gave one reload
    QCOMPARE(fixture.lister.calls.size(), 2);
}

void TestBrowserLoading::reloadKeepsSelectedItemsThatRemain()
{
    PaneFixture fixture;
    BrowserState state(QStringLiteral("/data"), fixture.services());
    QTRY_COMPARE(fixture.lister.calls.size(), 1);
    checkPaneInvariants(state);
    fixture.lister.finish(0, {fakeFile(QStringLiteral("/data/a")), fakeFile(QStringLiteral("/data/b")),
                              fakeFile(QStringLiteral("/data/c"))});
    QTRY_VERIFY(!state.loading());
    state.setSelection({QStringLiteral("/data/a"), QStringLiteral("/data/b")});
    state.reload();
    QTRY_COMPARE(fixture.lister.calls.size(), 2);
    checkPaneInvariants(state);
    fixture.lister.finish(1, {fakeFile(QStringLiteral("/data/b")), fakeFile(QStringLiteral("/data/c"))});
    QTRY_VERIFY(!state.loading());
    checkPaneInvariants(state);
    // The selection was a and b and the new listing holds b and c, so b remains: a is gone from
    // the folder, and c was never selected.
    QCOMPARE(state.selection(), QSet<QString>{QStringLiteral("/data/b")});
}

void TestBrowserLoading::selectingThroughLinkedParentSelectsListedItem()
{
    PaneFixture fixture;
    QTemporaryDir base;
    const QString real = base.filePath(QStringLiteral("real"));
    QVERIFY(QDir().mkpath(real));
    writeFile(real + QStringLiteral("/file.txt"), "x");
    QVERIFY(QFile::link(real, base.filePath(QStringLiteral("link"))));

    // No listing is answered by hand here; the pane lists the real folder on disk.
    BrowserState state(real, fixture.services(false));
    QTRY_VERIFY(!state.loading());
    // The folder sub doesn't exist, so the ".." has to be folded as text first, giving
    // link/file.txt. Following the link in the parent then leads to real/file.txt, the path under
    // which the pane lists the item.
    state.reload(base.filePath(QStringLiteral("link/sub/../file.txt")));
    QTRY_VERIFY(!state.loading());
    QTRY_COMPARE(state.selection(), QSet<QString>{real + QStringLiteral("/file.txt")});
    checkPaneInvariants(state);
    QVERIFY(!state.wantSelect());
}

void TestBrowserLoading::selectingUnlistedNameClearsWantSelect()
{
    PaneFixture fixture;
    BrowserState state(QStringLiteral("/data"), fixture.services());
    QTRY_COMPARE(fixture.lister.calls.size(), 1);
    state.setSelection({QStringLiteral("/data/a")});
    // Starts while call 0 is still open; that call is never answered, and the result of call 1
    // settles the request.
    state.reload(QStringLiteral("/data/missing"));
    checkPaneInvariants(state);
    QCOMPARE(state.wantSelect(), std::optional<QString>(QStringLiteral("/data/missing")));
    QTRY_COMPARE(fixture.lister.calls.size(), 2);
    checkPaneInvariants(state);
    fixture.lister.finish(1, {fakeFile(QStringLiteral("/data/a"))});
    QTRY_VERIFY(!state.wantSelect());
    checkPaneInvariants(state);
    // The item a is in the listing and was selected before, yet it is not kept: asking for another
    // item replaces the old selection even when that item isn't found.
    QVERIFY(state.selection().isEmpty());
}

void TestBrowserLoading::resultListSkipsMissingPathsAndKeepsDanglingLinks()
{
    PaneFixture fixture;
    QTemporaryDir base;
    writeFile(base.filePath(QStringLiteral("kept.txt")), "x");
    // The link's target is never created, so a check that follows links would report the link
    // itself as missing.
    QVERIFY(QFile::link(base.filePath(QStringLiteral("nowhere")), base.filePath(QStringLiteral("dangling"))));
    BrowserState state(base.path(), fixture.services(false));
    QTRY_VERIFY(!state.loading());
    checkPaneInvariants(state);
    // Three paths go in and two items come out: deleted.txt was never written, while dangling
    // exists as a link.
    state.showResults(QStringLiteral("Found"), {base.filePath(QStringLiteral("kept.txt")),
                                                base.filePath(QStringLiteral("deleted.txt")),
                                                base.filePath(QStringLiteral("dangling"))});
    QTRY_VERIFY(!state.loading());
    QTRY_COMPARE(state.allItems().size(), 2);
    checkPaneInvariants(state);
    // Collected in a set, so the test doesn't depend on the order of the results.
    QSet<QString> names;
    for (const FileItem &item : state.allItems())
        names.insert(item.name);
    QCOMPARE(names, (QSet<QString>{QStringLiteral("kept.txt"), QStringLiteral("dangling")}));
    // A result list is not a folder, so there is nothing to watch and no free space to show.
    QVERIFY(!state.isWatching());
    QVERIFY(!state.availableSpace());
}

void TestBrowserLoading::freeSpaceForFoldersOnly()
{
    PaneFixture fixture;
    fixture.capacity = 123456789;
    BrowserState state(QStringLiteral("/data"), fixture.services());
    state.refreshAvailableSpace();
    QTRY_COMPARE(state.availableSpace(), std::optional<qint64>(123456789));
    state.showResults(QStringLiteral("Found"), {QStringLiteral("/data/a")});
    checkPaneInvariants(state);
    // Checked at once after showResults, so the folder's old value must be cleared right away, not
    // when the results arrive.
    QVERIFY(!state.availableSpace());
}

void TestBrowserLoading::paneGoneWhileLoading()
{
    PaneFixture fixture;
    // Held by pointer so that the test can destroy the pane while the fixture and its open request
    // live on.
    auto state = std::make_unique<BrowserState>(QStringLiteral("/data"), fixture.services());
    QTRY_COMPARE(fixture.lister.calls.size(), 1);
    // Leaves two things outstanding when the pane goes: the unanswered listing and a scheduled
    // reload.
    state->scheduleWatcherReload();
    state.reset();
    fixture.lister.finish(0, {fakeFile(QStringLiteral("/data/a"))});
    waitForPendingWork(); // the listing's answer finds no pane, and no reload timer is left
    QCOMPARE(fixture.lister.calls.size(), 1);
}

// Runs the tests with a QCoreApplication, which supplies the event loop but needs no display. The
// moc include below is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestBrowserLoading)
#include "tst_browserloading.moc"
