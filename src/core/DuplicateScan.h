#pragma once

#include "core/CancellationFlag.h"
#include "core/FileItem.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <functional>

// Files with identical contents: at least two items of the same size and SHA-256.
using DuplicateGroup = QList<FileItem>;

// Receives the scan's progress texts ("Scanned 500 files", "Comparing 50 candidates"), on
// the scan's threads, one call at a time, in rising order. A caller that shows them moves
// each to the main thread itself.
using DuplicateProgress = std::function<void(const QString &text)>;

// Finds duplicate files below `root` (blocking; call it off the main thread). Hidden
// entries and bundle contents are never considered, nor links, empty files or anything
// that is not a regular file; a file reached through several hard links counts once.
// Only files that share their size are read; a file that cannot be read whole drops out.
// Groups come heaviest first (the bytes that keeping one copy would free), each group
// oldest first. Cancelling the flag at any point gives an empty result, never a partial one.
QList<DuplicateGroup> duplicateScan(const QString &root, const CancellationFlag &flag, const DuplicateProgress &progress);

// The same scan on the thread pool; cancelling the future stops it (and it carries no result).
QFuture<QList<DuplicateGroup>> findDuplicates(const QString &root, DuplicateProgress progress = {});

// Whether `a` was created before `b`; a missing creation date counts as the distant past.
bool compareByCreated(const FileItem &a, const FileItem &b);
