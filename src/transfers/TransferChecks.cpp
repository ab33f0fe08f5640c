#include "transfers/TransferChecks.h"

#include "platform/Paths.h"
#include "platform/SymbolicLinks.h"

namespace {

// Where the item really is: its folder resolved, its own name kept (a link is moved as
// the link, not as what it points to).
QString realItemPath(const QString &item)
{
    const QString clean = standardizedPath(item);
    if (clean == QLatin1String("/"))
        return clean;
    return childPath(resolveLinks(parentFolder(clean)), itemName(clean));
}

} // namespace

bool canTransferInto(const QString &item, const QString &folder, bool move)
{
    const QString from = realItemPath(item);
    const QString into = resolveLinks(standardizedPath(folder));
    if (from == into || isPathInside(into, from))
        return false;
    if (move && parentFolder(from) == into)
        return false;
    return true;
}

bool liesInFolder(const QString &item, const QString &folder)
{
    const QString clean = standardizedPath(item);
    const QString into = standardizedPath(folder);
    return parentFolder(clean) == into || parentFolder(realItemPath(clean)) == resolveLinks(into);
}

bool nameExistsInFolder(const QString &item, const QString &folder)
{
    if (liesInFolder(item, folder))
        return false;
    return existsOnDisk(childPath(standardizedPath(folder), itemName(standardizedPath(item))));
}
