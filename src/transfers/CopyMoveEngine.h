#pragma once

#include "fileops/FileOp.h"
#include "platform/FileCopier.h"
#include "platform/Trash.h"
#include "transfers/TransferJob.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

// What every transfer engine returns. Engines never throw: whatever they placed and the
// steps that reverse it come back also when they failed or were cancelled.
struct TransferOutcome
{
    QStringList created;         // the final place of every item placed, in order
    QList<UndoStep> undo;        // in the order made; undo runs them last first
    std::optional<QString> error; // a complete sentence when the job failed
    std::optional<QString> note;  // a remark after the summary ("skipped 2")
};

// The file-system steps the copy and move engine takes. The process uses system(); tests
// replace a step to make it fail at a chosen moment.
struct TransferDisk
{
    std::function<SystemError(const QString &from, const QString &to, const CopyOptions &options)> copyItem;
    std::function<SystemError(const QString &from, const QString &to, const CopyOptions &options, bool *copiedWhole)>
        moveItem;
    std::function<Trash::Result(const QString &path)> moveToTrash;
    // renameat2 without replacing: 0 or the errno value.
    std::function<int(const QString &from, const QString &to)> rename;

    // FileCopier, renameat2 and the freedesktop Trash.
    static TransferDisk system();
};

// Copies or moves each of `sources` into `destination`, in order, under the conflict
// policy; the engine of copy and move jobs. Blocking: runs on the calling worker thread.
//
// - The destination folder is made when missing. Nothing there is ever overwritten: items
//   are placed with RENAME_NOREPLACE and exclusive creation; a name taken meanwhile is
//   decided again.
// - A move within one volume is a rename; across volumes the item is copied and each
//   original is removed only while it is still as the copy read it. Should part of it stay,
//   the complete copy stays too, the job fails saying what stayed, and for a folder no
//   undo step is made (undoing would remove the only complete copy).
// - keepBoth numbers the new item ("a 2.txt"), skip leaves the taken name alone (counted
//   in the note), replace brings the new item in under ".velto-replace-<uuid>", sends the
//   old one to the Trash and renames the new one into place; a failure on the way puts
//   everything back. An item copied into its own folder becomes "a copy.txt" under any
//   policy.
// - Right before each item the engine checks again that it exists and may go into the
//   destination (links resolved: a folder never goes into its own subtree).
// - Right before each item, and again right before a replaced item goes to the Trash, the
//   control's item check (TransferControl::setItemCheck) may leave the item alone; the note
//   names it.
// - Pause blocks between items and between chunks; cancel stops there. A cancelled or
//   failed item leaves nothing at the destination; the items finished before it stay,
//   with their undo steps.
// - Progress only through the control's counters; the job and the interface are never
//   touched.
TransferOutcome copyOrMoveItems(const QStringList &sources, const QString &destination, bool isMove,
                                TransferJob::Conflict conflict, TransferControl &control,
                                const TransferDisk &disk = TransferDisk::system());
