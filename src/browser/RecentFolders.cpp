/*
 * Keeps three lists in the settings, newest first: recent folders, copy and move destinations, and
 * queries. Each update reads the whole list, moves the entry to the front, cuts the tail and
 * writes the list back.
 */
#include "browser/RecentFolders.h"

#include "platform/Settings.h"

namespace {

void putFirst(const QString &key, const QString &folder, int limit, Settings &settings)
{
    QStringList recent = settings.stringList(key);
    // Removing before prepending prevents duplicates: B chosen from [A, B] gives [B, A], with
    // nothing pushed out.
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

void rememberRecentQuery(const QString &query, Settings &settings)
{
    QStringList recent = settings.stringList(QStringLiteral("recentQueries"));
    // Unlike folders, queries match without regard to case: "PDF" replaces "pdf" and the newest
    // spelling stays.
    recent.removeIf([&query](const QString &earlier) { return earlier.compare(query, Qt::CaseInsensitive) == 0; });
    recent.prepend(query);
    if (recent.size() > maxRecentQueries)
        recent.resize(maxRecentQueries);
    settings.setStringList(QStringLiteral("recentQueries"), recent);
}

QStringList recentQueries(const Settings &settings)
{
    return settings.stringList(QStringLiteral("recentQueries"));
}

void rememberRecentDestination(const QString &folder, Settings &settings)
{
    putFirst(QStringLiteral("recentDestinations"), folder, maxRecentDestinations, settings);
}
