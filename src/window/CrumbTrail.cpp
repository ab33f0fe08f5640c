/*
 * Builds crumb lists by climbing from the deepest path with parentFolder() and prepending each
 * step, so the result reads from the top down.
 */
#include "window/CrumbTrail.h"

#include "platform/Paths.h"
#include "platform/Trash.h"

QStringList crumbTrail(const QString &folder)
{
    QStringList trail;
    QString at = standardizedPath(folder);
    // Inside the Trash the row starts at the Trash, a place of its own like a volume.
    const QString trash = standardizedPath(Trash::homeTrash() + QStringLiteral("/files"));
    // Settled before the climb, so that it stops at the Trash instead of going on to the root.
    const bool inTrash = at == trash || isPathInside(at, trash);
    while (true) {
        trail.prepend(at);
        if (at == QLatin1String("/") || at.isEmpty() || (inTrash && at == trash))
            break;
        at = parentFolder(at);
    }
    return trail;
}

QStringList selectionCrumbTrail(const QSet<QString> &selection, const QString &folder)
{
    if (selection.size() != 1)
        return {};
    const QString selected = standardizedPath(*selection.begin());
    const QString top = standardizedPath(folder);
    if (selected == top || !isPathInside(selected, top))
        return {};
    QStringList trail;
    for (QString at = selected; at != top; at = parentFolder(at)) {
        trail.prepend(at);
        // A path that is its own parent is the top: the climb missed `folder`, and without this
        // exit it would never end.
        if (parentFolder(at) == at)
            return {};
    }
    return trail;
}
