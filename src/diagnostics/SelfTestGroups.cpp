#include "diagnostics/SelfTest.h"

void runActivityLogChecks(const SelfTestContext &context);

// The check groups of this build. Each subsystem adds its group here with its slot;
// the runner orders them.
const std::vector<SelfTestGroup> &selfTestGroups()
{
    static const std::vector<SelfTestGroup> groups = {
        {SelfTestSlot::ActivityLog, QStringLiteral("activity log"), runActivityLogChecks},
    };
    return groups;
}
