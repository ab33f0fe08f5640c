// Scripted conversations between an Agent and the project's chat server.
#include "ai/AISettings.h"
#include "ai/Agent.h"
#include "ai/AgentPrompts.h"
#include "ai/ToolCatalogue.h"
#include "ai/WireHistory.h"
#include "fileops/FileOps.h"

#include "AgentConversation.h"
#include "ChatServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>

using Reply = ChatServer::Reply;
using Kind = ChatEntry::Kind;
using StepState = ChatEntry::StepState;

namespace {

// A tool whose result the test hands over when it likes; it keeps the call it was given.
struct HeldTool
{
    // Null until the handler has run once, and replaced on each later call, so the last call's
    // future is the one that finish() completes.
    std::shared_ptr<QPromise<QString>> promise;
    // Empty until the agent reaches the tool, so tests wait on it to know that the run is inside
    // the tool. The copy outlives the run, which lets a test use the call after that run was
    // stopped.
    std::optional<ToolCall> call;

    // The returned lambda captures this, so the HeldTool has to stay at the same address for as
    // long as an agent may still call the tool.
    ToolHandler handler()
    {
        return [this](const ToolCall &given) {
            call = given;
            promise = std::make_shared<QPromise<QString>>();
            // Starting the promise without adding a result leaves the returned future running. The
            // agent therefore stays in the middle of its tool call until the test calls finish().
            promise->start();
            return promise->future();
        };
    }
    // Call this after the handler has run, since there is no promise before that. The result must
    // go in before finish(), because a finished promise accepts no more results.
    void finish(const QString &result)
    {
        promise->addResult(result);
        promise->finish();
    }
};

// Splitting keeps empty parts, so a block that starts with two newlines yields two empty strings
// first. contextBlock() relies on this to check the blank line between a prompt and its context.
QStringList contextLines(const QString &block)
{
    return block.split('\n');
}

} // namespace

// Tests that talk to an agent build their own Conversation, so queued replies, settings and
// transcripts do not carry over between them. The usual order is to queue the server's replies,
// send a prompt, let the event loop run until the agent is idle, and then compare three records:
// the transcript the person sees, the history kept for the model, and the requests the server
// received.
class TestAgent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs private slots as tests in the order declared here. A slot whose name ends in
    // _data is not a test itself: it fills the table of rows for the slot with the same name
    // without that ending.
    void contextBlock_data();
    void contextBlock();
    void aPromptAndItsAnswer();
    void blankAndOverlappingPromptsAreIgnored();
    void localAnswers_data();
    void localAnswers();
    void withoutSetupThePromptWaitsInTheHistory();
    void twoToolCallsGiveTwoStepsAndTwoToolMessages();
    void toolResultsAndArguments();
    void requestsStopAtTwenty_data();
    void requestsStopAtTwenty();
    void anErrorReplyEndsTheRun();
    void anErrorEchoingTheKeyShowsItMasked();
    void aHugeAnswerIsKeptAndSentAgainOnlyInPieces();
    void toolArgumentsGoBackAsText();
    void stopDuringADelayedReplyDropsIt();
    void stopDuringAToolAndTheRunGuard();
    void stopWhileIdle();
    void stopBeforeTheRunStarts();
    void newConversationDuringARun();
    void takeover();
    void todoLists();
    void aPlanParksWithoutAnotherRequest();
    void itemsChangedSinceThePlanAreLeftAlone_data();
    void itemsChangedSinceThePlanAreLeftAlone();
    void rejectedOperationsAreReported();
    void namesWithControlCharactersAreRefused();
    void resolvingAPlan_data();
    void resolvingAPlan();
    void explainSelection();
    void toolWorkRunsOffTheMainThread();
    void panesGetAgentsOnceInstalled();
};

// --- Sending -----------------------------------------------------------------------------

void TestAgent::contextBlock_data()
{
    // The values streamed into a row below must follow this column order and these types, and
    // QFETCH in contextBlock() looks them up by these names.
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QStringList>("listed");

    // With 75 paths the selection passes the listing limit by 15. The heading still has to give
    // the full 75 while the list ends at p60.jpg.
    QStringList many;
    for (int i = 1; i <= 75; ++i)
        many.append(QStringLiteral("/data/photos/p%1.jpg").arg(i));
    QStringList first60;
    for (int i = 0; i < 60; ++i)
        first60.append("- " + many[i]);
    QTest::newRow("75 selected: the count says 75, 60 paths are listed")
        << many << "/data/photos" << "Selected items (75):" << first60;
    QTest::newRow("nothing selected") << QStringList() << "/data" << "Selected items (0):" << QStringList{"(none)"};
    const QString home = QDir::homePath();
    // Private items are taken out before counting: two paths are selected, one lies in .ssh, and
    // the heading says 1. A count of 2 would reveal that something was held back.
    QTest::newRow("a key is never named")
        << QStringList{home + "/.ssh/id_rsa", home + "/notes.txt"} << home << "Selected items (1):"
        << QStringList{"- " + home + "/notes.txt"};
    // Here the current folder is private too, so its path is replaced as well, and the heading
    // says 0 although one item is selected.
    QTest::newRow("only a key selected") << QStringList{home + "/.ssh/id_rsa"} << home + "/.ssh"
                                         << "Selected items (0):" << QStringList{"(none)"};
}

void TestAgent::contextBlock()
{
    QFETCH(QStringList, selected);
    QFETCH(QString, folder);
    QFETCH(QString, count);
    QFETCH(QStringList, listed);

    // morning() supplies a fixed time, which is what allows an exact comparison with the "Today"
    // line below.
    const QString block =
        promptContextBlock({folder, selected}, morning());
    // These two checks cover the whole block, folder line included, so a private path may not show
    // up in any part of it.
    QVERIFY(!block.contains("id_rsa"));
    QVERIFY(!block.contains(".ssh"));
    // Lines are taken off both ends until just the listing is left. For the 75-item row there are
    // 65 lines: two empty ones, the folder, the count, 60 paths and the date. The last comparison
    // therefore also fails on any extra line.
    QStringList lines = contextLines(block);
    QCOMPARE(lines.takeFirst(), QString());
    QCOMPARE(lines.takeFirst(), QString());
    const QString folderLine = lines.takeFirst();
    // The folder of the last data row ends in .ssh and takes the placeholder; the other rows
    // expect their folder unchanged.
    QCOMPARE(folderLine, "[Context — current folder: " + (folder.endsWith(".ssh") ? "(private folder)" : folder));
    QCOMPARE(lines.takeFirst(), count);
    QCOMPARE(lines.takeLast(), QString("Today: 2026-03-01T09:30:00Z]"));
    QCOMPARE(lines, listed);
}

// Follows one plain exchange from prompt to idle and checks the request, the transcript, the
// history and the signals. The prompt and the answer both carry extra white space, to show where
// it is trimmed and where it is kept.
void TestAgent::aPromptAndItsAnswer()
{
    Conversation c;
    c.context = {"/data/work", {"/data/work/a.txt"}};
    c.server.enqueue(Reply::text("  **Two** files.\n"));
    // Both spies have to be connected before send(), because the run is already marked as running
    // when send() returns and that change would be missed.
    QSignalSpy appended(c.agent.get(), &PaneAgent::entryAppended);
    QSignalSpy running(c.agent.get(), &PaneAgent::runningChanged);
    c.agent->send("  What is here?\n");
    // Running already, before the run's first step.
    QVERIFY(c.agent->isRunning());
    // The run advances from the event loop, which this macro keeps turning while it waits. A plain
    // QVERIFY would look before the request had even gone out.
    QTRY_VERIFY(!c.agent->isRunning());

    QCOMPARE(c.server.requestCount(), 1);
    const QJsonObject body = c.server.lastRequest().json();
    QCOMPARE(body["model"].toString(), QString("local-model"));
    QCOMPARE(body["max_tokens"].toInt(), 4096);
    QCOMPARE(body["temperature"].toDouble(), 0.2);
    QCOMPARE(body["tools"].toArray(), agentToolSchemas());
    const QJsonArray messages = body["messages"].toArray();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0].toObject(), (QJsonObject{{"role", "system"}, {"content", chatSystemPrompt()}}));
    // The context block brings its own two leading newlines, so it is joined straight to the
    // trimmed prompt. The person's transcript entry below holds the prompt without it.
    QCOMPARE(messages[1]["content"].toString(),
             "What is here?" + promptContextBlock(c.context, morning()));

    QCOMPARE(c.kinds(), (QList<Kind>{Kind::user, Kind::assistant}));
    QCOMPARE(c.agent->transcript()[0].text, QString("What is here?"));
    QCOMPARE(c.agent->transcript()[1].text, QString("**Two** files."));
    QCOMPARE(c.agent->transcript()[1].icon, QString("gearshape"));
    // The history keeps the answer as sent.
    QCOMPARE(c.roles(), (QStringList{"user", "assistant"}));
    QCOMPARE(c.agent->history()[1].value("content").toString(), QString("  **Two** files.\n"));
    // A plain answer is stored without the tool_calls key, rather than with an empty list.
    QVERIFY(!c.agent->history()[1].contains("tool_calls"));
    // Two entries were appended, the prompt and the answer, and the running state changed twice,
    // on and off.
    QCOMPARE(appended.size(), 2);
    QCOMPARE(running.size(), 2);
    QVERIFY(!c.agent->status());
    // The number starts at 0 and beginning the run raised it to 1. Ending normally does not raise
    // it again, unlike stop(), which takes a number of its own.
    QCOMPARE(c.agent->runID(), 1);
}

// A prompt of white space leaves no trace at all, and a prompt sent while a run is active is
// dropped rather than queued for later.
void TestAgent::blankAndOverlappingPromptsAreIgnored()
{
    Conversation c;
    c.agent->send(" \n\t ");
    QVERIFY(c.agent->transcript().isEmpty());
    QVERIFY(c.agent->history().isEmpty());
    QVERIFY(!c.agent->isRunning());

    // A reply that hangs keeps the first run open for as long as the test needs, so the overlap
    // does not depend on timing.
    c.server.enqueue(Reply::hang());
    c.agent->send("first");
    // "second" arrives before the run has taken its first step and "third" after its request is
    // out. Both moments have to refuse a new prompt.
    c.agent->send("second");
    QTRY_COMPARE(c.server.requestCount(), 1);
    c.agent->send("third");
    QCOMPARE(c.kinds(), QList<Kind>{Kind::user});
    QCOMPARE(c.agent->history().size(), 1);
    QCOMPARE(c.agent->status(), std::optional<QString>("Thinking…"));
    c.agent->stop();
}

// The rows vary the two conditions for a local answer: the agent must be in chat mode and nothing
// may be selected. Breaking either one sends the question to the server.
void TestAgent::localAnswers_data()
{
    QTest::addColumn<AgentMode>("mode");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<bool>("answeredHere");
    QTest::newRow("chat, nothing selected: answered on this computer") << AgentMode::chat << QStringList() << true;
    QTest::newRow("chat, an item selected: asked") << AgentMode::chat << QStringList{"/data/a"} << false;
    QTest::newRow("quick agents never answer here") << AgentMode::quick << QStringList() << false;
}

void TestAgent::localAnswers()
{
    QFETCH(AgentMode, mode);
    QFETCH(QStringList, selected);
    QFETCH(bool, answeredHere);
    Conversation c(mode);
    c.context.selected = selected;
    // A local answer is on offer in each row, so a row that asks the server does so because of its
    // mode or selection and not for lack of an answer.
    c.spaceAnswer = QStringLiteral("**12 GB** free on this computer.");
    // Queued for the local row as well. If that row did send a request it would get a normal
    // reply, and the count of 0 below would catch it.
    c.server.enqueue(Reply::text("Asked."));
    QVERIFY(c.ask("how much space is left?"));
    QCOMPARE(c.server.requestCount(), answeredHere ? 0 : 1);
    QCOMPARE(c.agent->transcript().last().text, answeredHere ? *c.spaceAnswer : QString("Asked."));
    QCOMPARE(c.roles(), (QStringList{"user", "assistant"}));
    if (answeredHere) {
        const QJsonObject local{{"role", "assistant"}, {"content", *c.spaceAnswer}};
        // The local answer enters the history as an ordinary assistant message, in the same form
        // as one from the server, so the conversation reads without a gap.
        QCOMPARE(c.agent->history().last(), local);
    }
    if (!answeredHere) {
        const QJsonObject body = c.server.lastRequest().json();
        // The mode decides both the system prompt and the tool list, so a quick agent is compared
        // with the quick versions of each.
        QCOMPARE(body["messages"][0]["content"].toString(), systemPrompt(mode));
        QCOMPARE(body["tools"].toArray(), mode == AgentMode::quick ? quickToolSchemas() : agentToolSchemas());
    }
}

// A prompt that cannot be sent ends in an error entry but keeps its place in the history. Once a
// model is set, the next request carries both questions, which gives two user messages in a row
// after the system prompt.
void TestAgent::withoutSetupThePromptWaitsInTheHistory()
{
    Conversation c;
    c.settings.setModel(QString()); // a local endpoint without a model is not set up
    QVERIFY(c.ask("first question"));
    QCOMPARE(c.kinds(), (QList<Kind>{Kind::user, Kind::error}));
    QCOMPARE(c.agent->transcript()[1].text, LLMClient::LLMError::notConfigured().errorDescription());
    QCOMPARE(c.roles(), QStringList{"user"});
    QCOMPARE(c.server.requestCount(), 0);

    c.settings.setModel("local-model");
    c.server.enqueue(Reply::text("Both."));
    QVERIFY(c.ask("second question"));
    QCOMPARE(c.requestRoles(0), (QStringList{"system", "user", "user"}));
    // The waiting question was stored together with its own context block, so it goes out as it
    // was when first asked.
    QVERIFY(c.server.lastRequest().messages()[1].toObject().value("content").toString().startsWith(
        "first question\n\n[Context"));
}

// --- The run -----------------------------------------------------------------------------

void TestAgent::twoToolCallsGiveTwoStepsAndTwoToolMessages()
{
    Conversation c;
    c.tools["file_info"] = Conversation::answering("path: /data/a.txt\nkind: Plain text document");
    // The tool itself completes normally here. It is the text "Not found: …" that makes its step
    // show as failed, with that text as the detail; the successful result leaves the detail empty.
    c.tools["folder_stats"] = Conversation::answering("Not found: /data/gone");
    QJsonObject asked{{"role", "assistant"},
                      {"content", "Let me look."},
                      {"reasoning_content", "The person wants facts."},
                      {"tool_calls", QJsonArray{call("c1", "file_info", QJsonObject{{"path", "/data/a.txt"}}),
                                                call("c2", "folder_stats", QJsonObject{{"path", "/data/gone"}})}}};
    c.server.enqueue({Reply::message(asked), Reply::text("Done.")});
    QVERIFY(c.ask("tell me about a.txt"));

    QCOMPARE(c.server.requestCount(), 2);
    // Text sent along with tool calls gets its own assistant entry ahead of the steps, so the
    // words appear before the work they announce.
    QCOMPARE(c.kinds(), (QList<Kind>{Kind::user, Kind::assistant, Kind::step, Kind::step, Kind::assistant}));
    const QList<ChatEntry> entries = c.agent->transcript();
    QCOMPARE(entries[2].text, QString("Checking a.txt"));
    QCOMPARE(entries[2].icon, QString("dialog-information"));
    QCOMPARE(entries[2].state, StepState::done);
    QCOMPARE(entries[2].detail, QString());
    QCOMPARE(entries[3].text, QString("Measuring gone"));
    QCOMPARE(entries[3].state, StepState::failed);
    QCOMPARE(entries[3].detail, QString("Not found: /data/gone"));

    // Both calls are answered in the order they were made. Each tool message is tied to its call
    // by tool_call_id, which the chat format needs to match results with calls.
    QCOMPARE(c.requestRoles(1), (QStringList{"system", "user", "assistant", "tool", "tool"}));
    const QJsonArray sent = c.server.lastRequest().messages();
    // The reasoning text is not shown as an entry, yet it goes back to the server as part of the
    // assistant message it came with.
    QCOMPARE(sent[2]["reasoning_content"].toString(), QString("The person wants facts."));
    QCOMPARE(sent[2]["tool_calls"].toArray().size(), 2);
    QCOMPARE(sent[3].toObject(), (QJsonObject{{"role", "tool"}, {"tool_call_id", "c1"},
                                              {"content", "path: /data/a.txt\nkind: Plain text document"}}));
    QCOMPARE(sent[4]["tool_call_id"].toString(), QString("c2"));
    QCOMPARE(c.roles(), (QStringList{"user", "assistant", "tool", "tool", "assistant"}));
}

void TestAgent::toolResultsAndArguments()
{
    Conversation c;
    c.tools["file_info"] = Conversation::answering(QString(30000, 'x'));
    HeldTool held;
    c.tools["folder_stats"] = held.handler();
    // One reply holds four calls, one for each case: an unknown tool name, arguments that are not
    // JSON, a result that is too long, and a relative path sent as JSON text.
    c.server.enqueue(Reply::toolCalls({call("u", "List_Directory"), call("p", "list_directory", QJsonValue("no json")),
                                       call("l", "file_info", QJsonObject{{"path", "/data/big"}}),
                                       call("s", "folder_stats", QJsonValue("{\"path\": \"Reports\"}"))}));
    c.server.enqueue(Reply::text("ok"));
    c.context.folder = "/data/work";
    c.agent->send("go");
    QTRY_VERIFY(held.call);
    // Malformed arguments reach the tool as sent; the path is read against the person's folder.
    QCOMPARE(held.call->argumentsText, QString("{\"path\": \"Reports\"}"));
    // "Reports" is relative, so it is joined to the current folder "/data/work" to give
    // "/data/work/Reports".
    QCOMPARE(held.call->path(), std::optional<QString>("/data/work/Reports"));
    QCOMPARE(held.call->baseFolder, QString("/data/work"));
    QCOMPARE(held.call->homePath, QDir::homePath());
    QCOMPARE(held.call->imageSetup.client.baseURL, c.server.baseURL());
    QVERIFY(held.call->imageSetup.configured);
    QCOMPARE(held.call->maxCharsPerFile, c.settings.maxCharsPerFile());
    held.finish("Measured");
    QTRY_VERIFY(!c.agent->isRunning());

    const QList<QJsonObject> history = c.agent->history();
    // The reply made four calls and four tool messages follow it, bad calls included. Leaving one
    // out would give the next request a call without its result.
    QCOMPARE(c.roles(), (QStringList{"user", "assistant", "tool", "tool", "tool", "tool", "assistant"}));
    // An unknown name (letter case counts) gets no step and an error result.
    QCOMPARE(history[2].value("content").toString(), QString("error: unknown tool List_Directory"));
    // Arguments that are no JSON still give a step; the tool sees no path.
    QCOMPARE(history[3].value("content").toString(), AgentTools::pathRequiredText());
    // A long result enters the history cut to 24000 characters.
    QCOMPARE(history[4].value("content").toString(), QString(24000, 'x'));
    QCOMPARE(history[5].value("content").toString(), QString("Measured"));
    // Three steps stand for four calls, as the unknown tool has none. The transcript indexes below
    // are therefore one behind the order of the calls.
    QCOMPARE(c.kinds(), (QList<Kind>{Kind::user, Kind::step, Kind::step, Kind::step, Kind::assistant}));
    // The title ends in a space because there was no path from which to take a name.
    QCOMPARE(c.agent->transcript()[1].text, QString("Looking in "));
    QCOMPARE(c.agent->transcript()[1].state, StepState::failed);
    QCOMPARE(c.agent->transcript()[1].detail, AgentTools::pathRequiredText());
    // Cutting the long result is no failure: its step carries no detail for the person.
    QCOMPARE(c.agent->transcript()[2].detail, QString());
}

void TestAgent::requestsStopAtTwenty_data()
{
    QTest::addColumn<bool>("lastAnswers");
    QTest::newRow("20 replies with tool calls") << false;
    QTest::newRow("the twentieth reply answers") << true;
}

// The limit counts requests to the server. With 20 allowed, a twentieth reply that answers ends
// the run normally, while one that asks for another tool ends it with an error, because its result
// could only be used by request 21.
void TestAgent::requestsStopAtTwenty()
{
    QFETCH(bool, lastAnswers);
    Conversation c;
    c.tools["list_volumes"] = Conversation::answering("disk\t/\tfree 1 GB of 2 GB (50% used)\tinternal");
    for (int i = 1; i <= 19; ++i)
        c.server.enqueue(Reply::toolCalls({call(QStringLiteral("v%1").arg(i), "list_volumes")}));
    c.server.enqueue(lastAnswers ? Reply::text("All drives checked.")
                                 : Reply::toolCalls({call("v20", "list_volumes")}));
    // This reply is bait. After 20 requests it must still be waiting in the queue, which the
    // pendingReplies() check confirms.
    c.server.enqueue(Reply::text("never asked for"));
    QVERIFY(c.ask("check the drives again and again"));

    QCOMPARE(c.server.requestCount(), 20);
    QCOMPARE(c.server.pendingReplies(), 1);
    const ChatEntry last = c.agent->transcript().last();
    if (lastAnswers) {
        QCOMPARE(last.kind, Kind::assistant);
        QCOMPARE(c.roles().last(), QString("assistant"));
    } else {
        QCOMPARE(last.kind, Kind::error);
        QCOMPARE(last.text, QString("Stopped after 20 steps. Try a narrower request."));
        // The twentieth reply's call still ran and was recorded.
        QCOMPARE(c.roles().last(), QString("tool"));
        QCOMPARE(c.agent->history().last().value("tool_call_id").toString(), QString("v20"));
    }
}

void TestAgent::anErrorReplyEndsTheRun()
{
    Conversation c;
    c.server.enqueue(Reply::error(400, "The model refused the request."));
    QVERIFY(c.ask("anything"));
    QCOMPARE(c.kinds(), (QList<Kind>{Kind::user, Kind::error}));
    // The expected text comes from the same error type, fed with the raw body the server sends, so
    // the wording is kept in one place and this test checks that the agent passes it on.
    QCOMPARE(c.agent->transcript().last().text,
             LLMClient::LLMError::http(400, R"({"error":{"message":"The model refused the request."}})").errorDescription());
    // The error is shown to the person but not stored in the history, so a later request would not
    // carry it to the model.
    QCOMPARE(c.roles(), QStringList{"user"});
    QVERIFY(!c.agent->status());
}

// A server may quote the request header in its error text, and the key would then end up on
// screen. The masked form keeps just the last four characters.
void TestAgent::anErrorEchoingTheKeyShowsItMasked()
{
    Conversation c;
    const QString key = QStringLiteral("sk-proj-81c0f2aa93de47b5");
    c.settings.setApiKey(key);
    c.server.enqueue(Reply::error(401, "Incorrect API key provided. Header was: Authorization: Bearer " + key));
    QVERIFY(c.ask("hello"));
    // Confirms that the full key really went out with the request, so the masking applies to what
    // is shown and not to what is sent.
    QCOMPARE(c.server.lastRequest().header("Authorization"), ("Bearer " + key).toUtf8());
    QCOMPARE(c.agent->transcript().last().kind, Kind::error);
    QCOMPARE(c.agent->transcript().last().text,
             QString("Incorrect API key provided. Header was: Authorization: Bearer ••••47b5"));
}

void TestAgent::aHugeAnswerIsKeptAndSentAgainOnlyInPieces()
{
    Conversation c;
    // Thirty million characters, as a broken or hostile server may send.
    const QString huge = QString(30 * 1000 * 1000, QLatin1Char('w'));
    c.server.enqueue({Reply::text(huge), Reply::text("short")});
    QVERIFY(c.ask("first"));
    const QString shown = c.agent->transcript().last().text;
    QCOMPARE(c.agent->transcript().last().kind, Kind::assistant);
    // The cut text is the first maxMessageCharacters characters followed by a marker on its own
    // line. Because the history holds this same string, the full answer is not kept there either.
    QCOMPARE(shown, QString(maxMessageCharacters, 'w') + "\n…(shortened)");
    QCOMPARE(c.agent->history().last().value("content").toString(), shown);

    QVERIFY(c.ask("second"));
    QCOMPARE(c.server.requestCount(), 2);
    // The second request carries the answer's start, not thirty megabytes.
    QVERIFY2(c.server.lastRequest().body.size() < 200 * 1000,
             qPrintable(QString::number(c.server.lastRequest().body.size())));
    const QJsonArray sent = c.server.lastRequest().messages();
    QCOMPARE(sent[2]["content"].toString(), shown);
}

void TestAgent::toolArgumentsGoBackAsText()
{
    Conversation c;
    c.tools["file_info"] = Conversation::answering("path: /data/a.txt");
    // Some servers send the arguments as an object; the wire format wants a string back.
    c.server.enqueue({Reply::toolCalls({ChatServer::toolCall("o1", "file_info", QJsonObject{{"path", "/data/a.txt"}})}),
                      Reply::text("Done.")});
    QVERIFY(c.ask("about a.txt"));
    QCOMPARE(c.server.requestCount(), 2);
    const QJsonArray sent = c.server.lastRequest().messages();
    const QJsonValue arguments = sent[2]["tool_calls"][0]["function"]["arguments"];
    QVERIFY(arguments.isString());
    // The text is parsed before comparing, so spacing or key order in the written JSON does not
    // matter.
    QCOMPARE(QJsonDocument::fromJson(arguments.toString().toUtf8()).object(), (QJsonObject{{"path", "/data/a.txt"}}));
}

// Stopping must take effect at once for the person, even though the server goes on to answer. The
// late answer may then change neither the transcript nor the history.
void TestAgent::stopDuringADelayedReplyDropsIt()
{
    Conversation c;
    c.server.enqueue(Reply::text("the late answer").after(400));
    // The spy tells the test when the delayed answer has really ended. Without that wait the
    // checks could pass simply because the answer had not arrived yet.
    QSignalSpy answered(&c.server, &ChatServer::answerEnded);
    c.agent->send("slow question");
    // Waiting for the request places the stop between the request and its answer. A stop before
    // that point is covered by stopBeforeTheRunStarts().
    QTRY_COMPARE(c.server.requestCount(), 1);
    c.agent->stop();
    QVERIFY(!c.agent->isRunning());
    QVERIFY(!c.agent->status());
    QCOMPARE(c.agent->transcript().last().text, QString("Stopped."));
    // Once the server has answered and everything on its way has arrived, nothing of it shows.
    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, 10000);
    waitForPendingWork();
    QCOMPARE(c.kinds(), (QList<Kind>{Kind::user, Kind::activity}));
    QCOMPARE(c.roles(), QStringList{"user"});

    c.server.enqueue(Reply::text("the fresh answer"));
    QVERIFY(c.ask("again"));
    QCOMPARE(c.agent->transcript().last().text, QString("the fresh answer"));
    // The stopped question stays in the history without an answer, so two user messages stand
    // before the fresh one.
    QCOMPARE(c.roles(), (QStringList{"user", "user", "assistant"}));
}

// A stopped tool may finish long after its run, when another run is already active. Everything it
// does through its old ToolCall must then be ignored, or it would write into a conversation that
// has moved on.
void TestAgent::stopDuringAToolAndTheRunGuard()
{
    Conversation c;
    HeldTool held;
    c.tools["folder_stats"] = held.handler();
    // The first call is held open, so the second has not begun when the stop comes and gets no
    // step. It still counts as an unanswered call that has to be repaired later.
    c.server.enqueue(Reply::toolCalls({call("m1", "folder_stats", QJsonObject{{"path", "/data"}}),
                                       call("m2", "file_info", QJsonObject{{"path", "/data/x"}})}));
    c.agent->send("measure");
    QTRY_VERIFY(held.call);
    // While its run is current the call can change the status. The same setter is used again after
    // the stop, where it must have no effect.
    held.call->setStatus("Measuring data…");
    QCOMPARE(c.agent->status(), std::optional<QString>("Measuring data…"));
    QCOMPARE(c.agent->transcript().last().state, StepState::running);

    c.agent->stop();
    QCOMPARE(c.kinds(), (QList<Kind>{Kind::user, Kind::step, Kind::activity}));
    QCOMPARE(c.agent->transcript()[1].state, StepState::failed);

    // A newer run is waiting for the endpoint when the stopped tool finishes.
    c.server.enqueue(Reply::hang());
    c.agent->send("something else");
    QTRY_COMPARE(c.server.requestCount(), 2);
    const QList<ChatEntry> before = c.agent->transcript();
    // From here the old call tries its step detail, status, results, navigation, to-do list and
    // plan in turn, and then delivers its result. The newer run is still waiting for the server,
    // so any change seen below could come only from the old call.
    held.call->setStepDetail("Measured ~/data: 3 GB");
    held.call->setStatus("Measuring data…");
    held.call->showResults("late", {"/data/a"});
    held.call->navigate("/data");
    held.call->setTodos({{"late", TodoItem::Status::pending}});
    held.call->parkPlan(Plan{});
    QVERIFY(!held.call->isCurrent());
    held.finish("/data: 3 GB");
    waitForPendingWork();
    QCOMPARE(c.agent->transcript().size(), before.size());
    QCOMPARE(c.agent->status(), std::optional<QString>("Thinking…"));
    QVERIFY(c.shownResults.isEmpty());
    QVERIFY(c.navigations.isEmpty());
    QVERIFY(!c.agent->pendingPlan());
    // The stopped calls were never answered; the request repaired the history first.
    QCOMPARE(c.requestRoles(1), (QStringList{"system", "user", "assistant", "tool", "tool", "user"}));
    const QJsonArray sent = c.server.lastRequest().messages();
    QCOMPARE(sent[3]["content"].toString(), interruptedToolText());
    QCOMPARE(sent[4]["tool_call_id"].toString(), QString("m2"));
    c.agent->stop();
}

// Stopping with nothing to stop still adds an entry and raises the run number. There was no status
// to clear, so statusChanged is not emitted.
void TestAgent::stopWhileIdle()
{
    Conversation c;
    QSignalSpy status(c.agent.get(), &PaneAgent::statusChanged);
    c.agent->stop();
    QCOMPARE(c.agent->runID(), 1);
    QCOMPARE(c.kinds(), QList<Kind>{Kind::activity});
    QCOMPARE(c.agent->transcript()[0].text, QString("Stopped."));
    QCOMPARE(status.size(), 0);
    QVERIFY(!c.agent->isRunning());
}

// send() marks the agent as running but leaves the first step to the event loop. A stop in between
// must cancel that step, so no request may reach the server.
void TestAgent::stopBeforeTheRunStarts()
{
    Conversation c;
    c.server.enqueue(Reply::text("never asked for"));
    c.agent->send("question");
    c.agent->stop();
    // The run would have started from the event loop: let it have its turn.
    waitForPendingWork();
    QCOMPARE(c.agent->runID(), 1); // the stop's own; a started run would have taken 2
    QCOMPARE(c.server.requestCount(), 0);
    QCOMPARE(c.kinds(), (QList<Kind>{Kind::user, Kind::activity}));
    QVERIFY(!c.agent->isRunning());
}

// Unlike stop(), a reset leaves no "Stopped." entry behind: transcript and history are empty
// straight away. They are checked again after the late answer, which must not refill them.
void TestAgent::newConversationDuringARun()
{
    Conversation c;
    c.server.enqueue(Reply::text("too late").after(200));
    QSignalSpy answered(&c.server, &ChatServer::answerEnded);
    QSignalSpy reset(c.agent.get(), &PaneAgent::transcriptReset);
    c.agent->send("question");
    QTRY_COMPARE(c.server.requestCount(), 1);
    c.agent->reset();
    QCOMPARE(reset.size(), 1);
    QVERIFY(c.agent->transcript().isEmpty());
    QVERIFY(c.agent->history().isEmpty());
    QVERIFY(!c.agent->isRunning());
    QVERIFY(!c.agent->status());
    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, 10000);
    waitForPendingWork();
    QVERIFY(c.agent->transcript().isEmpty());
    QVERIFY(c.agent->history().isEmpty());
}

// Sets up the hardest case for continueFrom(): the quick agent is in the middle of a tool and the
// chat has a plan waiting. The chat must drop its plan and take over the quick conversation
// without disturbing the agent it came from.
void TestAgent::takeover()
{
    Conversation quick(AgentMode::quick);
    HeldTool held;
    quick.tools["list_volumes"] = held.handler();
    quick.server.enqueue(Reply::toolCalls({call("v", "list_volumes")}));
    quick.agent->send("which drives?");
    QTRY_VERIFY(held.call);

    Conversation chat;
    // A proposal without operations still leaves a pending plan, which is all this test needs to
    // see it cleared.
    chat.server.enqueue(Reply::toolCalls({call("p", "propose_plan", QJsonObject{{"summary", "Nothing"}})}));
    QVERIFY(chat.ask("plan something"));
    QVERIFY(chat.agent->pendingPlan());
    const int runID = chat.agent->runID();
    const QList<Kind> kindsBefore = chat.kinds();
    const QList<QJsonObject> historyBefore = chat.agent->history();
    QVERIFY(!kindsBefore.isEmpty());

    chat.agent->continueFrom(*quick.agent);
    // Taking over raises the run number by one although no run starts, and a call holding the
    // older number no longer matches.
    QCOMPARE(chat.agent->runID(), runID + 1);
    QVERIFY(!chat.agent->pendingPlan());
    QVERIFY(!chat.agent->isRunning());
    // The chat's own conversation stays; the quick one follows it.
    QCOMPARE(chat.agent->history(), historyBefore + quick.agent->history());
    QCOMPARE(chat.kinds(), kindsBefore + (QList<Kind>{Kind::user, Kind::step}));
    // The step the quick agent was running never finished: it shows as stopped.
    QCOMPARE(chat.agent->transcript().last().state, StepState::failed);
    QCOMPARE(chat.agent->transcript().last().detail, QStringLiteral("Stopped."));
    // The other agent is left as it was.
    QCOMPARE(quick.agent->transcript()[1].state, StepState::running);
    QVERIFY(quick.agent->isRunning());
    quick.agent->stop();
}

// A to-do list is replaced as a whole by each set_todos call. The agent edits one card within a
// run and starts a new card in the next run.
void TestAgent::todoLists()
{
    Conversation c;
    // Of these four items the one with an empty title is dropped. "done" is not a known status and
    // so does not count as completed, and "Report" has no status at all. That leaves 1 of 3 done
    // in the result below.
    const QJsonArray first{QJsonObject{{"title", "Find invoices"}, {"status", "completed"}},
                           QJsonObject{{"title", "Sort them"}, {"status", "done"}},
                           QJsonObject{{"title", ""}, {"status", "pending"}},
                           QJsonObject{{"title", "Report"}}};
    const QJsonArray second{QJsonObject{{"title", "Find invoices"}, {"status", "completed"}},
                            QJsonObject{{"title", "Sort them"}, {"status", "in_progress"}}};
    c.server.enqueue({Reply::toolCalls({call("t1", "set_todos", QJsonObject{{"items", first}})}),
                      Reply::toolCalls({call("t2", "set_todos", QJsonObject{{"items", second}})}),
                      Reply::text("Working on it.")});
    QVERIFY(c.ask("sort my invoices"));
    // No step for the to-do list: one card, updated in place.
    QCOMPARE(c.kinds(), (QList<Kind>{Kind::user, Kind::todos, Kind::assistant}));
    QCOMPARE(c.agent->transcript()[1].todos,
             (QList<TodoItem>{{"Find invoices", TodoItem::Status::completed}, {"Sort them", TodoItem::Status::inProgress}}));
    QCOMPARE(c.agent->history()[2].value("content").toString(), QString("To-do list updated (1/3 done)."));
    QCOMPARE(c.agent->history()[4].value("content").toString(), QString("To-do list updated (1/2 done)."));

    // The arguments are a JSON list instead of an object with items. They are taken as an empty
    // list, so the second run shows an empty card and reports 0/0.
    c.server.enqueue({Reply::toolCalls({call("t3", "set_todos", QJsonValue("[]"))}), Reply::text("ok")});
    QVERIFY(c.ask("next"));
    QCOMPARE(c.kinds(), (QList<Kind>{Kind::user, Kind::todos, Kind::assistant, Kind::user, Kind::todos, Kind::assistant}));
    QVERIFY(c.agent->transcript()[4].todos.isEmpty());
    QCOMPARE(c.agent->history()[8].value("content").toString(), QString("To-do list updated (0/0 done)."));

    // Status names must match exactly: other words and other letter cases give no value.
    QCOMPARE(TodoItem::statusFromRaw("in_progress"), std::optional(TodoItem::Status::inProgress));
    QVERIFY(!TodoItem::statusFromRaw("done"));
    QVERIFY(!TodoItem::statusFromRaw("Pending"));
}

// --- Plans -------------------------------------------------------------------------------

void TestAgent::aPlanParksWithoutAnotherRequest()
{
    Conversation c;
    const QString work = QDir::homePath() + "/Work";
    QVERIFY(QDir().mkpath(work));
    c.tools["file_info"] = Conversation::answering("path: " + work);
    QSignalSpy planChanged(c.agent.get(), &PaneAgent::pendingPlanChanged);
    const QJsonArray operations{QJsonObject{{"op", "create_folder"}, {"path", QString(work + "/Invoices")}}};
    // The plan comes first and another call follows in the same reply. That call still runs and is
    // answered, so the history has no open call while the plan waits.
    c.server.enqueue(Reply::toolCalls({call("p", "propose_plan", QJsonObject{{"summary", "Make a folder for invoices"},
                                                                             {"operations", operations}}),
                                       call("f", "file_info", QJsonObject{{"path", work}})}));
    c.server.enqueue(Reply::text("never asked for"));
    QVERIFY(c.ask("make a folder for invoices"));

    QCOMPARE(c.server.requestCount(), 1);
    QCOMPARE(planChanged.size(), 1);
    // This points at the agent's own pending plan, so it is not to be used once the plan is
    // resolved. Nothing after applyPlan() reads through it.
    const Plan *plan = c.agent->pendingPlan();
    QVERIFY(plan);
    QCOMPARE(plan->summary, QString("Make a folder for invoices"));
    QCOMPARE(plan->items.size(), 1);
    QCOMPARE(c.kinds(), (QList<Kind>{Kind::user, Kind::step, Kind::step}));
    QCOMPARE(c.agent->transcript()[1].text, QString("Preparing a plan for your review"));
    QCOMPARE(c.agent->transcript()[1].state, StepState::done);
    QCOMPARE(c.agent->transcript()[1].detail, QString("Proposed 1 change — waiting for your approval"));
    QCOMPARE(c.roles(), (QStringList{"user", "assistant", "tool", "tool"}));
    QCOMPARE(c.agent->history()[2].value("content").toString(),
             QString("Plan with 1 operations shown to the user for approval. Nothing has been changed yet."));
    QVERIFY(!QFileInfo::exists(work + "/Invoices"));

    c.agent->applyPlan(*plan);
    QTRY_VERIFY(!c.agent->pendingPlan());
    // Applying finishes in its own time, hence the second wait. The fourth entry joins the prompt
    // and the two steps and reports the outcome.
    QTRY_COMPARE(c.agent->transcript().size(), 4);
    QCOMPARE(c.agent->transcript().last().kind, Kind::activity);
    QCOMPARE(c.agent->transcript().last().text, QString("Applied 1 change. Press Ctrl+Z to undo."));
    QVERIFY(QFileInfo(work + "/Invoices").isDir());
    QCOMPARE(c.engine.undoStack().size(), 1);
    QCOMPARE(c.engine.undoStack().last().label, QString("AI: Make a folder for invoices"));
    // The outcome is stored as a user message, so the model learns of it with the next prompt.
    // Approving does not send a request by itself, as the count of 1 below confirms.
    QCOMPARE(c.agent->history().last(),
             (QJsonObject{{"role", "user"},
                          {"content", "[Velto app note] The user approved the plan. Applied 1 change."}}));
    QVERIFY(!c.agent->isRunning());
    QCOMPARE(c.server.requestCount(), 1);
}

void TestAgent::itemsChangedSinceThePlanAreLeftAlone_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("failure"); // empty: the rename is carried out

    QTest::newRow("unchanged") << "none" << QString();
    QTest::newRow("replaced by another file") << "replace" << "Changed since the plan was made; left alone";
    QTest::newRow("written to") << "append" << "Changed since the plan was made; left alone";
    QTest::newRow("gone") << "remove" << "No longer there; left alone";
    QTest::newRow("a folder whose contents changed is still that folder") << "folder" << QString();
}

// Time passes between seeing a plan and applying it. Each row changes the target in that gap, and
// an operation whose file is no longer the one the person reviewed must be skipped rather than
// carried out on something else.
void TestAgent::itemsChangedSinceThePlanAreLeftAlone()
{
    QFETCH(QString, change);
    QFETCH(QString, failure);
    Conversation c;
    QTemporaryDir work(QDir::homePath() + "/PlanXXXXXX");
    const QString target = work.filePath(change == "folder" ? "Drafts" : "report.txt");
    if (change == "folder")
        QVERIFY(QDir().mkpath(target));
    else
        writeFile(target, "first");
    // This second operation can be applied in every row. It shows that one skipped item does not
    // hold back the rest, and it makes sure there is one undo entry to wait for.
    writeFile(work.filePath("notes.txt"), "x");
    const QJsonArray operations{
        QJsonObject{{"op", "rename"}, {"path", target}, {"new_name", "renamed"}},
        QJsonObject{{"op", "trash"}, {"path", work.filePath("notes.txt")}},
    };
    c.server.enqueue(Reply::toolCalls({call("p", "propose_plan", QJsonObject{{"summary", "Tidy up"}, {"operations", operations}})}));
    QVERIFY(c.ask("tidy up"));
    QVERIFY(c.agent->pendingPlan());
    // A copy, taken before the change, stands for what the person reviewed. It stays valid after
    // the agent has cleared its pending plan.
    const Plan reviewed = *c.agent->pendingPlan();

    // What happens to the file between the review and Apply.
    if (change == "replace") {
        // The replacement has the same text and ends up with the same name, so comparing path or
        // content would not notice it. It is still a different file.
        writeFile(work.filePath("other"), "first");
        // The system's rename puts the new file over the existing target in one step, whereas
        // QFile::rename() refuses when the target exists.
        QVERIFY(::rename(QFile::encodeName(work.filePath("other")).constData(), QFile::encodeName(target).constData()) == 0);
    } else if (change == "append") {
        QFile file(target);
        QVERIFY(file.open(QIODevice::Append));
        file.write(" and more");
    } else if (change == "remove") {
        QVERIFY(QFile::remove(target));
    } else if (change == "folder") {
        // Adding a file alters the folder's contents but not which folder it is, so the rename is
        // still expected to go through.
        writeFile(target + "/new.txt", "x");
    }

    c.agent->applyPlan(reviewed);
    QTRY_VERIFY(!c.agent->pendingPlan());
    QTRY_COMPARE(c.engine.undoStack().size(), 1);
    QVERIFY(!QFileInfo::exists(work.filePath("notes.txt")));
    const QString text = c.agent->transcript().last().text;
    if (failure.isEmpty()) {
        QCOMPARE(text, QString("Applied 2 changes. Press Ctrl+Z to undo."));
        QVERIFY(QFileInfo::exists(work.filePath("renamed")));
    } else {
        QCOMPARE(c.agent->transcript().last().kind, Kind::error);
        // Of two operations one is applied and one fails, and the text names the failed one with
        // its reason. The undo hint stays because the trashed notes file can still be brought
        // back.
        QCOMPARE(text, "Applied 1 change. 1 failed: " + FileOp::rename(target, "renamed").describe() + ": " + failure
                           + " Press Ctrl+Z to undo.");
        QVERIFY(!QFileInfo::exists(work.filePath("renamed")));
        // A skipped target remains under its old name, except in the row that deleted it.
        QCOMPARE(QFileInfo::exists(target), change != "remove");
    }
    QCOMPARE(c.engine.undoStack().last().label, QString("AI: Tidy up"));
}

// Rejected operations stay in the plan with their issue, and the model is told about them. The
// message gives the full count of 7 but lists the first 5 reasons, which keeps it short.
void TestAgent::rejectedOperationsAreReported()
{
    Conversation c;
    QJsonArray operations;
    for (int i = 1; i <= 7; ++i)
        operations.append(QJsonObject{{"op", "trash"}, {"path", QStringLiteral("/etc/velto-missing-%1").arg(i)}});
    c.server.enqueue(Reply::toolCalls({call("p", "propose_plan", QJsonObject{{"operations", operations}})}));
    QVERIFY(c.ask("clean up"));
    QCOMPARE(c.server.requestCount(), 1);
    const Plan *plan = c.agent->pendingPlan();
    QVERIFY(plan);
    // The call gave no summary, so a default title is used.
    QCOMPARE(plan->summary, QString("Proposed changes"));
    QCOMPARE(plan->items.size(), 7);
    QStringList issues;
    for (int i = 0; i < 5; ++i)
        issues.append(*plan->items[i].issue);
    QCOMPARE(c.agent->history().last().value("content").toString(),
             "Plan with 7 operations shown to the user for approval. Nothing has been changed yet. 7 operations were "
             "rejected: " + issues.join("; "));

    // Cancelling has no outcome to report, hence the empty optional. The note tells the model that
    // nothing was changed.
    c.agent->resolvePlan(false, std::nullopt);
    QCOMPARE(c.agent->transcript().last().text, QString("Plan cancelled. Nothing changed."));
    QCOMPARE(c.agent->history().last().value("content").toString(),
             QString("[Velto app note] The user cancelled the plan. Nothing was changed."));
}

// A line break or tab in a name could make a plan read differently from what it would do, so such
// names get an issue and are kept out of the operations that can be applied.
void TestAgent::namesWithControlCharactersAreRefused()
{
    Conversation c;
    const QString work = QDir::homePath() + "/Names";
    QVERIFY(QDir().mkpath(work));
    writeFile(work + "/report.txt", "x");
    const QString controlIssue = QStringLiteral("Name contains a line break or another control character");
    // Covers a newline, a tab, the Unicode line separator U+2028, which lies outside the ASCII
    // control range, and the bell character. The last name holds an emoji and must pass, so the
    // rule may not refuse everything beyond plain letters.
    const QJsonArray operations{
        QJsonObject{{"op", "create_folder"}, {"parent", work}, {"name", "Invoices\nrm -rf ~"}},
        QJsonObject{{"op", "rename"}, {"path", QString(work + "/report.txt")}, {"new_name", "report\tcopy.txt"}},
        QJsonObject{{"op", "rename"}, {"path", QString(work + "/report.txt")},
                    {"new_name", QString(QString("report") + QChar(0x2028) + "x.txt")}},
        QJsonObject{{"op", "create_folder"}, {"parent", work}, {"name", QString(QString("Bell") + QChar(0x07))}},
        QJsonObject{{"op", "create_folder"}, {"parent", work}, {"name", "Fine name 📁"}},
    };
    c.server.enqueue(Reply::toolCalls({call("p", "propose_plan", QJsonObject{{"operations", operations}})}));
    QVERIFY(c.ask("tidy up"));
    const Plan *plan = c.agent->pendingPlan();
    QVERIFY(plan);
    QCOMPARE(plan->items.size(), 5);
    QStringList issues;
    for (const PlanItem &item : plan->items)
        issues.append(item.issue.value_or("none"));
    // New folders in existing places come first.
    QCOMPARE(issues, (QStringList{controlIssue, controlIssue, "none", controlIssue, controlIssue}));
    QCOMPARE(plan->applicableOps().size(), 1);
    QCOMPARE(plan->applicableOps().first().name, QString("Fine name 📁"));
}

void TestAgent::resolvingAPlan_data()
{
    QTest::addColumn<bool>("approved");
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("failed");
    QTest::addColumn<bool>("withOutcome");
    // The entry kind travels as an int so that -1 can stand for "no entry expected", as in the
    // last row.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("note");

    // Seven operations fail in the row that uses this, but the text lists the first five, so the
    // list is built to 5 while the count says 7.
    const QString fails = [] {
        QStringList list;
        for (int i = 1; i <= 5; ++i)
            list.append(FileOp::trash(QStringLiteral("/data/f%1").arg(i)).describe() + ": Permission denied");
        return list.join("; ");
    }();
    QTest::newRow("one done") << true << 1 << 0 << true << int(Kind::activity)
                              << "Applied 1 change. Press Ctrl+Z to undo."
                              << "The user approved the plan. Applied 1 change.";
    QTest::newRow("three done, seven failed, five listed")
        << true << 3 << 7 << true << int(Kind::error) << "Applied 3 changes. 7 failed: " + fails + " Press Ctrl+Z to undo."
        << "The user approved the plan. Applied 3 changes. 7 failed: " + fails;
    const QString two = FileOp::trash("/data/f1").describe() + ": Permission denied; " +
                        FileOp::trash("/data/f2").describe() + ": Permission denied";
    // Nothing changed, so there is nothing to undo.
    QTest::newRow("none done, two failed") << true << 0 << 2 << true << int(Kind::error)
                                           << "Applied 0 changes. 2 failed: " + two
                                           << "The user approved the plan. Applied 0 changes. 2 failed: " + two;
    QTest::newRow("nothing to do") << true << 0 << 0 << true << int(Kind::activity) << "Applied 0 changes."
                                   << "The user approved the plan. Applied 0 changes.";
    QTest::newRow("cancelled") << false << 0 << 0 << false << int(Kind::activity) << "Plan cancelled. Nothing changed."
                               << "The user cancelled the plan. Nothing was changed.";
    // Approval without an outcome clears the plan but adds neither an entry nor a note, as there
    // is no result to describe.
    QTest::newRow("approved without an outcome") << true << 0 << 0 << false << -1 << "" << "";
}

void TestAgent::resolvingAPlan()
{
    QFETCH(bool, approved);
    QFETCH(int, done);
    QFETCH(int, failed);
    QFETCH(bool, withOutcome);
    QFETCH(int, kind);
    QFETCH(QString, entry);
    QFETCH(QString, note);

    Conversation c;
    c.server.enqueue(Reply::toolCalls({call("p", "propose_plan")}));
    QVERIFY(c.ask("plan"));
    QVERIFY(c.agent->pendingPlan());
    const qsizetype entries = c.agent->transcript().size();
    const qsizetype messages = c.agent->history().size();

    // The outcome is put together by hand, so no file is touched and the test looks purely at how
    // counts and failures are worded.
    OpOutcome outcome;
    for (int i = 1; i <= done; ++i)
        outcome.done.append({FileOp::trash(QStringLiteral("/data/d%1").arg(i)), QStringLiteral("/trash/d%1").arg(i)});
    for (int i = 1; i <= failed; ++i)
        outcome.failed.append({FileOp::trash(QStringLiteral("/data/f%1").arg(i)), QStringLiteral("Permission denied")});
    c.agent->resolvePlan(approved, withOutcome ? std::optional(outcome) : std::nullopt);

    QVERIFY(!c.agent->pendingPlan());
    QVERIFY(!c.agent->isRunning());
    // For the row without an outcome the sizes taken before the call must be unchanged. There is
    // no text to compare, so the test ends here.
    if (kind < 0) {
        QCOMPARE(c.agent->transcript().size(), entries);
        QCOMPARE(c.agent->history().size(), messages);
        return;
    }
    QCOMPARE(c.agent->transcript().size(), entries + 1);
    QCOMPARE(int(c.agent->transcript().last().kind), kind);
    QCOMPARE(c.agent->transcript().last().text, entry);
    QCOMPARE(c.agent->history().last(), (QJsonObject{{"role", "user"}, {"content", QString("[Velto app note] " + note)}}));
    QCOMPARE(c.server.requestCount(), 1);
}

// Private items are left out before the prompt is written: of three paths, two names appear in it.
// When nothing remains, the agent adds a note for the person and starts no run.
void TestAgent::explainSelection()
{
    Conversation c;
    c.server.enqueue(Reply::text("A report and a photo."));
    const QString home = QDir::homePath();
    c.agent->explainSelection({"/data/report.pdf", home + "/.ssh/id_rsa", "/data/cat.jpg"});
    QTRY_VERIFY(!c.agent->isRunning());
    QCOMPARE(c.agent->transcript()[0].text,
             QString("Look at the selected item(s) (report.pdf, cat.jpg) and tell me what they are, what's inside, "
                     "and anything I should know."));
    QVERIFY(!c.server.lastRequest().body.contains("id_rsa"));

    Conversation keys;
    keys.agent->explainSelection({home + "/.ssh/id_rsa"});
    QCOMPARE(keys.kinds(), QList<Kind>{Kind::activity});
    QVERIFY(keys.agent->history().isEmpty());
    QVERIFY(!keys.agent->isRunning());
}

// offMainThread() runs its first function on another thread and hands the result to the second one
// back on the main thread. The second function checks both halves, so the expected text appears
// only when each ran where it should.
void TestAgent::toolWorkRunsOffTheMainThread()
{
    Conversation c;
    c.tools["folder_stats"] = [](const ToolCall &given) {
        return given.offMainThread(
            [] { return QThread::currentThread() != qApp->thread(); },
            [](bool offMain) {
                return QString(offMain && QThread::currentThread() == qApp->thread() ? "worker then main" : "wrong");
            });
    };
    c.server.enqueue({Reply::toolCalls({call("s", "folder_stats", QJsonObject{{"path", "/data"}})}), Reply::text("ok")});
    QVERIFY(c.ask("measure"));
    QCOMPARE(c.agent->history()[2].value("content").toString(), QString("worker then main"));
}

// Installing registers Agent as what makeAgent() builds, so it has to come first. The cast shows
// that the result is really an Agent and not some other PaneAgent.
void TestAgent::panesGetAgentsOnceInstalled()
{
    Agent::install();
    for (AgentMode mode : {AgentMode::chat, AgentMode::quick}) {
        const std::unique_ptr<PaneAgent> made = BrowserServices::shared().makeAgent(mode);
        QVERIFY(qobject_cast<Agent *>(made.get()));
        QCOMPARE(made->mode(), mode);
    }
}

// The guiless form provides an application object and event loop without a display, which the
// waits and queued run steps above depend on.
QTEST_GUILESS_MAIN(TestAgent)
#include "tst_agent.moc"
