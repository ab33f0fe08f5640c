/*
 * Drives a pane, and in places the arranger alone, through filtering, sorting, grouping and
 * storage filtering, and compares what is shown with lists written out by hand or computed afresh.
 * Most listings come from a fake lister: the test waits until the pane has asked for a folder,
 * hands over the items and waits for loading to end. The storage tests instead show result lists
 * of real one-byte files. After steps that change a pane, the shared invariant check usually runs
 * before the exact comparison. Large listings are re-sorted asynchronously, so those tests wait
 * for the re-sort to end or hold its result back to choose when it lands.
 */
#include "BrowserTestSupport.h"

#include "browser/Insights.h"

#include <QDir>
#include <QPromise>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

namespace {

// Returns null when the pane does not ask for its folder or does not finish loading in time, so
// callers verify the pointer before using it. The pane's services point into the fixture (its
// settings and its lister), so the fixture must outlive the pane.
std::unique_ptr<BrowserState> loadedPane(PaneFixture &fixture, const QList<FileItem> &items)
{
    auto state = std::make_unique<BrowserState>(QStringLiteral("/data"), fixture.services());
    // The call has to exist before it can be finished by index. Requiring exactly one call also
    // shows that opening a pane lists its folder once.
    if (!QTest::qWaitFor([&] { return fixture.lister.calls.size() == 1; }))
        return nullptr;
    fixture.lister.finish(0, items);
    if (!QTest::qWaitFor([&] { return !state->loading(); }))
        return nullptr;
    return state;
}

FileItem sized(const QString &name, qint64 size)
{
    return fakeFile(QStringLiteral("/data/") + name, size);
}

// A listing not in name order, with many equal sizes and kinds and a folder now and then.
QList<FileItem> mixedListing(int count)
{
    // 7919 is a prime that divides none of the counts used here, so the names are distinct and
    // scattered: with 5000 items the first three are numbered 00000, 02919 and 00838. Zero padding
    // to five digits keeps the names equally long.
    QList<FileItem> items;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("item %1").arg((i * 7919) % count, 5, 10, QChar(u'0'));
        // Items 7, 57, 107 and so on are folders, so 60 items hold two and 5000 hold a hundred.
        // File sizes run only from 0 to 6 and each file has the kind "Document" whatever its
        // ending, which leaves most of the order to the tie rule.
        items.append(i % 50 == 7 ? fakeFolder(QStringLiteral("/data/") + name)
                                 : sized(name + (i % 3 ? QStringLiteral(".txt") : QStringLiteral(".png")), i % 7));
    }
    return items;
}

// Re-sorts handed to the test instead of a worker, to land when and in what order it says.
struct HeldResorts
{
    struct Held
    {
        // Kept unrun until the test finishes this entry, so a held re-sort has computed nothing
        // yet.
        std::function<ListingArranger::Resorted()> work;
        std::shared_ptr<QPromise<ListingArranger::Resorted>> promise;
    };
    // In the order the pane asked. Finished entries stay in the list, so an index keeps naming the
    // same re-sort for the whole test.
    QList<Held> held;

    auto function()
    {
        // The returned function appends to this object, so the object must outlive any pane that
        // was given it. The promise is shared between the list and the caller's future, which lets
        // the test complete it later.
        return [this](std::function<ListingArranger::Resorted()> work) {
            auto promise = std::make_shared<QPromise<ListingArranger::Resorted>>();
            promise->start();
            held.append({std::move(work), promise});
            return promise->future();
        };
    }
    // Runs the sort here, on the test's thread, and then completes the future. The pane learns of
    // it only when events are processed, so a finished re-sort has not landed yet. Call it once
    // for each index.
    void finish(int index)
    {
        held[index].promise->addResult(held[index].work());
        held[index].promise->finish();
    }
};

// Delivers the results of finished futures to their watchers, landed or dropped.
void deliverResults()
{
    // A finished future reports to its watcher through posted events. Without this step, a check
    // that a stale result changed nothing would pass simply because the result had not arrived.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

// Qt Test calls each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot it is named after. Each test builds its own pane and settings, so none depends on
// another having run.
class TestBrowserArrangement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textFilter_data();
    void textFilter();
    void isQuestion_data();
    void isQuestion();
    void foldersFirstBySizeDescending();
    void tiesGoByNameWhateverTheReadOrder_data();
    void tiesGoByNameWhateverTheReadOrder();
    void hierarchicalViewsHaveNoGroups();
    void filteringSortedOrderEqualsSortingFilteredItems();
    void storageGroupsAndFilter();
    void storageFilterOfAGonePlaceIsCleared();
    void leavingResultsClearsStorageFilterAndGroups();
    void largeFilesStashAndRestore();
    void sortAscendingCommands();
    void sameSortOrderAgainRebuildsAndWrites();
    void resortMatchesAFullSort_data();
    void resortMatchesAFullSort();
    void staleResortIsDropped_data();
    void staleResortIsDropped();
};

void TestBrowserArrangement::textFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");

    // Has the same names in the same order as the listing built in textFilter. The lists are
    // compared element by element, so a change to one needs the same change in the other.
    const QStringList all = {QStringLiteral("Café menu.txt"), QStringLiteral("Notes.md"), QStringLiteral("cafe.png"),
                             QStringLiteral("line\nbreak.txt"), QStringLiteral("report.pdf")};
    QTest::newRow("one word with spaces and tabs around it") << " \tnotes  " << QStringList{QStringLiteral("Notes.md")};
    QTest::newRow("capitals match small letters") << "REPORT" << QStringList{QStringLiteral("report.pdf")};
    QTest::newRow("without the accent the accented name stays out")
        << "cafe" << QStringList{QStringLiteral("cafe.png")};
    QTest::newRow("with the accent") << "café" << QStringList{QStringLiteral("Café menu.txt")};
    QTest::newRow("a question mark alone filters nothing") << "?" << all;
    QTest::newRow("a question filters nothing") << "where are my notes" << all;
    // As a plain word "notes" would leave only Notes.md; the question mark turns the text into a
    // question, so the whole listing stays.
    QTest::newRow("a text ending with a question mark") << "notes?" << all;
    QTest::newRow("a trailing line break is kept") << "line\n" << QStringList{QStringLiteral("line\nbreak.txt")};
    // Each fake file has the kind "Document", so a filter that also looked at the kind would show
    // all five files instead of none.
    QTest::newRow("only the name is searched") << "Document" << QStringList{};
}

void TestBrowserArrangement::textFilter()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, shown);
    PaneFixture fixture;
    QList<FileItem> items;
    for (const QString &name : {QStringLiteral("Café menu.txt"), QStringLiteral("Notes.md"), QStringLiteral("cafe.png"),
                                QStringLiteral("line\nbreak.txt"), QStringLiteral("report.pdf")})
        items.append(sized(name, 1));
    // Written before the pane is made, because the pane is not told about it in any other way
    // here.
    fixture.settings->setBool(QStringLiteral("foldersFirst"), false);
    auto state = loadedPane(fixture, items);
    QVERIFY(state);
    // No sort order: the listing's own order stays, so the filter alone decides.
    state->setSortOrder({});
    state->setFilter(filter);
    checkPaneInvariants(*state);
    QCOMPARE(itemNames(state->items()), shown);
}

void TestBrowserArrangement::isQuestion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("question");
    QTest::newRow("ends with a question mark after spaces") << "big files?  " << true;
    QTest::newRow("question word and three words") << "What is here" << true;
    QTest::newRow("question word with a diacritic folded") << "Whàt is here" << true;
    // A question word alone is not enough: this has two words, while the accepted rows without a
    // question mark have three.
    QTest::newRow("question word but only two words") << "what now" << false;
    QTest::newRow("plain name") << "invoice 2024 final" << false;
    // Counts as the three words "find", "large" and "files". Split at spaces only, it would be a
    // single word and no question.
    QTest::newRow("punctuation separates words") << "find:large,files" << true;
}

void TestBrowserArrangement::isQuestion()
{
    QFETCH(QString, text);
    QFETCH(bool, question);
    QCOMPARE(Insights::isQuestion(text), question);
}

void TestBrowserArrangement::foldersFirstBySizeDescending()
{
    PaneFixture fixture;
    FileItem app = sized(QStringLiteral("Tool.app"), 5000);
    app.isDirectory = true;
    // A package is a directory on disk but is sorted as a file, so with folders first it comes
    // after both real folders and competes with "big" and "tiny" by its size of 5000.
    app.isPackage = true;
    FileItem small = fakeFolder(QStringLiteral("/data/a-folder"));
    FileItem other = fakeFolder(QStringLiteral("/data/b-folder"));
    auto state = loadedPane(fixture, {sized(QStringLiteral("big"), 900), small, app, sized(QStringLiteral("tiny"), 1), other});
    QVERIFY(state);
    state->setSortOrder({SortKeys::comparator(SortKey::size, false)});
    checkPaneInvariants(*state);
    // The two folders have no size and so tie, which leaves their names to decide. The files
    // follow by size: 5000, 900, 1.
    QCOMPARE(itemNames(state->items()),
             (QStringList{QStringLiteral("a-folder"), QStringLiteral("b-folder"), QStringLiteral("Tool.app"),
                          QStringLiteral("big"), QStringLiteral("tiny")}));
    state->setFoldersFirst(false);
    checkPaneInvariants(*state);
    QCOMPARE(itemNames(state->items()).first(), QStringLiteral("Tool.app"));
    // With folders mixed in, a missing size ranks below even the one byte of "tiny", so in
    // descending order both folders come last, again by name.
    QCOMPARE(itemNames(state->items()).last(), QStringLiteral("b-folder"));
}

void TestBrowserArrangement::tiesGoByNameWhateverTheReadOrder_data()
{
    QTest::addColumn<SortOrder>("order");
    QTest::addColumn<QStringList>("expected");
    // Name order ignores case and compares digits as numbers: "File1" comes before "file2", and 2
    // before 10.
    const QStringList byName{QStringLiteral("File1"), QStringLiteral("file2"), QStringLiteral("file10"), QStringLiteral("z")};
    // The three files of size 7 tie and "z" has size 1. Turning the direction around moves "z"
    // from the front to the back but leaves the other three in ascending name order.
    QTest::newRow("size, smallest first") << SortOrder{SortKeys::comparator(SortKey::size, true)}
                                          << (QStringList{QStringLiteral("z")} + byName.first(3));
    QTest::newRow("size, largest first") << SortOrder{SortKeys::comparator(SortKey::size, false)}
                                         << (byName.first(3) + QStringList{QStringLiteral("z")});
    QTest::newRow("kind") << SortOrder{SortKeys::comparator(SortKey::kind, true)} << byName;
    // All four files have the same kind, so the whole list is one tie and a descending sort must
    // still give ascending names.
    QTest::newRow("kind, turned around") << SortOrder{SortKeys::comparator(SortKey::kind, false)} << byName;
}

void TestBrowserArrangement::tiesGoByNameWhateverTheReadOrder()
{
    QFETCH(SortOrder, order);
    QFETCH(QStringList, expected);
    const QList<FileItem> read{sized(QStringLiteral("file10"), 7), sized(QStringLiteral("z"), 1),
                               sized(QStringLiteral("file2"), 7), sized(QStringLiteral("File1"), 7)};
    // One read order is not enough to prove the tie rule. Reversed, the list already has File1,
    // file2 and file10 in name order, so a sort that merely kept ties as read would pass; in the
    // first order it would give file10, file2, File1.
    QList<FileItem> again = read;
    std::reverse(again.begin(), again.end());
    for (const QList<FileItem> &items : {read, again}) {
        PaneFixture fixture;
        auto state = loadedPane(fixture, items);
        QVERIFY(state);
        // Turned around from the other direction first, so both the full sort and the reversal count.
        SortOrder other = order;
        // Needs an order with at least one comparator, which all the rows have.
        other.first().ascending = !other.first().ascending;
        for (const SortOrder &step : {other, order}) {
            state->setSortOrder(step);
            QVERIFY(QTest::qWaitFor([&] { return !state->isResorting(); }));
        }
        QCOMPARE(itemNames(state->items()), expected);
        // The arranger's one-off sort must agree with what the pane reached in two steps.
        QCOMPARE(itemNames(ListingArranger::sorted(items, order, true)), expected);
    }
}

void TestBrowserArrangement::hierarchicalViewsHaveNoGroups()
{
    PaneFixture fixture;
    auto state = loadedPane(fixture, {sized(QStringLiteral("b.txt"), 1), fakeFolder(QStringLiteral("/data/a"))});
    QVERIFY(state);
    state->setGroupBy(GroupKey::kind);
    checkPaneInvariants(*state);
    // One group for the folder and one for the document.
    QCOMPARE(state->groups().size(), 2);
    state->setViewMode(ViewMode::tree);
    checkPaneInvariants(*state);
    QVERIFY(state->groups().isEmpty());
    QCOMPARE(itemNames(state->items()), (QStringList{QStringLiteral("a"), QStringLiteral("b.txt")}));
    // No folder is expanded, so the tree's rows are just the top level, in the pane's order.
    QCOMPARE(itemNames(state->treeRows()), itemNames(state->items()));
    state->setViewMode(ViewMode::columns);
    checkPaneInvariants(*state);
    QVERIFY(state->groups().isEmpty());
    QVERIFY(state->treeRows().isEmpty());
    state->setViewMode(ViewMode::list);
    checkPaneInvariants(*state);
    // The grouping choice survives the tree and the columns: nobody sets it again, yet the list
    // view has its two groups back.
    QCOMPARE(state->groups().size(), 2);
}

// The pane sorts once per listing, filters the sorted order on each keystroke, groups by index
// and reuses unchanged output; that must give exactly what filtering, sorting and grouping
// the items afresh would.
void TestBrowserArrangement::filteringSortedOrderEqualsSortingFilteredItems()
{
    // The fixed seed gives the same random numbers on each run, so a failure can be repeated.
    QRandomGenerator random(7);
    QList<FileItem> items;
    const QStringList stems = {QStringLiteral("file"), QStringLiteral("File"), QStringLiteral("photo"),
                               QStringLiteral("note")};
    // Four stems and forty numbers allow only 160 names for 400 items, so names must repeat.
    // Together with few sizes, some of them missing, and two kinds, this makes many ties,
    // including items equal in every sort key.
    for (int i = 0; i < 400; ++i) {
        FileItem item = random.bounded(5) == 0
            ? fakeFolder(QStringLiteral("/d/") + stems.at(random.bounded(4)) + QString::number(random.bounded(40)))
            : fakeFile(QStringLiteral("/d/") + stems.at(random.bounded(4)) + QString::number(random.bounded(40)),
                       random.bounded(3) == 0 ? std::optional<qint64>() : std::optional<qint64>(random.bounded(5)));
        // Replaces the kind for folders too, so kind and folder status vary independently.
        item.setKind(random.bounded(2) ? QStringLiteral("Text") : QStringLiteral("Image"));
        items.append(item);
    }
    const QList<SortOrder> orders = {
        {SortKeys::comparator(SortKey::name, true)},
        {SortKeys::comparator(SortKey::size, false), SortKeys::comparator(SortKey::name, true)},
        {SortKeys::comparator(SortKey::kind, true)},
        {},
    };
    // One arranger serves all 352 combinations on purpose: what it keeps from one call is still
    // there for the next, so reuse across a changed order, folder rule or grouping is tested as
    // well. A new arranger each time would hide a stale result.
    ListingArranger arranger;
    arranger.setItems(items);
    for (const SortOrder &order : orders) {
        for (bool foldersFirst : {true, false}) {
            for (GroupKey group : {GroupKey::none, GroupKey::kind, GroupKey::size, GroupKey::name}) {
                // Typed words that extend the last one are filtered from its hits; the list
                // starts with the word the last order ended with, whose hits were in that order.
                for (const QString &filter :
                     {QStringLiteral("1"), QString(), QStringLiteral("FI"), QStringLiteral("fil"), QStringLiteral("file1"),
                      QStringLiteral("1"), QStringLiteral("e1"), QStringLiteral("note3"), QStringLiteral("te3"), QString(),
                      QStringLiteral("1")}) {
                    ArrangementInput input;
                    input.filter = filter;
                    input.sortOrder = order;
                    input.foldersFirst = foldersFirst;
                    input.groupBy = group;
                    input.grouped = true;
                    // The same moment is passed to the reference grouping below, so both sides
                    // group against one clock.
                    input.now = QDateTime::currentDateTime();
                    const ArrangementOutput out = arranger.arrange(input, {});
                    QList<FileItem> expected;
                    for (const FileItem &item : items) {
                        // A plain search is a fair reference only because these filters have no
                        // surrounding spaces and are not questions, which the pane's own filter
                        // treats specially.
                        if (filter.isEmpty() || item.name.contains(filter, Qt::CaseInsensitive))
                            expected.append(item);
                    }
                    const QList<FileItem> sortedExpected = ListingArranger::sorted(expected, order, foldersFirst);
                    const QList<FileGroup> groups = groupItems(sortedExpected, group, input.now, input.calendar);
                    QCOMPARE(out.groups, groups);
                    if (groups.isEmpty()) {
                        QCOMPARE(out.items, sortedExpected);
                    } else {
                        // When there are groups, the flat list must follow them: it is the groups'
                        // items joined in group order, which can differ from the plain sorted
                        // order.
                        QList<FileItem> flat;
                        for (const FileGroup &g : groups)
                            flat.append(g.items);
                        QCOMPARE(out.items, flat);
                    }
                }
            }
        }
    }
}

namespace {

// Three places by folder: "drop" and "drive" are cloud folders, the rest this computer.
Storage placeOf(const QString &path)
{
    // The slashes make this match a whole folder name inside the path and not part of a file name.
    // The first value returned is the place's root path, which is also what the tests pass as the
    // storage filter.
    if (path.contains(QLatin1String("/drop/")))
        return {QStringLiteral("/home/u/Dropbox"), QStringLiteral("Dropbox"), Storage::Kind::cloud, std::nullopt};
    if (path.contains(QLatin1String("/drive/")))
        return {QStringLiteral("/media/u/Drive"), QStringLiteral("Drive"), Storage::Kind::external, std::nullopt};
    return {QStringLiteral("/"), QStringLiteral("This Computer"), Storage::Kind::local, std::nullopt};
}

// Result files: three on this computer, two in Dropbox, two on the drive.
const QStringList resultFiles = {QStringLiteral("local/a1"), QStringLiteral("local/a2"), QStringLiteral("local/b3"),
                                 QStringLiteral("drop/a4"),  QStringLiteral("drop/b5"),  QStringLiteral("drive/a6"),
                                 QStringLiteral("drive/a7")};

// Writes each group as name=count, so that one list comparison checks the names, the counts and
// the order of the groups.
QStringList groupSummary(const QList<StorageGroup> &groups)
{
    QStringList out;
    for (const StorageGroup &group : groups)
        out.append(group.storage.name + QLatin1Char('=') + QString::number(group.count));
    return out;
}

} // namespace

void TestBrowserArrangement::storageGroupsAndFilter()
{
    ResultsPaneFixture results;
    // Must be set before show, which builds the pane and classifies the files.
    results.fixture.classify = placeOf;
    QVERIFY(results.show(resultFiles));
    BrowserState &state = results.state();
    QCOMPARE(state.items().size(), 7);
    checkPaneInvariants(state);
    // Equal counts go by kind: the cloud place before the external drive.
    QCOMPARE(groupSummary(state.storageGroups()),
             (QStringList{QStringLiteral("This Computer=3"), QStringLiteral("Dropbox=2"), QStringLiteral("Drive=2")}));
    QCOMPARE(state.storageTotal(), 7);

    state.setStorageFilter(QStringLiteral("/home/u/Dropbox"));
    checkPaneInvariants(state);
    QCOMPARE(itemNames(state.items()), (QStringList{QStringLiteral("a4"), QStringLiteral("b5")}));
    // The storage filter narrows the shown items but not the groups or their total; otherwise
    // choosing one place would make the others vanish from the choice.
    QCOMPARE(state.storageTotal(), 7);
    // Each file holds one byte, so the two shown files add up to 2 bytes.
    QCOMPARE(state.statusText(), QStringLiteral("2 of 7 items, 2 bytes"));

    // The text filter narrows the groups and the total; the storage filter still applies.
    state.setFilter(QStringLiteral("a"));
    checkPaneInvariants(state);
    // The text keeps a1 and a2 on this computer, a6 and a7 on the drive and a4 in the cloud
    // folder. The two places with 2 files tie and go by kind, local before external, and the total
    // is 2 + 2 + 1 = 5.
    QCOMPARE(groupSummary(state.storageGroups()),
             (QStringList{QStringLiteral("This Computer=2"), QStringLiteral("Drive=2"), QStringLiteral("Dropbox=1")}));
    QCOMPARE(state.storageTotal(), 5);
    QCOMPARE(itemNames(state.items()), QStringList{QStringLiteral("a4")});
}

void TestBrowserArrangement::storageFilterOfAGonePlaceIsCleared()
{
    ResultsPaneFixture results;
    results.fixture.classify = placeOf;
    QVERIFY(results.show(resultFiles));
    BrowserState &state = results.state();
    checkPaneInvariants(state);
    QSignalSpy filterSpy(&state, &BrowserState::storageFilterChanged);
    state.setStorageFilter(QStringLiteral("/nonexistent-storage"));
    checkPaneInvariants(state);
    QVERIFY(!state.storageFilter());
    QCOMPARE(state.items().size(), 7);
    // One signal for setting the filter and one for the rebuild that clears it, since no shown
    // file lies in that place.
    QCOMPARE(filterSpy.count(), 2);

    // A filter whose place the text filter empties is cleared by that rebuild.
    state.setStorageFilter(QStringLiteral("/media/u/Drive"));
    checkPaneInvariants(state);
    QCOMPARE(state.items().size(), 2);
    // Only b3 and b5 match and neither is on the drive. Keeping the filter would leave an empty
    // list, so it is dropped and both files show.
    state.setFilter(QStringLiteral("b"));
    checkPaneInvariants(state);
    QVERIFY(!state.storageFilter());
    QCOMPARE(itemNames(state.items()), (QStringList{QStringLiteral("b3"), QStringLiteral("b5")}));
}

void TestBrowserArrangement::leavingResultsClearsStorageFilterAndGroups()
{
    ResultsPaneFixture results;
    results.fixture.classify = placeOf;
    QVERIFY(results.show(resultFiles));
    BrowserState &state = results.state();
    state.setStorageFilter(QStringLiteral("/"));
    checkPaneInvariants(state);
    // The checks follow at once, without finishing a listing: the storage state has to go with the
    // results and not wait for the folder to load.
    state.goTo(results.dir.path());
    checkPaneInvariants(state);
    QVERIFY(!state.storageFilter());
    QVERIFY(state.storageGroups().isEmpty());
    QCOMPARE(state.storageTotal(), 0);
}

void TestBrowserArrangement::largeFilesStashAndRestore()
{
    PaneFixture fixture;
    BrowserState state(QStringLiteral("/data"), fixture.services());
    state.setSortOrder({SortKeys::comparator(SortKey::name, true)});
    state.setGroupBy(GroupKey::kind);
    checkPaneInvariants(state);

    // This title makes the pane switch to sizes, largest first and ungrouped, and stash the
    // arrangement it had. The settings must keep the user's own choice, name and kind.
    state.showResults(QStringLiteral("Large Files (> 500 MB)"), {QStringLiteral("/data/big.iso")});
    checkPaneInvariants(state);
    QCOMPARE(state.sortOrder(), SortOrder{SortKeys::comparator(SortKey::size, false)});
    QCOMPARE(state.groupBy(), GroupKey::none);
    QVERIFY(state.showsSizes());
    QCOMPARE(fixture.settings->stringValue(QStringLiteral("sortKey")), QStringLiteral("name"));
    QCOMPARE(fixture.settings->stringValue(QStringLiteral("groupBy")), QStringLiteral("kind"));

    // A choice made meanwhile is used but not remembered; a second list keeps the first stash.
    state.setSortOrder({SortKeys::comparator(SortKey::modified, false)});
    checkPaneInvariants(state);
    QCOMPARE(fixture.settings->stringValue(QStringLiteral("sortKey")), QStringLiteral("name"));
    state.showResults(QStringLiteral("Large Files in Home"), {QStringLiteral("/data/big.iso")});
    checkPaneInvariants(state);
    // Had the second list stashed again, this would be "none", the grouping in force during the
    // first list, and the user's grouping by kind would be lost.
    QCOMPARE(state.stashedArrangement()->group, GroupKey::kind);

    state.goTo(QStringLiteral("/data"));
    checkPaneInvariants(state);
    QCOMPARE(state.sortOrder(), SortOrder{SortKeys::comparator(SortKey::name, true)});
    QCOMPARE(state.groupBy(), GroupKey::kind);
    QVERIFY(!state.stashedArrangement());
    QVERIFY(!state.showsSizes());
    QCOMPARE(fixture.settings->stringValue(QStringLiteral("sortKey")), QStringLiteral("name"));
    // The fallback is false, so true can only come from a stored value.
    QCOMPARE(fixture.settings->boolValue(QStringLiteral("sortAscending"), false), true);
}

void TestBrowserArrangement::sortAscendingCommands()
{
    PaneFixture fixture;
    BrowserState state(QStringLiteral("/data"), fixture.services());
    state.setSortOrder({});
    state.setSortAscending(true);
    checkPaneInvariants(state);
    // An empty order counts as ascending already, so asking for ascending adds no sort column,
    // while asking for descending below starts one by name.
    QVERIFY(state.sortOrder().isEmpty());
    state.setSortAscending(false);
    checkPaneInvariants(state);
    QCOMPARE(state.sortOrder(), SortOrder{SortKeys::comparator(SortKey::name, false)});
    state.setSortAscending(true);
    checkPaneInvariants(state);
    QCOMPARE(state.sortOrder(), SortOrder{SortKeys::comparator(SortKey::name, true)});

    const SortOrder two = {SortKeys::comparator(SortKey::kind, true), SortKeys::comparator(SortKey::name, true)};
    state.setSortOrder(two);
    state.setSortAscending(true);
    checkPaneInvariants(state);
    // The first column is already ascending, so the command changes nothing and the second column
    // survives. A real change of direction, as below, keeps only the first column.
    QCOMPARE(state.sortOrder(), two);
    state.setSortAscending(false);
    checkPaneInvariants(state);
    QCOMPARE(state.sortOrder(), SortOrder{SortKeys::comparator(SortKey::kind, false)});
    QCOMPARE(state.currentSortKey(), SortKey::kind);
}

void TestBrowserArrangement::sameSortOrderAgainRebuildsAndWrites()
{
    PaneFixture fixture;
    auto state = loadedPane(fixture, {sized(QStringLiteral("b"), 1), sized(QStringLiteral("a"), 2)});
    QVERIFY(state);
    QSignalSpy orderSpy(state.get(), &BrowserState::sortOrderChanged);
    // Removing the key makes the write visible: it can only be back if setting an unchanged order
    // still stores it. The signal, in contrast, must stay silent.
    fixture.settings->remove(QStringLiteral("sortKey"));
    state->setSortOrder(state->sortOrder());
    checkPaneInvariants(*state);
    QCOMPARE(orderSpy.count(), 0);
    QCOMPARE(fixture.settings->stringValue(QStringLiteral("sortKey")), QStringLiteral("name"));
    QCOMPARE(itemNames(state->items()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

void TestBrowserArrangement::resortMatchesAFullSort_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("foldersFirst");
    QTest::addColumn<SortOrder>("from");
    QTest::addColumn<SortOrder>("to");

    const auto by = [](FileItemKeyPath path, bool ascending) { return FileItemComparator{path, ascending}; };
    const FileItemKeyPath name = FileItemKeyPath::name, size = FileItemKeyPath::sortSize, kind = FileItemKeyPath::kind;
    // Large listings are sorted on a worker, small ones at once; the same column turned
    // around reverses the last order, except that ties stay in name order.
    for (const int count : {60, 5000}) {
        // Goes into the row's name so that the two rounds do not produce rows of the same name.
        const QByteArray at = count > 100 ? "large: " : "small: ";
        const auto row = [&](const char *name) -> QTestData & { return QTest::newRow(QByteArray(at + name).constData()); };
        row("size turned around, ties by name")
            << count << true << SortOrder{by(size, true)} << SortOrder{by(size, false)};
        row("size turned around without folders first")
            << count << false << SortOrder{by(size, false)} << SortOrder{by(size, true)};
        // Folders are not put first here, so the kind column alone separates the few folders from
        // the many documents.
        row("kind turned around, nearly all tied")
            << count << false << SortOrder{by(kind, true)} << SortOrder{by(kind, false)};
        row("name turned around") << count << true << SortOrder{by(name, true)} << SortOrder{by(name, false)};
        row("two columns turned around")
            << count << true << SortOrder{by(kind, true), by(size, false)} << SortOrder{by(kind, false), by(size, true)};
        // Only the kind changes direction, so the new order is not the old one reversed; treating
        // it as a reversal would turn the sizes around too.
        row("one of two columns turned around")
            << count << true << SortOrder{by(kind, true), by(size, false)} << SortOrder{by(kind, false), by(size, false)};
        row("size to name") << count << true << SortOrder{by(size, false)} << SortOrder{by(name, true)};
    }
}

void TestBrowserArrangement::resortMatchesAFullSort()
{
    QFETCH(int, count);
    QFETCH(bool, foldersFirst);
    QFETCH(SortOrder, from);
    QFETCH(SortOrder, to);
    PaneFixture fixture;
    fixture.settings->setBool(QStringLiteral("foldersFirst"), foldersFirst);
    const QList<FileItem> items = mixedListing(count);
    auto state = loadedPane(fixture, items);
    QVERIFY(state);
    // The first order gives the pane something to start from; the second is the re-sort under
    // test. Both are compared with a sort of the untouched listing.
    for (const SortOrder &order : {from, to}) {
        state->setSortOrder(order);
        QVERIFY(QTest::qWaitFor([&] { return !state->isResorting(); }));
        checkPaneInvariants(*state);
        QCOMPARE(itemNames(state->items()), itemNames(ListingArranger::sorted(items, order, foldersFirst)));
    }
    // The filter then narrows the new order.
    state->setFilter(QStringLiteral("1"));
    QCOMPARE(itemNames(state->items()), itemNames(state->sorted(state->items())));
    // Without this, an empty result would satisfy the comparison above.
    QVERIFY(!state->items().isEmpty());
}

void TestBrowserArrangement::staleResortIsDropped_data()
{
    QTest::addColumn<QString>("overtaken");
    QTest::newRow("by a newer re-sort that lands first") << "newer";
    QTest::newRow("by a newer re-sort that lands after it") << "newer, late";
    QTest::newRow("by going back to the order shown") << "back";
    QTest::newRow("by another listing") << "listing";
}

void TestBrowserArrangement::staleResortIsDropped()
{
    QFETCH(QString, overtaken);
    PaneFixture fixture;
    // Declared before the pane so that it is destroyed after it, since the pane's service writes
    // into it.
    HeldResorts resorts;
    BrowserServices services = fixture.services();
    services.runResort = resorts.function();
    BrowserState state(QStringLiteral("/data"), services);
    QVERIFY(QTest::qWaitFor([&] { return fixture.lister.calls.size() == 1; }));
    // Large enough for the pane to hand the re-sort over instead of sorting at once, which the
    // count of held re-sorts below confirms.
    const QList<FileItem> items = mixedListing(5000);
    fixture.lister.finish(0, items);
    QVERIFY(QTest::qWaitFor([&] { return !state.loading(); }));
    const SortOrder byName = state.sortOrder();
    const SortOrder bySize = {SortKeys::comparator(SortKey::size, false)};
    const SortOrder byKind = {SortKeys::comparator(SortKey::kind, true)};

    state.setSortOrder(bySize);
    QCOMPARE(resorts.held.size(), 1);
    QVERIFY(state.isResorting());
    // The last order stays meanwhile.
    QCOMPARE(itemNames(state.items()), itemNames(ListingArranger::sorted(items, byName, true)));

    QList<FileItem> expected;
    if (overtaken.startsWith(QLatin1String("newer"))) {
        state.setSortOrder(byKind);
        QCOMPARE(resorts.held.size(), 2);
        if (overtaken == QLatin1String("newer")) {
            // The newer re-sort lands first and ends the waiting; the older one finishes
            // afterwards, and its result is delivered only at the end of the test.
            resorts.finish(1);
            QVERIFY(QTest::qWaitFor([&] { return !state.isResorting(); }));
            resorts.finish(0);
        } else {
            resorts.finish(0);
            deliverResults();
            // The older result has arrived but belongs to an order no longer wanted, so the pane
            // must keep waiting for the newer one.
            QVERIFY(state.isResorting());
            resorts.finish(1);
            QVERIFY(QTest::qWaitFor([&] { return !state.isResorting(); }));
        }
        expected = ListingArranger::sorted(items, byKind, true);
    } else if (overtaken == QLatin1String("back")) {
        state.setSortOrder(byName);
        // The items on screen are still in name order, so going back needs no sort and ends the
        // waiting at once.
        QVERIFY(!state.isResorting());
        resorts.finish(0);
        expected = ListingArranger::sorted(items, byName, true);
    } else {
        // A reload brings another listing, prepared in the new order on its own.
        state.reload();
        QVERIFY(QTest::qWaitFor([&] { return fixture.lister.calls.size() == 2; }));
        // A different count lets the wait below tell the new listing from the old one of 5000
        // items.
        const QList<FileItem> other = mixedListing(4500);
        fixture.lister.finish(1, other);
        QVERIFY(QTest::qWaitFor([&] { return !state.loading() && state.allItems().size() == 4500; }));
        QVERIFY(!state.isResorting());
        resorts.finish(0);
        expected = ListingArranger::sorted(other, bySize, true);
    }
    // Created only after the wanted order is in place, so any signal counted from here on would
    // come from a late result changing the items again.
    QSignalSpy itemsSpy(&state, &BrowserState::itemsChanged);
    deliverResults();
    QCOMPARE(itemsSpy.count(), 0);
    QVERIFY(!state.isResorting());
    QCOMPARE(itemNames(state.items()), itemNames(expected));
    checkPaneInvariants(state);
}

// The tests need an event loop but no windows, so a core application is enough. The moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestBrowserArrangement)
#include "tst_browserarrangement.moc"
