#pragma once

#include "core/FileItem.h"

#include <QList>
#include <QString>
#include <QStringList>

// What never goes to the assistant, whatever the person lets it read: keys, credentials,
// password stores and keyrings, the data of browsers and mail, the settings folders of
// developer and AI tools, and Velto's own settings and history (the API key lives there).
// Everything that hands names or contents to the AI asks here first; each caller words
// its own refusal. Matching ignores letter case, so it errs toward private.
// Paths are absolute local paths.

// Whether the AI must not see the item at `path`, judged by the path alone: a private
// folder anywhere in it (a backup copy on another disk is as private as the original), a
// secret file name, an environment file, a key-file extension. Never touches the file
// system. Pure; any thread. O(length of the path).
bool isPrivatePath(const QString &path);

// isPrivatePath of `path`, or of the place its symbolic links lead to when that differs
// (a harmless-looking link to a key is private). Reads the file system; any thread.
bool isPrivateResolvingSymlinks(const QString &path);

// The items the AI may see, in order: each judged like isPrivateResolvingSymlinks. Each
// folder's links are resolved once, so an item that is no link costs string work only;
// only links are read. For listings and search results. Any thread.
QList<FileItem> withoutPrivateItems(const QList<FileItem> &items);
// The same for plain paths (search hits, paths to show): one lstat per path.
QStringList withoutPrivatePaths(const QStringList &paths);
