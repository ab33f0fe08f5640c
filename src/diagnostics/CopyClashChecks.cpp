// A copy onto a name that is taken gets a new name and never replaces the item there.
#include "diagnostics/FileOpCheckSupport.h"
#include "diagnostics/FileOpChecks.h"
#include "diagnostics/SelfTest.h"

void runCopyClashChecks(const SelfTestContext &context)
{
    const QString root = context.root;
    const OpOutcome outcome = selfTestRun(FileOps::shared(),
                                          {FileOp::copy(root + QStringLiteral("/b.md"), root + QStringLiteral("/Invoices"))},
                                          QStringLiteral("clash"));
    const QStringList results = outcome.resultPaths();
    const QString name = results.isEmpty() ? QStringLiteral("-") : itemName(results.first());
    selfTestCheck(!results.isEmpty() && name != QLatin1String("b.md") && existsOnDisk(results.first()),
                  QStringLiteral("copy clash made a unique name (%1)").arg(name));
}
