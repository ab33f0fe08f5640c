#pragma once

#include <QString>

#include <sys/types.h>

struct CopyOptions;

// Low-level file-system steps that never replace an existing item. Paths are absolute
// local paths; nothing here follows a symbolic link at the last path component.
// Callable on any thread.

// A failed system call: the errno value and a complete sentence for the person.
struct SystemError
{
    int code = 0;
    QString message;

    bool failed() const { return code != 0; }
};

namespace FileSystem {

// The last path component of `path` ("/" for the root).
QString nameOf(const QString &path);

// "<name> couldn't be <verb>: <reason>." for errno `code`.
SystemError errorFor(int code, const QString &path, const QString &verb);

// renameat2(RENAME_NOREPLACE): EEXIST when something is at `to`, EXDEV when the two
// paths lie on different file systems. Returns 0 or the errno value.
int renameNoReplace(const QString &from, const QString &to);

// Moves `from` to `to`, never replacing anything at `to`. Across file systems the item
// is copied (see FileCopier); once the copy is complete, each original item is removed
// only while it is still as the copy read it, so whatever changed or appeared meanwhile
// stays (and the move fails saying so).
SystemError moveItem(const QString &from, const QString &to);
// The same, with progress and cancellation for the copy across file systems.
// `copiedWhole` is set when the item was copied whole to `to`, even if the move then
// failed because the original could not be removed entirely.
SystemError moveItem(const QString &from, const QString &to, const CopyOptions &options, bool *copiedWhole = nullptr);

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

} // namespace FileSystem
