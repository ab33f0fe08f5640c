#include "diagnostics/SelfTest.h"

void runArrangeChecks(const SelfTestContext &);
void runListingChecks(const SelfTestContext &);

// The check groups of this build. Each subsystem adds its group here with its slot;
// the runner orders them.
const std::vector<SelfTestGroup> &selfTestGroups()
{
    static const std::vector<SelfTestGroup> groups = {
        {SelfTestSlot::Arrange, QStringLiteral("arrange and group"), runArrangeChecks},
        {SelfTestSlot::Listing, QStringLiteral("folder listing"), runListingChecks},
    };
    return groups;
}
