#pragma once

#include "platform/SystemError.h"

#include <QString>

#include <cerrno>
#include <functional>

struct statx;

// Velto's own copier. Regular files go through copy_file_range in chunks (the kernel
// shares extents where the file system can), falling back to read/write; mode, access
// and modification times and user.* extended attributes are kept; symbolic links are
// copied as links; FIFOs, sockets and devices are refused and never opened.
//
// What it promises:
// - It walks by descriptors: every item is examined, opened and made relative to its open
//   folder (fstatat, openat, mkdirat) by its bare name, never through a link (O_NOFOLLOW).
//   A folder swapped for a link or for another folder mid-copy fails the copy; it never
//   leads it elsewhere. However deep the tree, a bounded number of descriptors is open
//   (FolderTrail) and no path string is built.
// - Nothing is ever overwritten: every item is created exclusively. Something at `to`
//   itself fails with EEXIST. Two names inside the tree that meet on the target (README
//   and readme on a case-insensitive disk) fail the copy with `namesMeet` and a sentence
//   naming both; choosing another name for the whole copy would not help.
// - Only a refused read or data write fails a copy: a mode, time or user attribute the
//   target refuses (EPERM, ENOTSUP, EINVAL: FAT and exFAT disks, some shares) is left off,
//   with a line to `trace`, as cp does.
// - A copy that fails or is cancelled removes what it made.
// Blocking: call it on a worker thread.
struct CopyOptions
{
    // Called after each chunk with the bytes copied so far in this run.
    std::function<void(qint64 bytesDone)> progress;
    // Polled between chunks and items; true stops the copy with ECANCELED.
    std::function<bool()> isCancelled;
    // Called with the bare name of each regular file as its copy begins.
    std::function<void(const QString &name)> fileStarted;
    // Called with one line for each mode, time or attribute the target left off.
    std::function<void(const QString &line)> trace;
    // Called as each item is complete at the target, with its path below `to` in kernel
    // bytes ("" for `to` itself, "sub/a.txt" below it) and one statx of it there (basic
    // facts and birth time), so the caller can record what was made without walking it
    // again. Only when this is set are those paths built.
    std::function<void(const QByteArray &path, const struct statx &facts)> placed;
};

namespace FileCopier {

inline constexpr qint64 chunkSize = 8 * 1024 * 1024;
// The code of a clash inside a copied tree (never EEXIST, which means `to` is taken).
inline constexpr int namesMeet = ENOTUNIQ;

// Copies the item at `from` (a whole tree for a folder) to the new path `to`.
SystemError copyItem(const QString &from, const QString &to, const CopyOptions &options = {});

// Moves `from` to `to`, never replacing anything at `to`. Across file systems the item
// is copied; once the copy is complete, each original item is removed only while it is
// still as the copy read it (identity, size, modification and change times to the
// nanosecond) and nobody has it open for writing, so whatever changed, appeared or is
// being written meanwhile stays (and the move fails saying so).
SystemError moveItem(const QString &from, const QString &to);
// The same, with progress and cancellation for the copy across file systems.
// `copiedWhole` is set when the item was copied whole to `to`, even if the move then
// failed because the original could not be removed entirely.
SystemError moveItem(const QString &from, const QString &to, const CopyOptions &options, bool *copiedWhole = nullptr);

} // namespace FileCopier
