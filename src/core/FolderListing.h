#pragma once

#include "core/FileItem.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <optional>

// The entries of one folder, or why there are none.
struct FolderListing
{
    QList<FileItem> items; // in the file system's order, unsorted
    QString error;         // a complete sentence for the person; empty on success
    int errorCode = 0;     // errno of the failure, 0 on success

    bool ok() const { return error.isEmpty(); }
};

// Lists the folder at `path` (one level; packages and subfolders are not entered) on a
// worker thread, never on the calling one. With `includeHidden` false, entries whose name
// begins with "." or is listed in the folder's ".hidden" are left out. A folder that is
// missing, is not a folder or may not be read gives an error value and no items; an entry
// whose facts cannot be read is still listed (FileItem's fallbacks). The result is handed
// over once, whole; receive it with onFutureResult (core/FutureResult.h) on the receiver's
// thread. Callers keep their own generation and drop a late result.
// Cost: one directory read, one statx and one attribute read per entry, spread over up to
// four threads for big folders.
QFuture<FolderListing> listFolder(const QString &path, bool includeHidden);

// The same listing, done on the calling thread (for code that already runs on a worker).
FolderListing listFolderNow(const QString &path, bool includeHidden);

// Why the folder at `path` cannot be listed, in the listing's own sentence, or nothing when
// it opens. For walks, which skip what they cannot open and would report such a folder as
// empty. One open; blocking, any thread.
std::optional<QString> folderOpenError(const QString &path);

// The user's home folder as an absolute path without a trailing slash, read once on first
// use and shared for the life of the process. Any thread.
const QString &homeFolderPath();
