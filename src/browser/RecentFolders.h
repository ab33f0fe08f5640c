#pragma once

#include <QString>

class Settings;

// Puts the folder's path first in "recentFolders" (a list of paths, newest first, at most 20),
// dropping its earlier entries. Main thread.
void rememberRecentFolder(const QString &folder, Settings &settings);

constexpr int maxRecentFolders = 20;
