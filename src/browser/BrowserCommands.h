#pragma once

#include "platform/Paths.h" // topmostPaths
#include "transfers/TransferChecks.h" // canTransferInto, liesInFolder, nameExistsInFolder

#include <QString>
#include <QStringList>

// Rules shared by the pane's file commands, the drag source, the shelf and the transfer
// queue. Pure functions of absolute paths; any thread.

// Whether `item` (not following a final link) and `folder` (following links) lie on one
// mounted file system: same device and same mount. False when either cannot be read.
bool onSameVolume(const QString &item, const QString &folder);

// Whether the lower-cased extension is one of the archive extensions Velto extracts.
bool isArchivePath(const QString &path);
const QStringList &archiveExtensions();

// The paths of `paths` that canTransferInto lets into `destination`, in order.
QStringList transferablePaths(const QStringList &paths, const QString &destination, bool move);

// "Move to Trash" for one item, else "Move N Items to Trash".
QString trashUndoLabel(int count);
// The Move To…/Copy To… panel's message: "Copy “name” to…" or "Move 3 items to…".
QString moveOrCopyMessage(bool move, const QStringList &paths);
