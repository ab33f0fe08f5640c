/*
 * Drives a browser pane through clicks, filters, view modes and listings, and checks the
 * selection, the status bar text and the child to reselect after going back. Tests built on
 * loadedPane answer a fake lister by hand, so they decide exactly which items are listed. Tests
 * that call services(false) create real files in a temporary directory and wait for the pane to
 * read them. In both cases the listing must be in place before clicks or selections are made,
 * since counts and ranges are worked out against it. Slots ending in _data supply the rows for the
 * slot of the same name.
 */
#include "BrowserTestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <algorithm>

namespace {

// Returns a pane whose first listing has been answered with the given items, or null when one of
// the waits times out, so callers check the pointer before using it. The fixture must be fresh:
// the first wait wants exactly one recorded call, and finish(0, …) answers that call. Callers
// declare the fixture before the pane, so the pane is destroyed first.
std::unique_ptr<BrowserState> loadedPane(PaneFixture &fixture, const QString &folder, const QList<FileItem> &items)
{
    auto state = std::make_unique<BrowserState>(folder, fixture.services());
    if (!QTest::qWaitFor([&] { return fixture.lister.calls.size() == 1; }))
        return nullptr;
    fixture.lister.finish(0, items);
    if (!QTest::qWaitFor([&] { return !state->loading(); }))
        return nullptr;
    return state;
}

// Numbers are padded to two digits, giving item00, item01 and so on, so name order equals index
// order up to 99. Click ranges in gridClicks depend on that. A longer number is not cut: 100 gives
// item100.
QList<FileItem> numbered(const QString &folder, int count)
{
    QList<FileItem> items;
    for (int i = 0; i < count; ++i)
        items.append(fakeFile(folder + QStringLiteral("/item") + QString::number(i).rightJustified(2, u'0'), 1000));
    return items;
}

} // namespace

class TestBrowserSelection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void selectedItemsListedFirstThenUnlistedByPath();
    void singleSelectedItemNeedsExactlyOne();
    void itemFallsBackToTheDisk();
    void gridClicks_data();
    void gridClicks();
    void controlClickNotifiesEveryTime();
    void statusText_data();
    void statusText();
    void statusTextLeavesOutAListingNotShown_data();
    void statusTextLeavesOutAListingNotShown();
    void columnOfAHiddenTrailFolderCounts();
    void childToReselect_data();
    void childToReselect();
};

// Covers two ordering rules at once: the listed item comes first although "file9" sorts before
// "listed", and the unlisted rest follows by path with numbers compared by value. Plain text order
// would put file10 ahead of file9.
void TestBrowserSelection::selectedItemsListedFirstThenUnlistedByPath()
{
    PaneFixture fixture;
    QTemporaryDir dir;
    // Both files exist on disk but stay out of the fake listing below, and they are left empty,
    // which is where the expected size of 0 comes from.
    for (const char *name : {"file9", "file10"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString listed = dir.filePath(QStringLiteral("listed"));
    auto state = loadedPane(fixture, dir.path(), {fakeFile(listed)});
    QVERIFY(state);
    const QString gone = dir.filePath(QStringLiteral("gone"));
    state->setSelection({dir.filePath(QStringLiteral("file10")), dir.filePath(QStringLiteral("file9")), listed, gone});
    const QList<FileItem> selected = state->selectedItems();
    QCOMPARE(itemNames(selected), (QStringList{QStringLiteral("listed"), QStringLiteral("file9"),
                                               QStringLiteral("file10"), QStringLiteral("gone")}));
    // Unlisted items are read from the disk: a missing one still gives an item.
    QCOMPARE(selected.at(1).size, std::optional<qint64>(0));
    // Either no size or a size that is not positive is accepted for a path that does not exist.
    QVERIFY(!selected.at(3).size || *selected.at(3).size <= 0);
    QCOMPARE(state->selectedPaths().first(), listed);
}

// The answer depends on the size of the whole selection: nothing selected gives no item, one path
// gives its item, and two give none again.
void TestBrowserSelection::singleSelectedItemNeedsExactlyOne()
{
    PaneFixture fixture;
    auto state = loadedPane(fixture, QStringLiteral("/data"), numbered(QStringLiteral("/data"), 3));
    QVERIFY(state);
    QVERIFY(!state->singleSelectedItem());
    state->setSelection({QStringLiteral("/data/item01")});
    checkPaneInvariants(*state);
    QCOMPARE(state->singleSelectedItem()->name, QStringLiteral("item01"));
    // The second path lies outside the listing and still counts, so the pane must not answer with
    // item01 merely because it is the only listed one.
    state->setSelection({QStringLiteral("/data/item01"), QStringLiteral("/elsewhere/x")});
    QVERIFY(!state->singleSelectedItem());
}

void TestBrowserSelection::itemFallsBackToTheDisk()
{
    PaneFixture fixture;
    FileItem listed = fakeFile(QStringLiteral("/data/a"), 77);
    auto state = loadedPane(fixture, QStringLiteral("/data"), {listed});
    QVERIFY(state);
    QCOMPARE(state->item(QStringLiteral("/data/a")), listed);
    QTemporaryDir dir;
    // The temporary directory is not in the listing of /data, so isDirectory can only be true if
    // the pane looked at the disk.
    QCOMPARE(state->item(dir.path()).isDirectory, true);
}

// The clicks and modifiers lists run in parallel and need the same length, because gridClicks
// reads both at the same index. Indices stay below 10, the number of items listed there.
void TestBrowserSelection::gridClicks_data()
{
    QTest::addColumn<QList<int>>("clicks");      // item indices
    QTest::addColumn<QList<int>>("modifiers");   // 0 none, 1 Ctrl, 2 Shift
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("anchor");             // -1 none

    QTest::newRow("plain click selects one")
        << QList<int>{3} << QList<int>{0} << QList<int>{3} << 3;
    // The range runs from the anchor to the click in either direction: 5, then Shift on 2, selects
    // 2 to 5 and leaves the anchor at 5.
    QTest::newRow("shift-click backwards from the anchor")
        << QList<int>{5, 2} << QList<int>{0, 2} << QList<int>{2, 3, 4, 5} << 5;
    // A second Shift-click replaces the earlier range instead of adding to it: 2 to 5 becomes 5 to
    // 7, measured from the same anchor, so 2, 3 and 4 drop out.
    QTest::newRow("shift-click twice extends from the same anchor")
        << QList<int>{5, 2, 7} << QList<int>{0, 2, 2} << QList<int>{5, 6, 7} << 5;
    // With no anchor to measure from, the Shift-click acts like a plain one and sets the anchor
    // itself.
    QTest::newRow("shift-click before any click")
        << QList<int>{4} << QList<int>{2} << QList<int>{4} << 4;
    // The selection goes {1}, {1, 4}, {4}. The anchor ends on item 1 although that item is no
    // longer selected, so an anchor need not be part of the selection.
    QTest::newRow("ctrl-click adds, then removes")
        << QList<int>{1, 4, 1} << QList<int>{0, 1, 1} << QList<int>{4} << 1;
    QTest::newRow("ctrl-click on the only selected item empties it")
        << QList<int>{2, 2} << QList<int>{0, 1} << QList<int>{} << 2;
}

void TestBrowserSelection::gridClicks()
{
    QFETCH(QList<int>, clicks);
    QFETCH(QList<int>, modifiers);
    QFETCH(QList<int>, selected);
    QFETCH(int, anchor);
    PaneFixture fixture;
    auto state = loadedPane(fixture, QStringLiteral("/data"), numbered(QStringLiteral("/data"), 10));
    QVERIFY(state);
    // Must build the same names as numbered(), or the clicks would hit paths that are not in the
    // listing.
    auto pathOf = [](int index) -> QString { return QStringLiteral("/data/item") + QString::number(index).rightJustified(2, u'0'); };
    for (qsizetype i = 0; i < clicks.size(); ++i) {
        const Qt::KeyboardModifiers mods = modifiers.at(i) == 1 ? Qt::ControlModifier
            : modifiers.at(i) == 2                              ? Qt::ShiftModifier
                                                                : Qt::NoModifier;
        state->gridClick(pathOf(clicks.at(i)), mods);
        // Checked after each click, so a state that is broken only halfway through a sequence is
        // caught too.
        checkPaneInvariants(*state);
    }
    QSet<QString> expected;
    for (int index : selected)
        expected.insert(pathOf(index));
    QCOMPARE(state->selection(), expected);
    QCOMPARE(state->hasSelection(), !expected.isEmpty());
    QCOMPARE(state->gridAnchor(), anchor < 0 ? std::optional<QString>() : std::optional<QString>(pathOf(anchor)));
}

void TestBrowserSelection::controlClickNotifiesEveryTime()
{
    PaneFixture fixture;
    auto state = loadedPane(fixture, QStringLiteral("/data"), numbered(QStringLiteral("/data"), 3));
    QVERIFY(state);
    state->setGridAnchor(QStringLiteral("/data/item00"));
    checkPaneInvariants(*state);
    state->setFilter(QStringLiteral("item01")); // the anchor leaves the visible items
    // Created after the anchor and filter are set, so it counts the three clicks alone.
    QSignalSpy spy(state.get(), &BrowserState::selectionChanged);
    // A range cannot start at the hidden item00, so only item01 is selected. The two Ctrl-clicks
    // then remove it and add it again: three real changes, three signals.
    state->gridClick(QStringLiteral("/data/item01"), Qt::ShiftModifier);
    checkPaneInvariants(*state);
    QCOMPARE(state->selection(), QSet<QString>{QStringLiteral("/data/item01")});
    state->gridClick(QStringLiteral("/data/item01"), Qt::ControlModifier);
    state->gridClick(QStringLiteral("/data/item01"), Qt::ControlModifier);
    checkPaneInvariants(*state);
    QCOMPARE(spy.count(), 3);
}

// Each listed file is 1000 bytes and sizes use decimal units, so two files read as 2 KB. Selected
// names without a leading slash are taken relative to the temporary directory, and a slash
// anywhere in a name makes statusText() switch to the tree view.
void TestBrowserSelection::statusText_data()
{
    QTest::addColumn<bool>("results");
    QTest::addColumn<int>("listed");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("storageFilter");
    QTest::addColumn<qint64>("free"); // -1: not known
    QTest::addColumn<QString>("text");

    QTest::newRow("empty folder") << false << 0 << QStringList{} << "" << qint64(-1) << "0 items";
    QTest::newRow("one item") << false << 1 << QStringList{} << "" << qint64(-1) << "1 item";
    QTest::newRow("thousands grouped") << false << 1000 << QStringList{} << "" << qint64(-1) << "1,000 items";
    QTest::newRow("folder shows no size") << false << 3 << QStringList{} << "" << qint64(-1) << "3 items";
    // 2500000000 divided by 1000 three times gives 2.5 GB; units of 1024 would give about 2.3.
    QTest::newRow("folder with free space")
        << false << 3 << QStringList{} << "" << qint64(2500000000) << "3 items — 2.5 GB available";
    QTest::newRow("selection with its size")
        << false << 3 << QStringList{QStringLiteral("item00"), QStringLiteral("item01")} << "" << qint64(-1)
        << "2 of 3 selected, 2 KB";
    // The slash in "/tmp" selects the tree view, where an unlisted row counts. Being a folder, it
    // adds one to the count and nothing to the size.
    QTest::newRow("only folders selected have no size")
        << false << 3 << QStringList{QStringLiteral("/tmp")} << "" << qint64(-1) << "1 of 3 selected";
    // Rows the tree shows from other listings are not in the pane's listing, and count.
    QTest::newRow("unlisted selection can exceed the listing")
        << false << 1 << QStringList{QStringLiteral("item00"), QStringLiteral("/elsewhere/a"), QStringLiteral("/elsewhere/b")}
        << "" << qint64(1000) << "3 of 1 selected, 1 KB — 1 KB available";
    // What the filter hides stays selected but is not counted.
    QTest::newRow("filter hides selected items")
        << false << 3 << QStringList{QStringLiteral("item00"), QStringLiteral("sub"), QStringLiteral("sub2")} << ""
        << qint64(-1) << "1 of 3 selected, 1 KB";
    // "sub/inner" does not match an item of the listing; it is left out because the filter hides
    // its parent "sub". Only item01 remains, hence 1 of 2 and 1 KB.
    QTest::newRow("a row inside a hidden folder is hidden")
        << false << 2 << QStringList{QStringLiteral("item01"), QStringLiteral("sub/inner")} << "" << qint64(-1)
        << "1 of 2 selected, 1 KB";
    // Both selected folders are filtered out, so the text falls back to the plain count instead of
    // "0 of 2 selected".
    QTest::newRow("only hidden items selected reads as no selection")
        << false << 2 << QStringList{QStringLiteral("sub"), QStringLiteral("sub2")} << "" << qint64(-1) << "2 items";
    // Unlike a folder, a result list gives a total without a selection: 3 files of 1000 bytes make
    // 3 KB.
    QTest::newRow("result list sums its files")
        << true << 3 << QStringList{} << "" << qint64(-1) << "3 items, 3 KB";
    // The storage filter turns the count into "shown of total". Here both are 1, and the noun
    // stays plural, unlike the "1 item" of a folder.
    QTest::newRow("one result under a storage filter stays plural")
        << true << 1 << QStringList{} << "/" << qint64(-1) << "1 of 1 items, 1 KB";
}

void TestBrowserSelection::statusText()
{
    QFETCH(bool, results);
    QFETCH(int, listed);
    QFETCH(QStringList, selected);
    QFETCH(QString, storageFilter);
    QFETCH(qint64, free);
    QFETCH(QString, text);
    // Paths in other folders are rows the tree shows from other listings.
    const bool tree = std::any_of(selected.begin(), selected.end(), [](const QString &name) { return name.contains(u'/'); });

    PaneFixture fixture;
    QTemporaryDir dir;
    // These folders really are in the listing, so the filter set further down has something to
    // hide.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub2")));
    QStringList paths;
    for (int i = 0; i < listed; ++i) {
        const QString path = dir.filePath(QStringLiteral("item") + QString::number(i).rightJustified(2, u'0'));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1000, 'x'));
        paths.append(path);
    }
    // Set before the pane is built, so the pane's first query for free space already meets this
    // value.
    if (free >= 0)
        fixture.capacity = free;
    BrowserState state(dir.path(), fixture.services(false));
    QTRY_VERIFY(!state.loading());
    checkPaneInvariants(state);
    if (results) {
        state.showResults(QStringLiteral("Found"), paths);
        QTRY_COMPARE(state.items().size(), listed);
    } else {
        // Only the numbered files are shown; the filter hides the folders.
        state.setFilter(QStringLiteral("item"));
        // Compared without waiting: the filter must take effect within the call. The free space
        // below is waited for because it may arrive later.
        QCOMPARE(state.items().size(), listed);
        if (free >= 0)
            QTRY_COMPARE(state.availableSpace(), std::optional<qint64>(free));
    }
    if (!storageFilter.isEmpty())
        state.setStorageFilter(storageFilter);
    if (tree)
        state.setViewMode(ViewMode::tree);
    QSet<QString> selection;
    for (const QString &name : selected)
        selection.insert(name.startsWith(u'/') ? name : dir.filePath(name));
    state.setSelection(selection);
    checkPaneInvariants(state);
    QCOMPARE(state.statusText(), text);
    // hasSelection() has to agree with the text: with only hidden folders selected it is false,
    // even though two paths were passed to setSelection().
    QCOMPARE(state.hasSelection(), text.contains(QLatin1String(" selected")));
}

void TestBrowserSelection::statusTextLeavesOutAListingNotShown_data()
{
    QTest::addColumn<QString>("shown"); // remote, mail
    QTest::newRow("a server's folder") << "remote";
    QTest::newRow("a mail page") << "mail";
}

// A server's folder or a mail page stands where the listing was: the status bar gives none of
// the listing's counts, selection or free space, and gives them again once the listing is back.
void TestBrowserSelection::statusTextLeavesOutAListingNotShown()
{
    QFETCH(QString, shown);
    PaneFixture fixture;
    QTemporaryDir dir;
    for (const char *name : {"a.txt", "b.txt"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    fixture.capacity = 5000;
    BrowserState state(dir.path(), fixture.services(false));
    QTRY_COMPARE(state.items().size(), 2);
    state.setSelection({dir.filePath(QStringLiteral("a.txt"))});
    // Only the start is compared, so the check does not depend on whether the free space has been
    // added to the text yet.
    QTRY_VERIFY(state.statusText().startsWith(QStringLiteral("1 of 2 selected")));
    // No events are processed between this line and the check, so the notification must come from
    // within the setter.
    QSignalSpy changed(&state, &BrowserState::statusTextChanged);
    if (shown == QLatin1String("remote"))
        state.setRemote(std::make_shared<RemoteModel>());
    else
        state.setMailAccount(QUuid::createUuid());
    QVERIFY(!changed.isEmpty());
    QCOMPARE(state.statusText(), QString());
    if (shown == QLatin1String("remote"))
        state.setRemote(nullptr);
    else
        state.setMailAccount(std::nullopt);
    // Read at once, without waiting for another listing, so the items and the selection must have
    // survived while something else was shown.
    QVERIFY(state.statusText().startsWith(QStringLiteral("1 of 2 selected")));
}

// The selected "/data/sub/inner" is not in the pane's own listing. In the columns view it counts
// because the trail keeps the column of "sub" open, even when "sub" itself is filtered out. In the
// list view there is no such column, so only "/data/item" is left.
void TestBrowserSelection::columnOfAHiddenTrailFolderCounts()
{
    // The filter hides "sub" in the first column; the column of "sub" stays on screen.
    PaneFixture fixture;
    auto state = loadedPane(fixture, QStringLiteral("/data"),
                            {fakeFolder(QStringLiteral("/data/sub")), fakeFile(QStringLiteral("/data/item"))});
    QVERIFY(state);
    state->setViewMode(ViewMode::columns);
    state->setColumnTrail({QStringLiteral("/data/sub")});
    state->setSelection({QStringLiteral("/data/sub/inner"), QStringLiteral("/data/item")});
    state->setFilter(QStringLiteral("item"));
    QCOMPARE(state->shownSelection(), (QSet<QString>{QStringLiteral("/data/sub/inner"), QStringLiteral("/data/item")}));
    state->setViewMode(ViewMode::list);
    QCOMPARE(state->shownSelection(), QSet<QString>{QStringLiteral("/data/item")});
}

void TestBrowserSelection::childToReselect_data()
{
    QTest::addColumn<QString>("left"); // empty: none
    QTest::addColumn<Location>("location");
    QTest::addColumn<QString>("answer");

    QTest::newRow("back from a subfolder to its parent") << "/a/b" << Location::folder(QStringLiteral("/a")) << "/a/b";
    QTest::newRow("back to the root from a top folder") << "/a" << Location::folder(QStringLiteral("/")) << "/a";
    // /a/b lies directly in /a, not in /, so there is nothing to reselect: only a direct child of
    // the folder qualifies.
    QTest::newRow("back to a folder that does not hold it") << "/a/b" << Location::folder(QStringLiteral("/")) << "";
    // A result list gives no answer even when it contains the very path that was left.
    QTest::newRow("back into a result list")
        << "/a/b" << Location::results(QStringLiteral("Found"), {QStringLiteral("/a/b")}) << "";
    QTest::newRow("nothing left") << "" << Location::folder(QStringLiteral("/a")) << "";
    // The trailing slash is ignored when finding the parent, but the answer keeps the spelling
    // that was passed in.
    QTest::newRow("left spelled with a trailing slash") << "/a/b/" << Location::folder(QStringLiteral("/a")) << "/a/b/";
}

void TestBrowserSelection::childToReselect()
{
    QFETCH(QString, left);
    QFETCH(Location, location);
    QFETCH(QString, answer);
    // The leading :: is needed: inside this class the plain name means the test slot, which hides
    // the free function.
    const auto result = ::childToReselect(left.isEmpty() ? std::nullopt : std::optional<QString>(left), location);
    QCOMPARE(result.value_or(QString()), answer);
}

// Runs with a core application only, so no display is needed, while the event loop that the waits
// rely on still exists. The moc file is included because the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(TestBrowserSelection)
#include "tst_browserselection.moc"
