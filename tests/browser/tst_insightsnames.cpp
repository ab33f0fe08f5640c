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
};

void TestInsightsNames::words_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("case and accents folded") << "Résumé FINAL" << QStringList{"resume", "final"};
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

    QTest::newRow("word in names, accents folded")
        << QStringList{"budget"} << 6 << false << QStringList{"Budget 2024.ods", "a/Bùdget notes"};
    QTest::newRow("one typo in a long word") << QStringList{"budgte"} << 6 << false
                                             << QStringList{"Budget 2024.ods", "a/Bùdget notes"};
    QTest::newRow("every word must match") << QStringList{"budget", "2024"} << 6 << false
                                           << QStringList{"Budget 2024.ods"};
    QTest::newRow("short words need an exact part") << QStringList{"ods"} << 6 << false
                                                    << QStringList{"Budget 2024.ods"};
    QTest::newRow("depth limit reaches the item in the deepest folder walked")
        << QStringList{"deep"} << 8 << false << QStringList{"a/b/c/d/e/f/g/budget deep.txt"};
    QTest::newRow("a folder at the depth limit is not walked") << QStringList{"deep"} << 7 << false << QStringList{};
    QTest::newRow("folders only") << QStringList{"budget"} << 6 << true << QStringList{"a/Bùdget notes"};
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
    QCOMPARE(Insights::findByName({QStringLiteral("report")}, {dir.path()}, 3.0, 7, false, 6).size(), 7);
}

QTEST_APPLESS_MAIN(TestInsightsNames)
#include "tst_insightsnames.moc"
