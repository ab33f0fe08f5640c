/*
 * Finds the first icon the theme has among several names, after a one-time setup of Qt's global
 * icon theme settings. icon runs that setup before its first lookup, so callers need no step of
 * their own; theme settings changed afterwards are not examined again.
 */
#include "platform/IconTheme.h"

#include <QStandardPaths>

namespace IconTheme {

namespace {

void ensureFallbackTheme()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Without a platform theme Qt looks only in its resources: add the XDG icon folders.
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList xdg = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                      QStandardPaths::LocateDirectory);
    bool added = false;
    for (const QString &folder : xdg) {
        if (!paths.contains(folder)) {
            paths.append(folder);
            added = true;
        }
    }
    if (added)
        QIcon::setThemeSearchPaths(paths);
    // hicolor counts as no choice here; another fallback name that is already set stays.
    if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("Adwaita"));
}

} // namespace

QIcon icon(const QStringList &names)
{
    ensureFallbackTheme();
    for (const QString &name : names) {
        if (name.isEmpty())
            continue;
        const QIcon found = QIcon::fromTheme(name);
        if (!found.isNull())
            return found;
    }
    return {};
}

} // namespace IconTheme
