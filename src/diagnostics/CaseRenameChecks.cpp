// A rename that only changes letter case, and its undo. On a case-sensitive disk the new
// spelling is simply free; on a case-insensitive one the engine goes through a temporary
// name. Either way undo must give the old spelling back.
#include "diagnostics/FileOpCheckSupport.h"
#include "diagnostics/FileOpChecks.h"
#include "diagnostics/SelfTest.h"

#include <QDir>

void runCaseRenameChecks(const SelfTestContext &context)
{
    runCaseRenameChecksWith(FileOps::shared(), context.root + QStringLiteral("/case-rename"));
}

void runCaseRenameChecksWith(FileOps &ops, const QString &folder)
{
    QDir().mkpath(folder);
    selfTestWriteText(folder + QStringLiteral("/casetest.txt"), QStringLiteral("hi"));
    const OpOutcome outcome =
        selfTestRun(ops, {FileOp::rename(folder + QStringLiteral("/casetest.txt"), QStringLiteral("CaseTest.txt"))},
                    QStringLiteral("Case Rename"));
    QStringList names = selfTestListNames(folder);
    // With the new spelling already taken the item lands at a free name: CaseTest.txt is then
    // the other file, so its text tells whether the rename itself happened.
    const bool renamed = outcome.failed.isEmpty() && names.contains(QStringLiteral("CaseTest.txt"))
                         && !names.contains(QStringLiteral("casetest.txt"))
                         && selfTestReadText(folder + QStringLiteral("/CaseTest.txt")) == QLatin1String("hi");
    selfTestCheck(renamed, QStringLiteral("rename undo: case-only rename succeeded (%1)").arg(selfTestList(names)));
    // A rename that never happened left casetest.txt where it was: that is no undo.
    const bool undone = renamed && selfTestUndoWait(ops);
    names = selfTestListNames(folder);
    selfTestCheck(undone && names.contains(QStringLiteral("casetest.txt")) && !names.contains(QStringLiteral("CaseTest.txt")),
                  QStringLiteral("rename undo: single-file case-only undo restored casetest.txt (%1)").arg(selfTestList(names)));
}
