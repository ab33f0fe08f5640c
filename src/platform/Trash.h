#pragma once

#include "platform/SystemError.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The freedesktop.org Trash: the home trash in $XDG_DATA_HOME/Trash for items on the
// home file system, and on other volumes $topdir/.Trash/$uid (when the administrator made
// a sticky .Trash) or else $topdir/.Trash-$uid. Each trashed item gets an info file
// "<name>.trashinfo" in the trash's "info" folder, so trash-cli, gio and desktop file
// managers see and restore what Velto trashed, and Velto restores theirs.
// Blocking file-system calls: call from a worker thread.
namespace Trash {

struct Entry
{
    QString trashedPath;   // the item inside the trash's "files" folder
    QString infoPath;      // its .trashinfo file
    QString originalPath;  // where it came from, absolute
    QDateTime deletionDate;
};

struct Result
{
    SystemError error;
    QString trashedPath;   // where the item went; empty on failure
};

// Moves the item at `path` (never following a link at its last component) into the
// trash of its volume, writing the .trashinfo first with O_EXCL so no other item's
// record is ever replaced.
Result moveToTrash(const QString &path);

// The trash folder (holding "files" and "info") for an item, or empty with an error.
QString trashFolderFor(const QString &path, SystemError *error = nullptr);

// When `trashedPath` lies in a trash's "files" folder, removes its .trashinfo. Called
// after an item has been moved back out of the Trash; a path outside a trash is left alone.
void forgetInfo(const QString &trashedPath);

// The original path in the record of an item in a trash's "files" folder; empty when
// `trashedPath` is not in a trash or has no readable record.
QString recordedOriginal(const QString &trashedPath);

// Whether `path` (standardized) is a trash folder or lies inside one: the home trash, a
// volume's .Trash-$uid or .Trash/$uid. Path text only; any thread.
bool isInsideTrash(const QString &path);
// The same for the item the path reaches: links in its folders resolved (a link to the
// Trash, or a trash reached through a linked data folder), the last component kept as it is
// (a link itself is an item of its own). Reads the disk; any thread.
bool liesInTrash(const QString &path);

// Every entry with a readable .trashinfo in the home trash and in the trash folders of
// the mounted volumes. Entries whose item is missing are left out.
QList<Entry> list();

// The home trash folder ($XDG_DATA_HOME/Trash).
QString homeTrash();

} // namespace Trash
