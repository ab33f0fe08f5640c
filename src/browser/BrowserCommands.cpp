/*
 * Runs a pane's file commands, from making and renaming items to tagging, extracting and opening a
 * terminal. Changes to files are built as FileOp lists and go through runAndSelect to the engine,
 * while other work goes through the optional functions in handOffs(), each of which has to be
 * tested before it is called. Results arrive later through onFutureResult with the pane as
 * context, and the callbacks then reload, select or start a rename. The pane may show another
 * place by then, so a target folder is fixed when the command starts.
 */
#include "browser/BrowserCommands.h"
#include "browser/BrowserState.h"

#include "browser/FileClipboard.h"
#include "core/DiskPool.h"
#include "core/FutureResult.h"
#include "fileops/FileOps.h"
#include "fileops/TreeManifest.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QtConcurrentRun>


namespace {

FileOps &engineOf(const BrowserServices &services)
{
    return services.fileOps ? *services.fileOps : FileOps::shared();
}

} // namespace

// A pane given its own set of hand-offs uses that one alone. The static pointer shares ownership
// of the object that PaneHandOffs::install changes, so keeping it here still shows later installs.
const PaneHandOffs &BrowserState::handOffs() const
{
    if (m_services.handOffs)
        return *m_services.handOffs;
    static const std::shared_ptr<PaneHandOffs> fallback = PaneHandOffs::shared();
    return *fallback;
}

void BrowserState::beep() const
{
    if (handOffs().beep)
        handOffs().beep();
}

std::optional<QString> BrowserState::targetFolder() const
{
    if (m_location.isResults())
        return std::nullopt;
    // The column focus counts from 1 and 0 means no column of the trail. With a trail of /a and
    // /a/b, focus 2 gives /a/b; a focus beyond the trail falls back to the pane's own folder.
    if (m_viewMode == ViewMode::columns && m_columnFocus >= 1 && m_columnFocus <= m_columnTrail.size())
        return m_columnTrail.at(m_columnFocus - 1);
    return m_location.folderPath();
}

// Selecting is left to the callback, which may be empty, as it is for trashing and tagging. The
// whole list runs as one engine call under one label.
void BrowserState::runAndSelect(const QList<FileOp> &ops, const QString &label,
                                std::function<void(const OpOutcome &)> then)
{
    onFutureResult(this, engineOf(m_services).run(ops, label), [then = std::move(then)](const OpOutcome &outcome) {
        if (then)
            then(outcome);
    });
}

void BrowserState::startRenameSoon(const QString &path)
{
    // The item is looked up when the timer fires, not now, so that it comes from the listing as it
    // is after the reload its callers have just asked for. With the pane as context, Qt drops the
    // timer if the pane is destroyed first.
    QTimer::singleShot(renameDelayMs, this, [this, path] { setRenaming(item(path)); });
}

bool BrowserState::canMakeItemsHere() const
{
    const std::optional<QString> target = targetFolder();
    return target && takesNewItems(*target);
}

void BrowserState::newFolder()
{
    const std::optional<QString> target = targetFolder();
    if (!target)
        return;
    if (!takesNewItems(*target)) {
        Q_EMIT refused(trashTakesNoItems());
        return;
    }
    // The free name is the disk's to say: found on a worker, then the engine makes the folder.
    const QString folder = *target;
    auto freeName = QtConcurrent::run(diskQuestionPool(), [folder] {
        return itemName(uniqueDestination(folder, QStringLiteral("untitled folder"), false));
    });
    onFutureResult(this, freeName, [this, folder](const QString &name) {
        runAndSelect({FileOp::createFolder(folder, name)}, QStringLiteral("New Folder"), [this](const OpOutcome &outcome) {
            const QStringList results = outcome.resultPaths();
            if (results.isEmpty())
                return;
            // Reload comes before the rename, since the new folder has to be in the listing before
            // its name can be edited.
            reload(results.first());
            startRenameSoon(results.first());
        });
    });
}

void BrowserState::newTextFile()
{
    const std::optional<QString> target = targetFolder();
    if (!target)
        return;
    if (!takesNewItems(*target)) {
        Q_EMIT refused(trashTakesNoItems());
        return;
    }
    // One undoable operation of the engine, which picks the free name on its worker.
    runAndSelect({FileOp::createFile(*target, QStringLiteral("untitled.txt"))}, QStringLiteral("New File"),
                 [this](const OpOutcome &outcome) {
                     const QStringList results = outcome.resultPaths();
                     // No result path means that no file was made, so there is nothing to show or
                     // rename.
                     if (results.isEmpty()) {
                         beep();
                         return;
                     }
                     reload(results.first());
                     startRenameSoon(results.first());
                 });
}

void BrowserState::commitRename(const FileItem &renamed, const QString &name)
{
    // Editing ends first in every case, so an empty or unchanged name simply closes the editor
    // without touching the file.
    setRenaming(std::nullopt);
    if (name.isEmpty() || name == renamed.name)
        return;
    const QString original = QDir::cleanPath(renamed.path());
    runAndSelect({FileOp::rename(renamed.path(), name)}, QStringLiteral("Rename"), [this, original](const OpOutcome &outcome) {
        const QStringList results = outcome.resultPaths();
        if (results.isEmpty())
            return;
        const QString now = results.first();
        // A results listing holds a fixed list of paths, and a reload alone would keep the old
        // one. The entry is replaced in place, so its position and the title stay the same.
        if (m_location.isResults()) {
            QStringList paths = m_location.paths();
            for (QString &path : paths)
                if (QDir::cleanPath(path) == original)
                    path = now;
            setLocation(Location::results(m_location.title(), paths));
        }
        reload(now);
    });
}

void BrowserState::duplicateSelection()
{
    const QStringList paths = topmostPaths(selectedPaths());
    if (paths.isEmpty())
        return;
    QList<FileOp> ops;
    // Each item is copied into its own parent, so a selection spread over several folders gets
    // each duplicate beside its original.
    for (const QString &path : paths)
        ops.append(FileOp::copy(path, parentFolder(path)));
    runAndSelect(ops, QStringLiteral("Duplicate"), [this](const OpOutcome &outcome) {
        QSet<QString> selected;
        for (const QString &path : outcome.resultPaths())
            selected.insert(QDir::cleanPath(path));
        setSelection(selected);
    });
}

void BrowserState::trashSelection()
{
    const QStringList paths = topmostPaths(selectedPaths());
    if (paths.isEmpty())
        return;
    QList<FileOp> ops;
    for (const QString &path : paths)
        ops.append(FileOp::trash(path));
    // The count is that of the topmost paths, the number of operations really run, which can be
    // lower than the number of selected items.
    runAndSelect(ops, trashUndoLabel(int(paths.size())), {});
}

void BrowserState::toggleTag(const QString &tag)
{
    const QList<FileItem> items = selectedItems();
    if (items.isEmpty())
        return;
    // The tag comes off only if all selected items carry it. One item without it makes the command
    // an Add Tag.
    const bool everywhere = std::all_of(items.begin(), items.end(), [&](const FileItem &item) { return item.tags.contains(tag); });
    QList<FileOp> ops;
    for (const FileItem &item : items) {
        QStringList tags = item.tags;
        if (everywhere)
            tags.removeAll(tag);
        else
            tags.append(tag);
        ops.append(FileOp::setTags(item.path(), tags));
    }
    runAndSelect(ops, everywhere ? QStringLiteral("Remove Tag") : QStringLiteral("Add Tag"), {});
}

// Takes the first result as standing for all of them. It runs when the work has finished and
// compares with the folder shown at that moment, so a pane that has gone elsewhere isn't
// disturbed.
void BrowserState::reloadIfShowsParentOf(const QStringList &results)
{
    if (results.isEmpty() || !m_location.isFolder())
        return;
    const QString first = results.first();
    if (QDir::cleanPath(m_location.folderPath()) == parentFolder(first))
        reload(QDir::cleanPath(first));
}

void BrowserState::extractHere(const std::optional<QStringList> &paths)
{
    QStringList archives;
    // Paths that are given replace the selection, even when the list is empty. Items that aren't
    // archives are skipped, so a mixed selection extracts only its archives.
    for (const QString &path : paths ? *paths : selectedPaths())
        if (isArchivePath(path))
            archives.append(path);
    if (archives.isEmpty() || !handOffs().extract)
        return;
    onFutureResult(this, handOffs().extract(archives), [this](const QStringList &made) { reloadIfShowsParentOf(made); });
}

// Uses the same name test as extractHere, so the command is offered exactly when at least one
// selected item would be taken. No archive is opened for it.
bool BrowserState::canExtractSelection() const
{
    if (!handOffs().provides(PaneHandOffs::Slot::extract))
        return false;
    const QStringList paths = selectedPaths();
    return std::any_of(paths.begin(), paths.end(), [](const QString &path) { return isArchivePath(path); });
}

void BrowserState::convertSelection(const QStringList &paths, const QString &target)
{
    if (!handOffs().convert)
        return;
    onFutureResult(this, handOffs().convert(paths, target), [this](const QStringList &made) { reloadIfShowsParentOf(made); });
}

void BrowserState::combineIntoPDF(const QStringList &paths)
{
    if (!handOffs().combineIntoPDF)
        return;
    onFutureResult(this, handOffs().combineIntoPDF(paths), [this](const QStringList &made) { reloadIfShowsParentOf(made); });
}

void BrowserState::compressSelection()
{
    const QStringList paths = topmostPaths(selectedPaths());
    if (paths.isEmpty() || !handOffs().compress)
        return;
    handOffs().compress(paths);
}

void BrowserState::copyContents(const QString &path)
{
    // Copied, because it is called on a worker thread and must not depend on the pane. The
    // function installed in this slot therefore has to be callable off the main thread.
    const auto extract = handOffs().searchableText;
    if (!extract) {
        beep();
        return;
    }
    onFutureResult(this, QtConcurrent::run([extract, path] { return extract(path, 20000); }), [this](const std::optional<QString> &text) {
        // No text and empty text are treated alike: a beep, and the clipboard keeps what it had.
        if (text && !text->isEmpty()) {
            FileClipboard::writeText(*text);
            if (handOffs().playSound)
                handOffs().playSound(QStringLiteral("message"));
        } else {
            beep();
        }
    });
}

void BrowserState::showInFolder()
{
    QStringList items = selectedPaths();
    if (items.isEmpty() && m_location.isFolder())
        items = {m_location.folderPath()};
    if (handOffs().showInFolder)
        handOffs().showInFolder(items);
}

// A single selected plain folder is opened itself. A file, a package or a symbolic link gives the
// folder that holds it, and no selection or several items give the folder on show. A results
// listing with no single choice has no answer.
std::optional<QString> BrowserState::terminalFolder() const
{
    if (shownSelection().size() == 1) {
        const FileItem chosen = item(*shownSelection().begin());
        if (chosen.isDirectory && !chosen.isPackage && !chosen.isSymlink)
            return QDir::cleanPath(chosen.path());
        return parentFolder(chosen.path());
    }
    if (m_location.isFolder())
        return m_location.folderPath();
    return std::nullopt;
}

void BrowserState::openInTerminal()
{
    const std::optional<QString> folder = terminalFolder();
    if (!folder || !handOffs().openTerminal)
        return;
    if (!handOffs().openTerminal(*folder))
        beep(); // no terminal, or it could not start there
}
