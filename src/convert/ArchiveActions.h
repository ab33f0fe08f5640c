#pragma once

#include "fileops/FileOp.h"

#include <QFuture>
#include <QStringList>

#include <optional>

class CancellationFlag;
class FileOps;

// Compress and Extract: archives beside the items, each action one undoable change, run
// like the convert actions (ConvertActions.h): busy text, one undo group whose steps
// remove only what is unchanged, one activity entry, failures in `lastError`, generation
// increased, and the future finished once all of that is in place.
namespace ArchiveActions {

// The topmost items into one zip archive beside the first one: "<name>.zip" for one item,
// "Archive.zip" for several (numbered when taken). Info-ZIP `zip` reads the items in place
// by their exact names (no wildcards expanded, links stored as links, an item it cannot
// find or read fails the whole archive); items whose names clash are first
// copied under free names into a private folder. The archive is written under a hidden
// name and placed with no-replace; a failed one is deleted.
QFuture<QStringList> compress(FileOps &ops, const QStringList &items);

// Each archive unpacked beside itself through a hidden ".velto-extract-" staging folder:
// a lone top-level item is placed as itself, anything else as a folder named after the
// archive (without .tar.gz and the like). Nothing is ever replaced. An archive that
// unpacks to nothing is a failure that says it is empty, never an empty folder.
QFuture<QStringList> extract(FileOps &ops, const QStringList &archives);

// Unpacks one archive into the existing, empty `folder`, trying in turn: the disk-image
// reader (.dmg only), libarchive, the single-file decompressor (.gz, .z, .bz2, .xz not
// holding a tar, or holding a payload that only starts like one), unar, 7-Zip. An
// archive libarchive finds empty stops there. On failure the folder is empty again and the first
// failure's sentence is returned ("it is password protected" when one says so). Worker.
std::optional<FileOpError> extractWorker(const QString &archive, const QString &folder, const CancellationFlag *cancel);

// The contents of a disk image, copied out by 7-Zip into `folder` (nothing is mounted):
// the top level of the image, less the volume's housekeeping items and a link to the
// applications folder. Worker.
std::optional<FileOpError> extractDiskImage(const QString &image, const QString &folder, const CancellationFlag *cancel);

// The folder name an archive unpacks into: "photos" for photos.tar.gz, "site" for site.tgz.
QString baseName(const QString &archive);

} // namespace ArchiveActions
