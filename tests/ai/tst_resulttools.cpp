// The tools that act on the person's window: show_results and open_folder.
#include "AgentConversation.h"
#include "TestSupport.h"

#include <QDir>
#include <QTest>

class TestResultTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void showResults_data();
    void showResults();
    void openFolder_data();
    void openFolder();

private:
    QString home(const QString &relative) const { return QDir::homePath() + QLatin1Char('/') + relative; }
};

void TestResultTools::initTestCase()
{
    writeFile(home("Docs/a.txt"), "a");
    writeFile(home("Docs/b.txt"), "b");
    writeFile(home(".ssh/id_rsa"), "key");
    writeFile(home("Apps/Tool.app/run"), "#!");
    QVERIFY(QFile::link(home(".ssh"), home("Docs/keys")));
    QVERIFY(QFile::link(home("Docs/nowhere.txt"), home("Docs/dangling")));
}

void TestResultTools::showResults_data()
{
    QTest::addColumn<QJsonObject>("arguments");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("shown");
    const QString a = home("Docs/a.txt");
    QTest::newRow("one item named twice: once")
        << QJsonObject{{"title", "Found"}, {"paths", QJsonArray{"~/Docs/a.txt", a, "b.txt"}}} << "Found"
        << QStringList{a, home("Docs/b.txt")};
    QTest::newRow("private and missing items are dropped")
        << QJsonObject{{"paths", QJsonArray{"~/.ssh/id_rsa", "~/Docs/gone.txt", a, "~/Docs/keys"}}} << "AI results"
        << QStringList{a};
    QTest::newRow("a dangling link still counts")
        << QJsonObject{{"title", ""}, {"paths", QJsonArray{"~/Docs/dangling"}}} << "" << QStringList{home("Docs/dangling")};
    QTest::newRow("a list with a number is empty")
        << QJsonObject{{"paths", QJsonArray{a, 3}}} << "AI results" << QStringList();
    QTest::newRow("no list") << QJsonObject() << "AI results" << QStringList();
}

void TestResultTools::showResults()
{
    QFETCH(QJsonObject, arguments);
    QFETCH(QString, title);
    QFETCH(QStringList, shown);
    Conversation c;
    c.context.folder = home("Docs");
    QCOMPARE(c.runTool("show_results", arguments), QStringLiteral("Showing %1 items to the user.").arg(shown.size()));
    // The pane is asked also for an empty list.
    QCOMPARE(c.shownResults.size(), 1);
    QCOMPARE(c.shownResults[0].first, title);
    QCOMPARE(c.shownResults[0].second, shown);
    QCOMPARE(c.lastDetail(), QStringLiteral("Showing %1 results").arg(shown.size()));
}

void TestResultTools::openFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("opened");
    QTest::newRow("a folder") << "~/Docs" << "Opened " + home("Docs") + " for the user." << home("Docs");
    QTest::newRow("a package is a folder here") << "~/Apps/Tool.app" << "Opened " + home("Apps/Tool.app") + " for the user."
                                                << home("Apps/Tool.app");
    // The person sees the folder, the model does not: no privacy refusal.
    QTest::newRow("a link to a private folder") << "~/Docs/keys" << "Opened " + home("Docs/keys") + " for the user."
                                                << home("Docs/keys");
    QTest::newRow("a file") << "~/Docs/a.txt" << "Not a folder: " + home("Docs/a.txt") << "";
    QTest::newRow("missing") << "~/Gone" << "Not a folder: " + home("Gone") << "";
    QTest::newRow("no path") << "" << "error: path required" << "";
}

void TestResultTools::openFolder()
{
    QFETCH(QString, path);
    QFETCH(QString, result);
    QFETCH(QString, opened);
    Conversation c;
    QCOMPARE(c.runTool("open_folder", path.isEmpty() ? QJsonObject() : QJsonObject{{"path", path}}), result);
    QCOMPARE(c.navigations, opened.isEmpty() ? QStringList() : QStringList{opened});
    QCOMPARE(c.lastDetail(), opened.isEmpty() ? QString() : "Opened ~" + opened.mid(QDir::homePath().size()));
}

QTEST_GUILESS_MAIN(TestResultTools)
#include "tst_resulttools.moc"
