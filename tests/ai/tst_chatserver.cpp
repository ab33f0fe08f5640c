// The scripted server itself: what the AI tests rely on beyond what the client tests show.
#include "ChatServer.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

// Each test starts its own ChatServer, fills its script and talks to it over real HTTP, then
// compares what the client received with what the server recorded.
class TestChatServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answersInScriptOrderAndRecordsEverything();
    void aDelayedAnswerComesAfterTheRequestIsRecorded();
    void anEmptyScriptAnswers500AndCountsIt();
};

namespace {

QNetworkReply *post(QNetworkAccessManager &network, const QString &url, const QByteArray &body)
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // A header of the test's own, looked up later to show that request headers are recorded.
    request.setRawHeader("X-Probe", "1");
    return network.post(request, body);
}

bool waitFor(QNetworkReply *reply)
{
    // The finished state is checked first because a spy only hears signals sent after it was made;
    // for a reply that is already done it would wait the full 10 seconds.
    return reply->isFinished() || QSignalSpy(reply, &QNetworkReply::finished).wait(10000);
}

} // namespace

void TestChatServer::answersInScriptOrderAndRecordsEverything()
{
    ChatServer server;
    QVERIFY(server.isListening());
    QVERIFY(server.baseURL().startsWith(QStringLiteral("http://127.0.0.1:")));
    server.enqueue({ChatServer::Reply::text(QStringLiteral("one")), ChatServer::Reply::error(418, QStringLiteral("two"), "c")});

    QNetworkAccessManager network; // one connection, kept alive between the two
    // The caller owns the reply. Being declared after network, it is also deleted before it.
    std::unique_ptr<QNetworkReply> first(post(network, server.baseURL() + "/chat/completions", R"({"n":1})"));
    QVERIFY(waitFor(first.get()));
    std::unique_ptr<QNetworkReply> second(post(network, server.baseURL() + "/other", R"({"n":2})"));
    QVERIFY(waitFor(second.get()));

    const QJsonObject one = QJsonDocument::fromJson(first->readAll()).object();
    // Reply::text() wraps its text in the shape of a chat completion, so the content lies several
    // levels down.
    QCOMPARE(one["choices"][0]["message"]["content"].toString(), QStringLiteral("one"));
    QCOMPARE(second->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 418);
    const QJsonObject two = QJsonDocument::fromJson(second->readAll()).object();
    QCOMPARE(two["error"]["message"].toString(), QStringLiteral("two"));
    QCOMPARE(two["error"]["code"].toString(), QStringLiteral("c"));

    QCOMPARE(server.requestCount(), 2);
    QCOMPARE(server.requests()[0].method, QByteArray("POST"));
    // The base URL already ends in /v1, so the recorded path begins with it.
    QCOMPARE(server.requests()[0].path, QStringLiteral("/v1/chat/completions"));
    QCOMPARE(server.requests()[1].path, QStringLiteral("/v1/other"));
    QCOMPARE(server.requests()[1].json().value("n").toInt(), 2);
    // Sent as X-Probe and found in lower case, since header names don't depend on case.
    QCOMPARE(server.requests()[0].header("x-probe"), QByteArray("1"));
    // The client can have its whole answer before the server has noted that it was sent, so this
    // is tried again for a while.
    QTRY_VERIFY(server.requests()[0].answeredInFull);
    QCOMPARE(server.pendingReplies(), 0);
}

void TestChatServer::aDelayedAnswerComesAfterTheRequestIsRecorded()
{
    ChatServer server;
    server.enqueue(ChatServer::Reply::text(QStringLiteral("late")).after(300));
    // Set up before the request is posted, so the signal can't be missed.
    QSignalSpy received(&server, &ChatServer::requestReceived);
    QNetworkAccessManager network;
    QElapsedTimer clock;
    // Started before the request, so the measured time covers the whole delay.
    clock.start();
    std::unique_ptr<QNetworkReply> reply(post(network, server.baseURL() + "/chat/completions", "{}"));
    QVERIFY(received.wait(10000));
    QCOMPARE(received.first().first().toInt(), 0);
    // The request is recorded while its answer is still held back, which lets a test act in
    // between.
    QVERIFY(!reply->isFinished());
    QVERIFY(waitFor(reply.get()));
    QVERIFY(clock.elapsed() >= 300); // never early; how late does not matter
    QCOMPARE(reply->error(), QNetworkReply::NoError);
}

void TestChatServer::anEmptyScriptAnswers500AndCountsIt()
{
    ChatServer server;
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(post(network, server.baseURL() + "/chat/completions", "{}"));
    QVERIFY(waitFor(reply.get()));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 500);
    // An unscripted request is counted separately, so a test can notice it even if its client
    // swallows the error; it is still recorded like the others.
    QCOMPARE(server.unscriptedRequests(), 1);
    QCOMPARE(server.requestCount(), 1);
}

QTEST_GUILESS_MAIN(TestChatServer)
#include "tst_chatserver.moc"
