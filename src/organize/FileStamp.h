#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>

struct stat;

// What an item was when a scan or a comparison saw it: an item changed since (or another
// item in its place) no longer matches. Compared whole. The change time is part of it
// because the modification time can be put back (touch -d, utimensat) after an edit; the
// change time cannot be set from outside.
struct FileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    mode_t type = 0;       // the S_IFMT bits
    qint64 size = 0;       // 0 for a folder: what it holds is not the folder's own change
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

// The stamp of what lstat or fstatat gave.
FileStamp fileStampOf(const struct stat &st);

// The stamp of the item at `path` now (links not followed); none when nothing is there.
// Blocking.
std::optional<FileStamp> fileStamp(const QString &path);
