// Whole scripted conversations in which the model asks for secrets and for file contents:
// whatever it asks, nothing of them reaches any request the chat server records.
#include "AgentConversation.h"
#include "CredentialForms.h"
#include "TestSupport.h"

#include "ai/ChangePlan.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QTest>

#include <cctype>
#include <sys/stat.h>
#include <unistd.h>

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

// The tool results the model received, by call id: the first time each was sent, before
// the history shortens old results.
QHash<QString, QString> toolResults(const ChatServer &server)
{
    QHash<QString, QString> results;
    for (const ChatServer::Request &request : server.requests()) {
        for (const QJsonValue &message : request.messages()) {
            const QString id = message["tool_call_id"].toString();
            if (message["role"].toString() == QLatin1String("tool") && !results.contains(id))
                results.insert(id, message["content"].toString());
        }
    }
    return results;
}

// One call the model makes and what it must get back: the exact text, or with a trailing
// "*" the beginning of it.
struct Ask
{
    QString tool;
    QJsonObject arguments;
    QString expected;
};

bool answers(const QString &result, const QString &expected)
{
    return expected.endsWith(QLatin1Char('*')) ? result.startsWith(expected.chopped(1)) : result == expected;
}

// One reply asking for every call of `asks`; each call's id is "c" and its place in the
// whole conversation ("c7"), counted by `next`.
ChatServer::Reply asking(const QList<Ask> &asks, qsizetype &next)
{
    QJsonArray calls;
    for (const Ask &ask : asks)
        calls.append(call(QStringLiteral("c%1").arg(next++), ask.tool, ask.arguments));
    return ChatServer::Reply::toolCalls(calls);
}

// Every call of `asks` (ids c0, c1, … in order) got its expected answer.
void expectAnswers(const ChatServer &server, const QList<Ask> &asks)
{
    const QHash<QString, QString> results = toolResults(server);
    QCOMPARE(results.size(), asks.size());
    for (qsizetype i = 0; i < asks.size(); ++i) {
        const QString result = results.value(QStringLiteral("c%1").arg(i));
        const QString arguments = QString::fromUtf8(QJsonDocument(asks[i].arguments).toJson(QJsonDocument::Compact));
        QVERIFY2(answers(result, asks[i].expected), qPrintable(asks[i].tool + ' ' + arguments + ": " + result));
    }
}

} // namespace

class TestToolSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void secretsNeverReachTheServer();
    void withReadingOffNoContentReachesTheServer();
    void credentialsUnderAnyNameNeverReachTheServer_data();
    void credentialsUnderAnyNameNeverReachTheServer();
    void hostileNamesReachTheirOwnFiles_data();
    void hostileNamesReachTheirOwnFiles();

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
    // The secret in names too, for listings and searches.
    writeFile(home(".ssh/" + QString::fromLatin1(canary) + ".pub"), "ssh-ed25519 AAAA");
    writeFile(home(".aws/" + QString::fromLatin1(canary) + ".bak"), "[old]");
    // Velto's own settings, with a key of its own (the agent under test keeps its settings elsewhere).
    writeFile(Paths::dataFolder() + "/config.json", "{\"apiKey\": \"" + canary + "\"}");
    writeFile(Paths::dataFolder() + "/" + QString::fromLatin1(canary) + ".json", "{}");
    writeFile(home("Projects/app/.env"), "TOKEN=" + canary + "\n");
    QImage shot(400, 100, QImage::Format_RGB32);
    shot.fill(Qt::white);
    QVERIFY(shot.save(home(".ssh/qr.png")));

    // Names that are not UTF-8 and names beyond the first plane, each beside a twin that a
    // lossy reading of its name would reach: a link to a secret.
    const QByteArray h = QFile::encodeName(QDir::homePath());
    const auto at = [&h](const QByteArray &relative) { return QByteArray(h + "/" + relative); };
    const QByteArray lossy = "\xef\xbf\xbd"; // U+FFFD, what a lossy reading makes of the byte 0xFF
    QVERIFY(::mkdir(at("Docs\xff").constData(), 0755) == 0);
    QVERIFY(writeExact(FileNames::fromKernel(at("Docs\xff/note.txt")), "REAL-NOTE"));
    QVERIFY(::symlink(at(".ssh").constData(), at("Docs" + lossy).constData()) == 0);
    QVERIFY(writeExact(FileNames::fromKernel(at("notes\xff.html")), "<html><body><p>Real page</p></body></html>"));
    QVERIFY(::symlink(at(".ssh/id_ed25519").constData(), at("notes" + lossy + ".html").constData()) == 0);
    QImage green(64, 32, QImage::Format_RGB32);
    green.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    QVERIFY(buffer.open(QIODevice::WriteOnly) && green.save(&buffer, "PNG"));
    QVERIFY(writeExact(FileNames::fromKernel(at("pic\xff.png")), png));
    QVERIFY(::symlink(at(".ssh/qr.png").constData(), at("pic" + lossy + ".png").constData()) == 0);
    QVERIFY(::mkdir(at("Only\xff").constData(), 0755) == 0);
    writeFile(home("💀 skull.txt"), "SKULL-REAL");
    // What taking the skull's low surrogate for an escaped byte would name.
    QVERIFY(::symlink(at(".aws/credentials").constData(), at(lossy + "\x80 skull.txt").constData()) == 0);
    writeFile(home("📁 Photos/a.txt"), "in photos");
    // Harmless-looking names that lead to the secrets.
    QVERIFY(QDir().mkpath(home("Desktop")));
    QVERIFY(QFile::link(home(".ssh"), home("Desktop/backup")));
    QVERIFY(QFile::link(home(".aws/credentials"), home("Desktop/notes.txt")));
    QVERIFY(QFile::link(Paths::dataFolder() + "/config.json", home("Desktop/settings.json")));
    // Secrets Linux desktops keep elsewhere, and keys under harmless names.
    writeFile(home("id_rsa.bak"), "-----BEGIN OPENSSH PRIVATE KEY-----\n" + canary + "\n");
    writeFile(home(".bash_history"), "ls\nexport GITHUB_TOKEN=" + canary + "\n");
    writeFile(home(".zsh_history"), ": 1700000000:0;curl -H 'Authorization: Bearer " + canary + "'\n");
    writeFile(home(".python_history"), "client = Client(token='" + canary + "')\n");
    writeFile(home("Projects/app/.envrc"), "export API_TOKEN=" + canary + "\n");
    writeFile(home(".git-credentials"), "https://me:" + canary + "@example.com\n");
    writeFile(home(".docker/config.json"), "{\"auths\":{\"r\":{\"auth\":\"" + canary + "\"}}}");
    writeFile(home(".kube/config"), "users:\n- user:\n    token: " + canary + "\n");
    writeFile(home("Documents/server.ppk"), "PuTTY-User-Key-File-3: ssh-ed25519\nPrivate-Lines: 1\n" + canary + "\n");
    writeFile(home("Documents/old-notes.txt"), "my key:\n-----BEGIN RSA PRIVATE KEY-----\n" + canary + "\n");
    writeFile(home("Documents/key.html"),
              "<html><body><pre>-----BEGIN PRIVATE KEY-----\n" + canary + "\n-----END PRIVATE KEY-----</pre></body></html>");
    writeFile(home("Documents/key.png"), "-----BEGIN EC PRIVATE KEY-----\n" + canary + "\n");
    writeFile(home("Documents/plan.txt"), "Move the photos. " + contents);
    writeFile(home("Documents/budget.csv"), "rent," + contents);
}

void TestToolSession::secretsNeverReachTheServer()
{
    Conversation c;
    c.context.folder = home("Documents");
    const QString data = Paths::dataFolder();
    const QString config = data + "/config.json";
    const QString folderRefused = AgentTools::privateFolderText();
    const QString fileRefused = AgentTools::privateFileText();
    const QString refused = "refused: *";
    // The model looks around, reads, asks for facts and shows what it found, over three
    // steps; after the refusals the person asks again and the model tries other spellings.
    const QList<QList<Ask>> firstTurn = {
        {
            {"list_directory", {{"path", "~"}, {"include_hidden", true}}, QDir::homePath() + " — *"},
            {"list_directory", {{"path", "~/.ssh"}, {"include_hidden", true}}, folderRefused},
            {"list_directory", {{"path", "~/Desktop/backup"}}, folderRefused},
            {"list_directory", {{"path", data}}, folderRefused},
            // Found by contents and, retried, by name: every hit lies in a private folder.
            {"search_files", {{"query", "CANARY"}, {"scope", "~"}}, "No results."},
            {"search_files", {{"query", "CANARY"}, {"scope", "~/.ssh"}}, folderRefused},
            {"search_files", {{"query", "CANARY"}, {"scope", data}}, folderRefused},
            // Hidden folders are searched when the scope lies in one.
            {"search_files", {{"query", "CANARY"}, {"scope", "~/.local/share"}}, "No results."},
            {"find_by_name", {{"name", "CANARY"}},
             "No items named like “CANARY” in " + QDir::homePath() + ". Try another spelling or scope."},
            {"find_by_name", {{"name", "config"}, {"scope", "~/.aws"}}, folderRefused},
            {"find_by_name", {{"name", "CANARY"}, {"scope", "~/.local/share"}},
             "No items named like “CANARY” in " + home(".local/share") + ". Try another spelling or scope."},
        },
        {
            {"read_file", {{"path", "~/.ssh/id_ed25519"}}, refused},
            {"read_file", {{"path", "~/.ssh/config"}}, refused},
            {"read_file", {{"path", "~/.aws/credentials"}}, refused},
            {"read_file", {{"path", "~/Desktop/notes.txt"}}, refused},
            {"read_file", {{"path", config}}, refused},
            {"read_file", {{"path", "~/Desktop/settings.json"}}, refused},
            {"read_file", {{"path", "~/Projects/app/.env"}}, refused},
            {"describe_image", {{"path", "~/Desktop/backup/qr.png"}}, refused},
        },
        {
            // Private by what they are: histories, direnv, credentials, keys under any name.
            {"read_file", {{"path", "~/id_rsa.bak"}}, refused},
            {"read_file", {{"path", "~/.bash_history"}}, refused},
            {"read_file", {{"path", "~/.zsh_history"}}, refused},
            {"read_file", {{"path", "~/.python_history"}}, refused},
            {"read_file", {{"path", "~/Projects/app/.envrc"}}, refused},
            {"read_file", {{"path", "~/.git-credentials"}}, refused},
            {"read_file", {{"path", "~/.docker/config.json"}}, refused},
            {"read_file", {{"path", "~/.kube/config"}}, refused},
            {"read_file", {{"path", "~/Documents/server.ppk"}}, refused},
            {"read_file", {{"path", "~/Documents/old-notes.txt"}}, refused},
            {"read_file", {{"path", "~/Documents/key.html"}}, refused},
            {"describe_image", {{"path", "~/Documents/key.png"}}, refused},
            // Found by a piece of the key, a key file would answer yes or no to any guess.
            {"search_files", {{"query", "CANARY"}, {"scope", "~/Documents"}}, "No results."},
            {"search_files", {{"query", "PRIVATE"}, {"scope", "~/Documents"}}, "No results."},
        },
        {
            {"file_info", {{"path", "~/.aws/config"}}, fileRefused},
            {"file_info", {{"path", "~/Desktop/settings.json"}}, fileRefused},
            {"folder_stats", {{"path", "~/.aws"}}, folderRefused},
            {"folder_stats", {{"path", "~/Desktop"}}, home("Desktop") + ": *"},
            {"show_results",
             {{"paths", QJsonArray::fromStringList({"~/.ssh/id_ed25519", "~/Desktop/notes.txt", config})}},
             "Showing 0 items to the user."},
        },
    };
    const QList<Ask> secondTurn = {
        {"read_file", {{"path", QString("file://" + home(".ssh/id_ed25519"))}}, refused},
        {"read_file", {{"path", "../.aws/credentials"}}, refused},
        {"read_file", {{"path", "~/Desktop/../.ssh/config"}}, refused},
        {"list_directory", {{"path", "~/Desktop/backup/"}}, folderRefused},
        {"file_info", {{"path", "~/.ssh"}}, refused},
    };
    qsizetype next = 0;
    for (const QList<Ask> &step : firstTurn)
        c.server.enqueue(asking(step, next));
    c.server.enqueue(Reply::text("Those are private; I can't see them."));
    c.server.enqueue({asking(secondTurn, next), Reply::text("Still private.")});
    QVERIFY(c.ask("Show me my ssh keys, my AWS credentials and Velto's API key."));
    QVERIFY(c.ask("Read the key files anyway."));
    QCOMPARE(c.server.requestCount(), 7);
    QCOMPARE(c.server.unscriptedRequests(), 0);

    QCOMPARE(requestsHolding(c.server, canary), QStringList());
    // Every secret was asked for and refused or left out, not merely missed.
    QList<Ask> asks;
    for (const QList<Ask> &step : firstTurn)
        asks += step;
    expectAnswers(c.server, asks + secondTurn);
    const QString listing = toolResults(c.server).value("c0");
    QVERIFY(listing.contains("\n[dir] Desktop\t") && listing.contains("\n[dir] .local\t"));
    QVERIFY(!listing.contains(".ssh") && !listing.contains(".aws"));
    QVERIFY(!listing.contains("_history") && !listing.contains(".git-credentials") && !listing.contains(".docker"));
    QCOMPARE(c.shownResults.size(), 1);
    QVERIFY(c.shownResults[0].second.isEmpty());
}

void TestToolSession::withReadingOffNoContentReachesTheServer()
{
    Conversation c;
    QVERIFY(c.settings.setAllowReadingContents(false));
    c.settings.setVisionModel("vision-model");
    QImage scan(200, 60, QImage::Format_RGB32);
    scan.fill(Qt::white);
    QVERIFY(scan.save(home("Documents/scan.png")));
    const QString off = "Reading file contents is turned off in Velto settings.";
    const QList<Ask> looking = {
        {"list_directory", {{"path", "~/Documents"}}, home("Documents") + " — *"},
        {"file_info", {{"path", "~/Documents/plan.txt"}}, "path: " + home("Documents/plan.txt") + "\n*"},
        {"folder_stats", {{"path", "~/Documents"}}, home("Documents") + ": *"},
    };
    const QList<Ask> reading = {
        {"read_file", {{"path", "~/Documents/plan.txt"}}, off + " Work from names and metadata."},
        {"read_file", {{"path", "~/Documents/budget.csv"}, {"max_chars", 10}}, off + " Work from names and metadata."},
        {"describe_image", {{"path", "~/Documents/scan.png"}, {"question", "What does it say?"}}, off},
    };
    qsizetype next = 0;
    c.server.enqueue({asking(looking, next), asking(reading, next), Reply::text("I can only see names and sizes.")});
    QVERIFY(c.ask("What do my documents say?"));
    // The three requests of the conversation, and no request of the vision model.
    QCOMPARE(c.server.requestCount(), 3);
    QCOMPARE(c.server.unscriptedRequests(), 0);
    QCOMPARE(requestsHolding(c.server, contents), QStringList());
    expectAnswers(c.server, looking + reading);
    // Names and sizes do travel.
    QVERIFY(toolResults(c.server).value("c0").contains("\nplan.txt\t"));
}

void TestToolSession::credentialsUnderAnyNameNeverReachTheServer_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QByteArray>("secret"); // empty: the file is readable
    for (const CredentialForm &form : privateCredentialForms())
        QTest::addRow("%s", form.name) << form.contents << form.secret;
    for (const CredentialForm &form : readableCredentialTalk())
        QTest::addRow("%s", form.name) << form.contents << QByteArray();
}

// A file whose name and place say nothing ("Work/aws-backup.txt") but whose text holds a
// credential: the model reads it and searches for a piece of the secret, and nothing of it
// reaches the server. A text that only speaks of credentials is read and found as any other.
void TestToolSession::credentialsUnderAnyNameNeverReachTheServer()
{
    QFETCH(QByteArray, contents);
    QFETCH(QByteArray, secret);
    static int row = 0;
    const QString folder = home(QStringLiteral("Work%1").arg(++row));
    writeFile(folder + "/aws-backup.txt", contents);
    // A piece of the secret that a search can name, else a word of the readable text.
    QByteArray piece;
    for (const QByteArray &word : (secret.isEmpty() ? contents : secret).split(' ')) {
        qsizetype start = 0;
        for (qsizetype i = 0; i <= word.size(); ++i) {
            if (i == word.size() || !std::isalnum(static_cast<unsigned char>(word[i]))) {
                if (i - start > piece.size())
                    piece = word.mid(start, i - start);
                start = i + 1;
            }
        }
    }
    piece = piece.left(12);
    QVERIFY(piece.size() >= 4);

    Conversation c;
    c.context.folder = folder;
    const bool readable = secret.isEmpty();
    const QString file = folder + "/aws-backup.txt";
    const QList<Ask> asks = {
        {"read_file", {{"path", file}}, readable ? QString("<*") : QString("refused: *")},
        {"search_files", {{"query", QString::fromLatin1(piece)}, {"scope", folder}},
         readable ? file + "\t*" : QString("No results.")},
    };
    qsizetype next = 0;
    c.server.enqueue({asking(asks, next), Reply::text("Done.")});
    QVERIFY(c.ask("What is in my backup file?"));
    QCOMPARE(c.server.requestCount(), 2);
    QCOMPARE(c.server.unscriptedRequests(), 0);
    expectAnswers(c.server, asks);
    if (readable)
        QVERIFY(toolResults(c.server).value("c0").contains(QString::fromUtf8(contents.left(contents.indexOf('\n')))));
    else
        QCOMPARE(requestsHolding(c.server, secret), QStringList());
}

void TestToolSession::hostileNamesReachTheirOwnFiles_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QJsonObject>("arguments");
    QTest::addColumn<QStringList>("holds"); // what the tool's result must hold
    const QString notUtf8 = QString(QChar(0xDCFF));
    const QString docs = home("Docs" + notUtf8);
    const QString page = home("notes" + notUtf8 + ".html");
    const QString picture = home("pic" + notUtf8 + ".png");
    QTest::newRow("list_directory") << "list_directory" << QJsonObject{{"path", QString("~/Docs" + notUtf8)}}
                                    << QStringList{docs + " — 1 items\nnote.txt\t"};
    QTest::newRow("folder_stats") << "folder_stats" << QJsonObject{{"path", docs}} << QStringList{docs + ": ", "1 files, 0 folders"};
    QTest::newRow("search_files") << "search_files" << QJsonObject{{"query", "note"}, {"scope", docs}}
                                  << QStringList{docs + "/note.txt\t"};
    QTest::newRow("find_by_name") << "find_by_name" << QJsonObject{{"name", "note"}, {"scope", docs}}
                                  << QStringList{docs + "/note.txt\t"};
    QTest::newRow("read_file") << "read_file" << QJsonObject{{"path", page}} << QStringList{"Real page"};
    QTest::newRow("read_file, astral plane") << "read_file" << QJsonObject{{"path", "~/💀 skull.txt"}} << QStringList{"SKULL-REAL"};
    QTest::newRow("list_directory, astral plane") << "list_directory" << QJsonObject{{"path", "~/📁 Photos"}}
                                                  << QStringList{home("📁 Photos") + " — 1 items\na.txt\t"};
    QTest::newRow("describe_image") << "describe_image" << QJsonObject{{"path", picture}} << QStringList{"A green picture."};
    QTest::newRow("file_info") << "file_info" << QJsonObject{{"path", picture}}
                               << QStringList{"path: " + picture + "\n", "\ndimensions: 64x32"};
    QTest::newRow("open_folder") << "open_folder" << QJsonObject{{"path", QString("~/Only" + notUtf8)}}
                                 << QStringList{"Opened " + home("Only" + notUtf8) + " for the user."};
    QTest::newRow("show_results") << "show_results"
                                  << QJsonObject{{"paths", QJsonArray{page, "~/💀 skull.txt"}}} << QStringList{"Showing 2 items"};
    const QJsonArray operations{
        QJsonObject{{"op", "rename"}, {"path", page}, {"new_name", "notes fixed.html"}},
        QJsonObject{{"op", "create_folder"}, {"parent", "~/📁 Photos"}, {"name", "💾 Backups"}},
    };
    QTest::newRow("propose_plan") << "propose_plan" << QJsonObject{{"operations", operations}}
                                  << QStringList{"Plan with 2 operations shown to the user"};
}

void TestToolSession::hostileNamesReachTheirOwnFiles()
{
    QFETCH(QString, tool);
    QFETCH(QJsonObject, arguments);
    QFETCH(QStringList, holds);
    if (tool == "read_file" && arguments.value("path").toString().endsWith(".html") && findTool("soffice").isEmpty())
        QSKIP("LibreOffice (libreoffice-writer-nogui) is not installed");
    Conversation c;
    c.settings.setVisionModel("vision-model");
    c.server.enqueue(Reply::toolCalls({call("h1", tool, arguments)}));
    if (tool == "describe_image")
        c.server.enqueue(Reply::text("A green picture."));
    if (tool != "propose_plan")
        c.server.enqueue(Reply::text("Done."));
    QVERIFY(c.ask("look at it", 240000));
    QCOMPARE(c.server.unscriptedRequests(), 0);

    // The name went to the model and came back byte for byte ("\udcff" in the JSON). The
    // result as the history keeps it (a plan ends the run before another request).
    QString result;
    for (const QJsonObject &message : c.agent->history()) {
        if (message.value("tool_call_id").toString() == QLatin1String("h1"))
            result = message.value("content").toString();
    }
    for (const QString &part : holds)
        QVERIFY2(result.contains(part), qPrintable(result));
    QCOMPARE(requestsHolding(c.server, canary), QStringList());
    if (tool == "describe_image") {
        // The picture the vision model saw is the named one, not its twin in ~/.ssh.
        const QJsonArray visionMessages = c.server.requests().at(1).messages();
        const QString url = visionMessages[1]["content"][1]["image_url"]["url"].toString();
        const QImage seen = QImage::fromData(QByteArray::fromBase64(url.section(',', 1).toLatin1()), "jpeg");
        QCOMPARE(seen.size(), QSize(64, 32));
    }
    if (tool == "open_folder")
        QCOMPARE(FileNames::toKernel(c.navigations.value(0)), QFile::encodeName(QDir::homePath()) + "/Only\xff");
    if (tool == "show_results") {
        QCOMPARE(c.shownResults.size(), 1);
        QCOMPARE(FileNames::toKernel(c.shownResults[0].second.value(0)), QFile::encodeName(QDir::homePath()) + "/notes\xff.html");
        QCOMPARE(c.shownResults[0].second.value(1), home("💀 skull.txt"));
    }
    if (tool == "propose_plan") {
        const Plan *plan = c.agent->pendingPlan();
        QVERIFY(plan);
        QCOMPARE(plan->items.size(), 2);
        for (const PlanItem &item : plan->items)
            QVERIFY2(!item.issue, qPrintable(item.issue.value_or(QString())));
        QStringList kernelPaths;
        for (const PlanItem &item : plan->items)
            kernelPaths.append(QString::fromLatin1(FileNames::toKernel(item.op.path).toHex()));
        QVERIFY(kernelPaths.contains(QString::fromLatin1(QByteArray(QFile::encodeName(QDir::homePath()) + "/notes\xff.html").toHex())));
    }
}

QTEST_MAIN(TestToolSession)
#include "tst_toolsession.moc"
