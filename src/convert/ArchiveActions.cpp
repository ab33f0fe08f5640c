/*
 * Extracts and compresses archives as background actions, each building its output under a staging
 * name and renaming it into place only when complete. Extraction tries libarchive first and then
 * the installed tools, emptying the staging folder between attempts; disk images go to 7-Zip
 * alone. Compression runs zip once per parent folder, or once over gathered copies when names
 * clash. Both run inside ActionRunner, which records what was made as one undo group, and failures
 * come back as text for the engine's last error.
 */
#include "convert/ArchiveActions.h"

#include "convert/ActionRunner.h"
#include "convert/ArchiveReader.h"
#include "convert/ConvertTools.h"
#include "core/CancellationFlag.h"
#include "fileops/FileOps.h"
#include "platform/FileCopier.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/ProcessRunner.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ArchiveActions {
namespace {

QString shown(const QString &path)
{
    return FileNames::shown(QFileInfo(path).fileName());
}

// The entries of a folder by their exact names ("." and ".." left out); none when unreadable.
std::optional<QStringList> entriesOf(const QString &folder)
{
    // O_DIRECTORY makes the open fail for anything that isn't a folder, which then reads as
    // nullopt and not as an empty list.
    const int fd = ::open(FileNames::toKernel(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::vector<QByteArray> names;
    const int code = FileSystem::readNames(fd, names);
    ::close(fd);
    if (code != 0)
        return std::nullopt;
    QStringList list;
    for (const QByteArray &name : names)
        list.append(FileNames::fromKernel(name));
    return list;
}

// Removes the contents and keeps the folder itself, so the next unpacker can write to the same
// path.
void emptyFolder(const QString &folder)
{
    for (const QString &name : entriesOf(folder).value_or(QStringList()))
        FileSystem::removeTree(folder + u'/' + name);
}

// 0777 less the process's umask.
mode_t ordinaryFolderMode()
{
    return mode_t(0777 & ~ArchiveReader::creationMask());
}

QString lowerSuffix(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at the very start is part of the name: ".profile" has no suffix, while "A.TAR.GZ"
    // gives "gz".
    return dot > 0 ? name.mid(dot + 1).toLower() : QString();
}

// What a tool unpacked must be as safe as what libarchive unpacks: no devices, FIFOs,
// sockets or set-id bits anywhere below, and no mode the umask takes away (a tool may
// restore an archive's 0777).
std::optional<FileOpError> checkUnpackedTree(const QString &folder)
{
    const mode_t mask = ArchiveReader::creationMask();
    // A list of folders still to visit takes the place of recursion, so a deeply nested archive
    // can't exhaust the call stack.
    QStringList pending{folder};
    while (!pending.isEmpty()) {
        const QString current = pending.takeLast();
        for (const QString &name : entriesOf(current).value_or(QStringList())) {
            const QString path = current + u'/' + name;
            struct stat info;
            if (::lstat(FileNames::toKernel(path).constData(), &info) != 0)
                continue;
            if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode) && !S_ISLNK(info.st_mode))
                return FileOpError{QStringLiteral("it holds a device, FIFO or socket (\u201C%1\u201D)").arg(FileNames::shown(name))};
            if (!S_ISLNK(info.st_mode) && (info.st_mode & (S_ISUID | S_ISGID)))
                return FileOpError{QStringLiteral("it holds a program that would run with other rights (\u201C%1\u201D)")
                                       .arg(FileNames::shown(name))};
            // With a umask of 022, a mode of 0777 becomes 0755. Links are left out because
            // fchmodat with no flags would change the file they point to.
            if (!S_ISLNK(info.st_mode) && (info.st_mode & mask))
                ::fchmodat(AT_FDCWD, FileNames::toKernel(path).constData(), info.st_mode & 07777 & ~mask, 0);
            // The type comes from lstat, so a link to a folder isn't entered and the walk stays
            // below `folder`.
            if (S_ISDIR(info.st_mode))
                pending.append(path);
        }
    }
    return std::nullopt;
}

// The tree is checked only after the tool reports success; on failure the caller throws the
// contents away.
std::optional<FileOpError> runUnpacker(const QString &program, const QStringList &arguments, const QString &folder,
                                       const CancellationFlag *cancel)
{
    if (std::optional<FileOpError> failed = ConvertTools::runTool(program, arguments, cancel))
        return failed;
    return checkUnpackedTree(folder);
}

// The top-level links of a disk image and where they point, as 7-Zip lists them.
QMap<QString, QString> topLevelLinks(const QString &sevenZip, const QString &image, const CancellationFlag *cancel)
{
    QTemporaryDir work;
    const QString listing = work.filePath(QStringLiteral("list"));
    QMap<QString, QString> links;
    const ConvertTools::ToolPath input(image);
    // runTool returns an error or nothing, so a true value here means the listing failed. The
    // empty map then only means that no link is skipped for its target.
    if (ConvertTools::runTool(sevenZip, {"l", "-slt", "-ba", "--", input.path()}, cancel, listing))
        return links;
    QFile file(listing);
    if (!file.open(QIODevice::ReadOnly))
        return links;
    // Each link line belongs to the last "Path = " line above it, so the path is carried from line
    // to line. A path with a slash lies deeper than the top level and is passed over.
    QString path;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("Path = "))
            path = FileNames::fromKernel(line.mid(7)); // as entriesOf names the same items
        else if (line.startsWith("Symbolic Link = ") && !path.contains(u'/'))
            links.insert(path, FileNames::fromKernel(line.mid(16)));
    }
    return links;
}

// The line under Compress in the activity log: "Photos → Photos.zip", "3 items → Archive.zip".
QString compressDetail(const QStringList &topmost, const QString &archive)
{
    const QString what = topmost.size() == 1 ? shown(topmost.first()) : QString::number(topmost.size()) + QStringLiteral(" items");
    return what + QStringLiteral(" \u2192 ") + shown(archive);
}

} // namespace

QString baseName(const QString &archive)
{
    const QString name = QFileInfo(archive).fileName();
    // Takes off one suffix and then a ".tar" left before it: "Photos.tar.gz" becomes "Photos.tar",
    // then "Photos". A name whose only dot comes first, such as ".zip", stays whole.
    const qsizetype dot = name.lastIndexOf(u'.');
    QString base = dot > 0 ? name.left(dot) : name;
    if (base.toLower().endsWith(QLatin1String(".tar")))
        base.chop(4);
    return base;
}

std::optional<FileOpError> extractDiskImage(const QString &image, const QString &folder, const CancellationFlag *cancel)
{
    // The path ConvertTools knows comes first; a tool named 7zz is looked up only when there is
    // none.
    const QString sevenZip = ConvertTools::sevenZipPath().isEmpty() ? findTool(QStringLiteral("7zz"))
                                                                   : ConvertTools::sevenZipPath();
    if (sevenZip.isEmpty())
        return FileOpError{QStringLiteral("disk images need 7-Zip (install 7zip)")};
    // The image's file system is unpacked beside the staging folder's contents, then its
    // top level is sorted; this private folder stands where the image would be mounted.
    const QString unpacked = folder + QStringLiteral("/.velto-dmg-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
    if (const SystemError made = FileSystem::makeFolder(unpacked, 0700); made.failed())
        return FileOpError{made.message, made.code};
    const ConvertTools::ToolPath input(image);
    const ConvertTools::ToolPath output(unpacked);
    // Unpacking into the private folder means the tree is checked before anything moves up into
    // `folder`.
    std::optional<FileOpError> failed = runUnpacker(
        sevenZip, {"x", "-y", "-bd", "-snl", QStringLiteral("-o") + output.path(), "--", input.path()}, unpacked, cancel);
    if (!failed) {
        const QMap<QString, QString> links = topLevelLinks(sevenZip, image, cancel);
        // Housekeeping of the volume; lost+found is the Linux file systems' own.
        static const QSet<QString> skipped{".Trashes", ".fseventsd", ".Spotlight-V100", ".DS_Store", ".background",
                                           ".VolumeIcon.icns", ".DocumentRevisions-V100", ".TemporaryItems",
                                           "lost+found"};
        for (const QString &name : entriesOf(unpacked).value_or(QStringList())) {
            // Drops the volume's shortcut to the Applications folder, which is recognised by its
            // target and not by its name.
            if (skipped.contains(name) || links.value(name).startsWith(QLatin1String("/Applications")))
                continue;
            // Both paths are below `folder`, so this is a plain rename. A name already taken ends
            // the loop with an error, and items moved earlier stay in `folder` for the caller to
            // remove.
            const int code = FileSystem::renameNoReplace(unpacked + u'/' + name, folder + u'/' + name);
            if (code != 0) {
                failed = FileOpError{FileSystem::errorFor(code, folder + u'/' + name, QStringLiteral("copied")).message, code};
                break;
            }
        }
    }
    // Runs after success and failure alike; after success it takes the skipped housekeeping items
    // with it.
    FileSystem::removeTree(unpacked);
    return failed;
}

// Tries the extractors in order until one succeeds, which leaves its output in `folder`. After a
// failed one the folder is emptied, so partial output of one tool doesn't mix with that of the
// next.
std::optional<FileOpError> extractWorker(const QString &archive, const QString &folder, const CancellationFlag *cancel)
{
    const QString name = QFileInfo(archive).fileName();
    const QString extension = lowerSuffix(name);
    if (extension == QLatin1String("dmg"))
        return extractDiskImage(archive, folder, cancel);

    using Extractor = std::function<std::optional<FileOpError>()>;
    QList<Extractor> extractors;
    extractors.append([&] { return ArchiveReader::extract(archive, folder, {}, cancel); });
    static const QStringList compressed{"gz", "z", "bz2", "xz"};
    // "notes.txt.gz" is a single file, as "txt" comes before "gz"; "site.tar.gz" is not, since the
    // tar inside holds entries of its own.
    const bool singleFile = compressed.contains(extension)
        && lowerSuffix(name.left(name.size() - extension.size() - 1)) != QLatin1String("tar");
    if (singleFile) {
        extractors.append([&] {
            QString output = name.left(name.size() - extension.size() - 1);
            if (output.isEmpty())
                output = QStringLiteral("file");
            return ArchiveReader::decompress(archive, folder + u'/' + output, {}, cancel);
        });
    }
    const ConvertTools::ToolPath input(archive);
    const ConvertTools::ToolPath output(folder);
    if (const QString unar = ConvertTools::unarPath(); !unar.isEmpty()) {
        // `unar` is captured by value because it goes out of scope with this if, before the loop
        // below calls the lambda. The other captures are locals or parameters of the whole
        // function.
        extractors.append([&, unar] {
            return runUnpacker(unar, {"-q", "-f", "-D", "-o", output.path(), "--", input.path()}, folder, cancel);
        });
    }
    if (const QString sevenZip = ConvertTools::sevenZipPath(); !sevenZip.isEmpty()) {
        extractors.append([&, sevenZip] {
            return runUnpacker(sevenZip, {"x", "-y", "-bd", QStringLiteral("-o") + output.path(), "--", input.path()}, folder,
                               cancel);
        });
    }

    std::optional<FileOpError> first;
    for (const Extractor &extractor : std::as_const(extractors)) {
        const std::optional<FileOpError> failed = extractor();
        if (!failed)
            return std::nullopt;
        // The first failure is the one reported, and it comes from ArchiveReader, the first
        // extractor in the list.
        if (!first)
            first = failed;
        emptyFolder(folder);
        // Cancellation and a refusal by ArchiveReader are final: the archive isn't handed to
        // another tool after either.
        if (failed->code == ECANCELED || failed->code == ArchiveReader::refusedCode || (cancel && cancel->isCancelled()))
            return failed;
        // Read and found empty: no other tool finds more. A single compressed file of zeros
        // is still that file, so its decompressor (next in line) gets its turn.
        if (failed->code == ArchiveReader::emptyCode && !singleFile)
            return failed;
    }
    // Reached only when every extractor has failed. The password test looks for words in the first
    // message, so it depends on how that message is phrased.
    const QString text = first ? first->message : QStringLiteral("unknown format");
    for (const char *word : {"passphrase", "password", "encrypt"}) {
        if (text.contains(QLatin1String(word), Qt::CaseInsensitive))
            return FileOpError{QStringLiteral("it is password protected")};
    }
    if (ConvertTools::unarPath().isEmpty() && ConvertTools::sevenZipPath().isEmpty())
        return FileOpError{text + QStringLiteral(" (installing unar or 7-Zip adds more formats)")};
    return FileOpError{text};
}

QFuture<QStringList> extract(FileOps &ops, const QStringList &archives)
{
    // Set before the worker starts, so the engine shows as busy while the action still waits for a
    // pool thread.
    ops.setBusy(QStringLiteral("Extracting"));
    return ActionRunner::start(ops, [archives](const ActionRunner::Busy &busy, const CancellationFlag &cancel) {
        ActionRunner::Result result;
        result.undoLabel = QStringLiteral("Extract");
        QStringList failures;
        // One bad archive doesn't stop the others: its message joins `failures`, the loop goes on,
        // and the archives that worked still get their undo steps.
        for (qsizetype i = 0; i < archives.size(); ++i) {
            if (cancel.isCancelled())
                break;
            const QString &archive = archives.at(i);
            const QString folder = QFileInfo(archive).path();
            auto fail = [&](const FileOpError &error) { failures.append(shown(archive) + QStringLiteral(": ") + error.message); };
            // Staging lies in the archive's own folder so that the last step can be a rename,
            // which can't cross file systems.
            const QString staging = folder + QStringLiteral("/.velto-extract-")
                + QUuid::createUuid().toString(QUuid::WithoutBraces).left(6).toUpper();
            if (const SystemError made = FileSystem::makeFolder(staging, 0700); made.failed()) {
                fail(FileOpError{made.message, made.code});
                continue;
            }
            busy(archives.size() == 1 ? QStringLiteral("Extracting ") + shown(archive)
                                      : QStringLiteral("Extracting %1 of %2").arg(i + 1).arg(archives.size()));
            if (const std::optional<FileOpError> failed = extractWorker(archive, staging, &cancel)) {
                FileSystem::removeTree(staging);
                // A failure caused by cancelling isn't reported; the loop's next test then ends
                // the action.
                if (!cancel.isCancelled())
                    fail(*failed);
                continue;
            }
            const std::optional<QStringList> entries = entriesOf(staging);
            if (!entries) {
                FileSystem::removeTree(staging);
                fail(FileOpError{QStringLiteral("couldn't read what was unpacked")});
                continue;
            }
            QStringList content = *entries;
            // The macOS extras don't count as content, so an archive of "Photos" and "__MACOSX" is
            // treated as holding one item.
            content.removeAll(QStringLiteral("__MACOSX"));
            content.removeAll(QStringLiteral(".DS_Store"));
            if (content.isEmpty()) {
                // Whatever unpacked it, nothing came out: that is said, not placed as an empty folder.
                FileSystem::removeTree(staging);
                fail(FileOpError{QStringLiteral("the archive is empty"), ArchiveReader::emptyCode});
                continue;
            }
            ActionRunner::Placed placed;
            // A single item is placed directly under its own name. Several stay together in a
            // folder named after the archive: "Trip.zip" with two pictures gives a folder "Trip".
            if (content.size() == 1) {
                placed = ActionRunner::place(staging + u'/' + content.first(), folder, content.first());
                // Only the item inside was moved, so the staging folder goes in either case. In
                // the other branch the folder itself becomes the result and is removed only on
                // failure.
                FileSystem::removeTree(staging);
            } else {
                FileSystem::removeTree(staging + QStringLiteral("/__MACOSX"));
                // The staging folder was private while it filled; as the result it is an ordinary folder.
                ::chmod(FileNames::toKernel(staging).constData(), ordinaryFolderMode());
                placed = ActionRunner::place(staging, folder, baseName(archive));
                if (placed.error)
                    FileSystem::removeTree(staging);
            }
            if (placed.error) {
                fail(*placed.error);
                continue;
            }
            result.made.append(placed.path);
            result.steps.append(*placed.step);
        }
        if (!failures.isEmpty())
            result.error = QStringLiteral("Couldn't extract ") + failures.join(u'\n');
        return result;
    });
}

QFuture<QStringList> compress(FileOps &ops, const QStringList &items)
{
    // An item inside another dropped folder is left out, as the folder already brings it in. The
    // empty case returns before setBusy because no action would follow to clear the busy text.
    const QStringList topmost = topmostPaths(items);
    if (topmost.isEmpty())
        return QtFuture::makeReadyFuture(QStringList());
    ops.setBusy(QStringLiteral("Compressing"));
    return ActionRunner::start(ops, [topmost](const ActionRunner::Busy &, const CancellationFlag &cancel) {
        ActionRunner::Result result;
        result.undoLabel = QStringLiteral("Compress");
        // The archive lands beside the first item, also when the others come from different
        // folders.
        const QString folder = QFileInfo(topmost.first()).path();
        const QString zip = findTool(QStringLiteral("zip"));
        auto failed = [&result](const QString &why) {
            result.error = QStringLiteral("Compress failed: ") + why;
            return result;
        };
        if (zip.isEmpty())
            return failed(QStringLiteral("zip is not installed"));
        const QString staging = ConvertTools::stagingPath(topmost.first(), QStringLiteral("zip"));
        const ConvertTools::ToolPath archive(staging);
        // One zip run per parent folder, in path order, each adding "./name" entries read in
        // place by their exact bytes: no wildcards (-nw), links stored as links (-y), and
        // every name must be found and read (-MM), else zip fails instead of leaving it out.
        auto addFolder = [&](const QString &parent, const QStringList &names) -> std::optional<FileOpError> {
            // Each call names the same archive, and zip adds to one that exists, so several runs
            // build up a single file.
            QStringList arguments{"-r", "-y", "-q", "-nw", "-MM", archive.path(), "--"};
            // The "./" keeps a name such as "-r.txt" from being read as an option.
            for (const QString &name : names)
                arguments.append(QStringLiteral("./") + name);
            const ConvertTools::ToolPath workingFolder(parent);
            // zip says what went wrong on its standard output.
            QTemporaryDir work;
            ConvertTools::Run run;
            run.program = zip;
            run.arguments = arguments;
            run.workingFolder = workingFolder.path();
            if (work.isValid())
                run.outputFile = work.filePath(QStringLiteral("said"));
            std::optional<FileOpError> failure = ConvertTools::runTool(run, &cancel);
            // The tool's own wording replaces the general message, except after a cancel, whose
            // code and message stay as they are.
            if (failure && failure->code != ECANCELED && !run.outputFile.isEmpty()) {
                QFile said(run.outputFile);
                if (said.open(QIODevice::ReadOnly)) {
                    // Reads at most 65536 bytes. The prefix is 11 characters long, and the last
                    // matching line wins.
                    for (const QByteArray &line : said.read(1 << 16).split('\n')) {
                        if (line.startsWith("zip error: "))
                            failure->message = FileNames::shown(FileNames::fromKernel(line.mid(11).trimmed()));
                    }
                }
            }
            return failure;
        };
        QMap<QString, QStringList> byFolder;
        QSet<QString> names;
        for (const QString &item : topmost) {
            byFolder[QFileInfo(item).path()].append(QFileInfo(item).fileName());
            names.insert(QFileInfo(item).fileName());
        }
        std::optional<FileOpError> error;
        // "/a/x.txt" and "/b/x.txt" are two items but one distinct name. Both would be stored as
        // "./x.txt", so such a set takes the copying branch.
        if (names.size() == topmost.size()) {
            for (auto it = byFolder.cbegin(); it != byFolder.cend() && !error; ++it)
                error = addFolder(it.key(), it.value());
        } else {
            // Names clash: copies under free names in a private folder, archived from there.
            QTemporaryDir gathering(QDir::tempPath() + QStringLiteral("/velto-zip-XXXXXX"));
            if (!gathering.isValid())
                return failed(QStringLiteral("couldn't make a temporary folder"));
            QStringList gathered;
            for (const QString &item : topmost) {
                const PlacedItem copy = placeAtFreeName(gathering.path(), QFileInfo(item).fileName(), false,
                                                        [&](const QString &to) {
                                                            CopyOptions options;
                                                            // Polled by the copier, so cancelling can end a long
                                                            // copy and not only the zip run after it.
                                                            options.isCancelled = [&] { return cancel.isCancelled(); };
                                                            return FileCopier::copyItem(item, to, options);
                                                        });
                if (copy.error.failed()) {
                    error = FileOpError{copy.error.message, copy.error.code};
                    break;
                }
                // The name the copy received is recorded, as it may differ from the item's own.
                gathered.append(QFileInfo(copy.path).fileName());
            }
            // Must run inside this block: `gathering` deletes its folder, copies included, when it
            // goes out of scope.
            if (!error)
                error = addFolder(gathering.path(), gathered);
        }
        if (error) {
            FileSystem::removeTree(staging);
            // A cancelled action returns without an error text, so cancelling isn't shown as a
            // failure.
            if (cancel.isCancelled())
                return result;
            return failed(error->message);
        }
        // The full name is kept, suffix included: "a.txt" becomes "a.txt.zip".
        const QString name = topmost.size() == 1 ? QFileInfo(topmost.first()).fileName() + QStringLiteral(".zip")
                                                 : QStringLiteral("Archive.zip");
        const ActionRunner::Placed placed = ActionRunner::place(staging, folder, name);
        if (placed.error) {
            FileSystem::removeTree(staging);
            return failed(placed.error->message);
        }
        result.made.append(placed.path);
        result.steps.append(*placed.step);
        // Built from the placed path, so the log shows the name the archive really got.
        result.detail = compressDetail(topmost, placed.path);
        return result;
    });
}

} // namespace ArchiveActions
