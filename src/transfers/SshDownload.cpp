#include "transfers/SshDownload.h"

#include "fileops/FileOps.h"
#include "fileops/TreeManifest.h"
#include "platform/ChildProcess.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "remote/RemoteShell.h"
#include "transfers/ProcessWatch.h"
#include "transfers/SshSend.h"
#include "transfers/SshStream.h"
#include "transfers/TransferControl.h"

#include <QUuid>

#include <cerrno>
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

// The staging folder goes on every way out of the engine.
struct Staging
{
    QString path;
    ~Staging()
    {
        if (!path.isEmpty())
            removeItemQuietly(path);
    }
};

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
    Staging staging;
    const QString stagingPath = childPath(destination, QStringLiteral(".velto-download-")
                                                           + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8));
    if (const SystemError made = FileSystem::makeFolder(stagingPath, 0700); made.failed()) {
        outcome.error = made.message;
        return outcome;
    }
    staging.path = stagingPath;

    ChildProcess::Spec tarSpec;
    tarSpec.program = findTool(QStringLiteral("tar"));
    tarSpec.arguments = {QStringLiteral("-x"), QStringLiteral("-f"), QStringLiteral("-"), QStringLiteral("-C"),
                         stagingPath, QStringLiteral("--no-same-owner"), QStringLiteral("--no-same-permissions")};
    tarSpec.input = ChildProcess::Stream::pipe;
    tarSpec.output = ChildProcess::Stream::null;

    ChildProcess::Spec sshSpec;
    sshSpec.program = RemoteShell::sshProgram();
    // The archive starts after the frame's opening line: a login file may print before it.
    const QByteArray marker = RemoteShell::newMarker();
    sshSpec.arguments = RemoteShell::sshArguments(
        host, RemoteShell::shellCommand(RemoteShell::framedScript(sshPackScript(followLinks), marker, false),
                                        QStringList{from} + names));

    QString failure;
    std::unique_ptr<ChildProcess> tar = ChildProcess::start(tarSpec, &failure);
    std::unique_ptr<ChildProcess> ssh = tar ? ChildProcess::start(sshSpec, &failure) : nullptr;
    if (!tar || !ssh) {
        if (tar)
            tar->terminate();
        outcome.error = QStringLiteral("Couldn't start the download: ") + failure;
        return outcome;
    }

    QString sshLine;
    {
        const ProcessWatch watch(control, {ssh.get(), tar.get()});
        TransferDataBox sshErr, tarErr;
        drainPipe(ssh->errorFd(), sshErr);
        drainPipe(tar->errorFd(), tarErr);
        control.setName(names.size() == 1 ? names.constFirst() : QString::number(names.size()) + QStringLiteral(" items"));
        control.setCurrent(0);

        StreamPump pump;
        pump.opening = marker;
        pump.run(ssh->outputFd(), tar->inputFd(), totalBytes, control);
        tar->closeInput();
        int tarStatus = 0;
        if (control.isCancelled()) {
            ssh->terminate();
            tar->terminate();
        } else if (pump.writeFailed) {
            // tar stops reading at the archive's end marker, before the padding that follows
            // it: having ended well, the rest of the stream is read and dropped. A tar that
            // failed stops the stream.
            tarStatus = tar->wait();
            if (tarStatus == 0) {
                char dropped[65536];
                ssize_t got;
                while ((got = ::read(ssh->outputFd(), dropped, sizeof dropped)) > 0 || (got < 0 && errno == EINTR)) {
                }
            } else {
                ssh->terminate();
            }
        }
        ssh->closeOutput();
        const int sshStatus = ssh->wait();
        tarStatus = tar->wait();
        if (control.isCancelled()) {
            outcome.error = QStringLiteral("Stopped");
            return outcome;
        }
        sshErr.wait();
        tarErr.wait();
        sshLine = meaningfulErrorLine(QString::fromUtf8(RemoteShell::unframeErrors(sshErr.bytes(), marker)));
        const QString tarLine = meaningfulErrorLine(QString::fromUtf8(tarErr.bytes()));
        if (pump.openingMissing) {
            const QString reason = sshStatus != 0 && !sshLine.isEmpty()
                ? sshLine
                : QStringLiteral("the server's login files kept Velto's command from running.");
            outcome.error = QStringLiteral("Couldn't download from ") + shown + QStringLiteral(": ") + reason;
            return outcome;
        }
        if (sshStatus != 0 || tarStatus != 0) {
            QString reason = !sshLine.isEmpty() ? sshLine : tarLine;
            if (reason.isEmpty())
                reason = QStringLiteral("ssh exited with %1, tar exited with %2").arg(sshStatus).arg(tarStatus);
            outcome.error = QStringLiteral("Couldn't download from ") + shown + QStringLiteral(": ") + reason;
            return outcome;
        }
    }

    int renamed = 0;
    for (const QString &name : names) {
        const QString staged = childPath(stagingPath, name);
        if (!existsOnDisk(staged))
            continue;
        const PlacedItem placed = placeAtFreeName(destination, name, false, [&](const QString &candidate) {
            const int code = FileSystem::renameNoReplace(staged, candidate);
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
    if (outcome.created.size() < names.size()) {
        outcome.error = QStringLiteral("Only %1 of %2 items arrived").arg(outcome.created.size()).arg(names.size())
            + (sshLine.isEmpty() ? QString() : QString(QStringLiteral(": ") + sshLine));
        return outcome;
    }
    QString note = QStringLiteral("from ") + shown;
    if (renamed > 0)
        note += QStringLiteral(", ") + QString::number(renamed) + QStringLiteral(" renamed to keep existing files");
    outcome.note = note;
    return outcome;
}
