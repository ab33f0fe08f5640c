// Return in the window's search field: which texts search, which ask, and what each leaves
// in the field and among the recent queries.
#include "../browser/BrowserTestSupport.h"

#include "window/SearchSubmission.h"

#include <QPromise>
#include <QTest>

// Runs two data tables against the search field's logic. The first feeds typed text to
// routeSearch, which only decides, and compares the action, the remaining text and the prefix
// flag. The second feeds text to submitSearch, which acts on a BrowserState whose search and
// recent-query hooks are replaced by recorders. The action type is declared to Qt's meta-type
// system because the table stores it in a column of its own and QFETCH reads it back.
Q_DECLARE_METATYPE(SearchSubmission::Action)

class TestSearchSubmission : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void routes_data();
    void routes();
    void submitting_data();
    void submitting();
};

void TestSearchSubmission::routes_data()
{
    using A = SearchSubmission::Action;
    QTest::addColumn<QString>("typed");
    QTest::addColumn<A>("action");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("prefix");

    QTest::newRow("empty") << "" << A::nothing << "" << false;
    // Blank input is dropped after trimming, so both the action and the text come back empty.
    QTest::newRow("spaces and tabs only") << " \t  \t" << A::nothing << "" << false;
    QTest::newRow("search prefix") << "search: report" << A::search << "report" << true;
    QTest::newRow("search prefix in capitals, no space") << "SEARCH:report" << A::search << "report" << true;
    QTest::newRow("spotlight prefix in any case") << "  SpotLight:  q3 report \t" << A::search << "q3 report" << true;
    QTest::newRow("spotlight prefix alone") << "spotlight:" << A::search << "" << true;
    QTest::newRow("prefix wins over a question") << "search: what is this?" << A::search << "what is this?" << true;
    QTest::newRow("question mark prefix asks anything") << "?invoices" << A::ask << "invoices" << false;
    // Text after an ask prefix keeps its leading space, unlike text after a search prefix, which
    // is trimmed at both ends: "  SpotLight:  q3 report \t" gives "q3 report".
    QTest::newRow("ai prefix in capitals") << "AI: sort" << A::ask << " sort" << false;
    QTest::newRow("ends with a question mark") << "where is my cv?" << A::ask << "where is my cv?" << false;
    QTest::newRow("question word and three words") << "show large videos" << A::ask << "show large videos" << false;
    QTest::newRow("question word and two words") << "show videos" << A::search << "show videos" << false;
    // Without a prefix or question mark, this text is asked because the predicate passed in
    // routes() accepts it.
    QTest::newRow("free space answered here") << "space left on backup" << A::ask << "space left on backup" << false;
    QTest::newRow("anything else is searched") << "  report 2024 " << A::search << "report 2024" << false;
    QTest::newRow("a prefix inside the text is not one") << "annual search: x" << A::search << "annual search: x" << false;
    // Trimming takes spaces and tabs but leaves a line break, since that may be part of a name.
    QTest::newRow("a line break is kept") << "notes\n" << A::search << "notes\n" << false;
}

void TestSearchSubmission::routes()
{
    QFETCH(QString, typed);
    QFETCH(SearchSubmission::Action, action);
    QFETCH(QString, text);
    QFETCH(bool, prefix);
    const auto spaceAnswer = [](const QString &q) { return q.startsWith(QLatin1String("space left")); };
    const SearchSubmission route = routeSearch(typed, spaceAnswer);
    QCOMPARE(route.action, action);
    QCOMPARE(route.text, text);
    QCOMPARE(route.searchPrefix, prefix);
}

void TestSearchSubmission::submitting_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("searched");   // the search started, "" for none
    QTest::addColumn<QString>("asked");      // the card's question, "" for none
    QTest::addColumn<QString>("filterAfter");
    QTest::addColumn<QStringList>("remembered");

    QTest::newRow("search prefix empties the field and remembers")
        << "Search:  q3 report " << "q3 report" << "" << "" << QStringList{"q3 report"};
    QTest::newRow("plain text keeps the field, remembers nothing")
        << "report" << "report" << "" << "report" << QStringList();
    // An asked question also empties the field, and it must reach the recent queries exactly once.
    QTest::newRow("a question is asked and remembered by the pane")
        << "how big is this folder?" << "" << "how big is this folder?" << "" << QStringList{"how big is this folder?"};
    QTest::newRow("blank does nothing") << "  \t" << "" << "" << "  \t" << QStringList();
}

void TestSearchSubmission::submitting()
{
    QFETCH(QString, typed);
    QFETCH(QString, searched);
    QFETCH(QString, asked);
    QFETCH(QString, filterAfter);
    QFETCH(QStringList, remembered);

    PaneFixture fixture;
    BrowserServices services = fixture.services();
    QStringList searches;
    QList<std::shared_ptr<QPromise<QStringList>>> promises;
    // Each call records its query and returns a future that is started but not finished, so the
    // search stays pending. The list keeps the promises alive, because destroying an unfinished
    // QPromise cancels its future.
    services.searchFiles = [&](const QString &query, const QString &, int) {
        searches.append(query);
        promises.append(std::make_shared<QPromise<QStringList>>());
        promises.last()->start();
        return promises.last()->future();
    };
    auto offs = std::make_shared<PaneHandOffs>();
    QStringList recent;
    offs->rememberRecentQuery = [&recent](const QString &query) { recent.append(query); };
    services.handOffs = offs;
    BrowserState state(QStringLiteral("/data"), services);
    // The field holds the typed text before Return, so the later filter check can tell an emptied
    // field from an untouched one.
    state.setFilter(typed);

    submitSearch(state, typed);
    // An empty expectation means that no search was started at all, not one with an empty query.
    QCOMPARE(searches, searched.isEmpty() ? QStringList() : QStringList{searched});
    QCOMPARE(state.answerQuestion().value_or(QString()), asked);
    QCOMPARE(state.filter(), filterAfter);
    QCOMPARE(recent, remembered);
}

QTEST_GUILESS_MAIN(TestSearchSubmission)
#include "tst_searchsubmission.moc"
