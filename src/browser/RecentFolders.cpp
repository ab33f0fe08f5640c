#include "browser/RecentFolders.h"

#include "platform/Settings.h"

void rememberRecentFolder(const QString &folder, Settings &settings)
{
    QStringList recent = settings.stringList(QStringLiteral("recentFolders"));
    recent.removeAll(folder);
    recent.prepend(folder);
    if (recent.size() > maxRecentFolders)
        recent.resize(maxRecentFolders);
    settings.setStringList(QStringLiteral("recentFolders"), recent);
}
