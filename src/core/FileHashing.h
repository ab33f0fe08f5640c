#pragma once

#include "core/CancellationFlag.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>

// Opens `path` for reading (a link is followed). Anything that is not a regular file is
// refused: reading a FIFO or a device would block or never end. Returns the open file, or
// nothing with `error` (when given) set to a sentence for the person. Any thread.
std::unique_ptr<QFile> openFileHandleForReading(const QString &path, QString *error = nullptr);

// The SHA-256 of the file's contents as 64 lower-case hexadecimal characters, read in
// 1 MiB chunks (memory does not grow with the file). Nothing when the file cannot be
// opened, when a read fails part-way (a hash of part of a file would be wrong) or when the
// flag is set during the read; the flag is read before every chunk. Any thread.
std::optional<QString> sha256OfFile(const QString &path, const CancellationFlag *flag = nullptr);

// The same for an already open descriptor, read from its current offset to the end.
// With `expectedSize`, for a regular file whose size is known: a short read ends the file,
// and a file that turns out to hold any other number of bytes (changed, or replaced by
// something that is not a file) gives nothing.
std::optional<QString> sha256OfDescriptor(int fd, const CancellationFlag *flag = nullptr,
                                          std::optional<qint64> expectedSize = std::nullopt);

// A SHA-256 digest as its 32 bytes, for code that keeps many of them.
using Sha256Digest = std::array<unsigned char, 32>;

// sha256OfDescriptor's digest as bytes, read in chunks of at most `chunk` bytes (1 MiB at
// most; scans that hash on many threads at once take smaller ones).
std::optional<Sha256Digest> sha256DigestOfDescriptor(int fd, const CancellationFlag *flag = nullptr,
                                                     std::optional<qint64> expectedSize = std::nullopt,
                                                     size_t chunk = size_t(1) << 20);
// The digest of bytes in memory.
Sha256Digest sha256Digest(QByteArrayView bytes);

// Each byte of `digest` as "%02x"; callers join them without a separator.
QStringList hexBytes(const QByteArray &digest);
