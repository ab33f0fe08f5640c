/*
 * Checks how LLMClient turns the body of a chat reply into text, tool calls or an error, how tool
 * arguments are read from a model's text, and which sentence an error shows. Nothing goes over a
 * network: bodies are written or built here and passed straight to the parsing functions. For
 * replies, call makes one tool call, reply wraps a message in a body, and parseResponse returns a
 * variant that the tests open with get_if. Most tests are tables, where a _data function supplies
 * the rows for the function of the same name. They share no state, so their order does not matter.
 */
#include "ai/LLMClient.h"

#include <QJsonDocument>
#include <QTest>
#include <QUuid>

using Error = LLMClient::LLMError;

namespace {

// Puts the message where the parser looks for it, in the first entry of choices, and returns the
// body as UTF-8 JSON.
QByteArray reply(const QJsonObject &message)
{
    return QJsonDocument(QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", message}}}}}).toJson();
}

// Builds one entry for tool_calls. An Undefined id leaves the key out, whereas a default
// QJsonValue is Null and is sent as "id": null. The function value is inserted as given, so a test
// can pass one without a name.
QJsonObject call(const QJsonValue &id, const QJsonValue &function)
{
    QJsonObject object{{"type", "function"}, {"function", function}};
    if (!id.isUndefined())
        object.insert("id", id);
    return object;
}

QString descriptionOf(const LLMClient::Result &result)
{
    const auto *error = std::get_if<Error>(&result);
    return error ? error->errorDescription() : QStringLiteral("(a reply)");
}

} // namespace

class TestLLMReplies : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toolCallsAreReadAndTheMessageRewritten();
    void unusableToolCallListsLeaveNoCalls_data();
    void unusableToolCallListsLeaveNoCalls();
    void otherKeysOfTheMessageComeBackAsSent();
    void unusableBodies_data();
    void unusableBodies();
    void toolArguments_data();
    void toolArguments();
    void errorMessages_data();
    void errorMessages();
    void errorTexts_data();
    void errorTexts();
};

void TestLLMReplies::toolCallsAreReadAndTheMessageRewritten()
{
    // Eight entries cover the shapes a server may send: arguments as text, object, null, number,
    // empty text and list, ids that are null or empty, and two entries that cannot be called.
    const QJsonArray calls{
        call("c1", QJsonObject{{"name", "list_folder"}, {"arguments", R"({"path":"~"})"}}),
        call(QJsonValue(), QJsonObject{{"name", "folder_stats"}, {"arguments", QJsonObject{{"path", "/tmp"}}}}),
        call("", QJsonObject{{"name", "list_volumes"}, {"arguments", QJsonValue::Null}}),
        call("c4", QJsonObject{{"name", "mounted"}, {"arguments", 7}}),
        call("c5", QJsonObject{{"arguments", "{}"}}),      // no name: dropped
        QJsonObject{{"id", "c6"}, {"type", "function"}},  // no function: dropped
        call("c7", QJsonObject{{"name", "find"}, {"arguments", ""}}),
        call("c8", QJsonObject{{"name", "todo"}, {"arguments", QJsonArray{1, 2}}}),
    };
    const auto result = LLMClient::parseResponse(reply({{"role", "assistant"}, {"content", QJsonValue::Null}, {"tool_calls", calls}}));
    // get_if returns a pointer into result, so result has to stay alive as long as read and got
    // are used.
    const auto *read = std::get_if<LLMClient::Reply>(&result);
    QVERIFY(read);
    QVERIFY(!read->text);

    const QList<LLMClient::ToolCall> &got = read->toolCalls;
    // Two of the eight are dropped and the rest move up in order, so got[4] is c7 and got[5] is
    // c8.
    QCOMPARE(got.size(), 6);
    QCOMPARE(got[0], (LLMClient::ToolCall{"c1", "list_folder", R"({"path":"~"})"}));
    // An object is turned into compact JSON text, and so is the list at the end. Null and the
    // number 7 become an empty object instead.
    QCOMPARE(got[1].arguments, QStringLiteral(R"({"path":"/tmp"})"));
    QCOMPARE(got[2].arguments, QStringLiteral("{}"));
    QCOMPARE(got[3].arguments, QStringLiteral("{}"));
    QCOMPARE(got[4].arguments, QString()); // an empty string stays empty
    QCOMPARE(got[5].arguments, QStringLiteral("[1,2]"));
    // Missing and empty ids get fresh UUIDs, different from each other.
    QVERIFY(!QUuid::fromString(got[1].id).isNull());
    QVERIFY(!QUuid::fromString(got[2].id).isNull());
    QVERIFY(got[1].id != got[2].id);

    // The message carries the same calls with the same ids; everything else of each call as sent.
    const QJsonArray rewritten = read->message.value("tool_calls").toArray();
    // Dropped calls must vanish from the message too. Otherwise it would name calls that have no
    // counterpart in toolCalls.
    QCOMPARE(rewritten.size(), 6);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(rewritten[i].toObject().value("id").toString(), got[i].id);
    // Arguments go back as the text the wire format takes, whatever shape the server sent.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(rewritten[i].toObject().value("function").toObject().value("arguments"), QJsonValue(got[i].arguments));
    QCOMPARE(rewritten[1].toObject().value("function").toObject().value("name").toString(), QStringLiteral("folder_stats"));
    QCOMPARE(rewritten[0].toObject().value("type").toString(), QStringLiteral("function"));
}

void TestLLMReplies::unusableToolCallListsLeaveNoCalls_data()
{
    QTest::addColumn<QJsonValue>("toolCalls");
    QTest::newRow("an empty list") << QJsonValue(QJsonArray());
    // One entry that is not an object discards the whole list, including the good call before it.
    // A nameless call, by contrast, is dropped alone, as the previous test shows.
    QTest::newRow("a list holding a non-object")
        << QJsonValue(QJsonArray{call("c1", QJsonObject{{"name", "a"}, {"arguments", "{}"}}), 3});
    QTest::newRow("not a list") << QJsonValue(QJsonObject{{"id", "c1"}});
    QTest::newRow("only calls without a name") << QJsonValue(QJsonArray{call("c1", QJsonObject{})});
}

void TestLLMReplies::unusableToolCallListsLeaveNoCalls()
{
    QFETCH(QJsonValue, toolCalls);
    // A bad tool call list does not make the reply an error: the text next to it is still
    // returned.
    const auto result = LLMClient::parseResponse(reply({{"role", "assistant"}, {"content", "Hi"}, {"tool_calls", toolCalls}}));
    const auto *read = std::get_if<LLMClient::Reply>(&result);
    QVERIFY(read);
    QCOMPARE(read->text, std::optional<QString>(QStringLiteral("Hi")));
    QVERIFY(read->toolCalls.isEmpty());
    // The key is removed altogether, not left behind with an empty list.
    QVERIFY(!read->message.contains("tool_calls"));
}

void TestLLMReplies::otherKeysOfTheMessageComeBackAsSent()
{
    // The number in content and the extra reasoning_content key must both survive unchanged in the
    // message, although the number gives no text.
    const QJsonObject message{{"role", "assistant"}, {"content", 5}, {"reasoning_content", "thinking…"}};
    const auto result = LLMClient::parseResponse(reply(message));
    const auto *read = std::get_if<LLMClient::Reply>(&result);
    QVERIFY(read);
    QVERIFY(!read->text); // content that is not a string is no text
    QCOMPARE(read->message, message);
}

void TestLLMReplies::unusableBodies_data()
{
    QTest::addColumn<QByteArray>("body");
    // The error kind is stored as an int, so the enum needs no meta-type registration to be used
    // as a column.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("description");

    const QByteArray noChoices = R"({"id":"x","choices":[]})";
    // A list parses as JSON but is not an object, so the kind is BadResponse even though the
    // sentence says "not JSON". Text that fails to parse has the kind InvalidJson, as in the HTML
    // row below.
    QTest::newRow("a JSON list") << QByteArray("[1,2]") << int(Error::Kind::BadResponse)
                                 << "Unexpected AI response: not JSON";
    QTest::newRow("choices empty") << noChoices << int(Error::Kind::BadResponse)
                                   << "Unexpected AI response: " + QString::fromUtf8(noChoices);
    QTest::newRow("choices missing") << QByteArray(R"({"object":"chat.completion"})") << int(Error::Kind::BadResponse)
                                     << R"(Unexpected AI response: {"object":"chat.completion"})";
    QTest::newRow("a choice without a message") << QByteArray(R"({"choices":[{"text":"hi"}]})")
                                                << int(Error::Kind::BadResponse)
                                                << R"(Unexpected AI response: {"choices":[{"text":"hi"}]})";
    // The error is looked at first, so a body that also holds a usable choice still fails.
    QTest::newRow("an error object wins over choices")
        << QByteArray(R"({"error":{"message":"Model overloaded"},"choices":[{"message":{"content":"x"}}]})")
        << int(Error::Kind::BadResponse) << "Unexpected AI response: Model overloaded";
    // Without a message the error object itself is shown as compact JSON, not the whole body.
    QTest::newRow("an error object without a message") << QByteArray(R"({"error":{"code":42}})")
                                                       << int(Error::Kind::BadResponse)
                                                       << R"(Unexpected AI response: {"code":42})";
    // The parser's own wording is fetched from Qt at run time, so the expected sentence follows
    // the Qt in use.
    QJsonParseError readerError;
    QJsonDocument::fromJson("<html>Bad gateway</html>", &readerError);
    QTest::newRow("not JSON at all") << QByteArray("<html>Bad gateway</html>") << int(Error::Kind::InvalidJson)
                                     << "The AI service's reply isn't JSON (" + readerError.errorString() + ").";
    // This is valid JSON, but choices holds a string instead of a list. The 400 letters take the
    // body well past the 300 bytes that are quoted.
    QByteArray longBody = R"({"choices":"                                                  )";
    longBody += QByteArray(400, 'x') + "\"}";
    QTest::newRow("only the first 300 bytes are shown")
        << longBody << int(Error::Kind::BadResponse) << "Unexpected AI response: " + QString::fromUtf8(longBody.left(300));
}

void TestLLMReplies::unusableBodies()
{
    QFETCH(QByteArray, body);
    QFETCH(int, kind);
    const auto result = LLMClient::parseResponse(body);
    const auto *error = std::get_if<Error>(&result);
    QVERIFY(error);
    QCOMPARE(int(error->kind()), kind);
    // QTEST compares directly with the named column, so that column needs no QFETCH.
    QTEST(error->errorDescription(), "description");
}

void TestLLMReplies::toolArguments_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // compact JSON, or "none"
    // QJsonObject keeps its keys sorted, so limit comes before path in the expected text although
    // the input has them the other way round.
    QTest::newRow("plain object") << R"({"path":"~/Documents","limit":5})" << R"({"limit":5,"path":"~/Documents"})";
    QTest::newRow("empty object") << "{}" << "{}";
    QTest::newRow("prose and a code fence around it")
        << "Sure, here you go:\n```json\n{\"path\": \"/tmp\"}\n```\n" << R"({"path":"/tmp"})";
    // Valid JSON is not enough: arguments have to be an object.
    QTest::newRow("a list") << "[1,2]" << "none";
    QTest::newRow("no braces") << "path=/tmp" << "none";
    QTest::newRow("empty") << "" << "none";
    // Braces are present, but the unquoted key makes the parse fail, and that gives no arguments
    // instead of an empty object.
    QTest::newRow("braces around a broken object") << "{path: /tmp}" << "none";
}

void TestLLMReplies::toolArguments()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const std::optional<QJsonObject> read = parseToolArguments(text);
    // The marker cannot be mistaken for a real result, since a compact object starts with a brace.
    if (expected == QLatin1String("none")) {
        QVERIFY(!read);
        return;
    }
    QVERIFY(read);
    QCOMPARE(QString::fromUtf8(QJsonDocument(*read).toJson(QJsonDocument::Compact)), expected);
}

void TestLLMReplies::errorMessages_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("message"); // "none" when there is none

    QTest::newRow("error.message") << R"({"error":{"message":" Invalid model id. \n","type":"x"}})" << "Invalid model id.";
    QTest::newRow("top-level message") << R"({"message":"Rate limited"})" << "Rate limited";
    QTest::newRow("error as a string") << R"({"error":"Unauthorized"})" << "Unauthorized";
    // With both present, the message inside error wins over the top-level one.
    QTest::newRow("error.message preferred") << R"({"message":"outer","error":{"message":"inner"}})" << "inner";
    QTest::newRow("text around the JSON") << R"(upstream said: {"error":"Bad key"} (retry later))" << "Bad key";
    // The message is itself JSON text, so the search goes on inside it and returns the innermost
    // sentence.
    QTest::newRow("nested JSON in the message")
        << R"({"error":{"message":"{\"error\":{\"message\":\"deep\"}}"}})" << "deep";
    QTest::newRow("no JSON") << "Service Unavailable" << "none";
    QTest::newRow("an object with no message") << R"({"detail":"x"})" << "none";
    // Blanks are trimmed first, and a message with nothing left counts as none.
    QTest::newRow("a message of blanks") << R"({"error":{"message":"  "}})" << "none";

    // Seven levels: the passes stop after six, with the sixth level's message.
    QString body = QStringLiteral("level 7");
    // Builds from the inside out: level 6 wraps "level 7", level 5 wraps that, and so on. Level 0
    // gets no prefix, so the final body is plain JSON. The first pass then finds "level 1 {…}" and
    // the sixth finds "level 6 {…}", which is returned with its inner JSON still unread.
    for (int level = 6; level >= 0; --level) {
        const QJsonObject object{{"error", QJsonObject{{"message", body}}}};
        body = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
        if (level > 0)
            body = QStringLiteral("level %1 ").arg(level) + body;
    }
    QTest::newRow("deeper than six levels") << body << QString(R"(level 6 {"error":{"message":"level 7"}})");
}

void TestLLMReplies::errorMessages()
{
    QFETCH(QString, body);
    QFETCH(QString, message);
    // The search takes any text, not just JSON, so "no message" is an ordinary outcome and comes
    // back as an empty optional.
    const std::optional<QString> found = LLMClient::errorMessage(body);
    if (message == QLatin1String("none"))
        QVERIFY(!found);
    else
        QCOMPARE(found.value_or(QStringLiteral("none")), message);
}

void TestLLMReplies::errorTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("text");

    const QString withMessage = R"({"error":{"message":"Model not found"}})";
    // For server errors the fixed sentence replaces the server's message, so both of these rows
    // expect the same text.
    QTest::newRow("503 with a message") << 503 << withMessage
                                        << "The AI service is having trouble right now. Try again in a minute.";
    QTest::newRow("500 without one") << 500 << ""
                                     << "The AI service is having trouble right now. Try again in a minute.";
    // A 404 shows the server's sentence alone, while a 400 puts an introduction in front of it.
    QTest::newRow("404 with a message") << 404 << withMessage << "Model not found";
    QTest::newRow("400 with a message") << 400 << withMessage
                                        << "The AI couldn't handle that request: Model not found";
    // "Not Found" is not JSON and yields no message, so the general sentence with the status
    // number is used.
    QTest::newRow("404 without a message") << 404 << "Not Found"
                                           << "The AI request failed (error 404). Try again, or start a new chat.";
    QTest::newRow("401 without a message")
        << 401 << "" << "The AI service refused the request. Check the API key in Settings › AI.";
    QTest::newRow("403 without a message")
        << 403 << "<html></html>" << "The AI service refused the request. Check the API key in Settings › AI.";
    QTest::newRow("429 without a message") << 429 << "" << "The AI service is busy right now. Try again in a minute.";
    // A 429 uses its fixed sentence when the body has no message, but the server's own words come
    // first when they exist. The code key plays no part in the text.
    QTest::newRow("429 with the server's sentence") << 429 << R"({"error":{"message":"Slow down.","code":"quota"}})"
                                                    << "Slow down.";
    // Status 0 has no sentence of its own and gets the general one with the number filled in.
    QTest::newRow("not an HTTP reply") << 0 << ""
                                       << "The AI request failed (error 0). Try again, or start a new chat.";
    const QString longMessage(300, QLatin1Char('m'));
    // Of 300 characters the first 220 are kept and an ellipsis is added, which makes 221 in all.
    QTest::newRow("a long message is cut to 220 characters")
        << 404 << QString(R"({"message":")" + longMessage + R"("})") << QString(220, QLatin1Char('m')) + "…";
}

void TestLLMReplies::errorTexts()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    // The error is built straight from a status and a body, so no server is needed.
    QTEST(Error::http(status, body).errorDescription(), "text");
}

// Runs without an application object, so code tested here must not depend on one or on an event
// loop.
QTEST_APPLESS_MAIN(TestLLMReplies)
#include "tst_llmreplies.moc"
