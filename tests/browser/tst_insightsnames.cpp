/*
 * Checks the text and file name helpers of Insights, mostly through tables of inputs and expected
 * results. words and normalize fold case and accents and split at punctuation, isQuestion and
 * wordsMatch judge short texts, and findByName searches a real temporary folder under limits on
 * depth and number of results. The rows record thresholds, so neighbouring ones often differ by a
 * single word or letter.
 */
#include "browser/Insights.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestInsightsNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void words_data();
    void words();
    void findByName_data();
    void findByName();
    void stopsAtMaxResults();
    void normalize_data();
    void normalize();
    void isQuestion_data();
    void isQuestion();
    void wordsMatch_data();
    void wordsMatch();
};

void TestInsightsNames::words_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("case and accents folded") << "Résumé FINAL" << QStringList{"resume", "final"};
    // The underscore separates like the other signs, while a letter and a digit side by side stay
    // one word: v2.
    QTest::newRow("punctuation separates") << "tax-2024_v2.pdf" << QStringList{"tax", "2024", "v2", "pdf"};
    QTest::newRow("only punctuation") << "***" << QStringList{};
}

void TestInsightsNames::words()
{
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QCOMPARE(Insights::words(text), words);
}

// Fixture: a/b/c/d/e/f/g holds "budget deep.txt" seven levels down; others near the top.
void TestInsightsNames::findByName_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("foldersOnly");
    QTest::addColumn<QStringList>("hits"); // relative, sorted

    // Depth 6 leaves out budget deep.txt, which also contains the word but lies at depth 8.
    QTest::newRow("word in names, accents folded")
        << QStringList{"budget"} << 6 << false << QStringList{"Budget 2024.ods", "a/Bùdget notes"};
    // budgte swaps two letters, which editDistance counts as 2. The search accepts it, although
    // wordsMatch turns down the swap in music and muisc.
    QTest::newRow("one typo in a long word") << QStringList{"budgte"} << 6 << false
                                             << QStringList{"Budget 2024.ods", "a/Bùdget notes"};
    QTest::newRow("every word must match") << QStringList{"budget", "2024"} << 6 << false
                                           << QStringList{"Budget 2024.ods"};
    QTest::newRow("short words need an exact part") << QStringList{"ods"} << 6 << false
                                                    << QStringList{"Budget 2024.ods"};
    // Items directly in the root have depth 1, so a is 1, g is 7 and the file in g is 8.
    QTest::newRow("depth limit reaches the item in the deepest folder walked")
        << QStringList{"deep"} << 8 << false << QStringList{"a/b/c/d/e/f/g/budget deep.txt"};
    QTest::newRow("a folder at the depth limit is not walked") << QStringList{"deep"} << 7 << false << QStringList{};
    // Bùdget notes is a folder, made with mkpath; Budget 2024.ods is a file and drops out.
    QTest::newRow("folders only") << QStringList{"budget"} << 6 << true << QStringList{"a/Bùdget notes"};
    // secret.txt is at depth 2, well within the limit, so it is the hidden parent that keeps it
    // out.
    QTest::newRow("hidden folders skipped") << QStringList{"secret"} << 6 << false << QStringList{};
}

void TestInsightsNames::findByName()
{
    QFETCH(QStringList, words);
    QFETCH(int, depth);
    QFETCH(bool, foldersOnly);
    QFETCH(QStringList, hits);

    QTemporaryDir dir;
    QDir root(dir.path());
    QVERIFY(root.mkpath(QStringLiteral("a/b/c/d/e/f/g")));
    QVERIFY(root.mkpath(QString::fromUtf8("a/Bùdget notes")));
    QVERIFY(root.mkpath(QStringLiteral(".hidden")));
    for (const QString &file : {QStringLiteral("Budget 2024.ods"), QStringLiteral("a/b/c/d/e/f/g/budget deep.txt"),
                                QStringLiteral(".hidden/secret.txt"), QStringLiteral("a/other.txt")}) {
        QFile f(dir.filePath(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QStringList found = Insights::findByName(words, {dir.path()}, 3.0, 200, foldersOnly, depth);
    // The rows hold relative paths in sorted order, so the absolute results are converted and the
    // order of the walk does not matter. Capitals sort before small letters, which puts Budget
    // 2024.ods ahead of a/Bùdget notes.
    for (QString &path : found)
        path = root.relativeFilePath(path);
    found.sort();
    QCOMPARE(found, hits);
}

void TestInsightsNames::stopsAtMaxResults()
{
    QTemporaryDir dir;
    for (int i = 0; i < 50; ++i) {
        QFile f(dir.filePath(QStringLiteral("report%1.txt").arg(i)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // All 50 names match, so a count of 7 can come only from the limit.
    QCOMPARE(Insights::findByName({QStringLiteral("report")}, {dir.path()}, 3.0, 7, false, 6).size(), 7);
}

void TestInsightsNames::normalize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalized");
    QTest::newRow("accents and punctuation") << QString::fromUtf8("Café — Déjà vu!") << "cafe deja vu";
    QTest::newRow("spaces around and between") << "  Hello,   World  " << "hello world";
    QTest::newRow("nothing but punctuation") << "..." << "";
    QTest::newRow("apostrophe splits") << "What's new" << "what s new";
    QTest::newRow("emoji and line breaks separate") << QString::fromUtf8("tax\n2024\U0001F4B0 docs") << "tax 2024 docs";
}

void TestInsightsNames::normalize()
{
    QFETCH(QString, text);
    QFETCH(QString, normalized);
    QCOMPARE(Insights::normalize(text), normalized);
}

void TestInsightsNames::isQuestion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("question");
    QTest::newRow("apostrophe makes three words") << "What's new" << true;
    QTest::newRow("whats and one word") << "whats new" << false;
    QTest::newRow("whats and two words") << "whats new here" << true;
    QTest::newRow("list my pdfs") << "list my pdfs" << true;
    QTest::newRow("two words") << "list pdfs" << false;
    QTest::newRow("trailing question mark") << "budget 2024?" << true;
    QTest::newRow("question mark then spaces") << "budget 2024? " << true;
    // Spaces after the mark are skipped but a line break is not, and the two words alone are no
    // question.
    QTest::newRow("question mark then a line break") << "budget 2024?\n" << false;
    QTest::newRow("please alone") << "please" << false;
    QTest::newRow("where is it") << "Where is it" << true;
    // Three words, as in list my pdfs, yet no question: length is not enough without a fitting
    // first word.
    QTest::newRow("a plain name") << "quarterly report final" << false;
    QTest::newRow("only a question mark") << " ? " << true;
    QTest::newRow("empty") << "" << false;
}

void TestInsightsNames::isQuestion()
{
    QFETCH(QString, text);
    QFETCH(bool, question);
    QCOMPARE(Insights::isQuestion(text), question);
}

void TestInsightsNames::wordsMatch_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("match");
    QTest::addColumn<int>("distance");
    // One edit is too many for a three-letter word, while docs and dogs, with four letters, may
    // differ by one.
    QTest::newRow("short words only when equal") << "pdf" << "pdfs" << false << 1;
    QTest::newRow("prefix") << "invoice" << "invoices" << true << 1;
    QTest::newRow("one letter missing") << "screnshots" << "screenshots" << true << 1;
    QTest::newRow("one letter changed") << "docs" << "dogs" << true << 1;
    QTest::newRow("two apart, seven letters") << "report" << "rapport" << false << 2;
    // A swap costs two edits. Eight letters allow that, the five in the next row do not.
    QTest::newRow("swap, eight letters") << "documnet" << "document" << true << 2;
    QTest::newRow("swap, five letters") << "music" << "muisc" << false << 2;
    QTest::newRow("flaw and lawn") << "flaw" << "lawn" << false << 2;
    QTest::newRow("empty and abc") << "" << "abc" << false << 3;
    QTest::newRow("equal short words") << "t7" << "t7" << true << 0;
    // The first character takes two UTF-16 units in a QString but is one letter, so both words
    // have four letters. Only d and e differ, which makes the distance 1.
    QTest::newRow("letters outside the first plane count once") << QString::fromUtf8("\U0001D49Cbcd") << QString::fromUtf8("\U0001D49Cbce") << true << 1;
}

void TestInsightsNames::wordsMatch()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, match);
    QFETCH(int, distance);
    QCOMPARE(Insights::wordsMatch(a, b), match);
    // The answer must not depend on which word comes first.
    QCOMPARE(Insights::wordsMatch(b, a), match);
    QCOMPARE(Insights::editDistance(a, b), distance);
}

// No application object is created: the functions are called directly and their results compared
// without an event loop.
QTEST_APPLESS_MAIN(TestInsightsNames)
#include "tst_insightsnames.moc"
