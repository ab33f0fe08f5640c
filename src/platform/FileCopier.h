#pragma once

#include "platform/SystemError.h"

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
    // Called with the bare name of each regular file as its copy begins.
    std::function<void(const QString &name)> fileStarted;
    // When set, every item copied is added here, contents before their folder.
    std::vector<CopiedSource> *copied = nullptr;
};

namespace FileCopier {

inline constexpr qint64 chunkSize = 8 * 1024 * 1024;

// Copies the item at `from` (a whole tree for a folder) to the new path `to`.
SystemError copyItem(const QString &from, const QString &to, const CopyOptions &options = {});

// Moves `from` to `to`, never replacing anything at `to`. Across file systems the item
// is copied; once the copy is complete, each original item is removed only while it is
// still as the copy read it, so whatever changed or appeared meanwhile stays (and the
// move fails saying so).
SystemError moveItem(const QString &from, const QString &to);
// The same, with progress and cancellation for the copy across file systems.
// `copiedWhole` is set when the item was copied whole to `to`, even if the move then
// failed because the original could not be removed entirely.
SystemError moveItem(const QString &from, const QString &to, const CopyOptions &options, bool *copiedWhole = nullptr);

} // namespace FileCopier
