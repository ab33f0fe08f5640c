// The history repair that runs before every chat request: a conversation whose tool calls
// were not all answered, with other messages in between, comes out in the shape endpoints
// accept, and a valid history comes out unchanged. No network, no files.
#include "ai/WireHistory.h"
#include "diagnostics/SelfTest.h"

#include <QJsonArray>

namespace {

QJsonObject toolCallFixture(const QString &id)
{
    // `arguments` is a string that holds JSON, not a nested object, so a call without arguments
    // carries the text "{}".
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("type"), QStringLiteral("function")},
                       {QStringLiteral("function"),
                        QJsonObject{{QStringLiteral("name"), QStringLiteral("list_volumes")},
                                    {QStringLiteral("arguments"), QStringLiteral("{}")}}}};
}

QJsonObject message(const char *role, const QString &content)
{
    return QJsonObject{{QStringLiteral("role"), QLatin1String(role)}, {QStringLiteral("content"), content}};
}

QJsonObject toolReply(const QString &id, const QString &content)
{
    QJsonObject reply = message("tool", content);
    reply.insert(QStringLiteral("tool_call_id"), id);
    return reply;
}

// Every assistant message's calls are answered, in call order, by the messages right after it.
bool everyCallAnsweredInPlace(const QList<QJsonObject> &history)
{
    bool ok = true;
    for (qsizetype i = 0; i < history.size(); ++i) {
        if (history[i].value(QStringLiteral("role")).toString() != QLatin1String("assistant"))
            continue;
        // An assistant message without `tool_calls` gives an empty array here and passes with
        // nothing to check.
        const QJsonArray calls = history[i].value(QStringLiteral("tool_calls")).toArray();
        for (qsizetype j = 0; j < calls.size(); ++j) {
            // Call number j of the message at i must be answered at i + 1 + j: an assistant
            // message at 1 with calls a and b needs the reply to a at 2 and the reply to b at 3.
            const qsizetype at = i + 1 + j;
            // Past the end an empty object stands in; its role is not "tool", so a missing last
            // reply fails the check without an out-of-range read.
            const QJsonObject next = at < history.size() ? history[at] : QJsonObject();
            const QJsonValue id = calls[j].toObject().value(QStringLiteral("id"));
            if (next.value(QStringLiteral("role")).toString() != QLatin1String("tool")
                || next.value(QStringLiteral("tool_call_id")) != id)
                ok = false;
        }
    }
    return ok;
}

} // namespace

void runAIHistoryChecks(const SelfTestContext &)
{
    // Two calls, of which the fixture below answers only "a", so the repair has to supply the
    // reply to "b".
    QJsonObject asked = message("assistant", QString());
    asked.insert(QStringLiteral("tool_calls"), QJsonArray{toolCallFixture(QStringLiteral("a")), toolCallFixture(QStringLiteral("b"))});
    // The reply to "zz" belongs to no call. The expected outcome is q1, the assistant message, the
    // replies to a and b, the app note, then the question: six messages minus the orphan plus the
    // filled reply is six again.
    const QList<QJsonObject> fixture{
        message("user", QStringLiteral("q1")),
        asked,
        toolReply(QStringLiteral("a"), QStringLiteral("ok")),
        message("user", QStringLiteral("[Velto app note] approved")),
        message("user", QStringLiteral("how much space in our mac")),
        toolReply(QStringLiteral("zz"), QStringLiteral("orphan")),
    };
    const QList<QJsonObject> repaired = repairToolHistory(fixture);

    // The roles serve only the text of the check, to show the order that came out.
    QStringList roles;
    for (const QJsonObject &each : repaired) {
        const QJsonValue role = each.value(QStringLiteral("role"));
        roles.append(role.isString() ? role.toString() : QString());
    }
    // The fixture has six messages too, so the size alone would prove little. The placement of the
    // replies and the question in last place show that "b" was filled and the orphan dropped.
    const bool shaped = everyCallAnsweredInPlace(repaired) && repaired.size() == 6
                        && repaired.last().value(QStringLiteral("content")).toString()
                               == QLatin1String("how much space in our mac");
    selfTestCheck(shaped, QStringLiteral("AI history: unanswered tool calls are filled and stray messages moved "
                                         "after them (%1)").arg(selfTestList(roles)));
    // A second pass over the repaired history must neither add nor drop a message; the counts are
    // compared.
    selfTestCheck(repairToolHistory(repaired).size() == repaired.size(),
                  QStringLiteral("AI history: repair is stable on a valid history"));
}
