/*
 * Runs the scan over the whole fixture tree and expects a single group of two files.
 */
#include "core/DuplicateScan.h"
#include "diagnostics/SelfTest.h"

// The duplicate scan groups exactly the two identical fixture files.
void runDuplicateChecks(const SelfTestContext &context)
{
    QFuture<QList<DuplicateGroup>> future = findDuplicates(context.root, [](const QString &) {});
    selfTestWait([&] { return future.isFinished(); }, 60'000);
    // Calling result() on an unfinished future would block, so a timeout becomes an empty list.
    const QList<DuplicateGroup> groups = future.isFinished() ? future.result() : QList<DuplicateGroup>();
    selfTestCheck(groups.size() == 1 && groups.first().size() == 2, QStringLiteral("duplicate finder found c1/c2"));
}
