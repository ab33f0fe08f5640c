/*
 * Runs an action's work on the conversion pool and posts its outcome to the engine's thread. The
 * worker changes the engine's state only through queued calls, and one final call records the undo
 * group, clears the busy text and finishes the future. Placing a finished item under a free name
 * is the step that actions share, and it also yields their undo step.
 */
#include "convert/ActionRunner.h"

#include "convert/ConvertActions.h"
#include "core/CancellationFlag.h"
#include "fileops/FileOps.h"
#include "platform/FileSystem.h"

#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace ActionRunner {

QFuture<QStringList> start(FileOps &ops, Work work)
{
    auto promise = std::make_shared<QPromise<QStringList>>();
    QFuture<QStringList> future = promise->future();
    promise->start();
    QPointer<FileOps> engine(&ops);
    ConvertActions::pool().start([promise, engine, work = std::move(work), future]() mutable {
        CancellationFlag cancel;
        // Cancelling the returned future reaches the work through this flag, which the work has to
        // poll or pass on.
        cancel.follow(QFuture<void>(future));
        const Busy busy = [engine](const QString &text) {
            QMetaObject::invokeMethod(engine, [engine, text] {
                if (engine)
                    engine->setBusy(text);
            }, Qt::QueuedConnection);
        };
        Result result = work(busy, cancel);
        if (cancel.isCancelled()) {
            // A cancelled action leaves nothing: what it made already goes too.
            for (const QString &made : std::as_const(result.made))
                FileSystem::removeTree(made);
            result.made.clear();
            result.steps.clear();
            result.error.reset();
        }
        QMetaObject::invokeMethod(engine, [promise, engine, result, cancelled = cancel.isCancelled()] {
            // With `nothingToDo` even the busy text stays as it is; the future still finishes
            // below.
            if (engine && !result.nothingToDo) {
                if (!result.steps.isEmpty())
                    engine->recordUndo(result.undoLabel, result.steps, true, result.detail);
                if (result.error)
                    engine->setLastError(*result.error);
                engine->setBusy(QString());
                engine->bumpGeneration();
            }
            // A cancelled future finishes without a result, so a reader must check for one first.
            if (!cancelled)
                promise->addResult(result.made);
            promise->finish();
        }, Qt::QueuedConnection);
        // The engine lives as long as the process; a private one in a test may be gone.
        if (!engine) {
            promise->addResult(result.made);
            promise->finish();
        }
    });
    return future;
}

// On failure the staging item stays where it is and the caller must remove it.
Placed place(const QString &staging, const QString &folder, const QString &name)
{
    Placed placed;
    const PlacedItem item = placeAtFreeName(folder, name, false, [&staging](const QString &candidate) {
        const int code = FileSystem::renameNoReplace(staging, candidate);
        return code == 0 ? SystemError{} : FileSystem::errorFor(code, candidate, QStringLiteral("made"));
    });
    if (item.error.failed()) {
        placed.error = FileOpError{item.error.message, item.error.code};
        return placed;
    }
    placed.path = item.path;
    // The manifest is taken after the rename, from the final path, so that undo can tell whether
    // the item has changed since.
    placed.step = UndoStep::removeIfUnchanged(item.path, FileOps::treeManifest(item.path));
    return placed;
}

} // namespace ActionRunner
