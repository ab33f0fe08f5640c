#pragma once

#include <QString>

#include <optional>

// Where a path really leads. Reads the file system on the calling thread; any thread.

// `path` (absolute) with every symbolic link resolved and "." and ".." applied in the
// order the kernel would apply them (".." after a link goes up from the link's target).
// A dangling link is followed too, so a link to a place that does not exist yet is judged
// by that place. Below the deepest item that exists, the missing rest is appended as
// written. After 40 links (a loop) the rest stays unresolved. O(components) lstat calls.
QString resolveLinks(const QString &path);

// The same for `name` (a relative path) inside `resolvedFolder`, a path resolveLinks gave:
// the folder is not read again. For the entries of one folder.
QString resolveLinks(const QString &resolvedFolder, const QString &name);

// The text a symbolic link holds (readlink), or nothing when `path` is no link.
std::optional<QString> linkTarget(const QString &path);
