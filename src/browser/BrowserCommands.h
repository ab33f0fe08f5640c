#pragma once

#include <QString>
#include <QStringList>

// Rules shared by the pane's file commands, the drag source, the shelf and the transfer
// queue. Pure functions of absolute paths; any thread.

// The paths cleaned, later duplicates dropped and every path inside another listed folder
// dropped; order kept. With "/" listed, only "/" stays.
QStringList topmostPaths(const QStringList &paths);

// Whether `item` (not following a final link) and `folder` (following links) lie on one
// mounted file system: same device and same mount. False when either cannot be read.
bool onSameVolume(const QString &item, const QString &folder);

// Whether the lower-cased extension is one of the archive extensions Velto extracts.
bool isArchivePath(const QString &path);
const QStringList &archiveExtensions();

// Whether `source` may be copied (or moved) into `destination`: never into itself or its
// own subtree, and for a move not when it already lies in `destination`.
bool canTransferInto(const QString &source, const QString &destination, bool move);
// The paths of `paths` that canTransferInto lets into `destination`, in order.
QStringList transferablePaths(const QStringList &paths, const QString &destination, bool move);
// Whether `destination` already holds an item named as `source` (a dangling link counts).
bool nameExistsInFolder(const QString &source, const QString &destination);

// "Move to Trash" for one item, else "Move N Items to Trash".
QString trashUndoLabel(int count);
// The Move To…/Copy To… panel's message: "Copy “name” to…" or "Move 3 items to…".
QString moveOrCopyMessage(bool move, const QStringList &paths);
