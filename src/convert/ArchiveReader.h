#pragma once

#include "fileops/FileOp.h"

#include <QString>

#include <cerrno>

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
// Owners are never restored. Blocks the calling worker; stops when `cancel` is set.
namespace ArchiveReader {

// The code of a refusal: the archive was read and judged unsafe (or a bomb). No other
// unpacker may then try it, since one that is more lenient would write what was refused.
inline constexpr int refusedCode = EPERM;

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
// part of the contents; the caller empties it.
std::optional<FileOpError> extract(const QString &archive, const QString &folder, const Limits &limits,
                                   const CancellationFlag *cancel);

// Decompresses a single gzip, compress, bzip2 or xz file, streamed, into `output` (which
// must not exist), with the same size limits.
std::optional<FileOpError> decompress(const QString &compressed, const QString &output, const Limits &limits,
                                      const CancellationFlag *cancel);

} // namespace ArchiveReader
