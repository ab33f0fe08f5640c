#include "core/FolderListing.h"
#include "diagnostics/SelfTest.h"

// The first group: the listing sees exactly the four fixture files.
void runListingChecks(const SelfTestContext &context)
{
    QFuture<FolderListing> future = listFolder(context.root, false);
    selfTestWait([&future] { return future.isFinished(); }, 30000);
    const qsizetype count = future.isFinished() && future.result().ok() ? future.result().items.size() : 0;
    selfTestCheck(count == 4, QStringLiteral("list shows 4 files (got %1)").arg(count));
}
