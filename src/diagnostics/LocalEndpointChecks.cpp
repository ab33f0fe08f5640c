// Which chat endpoints count as servers on this computer (no key needed, plain http
// allowed). Strings only: nothing is contacted.
#include "ai/AISettings.h"
#include "diagnostics/SelfTest.h"

void runLocalEndpointChecks(const SelfTestContext &)
{
    selfTestCheck(isLocalEndpoint(QStringLiteral("http://127.0.0.1:11434/v1")),
                  QStringLiteral("local AI: 127.0.0.1 detected"));
    selfTestCheck(isLocalEndpoint(QStringLiteral("http://localhost:1234/v1")),
                  QStringLiteral("local AI: localhost detected"));
    selfTestCheck(!isLocalEndpoint(AISettings::defaultBaseURL()), QStringLiteral("local AI: remote endpoint excluded"));
}
