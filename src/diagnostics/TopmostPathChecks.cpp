/*
 * Checks that topmostPaths() drops a path inside another given folder but keeps "folder-sibling",
 * which a plain text-prefix test against "folder" would wrongly drop.
 */
#include "diagnostics/SelfTest.h"

#include "browser/BrowserCommands.h"

void runTopmostPathChecks(const SelfTestContext &context)
{
    const QString links = context.root + QStringLiteral("/v125-links");
    const QString nested = links + QStringLiteral("/folder/nested/file.txt");
    const QStringList result = topmostPaths({nested, links + QStringLiteral("/folder"), links + QStringLiteral("/folder-sibling")});
    selfTestCheck(result.size() == 2 && !result.contains(nested),
                  QStringLiteral("v1.2.5 topLevelURLs: descendant pruned while sibling kept"));
}
