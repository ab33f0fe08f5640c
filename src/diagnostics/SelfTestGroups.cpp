#include "diagnostics/SelfTest.h"

void runStorageChecks(const SelfTestContext &context);

// The check groups of this build. Each subsystem adds its group here with its slot;
// the runner orders them.
const std::vector<SelfTestGroup> &selfTestGroups()
{
    static const std::vector<SelfTestGroup> groups = {
        {SelfTestSlot::Storage, QStringLiteral("storage"), runStorageChecks},
    };
    return groups;
}
