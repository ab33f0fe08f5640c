#pragma once

#include "fileops/FileOp.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class CancellationFlag;
class FileOps;

// The frame every archive and conversion action runs in: the work on the archive pool,
// the engine's state changed on the main thread only.
namespace ActionRunner {

// What the work hands back.
struct Result
{
    bool nothingToDo = false;      // leave the engine exactly as it was
    QStringList made;              // the items made, in order
    QList<UndoStep> steps;         // one group labelled `undoLabel` when not empty
    QString undoLabel;
    QString detail;                // the activity entry's line below its title, if any
    std::optional<QString> error;  // becomes `lastError`
};

// Sets the engine's `busy` from the worker (posted to the main thread).
using Busy = std::function<void(const QString &text)>;
using Work = std::function<Result(const Busy &busy, const CancellationFlag &cancel)>;

// Runs `work` and then, on the main thread: pushes the undo group (which writes the
// activity entry), sets lastError, clears busy and increases generation, in that order,
// and finishes the future with `made`. When the future was cancelled, whatever the work
// made is removed and nothing is recorded.
QFuture<QStringList> start(FileOps &ops, Work work);

// Moves the staging item to the first free name from `name` in `folder` (never replacing)
// and takes its manifest. The failure sentence when it could not.
struct Placed
{
    QString path;
    std::optional<FileOpError> error;
    std::optional<UndoStep> step;
};
Placed place(const QString &staging, const QString &folder, const QString &name);

} // namespace ActionRunner
