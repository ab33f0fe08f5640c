/*
 * Follows a search from the pane's query to the result list it shows, or to nothing when the pane
 * has moved on. FakeSearch stands in for the file search and the slower walk over names: it
 * records the arguments and hands back a future whose promise the test keeps. The test thus
 * decides when each answer arrives and in which order. The fake is installed into the services
 * before the BrowserState is built, then search() is called, a promise is finished, and the test
 * waits for the event loop to deliver the outcome.
 */
#include "BrowserTestSupport.h"

#include <QDir>
#include <QTest>
#include <QUuid>

namespace {

// File searches and name walks a test finishes by hand.
struct FakeSearch
{
    struct Call
    {
        QString query;
        QString folder;
        int limit = 0;
        std::shared_ptr<QPromise<QStringList>> promise;
    };
    // The lambda in install() fills the fields by position, so their order here must match the
    // list it appends. The same holds for Call.
    struct Walk
    {
        QStringList words;
        QStringList roots;
        double seconds = 0;
        int maxResults = 0;
        bool foldersOnly = false;
        int depth = 0;
        std::shared_ptr<QPromise<QStringList>> promise;
    };
    QList<Call> searches;
    QList<Walk> walks;

    // Both lambdas hold this pointer, so the fake must outlive every state that can call them. The
    // tests declare it before the state for that reason.
    void install(BrowserServices &services)
    {
        services.searchFiles = [this](const QString &query, const QString &folder, int limit) {
            auto promise = std::make_shared<QPromise<QStringList>>();
            // Marks the future as running, so the pane sees work under way until the test calls
            // finish().
            promise->start();
            searches.append({query, folder, limit, promise});
            return promise->future();
        };
        services.findByName = [this](const QStringList &words, const QStringList &roots, double seconds, int max,
                                     bool foldersOnly, int depth) {
            auto promise = std::make_shared<QPromise<QStringList>>();
            promise->start();
            walks.append({words, roots, seconds, max, foldersOnly, depth, promise});
            return promise->future();
        };
    }
    static void finish(const std::shared_ptr<QPromise<QStringList>> &promise, const QStringList &paths)
    {
        // A cancelled future takes no more results, but it still has to be finished so that anyone
        // watching it sees the end.
        if (promise->future().isCanceled()) {
            promise->finish();
            return;
        }
        promise->addResult(paths);
        promise->finish();
    }
};

// Builds distinct paths: a count of 2 gives folder/hit0 and folder/hit1, and 0 gives an empty
// list.
QStringList hitPaths(const QString &folder, int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths.append(folder + QStringLiteral("/hit") + QString::number(i));
    return paths;
}

} // namespace

class TestBrowserSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fewHitsAddTheNameWalk_data();
    void fewHitsAddTheNameWalk();
    void titleAndTrimming_data();
    void titleAndTrimming();
    void staleSearchIsDropped();
    void goingBackDropsTheSearch();
    void resultListSearchesHome();
    void aListCutAtTheLimitSaysFirst_data();
    void aListCutAtTheLimitSaysFirst();
};

// The rows sit on both sides of the threshold: below 20 hits the names are walked as well, from 20
// on the hits are shown as they are.
void TestBrowserSearch::fewHitsAddTheNameWalk_data()
{
    QTest::addColumn<int>("found");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("walks");
    QTest::newRow("19 hits walk the names") << 19 << "budget" << true;
    QTest::newRow("20 hits show at once") << 20 << "budget" << false;
    QTest::newRow("no hits walk the names") << 0 << "budget" << true;
    // Three hits are few enough for a walk, but "***" leaves no word to look for, so the hits are
    // shown alone.
    QTest::newRow("punctuation has no words to walk for") << 3 << "***" << false;
}

void TestBrowserSearch::fewHitsAddTheNameWalk()
{
    QFETCH(int, found);
    QFETCH(QString, query);
    QFETCH(bool, walks);

    PaneFixture fixture;
    FakeSearch fake;
    BrowserServices services = fixture.services();
    fake.install(services);
    const QString folder = QStringLiteral("/data/Documents");
    BrowserState state(folder, services);
    state.search(query);
    checkPaneInvariants(state);
    // Compared without waiting: search() has to start the file search before it returns.
    QCOMPARE(fake.searches.size(), 1);
    QCOMPARE(fake.searches[0].folder, folder);
    QCOMPARE(fake.searches[0].limit, 500);
    const QStringList hits = hitPaths(folder, found);
    FakeSearch::finish(fake.searches[0].promise, hits);

    QStringList expected = hits;
    if (walks) {
        // The walk starts only once the file search's answer has come through the event loop,
        // hence the wait.
        QTRY_COMPARE(fake.walks.size(), 1);
        const FakeSearch::Walk &walk = fake.walks[0];
        QCOMPARE(walk.words, QStringList{query});
        QCOMPARE(walk.roots, QStringList{folder});
        QCOMPARE(walk.seconds, 3.0);
        QCOMPARE(walk.maxResults, 200);
        QCOMPARE(walk.foldersOnly, false);
        QCOMPARE(walk.depth, 6);
        // One name hit is a search hit spelled differently; it is listed once.
        QStringList named{folder + QStringLiteral("/./hit0"), folder + QStringLiteral("/budget.ods")};
        // With no hits, "./hit0" would repeat nothing and would be listed as a find of its own, so
        // it is taken out for that row.
        if (found == 0)
            named.removeFirst();
        FakeSearch::finish(walk.promise, named);
        // Name finds follow the search hits. With 19 hits the list ends up with 20 paths,
        // budget.ods last.
        expected.append(folder + QStringLiteral("/budget.ods"));
    }
    QTRY_VERIFY(state.location().isResults());
    checkPaneInvariants(state);
    QCOMPARE(state.location().paths(), expected);
    QCOMPARE(state.searchingTitle(), std::nullopt);
    QVERIFY(!state.isSearching());
    // A walk that must not happen can only be ruled out after pending work has had its turn.
    if (!walks) {
        waitForPendingWork();
        QVERIFY(fake.walks.isEmpty());
    }
}

void TestBrowserSearch::titleAndTrimming_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("title"); // empty: no search starts
    QTest::newRow("plain") << "budget" << "“budget” in Documents";
    QTest::newRow("leading tab, trailing space") << "\tbudget " << "“budget” in Documents";
    // Spaces and tabs at the ends are cut off, but a line break is kept and even shows up in the
    // title.
    QTest::newRow("trailing line break stays") << "budget\n" << "“budget\n” in Documents";
    QTest::newRow("only spaces") << "  \t " << QString();
}

void TestBrowserSearch::titleAndTrimming()
{
    QFETCH(QString, query);
    QFETCH(QString, title);
    PaneFixture fixture;
    FakeSearch fake;
    BrowserServices services = fixture.services();
    fake.install(services);
    BrowserState state(QStringLiteral("/data/Documents"), services);
    // The mail account shows whether a search really began: starting one leaves mail mode, while a
    // query of nothing but blanks changes nothing.
    state.setMailAccount(QUuid::createUuid());
    state.search(query);
    checkPaneInvariants(state);
    if (title.isEmpty()) {
        QVERIFY(fake.searches.isEmpty());
        QVERIFY(state.mailAccount());
        return;
    }
    // The promise is left unfinished on purpose of the check: the title and loading() describe a
    // search that is still running.
    QCOMPARE(state.searchingTitle(), std::optional<QString>(title));
    QVERIFY(state.loading());
    QVERIFY(!state.mailAccount());
}

void TestBrowserSearch::staleSearchIsDropped()
{
    PaneFixture fixture;
    FakeSearch fake;
    BrowserServices services = fixture.services();
    fake.install(services);
    const QString folder = QStringLiteral("/data/Documents");
    BrowserState state(folder, services);
    state.search(QStringLiteral("first"));
    state.search(QStringLiteral("second"));
    checkPaneInvariants(state);
    QCOMPARE(fake.searches.size(), 2);
    // Starting the second search cancels the first one's future straight away, before either has
    // answered.
    QVERIFY(fake.searches[0].promise->future().isCanceled());

    // The newer search answers first, the older one last.
    FakeSearch::finish(fake.searches[1].promise, hitPaths(folder, 25));
    QTRY_VERIFY(state.location().isResults());
    checkPaneInvariants(state);
    QCOMPARE(state.location().title(), QStringLiteral("“second” in Documents"));
    // Written out because finish() would leave the paths out for a cancelled future. Here the late
    // answer is offered all the same and must not replace the newer list.
    fake.searches[0].promise->addResult(hitPaths(QStringLiteral("/stale"), 25));
    fake.searches[0].promise->finish();
    waitForPendingWork();
    QCOMPARE(state.location().title(), QStringLiteral("“second” in Documents"));
    // One entry, the folder the search began in. A list shown for the first search would have
    // added another.
    QCOMPARE(state.back().size(), 1);
}

void TestBrowserSearch::goingBackDropsTheSearch()
{
    PaneFixture fixture;
    FakeSearch fake;
    BrowserServices services = fixture.services();
    fake.install(services);
    const QString folder = QStringLiteral("/data/Documents");
    BrowserState state(folder, services);
    state.goTo(QStringLiteral("/data/Other"));
    state.search(QStringLiteral("budget"));
    checkPaneInvariants(state);
    // Two hits are below the threshold, so the search goes on to its second stage and is still
    // open when the pane moves.
    FakeSearch::finish(fake.searches[0].promise, hitPaths(folder, 2));
    QTRY_COMPARE(fake.walks.size(), 1);
    checkPaneInvariants(state);

    // Does both things in one call: it drops the running search and goes back from /data/Other to
    // the first folder.
    state.goBack();
    checkPaneInvariants(state);
    QCOMPARE(state.searchingTitle(), std::nullopt);
    QCOMPARE(state.location().folderPath(), folder);
    // The slow name walk ends after the pane moved: nothing is shown.
    FakeSearch::finish(fake.walks[0].promise, {folder + QStringLiteral("/budget.ods")});
    waitForPendingWork();
    QVERIFY(state.location().isFolder());
    QCOMPARE(state.location().folderPath(), folder);
    // Only /data/Other is in forward; the dropped search leaves no entry in the history.
    QCOMPARE(state.forward().size(), 1);
}

// A result list has no folder to search in, so the home folder takes its place, both in the call
// and in the title.
void TestBrowserSearch::resultListSearchesHome()
{
    PaneFixture fixture;
    FakeSearch fake;
    BrowserServices services = fixture.services();
    fake.install(services);
    BrowserState state(QStringLiteral("/data/Documents"), services);
    state.showResults(QStringLiteral("hits"), {QStringLiteral("/data/x")});
    state.search(QStringLiteral("budget"));
    checkPaneInvariants(state);
    QCOMPARE(fake.searches[0].folder, QDir::homePath());
    QCOMPARE(state.searchingTitle(), std::optional<QString>(QStringLiteral("“budget” in ")
                                                            + locationDisplayName(QDir::homePath())));
}

void TestBrowserSearch::aListCutAtTheLimitSaysFirst_data()
{
    QTest::addColumn<int>("found");
    QTest::addColumn<bool>("stopped");
    // 499 and 500 lie on either side of the limit passed to the file search. Reaching it exactly
    // already counts as stopped.
    QTest::newRow("fewer than the limit: all of them") << 499 << false;
    // The search stopped at 500 of perhaps thousands: the list holds the first 500.
    QTest::newRow("the limit reached: the first ones") << 500 << true;
}

void TestBrowserSearch::aListCutAtTheLimitSaysFirst()
{
    QFETCH(int, found);
    QFETCH(bool, stopped);
    PaneFixture fixture;
    FakeSearch fake;
    BrowserServices services = fixture.services();
    fake.install(services);
    const QString folder = QStringLiteral("/data/Documents");
    BrowserState state(folder, services);
    state.search(QStringLiteral("report"));
    QCOMPARE(fake.searches.size(), 1);
    // Both counts are well above 20, so no name walk has to be finished before the list appears.
    FakeSearch::finish(fake.searches[0].promise, hitPaths(folder, found));
    QTRY_VERIFY(state.location().isResults());
    QCOMPARE(state.location().stoppedAtLimit(), stopped);
    QCOMPARE(state.location().paths().size(), found);
}

QTEST_GUILESS_MAIN(TestBrowserSearch)
#include "tst_browsersearch.moc"
