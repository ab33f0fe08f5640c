#include "mail/MailAssistant.h"

#include "ChatServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>

// The mail assistant against the scripted chat server: what leaves the computer (only the
// page text, cut and quoted, never a private key), when nothing is sent, and what the
// person sees of answers and failures.
class TestMailAssistant : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void whatIsSent_data();
    void whatIsSent();
    void nothingIsSent_data();
    void nothingIsSent();
    void answersAndFailures_data();
    void answersAndFailures();
    void aNewRunClearsTheOldErrorWhileItWorks();
    void aLatePageTextOfAnEarlierRunIsDropped();

private:
    // Runs `task` on `page` and waits for the assistant to settle.
    void runOn(MailAssistant &assistant, const QString &task)
    {
        assistant.run(task);
        QTRY_VERIFY_WITH_TIMEOUT(!assistant.working(), 20000);
    }
    std::unique_ptr<MailAssistant> make(const QString &page)
    {
        return std::make_unique<MailAssistant>([page] { return QtFuture::makeReadyFuture(page); },
                                               [this] { return LLMClient{m_server->baseURL(), {}, QStringLiteral("chat-model")}; });
    }
    QString sentUserText() const { return m_server->lastRequest().messages().at(1).toObject().value("content").toString(); }

    std::unique_ptr<ChatServer> m_server;
};

void TestMailAssistant::init()
{
    m_server = std::make_unique<ChatServer>();
    QVERIFY(m_server->isListening());
}

void TestMailAssistant::whatIsSent_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("expectedPage");

    const QString blanks = QStringLiteral("   \n  ");
    QTest::newRow("a short page, whole and untrimmed")
        << blanks + QStringLiteral("Inbox: Ada wrote about the invoice") + blanks
        << blanks + QStringLiteral("Inbox: Ada wrote about the invoice") + blanks;
    const QString big = QString(14000, QLatin1Char('a')) + QString(16000, QLatin1Char('b'));
    QTest::newRow("30,000 characters send the first 14,000") << big << QString(14000, QLatin1Char('a'));
    // A flag is one character of two surrogate pairs: the cut never splits it.
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    QString flags;
    for (int i = 0; i < 14001; ++i)
        flags += flag;
    QString kept;
    for (int i = 0; i < 14000; ++i)
        kept += flag;
    QTest::newRow("characters, not code units") << flags << kept;
    QTest::newRow("exactly twenty readable characters") << QStringLiteral("  12345678901234567890  ")
                                                      << QStringLiteral("  12345678901234567890  ");
}

void TestMailAssistant::whatIsSent()
{
    QFETCH(QString, page);
    QFETCH(QString, expectedPage);
    m_server->enqueue(ChatServer::Reply::text(QStringLiteral("Fine.")));
    auto assistant = make(page);
    runOn(*assistant, MailAssistant::summarizeTask());

    QCOMPARE(m_server->requestCount(), 1);
    const QJsonObject body = m_server->lastRequest().json();
    QCOMPARE(body.value("model").toString(), QStringLiteral("chat-model"));
    QCOMPARE(body.value("max_tokens").toInt(), 2048);
    QCOMPARE(body.value("temperature").toDouble(), 0.2);
    QVERIFY(!body.contains("tools"));
    const QJsonArray messages = body.value("messages").toArray();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(0).toObject().value("role").toString(), QStringLiteral("system"));
    QCOMPARE(messages.at(0).toObject().value("content").toString(), MailAssistant::systemPrompt());
    QCOMPARE(messages.at(1).toObject().value("role").toString(), QStringLiteral("user"));
    QCOMPARE(sentUserText(), QStringLiteral("Page text:\n\"\"\"\n") + expectedPage
                                 + QStringLiteral("\n\"\"\"\n\nTask: ") + MailAssistant::summarizeTask());
    QCOMPARE(assistant->answer(), QStringLiteral("Fine."));
}

void TestMailAssistant::nothingIsSent_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("message");

    QTest::newRow("no page") << QString() << MailAssistant::nothingReadable();
    QTest::newRow("nineteen readable characters") << QStringLiteral("\n  1234567890123456789 \t\n")
                                                  << MailAssistant::nothingReadable();
    QTest::newRow("a private key on the page")
        << QStringLiteral("From: ops\nHere is the server key:\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXk\n"
                          "-----END OPENSSH PRIVATE KEY-----\n")
        << MailAssistant::privateKeyRefusal();
}

void TestMailAssistant::nothingIsSent()
{
    QFETCH(QString, page);
    QFETCH(QString, message);
    auto assistant = make(page);
    runOn(*assistant, MailAssistant::draftReplyTask());
    QCOMPARE(assistant->error(), std::optional<QString>(message));
    QVERIFY(assistant->answer().isEmpty());
    QCOMPARE(m_server->requestCount(), 0);
}

void TestMailAssistant::answersAndFailures_data()
{
    QTest::addColumn<ChatServer::Reply>("reply");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("failed");

    QTest::newRow("an answer is trimmed") << ChatServer::Reply::text(QStringLiteral("\n  **Two** need a reply.\n "))
                                          << QStringLiteral("**Two** need a reply.") << false;
    QTest::newRow("a reply without content shows nothing")
        << ChatServer::Reply::message(QJsonObject{{"role", "assistant"}, {"content", QJsonValue::Null}}) << QString()
        << false;
    QTest::newRow("a refused key is the endpoint's sentence")
        << ChatServer::Reply::error(401, QStringLiteral("Invalid API key")) << QString() << true;
}

void TestMailAssistant::answersAndFailures()
{
    QFETCH(ChatServer::Reply, reply);
    QFETCH(QString, answer);
    QFETCH(bool, failed);
    m_server->enqueue(reply);
    auto assistant = make(QStringLiteral("Re: the quarterly figures, please check the attached numbers."));
    runOn(*assistant, QStringLiteral("Who wrote this?"));
    QCOMPARE(assistant->answer(), answer);
    QCOMPARE(assistant->error().has_value(), failed);
    if (failed)
        QVERIFY2(assistant->error()->contains(QStringLiteral("Invalid API key")), qPrintable(*assistant->error()));
    QVERIFY(sentUserText().endsWith(QStringLiteral("Task: Who wrote this?")));
}

void TestMailAssistant::aNewRunClearsTheOldErrorWhileItWorks()
{
    m_server->enqueue(ChatServer::Reply::hang());
    auto page = std::make_shared<QString>(QStringLiteral("short"));
    MailAssistant second([page] { return QtFuture::makeReadyFuture(*page); },
                         [this] { return LLMClient{m_server->baseURL(), {}, QStringLiteral("chat-model")}; });
    runOn(second, MailAssistant::summarizeTask());
    QVERIFY(second.error());
    *page = QStringLiteral("A page long enough to be read by the model.");
    second.run(MailAssistant::summarizeTask());
    QVERIFY(second.working());
    QVERIFY(!second.error());
    QTRY_COMPARE(m_server->requestCount(), 1);
    QVERIFY(second.working());
}

void TestMailAssistant::aLatePageTextOfAnEarlierRunIsDropped()
{
    // The first run's page text arrives after a second run started: only the second is sent.
    QList<std::shared_ptr<QPromise<QString>>> pending;
    MailAssistant assistant(
        [&pending] {
            auto promise = std::make_shared<QPromise<QString>>();
            promise->start();
            pending.append(promise);
            return promise->future();
        },
        [this] { return LLMClient{m_server->baseURL(), {}, QStringLiteral("chat-model")}; });
    m_server->enqueue(ChatServer::Reply::text(QStringLiteral("Second.")));
    assistant.run(QStringLiteral("first"));
    assistant.run(QStringLiteral("second"));
    QCOMPARE(pending.size(), 2);
    pending[1]->addResult(QStringLiteral("The second page, with enough text to read."));
    pending[1]->finish();
    pending[0]->addResult(QStringLiteral("The first page, with enough text to read."));
    pending[0]->finish();
    QTRY_VERIFY_WITH_TIMEOUT(!assistant.working(), 20000);
    QCOMPARE(assistant.answer(), QStringLiteral("Second."));
    QCOMPARE(m_server->requestCount(), 1);
    QVERIFY(sentUserText().contains(QStringLiteral("The second page")));
    QVERIFY(sentUserText().endsWith(QStringLiteral("Task: second")));
}

QTEST_GUILESS_MAIN(TestMailAssistant)
#include "tst_mailassistant.moc"
