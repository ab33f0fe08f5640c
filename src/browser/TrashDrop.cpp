/*
 * Sorts dropped paths on a worker into those to trash and those to refuse, then gives the first
 * group to the file engine as one batch. The plan comes back through a handler tied to the engine,
 * and that handler settles the promise behind the returned future on each of its ways out: nothing
 * there, refused or started. The caller doesn't wait for the disk, since the planning step does
 * the checks.
 */
#include "browser/TrashDrop.h"

#include "browser/BrowserCommands.h"
#include "browser/PaneServices.h"
#include "core/DebugTrace.h"
#include "core/DiskPool.h"
#include "core/FutureResult.h"
#include "fileops/FileOps.h"
#include "platform/MountTable.h"
#include "platform/Paths.h"
#include "platform/Trash.h"

#include <QPromise>
#include <QtConcurrentRun>

#include <memory>

TrashDropPlan planTrashDrop(const QStringList &paths, const QString &home,
                            const std::function<bool(const QString &path)> &isVolumeRoot)
{
    QStringList there;
    for (const QString &path : paths) {
        // A relative path lands in neither list, so a drop of such paths alone ends as
        // `nothingThere`.
        if (!path.startsWith(u'/'))
            continue;
        const QString standard = standardizedPath(path);
        // Already in a trash, also when reached through a link: nothing more to do for it.
        if (existsOnDisk(standard) && !Trash::liesInTrash(standard))
            there.append(standard);
    }
    const MountTable mounts = isVolumeRoot ? MountTable() : MountTable::current();
    const auto volumeRoot = [&](const QString &path) {
        return isVolumeRoot ? isVolumeRoot(path) : mounts.isVolumeRoot(path);
    };
    TrashDropPlan plan;
    // Reduced before the protection test: the home folder dropped with a file inside it gives one
    // refused path and no items.
    for (const QString &path : topmostPaths(there)) {
        if (path == QLatin1String("/") || path == standardizedPath(home) || volumeRoot(path))
            plan.refused.append(path);
        else
            plan.items.append(path);
    }
    return plan;
}

TrashDropSounds TrashDropSounds::of(const PaneHandOffs &offs)
{
    TrashDropSounds sounds;
    sounds.beep = offs.beep;
    // The lambda holds its own copy of the function, so it doesn't depend on `offs` living on;
    // without one, `trashed` stays empty.
    if (const auto &play = offs.playSound)
        sounds.trashed = [play] { play(QStringLiteral("trash-empty")); };
    return sounds;
}

QFuture<TrashDropResult> trashDroppedPaths(const QStringList &paths, FileOps &engine, const TrashDropSounds &sounds)
{
    auto promise = std::make_shared<QPromise<TrashDropResult>>();
    promise->start();
    QFuture<TrashDropResult> future = promise->future();
    const auto finish = [promise](TrashDropResult result) {
        promise->addResult(std::move(result));
        promise->finish();
    };

    const QString home = Paths::homeFolder();
    auto planned = QtConcurrent::run(diskQuestionPool(), [paths, home] { return planTrashDrop(paths, home); });
    // The engine owns both watchers, so it is alive whenever a handler runs.
    FileOps *ops = &engine;
    onFutureResult(ops, planned, [ops, sounds, finish](const TrashDropPlan &plan) {
        if (plan.items.isEmpty() && plan.refused.isEmpty()) {
            ops->bumpGeneration();
            finish({TrashDropResult::Kind::nothingThere, std::nullopt});
            return;
        }
        // Only refused items are left here; a mixed drop passes on and trashes the rest without a
        // beep.
        if (plan.items.isEmpty()) {
            if (sounds.beep)
                sounds.beep();
            finish({TrashDropResult::Kind::refused, std::nullopt});
            return;
        }
        debugTrace(QStringLiteral("drop on Trash: %1 item(s)").arg(plan.items.size()));
        QList<FileOp> batch;
        for (const QString &path : plan.items)
            batch.append(FileOp::trash(path));
        onFutureResult(ops, ops->run(batch, trashUndoLabel(int(batch.size()))),
                       [sounds, finish](const OpOutcome &outcome) {
                           // `started` is reported even when no item went, so the sound depends on
                           // the engine's list of finished items.
                           if (!outcome.done.isEmpty() && sounds.trashed)
                               sounds.trashed();
                           finish({TrashDropResult::Kind::started, outcome});
                       });
    });
    return future;
}
