// A reply whose tool call has no id and null arguments: the call gets "{}" and a fresh id,
// and the message kept for the history carries that same id, so the tool's answer can be
// matched to it on the next request.
#include "ai/LLMClient.h"
#include "diagnostics/SelfTest.h"

void runChatReplyRegressionCheck(const SelfTestContext &)
{
    const QByteArray reply = R"({"choices":[{"message":{"role":"assistant","content":null,"tool_calls":[{"id":"",)"
                             R"("type":"function","function":{"name":"list_folder","arguments":null}}]}}]})";
    const LLMClient::Result result = LLMClient::parseResponse(reply);
    const auto *read = std::get_if<LLMClient::Reply>(&result);
    bool ok = read && !read->toolCalls.isEmpty();
    if (ok) {
        const LLMClient::ToolCall &call = read->toolCalls.first();
        const QJsonValue kept = read->message.value(QStringLiteral("tool_calls"));
        const QJsonValue first = kept.isArray() && !kept.toArray().isEmpty() ? kept.toArray().first() : QJsonValue();
        ok = call.arguments == QLatin1String("{}") && !call.id.isEmpty() && first.isObject()
            && first.toObject().value(QStringLiteral("id")).toString() == call.id;
    }
    selfTestCheck(ok, QStringLiteral("v1.2.5 LLMClient.parse: null arguments and missing id normalized"));
}
