#pragma once

#include <QString>
#include <QStringList>

class Settings;

// Puts the folder's path first in "recentFolders" (a list of paths, newest first, at most 20),
// dropping its earlier entries. Main thread.
void rememberRecentFolder(const QString &folder, Settings &settings);

constexpr int maxRecentFolders = 20;

// The folders chosen last for Copy To… and Move To… ("recentDestinations", newest first, at
// most 10). Main thread.
QStringList recentDestinations(const Settings &settings);
void rememberRecentDestination(const QString &folder, Settings &settings);

constexpr int maxRecentDestinations = 10;

// Puts a question or search of the search field first in "recentQueries" (newest first, at
// most 30), dropping earlier entries equal to it without regard to case. Main thread.
void rememberRecentQuery(const QString &query, Settings &settings);
QStringList recentQueries(const Settings &settings);

constexpr int maxRecentQueries = 30;
