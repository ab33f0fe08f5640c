/*
 * Runs LLMClient against a scripted local ChatServer and checks what goes over the wire, which
 * failures are retried, refused or final, and what a finished ChatCall reports. A typical test
 * queues replies on the server, starts a call with chat(), pumps the event loop until the call
 * ends, then compares the request, the waits and the result. Time is under the test's control: the
 * client and the fixture share one ManualChatTimers, which records the retry waits and lets the
 * test end them by hand, so no real back-off is sat through. init() builds a new server and new
 * timers for each test function and data row, so replies must be queued before the call that
 * consumes them, and cleanup() fails a test whose call sent a request nobody scripted. Calls
 * report from the event loop, except that cancel() reports before it returns.
 */
#include "ai/AISettings.h"
#include "ai/ChatCall.h"
#include "ai/LLMClient.h"

#include "ChatServer.h"
#include "TestSupport.h"
#include "ManualChatTimers.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using Error = LLMClient::LLMError;
using Purpose = ChatTimers::Purpose;
using Replies = QList<ChatServer::Reply>;

// The streamed-reply rows keep lists of ToolCall in a data column, and Qt Test stores column
// values through the meta-type system.
Q_DECLARE_METATYPE(LLMClient::ToolCall)

namespace {

// Shared by the tests as the messages argument; theRequestCarriesTheBodyAndHeaders expects it back
// unchanged in the body.
const QJsonArray conversation{QJsonObject{{"role", "system"}, {"content", "You are Velto's assistant."}},
                              QJsonObject{{"role", "user"}, {"content", "What is in ~/Downloads?"}}};

// Runs the call to its end, ending each wait between attempts as soon as it starts.
bool driveToEnd(ChatCall &call, ManualChatTimers &timers)
{
    while (!call.isFinished()) {
        // The wait runs the event loop, so the exchange moves on while this function blocks. The
        // 30 seconds bound one step, not the whole call: a call with two retries passes through
        // here up to three times.
        const bool moved = QTest::qWaitFor(
            [&] { return call.isFinished() || timers.running(Purpose::RetryWait) > 0; }, 30000);
        if (!moved)
            return false;
        // Only retry waits are ended here. The idle and exchange timeouts are left alone, so a
        // call driven this way ends through a reply, a failure or its last attempt, never through
        // a manual time-out. When the call has already finished there is no wait left to end and
        // the loop stops.
        timers.fire(Purpose::RetryWait);
    }
    return true;
}

// Both helpers return null when the result holds the other alternative, so check the pointer
// before using it. It points into the call's own result and must not outlive the call.
const Error *errorOf(const ChatCall &call) { return std::get_if<Error>(&call.result()); }
const LLMClient::Reply *replyOf(const ChatCall &call) { return std::get_if<LLMClient::Reply>(&call.result()); }

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data fills the
// table for the slot of the same name without the ending, which then runs once per row.
class TestLLMClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void theRequestCarriesTheBodyAndHeaders();
    void noToolsAndNoKeySendNeitherToLoopback();
    void baseAddressForms_data();
    void baseAddressForms();
    void refusedBeforeAnyRequest_data();
    void refusedBeforeAnyRequest();
    void retriesAfterStatuses_data();
    void retriesAfterStatuses();
    void retriesAfterNetworkFailures_data();
    void retriesAfterNetworkFailures();
    void aRefusedConnectionIsRetried();
    void aTimeOutAfterSendingIsNotRetried();
    void cancellingDuringAWaitEndsAtOnce();
    void cancellingInFlightEndsAtOnce();
    void replySizes_data();
    void replySizes();
    void serverTextsNeverShowTheKey_data();
    void serverTextsNeverShowTheKey();
    void retryAfterIsHonoured_data();
    void retryAfterIsHonoured();
    void aReplyThatIsNotJsonSaysWhatCameBack_data();
    void aReplyThatIsNotJsonSaysWhatCameBack();
    void streamedRepliesAreRead_data();
    void streamedRepliesAreRead();
    void callsRunOnTheThreadThatMadeThem();
    void fromSettingsTakesTheSharedValues();

private:
    // Gives a client aimed at this test's server, with the manual timers attached. Without an
    // argument the key is empty, which is accepted because the server is on loopback. Tests change
    // single fields on the returned copy before calling chat().
    LLMClient client(const QString &key = {}) const
    {
        LLMClient made;
        made.baseURL = m_server->baseURL();
        made.apiKey = key;
        made.model = QStringLiteral("local-model");
        made.timers = m_timers;
        return made;
    }

    std::unique_ptr<ChatServer> m_server;
    // Shared with every client made by client(), which is how a test can see and end the waits of
    // a call it started.
    std::shared_ptr<ManualChatTimers> m_timers;
};

void TestLLMClient::init()
{
    // A new server per row keeps request counts and leftover replies from one row out of the next.
    // m_timers is replaced for the same reason, since retryWaits() gathers over its lifetime.
    m_server = std::make_unique<ChatServer>();
    QVERIFY(m_server->isListening());
    m_timers = std::make_shared<ManualChatTimers>();
}

void TestLLMClient::cleanup()
{
    // Catches a request beyond the scripted replies even when the test body did not count
    // requests.
    QCOMPARE(m_server->unscriptedRequests(), 0);
    m_server.reset();
}

void TestLLMClient::theRequestCarriesTheBodyAndHeaders()
{
    // One tool is enough to bring both "tools" and "tool_choice" into the body; the next test
    // shows that both disappear when the list is empty.
    const QJsonArray tools{QJsonObject{
        {"type", "function"},
        {"function", QJsonObject{{"name", "list_folder"}, {"parameters", QJsonObject{{"type", "object"}}}}}}};
    m_server->enqueue(ChatServer::Reply::toolCalls({ChatServer::toolCall("call_1", "list_folder", R"({"path":"~/Downloads"})")}));

    LLMClient sender = client(QStringLiteral(" sk-test")); // untrimmed
    sender.model = QStringLiteral(" local-model "); // sent as stored
    auto call = sender.chat(conversation, tools, 4096, 0.2);
    QVERIFY(driveToEnd(*call, *m_timers));

    const ChatServer::Request &request = m_server->lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QStringLiteral("/v1/chat/completions"));
    // Two blanks: one belongs to the "Bearer " prefix and one is the leading blank of the stored
    // key. The client sends the key as given, and trimming is left to where the key is read from
    // settings.
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer  sk-test"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(request.header("User-Agent"), QByteArray("Velto/1.2 (Linux file manager)"));
    QVERIFY(!request.body.contains('\n')); // compact

    const QJsonObject body = request.json();
    QStringList keys = body.keys();
    // QJsonObject lists its keys in sorted order, so the expected list must be alphabetical.
    // Comparing the whole list also fails on an extra key, so a new body field has to be added
    // here.
    QCOMPARE(keys, QStringList({"max_tokens", "messages", "model", "stream", "temperature", "tool_choice", "tools"}));
    QCOMPARE(body.value("model").toString(), QStringLiteral(" local-model "));
    QCOMPARE(body.value("messages").toArray(), conversation);
    QCOMPARE(body.value("max_tokens"), QJsonValue(4096));
    // Parsing loses how the number was written, so the raw bytes are searched: 4096.0 would equal
    // 4096 as a value but still fail here.
    QVERIFY(!request.body.contains("4096.")); // an integer on the wire
    QCOMPARE(body.value("temperature").toDouble(), 0.2);
    QCOMPARE(body.value("stream"), QJsonValue(false));
    QCOMPARE(body.value("tool_choice").toString(), QStringLiteral("auto"));
    QCOMPARE(body.value("tools").toArray(), tools);

    const LLMClient::Reply *reply = replyOf(*call);
    QVERIFY(reply);
    QCOMPARE(reply->toolCalls, QList<LLMClient::ToolCall>({{"call_1", "list_folder", R"({"path":"~/Downloads"})"}}));
    QCOMPARE(call->requestsSent(), 1);
}

void TestLLMClient::noToolsAndNoKeySendNeitherToLoopback()
{
    m_server->enqueue(ChatServer::Reply::text(QStringLiteral("Hello.")));
    auto call = client().chat(conversation, {}, 20, 0.2);
    QVERIFY(driveToEnd(*call, *m_timers));
    const ChatServer::Request &request = m_server->lastRequest();
    // A loopback server needs no key. The header must then be left out altogether, not sent with
    // an empty token.
    QVERIFY(!request.hasHeader("Authorization"));
    QVERIFY(!request.json().contains("tools"));
    QVERIFY(!request.json().contains("tool_choice"));
    // No caller here asked for a response format, so the body must not mention one.
    QVERIFY(!request.json().contains("response_format"));
    QCOMPARE(request.json().value("stream"), QJsonValue(false));
    QVERIFY(replyOf(*call));
    QCOMPARE(replyOf(*call)->text, std::optional<QString>(QStringLiteral("Hello.")));
}

void TestLLMClient::baseAddressForms_data()
{
    QTest::addColumn<QString>("suffix"); // after "http://127.0.0.1:<port>"
    QTest::addColumn<QString>("around"); // blanks put around the whole address
    QTest::addColumn<QString>("path");
    QTest::newRow("no trailing slash") << "/v1" << "" << "/v1/chat/completions";
    QTest::newRow("one trailing slash") << "/v1/" << "" << "/v1/chat/completions";
    // Exactly one trailing slash is removed before "/chat/completions" is added: "/v1//" becomes
    // "/v1/", and the result is "/v1//chat/completions".
    QTest::newRow("two trailing slashes keep one") << "/v1//" << "" << "/v1//chat/completions";
    QTest::newRow("no path") << "" << "" << "/chat/completions";
    QTest::newRow("blanks around are trimmed") << "/v1" << " \n" << "/v1/chat/completions";
}

void TestLLMClient::baseAddressForms()
{
    QFETCH(QString, suffix);
    QFETCH(QString, around);
    m_server->enqueue(ChatServer::Reply::text(QStringLiteral("ok")));
    LLMClient sender = client();
    // The blanks go on both sides of the finished address, so the " \n" row checks trimming at the
    // start and at the end, line break included.
    sender.baseURL = around + QStringLiteral("http://127.0.0.1:%1").arg(m_server->port()) + suffix + around;
    auto call = sender.chat(conversation, {}, 20, 0.2);
    QVERIFY(driveToEnd(*call, *m_timers));
    QVERIFY(replyOf(*call));
    QTEST(m_server->lastRequest().path, "path");
}

void TestLLMClient::refusedBeforeAnyRequest_data()
{
    QTest::addColumn<QString>("baseURL");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");

    const QString notSetUp = QStringLiteral("AI isn't set up. Add your own API key in Settings → AI.");
    // The rows walk through the checks made before sending. A missing key for a host that is not
    // this computer gives NotConfigured, whether the address uses https or plain http.
    QTest::newRow("a remote base without a key") << "https://api.example.com" << "" << int(Error::Kind::NotConfigured)
                                                 << notSetUp;
    QTest::newRow("a local-network name without a key")
        << "http://studio.local:1234/v1" << "" << int(Error::Kind::NotConfigured) << notSetUp;
    // With a key present the same kind of plain http address gives Refused instead, and the
    // message names the host. The loopback server also speaks plain http but is exempt, as the
    // other tests that pass a key to client() rely on.
    QTest::newRow("a key over plain http to another machine")
        << "http://192.0.2.10:8080/v1" << "sk-1" << int(Error::Kind::Refused)
        << "Velto didn't send your API key to 192.0.2.10 because the address uses plain http, which anyone on the "
           "network can read. Use an https address, or a server on this computer.";
    // The target is the loopback server, which would otherwise accept the key, so only the control
    // characters can cause the refusal. A line break would end the Authorization header early and
    // turn the rest of the key into a header of its own.
    QTest::newRow("a key with a line break in it")
        << "LOOPBACK" << "sk-1\r\nX-Injected: 1" << int(Error::Kind::Refused)
        << "The API key holds a control character, such as a line break, so Velto didn't send it. Enter the key "
           "again in Settings › AI, or correct VELTO_API_KEY.";
    // The key is set so that the missing-key check cannot answer first and hide the address error.
    QTest::newRow("a base that is no address") << "api dot example" << "sk-1" << int(Error::Kind::BadResponse)
                                               << "Unexpected AI response: Bad base URL";
    QTest::newRow("an empty base with a key") << "" << "sk-1" << int(Error::Kind::BadResponse)
                                              << "Unexpected AI response: Bad base URL";
}

void TestLLMClient::refusedBeforeAnyRequest()
{
    QFETCH(QString, baseURL);
    QFETCH(QString, key);
    QFETCH(int, kind);
    LLMClient sender = client(key);
    // LOOPBACK is a marker, not an address: the server's port is known only at run time, so that
    // row keeps the base address client() filled in.
    if (baseURL != QLatin1String("LOOPBACK"))
        sender.baseURL = baseURL;
    auto call = sender.chat(conversation, {}, 20, 0.2);
    // The spy is attached after chat() has returned. If a refusal were reported inside chat(), no
    // caller could connect in time, the signal would be lost and the wait below would run out.
    QSignalSpy finished(call.get(), &ChatCall::finished);
    QCOMPARE(finished.size(), 0); // reported from the event loop, after the caller connected
    QVERIFY(finished.wait(10000));
    const Error *error = errorOf(*call);
    QVERIFY(error);
    QCOMPARE(int(error->kind()), kind);
    QTEST(error->errorDescription(), "text");
    // Both sides are checked: the call counts no attempt and the server saw none, so the refusal
    // came before the network.
    QCOMPARE(call->requestsSent(), 0);
    QCOMPARE(m_server->requestCount(), 0);
}

void TestLLMClient::retriesAfterStatuses_data()
{
    using R = ChatServer::Reply;
    QTest::addColumn<Replies>("script");
    QTest::addColumn<int>("requests");
    // The waits are in milliseconds and there is one fewer than there are requests, as nothing is
    // waited for after the last attempt.
    QTest::addColumn<QList<int>>("waits");
    QTest::addColumn<int>("status"); // of the final Http error; 200 for a reply; -1 for another error
    QTest::addColumn<int>("otherKind");

    // Rows that must not retry queue this good reply behind the failure. A wrong retry would then
    // succeed and show up as a second request and a wrong result.
    const R r503 = R::error(503, QStringLiteral("overloaded"));
    const R ok = R::text(QStringLiteral("fine"));
    const R notJson = R::raw(200, "<html>busy</html>", "text/html");
    const int none = -1;
    // Three attempts are the limit. After a busy or failing status the wait starts at 1500 ms and
    // doubles to 3000 ms, and the last status becomes the error.
    QTest::newRow("503 three times") << Replies{r503, r503, r503} << 3 << QList<int>{1500, 3000} << 503 << none;
    QTest::newRow("503 then 200") << Replies{r503, ok} << 2 << QList<int>{1500} << 200 << none;
    // The two failures differ, 500 and then 502, yet the second wait is still 3000 ms: the wait
    // grows with the attempt, not with repeats of one status.
    QTest::newRow("500 twice then 200") << Replies{R::raw(500, ""), R::raw(502, ""), ok} << 3
                                        << QList<int>{1500, 3000} << 200 << none;
    // A used-up allowance will not come back within seconds, so the "quota" code in the error body
    // makes this 429 final. The status alone does not decide it.
    QTest::newRow("429 quota fails at once")
        << Replies{R::error(429, "You've used this month's AI allowance.", "quota"), ok} << 1 << QList<int>{} << 429
        << none;
    // The three bodies are a different code, an empty object and nothing at all. None says
    // "quota", so each counts as a passing rate limit.
    QTest::newRow("429 otherwise is retried") << Replies{R::error(429, "slow down", "rate_limit"), R::raw(429, "{}"),
                                                         R::raw(429, "")}
                                              << 3 << QList<int>{1500, 3000} << 429 << none;
    QTest::newRow("401 fails at once") << Replies{R::raw(401, ""), ok} << 1 << QList<int>{} << 401 << none;
    QTest::newRow("404 fails at once") << Replies{R::raw(404, "Not Found"), ok} << 1 << QList<int>{} << 404 << none;
    // Success means 200 exactly; another 2xx status is reported as an Http error and not retried.
    QTest::newRow("201 fails at once") << Replies{R::raw(201, "{}"), ok} << 1 << QList<int>{} << 201 << none;
    // If the client followed the redirect it would leave the test server and end with some other
    // outcome, so seeing 302 as the final code proves it stayed.
    QTest::newRow("a redirect is not followed")
        << Replies{R::raw(302, "").withHeader("Location", "http://127.0.0.1:9/v1/chat/completions"), ok} << 1
        << QList<int>{} << 302 << none;
    // A 200 whose body is not JSON is retried like a dropped connection, with a flat 1000 ms each
    // time and not the growing waits used for statuses.
    QTest::newRow("200 not JSON three times") << Replies{notJson, notJson, notJson} << 3 << QList<int>{1000, 1000}
                                              << none << int(Error::Kind::InvalidJson);
    QTest::newRow("200 not JSON then good") << Replies{notJson, ok} << 2 << QList<int>{1000} << 200 << none;
    // This body is valid JSON that lacks an answer, so asking again is not attempted: BadResponse
    // is final where InvalidJson is not.
    QTest::newRow("200 without choices fails at once") << Replies{R::raw(200, R"({"choices":[]})"), ok} << 1
                                                       << QList<int>{} << none << int(Error::Kind::BadResponse);
}

void TestLLMClient::retriesAfterStatuses()
{
    QFETCH(Replies, script);
    QFETCH(int, status);
    QFETCH(int, otherKind);
    m_server->enqueue(script);
    auto call = client().chat(conversation, {}, 20, 0.2);
    QSignalSpy finished(call.get(), &ChatCall::finished);
    QVERIFY(driveToEnd(*call, *m_timers));

    // Retries stay inside the call: listeners hear one finished signal however many attempts were
    // made.
    QCOMPARE(finished.size(), 1);
    QTEST(m_server->requestCount(), "requests");
    QTEST(call->requestsSent(), "requests");
    QTEST(m_timers->retryWaits(), "waits");
    // Every attempt sends the same request.
    for (const ChatServer::Request &request : m_server->requests())
        QCOMPARE(request.body, m_server->requests().first().body);
    // Replies are used up one per request. For a row with two replies that fails at once, 2 - 1
    // leaves one waiting.
    QCOMPARE(m_server->pendingReplies(), int(script.size()) - m_server->requestCount());

    // The status column picks the branch: 200 expects the good reply, another positive value an
    // Http error with that code, and -1 an error of the kind in otherKind.
    if (status == 200) {
        QVERIFY(replyOf(*call));
        QCOMPARE(replyOf(*call)->text, std::optional<QString>(QStringLiteral("fine")));
    } else if (status > 0) {
        QVERIFY(errorOf(*call));
        QCOMPARE(errorOf(*call)->kind(), Error::Kind::Http);
        QCOMPARE(errorOf(*call)->code(), status);
    } else {
        QVERIFY(errorOf(*call));
        QCOMPARE(int(errorOf(*call)->kind()), otherKind);
    }
}

void TestLLMClient::retriesAfterNetworkFailures_data()
{
    using R = ChatServer::Reply;
    QTest::addColumn<Replies>("script");
    QTest::addColumn<QList<int>>("waits");
    QTest::addColumn<bool>("succeeds");
    // Here the server drops the connection without answering. The waits are 1000 ms each, and
    // three cuts use up the three attempts.
    QTest::newRow("cut three times") << Replies{R::cut(), R::cut(), R::cut()} << QList<int>{1000, 1000} << false;
    QTest::newRow("cut then answered") << Replies{R::cut(), R::text(QStringLiteral("fine"))} << QList<int>{1000}
                                       << true;
}

void TestLLMClient::retriesAfterNetworkFailures()
{
    QFETCH(Replies, script);
    QFETCH(bool, succeeds);
    QFETCH(QList<int>, waits);
    m_server->enqueue(script);
    auto call = client().chat(conversation, {}, 20, 0.2);
    QVERIFY(driveToEnd(*call, *m_timers));
    QCOMPARE(m_timers->retryWaits(), waits);
    // One send per attempt: a dropped connection is never resent behind the call's back.
    QCOMPARE(m_server->requestCount(), waits.size() + 1);
    // For waits of {1000, 1000} both counts must be 3. If the network layer resent a request by
    // itself, the server's count would exceed the call's.
    QCOMPARE(call->requestsSent(), waits.size() + 1);
    if (succeeds) {
        QVERIFY(replyOf(*call));
    } else {
        QVERIFY(errorOf(*call));
        QCOMPARE(errorOf(*call)->kind(), Error::Kind::Network);
        QCOMPARE(errorOf(*call)->code(), int(QNetworkReply::RemoteHostClosedError));
        QCOMPARE(errorOf(*call)->errorDescription(), QStringLiteral("The network connection was lost."));
    }
}

void TestLLMClient::aRefusedConnectionIsRetried()
{
    LLMClient sender = client();
    {
        // The server picks a port and gives it up at the end of this block, so the address is well
        // formed but connections to it are refused.
        ChatServer closed; // a port on this computer that nothing listens on any more
        sender.baseURL = closed.baseURL();
    }
    auto call = sender.chat(conversation, {}, 20, 0.2);
    QVERIFY(driveToEnd(*call, *m_timers));
    QCOMPARE(m_timers->retryWaits(), QList<int>({1000, 1000}));
    // requestsSent() counts attempts, including those that never reached a server, so it is 3
    // although m_server saw nothing.
    QCOMPARE(call->requestsSent(), 3);
    QVERIFY(errorOf(*call));
    QCOMPARE(errorOf(*call)->code(), int(QNetworkReply::ConnectionRefusedError));
}

void TestLLMClient::aTimeOutAfterSendingIsNotRetried()
{
    // The second reply is bait: it must still be queued at the end, which shows that the time-out
    // did not lead to another request. The first request may already be at work on the server,
    // unlike one whose connection was refused.
    m_server->enqueue({ChatServer::Reply::hang(), ChatServer::Reply::text(QStringLiteral("second"))});
    auto call = client().chat(conversation, {}, 20, 0.2);
    // Wait until the request has arrived, so that the time-out fired below falls after sending and
    // not during connecting.
    QTRY_COMPARE(m_server->requestCount(), 1);
    QCOMPARE(m_timers->running(Purpose::IdleTimeout), 1);
    QCOMPARE(m_timers->running(Purpose::ExchangeTimeout), 1);
    // The idle timer has to be the first one the call starts, with the interval ChatCall
    // publishes.
    QCOMPARE(m_timers->started().first().milliseconds, ChatCall::idleTimeoutMs);
    // The macro can evaluate its condition again after it has held once. By then the timer has
    // been fired and is gone, so a finished call has to count as success too.
    QTRY_VERIFY(m_timers->fire(Purpose::IdleTimeout) || call->isFinished());

    QVERIFY(call->isFinished());
    QVERIFY(errorOf(*call));
    QCOMPARE(errorOf(*call)->code(), int(QNetworkReply::TimeoutError));
    QCOMPARE(errorOf(*call)->errorDescription(), QStringLiteral("The request timed out."));
    QVERIFY(m_timers->retryWaits().isEmpty());
    // Gives a wrongly scheduled retry the chance to show itself before the counts are compared.
    waitForPendingWork();
    QCOMPARE(call->requestsSent(), 1);
    QCOMPARE(m_timers->running(Purpose::RetryWait), 0);
    QCOMPARE(m_server->requestCount(), 1);
    QCOMPARE(m_server->pendingReplies(), 1);
}

void TestLLMClient::cancellingDuringAWaitEndsAtOnce()
{
    m_server->enqueue({ChatServer::Reply::raw(503, ""), ChatServer::Reply::text(QStringLiteral("late"))});
    auto call = client().chat(conversation, {}, 20, 0.2);
    QSignalSpy finished(call.get(), &ChatCall::finished);
    // The 503 has been handled and the call sits between attempts, with no request in flight.
    // Cancelling must work in this state as well as during an exchange.
    QTRY_COMPARE(m_timers->running(Purpose::RetryWait), 1);

    call->cancel();
    QCOMPARE(finished.size(), 1); // before cancel() returned
    QVERIFY(errorOf(*call));
    QCOMPARE(errorOf(*call)->kind(), Error::Kind::Cancelled);
    QCOMPARE(m_timers->running(Purpose::RetryWait), 0);
    // Cancelling a finished call must do nothing; the signal count below stays at 1.
    call->cancel();
    waitForPendingWork();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(call->requestsSent(), 1);
    QCOMPARE(m_server->requestCount(), 1);
    QCOMPARE(m_server->pendingReplies(), 1);
}

void TestLLMClient::cancellingInFlightEndsAtOnce()
{
    // One silent reply for the call that is cancelled and one for the call that is destroyed.
    m_server->enqueue({ChatServer::Reply::hang(), ChatServer::Reply::hang()});
    auto call = client().chat(conversation, {}, 20, 0.2);
    QSignalSpy finished(call.get(), &ChatCall::finished);
    QTRY_COMPARE(m_server->requestCount(), 1);
    call->cancel();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(errorOf(*call)->kind(), Error::Kind::Cancelled);
    // Checked without running the event loop first, so cancel() itself must stop both timers.
    QCOMPARE(m_timers->running(Purpose::IdleTimeout) + m_timers->running(Purpose::ExchangeTimeout), 0);

    // A call destroyed in flight says nothing more and leaves nothing running.
    auto second = client().chat(conversation, {}, 20, 0.2);
    QSignalSpy secondFinished(second.get(), &ChatCall::finished);
    QTRY_COMPARE(m_server->requestCount(), 2);
    // Destroying the call is the silent way out: unlike cancel() it emits nothing, so an owner may
    // drop a call without hearing from it again.
    second.reset();
    waitForPendingWork();
    QCOMPARE(secondFinished.size(), 0);
    QCOMPARE(m_timers->running(Purpose::IdleTimeout), 0);
}

void TestLLMClient::replySizes_data()
{
    QTest::addColumn<ChatServer::Reply>("reply");
    QTest::addColumn<bool>("tooLarge");
    constexpr qint64 forty = 40ll * 1024 * 1024;
    // The limit is 32 MiB. With the length announced the client can tell from the headers that 40
    // MiB is too much; the next row withholds the length, so the bytes have to be counted as they
    // arrive.
    QTest::newRow("40 MiB announced by its length") << ChatServer::Reply::filler(forty) << true;
    QTest::newRow("40 MiB ended by closing") << ChatServer::Reply::filler(forty).withoutLength() << true;
    // Well below the limit, and large enough to arrive in many pieces, so a reply that is cut
    // short would miss the size check.
    QTest::newRow("5 MiB of text is read whole")
        << ChatServer::Reply::text(QString(5 * 1024 * 1024, QLatin1Char('a'))) << false;
}

void TestLLMClient::replySizes()
{
    QFETCH(ChatServer::Reply, reply);
    QFETCH(bool, tooLarge);
    m_server->enqueue(reply);
    auto call = client().chat(conversation, {}, 20, 0.2);
    QVERIFY(driveToEnd(*call, *m_timers));
    // An oversized reply is final; asking again would only fetch the same bulk.
    QCOMPARE(m_server->requestCount(), 1);
    if (!tooLarge) {
        QVERIFY(replyOf(*call));
        QCOMPARE(replyOf(*call)->text->size(), 5 * 1024 * 1024);
        return;
    }
    QVERIFY(errorOf(*call));
    QCOMPARE(errorOf(*call)->errorDescription(), QStringLiteral("Unexpected AI response: the reply is larger than 32 MiB."));
    // The client hung up before the server could send it all.
    QTRY_VERIFY(m_server->requests().first().answeredBytes > 0);
    QVERIFY(!m_server->requests().first().answeredInFull);
}

void TestLLMClient::serverTextsNeverShowTheKey_data()
{
    using R = ChatServer::Reply;
    QTest::addColumn<ChatServer::Reply>("reply");
    QTest::addColumn<QString>("shown");
    // The same key is written out again in the test function below. The two must stay equal, or
    // the masking rows check nothing.
    const QString key = QStringLiteral("sk-live-4f9a2c71b8d0e3aa7731");
    // Masking keeps the last four characters, here 7731, so a user can still tell which key is
    // meant.
    const QString masked = QStringLiteral("••••7731");
    QTest::newRow("a 401 echoing the Authorization header")
        << R::error(401, "Invalid header: Authorization: Bearer " + key) << "Invalid header: Authorization: Bearer " + masked;
    // A 400 puts an introduction before the server's own words, while the 401 and 403 rows show
    // those words alone. Masking applies either way.
    QTest::newRow("a 400 quoting the key")
        << R::error(400, "Key " + key + " has no access to this model")
        << "The AI couldn't handle that request: Key " + masked + " has no access to this model";
    // In an error text, whatever follows "Bearer" is masked even when it is not the client's key.
    // The last four characters of "signature" give "ture".
    QTest::newRow("another token after Bearer")
        << R::error(403, "Bearer eyJhbGciOiJIUzI1NiJ9.payload.signature is expired")
        << "Bearer ••••ture is expired";
    // Four of the six characters would give most of this token away, so a short one is hidden
    // entirely.
    QTest::newRow("a short token shows none of its characters")
        << R::error(403, "Bearer abc123 rejected") << "Bearer •••• rejected";
    QTest::newRow("a bad 200 whose error message holds the key")
        << R::raw(200, QJsonDocument(QJsonObject{{"error", QJsonObject{{"message", QString("no quota for " + key)}}}}).toJson())
        << "Unexpected AI response: no quota for " + masked;
    // In an ordinary answer only the key itself is masked. "Bearer tokens" stays readable,
    // although in an error text the word after "Bearer" would be hidden.
    QTest::newRow("a reply whose text holds the key")
        << R::text("Your key is " + key + ". Bearer tokens are sent in a header.")
        << "Your key is " + masked + ". Bearer tokens are sent in a header.";
}

void TestLLMClient::serverTextsNeverShowTheKey()
{
    QFETCH(ChatServer::Reply, reply);
    const QString key = QStringLiteral("sk-live-4f9a2c71b8d0e3aa7731");
    m_server->enqueue(reply);
    auto call = client(key).chat(conversation, {}, 20, 0.2);
    QVERIFY(driveToEnd(*call, *m_timers));
    QCOMPARE(m_server->lastRequest().header("Authorization"), ("Bearer " + key).toUtf8());
    QString shown;
    if (const Error *error = errorOf(*call)) {
        shown = error->errorDescription();
        // The raw text() is checked as well as the description, because callers can read either.
        QVERIFY(!error->text().contains(key));
    } else {
        QVERIFY(replyOf(*call));
        shown = replyOf(*call)->text.value_or(QString());
        // The reply carries its text twice, once in text and once in the message object. Both
        // copies have to be masked alike.
        QCOMPARE(replyOf(*call)->message.value("content").toString(), shown);
    }
    QTEST(shown, "shown");
}

void TestLLMClient::retryAfterIsHonoured_data()
{
    using R = ChatServer::Reply;
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<int>>("waits");
    // The test's clock stands at this moment; dates are read against it.
    QTest::newRow("seconds") << QByteArray("2") << 429 << QList<int>{2000, 2000};
    // Zero still goes through the retry timer, so it is recorded as a wait of 0 ms and does not
    // skip the wait.
    QTest::newRow("no wait at all") << QByteArray("0") << 503 << QList<int>{0, 0};
    // 120 seconds are cut to the longest wait, 3000 ms, so a server cannot stall a call for
    // minutes.
    QTest::newRow("longer than the longest wait") << QByteArray("120") << 503 << QList<int>{3000, 3000};
    // One second after the clock set in the test function gives 1000 ms. The manual clock does not
    // move between attempts, so the second wait is the same.
    QTest::newRow("an HTTP date one second ahead") << QByteArray("Sun, 01 Mar 2026 09:30:01 GMT") << 429
                                                   << QList<int>{1000, 1000};
    // The difference to the clock is negative here and becomes 0, an immediate retry.
    QTest::newRow("a date in the past") << QByteArray("Sun, 01 Mar 2026 09:00:00 GMT") << 503 << QList<int>{0, 0};
    // A header that cannot be used is ignored, and the growing waits of 1500 and 3000 ms apply as
    // if it were absent. A negative count of seconds falls under the same rule, unlike a past
    // date.
    QTest::newRow("nonsense keeps the usual waits") << QByteArray("soon") << 503 << QList<int>{1500, 3000};
    QTest::newRow("a negative number too") << QByteArray("-5") << 429 << QList<int>{1500, 3000};
}

void TestLLMClient::retryAfterIsHonoured()
{
    QFETCH(QByteArray, retryAfter);
    QFETCH(int, status);
    // Must be set before the call starts, and in UTC, because HTTP dates are given in GMT.
    m_timers->setNow(QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC));
    const ChatServer::Reply busy = ChatServer::Reply::error(status, QStringLiteral("busy")).withHeader("Retry-After", retryAfter);
    m_server->enqueue({busy, busy, busy});
    auto call = client().chat(conversation, {}, 20, 0.2);
    QVERIFY(driveToEnd(*call, *m_timers));
    QTEST(m_timers->retryWaits(), "waits");
    QCOMPARE(m_server->requestCount(), 3);
    QVERIFY(errorOf(*call));
    QCOMPARE(errorOf(*call)->code(), status);
}

void TestLLMClient::aReplyThatIsNotJsonSaysWhatCameBack_data()
{
    using R = ChatServer::Reply;
    QTest::addColumn<ChatServer::Reply>("reply");
    QTest::addColumn<QString>("description");
    // The line break between the two tags comes out as one blank, which keeps the description on a
    // single line.
    QTest::newRow("an HTML page") << R::raw(200, "<html>\n<body>Gateway busy</body></html>", "text/html; charset=utf-8")
                                  << "The AI service's reply isn't JSON (status 200, text/html; charset=utf-8, "
                                     "beginning “<html> <body>Gateway busy</body></html>”).";
    // Of the 300 characters the first 80 are quoted, and the ellipsis marks the cut.
    QTest::newRow("a long text is cut") << R::raw(200, QByteArray(300, 'x'), "text/plain")
                                        << "The AI service's reply isn't JSON (status 200, text/plain, beginning “"
                                               + QString(80, 'x') + "…”).";
    QTest::newRow("an empty body") << R::raw(200, "", "application/json")
                                   << "The AI service's reply isn't JSON (status 200, application/json, an empty body).";
    // The quoted start of the body passes through the same masking as error texts from the server.
    QTest::newRow("the key in it is masked")
        << R::raw(200, "denied: sk-live-4f9a2c71b8d0e3aa7731", "text/plain")
        << "The AI service's reply isn't JSON (status 200, text/plain, beginning “denied: ••••7731”).";
}

void TestLLMClient::aReplyThatIsNotJsonSaysWhatCameBack()
{
    QFETCH(ChatServer::Reply, reply);
    // Bodies that are not JSON are retried, so the reply is queued three times to reach the final
    // error.
    m_server->enqueue({reply, reply, reply});
    auto call = client(QStringLiteral("sk-live-4f9a2c71b8d0e3aa7731")).chat(conversation, {}, 20, 0.2);
    QVERIFY(driveToEnd(*call, *m_timers));
    QCOMPARE(m_server->requestCount(), 3);
    QVERIFY(errorOf(*call));
    QCOMPARE(errorOf(*call)->kind(), Error::Kind::InvalidJson);
    QTEST(errorOf(*call)->errorDescription(), "description");
}

void TestLLMClient::streamedRepliesAreRead_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("text"); // the reply's text, or the error's description after "error: "
    QTest::addColumn<QList<LLMClient::ToolCall>>("calls");

    // Builds one server-sent event: a "data: " line with compact JSON, closed by a blank line. The
    // JSON must stay on one line, since a line break inside it would split the event.
    auto chunk = [](const QJsonObject &delta) -> QByteArray {
        const QJsonObject object{{"object", "chat.completion.chunk"},
                                 {"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", delta}}}}};
        return "data: " + QJsonDocument(object).toJson(QJsonDocument::Compact) + "\n\n";
    };
    // Besides the two pieces of text this holds a comment line, which starts with a colon and
    // carries no data, and a null content. Neither may add to the text or end the reading.
    const QByteArray words = chunk({{"role", "assistant"}, {"content", "Two "}}) + ": keep-alive\n\n"
                             + chunk({{"content", "folders."}}) + chunk({{"content", QJsonValue::Null}}) + "data: [DONE]\n\n";
    QTest::newRow("text in pieces") << words << QByteArray("text/event-stream") << "Two folders."
                                    << QList<LLMClient::ToolCall>{};
    // The same bytes labelled as plain JSON must read the same, so the client has to recognise a
    // stream by its body and not only by its content type.
    QTest::newRow("a stream that does not say it is one") << words << QByteArray("application/json") << "Two folders."
                                                          << QList<LLMClient::ToolCall>{};
    auto callPiece = [](int index, const QJsonObject &piece) {
        QJsonObject withIndex = piece;
        withIndex.insert("index", index);
        return QJsonObject{{"tool_calls", QJsonArray{withIndex}}};
    };
    // The pieces of the two calls are interleaved: index 0, 0, 1, 0. Joining goes by index, not by
    // arrival, so call 0 gets {"path": followed by "~"} and ends as {"path":"~"}. The id and the
    // name appear only in the first piece of a call.
    const QByteArray calls =
        chunk(callPiece(0, {{"id", "call_a"}, {"type", "function"}, {"function", QJsonObject{{"name", "list_directory"}, {"arguments", ""}}}}))
        + chunk(callPiece(0, {{"function", QJsonObject{{"arguments", "{\"path\":"}}}}))
        + chunk(callPiece(1, {{"id", "call_b"}, {"type", "function"}, {"function", QJsonObject{{"name", "list_volumes"}, {"arguments", "{}"}}}}))
        + chunk(callPiece(0, {{"function", QJsonObject{{"arguments", "\"~\"}"}}}}))
        + "data: [DONE]\n\n";
    QTest::newRow("tool calls in pieces")
        << calls << QByteArray("text/event-stream") << ""
        << QList<LLMClient::ToolCall>{{"call_a", "list_directory", R"({"path":"~"})"}, {"call_b", "list_volumes", "{}"}};
    // The status was already 200 when the error came, so it is reported as a bad response with the
    // server's message.
    QTest::newRow("an error inside the stream")
        << QByteArray("data: {\"error\":{\"message\":\"stream broke\"}}\n\n") << QByteArray("text/event-stream")
        << "error: Unexpected AI response: stream broke" << QList<LLMClient::ToolCall>{};
    // A comment and the end marker parse without trouble but hold no message, so the client says
    // what it was sent and does not return an empty reply.
    QTest::newRow("a stream with nothing in it")
        << QByteArray(": hello\n\ndata: [DONE]\n\n") << QByteArray("text/event-stream")
        << "error: Unexpected AI response: the server sent a stream of events (text/event-stream) instead of one reply, "
           "and no part of it held a message."
        << QList<LLMClient::ToolCall>{};
}

void TestLLMClient::streamedRepliesAreRead()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, text);
    QFETCH(QList<LLMClient::ToolCall>, calls);
    m_server->enqueue(ChatServer::Reply::raw(200, body, contentType));
    auto call = client().chat(conversation, {}, 20, 0.2);
    QVERIFY(driveToEnd(*call, *m_timers));
    // Read at once: a stream is no reason to ask again.
    QCOMPARE(m_server->requestCount(), 1);
    if (text.startsWith("error: ")) {
        QVERIFY(errorOf(*call));
        // Skips the seven characters of "error: ", which only mark the row as a failure.
        QCOMPARE(errorOf(*call)->errorDescription(), text.mid(7));
        return;
    }
    QVERIFY(replyOf(*call));
    // A reply made only of tool calls may have no text at all; the row writes that as an empty
    // string.
    QCOMPARE(replyOf(*call)->text.value_or(QString()), text);
    QCOMPARE(replyOf(*call)->toolCalls, calls);
    // The message object must hold the joined calls too, not the separate pieces, in the same
    // order as toolCalls.
    const QJsonArray kept = replyOf(*call)->message.value("tool_calls").toArray();
    QCOMPARE(kept.size(), calls.size());
    for (qsizetype i = 0; i < kept.size(); ++i)
        QCOMPARE(kept[i]["function"]["arguments"].toString(), calls[i].arguments);
}

// A worker with its own event loop makes and runs its own call.
class ThreadedCaller : public QObject
{
    Q_OBJECT
public:
    LLMClient client;
    // These fields are written on the worker thread. The test reads them only after the thread has
    // ended.
    QThread *finishedOn = nullptr;
    std::optional<QString> text;
    std::unique_ptr<ChatCall> call;

    // Has to run on the worker, through a queued invocation, because the call belongs to the
    // thread that makes it.
    void start()
    {
        call = client.chat(conversation, {}, 20, 0.2);
        // With this object as the context, the handler runs on the thread this object was moved
        // to.
        connect(call.get(), &ChatCall::finished, this, [this](const LLMClient::Result &result) {
            finishedOn = QThread::currentThread();
            if (const auto *reply = std::get_if<LLMClient::Reply>(&result))
                text = reply->text;
            // The text is copied out first, because the result may live inside the call that is
            // destroyed here. Doing it on the worker also means that the call dies on the thread
            // that made it, and before done() lets the test stop that thread.
            call.reset();
            Q_EMIT done();
        });
    }
Q_SIGNALS:
    void done();
};

void TestLLMClient::callsRunOnTheThreadThatMadeThem()
{
    m_server->enqueue(ChatServer::Reply::text(QStringLiteral("from a worker")));
    QThread worker;
    ThreadedCaller caller;
    caller.client = client();
    // The manual timers belong to the test's thread and nobody would fire them here; null makes
    // the call use real ones.
    caller.client.timers = nullptr; // real timers, on the worker
    caller.moveToThread(&worker);
    // Created before the thread starts, so done() cannot be missed.
    QSignalSpy done(&caller, &ThreadedCaller::done);
    worker.start();
    QMetaObject::invokeMethod(&caller, &ThreadedCaller::start, Qt::QueuedConnection);
    QVERIFY(done.wait(20000));
    // The thread must be over before the checks read the caller's fields and before worker goes
    // out of scope, since destroying a running QThread aborts the program.
    worker.quit();
    QVERIFY(worker.wait(10000));
    QCOMPARE(caller.finishedOn, &worker);
    QCOMPARE(caller.text, std::optional<QString>(QStringLiteral("from a worker")));
}

void TestLLMClient::fromSettingsTakesTheSharedValues()
{
    AISettings &settings = AISettings::shared();
    // The blanks around both values show where trimming happens: the stored key loses them on the
    // way into the client, while the address keeps them until a request is built.
    settings.setBaseURL(QStringLiteral(" http://localhost:1234/v1 "));
    settings.setModel(QStringLiteral("text-model"));
    settings.setVisionModel(QStringLiteral("vision-model"));
    settings.setApiKey(QStringLiteral(" sk-stored "));

    const LLMClient text = LLMClient::fromSettings(false);
    QCOMPARE(text.baseURL, QStringLiteral(" http://localhost:1234/v1 "));
    QCOMPARE(text.apiKey, QStringLiteral("sk-stored"));
    QCOMPARE(text.model, QStringLiteral("text-model"));
    // The flag only chooses between the two stored models.
    QCOMPARE(LLMClient::fromSettings(true).model, QStringLiteral("vision-model"));

    // The environment variable wins over the stored key and is taken exactly as set, blanks
    // included.
    qputenv("VELTO_API_KEY", " sk-env ");
    QCOMPARE(LLMClient::fromSettings(false).apiKey, QStringLiteral(" sk-env "));
    // The environment is shared by the whole process, so a value left behind would replace the
    // stored key in any later fromSettings().
    qunsetenv("VELTO_API_KEY");
}

// Supplies the event loop that the server and the calls depend on, without needing a display.
QTEST_GUILESS_MAIN(TestLLMClient)
#include "tst_llmclient.moc"
