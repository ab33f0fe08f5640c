/*
 * Table-driven checks of two functions that rework a chat history held as a list of JSON messages:
 * repairToolHistory and compactHistory. Small builders make the user, assistant and tool messages,
 * so a repair row reads as the conversation before and after. Repaired histories are compared as
 * compact JSON text. A compaction row gives only a message count and the place of one tool result,
 * and the test builds the history around it.
 */
#include "ai/WireHistory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using History = QList<QJsonObject>;

namespace {

QJsonObject user(const QString &content)
{
    return {{"role", "user"}, {"content", content}};
}

// The calls keep the order of the ids, and the expected histories list replies and fillers in that
// same order.
QJsonObject asks(const QStringList &ids)
{
    QJsonArray calls;
    for (const QString &id : ids)
        calls.append(QJsonObject{{"id", id}, {"type", "function"},
                                 {"function", QJsonObject{{"name", "list_volumes"}, {"arguments", "{}"}}}});
    return {{"role", "assistant"}, {"content", ""}, {"tool_calls", calls}};
}

QJsonObject answer(const QString &content)
{
    return {{"role", "assistant"}, {"content", content}};
}

// The id is a QJsonValue rather than a string so that a row can pass a number, as the one with 7
// does.
QJsonObject tool(const QJsonValue &id, const QString &content)
{
    return {{"role", "tool"}, {"tool_call_id", id}, {"content", content}};
}

// The text comes from interruptedToolText(), so the expected rows follow its wording without a
// copy here.
QJsonObject filler(const QString &id)
{
    return tool(id, interruptedToolText());
}

// QJsonObject keeps its keys sorted, so equal messages give equal bytes whatever order their
// members were written in.
QByteArray text(const History &history)
{
    QJsonArray array;
    for (const QJsonObject &message : history)
        array.append(message);
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Repeats a whole string, since one flag is four code units and does not fit in a single QChar.
QString repeatedText(const QString &piece, int count)
{
    QString result;
    for (int i = 0; i < count; ++i)
        result += piece;
    return result;
}

} // namespace

class TestWireHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void repair_data();
    void repair();
    void compaction_data();
    void compaction();
};

void TestWireHistory::repair_data()
{
    QTest::addColumn<History>("history");
    QTest::addColumn<History>("repaired");

    const History stray{user("q1"), asks({"a", "b"}), tool("a", "ok"), user("[Velto app note] approved"),
                        user("how much space in our mac"), tool("zz", "orphan")};
    // Call "b" has no reply, so its filler goes straight after the reply to "a", ahead of both
    // user messages. "zz" matches no call and disappears.
    const History strayRepaired{user("q1"), asks({"a", "b"}), tool("a", "ok"), filler("b"),
                                user("[Velto app note] approved"), user("how much space in our mac")};
    QTest::newRow("unanswered call filled, strays after the replies, orphan dropped") << stray << strayRepaired;
    QTest::newRow("a repaired history stays as it is") << strayRepaired << strayRepaired;
    QTest::newRow("calls as the last message get fillers")
        << History{user("q"), asks({"x", "y"})} << History{user("q"), asks({"x", "y"}), filler("x"), filler("y")};
    QTest::newRow("second reply to one id dropped")
        << History{asks({"a"}), tool("a", "first"), tool("a", "second"), answer("done")}
        << History{asks({"a"}), tool("a", "first"), answer("done")};
    QTest::newRow("replies in the wrong order come back in call order")
        << History{asks({"a", "b"}), tool("b", "B"), tool("a", "A")}
        << History{asks({"a", "b"}), tool("a", "A"), tool("b", "B")};
    QTest::newRow("tool message at the start dropped")
        << History{tool("a", "early"), user("q"), answer("hi")} << History{user("q"), answer("hi")};
    // The next assistant message closes the search for replies: "a" gets a filler, and its real
    // reply, coming later, is dropped as an orphan.
    QTest::newRow("a reply never reaches past the next assistant message")
        << History{asks({"a"}), answer("meanwhile"), tool("a", "late")}
        << History{asks({"a"}), filler("a"), answer("meanwhile")};
    QTest::newRow("a reply without a string id is dropped")
        << History{asks({"a"}), tool(7, "numbered"), tool("a", "ok")} << History{asks({"a"}), tool("a", "ok")};
    QTest::newRow("messages without a role are carried, set aside after the replies")
        << History{asks({"a"}), QJsonObject{{"content", "?"}}, tool("a", "ok"), QJsonObject{{"role", 3}}}
        << History{asks({"a"}), tool("a", "ok"), QJsonObject{{"content", "?"}}, QJsonObject{{"role", 3}}};
    // Neither 1 nor 2 can carry an id, so no filler is due and the reply to "a" has no call to
    // belong to. The odd message itself is carried unchanged.
    const QJsonObject oddCalls{{"role", "assistant"}, {"content", ""}, {"tool_calls", QJsonArray{1, 2}}};
    QTest::newRow("calls that are not objects ask for nothing")
        << History{oddCalls, tool("a", "stray"), user("q")} << History{oddCalls, user("q")};
    QTest::newRow("empty") << History{} << History{};
}

void TestWireHistory::repair()
{
    QFETCH(History, history);
    QFETCH(History, repaired);
    QCOMPARE(text(repairToolHistory(history)), text(repaired));
    // Repairing again changes nothing.
    QCOMPARE(text(repairToolHistory(repaired)), text(repaired));
}

void TestWireHistory::compaction_data()
{
    QTest::addColumn<int>("messages");
    QTest::addColumn<int>("toolAt");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("sent");

    // One character over the 600 that are kept.
    const QString long601 = repeatedText("x", 601);
    const QString shortened = repeatedText("x", 600) + "\n…(older tool output shortened)";
    QTest::newRow("24 messages: nothing is shortened") << 24 << 0 << long601 << long601;
    QTest::newRow("25 messages: the oldest tool result is") << 25 << 0 << long601 << shortened;
    // Of 25 messages the newest 24 are at 1 to 24, so place 1 is just inside. With 26 they start
    // at 2, and the same place falls outside.
    QTest::newRow("25 messages: the second is among the newest 24") << 25 << 1 << long601 << long601;
    QTest::newRow("26 messages: the second is older") << 26 << 1 << long601 << shortened;
    // With 30 messages place 0 is well outside the newest 24, so from here on only the length
    // decides.
    QTest::newRow("exactly 600 characters stay") << 30 << 0 << repeatedText("x", 600) << repeatedText("x", 600);
    // Characters are what a person sees: a flag is two code points, four code units.
    QTest::newRow("600 flags stay whole") << 30 << 0 << repeatedText("🇩🇪", 600) << repeatedText("🇩🇪", 600);
    // 601 flags are 2404 code units and 2400 must stay. A cut after 600 code units would leave
    // just 150 flags.
    QTest::newRow("601 flags keep 600") << 30 << 0 << repeatedText("🇩🇪", 601)
                                        << repeatedText("🇩🇪", 600) + "\n…(older tool output shortened)";
}

void TestWireHistory::compaction()
{
    QFETCH(int, messages);
    QFETCH(int, toolAt);
    QFETCH(QString, content);
    QFETCH(QString, sent);

    History history;
    for (int i = 0; i < messages; ++i)
        history.append(i == toolAt ? tool("c", content) : user(content));
    // Shortening changes a message's content but never removes a message, so places in both lists
    // still match.
    const History compacted = compactHistory(history);
    QCOMPARE(compacted.size(), history.size());
    QCOMPARE(compacted[toolAt].value("content").toString(), sent);
    // Only tool results are ever shortened.
    for (int i = 0; i < messages; ++i) {
        if (i != toolAt)
            QCOMPARE(compacted[i], history[i]);
    }
}

QTEST_APPLESS_MAIN(TestWireHistory)
#include "tst_wirehistory.moc"
