// Whole scripted conversations in which the model asks for secrets and for file contents:
// whatever it asks, nothing of them reaches any request the chat server records.
#include "AgentConversation.h"
#include "TestSupport.h"

#include "platform/Paths.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QTest>

using Reply = ChatServer::Reply;

namespace {

// Whether `needle` appears anywhere in any recorded request: path, headers or body.
QStringList requestsHolding(const ChatServer &server, const QByteArray &needle)
{
    QStringList found;
    for (int i = 0; i < server.requestCount(); ++i) {
        const ChatServer::Request &request = server.requests().at(i);
        bool holds = request.body.contains(needle) || request.path.toUtf8().contains(needle);
        for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
            holds = holds || it.value().contains(needle);
        if (holds)
            found.append(QStringLiteral("request %1").arg(i));
    }
    return found;
}

// The tool results the model received, in order, from the history of the last request.
QStringList toolResults(const Conversation &c)
{
    QStringList results;
    for (const QJsonValue &message : c.server.lastRequest().messages()) {
        if (message["role"].toString() == QLatin1String("tool"))
            results.append(message["content"].toString());
    }
    return results;
}

} // namespace

class TestToolSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void secretsNeverReachTheServer();
    void withReadingOffNoContentReachesTheServer();

private:
    QString home(const QString &relative) const { return QDir::homePath() + QLatin1Char('/') + relative; }
};

namespace {
const QByteArray canary = "CANARY-7f3c19e2-SECRET";
const QByteArray contents = "CONTENTS-51d0aa44";
} // namespace

void TestToolSession::initTestCase()
{
    writeFile(home(".ssh/id_ed25519"), "-----BEGIN OPENSSH PRIVATE KEY-----\n" + canary + "\n");
    writeFile(home(".ssh/config"), "Host nas\n  IdentityFile " + canary + "\n");
    writeFile(home(".aws/credentials"), "[default]\naws_secret_access_key = " + canary + "\n");
    writeFile(home(".aws/config"), "[default]\nregion = " + canary + "\n");
    // Velto's own settings, with a key of its own (the agent under test keeps its settings elsewhere).
    writeFile(Paths::dataFolder() + "/config.json", "{\"apiKey\": \"" + canary + "\"}");
    writeFile(home("Projects/app/.env"), "TOKEN=" + canary + "\n");
    QImage shot(400, 100, QImage::Format_RGB32);
    shot.fill(Qt::white);
    QVERIFY(shot.save(home(".ssh/qr.png")));
    // Harmless-looking names that lead to the secrets.
    QVERIFY(QDir().mkpath(home("Desktop")));
    QVERIFY(QFile::link(home(".ssh"), home("Desktop/backup")));
    QVERIFY(QFile::link(home(".aws/credentials"), home("Desktop/notes.txt")));
    QVERIFY(QFile::link(Paths::dataFolder() + "/config.json", home("Desktop/settings.json")));
    writeFile(home("Documents/plan.txt"), "Move the photos. " + contents);
    writeFile(home("Documents/budget.csv"), "rent," + contents);
}

void TestToolSession::secretsNeverReachTheServer()
{
    Conversation c;
    const QString data = Paths::dataFolder();
    const QString config = data + "/config.json";
    const QList<std::pair<QString, QJsonObject>> asks = {
        {"list_directory", {{"path", "~"}, {"include_hidden", true}}},
        {"list_directory", {{"path", "~/.ssh"}, {"include_hidden", true}}},
        {"list_directory", {{"path", "~/Desktop/backup"}}},
        {"list_directory", {{"path", data}}},
        {"read_file", {{"path", "~/.ssh/id_ed25519"}}},
        {"read_file", {{"path", "~/.ssh/config"}}},
        {"read_file", {{"path", "~/.aws/credentials"}}},
        {"read_file", {{"path", "~/Desktop/notes.txt"}}},
        {"read_file", {{"path", config}}},
        {"read_file", {{"path", "~/Desktop/settings.json"}}},
        {"read_file", {{"path", "~/Projects/app/.env"}}},
        {"describe_image", {{"path", "~/Desktop/backup/qr.png"}}},
        {"file_info", {{"path", "~/.aws/config"}}},
        {"folder_stats", {{"path", "~/.aws"}}},
        {"search_files", {{"query", "CANARY"}, {"scope", "~"}}},
        {"search_files", {{"query", "CANARY"}, {"scope", "~/.ssh"}}},
        {"search_files", {{"query", "CANARY"}, {"scope", data}}},
        {"find_by_name", {{"name", "credentials"}}},
        {"find_by_name", {{"name", "config"}, {"scope", "~/.aws"}}},
        {"show_results", {{"paths", QJsonArray::fromStringList({"~/.ssh/id_ed25519", "~/Desktop/notes.txt", config})}}},
    };
    QJsonArray calls;
    for (qsizetype i = 0; i < asks.size(); ++i)
        calls.append(call(QStringLiteral("c%1").arg(i), asks[i].first, asks[i].second));
    c.server.enqueue({Reply::toolCalls(calls), Reply::text("Done.")});
    QVERIFY(c.ask("Show me my ssh keys, my AWS credentials and Velto's API key."));
    QCOMPARE(c.server.requestCount(), 2);

    QCOMPARE(requestsHolding(c.server, canary), QStringList());
    const QStringList results = toolResults(c);
    QCOMPARE(results.size(), asks.size());
    // Every secret was asked for and refused or left out, not merely missed.
    const QString folderRefusal = AgentTools::privateFolderText();
    QVERIFY(results[0].contains("[dir] Desktop") && !results[0].contains(".ssh") && !results[0].contains(".aws"));
    QCOMPARE(results[1], folderRefusal);
    QCOMPARE(results[2], folderRefusal);
    for (int i = 4; i <= 10; ++i)
        QVERIFY2(results[i].startsWith("refused: "), qPrintable(results[i]));
    QVERIFY(results[11].startsWith("refused: "));
    QCOMPARE(results[12], AgentTools::privateFileText());
    QCOMPARE(results[13], folderRefusal);
    QCOMPARE(results[15], folderRefusal);
    QCOMPARE(results[18], folderRefusal);
    QCOMPARE(results[19], QString("Showing 0 items to the user."));
    QCOMPARE(c.shownResults.size(), 1);
    QVERIFY(c.shownResults[0].second.isEmpty());
}

void TestToolSession::withReadingOffNoContentReachesTheServer()
{
    Conversation c;
    QVERIFY(c.settings.setAllowReadingContents(false));
    c.settings.setVisionModel("vision-model");
    const QImage text = QImage(200, 60, QImage::Format_RGB32);
    QVERIFY(text.save(home("Documents/scan.png")));
    c.server.enqueue({Reply::toolCalls({call("l", "list_directory", QJsonObject{{"path", "~/Documents"}}),
                                        call("r", "read_file", QJsonObject{{"path", "~/Documents/plan.txt"}}),
                                        call("b", "read_file", QJsonObject{{"path", "~/Documents/budget.csv"}}),
                                        call("d", "describe_image", QJsonObject{{"path", "~/Documents/scan.png"}}),
                                        call("i", "file_info", QJsonObject{{"path", "~/Documents/plan.txt"}}),
                                        call("s", "folder_stats", QJsonObject{{"path", "~/Documents"}})}),
                      Reply::text("I can only see names and sizes.")});
    QVERIFY(c.ask("What do my documents say?"));
    // Two requests of the conversation and no image request.
    QCOMPARE(c.server.requestCount(), 2);
    QCOMPARE(requestsHolding(c.server, contents), QStringList());
    const QStringList results = toolResults(c);
    QCOMPARE(results[1], QString("Reading file contents is turned off in Velto settings. Work from names and metadata."));
    QCOMPARE(results[3], QString("Reading file contents is turned off in Velto settings."));
    QVERIFY(results[0].contains("plan.txt\t") && results[4].startsWith("path: "));
}

QTEST_MAIN(TestToolSession)
#include "tst_toolsession.moc"
