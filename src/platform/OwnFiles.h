#pragma once

#include "platform/Descriptor.h"
#include "platform/FileSystem.h"

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/types.h>

// Files Velto keeps for itself (settings, the activity log, AI config, history, caches).
// Anything else found at their place — a link, a FIFO, a device, a folder, another user's
// file, a file grown past its bound — is never opened for reading or written through:
// callers treat it as absent, say so once in the trace and go on with their defaults.
// Callable on any thread; blocking, so keep it off the main thread where the file may sit
// on a slow disk (settings at start-up are the one exception: nothing runs before them).

// An own file opened for use, or why not.
struct OwnFileOpen
{
    // Open when the file may be used; closed when it is absent or was refused.
    Descriptor fd;
    // Why it was refused, one sentence; empty when it opened or simply is not there.
    QString problem;
    // The errno value behind `problem` when a system call refused (0 for Velto's own refusals).
    int code = 0;
    // Whether this call made the file (O_CREAT asked for and nothing was there).
    bool created = false;

    bool isOpen() const { return fd.isOpen(); }
    bool isAbsent() const { return !fd.isOpen() && problem.isEmpty(); }
};

// Opens `path` with `flags` (O_RDONLY, O_WRONLY, O_RDWR, with O_APPEND as wanted) plus
// O_NOFOLLOW|O_NONBLOCK|O_CLOEXEC|O_NOCTTY, so a link is refused and a FIFO or device never
// makes the call wait. Only a regular file owned by the effective user is handed back. With
// O_CREAT a missing file is made with `mode` (O_EXCL, so nothing made meanwhile by someone
// else is taken over) and `created` says so. O_TRUNC is never passed on.
OwnFileOpen openOwnFile(const QString &path, int flags, mode_t mode = 0600);

// What is at `path`: nothing (absent), a file Velto may use, or something it refuses (with
// the sentence why), a file longer than `maxBytes` too when that is given. Opens and closes
// the file; never blocks on a FIFO.
struct OwnFileCheck
{
    bool usable = false;
    QString problem; // empty when usable or absent
    bool isAbsent() const { return !usable && problem.isEmpty(); }
};
OwnFileCheck checkOwnFile(const QString &path, std::optional<qint64> maxBytes = std::nullopt);

struct OwnFileRead
{
    // The contents when the file was read; none when it is missing or was refused.
    std::optional<QByteArray> contents;
    // Why it was not read, one sentence; empty when it was read or simply is not there.
    QString problem;
};

// Reads `path` whole when openOwnFile accepts it and it is at most `maxBytes` long.
OwnFileRead readOwnFile(const QString &path, qint64 maxBytes);

// Replaces `path` with `contents` so that a reader sees the old or the new file, never a
// mix: writes `temporaryName` (a file name in the same folder, created with O_EXCL and
// mode 0600 whatever the umask), fsyncs it, renames it over `path` and fsyncs the folder.
// The rename replaces whatever is at `path` (a link itself, never its target).
// On failure the temporary file is removed, `path` is untouched and the error says why.
SystemError replaceOwnFile(const QString &path, const QByteArray &contents, const QString &temporaryName);

// Makes the own file behind `fd` private (mode 0600) when it is looser. Only for a
// descriptor that openOwnFile handed back: that file is the user's own.
void makeOwnFilePrivate(int fd);
