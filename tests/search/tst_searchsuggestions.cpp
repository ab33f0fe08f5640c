// The rows under the search field: what is suggested for what is typed, and how the list keeps
// the volume cache fresh while it is on screen.
#include "browser/BrowserTestSupport.h"
#include "platform/MountWatcher.h"
#include "search/SearchSuggestions.h"
#include "core/VolumeCache.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <mutex>

namespace {

const VolumeInfo computer{"/", "Computer", 100'000'000'000, 500'000'000'000, true, false};
const VolumeInfo t7{"/media/al/T7", "T7", 1'000'000'000, 2'000'000'000, false, true};

FileItem item(const QString &name, bool folder = false, bool package = false)
{
    FileItem file;
    file.setPath(QStringLiteral("/home/al/") + name);
    file.name = name;
    file.isDirectory = folder;
    file.isPackage = package;
    return file;
}

// "symbol | text | completion", one line a row.
QStringList described(const QList<SuggestionRow> &rows)
{
    QStringList lines;
    for (const SuggestionRow &row : rows)
        lines.append(row.symbol + QStringLiteral(" | ") + row.text + QStringLiteral(" | ") + row.completion);
    return lines;
}

const QString ask = QStringLiteral("velto-sparkles");
const QString match = QStringLiteral("edit-find");
const QString disk = QStringLiteral("system-search");
const QString recent = QStringLiteral("document-open-recent");

// A row whose completion equals its text leaves the third argument out. The test is isNull, so an
// empty but non-null string would be kept as the completion.
QString line(const QString &symbol, const QString &text, const QString &completion = {})
{
    return symbol + QStringLiteral(" | ") + text + QStringLiteral(" | ") + (completion.isNull() ? text : completion);
}

QString diskSearch(const QString &q)
{
    return line(disk, QStringLiteral("Search files for \u201C") + q + QStringLiteral("\u201D"), QStringLiteral("search: ") + q);
}

QString askRow(const QString &q)
{
    return line(ask, QStringLiteral("Ask Velto: ") + q, QStringLiteral("? ") + q);
}

} // namespace

// Lets a SuggestionInput travel through QVariant in a column of the test table. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(SuggestionInput)

class TestSearchSuggestions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rows_data();
    void rows();
    void matchingSuggestions_data();
    void matchingSuggestions();
    void refreshesWhileShownAndOnMounts();
    void followsThePane();
};

void TestSearchSuggestions::rows_data()
{
    QTest::addColumn<QString>("typed");
    // Each input gives the stored queries, the cached volumes, the pane's items and whether
    // something is selected, in that order.
    QTest::addColumn<SuggestionInput>("input");
    QTest::addColumn<QStringList>("expected");

    // Five queries are stored so that the cap of four shows: "fifth query" must not appear.
    const QStringList stored{"q4 invoices", "Budget 2026", "tax return", "holiday photos", "fifth query"};
    const QString selected = QStringLiteral("What's in the selected files?");

    QTest::newRow("empty field: four stored queries, then four example questions")
        << QString() << SuggestionInput{stored, {}, {}, false}
        << QStringList{line(recent, "q4 invoices"), line(recent, "Budget 2026"), line(recent, "tax return"),
                       line(recent, "holiday photos"), line(ask, "What's taking up space in this folder?"),
                       line(ask, "How many files are in this folder?"), line(ask, "Which files did I download today?"),
                       line(ask, "Find PDFs from this week")};
    // Having just one stored query does not make room for more examples: the two groups have
    // separate limits, so four examples are expected here as well.
    QTest::newRow("only spaces and tabs count as empty")
        << QStringLiteral("  \t ") << SuggestionInput{{"tax return"}, {}, {}, false}
        << QStringList{line(recent, "tax return"), line(ask, "What's taking up space in this folder?"),
                       line(ask, "How many files are in this folder?"), line(ask, "Which files did I download today?"),
                       line(ask, "Find PDFs from this week")};
    // The four example places are shared: two volume questions push out the last two general ones.
    // With a selection, in the next row, its question takes one more place and a single general
    // example is left.
    QTest::newRow("cached volumes come first among the example questions")
        << QString() << SuggestionInput{{}, {computer, t7}, {}, false}
        << QStringList{line(ask, "How much space is left on Computer?"), line(ask, "How much space is left on T7?"),
                       line(ask, "What's taking up space in this folder?"), line(ask, "How many files are in this folder?")};
    QTest::newRow("a selection puts its question first, before the volumes")
        << QString() << SuggestionInput{{}, {computer, t7}, {}, true}
        << QStringList{line(ask, selected), line(ask, "How much space is left on Computer?"),
                       line(ask, "How much space is left on T7?"), line(ask, "What's taking up space in this folder?")};
    // Stored queries, a volume and an item are all on offer, so the empty result comes from the
    // missing query and not from a lack of data. A prefix alone does not count as an empty field.
    QTest::newRow("a question mark alone gives nothing") << QStringLiteral("?") << SuggestionInput{stored, {computer}, {item("a")}, false}
                                                          << QStringList{};
    QTest::newRow("ai: alone gives nothing") << QStringLiteral("AI:  ") << SuggestionInput{stored, {computer}, {item("a")}, false}
                                              << QStringList{};
    QTest::newRow("one word that is no question: no ask row")
        << QStringLiteral("invoices") << SuggestionInput{{}, {}, {}, false}
        << QStringList{line(match, "Find my recent invoices"), diskSearch("invoices")};
    QTest::newRow("two words get the ask row")
        << QStringLiteral("q4 invoices") << SuggestionInput{{}, {}, {}, false}
        << QStringList{askRow("q4 invoices"), diskSearch("q4 invoices")};
    QTest::newRow("spotlight: without a space") << QStringLiteral("Spotlight:report") << SuggestionInput{}
                                                << QStringList{diskSearch("report")};
    QTest::newRow("spotlight: with a space") << QStringLiteral("spotlight: report") << SuggestionInput{}
                                             << QStringList{diskSearch("report")};
    QTest::newRow("search: as the field shows it") << QStringLiteral("Search: report") << SuggestionInput{}
                                                   << QStringList{diskSearch("report")};
    // Measured volumes come first, then the ask row, the matching questions and the file search.
    // The volume rows complete to the typed question, not to their own text. A matching question
    // about a volume has the removable drive symbol even for Computer, whose measured row has the
    // hard disk one.
    QTest::newRow("a space question lists the volumes it speaks of, completing to the question")
        << QStringLiteral("how much space is left?") << SuggestionInput{{}, {computer, t7}, {}, false}
        << QStringList{line("drive-harddisk", "Computer: 100 GB free of 500 GB", "how much space is left?"),
                       line("drive-removable-media", "T7: 1 GB free of 2 GB", "how much space is left?"),
                       askRow("how much space is left?"), line("drive-removable-media", "How much space is left on Computer?"),
                       line("drive-removable-media", "How much space is left on T7?"), diskSearch("how much space is left?")};
    QTest::newRow("a matched volume question shows the drive symbol")
        << QStringLiteral("space left on t7") << SuggestionInput{{}, {computer, t7}, {}, false}
        << QStringList{line("drive-removable-media", "T7: 1 GB free of 2 GB", "space left on t7"), askRow("space left on t7"),
                       line("drive-removable-media", "How much space is left on T7?"), diskSearch("space left on t7")};
    // notes.txt does not hold the text, and report 4.pdf would be the fourth match, so both are
    // missing. Old REPORTS is a folder and a package at once, and the package flag decides its
    // symbol.
    QTest::newRow("items: the first three whose names hold the text, any case; a package is a document")
        << QStringLiteral("Report")
        << SuggestionInput{{}, {}, {item("notes.txt"), item("report 1", true), item("Old REPORTS", true, true),
                                    item("report.pdf"), item("report 4.pdf")}, false}
        << QStringList{line("folder", "report 1"), line("text-x-generic", "Old REPORTS"), line("text-x-generic", "report.pdf"), diskSearch("Report")};
    // The prefix is removed before the names are compared and before the disk search row is built.
    // A single word gives no ask row even with the question mark typed.
    QTest::newRow("after a question mark the items are looked for by the query")
        << QStringLiteral("? budget") << SuggestionInput{{}, {}, {item("Budget.ods"), item("plan.ods")}, false}
        << QStringList{line("text-x-generic", "Budget.ods"), diskSearch("budget")};
}

void TestSearchSuggestions::rows()
{
    QFETCH(QString, typed);
    QFETCH(SuggestionInput, input);
    QFETCH(QStringList, expected);
    const QStringList actual = described(SearchSuggestions::rowsFor(typed, input));
    if (actual != expected) // a different length is reported without the rows
        qWarning() << actual;
    QCOMPARE(actual, expected);
}

// Candidates are the stored queries followed by the built-in example questions, which is why a row
// with nothing stored can still expect a result.
void TestSearchSuggestions::matchingSuggestions_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("the last word still being typed begins a word")
        << QStringLiteral("find pdf") << QStringList() << QStringList{"Find PDFs from this week"};
    // "screnshots" lacks one e, which is forgiven. "fnd" in the next row also lacks one letter but
    // has only three, so it must not match.
    QTest::newRow("one slip in a word of four or more letters")
        << QStringLiteral("screnshots today") << QStringList() << QStringList{"Find screenshots from today"};
    QTest::newRow("a short word must be spelt right") << QStringLiteral("fnd screenshots") << QStringList() << QStringList();
    QTest::newRow("words are matched in the typed order")
        << QStringLiteral("today screenshots") << QStringList() << QStringList();
    QTest::newRow("one word of the candidate serves one typed word")
        << QStringLiteral("find find") << QStringList() << QStringList();
    QTest::newRow("the typed text itself is not suggested again, case aside")
        << QStringLiteral("tax return") << QStringList{"Tax Return", "tax return 2025"} << QStringList{"tax return 2025"};
    // The two spellings differ by case alone and count as one candidate; the stored one comes
    // first and is the one kept.
    QTest::newRow("a stored case variant of an example question comes once, as stored")
        << QStringLiteral("find my") << QStringList{"find my recent invoices"} << QStringList{"find my recent invoices"};
    QTest::newRow("accents and case are folded on both sides")
        << QStringLiteral("CAFE") << QStringList{"Café receipts"} << QStringList{"Café receipts"};
    // The three stored queries leave two places, filled in list order by questions with "folder"
    // and "files" in them. "Find PDFs from this week" would match as well but is cut off.
    QTest::newRow("at most five") << QStringLiteral("f")
                                  << QStringList{"f1", "f2", "f3"}
                                  << QStringList{"f1", "f2", "f3", "What's taking up space in this folder?",
                                                 "How many files are in this folder?"};
    QTest::newRow("nothing for text without words") << QStringLiteral("?!") << QStringList{"anything"} << QStringList();
}

void TestSearchSuggestions::matchingSuggestions()
{
    QFETCH(QString, query);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, expected);
    QCOMPARE(SearchSuggestions::matchingSuggestions(query, SuggestionInput{stored, {}, {}, false}), expected);
}

// The list measures the volumes when it comes on screen and after each mount while it stays
// there; the rows follow the new list. Once it is gone a mount measures nothing.
void TestSearchSuggestions::refreshesWhileShownAndOnMounts()
{
    PaneFixture pane;
    QTemporaryDir root;
    BrowserState state(root.path(), pane.services());
    // The cache may call the function below on a pool thread while the test adds a mount, so the
    // list is guarded and the counter is atomic. All three are declared before the cache, whose
    // function refers to them, and so outlive it.
    std::mutex lock;
    QList<VolumeInfo> mounted{computer};
    std::atomic<int> measured{0};
    Insights::VolumeCache cache([&] {
        ++measured;
        std::lock_guard guard(lock);
        return mounted;
    });
    // An ordinary file plays the part of the mount table: rewriting it with other content is what
    // makes the watcher report a change. It is written before the watcher is built on it.
    const QString table = pane.dir.filePath(QStringLiteral("mountinfo"));
    writeFile(table, "1\n");
    MountWatcher mounts(table);
    SearchSuggestions suggestions(state, cache, &mounts);
    QCOMPARE(measured.load(), 0);
    QVERIFY(suggestions.rows().isEmpty()); // nothing is built while hidden

    const auto asksAbout = [&](const QString &name) {
        return suggestions.rows().contains(
            SuggestionRow{QStringLiteral("How much space is left on ") + name + QLatin1Char('?'), QStringLiteral("velto-sparkles"),
                          QStringLiteral("How much space is left on ") + name + QLatin1Char('?'),
                          QStringLiteral("How much space is left on ") + name + QLatin1Char('?')});
    };
    suggestions.setShown(true);
    QTRY_VERIFY(asksAbout(QStringLiteral("Computer")));
    QCOMPARE(measured.load(), 1);

    {
        // The inner block gives the lock back before the table changes. Held any longer, it would
        // block the measuring function and T7 would never appear.
        std::lock_guard guard(lock);
        mounted.append(t7);
    }
    writeFile(table, "1\n2\n");
    QTRY_VERIFY(asksAbout(QStringLiteral("T7")));
    QCOMPARE(measured.load(), 2);

    suggestions.setShown(false);
    // The spy proves that the watcher did report the change, and waitForDone lets a measurement
    // already queued finish. Without both, the count could be read too early and the check would
    // pass for nothing.
    QSignalSpy changed(&mounts, &MountWatcher::changed);
    writeFile(table, "1\n");
    QVERIFY(changed.wait());
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(measured.load(), 2);

    // Coming back on screen measures again.
    suggestions.setShown(true);
    // The counter goes up when a measurement begins, before its result is stored, so the wait is
    // on the cache's version, expected at 3 after the third measurement.
    QTRY_COMPARE(cache.version(), 3);
    QCOMPARE(measured.load(), 3);
}

// While shown, the rows follow the field's text and the selection of the pane they serve.
void TestSearchSuggestions::followsThePane()
{
    PaneFixture pane;
    QTemporaryDir root;
    pane.settings->setStringList(QStringLiteral("recentQueries"), {"tax return"});
    BrowserState state(root.path(), pane.services());
    // With no volumes in the cache, no volume question can shift the row positions tested below.
    Insights::VolumeCache cache([] { return QList<VolumeInfo>(); });
    SearchSuggestions suggestions(state, cache, nullptr);
    QSignalSpy changes(&suggestions, &SearchSuggestions::rowsChanged);
    suggestions.setShown(true);
    // Read without waiting: setShown must have built the rows by the time it returns.
    QCOMPARE(suggestions.rows().first().text, QStringLiteral("tax return"));

    state.setFilter(QStringLiteral("q4 invoices"));
    QCOMPARE(described(suggestions.rows()), (QStringList{askRow("q4 invoices"), diskSearch("q4 invoices")}));
    state.setFilter(QString());
    // The filter is cleared first, as the selection's question belongs to the list for an empty
    // field. It stands at index 1, after the one stored query.
    state.setSelection({root.filePath(QStringLiteral("a"))});
    QCOMPARE(suggestions.rows().at(1).text, QStringLiteral("What's in the selected files?"));
    // A lower bound and not an exact number: showing the list, typing, clearing the field and
    // selecting each change the rows.
    QVERIFY(changes.size() >= 3);

    // Hidden, it builds nothing and says nothing.
    suggestions.setShown(false);
    // Taken after hiding, so a signal sent by setShown(false) itself would not count against the
    // check.
    const qsizetype before = changes.size();
    state.setFilter(QStringLiteral("other"));
    QCOMPARE(changes.size(), before);
}

QTEST_GUILESS_MAIN(TestSearchSuggestions)
#include "tst_searchsuggestions.moc"
