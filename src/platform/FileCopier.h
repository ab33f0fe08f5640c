#pragma once

#include "platform/FileSystem.h"

#include <QString>

#include <functional>
#include <vector>

#include <sys/stat.h>

// One original item as the copy read it: lstat for folders and links, the opened file's
// fstat before its first byte was read for regular files.
struct CopiedSource
{
    QString path;
    struct stat status;
};

// Velto's own copier. Regular files go through copy_file_range in chunks (the kernel
// shares extents where the file system can), falling back to read/write; mode, access
// and modification times and user.* extended attributes are kept; symbolic links are
// copied as links; FIFOs, sockets and devices are refused and never opened.
// Nothing is ever overwritten: every item is created exclusively, so an existing item at
// the destination gives EEXIST. A copy that fails or is cancelled removes what it made.
// Blocking: call it on a worker thread.
struct CopyOptions
{
    // Called after each chunk with the bytes copied so far in this run.
    std::function<void(qint64 bytesDone)> progress;
    // Polled between chunks and items; true stops the copy with ECANCELED.
    std::function<bool()> isCancelled;
    // When set, every item copied is added here, contents before their folder.
    std::vector<CopiedSource> *copied = nullptr;
};

namespace FileCopier {

inline constexpr qint64 chunkSize = 8 * 1024 * 1024;

// Copies the item at `from` (a whole tree for a folder) to the new path `to`.
SystemError copyItem(const QString &from, const QString &to, const CopyOptions &options = {});

} // namespace FileCopier
