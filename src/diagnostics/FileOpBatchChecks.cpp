// One batch of five operations as one undoable change; the move still names a.txt and
// must follow the rename that came before it.
#include "diagnostics/FileOpCheckSupport.h"
#include "diagnostics/FileOpChecks.h"
#include "diagnostics/SelfTest.h"
#include "platform/Tags.h"

void runFileOpBatchChecks(const SelfTestContext &context)
{
    const QString root = context.root;
    const QString invoices = root + QStringLiteral("/Invoices");
    // The order carries the test: the folder has to exist before the move and the copy, and the
    // rename has to come before the move that uses the old name. b.md is copied, not moved, so it
    // is still in the root for the tagging step.
    const OpOutcome outcome = selfTestRun(FileOps::shared(),
                                          {FileOp::createFolder(root, QStringLiteral("Invoices")),
                                           FileOp::rename(root + QStringLiteral("/a.txt"), QStringLiteral("invoice-42.txt")),
                                           FileOp::move(root + QStringLiteral("/a.txt"), invoices),
                                           FileOp::copy(root + QStringLiteral("/b.md"), invoices),
                                           FileOp::setTags(root + QStringLiteral("/b.md"), {QStringLiteral("Red"), QStringLiteral("Work")})},
                                          QStringLiteral("selftest batch"));
    selfTestCheck(outcome.failed.isEmpty(),
                  QStringLiteral("batch ran without failures ") + selfTestList(failureMessages(outcome.failed)));
    // The new name inside Invoices proves both steps: a skipped rename would leave a.txt there, a
    // skipped move would leave invoice-42.txt in the root.
    selfTestCheck(existsOnDisk(invoices + QStringLiteral("/invoice-42.txt")), QStringLiteral("rename then move followed the new name"));
    selfTestCheck(!existsOnDisk(root + QStringLiteral("/a.txt")), QStringLiteral("original a.txt is gone"));
    selfTestCheck(existsOnDisk(invoices + QStringLiteral("/b.md")), QStringLiteral("copy landed"));
    // Read from the original b.md, not the copy; the comparison also requires the order Red, Work.
    const QStringList tags = Tags::read(root + QStringLiteral("/b.md"));
    selfTestCheck(tags == QStringList{QStringLiteral("Red"), QStringLiteral("Work")},
                  QStringLiteral("tags set (%1)").arg(selfTestList(tags)));
}
