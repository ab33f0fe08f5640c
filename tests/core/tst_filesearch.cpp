#include "core/SearchQuery.h"
#include "core/FileSearch.h"
#include "platform/Tags.h"
#include "platform/FileSystem.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

#include <unistd.h>

namespace {

// A file last modified and read `daysOld` days ago.
void writeAged(const QString &path, const QByteArray &content, int daysOld)
{
    writeFile(path, content);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QDateTime when = QDateTime::currentDateTime().addDays(-daysOld);
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
    QVERIFY(file.setFileTime(when, QFileDevice::FileAccessTime));
}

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
    void cancellingReturnsThePartialResult();
    void resultsArriveAsFound();
    void acceptedFormsAreListed();
    void contentTypeKeepsTheCaseOfTheExtension();
    void namesThatAreNoUtf8AreFoundAtTheirOwnPath();

private:
    QTemporaryDir m_dir;
    QString m_root;
    bool m_tagsWork = false;
};

// The fixture every query of the table runs against.
void TestFileSearch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_root = m_dir.path() + "/tree";
    writeAged(m_root + "/Invoice-2024.pdf", QByteArray(5000, 'p'), 30);
    writeFile(m_root + "/notes/meeting.txt", "Quarterly résumé of the budget\n");
    writeAged(m_root + "/notes/Café menu.md", "coffee and cake\n", 10);
    writeFile(m_root + "/notes/big-invoice.log", QByteArray(200'000, 'x'));
    writeFile(m_root + "/notes/-draft plan.txt", "plain\n");
    writeFile(m_root + "/notes/ideas.txt", "a -draft plan for later\n");
    writeFile(m_root + "/data/blob.bin", "quarterly but not text");
    writeFile(m_root + "/data/huge.txt", QByteArray(1'100'000, 'q') + " quarterly");
    writeFile(m_root + "/photos/Screenshot from 2024-05-01.png", "png");
    writeAged(m_root + "/photos/holiday.jpg", QByteArray(3000, 'j'), 400);
    writeFile(m_root + "/.secret/invoice-old.pdf", "hidden");
    QDir().mkpath(m_root + "/Invoices");
    m_tagsWork = Tags::write(m_root + "/photos/holiday.jpg", {"Red", "Trip"}).isEmpty()
        && Tags::write(m_root + "/notes/meeting.txt", {"Work"}).isEmpty()
        && Tags::write(m_root + "/Invoice-2024.pdf", {"Red"}).isEmpty();
}

void TestFileSearch::queries_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("needsTags");

    QTest::newRow("plain word in names, case ignored, folders too")
        << "invoice" << QStringList{"Invoice-2024.pdf", "Invoices", "notes/big-invoice.log"} << false;
    QTest::newRow("every plain word must match, name or contents")
        << "meeting budget" << QStringList{"notes/meeting.txt"} << false;
    QTest::newRow("accents and case folded in contents")
        << "RESUME" << QStringList{"notes/meeting.txt"} << false;
    QTest::newRow("accents folded in names") << "cafe" << QStringList{"notes/Café menu.md"} << false;
    QTest::newRow("contents only of text files under 1 MB")
        << "quarterly" << QStringList{"notes/meeting.txt"} << false;
    QTest::newRow("a word that is nowhere") << "zebra" << QStringList{} << false;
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
    QTest::newRow("modified in the last 7 days, files only")
        << "kMDItemFSContentChangeDate >= $time.today(-7) && kMDItemContentTypeTree != public.folder"
        << QStringList{"data/blob.bin", "data/huge.txt", "notes/-draft plan.txt", "notes/big-invoice.log",
                       "notes/ideas.txt", "notes/meeting.txt", "photos/Screenshot from 2024-05-01.png"} << false;
    QTest::newRow("older than a year")
        << "kMDItemFSContentChangeDate < $time.this_year(-0) && kMDItemFSContentChangeDate < $time.today(-365)"
        << QStringList{"photos/holiday.jpg"} << false;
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
    if (needsTags && !m_tagsWork)
        QSKIP("this file system keeps no user attributes");
    QCOMPARE(relative(search(query, {m_root}), m_root), expected);
}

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
    QTest::newRow("dash query with kMD is an expression")
        << "-x || kMDItemFSName == 'a'" << false;
    QTest::newRow("unclosed quote") << "kMDItemFSName == \"abc" << false;
    QTest::newRow("unknown type identifier") << "kMDItemContentTypeTree == com.example.thing" << false;
    QTest::newRow("size compared with text") << "kMDItemFSSize > big" << false;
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
    auto parenthesised = [&](int depth) -> QString { return QString(depth, QLatin1Char('(')) + inner + QString(depth, QLatin1Char(')')); };
    auto negated = [&](int depth) -> QString { return QString(depth, QLatin1Char('!')) + inner; };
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
    QTest::newRow("before the most weeks from this week") << date + " < $time.this_week(" + most + ")" << true;
    QTest::newRow("after the fewest months from this month") << date + " > $time.this_month(" + least + ")" << true;
    QTest::newRow("after the most years from this year") << date + " > $time.this_year(" + most + ")" << false;
}

void TestFileSearch::datesFarOutSaturate()
{
    QFETCH(QString, query);
    QFETCH(bool, everything);
    QVERIFY(SearchQuery::parse(query).isExpression());
    // Hits arrive in the order the walk threads find them, so compare them as sets.
    QStringList all = search(QStringLiteral("kMDItemFSContentChangeDate < $time.today(2)"), {m_root});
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
    QCOMPARE(relative(found, m_root),
             QStringList({"data/huge.txt", "notes/-draft plan.txt", "notes/ideas.txt", "notes/meeting.txt"}));
    QCOMPARE(found.size(), QSet<QString>(found.begin(), found.end()).size());
}

void TestFileSearch::limitStopsTheSearch()
{
    QTemporaryDir dir;
    for (int i = 0; i < 50; ++i)
        writeFile(dir.path() + QStringLiteral("/d%1/match%2.txt").arg(i % 5).arg(i), "x");
    QCOMPARE(search("match", {dir.path()}, 2).size(), 2);
    QCOMPARE(search("match", {dir.path()}, 0).size(), 0);
    QCOMPARE(search("match", {dir.path()}, 1000).size(), 50);
}

void TestFileSearch::hiddenFoldersOnlyInsideAHiddenRoot()
{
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
    QVERIFY(symlink(QFile::encodeName(r).constData(), QFile::encodeName(r + "/a/loop").constData()) == 0);
    QVERIFY(symlink("../c", QFile::encodeName(r + "/b/to-c").constData()) == 0);
    const bool canLock = geteuid() != 0;
    if (canLock)
        QVERIFY(QFile::setPermissions(r + "/b/locked", QFileDevice::Permissions()));
    const QStringList found = relative(search("found", {r}), r);
    QFile::setPermissions(r + "/b/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (canLock)
        QCOMPARE(found, QStringList({"a/found-1.txt", "c/found-2.txt"}));
    else
        QCOMPARE(found, QStringList({"a/found-1.txt", "b/locked/found-hidden.txt", "c/found-2.txt"}));
    // The link is a result by its own name, never a way in.
    QCOMPARE(relative(search("loop", {r}), r), QStringList{"a/loop"});
}

void TestFileSearch::cancellingReturnsThePartialResult()
{
    QTemporaryDir dir;
    for (int i = 0; i < 2000; ++i)
        writeFile(dir.path() + QStringLiteral("/d%1/e%2/hit%3.txt").arg(i % 20).arg(i % 7).arg(i), "x");
    auto flag = std::make_shared<CancellationFlag>();
    // The first hit sets the flag: the walk stops with what it has.
    QFuture<QStringList> future = fileSearch("hit", {dir.path()}, 100'000, [flag](const QString &) { flag->cancel(); }, flag);
    const QStringList found = future.result();
    QVERIFY(flag->isCancelled());
    QVERIFY(!found.isEmpty());
    QVERIFY(found.size() < 2000);

    QFuture<QStringList> cancelled = fileSearchIn("hit", dir.path(), 100'000);
    cancelled.cancel();
    cancelled.waitForFinished();
    QVERIFY(cancelled.isCanceled());
}

void TestFileSearch::resultsArriveAsFound()
{
    QStringList arrived;
    const QStringList found = fileSearchIn("kMDItemFSName == '*.txt'", m_root, 50,
                                                [&arrived](const QString &path) { arrived.append(path); })
                                  .result();
    QCOMPARE(arrived, found);
    QCOMPARE(found.size(), 4);
    for (const QString &path : found)
        QVERIFY2(QDir::isAbsolutePath(path) && QDir::cleanPath(path) == path, qPrintable(path));
}

void TestFileSearch::acceptedFormsAreListed()
{
    // Every example of the list that is an expression must parse as one.
    for (const SearchForm &form : acceptedSearchForms()) {
        const QString example = QString::fromUtf8(form.example);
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
    writeFile(root + "/plain.c", "int main() {}\n");
    writeFile(root + "/Widget.C", "class Widget {};\n");
    QCOMPARE(relative(search("kMDItemContentType == 'text/x-csrc'", {root}), root), QStringList{"plain.c"});
    QCOMPARE(relative(search("kMDItemContentType == 'text/x-c++src'", {root}), root), QStringList{"Widget.C"});
}

void TestFileSearch::namesThatAreNoUtf8AreFoundAtTheirOwnPath()
{
    // Decoded lossily, both hits had one path: one was dropped as a repeat and the other
    // led to the wrong file.
    QTemporaryDir dir;
    QVERIFY(writeExact(dir.path() + '/' + FileNames::fromKernel("report\xff.txt"), "latin"));
    QVERIFY(writeExact(dir.path() + '/' + FileNames::fromKernel("report\xef\xbf\xbd.txt"), "utf-8"));
    QStringList contents;
    for (const QString &path : search("report", {dir.path()}))
        contents.append(QString::fromLatin1(readExact(path)));
    contents.sort();
    QCOMPARE(contents, (QStringList{"latin", "utf-8"}));
    QVERIFY(!FileSystem::removeTree(dir.path()).failed()); // QTemporaryDir cannot remove such names
}

QTEST_GUILESS_MAIN(TestFileSearch)
#include "tst_filesearch.moc"
