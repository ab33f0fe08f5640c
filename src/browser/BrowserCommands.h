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

// Whether new items may be made in or put into `folder`: never inside a trash, where every
// item needs the record only Move to Trash writes. Path text only.
bool takesNewItems(const QString &folder);
// Whether `folder` is a trash's items folder itself (the Trash as shown), where a drop is a
// Move to Trash with its record. Path text only.
bool isTrashItemsFolder(const QString &folder);
// What a person is told when asking for a new item, a paste or a drop inside a trash.
QString trashTakesNoItems();
// Why none of `paths` can go into `folder` (shown as `folderName`), from the path text: every
// item is the folder itself or holds it. Empty when some item may go.
QString dropRefusalByPath(const QStringList &paths, const QString &folder, const QString &folderName);

// "Move to Trash" for one item, else "Move N Items to Trash".
QString trashUndoLabel(int count);
// The Move To…/Copy To… panel's message: "Copy “name” to…" or "Move 3 items to…".
QString moveOrCopyMessage(bool move, const QStringList &paths);
