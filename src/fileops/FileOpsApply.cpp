// One operation at a time, and one reversing step at a time: what the batch runner and
// undo call from their background tasks.
#include "fileops/FileOps.h"

#include "core/DebugTrace.h"
#include "platform/FileCopier.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/SymbolicLinks.h"
#include "platform/Tags.h"
#include "platform/Trash.h"

#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <sys/stat.h>

// Slashes are replaced before the ends are trimmed, so " a/b " becomes "a-b" and a lone "/"
// becomes "-" instead of nothing. A name made only of blanks comes out empty, which nameFault then
// reports.
QString FileOps::cleanName(const QString &name)
{
    QString clean = name;
    clean.replace(QLatin1Char('/'), QLatin1Char('-'));
    return clean.trimmed();
}

// Expects the result of cleanName, since a "/" is not looked for here. With NAME_MAX at 255, names
// of up to 85 UTF-16 units (85 * 3 = 255) skip the encoding. From 86 units on the encoded size
// decides: 200 units that encode to 200 bytes pass, 100 units that encode to 300 bytes do not.
std::optional<FileOps::NameFault> FileOps::nameFault(const QString &clean)
{
    if (clean.isEmpty())
        return NameFault::empty;
    if (clean == QLatin1String(".") || clean == QLatin1String(".."))
        return NameFault::reserved;
    if (clean.contains(QChar(0)))
        return NameFault::nulCharacter;
    // A UTF-16 unit takes at most three bytes (a pair four): short names need no encoding.
    if (clean.size() * 3 > NAME_MAX && FileNames::toKernel(clean).size() > NAME_MAX)
        return NameFault::tooLong;
    return std::nullopt;
}

namespace {

FileOpError errorOf(const SystemError &error)
{
    return {error.message, error.code};
}

FileOpError noLongerExists(const QString &item)
{
    return {FileNames::shown(itemName(item)) + QStringLiteral(" no longer exists"), ENOENT};
}

// The copier's notes on what a disk could not keep go to the developer trace.
CopyOptions tracedCopy()
{
    CopyOptions options;
    options.trace = [](const QString &line) { debugTrace(line); };
    return options;
}


// A cleaned name that would reach another folder or that no file system takes; `what` is
// "folder name", "file name" or "name" for an empty one.
std::optional<FileOpError> refusedName(const QString &clean, const QString &what)
{
    const std::optional<FileOps::NameFault> fault = FileOps::nameFault(clean);
    if (!fault)
        return std::nullopt;
    switch (*fault) {
    case FileOps::NameFault::empty: return FileOpError{QStringLiteral("Empty ") + what, EINVAL};
    case FileOps::NameFault::reserved: return FileOpError{QStringLiteral("The names . and .. are reserved"), EINVAL};
    case FileOps::NameFault::nulCharacter: return FileOpError{QStringLiteral("A name can't contain a NUL character"), EINVAL};
    case FileOps::NameFault::tooLong:
        return FileOpError{QStringLiteral("The name is too long (at most 255 bytes)"), ENAMETOOLONG};
    }
    // Each of the four faults returns inside the switch, so only a value outside the enum gets
    // here.
    return std::nullopt;
}

// lstat does not follow a link at the end of the path, so a link to a folder counts as no
// directory, and neither does an item whose lstat fails.
bool isRealDirectory(const QString &path)
{
    struct stat st;
    return ::lstat(FileNames::toKernel(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Asks whether `folder` lies in `item`, not the reverse. Links are resolved on both sides first:
// if /a/link points to /a/photos/2020, a move of /a/photos to /a/link is recognised as a move into
// itself.
bool isInsideOrSame(const QString &folder, const QString &item)
{
    const QString resolvedItem = resolveLinks(item);
    const QString resolvedFolder = resolveLinks(folder);
    return isPathInside(resolvedFolder, resolvedItem);
}

// Moves `from` to `to` without replacing anything. When both names reach one object (a
// case-only rename on a case-insensitive file system, where RENAME_NOREPLACE would see
// the item itself at the destination), it goes through a temporary name.
SystemError moveWithoutReplacing(const QString &from, const QString &to)
{
    if (from == to || !isCaseOnlyRename(from, to))
        return FileCopier::moveItem(from, to, tracedCopy());
    QString name = itemName(from);
    // The toUpper covers the whole string, so the temporary name begins with .VELTO-RENAME- and
    // eight random hex digits, padded with zeros.
    const QString prefix = QStringLiteral(".velto-rename-%1-")
                               .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                               .toUpper();
    // The prefix takes 23 bytes, which leaves 232 of the 255 for the item's own name, so a longer
    // one loses units from its end. Only the temporary name is shortened; `to` is used in full.
    while (FileNames::toKernel(prefix + name).size() > NAME_MAX)
        name.chop(1);
    // The temporary name is in the item's own folder, so the first rename never leaves that
    // folder.
    const QString temporary = childPath(parentFolder(from), prefix + name);
    if (const int code = FileSystem::renameNoReplace(from, temporary))
        return FileSystem::errorFor(code, from, QStringLiteral("renamed"));
    // By now the item sits under its temporary name. If the second rename is refused, the old name
    // is tried again before returning, and the error reported is that of the refused rename, not
    // of the way back.
    if (const int code = FileSystem::renameNoReplace(temporary, to)) {
        FileSystem::renameNoReplace(temporary, from);
        return FileSystem::errorForNewName(code, from, to, QStringLiteral("renamed"));
    }
    return {};
}

// Leaves path and step unset, so a failed operation offers nothing to undo.
FileOps::Applied failed(FileOpError error)
{
    FileOps::Applied applied;
    applied.error = std::move(error);
    return applied;
}

FileOps::Applied createFolder(const QString &parent, const QString &name)
{
    const QString clean = FileOps::cleanName(name);
    if (std::optional<FileOpError> refused = refusedName(clean, QStringLiteral("folder name")))
        return failed(*refused);
    const QString existing = childPath(parent, clean);
    struct stat st;
    // A folder already there counts as success but gets no undo step, because undo must not remove
    // a folder this operation did not make. stat follows links, so a link to a folder is accepted
    // too. A file with that name does not match and goes on to the search for a free name.
    if (::stat(FileNames::toKernel(existing).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return {existing, std::nullopt, std::nullopt};
    const PlacedItem placed = placeAtFreeName(parent, clean, false, [](const QString &candidate) {
        return FileSystem::makeFolder(candidate);
    });
    if (placed.error.failed())
        return failed(errorOf(placed.error));
    // The manifest is taken right after creation and from placed.path, which can differ from the
    // name asked for. Undo compares against it, so a folder that has been filled since is left
    // alone.
    return {placed.path, UndoStep::removeIfUnchanged(placed.path, FileOps::treeManifest(placed.path)), std::nullopt};
}

FileOps::Applied createFile(const QString &parent, const QString &name)
{
    const QString clean = FileOps::cleanName(name);
    if (std::optional<FileOpError> refused = refusedName(clean, QStringLiteral("file name")))
        return failed(*refused);
    // Unlike createFolder, there is no early success for an existing item: a new file is always
    // made or an error returned.
    const PlacedItem placed = placeAtFreeName(parent, clean, false, [](const QString &candidate) {
        return FileSystem::createFile(candidate);
    });
    if (placed.error.failed())
        return failed(errorOf(placed.error));
    return {placed.path, UndoStep::removeIfUnchanged(placed.path, FileOps::treeManifest(placed.path)), std::nullopt};
}

FileOps::Applied rename(const QString &item, const QString &newName)
{
    const QString clean = FileOps::cleanName(newName);
    if (std::optional<FileOpError> refused = refusedName(clean, QStringLiteral("name")))
        return failed(*refused);
    // Giving an item the name it already has changes nothing, so it succeeds without an undo step,
    // but only while the item is there.
    if (clean == itemName(item)) {
        if (!existsOnDisk(item))
            return failed(noLongerExists(item));
        return {item, std::nullopt, std::nullopt};
    }
    const QString folder = parentFolder(item);
    const QString destination = childPath(folder, clean);
    // The target is a parameter so that the same call serves the first attempt and the candidates
    // placeAtFreeName tries later.
    auto renameTo = [&](const QString &target) {
        const int code = FileSystem::renameNoReplace(item, target);
        return code ? FileSystem::errorForNewName(code, item, target, QStringLiteral("renamed")) : SystemError();
    };
    // The rename is tried first: a batch of thousands pays one system call per item, and the
    // refusal says whether the item is gone or the name taken.
    SystemError error = renameTo(destination);
    QString placedAt = destination;
    if (error.code == ENOENT && !existsOnDisk(item))
        return failed(noLongerExists(item));
    // A taken name has two causes. On a case-insensitive disk, readme.txt to README.txt meets the
    // item itself and needs the detour through a temporary name; placedAt then stays the
    // destination. Otherwise another item has the name, and placedAt becomes the free name that
    // was found.
    if (error.code == EEXIST) {
        if (isCaseOnlyRename(item, destination)) {
            // The destination is the item itself under another letter case.
            error = moveWithoutReplacing(item, destination);
        } else {
            const PlacedItem placed = placeAtFreeName(folder, clean, false, renameTo);
            error = placed.error;
            placedAt = placed.path;
        }
    }
    if (error.failed())
        return failed(errorOf(error));
    // The identity is read at the new place, after the rename, for moveBack to compare. If it
    // cannot be read, the step carries none and moveBack skips that comparison.
    return {placedAt, UndoStep::moveBack(placedAt, item, FileOps::fileIdentity(placedAt)), std::nullopt};
}

FileOps::Applied moveOrCopy(const FileOp &op)
{
    const bool copying = op.kind == FileOp::Kind::copy;
    const QString &item = op.path;
    if (!existsOnDisk(item))
        return failed(noLongerExists(item));
    // Compares path texts without resolving links. A move into the item's own folder is done
    // already and returns without an undo step; a copy there continues, and placeAtFreeName is
    // told of it through its third argument.
    const bool sameFolder = standardizedPath(op.toFolder) == parentFolder(item);
    if (!copying && sameFolder)
        return {item, std::nullopt, std::nullopt};
    // Has to come before ensureFolder, which would otherwise create missing folders inside the
    // item before the refusal. A link to a folder is not tested, since it is not a real directory.
    if (isRealDirectory(item) && isInsideOrSame(op.toFolder, item))
        return failed({copying ? QStringLiteral("Can't copy a folder into itself") : QStringLiteral("Can't move a folder into itself"),
                       EINVAL});
    if (std::optional<FileOpError> error = FileOps::ensureFolder(op.toFolder))
        return failed(*error);
    const PlacedItem placed =
        placeAtFreeName(op.toFolder, itemName(item), copying && sameFolder, [&](const QString &candidate) {
            return copying ? FileCopier::copyItem(item, candidate, tracedCopy())
                           : FileCopier::moveItem(item, candidate, tracedCopy());
        });
    if (placed.error.failed())
        return failed(errorOf(placed.error));
    // A copy leaves the source in place, so its undo removes the copy if it is unchanged; a move's
    // undo brings the item back.
    if (copying)
        return {placed.path, UndoStep::removeIfUnchanged(placed.path, FileOps::treeManifest(placed.path)), std::nullopt};
    return {placed.path, UndoStep::moveBack(placed.path, item, FileOps::fileIdentity(placed.path)), std::nullopt};
}

FileOps::Applied trash(const QString &item)
{
    const Trash::Result result = Trash::moveToTrash(item);
    if (result.error.failed())
        return failed(errorOf(result.error));
    // The item was trashed but its place is unknown: the result has no error, no path and no undo
    // step.
    if (result.trashedPath.isEmpty())
        return {};
    return {result.trashedPath, UndoStep::moveBack(result.trashedPath, item, FileOps::fileIdentity(result.trashedPath)), std::nullopt};
}

FileOps::Applied writeTags(const FileOp &op)
{
    // Undo puts back the attribute exactly as it was, whatever wrote it.
    const std::optional<QByteArray> before = Tags::readAttribute(op.path);
    // setTags replaces the list, while addTags puts the new tags behind those parsed from the
    // attribute; a missing attribute is parsed as empty bytes.
    const QStringList tags = normalizeTags(op.kind == FileOp::Kind::setTags ? op.tags
                                                                          : Tags::parse(before.value_or(QByteArray())) + op.tags);
    const QString error = Tags::write(op.path, tags);
    // Tags::write returns only a text, so the code is worked out afterwards: ENOENT if the item is
    // gone, else EIO.
    if (!error.isEmpty())
        return failed({error, existsOnDisk(op.path) ? EIO : ENOENT});
    return {op.path, UndoStep::restoreTags(op.path, before), std::nullopt};
}

std::optional<FileOpError> moveBack(const QString &current, const QString &original,
                                    const std::optional<FileIdentity> &identity)
{
    // The checks down to the Trash record only read, and they come before ensureFolder, so an undo
    // refused by one of them has created no folders and moved nothing.
    const std::optional<FileIdentity> now = FileOps::fileIdentity(current);
    if (!now)
        return FileOpError{FileNames::shown(itemName(current)) + QStringLiteral(" is gone, can't put it back"), ENOENT};
    // Whatever has the name now may be another item than the one Velto moved there.
    if (identity && (now->device != identity->device || now->inode != identity->inode))
        return FileOpError{FileNames::shown(itemName(current)) + QStringLiteral(" was replaced after Velto moved it there, so it was left alone"),
                           EEXIST};
    const FileOpError occupied{QStringLiteral("Something already exists at ") + FileNames::shown(original), EEXIST};
    // After a case-only rename on a case-insensitive disk, the original name still reaches the
    // item itself, which must not count as occupied.
    if (existsOnDisk(original) && !isCaseOnlyRename(current, original))
        return occupied;
    // Out of the Trash only the item whose record names this place: after the Trash was
    // emptied, another item may have been given the same name there.
    const QString recorded = Trash::recordedOriginal(current);
    // An empty record skips this test. The record may hold the original path as written or with
    // its links resolved, so either form is accepted.
    if (!recorded.isEmpty() && recorded != standardizedPath(original) && recorded != resolveLinks(original))
        return FileOpError{FileNames::shown(itemName(current)) + QStringLiteral(" in the Trash is another item now, so it was left there"),
                           EEXIST};
    // The original folder may have been removed since, so it is created again, with its parents,
    // before the move.
    if (std::optional<FileOpError> error = FileOps::ensureFolder(parentFolder(original)))
        return error;
    // A refused move back has no fallback: the error stands.
    const SystemError error = moveWithoutReplacing(current, original);
    // Something can take the original name between the check above and the move. The move does not
    // replace it, and the same message is returned.
    if (error.code == EEXIST)
        return occupied;
    if (error.failed())
        return errorOf(error);
    // Out of the Trash: its record goes too, so other trash tools stay consistent.
    Trash::forgetInfo(current);
    return std::nullopt;
}

// Undoing a creation puts the item in the Trash instead of deleting it. The callers test that the
// item exists before they get here.
std::optional<FileOpError> moveToTrashIfThere(const QString &item)
{
    const Trash::Result result = Trash::moveToTrash(item);
    if (result.error.failed())
        return errorOf(result.error);
    return std::nullopt;
}

} // namespace

FileOps::Applied FileOps::apply(const FileOp &given)
{
    FileOp op = given;
    op.path = standardizedPath(op.path);
    if (!op.toFolder.isEmpty())
        op.toFolder = standardizedPath(op.toFolder);
    // For createFolder and createFile the path is the parent folder and the name is the new
    // item's; for the other kinds the path is the item itself.
    switch (op.kind) {
    case FileOp::Kind::createFolder: return createFolder(op.path, op.name);
    case FileOp::Kind::rename: return rename(op.path, op.name);
    case FileOp::Kind::move:
    case FileOp::Kind::copy: return moveOrCopy(op);
    case FileOp::Kind::trash: return trash(op.path);
    case FileOp::Kind::setTags:
    case FileOp::Kind::addTags: return writeTags(op);
    case FileOp::Kind::createFile: return createFile(op.path, op.name);
    }
    return {};
}

std::optional<FileOpError> FileOps::undoStep(const UndoStep &step)
{
    switch (step.kind) {
    case UndoStep::Kind::moveBack: return moveBack(step.path, step.original, step.identity);
    case UndoStep::Kind::removeCreated:
        // A created item that is already gone counts as undone, here and in the next case, whereas
        // moveBack reports a missing item as an error.
        if (!existsOnDisk(step.path))
            return std::nullopt;
        return moveToTrashIfThere(step.path);
    case UndoStep::Kind::removeIfUnchanged:
        if (!fileIdentity(step.path))
            return std::nullopt;
        // The tree is read anew and compared as a whole, so one file added to a new folder keeps
        // the entire folder in place. Code 0 is given because no system call failed.
        if (treeManifest(step.path) != step.manifest)
            return FileOpError{FileNames::shown(itemName(step.path)) + QStringLiteral(" changed after Velto made it, so it was left alone"), 0};
        return moveToTrashIfThere(step.path);
    case UndoStep::Kind::restoreTags: {
        const QString error = Tags::writeAttribute(step.path, step.tags);
        if (!error.isEmpty())
            return FileOpError{error, EIO};
        return std::nullopt;
    }
    }
    return std::nullopt;
}

FileOps::UndoneSteps FileOps::undoSteps(const QList<UndoStep> &steps)
{
    UndoneSteps result;
    // Later steps can rest on earlier ones: after a is renamed to b and b is moved to another
    // folder, the move has to be reversed first, or b is not where the rename's step looks for it.
    for (qsizetype i = steps.size() - 1; i >= 0; --i) {
        if (std::optional<FileOpError> error = undoStep(steps.at(i))) {
            result.messages.append(error->description());
            // With five steps and a failure at index 2, steps 4 and 3 are already reversed and
            // mid(0, 3) keeps 0, 1 and 2, so the failed step is the last one left and comes first
            // if the rest is undone again.
            result.remaining = steps.mid(0, i + 1);
            break;
        }
    }
    return result;
}
