/*
 * Runs searches over real files in temporary folders and compares the paths found with expected
 * lists. A shared tree is built once before the first test and is just read afterwards; tests that
 * need other shapes, locked folders or odd names build their own. Most checks go through search(),
 * which blocks until the result is there, and relative(), which sorts it, since hits arrive in no
 * fixed order. The last test works out its expected hits with a slow, independent walk over the
 * same files, handing state to the walk's callback through a global pointer.
 */
#include "core/SearchQuery.h"
#include "core/FileSearch.h"
#include "platform/Tags.h"
#include "platform/FileSystem.h"
#include "platform/FileNames.h"
#include "core/TextFolding.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file last modified and read `daysOld` days ago.
void writeAged(const QString &path, const QByteArray &content, int daysOld)
{
    writeFile(path, content);
    // The times are set after the content is written, because writing moves the modification time
    // to now. setFileTime needs an open file, and nothing is written through this handle, so
    // closing it leaves the times alone.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QDateTime when = QDateTime::currentDateTime().addDays(-daysOld);
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
    QVERIFY(file.setFileTime(when, QFileDevice::FileAccessTime));
}

// Each call gets a fresh flag that nobody sets, so a search ends by finishing or by reaching the
// limit.
QStringList search(const QString &query, const QStringList &roots, int limit = 100)
{
    CancellationFlag flag;
    return searchFiles(query, roots, limit, flag);
}

// Result paths relative to `root`, sorted (results come in the order found).
QStringList relative(const QStringList &paths, const QString &root)
{
    QStringList names;
    for (const QString &path : paths)
        names.append(QDir(root).relativeFilePath(path));
    names.sort();
    return names;
}

} // namespace

class TestFileSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void queries_data();
    void queries();
    void understoodAsExpression_data();
    void understoodAsExpression();
    void deepNestingReadsAsPlainWords_data();
    void deepNestingReadsAsPlainWords();
    void datesFarOutSaturate_data();
    void datesFarOutSaturate();
    void twoRootsGiveDistinctResults();
    void limitStopsTheSearch();
    void hiddenFoldersOnlyInsideAHiddenRoot();
    void loopsAndUnreadableFoldersDoNotStopTheWalk();
    void cancellingReturnsTheResultSoFar();
    void resultsArriveAsFound();
    void acceptedFormsAreListed();
    void contentTypeKeepsTheCaseOfTheExtension();
    void contentsFolding_data();
    void contentsFolding();
    void textFilesByContents_data();
    void textFilesByContents();
    void namesThatAreNoUtf8AreFoundAtTheirOwnPath();
    void wideFolderIsSearchedWholeAcrossBatches();
    void wordHitsEqualAFoldingOfEachWholeFile_data();
    void wordHitsEqualAFoldingOfEachWholeFile();

private:
    // Removes the shared tree when the test object is destroyed, so the tree lasts through all the
    // slots.
    QTemporaryDir m_dir;
    QString m_root;
    // True once all three tag writes have succeeded; rows that need tags are skipped otherwise.
    bool m_tagsWork = false;
};

// The fixture every query of the table runs against.
void TestFileSearch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_root = m_dir.path() + "/tree";
    // The size and age are picked for the table: over 4,000 bytes but under 100,000, and too old
    // for the seven-day rows.
    writeAged(m_root + "/Invoice-2024.pdf", QByteArray(5000, 'p'), 30);
    writeFile(m_root + "/notes/meeting.txt", "Quarterly résumé of the budget\n");
    writeAged(m_root + "/notes/Café menu.md", "coffee and cake\n", 10);
    writeFile(m_root + "/notes/big-invoice.log", QByteArray(200'000, 'x'));
    writeFile(m_root + "/notes/-draft plan.txt", "plain\n");
    writeFile(m_root + "/notes/ideas.txt", "a -draft plan for later\n");
    // The explicit length, 22 characters of text plus three bytes, keeps the NUL and what follows;
    // without it the array would end at the NUL and the file would be plain text.
    writeFile(m_root + "/data/blob.bin", QByteArray("quarterly but not text\0\x01\x02", 25));
    // At 1,100,010 bytes the file is over the size limit for reading contents, so its last word
    // must not be found, while its name and size still match.
    writeFile(m_root + "/data/huge.txt", QByteArray(1'100'000, 'q') + " quarterly");
    writeFile(m_root + "/photos/Screenshot from 2024-05-01.png", "png");
    writeAged(m_root + "/photos/holiday.jpg", QByteArray(3000, 'j'), 400);
    writeFile(m_root + "/.secret/invoice-old.pdf", "hidden");
    QDir().mkpath(m_root + "/Invoices");
    // An empty result means the write succeeded. The first failure stops the chain and leaves
    // later files untagged, which does no harm as the tag rows are then skipped.
    m_tagsWork = Tags::write(m_root + "/photos/holiday.jpg", {"Red", "Trip"}).isEmpty()
        && Tags::write(m_root + "/notes/meeting.txt", {"Work"}).isEmpty()
        && Tags::write(m_root + "/Invoice-2024.pdf", {"Red"}).isEmpty();
}

// Expected lists must stand in the order relative() sorts them, which goes by character code:
// "Invoice-2024.pdf" precedes "Invoices" because '-' is below 's', and capitals precede small
// letters.
void TestFileSearch::queries_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("needsTags");

    QTest::newRow("plain word in names, case ignored, folders too")
        << "invoice" << QStringList{"Invoice-2024.pdf", "Invoices", "notes/big-invoice.log"} << false;
    // The two words match in different places: "meeting" in the file's name and "budget" in its
    // text.
    QTest::newRow("every plain word must match, name or contents")
        << "meeting budget" << QStringList{"notes/meeting.txt"} << false;
    QTest::newRow("accents and case folded in contents")
        << "RESUME" << QStringList{"notes/meeting.txt"} << false;
    QTest::newRow("accents folded in names") << "cafe" << QStringList{"notes/Café menu.md"} << false;
    QTest::newRow("contents only of text files under 1 MB")
        << "quarterly" << QStringList{"notes/meeting.txt"} << false;
    QTest::newRow("a word that is nowhere") << "zebra" << QStringList{} << false;
    // The dash is part of the text looked for. One file has the phrase in its name, the other in
    // its contents.
    QTest::newRow("dash query: whole text in names or contents")
        << "-draft plan" << QStringList{"notes/-draft plan.txt", "notes/ideas.txt"} << false;
    QTest::newRow("dash query drops double quotes")
        << "-draft \"plan\"" << QStringList{"notes/-draft plan.txt", "notes/ideas.txt"} << false;
    QTest::newRow("name wildcard, case-insensitive")
        << "kMDItemFSName == \"*INVOICE*\"cd"
        << QStringList{"Invoice-2024.pdf", "Invoices", "notes/big-invoice.log"} << false;
    QTest::newRow("name wildcard is case-sensitive without c")
        << "kMDItemFSName == '*.TXT'" << QStringList{} << false;
    QTest::newRow("name pattern of the self test")
        << "kMDItemFSName == '*.txt'"
        << QStringList{"data/huge.txt", "notes/-draft plan.txt", "notes/ideas.txt", "notes/meeting.txt"} << false;
    QTest::newRow("display name with accents ignored")
        << "kMDItemDisplayName == 'cafe*'cd" << QStringList{"notes/Café menu.md"} << false;
    QTest::newRow("size greater than")
        << "kMDItemFSSize > 100000" << QStringList{"data/huge.txt", "notes/big-invoice.log"} << false;
    QTest::newRow("name and size")
        << "kMDItemFSName == \"*invoice*\"c && kMDItemFSSize > 4000"
        << QStringList{"Invoice-2024.pdf", "notes/big-invoice.log"} << false;
    // The files aged 10, 30 and 400 days fall out by date. The folders were made just now, so it
    // is the type condition that keeps them out.
    QTest::newRow("modified in the last 7 days, files only")
        << "kMDItemFSContentChangeDate >= $time.today(-7) && kMDItemContentTypeTree != public.folder"
        << QStringList{"data/blob.bin", "data/huge.txt", "notes/-draft plan.txt", "notes/big-invoice.log",
                       "notes/ideas.txt", "notes/meeting.txt", "photos/Screenshot from 2024-05-01.png"} << false;
    // Early in January, files aged 10 and 30 days also lie before the start of this year; the
    // second condition keeps them out whatever the day the test runs.
    QTest::newRow("older than a year")
        << "kMDItemFSContentChangeDate < $time.this_year(-0) && kMDItemFSContentChangeDate < $time.today(-365)"
        << QStringList{"photos/holiday.jpg"} << false;
    // The contents written to these two files are no image data, so the type has to come from
    // their names.
    QTest::newRow("content type tree: images")
        << "kMDItemContentTypeTree == \"public.image\""
        << QStringList{"photos/Screenshot from 2024-05-01.png", "photos/holiday.jpg"} << false;
    QTest::newRow("exact content type") << "kMDItemContentType == com.adobe.pdf" << QStringList{"Invoice-2024.pdf"} << false;
    QTest::newRow("MIME type with a wildcard") << "kMDItemContentType == 'image/*'"
        << QStringList{"photos/Screenshot from 2024-05-01.png", "photos/holiday.jpg"} << false;
    QTest::newRow("contents expression") << "kMDItemTextContent == \"*CAKE*\"cd"
        << QStringList{"notes/Café menu.md"} << false;
    QTest::newRow("screenshots") << "kMDItemIsScreenCapture == 1"
        << QStringList{"photos/Screenshot from 2024-05-01.png"} << false;
    QTest::newRow("tag Red") << "kMDItemUserTags == 'Red'"
        << QStringList{"Invoice-2024.pdf", "photos/holiday.jpg"} << true;
    // The log passes on its recent date. Invoice-2024.pdf, 30 days old, and holiday.jpg, 400 days
    // old and 3,000 bytes, get in through their tag instead.
    QTest::newRow("name wildcard, size, last 7 days or tag Red")
        << "kMDItemFSName == \"*i*\"c && kMDItemFSSize > 1000 && (kMDItemFSContentChangeDate >= $time.today(-7) || kMDItemUserTags == Red)"
        << QStringList{"Invoice-2024.pdf", "notes/big-invoice.log", "photos/holiday.jpg"} << true;
    QTest::newRow("tag with wildcard and no tag")
        << "kMDItemUserTags == 'w*'c" << QStringList{"notes/meeting.txt"} << true;
    QTest::newRow("unknown attribute is searched as plain words")
        << "kMDItemAuthors == 'Ann'" << QStringList{} << false;
    QTest::newRow("a path in a name pattern reaches nothing outside")
        << "kMDItemFSName == '../../*'" << QStringList{} << false;
    QTest::newRow("an empty query finds nothing") << "   " << QStringList{} << false;
}

void TestFileSearch::queries()
{
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    QFETCH(bool, needsTags);
    // Tags need a file system with user attributes, so just the rows that use them are skipped and
    // the others still run.
    if (needsTags && !m_tagsWork)
        QSKIP("this file system keeps no user attributes");
    QCOMPARE(relative(search(query, {m_root}), m_root), expected);
}

// A query that does not parse completely is not an error: it is read as plain words, and
// isExpression() tells the two outcomes apart.
void TestFileSearch::understoodAsExpression_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("expression");
    QTest::newRow("large files") << "kMDItemFSSize > 500000000" << true;
    QTest::newRow("recents") << "kMDItemLastUsedDate >= $time.today(-7) && kMDItemContentTypeTree != public.folder" << true;
    QTest::newRow("PDFs this month")
        << "kMDItemContentType == com.adobe.pdf && kMDItemFSContentChangeDate >= $time.today(-30)" << true;
    QTest::newRow("tagged") << "kMDItemUserTags == 'Purple'" << true;
    QTest::newRow("iso date") << "kMDItemFSCreationDate > $time.iso(2024-05-01)" << true;
    // The leading dash decides how the query is read; the kMDItem term further on does not turn it
    // into an expression.
    QTest::newRow("dash query with kMD is an expression")
        << "-x || kMDItemFSName == 'a'" << false;
    QTest::newRow("unclosed quote") << "kMDItemFSName == \"abc" << false;
    // An identifier that cannot be mapped to a type turns down the whole query, not just this one
    // comparison.
    QTest::newRow("unknown type identifier") << "kMDItemContentTypeTree == com.example.thing" << false;
    QTest::newRow("size compared with text") << "kMDItemFSSize > big" << false;
    // The valid comparison in front is not kept on its own when the operator after it has no
    // right-hand side.
    QTest::newRow("trailing operator") << "kMDItemFSSize > 5 &&" << false;
    QTest::newRow("plain words") << "holiday photos" << false;
}

void TestFileSearch::understoodAsExpression()
{
    QFETCH(QString, query);
    QFETCH(bool, expression);
    QCOMPARE(SearchQuery::parse(query).isExpression(), expression);
}

void TestFileSearch::deepNestingReadsAsPlainWords_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("expression");
    const QString inner = QStringLiteral("kMDItemFSSize > 1");
    // The stated return type makes a real string of the sum. Where Qt's string builder is on, +
    // gives an object that refers to the temporaries, which would be gone after the return.
    auto parenthesised = [&](int depth) -> QString { return QString(depth, QLatin1Char('(')) + inner + QString(depth, QLatin1Char(')')); };
    auto negated = [&](int depth) -> QString { return QString(depth, QLatin1Char('!')) + inner; };
    // The limit is inclusive: maxDepth levels still parse and one more does not. The depth follows
    // the constant, but the row names spell out 64 and 65.
    QTest::newRow("64 parentheses deep") << parenthesised(SearchQuery::maxDepth) << true;
    QTest::newRow("65 parentheses deep") << parenthesised(SearchQuery::maxDepth + 1) << false;
    QTest::newRow("64 negations") << negated(SearchQuery::maxDepth) << true;
    QTest::newRow("65 negations") << negated(SearchQuery::maxDepth + 1) << false;
    // Either would overflow the stack of a parser without a limit.
    QTest::newRow("200,000 opening parentheses") << QString(200000, QLatin1Char('(')) + inner << false;
    QTest::newRow("200,000 negations") << negated(200000) << false;
}

void TestFileSearch::deepNestingReadsAsPlainWords()
{
    QFETCH(QString, query);
    QFETCH(bool, expression);
    const SearchQuery parsed = SearchQuery::parse(query);
    QCOMPARE(parsed.isExpression(), expression);
    QVERIFY(!parsed.isEmpty()); // plain words otherwise
}

// Adding either end of the qint64 range to a date overflows unless the result is clamped. Clamped,
// a limit far in the future lies after every file and one far in the past before every file, so a
// row matches everything or nothing.
void TestFileSearch::datesFarOutSaturate_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("everything"); // else nothing
    const QString date = QStringLiteral("kMDItemFSContentChangeDate");
    const QString most = QString::number(std::numeric_limits<qint64>::max());
    const QString least = QString::number(std::numeric_limits<qint64>::min());
    QTest::newRow("before now plus the most seconds") << date + " < $time.now(" + most + ")" << true;
    QTest::newRow("after now less the most seconds") << date + " > $time.now(" + least + ")" << true;
    QTest::newRow("after now plus the most seconds") << date + " > $time.now(" + most + ")" << false;
    QTest::newRow("before the most days from today") << date + " < $time.today(" + most + ")" << true;
    QTest::newRow("after the fewest days from today") << date + " > $time.today(" + least + ")" << true;
    // A week count has to be scaled to days before it is added, so here the multiplication can
    // overflow as well as the sum.
    QTest::newRow("before the most weeks from this week") << date + " < $time.this_week(" + most + ")" << true;
    QTest::newRow("after the fewest months from this month") << date + " > $time.this_month(" + least + ")" << true;
    QTest::newRow("after the most years from this year") << date + " > $time.this_year(" + most + ")" << false;
}

void TestFileSearch::datesFarOutSaturate()
{
    QFETCH(QString, query);
    QFETCH(bool, everything);
    // Checked first because a query read as plain words would find nothing, and the rows that
    // expect nothing would pass for the wrong reason.
    QVERIFY(SearchQuery::parse(query).isExpression());
    // Hits arrive in the order the walk threads find them, so compare them as sets.
    QStringList all = search(QStringLiteral("kMDItemFSContentChangeDate < $time.today(2)"), {m_root});
    // The baseline is whatever changed before the day after tomorrow. If it were empty, a row
    // expecting everything would pass by comparing two empty lists.
    QVERIFY(!all.isEmpty());
    QStringList hits = search(query, {m_root});
    all.sort();
    hits.sort();
    QCOMPARE(hits, everything ? all : QStringList());
}

void TestFileSearch::twoRootsGiveDistinctResults()
{
    // The second root lies inside the first: its files are found twice but listed once.
    const QStringList found = search("kMDItemFSName == '*.txt'", {m_root + "/notes", m_root + "/data", m_root + "/notes/"});
    // The first and third roots are one folder, written without and with a trailing slash, so
    // paths must take one form before repeats can be recognised.
    QCOMPARE(relative(found, m_root),
             QStringList({"data/huge.txt", "notes/-draft plan.txt", "notes/ideas.txt", "notes/meeting.txt"}));
    // A set drops repeats, so equal sizes mean that no path was listed twice.
    QCOMPARE(found.size(), QSet<QString>(found.begin(), found.end()).size());
}

void TestFileSearch::limitStopsTheSearch()
{
    QTemporaryDir dir;
    // The remainder spreads the files ten to a folder over five folders, so the limit has to hold
    // across folders and not just inside one.
    for (int i = 0; i < 50; ++i)
        writeFile(dir.path() + QStringLiteral("/d%1/match%2.txt").arg(i % 5).arg(i), "x");
    // Which two files are found depends on the walk, so just the number is checked.
    QCOMPARE(search("match", {dir.path()}, 2).size(), 2);
    // A limit of zero gives no results; it does not mean unlimited.
    QCOMPARE(search("match", {dir.path()}, 0).size(), 0);
    QCOMPARE(search("match", {dir.path()}, 1000).size(), 50);
}

void TestFileSearch::hiddenFoldersOnlyInsideAHiddenRoot()
{
    // The name would match, but a walk that starts outside does not enter the hidden folder. Named
    // as the root itself, the same folder is searched.
    QCOMPARE(search("invoice-old", {m_root}), QStringList());
    QCOMPARE(relative(search("invoice-old", {m_root + "/.secret"}), m_root), QStringList{".secret/invoice-old.pdf"});
}

void TestFileSearch::loopsAndUnreadableFoldersDoNotStopTheWalk()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    writeFile(r + "/a/found-1.txt", "x");
    writeFile(r + "/b/locked/found-hidden.txt", "x");
    writeFile(r + "/c/found-2.txt", "x");
    // This link points back at the root, so a walk that followed links would go round through
    // a/loop again and again.
    QVERIFY(symlink(QFile::encodeName(r).constData(), QFile::encodeName(r + "/a/loop").constData()) == 0);
    // The target is relative to the folder holding the link. Following it would list found-2.txt a
    // second time, under b/to-c.
    QVERIFY(symlink("../c", QFile::encodeName(r + "/b/to-c").constData()) == 0);
    // Permission bits do not hold back the superuser, so under that account the folder stays
    // readable and its file is expected among the hits.
    const bool canLock = geteuid() != 0;
    if (canLock)
        QVERIFY(QFile::setPermissions(r + "/b/locked", QFileDevice::Permissions()));
    const QStringList found = relative(search("found", {r}), r);
    // Permissions come back before the comparisons, because a failing QCOMPARE returns at once and
    // the temporary folder could then not be emptied.
    QFile::setPermissions(r + "/b/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (canLock)
        QCOMPARE(found, QStringList({"a/found-1.txt", "c/found-2.txt"}));
    else
        QCOMPARE(found, QStringList({"a/found-1.txt", "b/locked/found-hidden.txt", "c/found-2.txt"}));
    // The link is a result by its own name, never a way in.
    QCOMPARE(relative(search("loop", {r}), r), QStringList{"a/loop"});
}

void TestFileSearch::cancellingReturnsTheResultSoFar()
{
    QTemporaryDir dir;
    // 20 and 7 share no factor, so the remainders pair up into 140 folders of about 14 files each,
    // which leaves the walk many points at which it can stop early.
    for (int i = 0; i < 2000; ++i)
        writeFile(dir.path() + QStringLiteral("/d%1/e%2/hit%3.txt").arg(i % 20).arg(i % 7).arg(i), "x");
    // The callback holds a copy of the shared pointer, so the flag stays alive for as long as the
    // callback does.
    auto flag = std::make_shared<CancellationFlag>();
    // The first hit sets the flag: the walk stops with what it has.
    QFuture<QStringList> future = fileSearch("hit", {dir.path()}, 100'000, [flag](const QString &) { flag->cancel(); }, flag);
    // Waits for the search to end, so the flag and the list are settled when they are checked
    // below.
    const QStringList found = future.result();
    QVERIFY(flag->isCancelled());
    QVERIFY(!found.isEmpty());
    // How many hits slip in before the threads notice the flag varies from run to run, so the test
    // asks just for some but not all.
    QVERIFY(found.size() < 2000);

    // Here no flag is passed and the future itself is cancelled. The test waits for it to finish
    // but does not ask for a result, since a cancelled future need not hold one.
    QFuture<QStringList> cancelled = fileSearchIn("hit", dir.path(), 100'000);
    cancelled.cancel();
    cancelled.waitForFinished();
    QVERIFY(cancelled.isCanceled());
}

void TestFileSearch::resultsArriveAsFound()
{
    // The callback appends to this local without a lock, so calls have to come one at a time.
    // Waiting for the result in the same statement keeps the list alive while hits arrive.
    QStringList arrived;
    const QStringList found = fileSearchIn("kMDItemFSName == '*.txt'", m_root, 50,
                                                [&arrived](const QString &path) { arrived.append(path); })
                                  .result();
    // Neither list is sorted: the order in which hits are reported must be the order in which they
    // are returned.
    QCOMPARE(arrived, found);
    QCOMPARE(found.size(), 4);
    // A path that cleanPath leaves unchanged has no doubled slash, no "." or ".." part and no
    // slash at the end.
    for (const QString &path : found)
        QVERIFY2(QDir::isAbsolutePath(path) && QDir::cleanPath(path) == path, qPrintable(path));
}

void TestFileSearch::acceptedFormsAreListed()
{
    // Every example of the list that is an expression must parse as one.
    for (const SearchForm &form : acceptedSearchForms()) {
        const QString example = QString::fromUtf8(form.example);
        // Examples without this prefix are not attribute expressions, so they are passed over.
        if (example.startsWith(QLatin1String("kMDItem")))
            QVERIFY2(SearchQuery::parse(example).isExpression(), qPrintable(example));
    }
    QVERIFY(acceptedSearchFormsText().contains(QLatin1String("kMDItemUserTags")));
}

// "*.C" is C++ and "*.c" is C: the type of one name must not stand in for the other.
void TestFileSearch::contentTypeKeepsTheCaseOfTheExtension()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path() + "/sources";
    // Both files lie in one folder and are searched together, so a type remembered under a
    // lower-cased extension would give one of them the other's type.
    writeFile(root + "/plain.c", "int main() {}\n");
    writeFile(root + "/Widget.C", "class Widget {};\n");
    QCOMPARE(relative(search("kMDItemContentType == 'text/x-csrc'", {root}), root), QStringList{"plain.c"});
    QCOMPARE(relative(search("kMDItemContentType == 'text/x-c++src'", {root}), root), QStringList{"Widget.C"});
}

// How a word meets a file's contents: case and accents ignored through Unicode folding
// (compatibility decomposition, marks dropped, case folded), whichever side carries them.
void TestFileSearch::contentsFolding_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("found");

    QTest::newRow("ASCII word, other case") << "volatile" << QByteArray("static VOLATILE int x;\n") << true;
    QTest::newRow("ASCII word, upper-case query") << "VoLaTiLe" << QByteArray("volatile\n") << true;
    QTest::newRow("ASCII word absent") << "volatile" << QByteArray("static int x;\n") << false;
    QTest::newRow("word at the very end, no line break") << "zephyr" << QByteArray("wind: zephyr") << true;
    // A line break is an ordinary character here: it is not skipped to join the two halves.
    QTest::newRow("word cut by a line break") << "zephyr" << QByteArray("zeph\nyr\n") << false;
    QTest::newRow("plain word meets accented text") << "resume" << QString("Résumé").toUtf8() << true;
    QTest::newRow("accented word meets plain text") << "résumé" << QByteArray("RESUME attached") << true;
    QTest::newRow("accented word meets accented text") << "CAFÉ" << QString("un café noir").toUtf8() << true;
    // The mark U+0301 stands between the e and the s; the word matches just because marks are
    // dropped before comparing.
    QTest::newRow("decomposed accent inside the word") << "cafes" << QString("cafe\u0301s").toUtf8() << true;
    // U+FB03 decomposes to the three letters "ffi", so the text folds to "the office".
    QTest::newRow("compatibility ligature") << "office" << QString("the o\uFB03ce").toUtf8() << true;
    QTest::newRow("fullwidth letters") << "abc" << QString("\uFF21\uFF22\uFF23").toUtf8() << true;
    QTest::newRow("Kelvin sign folds to k") << "kilo" << QString("\u212Ailo").toUtf8() << true;
    QTest::newRow("dotted capital I folds to i") << "istanbul" << QString("\u0130STANBUL").toUtf8() << true;
    // Folding works letter by letter and does not expand the sharp s to "ss".
    QTest::newRow("sharp s stays itself") << "strasse" << QString("Stra\u00DFe").toUtf8() << false;
    QTest::newRow("sharp s meets sharp s") << "straße" << QString("STRAßE").toUtf8() << true;
    // Capital sigma and the final form at the end of a word both fold to the ordinary small sigma,
    // and the accent on the iota is dropped on both sides.
    QTest::newRow("Greek, accents and final sigma") << "ΣΟΦΊΑΣ" << QString("η σοφίας").toUtf8() << true;
    QTest::newRow("word of another script") << "日本" << QString("日本語のテキスト").toUtf8() << true;
    QTest::newRow("ASCII word beside bytes that are not UTF-8") << "zephyr" << QByteArray("\xc0\xff zephyr \xc3") << true;
    // The first two bytes open a three-byte sequence that never completes. The z is no
    // continuation byte, so it must not be swallowed with them.
    QTest::newRow("word right after a cut UTF-8 sequence") << "zephyr" << QByteArray("\xe2\x82zephyr") << true;
    // On its own, byte 0xE9 does not decode to an accented e, so there is nothing that could fold
    // to the last letter of the word.
    QTest::newRow("Latin-1 accent is not UTF-8") << "cafe" << QByteArray("caf\xe9") << false;
    QTest::newRow("quoted phrase") << "\"dry wind\"" << QByteArray("a Dry Wind blows") << true;
    QTest::newRow("quoted phrase across a line break") << "\"dry wind\"" << QByteArray("dry\nwind") << false;
    // Unquoted words may stand in any order and on different lines, unlike the quoted phrase
    // above.
    QTest::newRow("two words anywhere in the file") << "wind dry" << QByteArray("dry\n...\nWIND") << true;
    QTest::newRow("contents form, case and accents") << "kMDItemTextContent == \"*CAFE*\"cd" << QString("café").toUtf8() << true;
    QTest::newRow("contents form, pieces in order") << "kMDItemTextContent == \"*dry*wind*\"cd" << QByteArray("DRY or WIND") << true;
    QTest::newRow("contents form, pieces out of order") << "kMDItemTextContent == \"*wind*dry*\"cd" << QByteArray("dry or wind") << false;
    // With c alone the case is folded but the accent stays, so "cafe" is compared with "café".
    QTest::newRow("contents form, case only: accents count") << "kMDItemTextContent == \"*CAFE*\"c" << QString("café").toUtf8() << false;
    QTest::newRow("contents form, case only") << "kMDItemTextContent == \"*CAFÉ*\"c" << QString("café").toUtf8() << true;
    QTest::newRow("contents form, case counts") << "kMDItemTextContent == \"*Cafe*\"" << QByteArray("cafe") << false;
    QTest::newRow("dash query in contents") << "-dry wind" << QByteArray("a -DRY WIND") << true;
}

void TestFileSearch::contentsFolding()
{
    QFETCH(QString, query);
    QFETCH(QByteArray, contents);
    QFETCH(bool, found);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file's name contains none of the query words, so a hit can come from the contents alone.
    writeFile(dir.path() + "/notes.txt", contents);
    QCOMPARE(search(query, {dir.path()}).size(), found ? 1 : 0);
}

namespace {

// The encoder adds a byte order mark only when asked, which lets the rows below compare the same
// encoding with and without one.
QByteArray utf16(const QString &text, QStringConverter::Encoding encoding, bool byteOrderMark)
{
    QStringEncoder encoder(encoding, byteOrderMark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder(text);
}

} // namespace

// Which files count as text: the name decides when it gives a type; a name that says nothing
// leaves it to the first block; a NUL there makes any file binary.
void TestFileSearch::textFilesByContents_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("found");

    QTest::newRow("Kconfig without an extension")
        << "Kconfig" << QByteArray("config ZEPHYR_DEMO\n\tbool \"demo\"\n") << "zephyr_demo" << true;
    QTest::newRow("script with a shebang") << "build-all" << QByteArray("#!/bin/sh\necho zephyr\n") << "zephyr" << true;
    QTest::newRow("script that is not UTF-8: typed by its contents")
        << "deploy" << QByteArray("#!/bin/sh\n# caf\xe9\necho zephyr\n") << "zephyr" << true;
    QTest::newRow("Latin-1 notes without an extension: typed by their contents")
        << "NOTES" << QByteArray("r\xe9sum\xe9 and zephyr\n") << "zephyr" << true;
    QTest::newRow("binary with a text name") << "data.txt" << QByteArray("zephyr\0\x01\x02\x03", 10) << "zephyr" << false;
    // The literal is split after \x7f because E is a hex digit and would otherwise be read as part
    // of the escape. The length of 15 covers eight leading bytes and " zephyr", NUL included.
    QTest::newRow("binary without a name type")
        << "blob" << QByteArray("\x7f" "ELF\x02\x01\x01\0 zephyr", 15) << "zephyr" << false;
    // The name already gives a type that is not text, so contents that are plain text make no
    // difference.
    QTest::newRow("picture holding text is never read") << "photo.png" << QByteArray("zephyr\n") << "zephyr" << false;
    QTest::newRow("UTF-16 little-endian with a byte order mark")
        << "letter.txt" << utf16("Résumé and zephyr", QStringConverter::Utf16LE, true) << "resume" << true;
    QTest::newRow("UTF-16 big-endian with a byte order mark, no extension")
        << "LETTER" << utf16("Zephyr", QStringConverter::Utf16BE, true) << "zephyr" << true;
    // In UTF-16 each of these letters carries a zero byte. Without the mark that announces the
    // encoding, those zeros make the file count as binary.
    QTest::newRow("UTF-16 without a byte order mark is binary")
        << "plain16.txt" << utf16("zephyr", QStringConverter::Utf16LE, false) << "zephyr" << false;
    // The NUL lies at offset 5,000, beyond the first 4,096 bytes that decide whether a file is
    // text.
    QTest::newRow("a NUL after the first block")
        << "long.log" << QByteArray(5000, 'a') + QByteArray(1, '\0') + " zephyr" << "zephyr" << true;
    // The é takes two bytes, at offsets 4,095 and 4,096, so the first block ends with half of it.
    // A sequence cut by the block's end must not count as broken UTF-8.
    QTest::newRow("first block ends inside a UTF-8 sequence")
        << "README-long" << QByteArray(4095, 'a') + QString("é zephyr").toUtf8() << "zephyr" << true;
    // Bytes that are not UTF-8 send the decision to the type guess on the contents, and the
    // control characters keep that guess from being text.
    QTest::newRow("first block with a broken UTF-8 sequence, no name type")
        << "bytes" << QByteArray("\x80\x81\xfe zephyr\x01\x02\x03\x04\x05\x06\x07\x08\x0b\x0e\x0f") << "zephyr" << false;
}

void TestFileSearch::textFilesByContents()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(QString, query);
    QFETCH(bool, found);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeFile(dir.path() + "/" + name, contents);
    // None of the file names contains its query word, so a hit here shows that the contents were
    // read.
    QCOMPARE(search(query, {dir.path()}).size(), found ? 1 : 0);
}

void TestFileSearch::namesThatAreNoUtf8AreFoundAtTheirOwnPath()
{
    // Decoded lossily, both hits had one path: one was dropped as a repeat and the other
    // led to the wrong file.
    QTemporaryDir dir;
    // fromKernel must keep the odd byte distinct. The second name holds the UTF-8 form of U+FFFD,
    // the very character a lossy decoding puts in place of \xff, so both names would come out the
    // same.
    QVERIFY(writeExact(dir.path() + '/' + FileNames::fromKernel("report\xff.txt"), "latin"));
    QVERIFY(writeExact(dir.path() + '/' + FileNames::fromKernel("report\xef\xbf\xbd.txt"), "utf-8"));
    QStringList contents;
    // Reading each hit back through its path shows that the path leads to its own file, which
    // counting the hits would not.
    for (const QString &path : search("report", {dir.path()}))
        contents.append(QString::fromLatin1(readExact(path)));
    contents.sort();
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(contents, (QStringList{"latin", "utf-8"}));
    QVERIFY(!FileSystem::removeTree(dir.path()).failed()); // QTemporaryDir cannot remove such names
}

// A folder of 1,000 files beside subfolders is searched in batches on several threads while
// the subfolders are searched too: every hit once, none missed.
void TestFileSearch::wideFolderIsSearchedWholeAcrossBatches()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList expected;
    for (int i = 0; i < 1000; ++i) {
        const QString name = QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0'));
        // Every seventh file holds the word, 143 in all, spread evenly so that a stretch left out
        // or searched twice shows up.
        writeFile(dir.path() + '/' + name, i % 7 == 0 ? "a zephyr here" : "nothing");
        if (i % 7 == 0)
            expected.append(name);
    }
    for (int i = 0; i < 20; ++i) {
        const QString name = QStringLiteral("sub%1/deeper/z.txt").arg(i);
        writeFile(dir.path() + '/' + name, "ZEPHYR");
        expected.append(name);
    }
    expected.sort();
    // The limit is far above the 163 expected hits, so it cannot hide a missing or repeated one.
    QCOMPARE(relative(search("zephyr", {dir.path()}, 10'000), dir.path()), expected);
}

namespace {

// The tree the word searches run against and the slow answer is worked out on: case variants,
// words across the 16-byte steps and the first block, files at and over the size limit,
// binary files, accents, marks and ligatures that fold into a word, other scripts, bytes that
// are not UTF-8 in names and contents, UTF-16, unreadable files and folders, and names the
// type guess treats apart (no extension, globs of the MIME database).
void writeWordTree(const QString &root)
{
    // Thirteen bytes put "volatile" at offsets 13 to 20, across the boundary at 16.
    const QByteArray pad16(13, 'x');
    writeFile(root + "/a/lower.c", "int volatile x;\n");
    writeFile(root + "/a/Upper.H", "VOLATILE\n");
    writeFile(root + "/a/mixed.txt", "VoLaTiLe profile");
    writeFile(root + "/steps/across16.txt", pad16 + "volatile");
    // The word takes offsets 4,090 to 4,097 and so straddles the end of the first 4,096-byte
    // block.
    writeFile(root + "/steps/across-first-block.txt", QByteArray(4090, 'x') + "Volatile\n");
    // The text stops after "volat"; a comparison that ran past the end of the data could take it
    // for the whole word.
    writeFile(root + "/steps/cut-at-the-end.txt", QByteArray(100, 'x') + "volat");
    // With the eight letters of the word this makes 999,999 bytes, the largest size whose contents
    // are read. The next file has exactly 1,000,000 and is left out.
    writeFile(root + "/steps/under-the-limit.log", QByteArray(999'991, 'y') + "volatile");
    writeFile(root + "/steps/at-the-limit.log", QByteArray(999'992, 'y') + "volatile");
    writeFile(root + "/bin/nul-first.txt", QByteArray("volatile\0\x01", 10));
    writeFile(root + "/bin/nul-later.txt", QByteArray(5000, 'a') + QByteArray(1, '\0') + "volatile");
    writeFile(root + "/bin/elf", QByteArray("\x7f" "ELF\x02\x01\x01\0 volatile", 17));
    writeFile(root + "/bin/picture.png", "volatile");
    writeFile(root + "/enc/accent.txt", QString("vol\u00E1tile r\u00C9sum\u00E9").toUtf8());
    writeFile(root + "/enc/mark.txt", QString("vola\u0301tile").toUtf8());
    writeFile(root + "/enc/ligature.txt", QString("pro\uFB01le").toUtf8());
    writeFile(root + "/enc/fullwidth.txt", QString("\uFF36olatile").toUtf8());
    writeFile(root + "/enc/kelvin.txt", QString("\u212Ailo").toUtf8());
    writeFile(root + "/enc/cjk.txt", QString("\u65E5\u672C\u8A9E and VOLATILE").toUtf8());
    writeFile(root + "/enc/cjk-only.txt", QString("\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8").toUtf8());
    // The last letter is a Greek epsilon. It looks like an e but does not fold to one, so
    // "volatile" must not match.
    writeFile(root + "/enc/greek.txt", QString("\u03A3\u039F\u03A6\u038A\u0391 volatil\u03B5").toUtf8());
    writeFile(root + "/enc/latin1", "caf\xe9 volatile\n");
    writeFile(root + "/enc/cut-then-word.txt", "\xe2\x82volatile");
    // The stray byte splits the word, so "volatile" is not found here, though "tile" still is.
    writeFile(root + "/enc/broken-inside.txt", "vola\xfftile");
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    writeFile(root + "/enc/letter.txt", utf16(QString("R\u00E9sum\u00E9 VOLATILE")));
    writeFile(root + "/names/volatile-notes.pdf", "%PDF-1.4");
    writeFile(root + "/names/R\u00E9sum\u00E9.md", "nothing here");
    QDir().mkpath(root + "/names/Volatile Folder");
    // One name holds the word beside a byte that is not UTF-8; the next holds just such a byte, so
    // that file can be found through its contents alone.
    QVERIFY(writeExact(root + "/names/" + FileNames::fromKernel("\xff-volatile.txt"), "nothing"));
    QVERIFY(writeExact(root + "/names/" + FileNames::fromKernel("\xfe.txt"), "volatile"));
    writeFile(root + "/globs/Makefile", "CFLAGS = -Dvolatile\n");
    writeFile(root + "/globs/README", "Volatile\n");
    writeFile(root + "/globs/QString", "volatile\n");
    writeFile(root + "/globs/core~", "volatile\n");
    writeFile(root + "/globs/page.1", ".TH volatile\n");
    writeFile(root + "/globs/.profile", "volatile\n");
    // The link counts by its own name; the word in the file it points to does not make it a hit.
    QVERIFY(QFile::link(root + "/a/lower.c", root + "/globs/link-to-lower"));
    writeFile(root + "/locked/secret.txt", "volatile\n");
    QVERIFY(QFile::setPermissions(root + "/locked/secret.txt", {}));
    writeFile(root + "/locked-folder/volatile.txt", "volatile\n");
    // Locked last, since the file inside could not be created afterwards. The folder's own name
    // can still be matched when its contents cannot be listed.
    QVERIFY(QFile::setPermissions(root + "/locked-folder", {}));
}

// Takes the path as raw bytes, so names that are not UTF-8 open unchanged. A symbolic link or a
// file that cannot be opened gives an empty array, and a read error gives what was read up to
// then.
QByteArray readAll(const char *path)
{
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray data;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        data.append(buffer, n);
    ::close(fd);
    return data;
}

// Whether the file's whole text, decoded and folded at once, holds the folded word; the rule
// for what is text is the search's own (see SearchEntry::text), written out plainly.
bool wholeTextHolds(const char *path, const struct stat &st, const QString &name, const QString &word)
{
    // The limit excludes a file of exactly 1,000,000 bytes. The access check lets one expected
    // result hold for both an ordinary user and the superuser, who can read the locked file.
    if (!S_ISREG(st.st_mode) || st.st_size >= 1'000'000 || ::access(path, R_OK) != 0)
        return false;
    const QMimeDatabase database;
    // Looks at the name alone and does not open the file; the default type means that the name
    // says nothing.
    const QMimeType byName = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    const bool saysNothing = !byName.isValid() || byName.isDefault();
    if (!saysNothing && !byName.inherits("text/plain"))
        return false;
    const QByteArray bytes = readAll(path);
    const QByteArray first = bytes.left(4096);
    QString text;
    // The byte order mark is tested before the NUL, because UTF-16 text in Latin letters is full
    // of zero bytes and would be turned away as binary.
    if (first.startsWith("\xff\xfe") || first.startsWith("\xfe\xff")) {
        text = QStringDecoder(QStringConverter::Utf16)(bytes);
    } else {
        if (first.contains('\0'))
            return false;
        QStringDecoder utf8(QStringConverter::Utf8);
        // The decoder hands back a lazy object; storing it in a QString makes the decoding happen,
        // and hasError() means something only after that. A sequence cut at the block's end is
        // held back by the decoder and is not an error.
        const QString decoded = utf8(first);
        if (saysNothing && utf8.hasError() && !database.mimeTypeForData(first).inherits("text/plain"))
            return false;
        // Decodes the file in one piece, so no word or character can be lost at a block boundary.
        // Bytes that are not UTF-8 become replacement characters.
        text = QString::fromUtf8(bytes);
    }
    return foldForSearch(text).contains(word);
}

// Input and output of the reference walk. The word must already be folded, because it is compared
// with folded names and folded text as it stands.
struct Reference
{
    QString word;
    QStringList hits;
};
// nftw passes no user data to its callback, so the state travels through this pointer. It must be
// set before a walk starts, and just one walk can run at a time.
Reference *reference = nullptr;

// Called by nftw for each entry of the tree. It returns 0 throughout because another value would
// end the walk early.
int visitForReference(const char *path, const struct stat *st, int kind, struct FTW *where)
{
    // Level 0 is the root itself, which a search does not list among its results.
    if (where->level == 0)
        return 0;
    const QString name = FileNames::fromKernel(QByteArray(path + where->base));
    // The name is tried first and contents only for plain files, so an entry that matches both
    // ways is still added once. Links and locked folders count by name alone.
    if (foldForSearch(name).contains(reference->word) || (kind == FTW_F && wholeTextHolds(path, *st, name, reference->word)))
        reference->hits.append(FileNames::fromKernel(QByteArray(path)));
    return 0;
}

} // namespace

void TestFileSearch::wordHitsEqualAFoldingOfEachWholeFile_data()
{
    QTest::addColumn<QString>("word");
    QTest::newRow("ASCII word") << "volatile";
    QTest::newRow("ASCII word, upper case") << "VOLATILE";
    QTest::newRow("part of a word") << "tile";
    // Found written out in one file and through U+FB01, which decomposes to "fi", in another.
    QTest::newRow("ligature folds into it") << "profile";
    QTest::newRow("accented word") << QString("r\u00E9sum\u00E9");
    QTest::newRow("Kelvin sign folds into it") << "kilo";
    QTest::newRow("another script") << QString("\u65E5\u672C");
    // Starts on the last x of the padding, at offset 12 in one file and 4,089 in another, so the
    // match begins before the text that was placed on purpose.
    QTest::newRow("word that starts in the padding") << "xvola";
}

// Every plain-word search on the tree against the slowest sure way: each entry's name and each
// text file's whole contents decoded and folded at once.
void TestFileSearch::wordHitsEqualAFoldingOfEachWholeFile()
{
    QFETCH(QString, word);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path() + "/words";
    writeWordTree(root);
    // A failed QVERIFY in the helper leaves just the helper, so the test has to stop here itself
    // instead of searching half a tree.
    if (QTest::currentTestFailed())
        return;

    // The word is folded once here, as the callback expects; the search below gets it as written
    // and has to fold it itself.
    Reference expected{foldForSearch(word), {}};
    reference = &expected;
    // FTW_PHYS reports links as links instead of following them, and 16 caps the directories nftw
    // keeps open at once.
    QCOMPARE(nftw(FileNames::toKernel(root).constData(), visitForReference, 16, FTW_PHYS), 0);
    // Cleared after the walk because it points at a local of this function.
    reference = nullptr;
    QStringList found = search(word, {root}, 1000);
    found.sort();
    expected.hits.sort();
    QCOMPARE(found, expected.hits);
    // Two empty lists would agree as well, so at least one hit is required.
    QVERIFY(!found.isEmpty());

    // Without these rights the folder could not be emptied. The locked file inside needs no
    // change, since deleting a file depends on the rights of its folder.
    QFile::setPermissions(root + "/locked-folder", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!FileSystem::removeTree(root).failed()); // QTemporaryDir cannot remove names that are not UTF-8
}

// Creates a core application without a graphical part, so the tests run without a display.
QTEST_GUILESS_MAIN(TestFileSearch)
#include "tst_filesearch.moc"
