#include "diagnostics/SelfTest.h"

void runArrangeChecks(const SelfTestContext &);
void runListingChecks(const SelfTestContext &);
void runDuplicateChecks(const SelfTestContext &context);
void runActivityLogChecks(const SelfTestContext &context);

// The check groups of this build. Each subsystem adds its group here with its slot;
// the runner orders them.
const std::vector<SelfTestGroup> &selfTestGroups()
{
    static const std::vector<SelfTestGroup> groups = {
        {SelfTestSlot::Arrange, QStringLiteral("arrange and group"), runArrangeChecks},
        {SelfTestSlot::Listing, QStringLiteral("folder listing"), runListingChecks},
        {SelfTestSlot::Duplicates, QStringLiteral("duplicate finder"), runDuplicateChecks},
        {SelfTestSlot::ActivityLog, QStringLiteral("activity log"), runActivityLogChecks},
    };
    return groups;
}
