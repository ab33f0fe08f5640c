#pragma once

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Files Velto keeps for itself (settings, AI config, history, caches). Anything else found
// at their place — a link, a FIFO, a device, a folder, another user's file, a file grown
// past its bound — is never opened for reading or written through. Callable on any thread;
// blocking, so keep it off the main thread where the file may sit on a slow disk.

struct OwnFileRead
{
    // The contents when the file was read; none when it is missing or was refused.
    std::optional<QByteArray> contents;
    // Why it was not read, one sentence; empty when it was read or simply is not there.
    QString problem;
};

// Reads `path` whole when it is a regular file owned by the effective user and at most
// `maxBytes` long. Opened with O_NOFOLLOW|O_NONBLOCK, so a link is refused and a FIFO
// never makes the read wait for a writer.
OwnFileRead readOwnFile(const QString &path, qint64 maxBytes);

// Replaces `path` with `contents` so that a reader sees the old or the new file, never a
// mix: writes `temporaryName` (a file name in the same folder, created with O_EXCL and
// mode 0600 whatever the umask), fsyncs it, renames it over `path` and fsyncs the folder.
// On failure the temporary file is removed, `path` is untouched and the error says why.
SystemError replaceOwnFile(const QString &path, const QByteArray &contents, const QString &temporaryName);
