#pragma once

#include "fileops/FileOp.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class FileOps;
struct PaneHandOffs;

// Items dropped on the Trash (the sidebar's Trash row, a folder of a trash in any view: see
// BrowserState::drop) go there as one undoable change of the file-operation engine, as Move
// to Trash does. A drag that leaves Velto never makes Velto delete anything: only these
// drops trash.

// What a drop on the Trash comes to, decided from the disk.
struct TrashDropPlan
{
    // The items to trash: standardized, still there (a dangling link counts), topmost only,
    // outside every trash, not protected; in drop order.
    QStringList items;
    // Items that were there but may never be trashed: "/", the home folder, volume roots.
    QStringList refused;
};

// Reads the disk (lstat, the mount table, the trash folders): call on a worker.
// `isVolumeRoot` null: MountTable::current().isVolumeRoot.
TrashDropPlan planTrashDrop(const QStringList &paths, const QString &home,
                            const std::function<bool(const QString &path)> &isVolumeRoot = {});

struct TrashDropResult
{
    enum class Kind {
        nothingThere, // nothing dropped was still there (or it was already in a trash): views reload
        refused,      // only protected items: a beep, nothing moved
        started,      // the batch ran; `outcome` says what went
    };
    Kind kind = Kind::nothingThere;
    std::optional<OpOutcome> outcome;
};

// The sounds of a drop; each may be empty. Main thread.
struct TrashDropSounds
{
    std::function<void()> beep;
    // Played when at least one item went to the Trash.
    std::function<void()> trashed;
    // The hand-offs' beep and their sound "move to trash".
    static TrashDropSounds of(const PaneHandOffs &offs);
};

// Plans the drop on a worker, then on the main thread runs the batch through `engine` as
// one undo group titled "Move to Trash" or "Move N Items to Trash". With nothing there it
// only increases the engine's generation; with only protected items it beeps. Returns at
// once; the future finishes on the main thread after the engine's own reports.
QFuture<TrashDropResult> trashDroppedPaths(const QStringList &paths, FileOps &engine, const TrashDropSounds &sounds);
