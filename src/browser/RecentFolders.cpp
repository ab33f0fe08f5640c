#include "browser/RecentFolders.h"

#include "platform/Settings.h"

namespace {

void putFirst(const QString &key, const QString &folder, int limit, Settings &settings)
{
    QStringList recent = settings.stringList(key);
    recent.removeAll(folder);
    recent.prepend(folder);
    if (recent.size() > limit)
        recent.resize(limit);
    settings.setStringList(key, recent);
}

} // namespace

void rememberRecentFolder(const QString &folder, Settings &settings)
{
    putFirst(QStringLiteral("recentFolders"), folder, maxRecentFolders, settings);
}

QStringList recentDestinations(const Settings &settings)
{
    return settings.stringList(QStringLiteral("recentDestinations"));
}

void rememberRecentDestination(const QString &folder, Settings &settings)
{
    putFirst(QStringLiteral("recentDestinations"), folder, maxRecentDestinations, settings);
}
