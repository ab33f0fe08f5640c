#include "browser/BrowserCommands.h"
#include "browser/BrowserState.h"

#include "browser/FileClipboard.h"
#include "fileops/FileOps.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

void BrowserState::copySelection(bool cut)
{
    const QStringList paths = selectedPaths();
    if (paths.isEmpty())
        return;
    FileClipboard &clipboard = FileClipboard::shared();
    clipboard.write(paths, cut);
    setCutPaths(cut ? QSet<QString>(paths.begin(), paths.end()) : QSet<QString>());
}

void BrowserState::refreshCutState()
{
    if (m_cutPaths.isEmpty())
        return;
    if (!FileClipboard::shared().cutIsCurrent()) {
        setCutPaths({});
        FileClipboard::shared().clear();
    }
}

void BrowserState::paste(const std::optional<QString> &destination, std::optional<bool> move)
{
    const std::optional<QString> into = destination ? destination : targetFolder();
    if (!into)
        return;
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
    if (cutCurrent && move.value_or(true)) {
        clipboard.clear();
        setCutPaths({});
    }
    transfer(contents.paths, *into, move.value_or(cutCurrent));
}

void BrowserState::copyPaths()
{
    QStringList paths = selectedPaths();
    if (paths.isEmpty() && m_location.isFolder())
        paths = {m_location.folderPath()};
    FileClipboard::writeText(paths.join(QLatin1Char('\n')));
}

void BrowserState::selectIfShowing(const QString &destination, const QStringList &created)
{
    if (!m_location.isFolder() || QDir::cleanPath(m_location.folderPath()) != QDir::cleanPath(destination))
        return;
    QSet<QString> selected;
    for (const QString &path : created)
        selected.insert(QDir::cleanPath(path));
    setSelection(selected);
}

void BrowserState::transfer(const QStringList &paths, const QString &destination, bool move)
{
    const QStringList items = topmostPaths(paths);
    if (items.isEmpty())
        return;
    const bool sameVolume = std::all_of(items.begin(), items.end(),
                                        [&](const QString &path) { return onSameVolume(path, destination); });
    if (move && sameVolume) {
        QList<FileOp> ops;
        for (const QString &path : items)
            ops.append(FileOp::move(path, destination));
        runAndSelect(ops, QStringLiteral("Move"),
                     [this, destination](const OpOutcome &outcome) { selectIfShowing(destination, outcome.resultPaths()); });
        return;
    }

    QStringList kept;
    for (const QString &path : items)
        if (canTransferInto(path, destination, move))
            kept.append(path);
    if (kept.isEmpty()) {
        beep();
    } else {
        QStringList taken;
        for (const QString &path : std::as_const(kept))
            if (nameExistsInFolder(path, destination))
                taken.append(path);
        auto job = std::make_shared<TransferJob>(move ? TransferJob::Kind::move : TransferJob::Kind::copy, kept,
                                                 destination, locationDisplayName(QDir::cleanPath(destination)));
        QPointer<BrowserState> weak(this);
        job->onDone = [weak, destination](const QStringList &created) {
            if (weak)
                weak->selectIfShowing(destination, created);
        };
        bool enqueue = true;
        if (!taken.isEmpty()) {
            const auto choice = handOffs().askConflict ? handOffs().askConflict(taken, destination) : std::nullopt;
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

void BrowserState::drop(const QStringList &paths, const QString &destination, bool copy)
{
    const QString into = QDir::cleanPath(destination);
    QStringList items;
    for (const QString &path : paths)
        if (QDir::cleanPath(path) != into)
            items.append(path);
    if (items.isEmpty())
        return;
    const bool sameVolume = std::all_of(items.begin(), items.end(),
                                        [&](const QString &path) { return onSameVolume(path, destination); });
    transfer(items, destination, !copy && sameVolume);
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
    const std::optional<QString> chosen = handOffs().chooseFolder(choice);
    if (!chosen || chosen->isEmpty())
        return;
    transfer(paths, *chosen, move);
}
