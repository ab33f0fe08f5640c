// What a person reads when a chat call fails: the innermost sentence of an error body that
// nests JSON in JSON, never the raw JSON, and a server's own quota sentence word for word.
// No network: the error values are made here.
#include "ai/LLMClient.h"
#include "diagnostics/SelfTest.h"

void runAIErrorTextChecks(const SelfTestContext &)
{
    // A real proxy's answer: the message of one JSON error holds another, which holds a third.
    const QString nested = QStringLiteral(
        R"({"error":{"message":"{\"error\": {\"message\": \"Prefill server error (400 Bad Request): )"
        R"({\\\"object\\\":\\\"error\\\",\\\"message\\\":\\\"An assistant message with 'tool_calls' must be )"
        R"(followed by tool messages\\\"}\"}}","type":"invalid_request_error"}})");
    const QString t400 = LLMClient::LLMError::http(400, nested).errorDescription();
    selfTestCheck(!t400.contains(QLatin1Char('{')) && t400.contains(QLatin1String("tool_calls")),
                  QStringLiteral("AI errors show the inner sentence, not raw JSON (%1)").arg(t400.left(120)));

    const QString quota =
        QStringLiteral(R"({"error":{"message":"You've used this month's AI allowance.","code":"quota"}})");
    const QString t429 = LLMClient::LLMError::http(429, quota).errorDescription();
    selfTestCheck(t429 == QLatin1String("You've used this month's AI allowance."),
                  QStringLiteral("AI errors keep the server's own quota sentence"));
}
