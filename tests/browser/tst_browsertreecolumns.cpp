/*
 * Checks BrowserState's tree rows and its column view against real folders in a temporary
 * directory. A test makes the folders and a PaneFixture, writes the starting view mode to the
 * settings where it matters, and then constructs the pane, which has to find that mode there.
 * Listings arrive asynchronously: QTRY macros wait where a listing must load, while a plain
 * QCOMPARE demands the result at once. checkPaneInvariants runs between steps to catch state that
 * is inconsistent halfway.
 */
#include "BrowserTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// Pads the number to three digits so that name order equals number order: 99 folders run from s000
// to s098. QVERIFY returns from this helper only, so after a failed mkpath the calling test still
// runs on.
void makeFolders(const QString &root, const QString &prefix, int count)
{
    QDir dir(root);
    for (int i = 0; i < count; ++i)
        QVERIFY(dir.mkpath(prefix + QString::number(i).rightJustified(3, u'0')));
}

// Fixture folder: root/a/b/c/d (a chain for the trail) with a file in each level.
struct Chain
{
    // Removes the whole tree when the Chain goes. The tests declare the Chain before the
    // BrowserState, so the pane is destroyed before its folders.
    QTemporaryDir dir;
    QString root() const { return dir.path(); }
    QString at(const QString &relative) const { return dir.filePath(relative); }
    Chain()
    {
        QDir(root()).mkpath(QStringLiteral("a/b/c/d"));
        for (const char *file : {"a/f1", "a/b/f2", "a/b/c/f3", "a/b/c/d/f4"})
            touch(at(QString::fromLatin1(file)));
    }
};

} // namespace

// Qt Test runs a test once for each row of the slot with the same name plus _data. Every test
// builds its own folders and pane, so none depends on another's leftovers.
class TestBrowserTreeColumns : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recursiveExpansionStopsAfterBatchReachingLimit();
    void collapseRecursiveClosesDescendants();
    void treeRowsShowCachedChildrenByDepth();
    void columnClicks_data();
    void columnClicks();
    void deletedTrailFolderIsPruned();
    void columnItemsBeyondTrailIsNone();
    void largeListingsAreSortedOffTheMainThread();
    void switchingToColumnsKeepsADeepSelection_data();
    void switchingToColumnsKeepsADeepSelection();
};

void TestBrowserTreeColumns::recursiveExpansionStopsAfterBatchReachingLimit()
{
    // Batches: top (3), A (99, 102 in all), B (99, 201): the walk stops there; C's
    // subfolders and anything below B's never open.
    QTemporaryDir dir;
    const QString top = dir.filePath(QStringLiteral("top"));
    for (const char *name : {"A", "B", "C"})
        makeFolders(top + u'/' + QLatin1String(name), QStringLiteral("s"), 99);
    QVERIFY(QDir(top).mkpath(QStringLiteral("B/s000/deep")));

    PaneFixture fixture;
    fixture.settings->setString(QStringLiteral("viewMode"), QStringLiteral("tree"));
    BrowserState state(dir.path(), fixture.services(false));
    QTRY_COMPARE(state.items().size(), 1);
    state.toggleExpanded(top, true);
    checkPaneInvariants(state);
    // Holds right after the call because the folders are listed asynchronously; the expansion goes
    // on while the wait below runs the event loop.
    QVERIFY(state.isExpandingRecursively());
    QTRY_VERIFY_WITH_TIMEOUT(!state.isExpandingRecursively(), 15000);
    checkPaneInvariants(state);

    const QSet<QString> expanded = state.expanded();
    // 202 in all: top, then A, B and C, then the subfolders of A and of B. C itself counts as open
    // although its subfolders were not reached.
    QCOMPARE(expanded.size(), 1 + 3 + 99 + 99);
    QVERIFY(expanded.contains(top + QStringLiteral("/B/s098")));
    QVERIFY(!expanded.contains(top + QStringLiteral("/C/s000")));
    QVERIFY(!expanded.contains(top + QStringLiteral("/B/s000/deep")));
    // The rows show what is listed: top, its three folders and A's and B's children.
    QTRY_COMPARE(state.treeRows().size(), 1 + 3 + 99 + 99);
    checkPaneInvariants(state);
    // Depth starts at 0 for the items of the pane's folder: top is 0, A is 1, s000 is 2.
    QCOMPARE(state.treeDepth().value(top + QStringLiteral("/A/s000")), 2);
}

void TestBrowserTreeColumns::collapseRecursiveClosesDescendants()
{
    Chain chain;
    PaneFixture fixture;
    BrowserState state(chain.root(), fixture.services(false));
    // Chain makes no folder ab. The path matters for its spelling: it begins with the same text as
    // a but does not lie inside it.
    const QSet<QString> open{chain.at("a"), chain.at("a/b"), chain.at("a/b/c"), chain.at("ab")};
    state.setExpanded(open);
    checkPaneInvariants(state);

    // A plain toggle takes out a alone; the folders below it stay in the set.
    state.toggleExpanded(chain.at("a"), false);
    checkPaneInvariants(state);
    QCOMPARE(state.expanded(), (QSet<QString>{chain.at("a/b"), chain.at("a/b/c"), chain.at("ab")}));
    // Opens a again first, because toggleExpanded flips the state: the recursive call must find a
    // open in order to close it with everything below.
    state.toggleExpanded(chain.at("a"), false);
    state.toggleExpanded(chain.at("a"), true);
    checkPaneInvariants(state);
    QCOMPARE(state.expanded(), QSet<QString>{chain.at("ab")}); // a sibling that shares the prefix stays
}

void TestBrowserTreeColumns::treeRowsShowCachedChildrenByDepth()
{
    Chain chain;
    PaneFixture fixture;
    fixture.settings->setString(QStringLiteral("viewMode"), QStringLiteral("tree"));
    BrowserState state(chain.root(), fixture.services(false));
    QTRY_COMPARE(state.items().size(), 1);
    state.toggleExpanded(chain.at("a"), false);
    QTRY_COMPARE(itemNames(state.treeRows()), (QStringList{"a", "b", "f1"}));
    state.toggleExpanded(chain.at("a/b"), false);
    // Rows run depth first with folders before files, so the children of b slip in between b and
    // f1.
    QTRY_COMPARE(itemNames(state.treeRows()), (QStringList{"a", "b", "c", "f2", "f1"}));
    checkPaneInvariants(state);
    QCOMPARE(state.treeDepth().value(chain.at("a/b/c")), 2);

    // Closing and opening again uses the cached listing: rows at once.
    state.toggleExpanded(chain.at("a"), false);
    checkPaneInvariants(state);
    // b stays expanded while its parent is closed and merely has no row, which is why the next
    // toggle brings back five rows and not three.
    QCOMPARE(itemNames(state.treeRows()), QStringList{"a"});
    state.toggleExpanded(chain.at("a"), false);
    checkPaneInvariants(state);
    QCOMPARE(itemNames(state.treeRows()), (QStringList{"a", "b", "c", "f2", "f1"}));

    state.setViewMode(ViewMode::list);
    checkPaneInvariants(state);
    QVERIFY(state.treeRows().isEmpty());
    QCOMPARE(state.expanded().size(), 2); // survives the view change
}

// Column 0 is the pane's folder and column n shows the nth trail folder, so with all four folders
// in the trail column 2 lists a/b. A click in column n keeps the first n trail folders; a plain
// click on a folder then adds that folder.
void TestBrowserTreeColumns::columnClicks_data()
{
    QTest::addColumn<QStringList>("trail");   // relative folders
    QTest::addColumn<QStringList>("selected"); // before the click
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("toggle");
    QTest::addColumn<QStringList>("wantTrail");
    QTest::addColumn<QStringList>("wantSelection");

    const QStringList four{"a", "a/b", "a/b/c", "a/b/c/d"};
    QTest::newRow("file in column 2 of four cuts the trail to two")
        << four << QStringList{"a/b/c/d/f4"} << "a/b/f2" << 2 << false << QStringList{"a", "a/b"}
        << QStringList{"a/b/f2"};
    QTest::newRow("folder in column 2 of four ends the trail with it")
        << four << QStringList{} << "a/b/c" << 2 << false << QStringList{"a", "a/b", "a/b/c"}
        << QStringList{"a/b/c"};
    // Column 1 lists a, so a/b and a/b/c close. The three selected items all lie inside a/b and
    // leave the selection with it.
    QTest::newRow("ctrl-click in column 1 of three closes two and deselects inside them")
        << QStringList{"a", "a/b", "a/b/c"} << QStringList{"a/b/f2", "a/b/c/f3", "a/b/c/d"} << "a/f1" << 1 << true
        << QStringList{"a"} << QStringList{"a/f1"};
    QTest::newRow("ctrl-click on a selected item removes it, trail beyond kept")
        << QStringList{"a", "a/b"} << QStringList{"a/b/f2"} << "a/b/f2" << 2 << true << QStringList{"a", "a/b"}
        << QStringList{};
    QTest::newRow("ctrl-click on a folder never opens it") << QStringList{"a"} << QStringList{} << "a/b" << 1 << true
                                                           << QStringList{"a"} << QStringList{"a/b"};
}

// The wait at the end applies when the click opened a folder, since the trail is then longer than
// the column number: a/b/c clicked in column 2 gives 3 folders, a file there leaves 2.
void TestBrowserTreeColumns::columnClicks()
{
    QFETCH(QStringList, trail);
    QFETCH(QStringList, selected);
    QFETCH(QString, clicked);
    QFETCH(int, column);
    QFETCH(bool, toggle);
    QFETCH(QStringList, wantTrail);
    QFETCH(QStringList, wantSelection);

    Chain chain;
    PaneFixture fixture;
    fixture.settings->setString(QStringLiteral("viewMode"), QStringLiteral("columns"));
    BrowserState state(chain.root(), fixture.services(false));
    auto absolute = [&chain](const QStringList &relative) {
        QStringList paths;
        for (const QString &path : relative)
            paths.append(chain.at(path));
        return paths;
    };
    state.setColumnTrail(absolute(trail));
    checkPaneInvariants(state);
    const QStringList before = absolute(selected);
    state.setSelection(QSet<QString>(before.begin(), before.end()));
    checkPaneInvariants(state);

    state.selectInColumn(chain.at(clicked), column, toggle);
    checkPaneInvariants(state);
    QCOMPARE(state.columnTrail(), absolute(wantTrail));
    const QStringList after = absolute(wantSelection);
    QCOMPARE(state.selection(), QSet<QString>(after.begin(), after.end()));
    // The focus follows the click, also when ctrl-click has just deselected the item.
    QCOMPARE(state.columnFocus(), column);
    // The folder a plain click opens is listed for the next column.
    if (!toggle && wantTrail.size() > column)
        QTRY_VERIFY(state.columnItems(column + 1).has_value());
}

void TestBrowserTreeColumns::deletedTrailFolderIsPruned()
{
    Chain chain;
    PaneFixture fixture;
    fixture.settings->setString(QStringLiteral("viewMode"), QStringLiteral("columns"));
    BrowserState state(chain.root(), fixture.services(false));
    QTRY_COMPARE(state.items().size(), 1);
    state.selectInColumn(chain.at("a"), 0, false);
    state.selectInColumn(chain.at("a/b"), 1, false);
    state.selectInColumn(chain.at("a/b/c"), 2, false);
    state.selectInColumn(chain.at("a/b/c/d"), 3, false);
    checkPaneInvariants(state);
    QCOMPARE(state.columnTrail().size(), 4);
    QTRY_VERIFY(state.columnItems(4).has_value());
    checkPaneInvariants(state);

    // Another program deletes the folder of column 2: the watcher of a/ relists it.
    QVERIFY(QDir(chain.at("a/b")).removeRecursively());
    // With a/b gone the trail cannot go on past a, so a/b/c and a/b/c/d leave it as well.
    QTRY_VERIFY_WITH_TIMEOUT(state.columnTrail() == QStringList{chain.at("a")}, 5000);
    checkPaneInvariants(state);
    // The last click put the focus in column 3, which no longer exists. It falls back to the last
    // column left, the one that lists a.
    QCOMPARE(state.columnFocus(), 1);
}

void TestBrowserTreeColumns::columnItemsBeyondTrailIsNone()
{
    Chain chain;
    touch(chain.at("zeta"));
    PaneFixture fixture;
    BrowserState state(chain.root(), fixture.services(false));
    QTRY_COMPARE(state.items().size(), 2);
    state.setFilter(QStringLiteral("zeta"));
    checkPaneInvariants(state);
    // Column 0 exists even with an empty trail and holds the pane's items after filtering.
    QCOMPARE(itemNames(*state.columnItems(0)), QStringList{"zeta"});
    QVERIFY(!state.columnItems(1).has_value());
    QVERIFY(!state.columnFolder(1));
    state.setColumnTrail({chain.at("a")});
    checkPaneInvariants(state);
    // An empty optional thus has two meanings: no such column, as above, or a listing still on its
    // way.
    QVERIFY(!state.columnItems(1)); // loading
    // Neither b nor f1 matches zeta: the filter narrows column 0 and not the column after it.
    QTRY_COMPARE(itemNames(state.columnItems(1).value_or(QList<FileItem>())), (QStringList{"b", "f1"}));
    checkPaneInvariants(state);
    QVERIFY(!state.columnItems(2).has_value());
}

void TestBrowserTreeColumns::largeListingsAreSortedOffTheMainThread()
{
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big"));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("big")));
    const int count = BrowserState::mainThreadSortLimit + 50;
    // The files are made from the highest number down, the reverse of the expected order. Five
    // digits of padding make name order and number order agree.
    for (int i = count - 1; i >= 0; --i)
        touch(big + QStringLiteral("/f") + QString::number(i).rightJustified(5, u'0'));

    PaneFixture fixture;
    fixture.settings->setString(QStringLiteral("viewMode"), QStringLiteral("tree"));
    BrowserState state(dir.path(), fixture.services(false));
    QTRY_COMPARE(state.items().size(), 1);
    checkPaneInvariants(state);
    // Has to be connected before the toggle, or the signal for this listing could be missed.
    QSignalSpy ready(&state, &BrowserState::childListingsReady);
    state.toggleExpanded(big, false);
    QTRY_COMPARE_WITH_TIMEOUT(state.treeRows().size(), 1 + count, 10000);
    checkPaneInvariants(state);
    QCOMPARE(ready.count(), 1);
    QCOMPARE(state.treeRows().at(1).name, QStringLiteral("f00000"));
    QCOMPARE(state.treeRows().last().name, QStringLiteral("f") + QString::number(count - 1).rightJustified(5, u'0'));

    // The column of the same folder reuses the sorted listing: no second sort.
    state.setViewMode(ViewMode::columns);
    state.setColumnTrail({big});
    checkPaneInvariants(state);
    // Checked without waiting: if the column still had to load, value_or would give an empty list
    // and the size would be 0.
    QCOMPARE(state.columnItems(1).value_or(QList<FileItem>()).size(), count);
    QCOMPARE(ready.count(), 1);
}

// The expected trail leads to the selected item and stops at its parent. A selected folder is not
// opened itself: a/b/c gives a and a/b, and a at the top gives no trail.
void TestBrowserTreeColumns::switchingToColumnsKeepsADeepSelection_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QStringList>("trail"); // relative to the pane's folder
    QTest::newRow("in a subfolder of a subfolder") << "a/b/f2" << QStringList{"a", "a/b"};
    QTest::newRow("a folder three down") << "a/b/c" << QStringList{"a", "a/b"};
    QTest::newRow("in the pane's folder") << "a" << QStringList{};
}

void TestBrowserTreeColumns::switchingToColumnsKeepsADeepSelection()
{
    QFETCH(QString, selected);
    QFETCH(QStringList, trail);
    Chain chain;
    PaneFixture fixture;
    fixture.settings->setString(QStringLiteral("viewMode"), QStringLiteral("tree"));
    BrowserState state(chain.root(), fixture.services(false));
    QTRY_COMPARE(state.items().size(), 1);
    // Selected in the tree, with its folders expanded.
    state.setSelection({chain.at(selected)});
    state.setViewMode(ViewMode::columns);
    checkPaneInvariants(state);
    QStringList expected;
    for (const QString &folder : trail)
        expected.append(chain.at(folder));
    QCOMPARE(state.columnTrail(), expected);
    // The focus is on the column that lists the item: for a/b/f2 the trail has 2 folders and
    // column 2 shows a/b. With an empty trail it is column 0.
    QCOMPARE(state.columnFocus(), int(trail.size()));
    QCOMPARE(state.selection(), QSet<QString>{chain.at(selected)});
    // The item's own column lists it once loaded.
    QTRY_VERIFY(state.columnItems(int(trail.size())).has_value());
    QVERIFY(itemNames(*state.columnItems(int(trail.size()))).contains(QFileInfo(chain.at(selected)).fileName()));
}

// The asynchronous listings need an event loop but no window, so this main creates a
// QCoreApplication.
QTEST_GUILESS_MAIN(TestBrowserTreeColumns)
#include "tst_browsertreecolumns.moc"
