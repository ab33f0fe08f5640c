#pragma once

#include <QString>
#include <QStringList>

// Where Velto keeps its files on Linux. Every path is absolute and follows the
// XDG base directories, so a test that points HOME and XDG_* elsewhere moves them all.
namespace Paths {

// $XDG_DATA_HOME/Velto: config.json, activity.jsonl.
QString dataFolder();
// $XDG_CACHE_HOME/Velto: remote fetches and thumbnails of our own.
QString cacheFolder();
// $XDG_CACHE_HOME/VeltoBuild/debug.log: the developer trace (the folder is never created by Velto).
QString debugLogFile();
// ~/.config/Velto/Velto.conf: the user defaults.
QString settingsFile();
// The earlier product's places, read once for migration.
QString quarnDataFolder();
QString quarnSettingsFile();
// The user's home folder, without a trailing slash.
QString homeFolder();

// The path with a leading home folder written "~" ("~" alone for the home folder itself).
// Only a whole leading component counts: with the home /home/al, /home/alice stays as it is.
QString abbreviatedWithTilde(const QString &path);
QString abbreviatedWithTilde(const QString &path, const QString &home);
// "~" or a leading "~/" replaced by the home folder; "~user" and every other path unchanged.
QString expandingTilde(const QString &path);

// Creates `path` and its missing parents with mode 0700 (private history and caches).
// Returns false when the folder does not exist afterwards.
bool ensurePrivateFolder(const QString &path);

} // namespace Paths

// Path text, for absolute local paths. Pure string work except existsOnDisk; any thread.

// The path with "." and ".." resolved and no trailing slash (links are not resolved).
QString standardizedPath(const QString &path);
// The folder that holds `path` ("/" for items at the top).
QString parentFolder(const QString &path);
// The last path component ("/" for the root).
QString itemName(const QString &path);
// `folder` + "/" + `name`, without doubling the slash at "/".
QString childPath(const QString &folder, const QString &name);
// Whether `path` is `root` or lies inside it (both standardized; `root` may be "/").
bool isPathInside(const QString &path, const QString &root);

// Whether anything is at `path`: lstat succeeds, so a dangling link exists.
bool existsOnDisk(const QString &path);

// The paths cleaned, later duplicates dropped and every path inside another listed folder
// dropped; order kept. With "/" listed, only "/" stays.
QStringList topmostPaths(const QStringList &paths);
