#pragma once

#include "core/CancellationFlag.h"

#include <QFuture>
#include <QHash>
#include <QString>

// What a folder tree holds, as counted by one bounded walk.
struct FolderStats
{
    struct ExtensionTotal
    {
        qint64 count = 0;
        qint64 bytes = 0;
        friend bool operator==(const ExtensionTotal &, const ExtensionTotal &) = default;
    };

    qint64 bytes = 0;   // allocated size of the files counted
    qint64 files = 0;   // everything that is not a folder: links, devices, unreadable entries
    qint64 folders = 0; // folders below the walked one, bundles included
    // Lower-case extension, or "(none)", to its files; only files are entered.
    QHash<QString, ExtensionTotal> byExt;
    bool truncated = false; // stopped early: the flag, the entry cap or the time limit
    // errno when the folder itself could not be opened (the figures are then zero): an
    // unreadable folder is told apart from an empty one.
    int error = 0;
};

// Measures `path` on the calling thread (blocking; call it off the main thread). Hidden
// entries and bundle contents are counted; links are counted as files and never followed;
// a file reached through several hard links is counted once. A folder that cannot be read
// gives zero figures, not truncated, with `error` set.
//
// Bounds: at most `maxEntries` entries are counted (a tree of exactly that many is complete);
// the clock is compared with `timeLimit` seconds from the start whenever the count reaches a
// multiple of 4096, 0 included, so a negative limit counts nothing; the flag is read once
// per entry. Any of them ends the walk with `truncated` set and the counts reached so far.
FolderStats folderStats(const QString &path, const CancellationFlag &flag, qint64 maxEntries, double timeLimit);

// The same walk on the thread pool with its own flag; cancelling the future stops the walk
// at its next entry (a cancelled future carries no result).
QFuture<FolderStats> measureFolder(const QString &path, qint64 maxEntries, double timeLimit);
