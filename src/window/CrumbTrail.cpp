#include "window/CrumbTrail.h"

#include "platform/Paths.h"

QStringList crumbTrail(const QString &folder)
{
    QStringList trail;
    QString at = standardizedPath(folder);
    while (true) {
        trail.prepend(at);
        if (at == QLatin1String("/") || at.isEmpty())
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
        if (parentFolder(at) == at)
            return {};
    }
    return trail;
}
