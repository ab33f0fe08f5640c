#pragma once

#include "platform/SystemError.h"

#include <QString>

#include <sys/types.h>

// Low-level file-system steps that never replace an existing item. Paths are absolute
// local paths; nothing here follows a symbolic link at the last path component.
// Callable on any thread.

namespace FileSystem {

// "<name> couldn't be <verb>: <reason>." for errno `code`.
SystemError errorFor(int code, const QString &path, const QString &verb);

// renameat2(RENAME_NOREPLACE): EEXIST when something is at `to`, EXDEV when the two
// paths lie on different file systems. Returns 0 or the errno value.
int renameNoReplace(const QString &from, const QString &to);

// mkdir of one folder (no parents); EEXIST when something is there.
SystemError makeFolder(const QString &path, mode_t mode = 0777);

// Creates an empty file with O_EXCL (never opens an existing one) and writes `content`.
SystemError createFile(const QString &path, const QByteArray &content = {}, mode_t mode = 0666);

// Removes `path` and everything below it without following links. Used for staging
// items and for the original after a cross-volume copy.
SystemError removeTree(const QString &path);

// The highest folder above `path` (or `path` itself) on the same mount: the volume's
// top folder, as the freedesktop Trash names it.
QString volumeTop(const QString &path);

// Whether `path` is a folder at the top of a mount (a disk, or a folder bound elsewhere).
bool isMountTop(const QString &path);

} // namespace FileSystem
