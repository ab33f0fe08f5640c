/*
 * Moves and copies files for a browser pane by clipboard, by drop and through a folder chooser.
 * Paste, drop and the chooser meet in startTransfer, which checks volumes and taken names on a
 * worker and passes the answer to finishTransfer. A move within one volume then runs at once in
 * the file engine, while other transfers are queued as a job. Both ways select what was created if
 * the pane still shows the destination. The marks in m_cutPaths belong to the cut on the
 * clipboard, so code that replaces or uses up a cut has to update both.
 */
#include "browser/BrowserCommands.h"
#include "browser/BrowserState.h"

#include "browser/FileClipboard.h"
#include "browser/RecentFolders.h"
#include "browser/TrashDrop.h"
#include "core/DebugTrace.h"
#include "core/DiskPool.h"
#include "core/FutureResult.h"
#include "fileops/FileOps.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrentRun>

// An empty selection leaves the clipboard and the cut marks as they were. A plain copy sets an
// empty set of marks, because an earlier cut is no longer what a paste would take.
void BrowserState::copySelection(bool cut)
{
    const QStringList paths = selectedPaths();
    if (paths.isEmpty())
        return;
    FileClipboard &clipboard = FileClipboard::shared();
    clipboard.write(paths, cut);
    setCutPaths(cut ? QSet<QString>(paths.begin(), paths.end()) : QSet<QString>());
}

// Without cut marks the clipboard isn't even asked, so this is cheap to call in a pane that has
// cut nothing.
void BrowserState::refreshCutState()
{
    if (m_cutPaths.isEmpty())
        return;
    if (!FileClipboard::shared().cutIsCurrent()) {
        setCutPaths({});
        FileClipboard::shared().clear();
    }
}

// The move argument has three states: unset follows the clipboard, false copies even a cut, true
// moves even items that were only copied. Without a destination the target is targetFolder(),
// which a results listing doesn't have, so there the paste ends silently.
void BrowserState::paste(const std::optional<QString> &destination, std::optional<bool> move)
{
    const std::optional<QString> into = destination ? destination : targetFolder();
    if (!into)
        return;
    if (!takesNewItems(*into)) {
        Q_EMIT refused(trashTakesNoItems());
        return;
    }
    // Read before clear() below, because the transfer still needs the paths once the cut is used
    // up.
    const FileClipboard::Contents contents = FileClipboard::read();
    if (!contents.valid) {
        beep();
        return;
    }
    FileClipboard &clipboard = FileClipboard::shared();
    const bool ours = clipboard.cutIsCurrent();
    // Velto's own cut moves while its token is on the clipboard; a cut another file manager
    // wrote moves too. A cut of Velto's already consumed stays a copy.
    const bool cutCurrent = ours || (contents.markedCut && !contents.fromVelto);
    // A cut is used up by the paste that moves it. Pasted with move set to false, it stays on the
    // clipboard and keeps its marks, so a later plain paste can still move the items.
    if (cutCurrent && move.value_or(true)) {
        clipboard.clear();
        setCutPaths({});
    }
    transfer(contents.paths, *into, move.value_or(cutCurrent));
}

void BrowserState::copyPaths()
{
    QStringList paths = selectedPaths();
    // With nothing selected, the folder on show gives its own path instead.
    if (paths.isEmpty() && m_location.isFolder())
        paths = {m_location.folderPath()};
    FileClipboard::writeText(paths.join(QLatin1Char('\n')));
}

// Called when an operation has ended, by which time the pane may show another folder; its
// selection is then left alone. Both sides are cleaned before the comparison, so /a/b/ matches
// /a/b.
void BrowserState::selectIfShowing(const QString &destination, const QStringList &created)
{
    if (!m_location.isFolder() || QDir::cleanPath(m_location.folderPath()) != QDir::cleanPath(destination))
        return;
    QSet<QString> selected;
    for (const QString &path : created)
        selected.insert(QDir::cleanPath(path));
    setSelection(selected);
}

// Leaves copyAcrossVolumes false, so a requested move stays a move between volumes. A drop goes to
// startTransfer directly because it wants the opposite.
void BrowserState::transfer(const QStringList &paths, const QString &destination, bool move, TransferFollowUp followUp)
{
    startTransfer(paths, destination, move, false, std::move(followUp));
}

void BrowserState::drop(const QStringList &paths, const QString &destination, bool copy)
{
    const QString into = QDir::cleanPath(destination);
    if (!takesNewItems(into)) {
        // Onto the Trash itself a drop is a Move to Trash, each item with its record; deeper
        // inside it nothing may be put.
        if (isTrashItemsFolder(into))
            trashDrop(paths);
        else
            Q_EMIT refused(trashTakesNoItems());
        return;
    }
    // Text comes back only when no item at all may go in. For /a and /b/y dropped on /a it is
    // empty because of /b/y, and the loop below then leaves /a out without a message.
    const QString refusal = dropRefusalByPath(paths, into, locationDisplayName(into));
    if (!refusal.isEmpty()) {
        Q_EMIT refused(refusal);
        return;
    }
    QStringList items;
    for (const QString &path : paths)
        if (QDir::cleanPath(path) != into)
            items.append(path);
    // An empty drop gets no refusal text above and ends here.
    if (items.isEmpty())
        return;
    // A drop onto another volume copies, as desktops do.
    startTransfer(items, destination, !copy, true);
}

void BrowserState::trashDrop(const QStringList &paths)
{
    FileOps &engine = m_services.fileOps ? *m_services.fileOps : FileOps::shared();
    (void)trashDroppedPaths(paths, engine, TrashDropSounds::of(handOffs()));
}

// Returns before anything has been checked or moved. The rest happens in finishTransfer, or not at
// all if the pane has changed place by then, in which case the follow-up isn't called either.
void BrowserState::startTransfer(const QStringList &paths, const QString &destination, bool move, bool copyAcrossVolumes,
                                 TransferFollowUp followUp)
{
    const QStringList items = topmostPaths(paths);
    if (items.isEmpty())
        return;
    // The volumes and the names already taken are the disk's to say: asked on a worker. The
    // answer is dropped when the pane has left the folder it showed meanwhile (an alert about
    // a folder no longer in view would come out of nowhere).
    const auto sameVolume = m_services.sameVolume;
    // Copied into locals for the lambda, so that the worker never reads m_services: the pane that
    // owns it could be destroyed while the check runs.
    const auto exists = m_services.exists;
    auto checked = QtConcurrent::run(diskQuestionPool(), [items, destination, move, copyAcrossVolumes, sameVolume, exists] {
        TransferCheck check;
        // One item on another volume makes the whole batch count as crossing volumes.
        check.sameVolume = std::all_of(items.begin(), items.end(),
                                       [&](const QString &path) { return sameVolume(path, destination); });
        // Take three items, one of them on another disk. A drop has copyAcrossVolumes set and
        // becomes a copy of all three; a pasted cut keeps move true with sameVolume false and goes
        // to the queue as a move.
        check.move = move && (check.sameVolume || !copyAcrossVolumes);
        const QString into = QDir::cleanPath(destination);
        for (const QString &path : items) {
            // Judged by the kind of transfer decided above, not the one asked for: a drop that was
            // turned into a copy has to pass the rules for a copy.
            if (!canTransferInto(path, destination, check.move))
                continue;
            check.kept.append(path);
            // A move within one volume is one rename each: no names to ask about.
            if (check.move && check.sameVolume)
                continue;
            // An item copied into its own folder becomes a numbered copy without asking.
            if (!liesInFolder(path, destination) && exists(childPath(into, itemName(path)), false))
                check.taken.append(path);
        }
        return check;
    });
    const Location location = m_location;
    onFutureResult(this, checked, [this, items, destination, location, followUp](const TransferCheck &check) {
        if (m_location != location) {
            debugTrace(QStringLiteral("transfer into %1 dropped: the pane shows another place now").arg(destination));
            return;
        }
        finishTransfer(items, destination, check, followUp);
    });
}

// Takes one of three ways: rename at once, say why nothing can go, or queue a job. The first way
// also asks for a non-empty kept list, so that a move with nothing left to do reaches the refusal
// instead of running an empty operation.
void BrowserState::finishTransfer(const QStringList &items, const QString &destination, const TransferCheck &check,
                                  const TransferFollowUp &followUp)
{
    if (check.move && check.sameVolume && !check.kept.isEmpty()) {
        QList<FileOp> ops;
        for (const QString &path : check.kept)
            ops.append(FileOp::move(path, destination));
        const QString label = followUp.moveLabel.isEmpty() ? QStringLiteral("Move") : followUp.moveLabel;
        auto moved = followUp.moved;
        QPointer<BrowserState> weak(this);
        // The engine outlives the pane; so does the caller's follow-up.
        FileOps &engine = m_services.fileOps ? *m_services.fileOps : FileOps::shared();
        onFutureResult(&engine, engine.run(ops, label),
                       [weak, destination, moved](const OpOutcome &outcome) {
                           if (weak)
                               weak->selectIfShowing(destination, outcome.resultPaths());
                           if (moved) {
                               // Only operations the engine lists as done are passed on, so a
                               // source that could not be moved isn't announced as moved.
                               QStringList sources;
                               for (const auto &done : outcome.done)
                                   sources.append(done.first.path);
                               moved(sources);
                           }
                       });
        return;
    }

    if (check.kept.isEmpty()) {
        // Each item is the folder, holds it, or (for a move) already lies in it.
        const QString name = QStringLiteral("\u201C") + locationDisplayName(QDir::cleanPath(destination))
            + QStringLiteral("\u201D");
        // Covers items that are the destination or contain it. Moving /a/x into /a is neither, so
        // this text is empty and the sentence below says that x is already there.
        QString why = dropRefusalByPath(items, destination, locationDisplayName(QDir::cleanPath(destination)));
        if (why.isEmpty())
            why = (items.size() == 1 ? QStringLiteral("\u201C") + itemName(items.first()) + QStringLiteral("\u201D is")
                                     : QStringLiteral("These items are"))
                + QStringLiteral(" already in ") + name + QLatin1Char('.');
        Q_EMIT refused(why);
        if (check.move && check.sameVolume)
            return; // nothing would have gone to the transfer queue either
    } else {
        auto job = std::make_shared<TransferJob>(check.move ? TransferJob::Kind::move : TransferJob::Kind::copy,
                                                 check.kept, destination,
                                                 locationDisplayName(QDir::cleanPath(destination)));
        QPointer<BrowserState> weak(this);
        // A copy leaves its sources where they are, so it gets a null follow-up here and only a
        // move reports them.
        job->onDone = [weak, destination, moved = check.move ? followUp.moved : nullptr,
                       sources = check.kept](const QStringList &created) {
            if (weak)
                weak->selectIfShowing(destination, created);
            if (moved)
                moved(sources);
        };
        bool enqueue = true;
        if (!check.taken.isEmpty()) {
            // Taken names need a decision before the job may run. Without an askConflict hand-off,
            // or without a choice from it, nothing is queued, not even the items whose names are
            // free.
            const auto choice = handOffs().askConflict ? handOffs().askConflict(check.taken, destination) : std::nullopt;
            if (choice)
                job->conflict = *choice;
            else
                enqueue = false;
        }
        if (enqueue) {
            if (handOffs().enqueueTransfer)
                handOffs().enqueueTransfer(std::move(job));
            else
                beep();
        }
    }
    setShowTransfers(true);
}

void BrowserState::moveOrCopyTo(bool move)
{
    const QStringList paths = selectedPaths();
    if (paths.isEmpty() || !handOffs().chooseFolder)
        return;
    FolderChoice choice;
    choice.prompt = move ? QStringLiteral("Move Here") : QStringLiteral("Copy Here");
    choice.message = moveOrCopyMessage(move, paths);
    if (m_location.isFolder())
        choice.startFolder = m_location.folderPath();
    choice.recent = recentDestinations(m_settings);
    // The answer is the return value, so the lines below run only after the choice has been made.
    // No value or an empty path ends the command.
    const std::optional<QString> chosen = handOffs().chooseFolder(choice);
    if (!chosen || chosen->isEmpty())
        return;
    // Remembered before the transfer is checked, so a folder that turns out to hold the items
    // already enters the recent list too.
    rememberRecentDestination(QDir::cleanPath(*chosen), m_settings);
    transfer(paths, *chosen, move);
}
