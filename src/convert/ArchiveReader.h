#pragma once

#include "fileops/FileOp.h"

#include <QString>

#include <cerrno>
#include <sys/types.h>

#include <optional>

class CancellationFlag;

// Unpacking archives safely, in this process, with libarchive (the library behind
// bsdtar): zip, tar in every compression, 7z, cpio, ISO, RAR, cab, xar and more. Every
// entry is judged before anything is written; the archive is refused, with a sentence,
// when one of them
//   - names a path outside the folder (an absolute path, or a ".." component),
//   - would be written through a link the archive made earlier ("a" a link, then "a/b"),
//   - is a device, a FIFO or a socket, or carries set-user-ID or set-group-ID bits,
//   - or when the archive expands past the limits (a bomb).
// Owners are never restored; modes are what the process's umask leaves of them, as tar does
// for anyone but root, so nothing is unpacked writable by all. Blocks the calling worker;
// stops when `cancel` is set.
namespace ArchiveReader {

// The code of a refusal: the archive was read and judged unsafe (or a bomb). No other
// unpacker may then try it, since one that is more lenient would write what was refused.
inline constexpr int refusedCode = EPERM;
// The code of an archive that was read and holds nothing (an empty zip, a tar of zero
// blocks only).
inline constexpr int emptyCode = ENODATA;
// The code of a payload that looked like a tar only because it starts with a zero block
// (a compressed disk image): not an archive; other unpackers, or decompressing it as a
// single file, may still read it.
inline constexpr int notArchiveCode = ENOEXEC;

struct Limits
{
    qint64 maxEntries = 2'000'000;
    // Past `ratioFloor` bytes, the expansion may be at most `maxRatio` times the archive.
    qint64 ratioFloor = qint64(1) << 30;
    double maxRatio = 200;
    // The free space of the folder's volume when unpacking starts; never more than that.
    bool withinFreeSpace = true;
};

// Unpacks `archive` into the existing, empty `folder`. On failure the folder may hold a
// part of the contents; the caller empties it. An archive with no entries is a failure
// with `emptyCode` or `notArchiveCode`, never an empty folder called done.
std::optional<FileOpError> extract(const QString &archive, const QString &folder, const Limits &limits,
                                   const CancellationFlag *cancel);

// Decompresses a single gzip, compress, bzip2 or xz file, streamed, into `output` (which
// must not exist), with the same size limits.
std::optional<FileOpError> decompress(const QString &compressed, const QString &output, const Limits &limits,
                                      const CancellationFlag *cancel);

// The process's file-creation mask, read without changing it (any thread).
mode_t creationMask();

} // namespace ArchiveReader
