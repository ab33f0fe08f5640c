#pragma once

#include "browser/Location.h"

#include <optional>

class Settings;

// The view mode each folder was last shown in, kept in the user default "folderViews" (a
// dictionary from standardized folder path to "list", "tree", "columns" or "grid"), so a
// folder opens again in that view. Main thread; synchronous.

// The remembered mode of the folder, or nothing when the default, the entry or a valid mode
// is missing. Reads only; never fails.
std::optional<ViewMode> storedViewMode(const QString &folder);
std::optional<ViewMode> storedViewMode(const QString &folder, const Settings &settings);

// Remembers `mode` for the folder and writes the whole dictionary back. At most
// `maxFolderViews` folders are kept: a store that adds the 601st drops the folder stored
// least recently (never the one just stored). The order of stores is kept beside the
// dictionary in "folderViewsOrder"; folders missing from it count as the oldest.
void storeViewMode(ViewMode mode, const QString &folder);
void storeViewMode(ViewMode mode, const QString &folder, Settings &settings);

// Forgets every folder's remembered mode ("folderViews" and its order): folders then open in
// the "viewMode" default.
void forgetViewModes(Settings &settings);

constexpr int maxFolderViews = 600;
