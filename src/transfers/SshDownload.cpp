#include "transfers/SshDownload.h"

#include "fileops/FileOps.h"
#include "fileops/TreeManifest.h"
#include "platform/ChildProcess.h"
#include "platform/Descriptor.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "remote/RemoteShell.h"
#include "transfers/ProcessWatch.h"
#include "transfers/SshSend.h"
#include "transfers/ServerUnpack.h"
#include "transfers/TransferControl.h"

#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const QString &sshPackScript(bool followLinks)
{
    // GNU tar reads a backslash in a name it is given as the start of an escape ("a\\b" packs
    // "a\b") unless told not to; BSD tar takes names as they are and knows no such option.
    static const QString unquote =
        QStringLiteral("cd -- \"$1\" || exit 3; shift; Q=; case $(tar --version 2>/dev/null) in *\"GNU tar\"*) "
                       "Q=--no-unquote;; esac; ");
    static const QString plain = unquote + QStringLiteral("COPYFILE_DISABLE=1 tar -cf - $Q -- \"$@\"");
    static const QString following = unquote + QStringLiteral("COPYFILE_DISABLE=1 tar -chf - $Q -- \"$@\"");
    return followLinks ? following : plain;
}

namespace {

bool isSingleName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/'));
}

// The hidden staging folder inside the destination, removed by its name beneath the
// destination's descriptor on every way out of the engine.
struct Staging
{
    int parentFd = -1;
    QByteArray name;
    Descriptor fd;

    ~Staging()
    {
        fd.close();
        if (parentFd >= 0 && !name.isEmpty())
            FileSystem::removeBelow(parentFd, name);
    }

    // Makes it (0700) in `folderFd`; the errno value on failure.
    int make(int folderFd)
    {
        const QByteArray chosen =
            ".velto-download-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLatin1();
        if (::mkdirat(folderFd, chosen.constData(), 0700) != 0)
            return errno;
        parentFd = folderFd;
        name = chosen;
        fd = Descriptor(::openat(folderFd, chosen.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        return fd.isOpen() ? 0 : errno;
    }
};

// renameat2(RENAME_NOREPLACE) between two open folders; file systems that refuse the flag
// (FUSE ones on libfuse 2) get a plain rename right after checking that nothing is there.
int renameNoReplaceAt(int fromFd, const QByteArray &from, int toFd, const QByteArray &to)
{
    if (::renameat2(fromFd, from.constData(), toFd, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return errno;
    struct stat st;
    if (::fstatat(toFd, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::renameat(fromFd, from.constData(), toFd, to.constData()) == 0 ? 0 : errno;
}

// What came of one ssh run unpacked into the staging folder.
struct Received
{
    std::optional<QString> error; // a whole sentence
    ServerUnpack::Result unpacked;
    QString sshLine;
};

// Runs the pack script on the server and unpacks its stream, in this process, beneath
// `stagingFd`: only the asked names, only files and folders (and, with `keepAskedLinks`,
// asked names that are links).
Received receive(const QStringList &names, const QString &from, const QString &host, int stagingFd,
                 qint64 totalBytes, bool followLinks, const ServerUnpack::Rules &rules, TransferControl &control)
{
    Received received;
    const QString shown = displayHost(host);
    ChildProcess::Launch sshLaunch;
    sshLaunch.program = RemoteShell::sshProgram();
    // The archive starts after the frame's opening line: a login file may print before it.
    const QByteArray marker = RemoteShell::newMarker();
    sshLaunch.arguments = RemoteShell::sshArguments(
        host, RemoteShell::shellCommand(RemoteShell::framedScript(sshPackScript(followLinks), marker, false),
                                        QStringList{from} + names));
    sshLaunch.output = ChildProcess::Stream::pipe;

    QString failure;
    std::unique_ptr<ChildProcess> ssh = sshLaunch.program.isEmpty() ? nullptr : ChildProcess::start(sshLaunch, &failure);
    if (!ssh) {
        received.error = QStringLiteral("Couldn't start the download: ")
            + (failure.isEmpty() ? QStringLiteral("the ssh client isn't installed") : failure);
        return received;
    }
    const ProcessWatch watch(control, {ssh.get()});
    TransferDataBox sshErr;
    drainPipe(ssh->errorFd(), sshErr);
    control.setName(names.size() == 1 ? names.constFirst() : QString::number(names.size()) + QStringLiteral(" items"));
    control.setCurrent(0);

    ServerUnpack::Rules bounded = rules;
    bounded.expectedBytes = totalBytes;
    bounded.opening = marker;
    received.unpacked = ServerUnpack::unpack(ssh->outputFd(), stagingFd, bounded, control);
    // A refused or broken stream stops the server's side too; ssh then ends with its own
    // failure status, which says nothing of the server.
    const bool endedHere = received.unpacked.error && ssh->isRunning();
    if (endedHere)
        ssh->terminate();
    ssh->closeOutput();
    const int sshStatus = ssh->wait();
    if (control.isCancelled() || received.unpacked.cancelled) {
        received.error = QStringLiteral("Stopped");
        return received;
    }
    sshErr.wait();
    received.sshLine = meaningfulErrorLine(QString::fromUtf8(RemoteShell::unframeErrors(sshErr.bytes(), marker)));
    if (received.unpacked.openingMissing && !endedHere && sshStatus == RemoteShell::sshFailure
        && !received.sshLine.isEmpty()) {
        // ssh itself failed before the script ran: its own words say why. Any other status is
        // a login file's, or the stop above.
        received.error = QStringLiteral("Couldn't download from ") + shown + QStringLiteral(": ") + received.sshLine;
    } else if (received.unpacked.error) {
        received.error = QStringLiteral("Couldn't download from ") + shown + QStringLiteral(": ") + *received.unpacked.error;
    } else if (sshStatus != 0) {
        const QString reason =
            !received.sshLine.isEmpty() ? received.sshLine : QStringLiteral("ssh exited with %1").arg(sshStatus);
        received.error = QStringLiteral("Couldn't download from ") + shown + QStringLiteral(": ") + reason;
    }
    return received;
}

QSet<QByteArray> kernelNames(const QStringList &names)
{
    QSet<QByteArray> bytes;
    for (const QString &name : names)
        bytes.insert(FileNames::toKernel(name));
    return bytes;
}

// ", 1 link left out (Velto places only files and folders from a server)", or nothing.
QString leftOutClause(const ServerUnpack::Result &unpacked)
{
    const QString note = ServerUnpack::leftOutNote(unpacked);
    return note.isEmpty() ? QString() : QStringLiteral(", ") + note + QStringLiteral(" (Velto places only files and folders from a server)");
}

} // namespace

TransferOutcome downloadItems(const QStringList &names, const QString &from, const QString &host,
                              const QString &destination, qint64 totalBytes, bool followLinks, TransferControl &control)
{
    TransferOutcome outcome;
    const QString shown = displayHost(host);
    if (!RemoteShell::isUsableTarget(host)) {
        outcome.error = QStringLiteral("“%1” isn't a server name Velto can use.").arg(host);
        return outcome;
    }
    for (const QString &name : names) {
        if (!isSingleName(name)) {
            outcome.error = QStringLiteral("“%1” isn't a name Velto can download.").arg(name);
            return outcome;
        }
    }
    if (const std::optional<FileOpError> folder = FileOps::ensureFolder(destination)) {
        outcome.error = folder->message;
        return outcome;
    }
    // The destination is the person's choice and may be reached through a link; below it,
    // nothing is.
    const Descriptor destinationFd(::open(FileNames::toKernel(destination).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!destinationFd.isOpen()) {
        outcome.error = FileSystem::errorFor(errno, destination, QStringLiteral("opened")).message;
        return outcome;
    }
    Staging staging;
    if (const int code = staging.make(destinationFd.get()); code != 0) {
        outcome.error = FileSystem::errorFor(code, destination, QStringLiteral("written to")).message;
        return outcome;
    }

    ServerUnpack::Rules rules;
    rules.names = kernelNames(names);
    // Without following, an asked name that is a link on the server comes as that link.
    rules.keepAskedLinks = !followLinks;
    const Received received = receive(names, from, host, staging.fd.get(), totalBytes, followLinks, rules, control);
    if (received.error) {
        outcome.error = received.error;
        return outcome;
    }

    const QString stagingPath = childPath(destination, FileNames::fromKernel(staging.name));
    int renamed = 0;
    for (const QString &name : names) {
        const QByteArray bytes = FileNames::toKernel(name);
        struct stat st;
        if (::fstatat(staging.fd.get(), bytes.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const QString staged = childPath(stagingPath, name);
        const PlacedItem placed = placeAtFreeName(destination, name, false, [&](const QString &candidate) {
            const int code =
                renameNoReplaceAt(staging.fd.get(), bytes, destinationFd.get(), FileNames::toKernel(itemName(candidate)));
            return code == 0 ? SystemError{} : FileSystem::errorForNewName(code, staged, candidate, QStringLiteral("moved into place"));
        });
        if (placed.error.failed()) {
            outcome.error = placed.error.message;
            return outcome;
        }
        outcome.created.append(placed.path);
        outcome.undo.append(UndoStep::removeIfUnchanged(placed.path, FileOps::treeManifest(placed.path)));
        if (itemName(placed.path) != name)
            ++renamed;
    }
    control.finishItem(totalBytes, 0);
    const QString leftOut = leftOutClause(received.unpacked);
    if (outcome.created.size() < names.size()) {
        outcome.error = QStringLiteral("Only %1 of %2 items arrived").arg(outcome.created.size()).arg(names.size())
            + (!leftOut.isEmpty() ? leftOut : received.sshLine.isEmpty() ? QString() : QString(QStringLiteral(": ") + received.sshLine));
        return outcome;
    }
    QString note = QStringLiteral("from ") + shown;
    if (renamed > 0)
        note += QStringLiteral(", ") + QString::number(renamed) + QStringLiteral(" renamed to keep existing files");
    note += leftOut;
    outcome.note = note;
    return outcome;
}

TransferOutcome fetchItem(const QString &name, const QString &from, const QString &host, int folderFd,
                          const QString &folder, qint64 totalBytes, std::optional<qint64> maxBytes,
                          TransferControl &control)
{
    TransferOutcome outcome;
    if (!RemoteShell::isUsableTarget(host)) {
        outcome.error = QStringLiteral("“%1” isn't a server name Velto can use.").arg(host);
        return outcome;
    }
    if (!isSingleName(name)) {
        outcome.error = QStringLiteral("“%1” isn't a name Velto can download.").arg(FileNames::shown(name));
        return outcome;
    }
    Staging staging;
    if (const int code = staging.make(folderFd); code != 0) {
        outcome.error = FileSystem::errorFor(code, folder, QStringLiteral("written to")).message;
        return outcome;
    }
    ServerUnpack::Rules rules;
    const QByteArray bytes = FileNames::toKernel(name);
    rules.names = {bytes};
    rules.maxBytes = maxBytes;
    const Received received = receive({name}, from, host, staging.fd.get(), totalBytes, true, rules, control);
    if (received.error) {
        outcome.error = received.error;
        return outcome;
    }
    struct stat st;
    if (::fstatat(staging.fd.get(), bytes.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
        outcome.error = QStringLiteral("Couldn't download from ") + displayHost(host) + QStringLiteral(": the server sent no file “")
            + FileNames::shown(name) + QStringLiteral("”") + leftOutClause(received.unpacked);
        return outcome;
    }
    // The old copy goes in the same step; whatever else stands at the name (only Velto's own
    // cache is here) is removed beneath this folder first, never followed.
    if (::renameat(staging.fd.get(), bytes.constData(), folderFd, bytes.constData()) != 0) {
        FileSystem::removeBelow(folderFd, bytes);
        if (::renameat(staging.fd.get(), bytes.constData(), folderFd, bytes.constData()) != 0) {
            outcome.error = FileSystem::errorFor(errno, childPath(folder, name), QStringLiteral("replaced")).message;
            return outcome;
        }
    }
    control.finishItem(totalBytes, 1);
    outcome.created.append(childPath(folder, name));
    return outcome;
}
