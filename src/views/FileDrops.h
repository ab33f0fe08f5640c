#pragma once

#include "core/FileItem.h"

#include <QStringList>

#include <optional>

class BrowserState;
class QDropEvent;
class QMimeData;
class QWidget;

// Drag and drop of files, the same in every file view. Main thread.
namespace FileDrops {

// A folder, in every view: a directory that is not a package (packages behave like files).
inline bool opensAsFolder(const FileItem &item)
{
    return item.isDirectory && !item.isPackage;
}

// Where a drop onto an item goes: into a folder, or for a file (or a package) into the
// folder that holds it, so a drop that misses a folder by a few pixels still lands beside
// the item rather than being lost.
QString destinationFor(const FileItem &item);
// Where a drop onto empty space goes: the pane's folder; none in a result list.
std::optional<QString> shownFolder(const BrowserState &state);

// Whether a drag carries files: a local file among its URIs. Text, or web addresses alone,
// carry none.
bool carriesFiles(const QMimeData *data);

// Why the drag's files can't go into `destination`: inside a trash, or into themselves;
// empty when they may.
QString refusal(const QMimeData *data, const QString &destination);

// Accepts or ignores a drag over `destination` (none: declined) with the action a drop would
// take: Ctrl held copies, otherwise the pane moves on one volume and copies across. A drag
// that can't go there (refusal) is ignored, its reason shown beside the cursor.
bool accept(QDropEvent *event, const std::optional<QString> &destination);
// Hands the dropped files to the pane.
void drop(BrowserState &state, QDropEvent *event, const QString &destination);

// Starts dragging `paths` out of `source` with `pressedPath`'s icon. The source deletes
// nothing whatever the target reports: a move is the target's work.
void startDrag(QWidget *source, const QStringList &paths, const QString &pressedPath);

} // namespace FileDrops
