#include "diagnostics/SelfTest.h"

void runDuplicateChecks(const SelfTestContext &context);
void runSearchInfo(const SelfTestContext &context);

// The check groups of this build. Each subsystem adds its group here with its slot;
// the runner orders them.
const std::vector<SelfTestGroup> &selfTestGroups()
{
    static const std::vector<SelfTestGroup> groups = {
        {SelfTestSlot::Duplicates, QStringLiteral("duplicate finder"), runDuplicateChecks},
        {SelfTestSlot::SearchInfo, QStringLiteral("search information line"), runSearchInfo},
    };
    return groups;
}
