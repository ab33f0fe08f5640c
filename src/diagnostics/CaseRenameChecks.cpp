// A rename that only changes letter case, and its undo. On a case-sensitive disk the new
// spelling is simply free; on a case-insensitive one the engine goes through a temporary
// name. Either way undo must give the old spelling back.
#include "diagnostics/FileOpCheckSupport.h"
#include "diagnostics/FileOpChecks.h"
#include "diagnostics/SelfTest.h"

#include <QDir>

void runCaseRenameChecks(const SelfTestContext &context)
{
    const QString folder = context.root + QStringLiteral("/case-rename");
    QDir().mkpath(folder);
    selfTestWriteText(folder + QStringLiteral("/casetest.txt"), QStringLiteral("hi"));
    FileOps &ops = FileOps::shared();
    const OpOutcome outcome =
        selfTestRun(ops, {FileOp::rename(folder + QStringLiteral("/casetest.txt"), QStringLiteral("CaseTest.txt"))},
                    QStringLiteral("Case Rename"));
    QStringList names = selfTestListNames(folder);
    selfTestCheck(outcome.failed.isEmpty() && names.contains(QStringLiteral("CaseTest.txt")),
                  QStringLiteral("rename undo: case-only rename succeeded (%1)").arg(selfTestList(names)));
    ops.undo();
    selfTestSleep(300);
    names = selfTestListNames(folder);
    selfTestCheck(names.contains(QStringLiteral("casetest.txt")),
                  QStringLiteral("rename undo: single-file case-only undo restored casetest.txt (%1)").arg(selfTestList(names)));
    // Not graded: a late undo must not run into the next group's batches on the shared engine.
    selfTestWait([&] { return !ops.isUndoing(); }, 5000);
}
