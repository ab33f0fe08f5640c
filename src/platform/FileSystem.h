#pragma once

#include "platform/SystemError.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

// Low-level file-system steps that never replace an existing item. Paths are absolute
// local paths and reach the kernel through FileNames; nothing here follows a symbolic link
// at the last path component. Callable on any thread.

namespace FileSystem {

// "<name> couldn't be <verb>: <reason>." for errno `code`.
SystemError errorFor(int code, const QString &path, const QString &verb);

// errorFor, except that when the failure is on a disk that refuses a character of the new
// name (the last component of `newPath`), the sentence says which one.
SystemError errorForNewName(int code, const QString &item, const QString &newPath, const QString &verb);
// The same for the new name `newName` in the open folder `folderFd`.
SystemError errorForNewName(int code, const QString &item, int folderFd, const QString &newName, const QString &verb);

// The first character of `name` that the file system holding the folder refuses: only
// FAT, exFAT and NTFS disks refuse any (" * : < > ? \ | and control characters), so
// elsewhere none. One statfs, so ask only after a failure.
std::optional<QChar> refusedCharacter(int folderFd, QStringView name);
std::optional<QChar> refusedCharacter(const QString &folder, QStringView name);

// renameat2(RENAME_NOREPLACE): EEXIST when something is at `to`, EXDEV when the two
// paths lie on different file systems. Returns 0 or the errno value. File systems that
// refuse the flag itself (FUSE ones on libfuse 2: exfat-fuse, ntfs-3g) get a plain rename
// right after checking that nothing is at `to`.
int renameNoReplace(const QString &from, const QString &to);

// mkdir of one folder (no parents); EEXIST when something is there.
SystemError makeFolder(const QString &path, mode_t mode = 0777);

// Creates an empty file with O_EXCL (never opens an existing one) and writes `content`.
SystemError createFile(const QString &path, const QByteArray &content = {}, mode_t mode = 0666);

// Removes `path` and everything below it without following links or entering another
// mount, however deep. Used for staging items and for partial copies.
SystemError removeTree(const QString &path);

// Every name in the open folder `fd` (read from its start), "." and ".." left out, as the
// kernel gives them. Returns 0 or the errno value.
int readNames(int fd, std::vector<QByteArray> &names);

// What removeBelow could not remove.
struct Removal
{
    int code = 0;      // the first failure's errno value, 0 when none
    QByteArray name;   // the item it failed on
    bool kept = false; // something stayed on purpose: kept, another mount, or a folder not empty
};

// Removes `name` in the folder `parentFd` and everything below it, contents before their
// folder, by descriptors (FolderTrail): links are removed, never followed; folders of
// another mount are never entered and stay. `keep`, when given, sees every item's lstat
// first; what it keeps stays, with the folders above it. With `keep`, a regular file also
// stays while anyone has it open for writing, and is removed only if no writer came to it
// between the check and the unlink (a read lease and a short grace time: see GuardedRemoval
// in the source).
Removal removeBelow(int parentFd, const QByteArray &name,
                    const std::function<bool(const struct stat &)> &keep = {});

// The highest folder above `path` (or `path` itself) on the same mount: the volume's
// top folder, as the freedesktop Trash names it.
QString volumeTop(const QString &path);

// Whether `path` is a folder at the top of a mount (a disk, or a folder bound elsewhere).
bool isMountTop(const QString &path);

} // namespace FileSystem
