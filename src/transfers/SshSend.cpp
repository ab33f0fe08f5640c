/*
 * Sends local items to a server by piping a local tar into an ssh run whose script unpacks into a
 * hidden folder beside the destination and moves each item to a free name. Sources sharing a name
 * are first split into batches, since one archive unpacked into one folder can hold a name only
 * once. Each batch starts both processes, pumps the archive across, closes the pipes, waits for
 * the two exits, and only then reads the collected output. The script reports its status and the
 * names it used inside a marked frame, which decides between an error and a note counting renames.
 */
#include "transfers/SshSend.h"

#include "platform/ChildProcess.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "remote/RemoteShell.h"
#include "transfers/ProcessWatch.h"
#include "transfers/SshStream.h"
#include "transfers/TransferControl.h"
#include "transfers/TransferMeasure.h"

#include <QSet>

// The three globs cover plain names, dot names and names starting with two dots; one that matches
// nothing stays as literal text, which the -e/-L test skips, while -L still lets a dangling link
// through. A taken "a.tar.gz" becomes "a.tar 2.gz", but ".profile" has no second dot and becomes
// ".profile 2". Only the names finally used go to standard output, because the sender counts
// renames from them.
const QString &sshReceiveScript()
{
    // Every step's status counts: the hidden folder goes with the script's end (a cut stream
    // leaves nothing), but after a move into place fails nothing more is removed. Names go
    // out NUL-terminated, since a name may hold a line feed.
    static const QString script = QStringLiteral(
        "D=\"${1:-$HOME/Downloads}\"; case \"$D\" in \"~\"|\"~/\"*) D=\"$HOME${D#\\~}\";; esac; "
        "case \"$D\" in /*) ;; *) D=\"./$D\";; esac; "
        "mkdir -p -- \"$D\" || exit 1; "
        "T=$(mktemp -d \"$D/.velto-XXXXXX\") || exit 1; "
        "trap 'rm -rf -- \"$T\"' EXIT; trap 'exit 1' HUP INT TERM PIPE; "
        "tar -xf - -C \"$T\" --no-same-owner --no-same-permissions || exit 1; "
        "for f in \"$T\"/* \"$T\"/.[!.]* \"$T\"/..?*; do "
        "[ -e \"$f\" ] || [ -L \"$f\" ] || continue; "
        "b=${f##*/}; n=$b; i=2; "
        "while [ -e \"$D/$n\" ] || [ -L \"$D/$n\" ]; do "
        "case \"$b\" in ?*.*) n=\"${b%.*} $i.${b##*.}\";; *) n=\"$b $i\";; esac; i=$((i+1)); done; "
        "if mv -- \"$f\" \"$D/$n\"; then printf '%s\\0' \"$n\"; "
        "else trap - EXIT; printf \"Couldn't move %s into place; it stays in %s\\n\" \"$b\" \"$T\" >&2; exit 1; fi; "
        "done");
    return script;
}

// Puts each source into the first batch that doesn't hold its name yet: "/a/x", "/b/x", "/a/y"
// give ["/a/x", "/a/y"] and ["/b/x"]. Order is kept within a batch, but not across the whole list.
QList<QStringList> sendBatches(const QStringList &sources)
{
    QList<QStringList> batches;
    // Runs parallel to `batches`: the set at an index holds the item names of the batch at that
    // index, so both must grow together.
    QList<QSet<QString>> names;
    for (const QString &source : sources) {
        const QString name = itemName(source);
        qsizetype batch = 0;
        while (batch < batches.size() && names.at(batch).contains(name))
            ++batch;
        if (batch == batches.size()) {
            batches.append(QStringList());
            names.append(QSet<QString>());
        }
        batches[batch].append(source);
        names[batch].insert(name);
    }
    return batches;
}

// Searches from the end, where the line nearest the failure usually stands, passing over warnings
// and tar's closing summary, which names no cause. Empty when nothing useful is left, so callers
// need their own fallback text.
QString meaningfulErrorLine(const QString &errorOutput)
{
    QString normalised = errorOutput;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList lines = normalised.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString text = line->trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1String("Warning:"))
            || text.contains(QLatin1String("Exiting with failure status")))
            continue;
        return text;
    }
    return {};
}

namespace {

// A missing and an empty `dir` read the same here, matching the script, which falls back to
// ~/Downloads for both.
QString locationText(const QString &host, const std::optional<QString> &dir)
{
    const QString shown = displayHost(host);
    if (dir && !dir->isEmpty())
        return QStringLiteral("in ") + shortRemotePath(*dir) + QStringLiteral(" on ") + shown;
    return QStringLiteral("in ~/Downloads on ") + shown;
}

} // namespace

namespace {

QString sendNote(const QString &host, const std::optional<QString> &dir, int renamed)
{
    QString note = locationText(host, dir);
    if (renamed > 0)
        note += QStringLiteral(", ") + QString::number(renamed) + QStringLiteral(" renamed to avoid overwriting");
    return note;
}

} // namespace

// The items must have distinct names, as sendBatches arranges. `renamedCount` may be null and is
// written only on success.
TransferOutcome sendBatch(const QStringList &items, const QString &host, const std::optional<QString> &dir,
                          qint64 batchBytes, TransferControl &control, int *renamedCount)
{
    TransferOutcome outcome;
    const QString shown = displayHost(host);
    if (!RemoteShell::isUsableTarget(host)) {
        outcome.error = QStringLiteral("“%1” isn't a server name Velto can use.").arg(host);
        return outcome;
    }

    ChildProcess::Launch tarLaunch;
    tarLaunch.program = findTool(QStringLiteral("tar"));
    // GNU tar would read a backslash in a name as the start of an escape.
    tarLaunch.arguments = {QStringLiteral("-c"), QStringLiteral("-f"), QStringLiteral("-"), QStringLiteral("--no-unquote")};
    // Packing "./name" from within its parent keeps local folders out of the archive, and the "./"
    // stops a name with a leading dash from being read as an option.
    for (const QString &item : items)
        tarLaunch.arguments << QStringLiteral("-C") << parentFolder(item) << QStringLiteral("./") + itemName(item);
    tarLaunch.environment = {{QStringLiteral("COPYFILE_DISABLE"), QStringLiteral("1")}};
    tarLaunch.input = ChildProcess::Stream::null;

    ChildProcess::Launch sshLaunch;
    sshLaunch.program = RemoteShell::sshProgram();
    const QByteArray marker = RemoteShell::newMarker();
    sshLaunch.arguments = RemoteShell::sshArguments(
        host, RemoteShell::shellCommand(RemoteShell::framedScript(sshReceiveScript(), marker, true),
                                        {dir.value_or(QString())}));
    sshLaunch.input = ChildProcess::Stream::pipe;

    QString failure;
    std::unique_ptr<ChildProcess> ssh = ChildProcess::start(sshLaunch, &failure);
    std::unique_ptr<ChildProcess> tar = ssh ? ChildProcess::start(tarLaunch, &failure) : nullptr;
    if (!ssh || !tar) {
        // Here tar failed to start while ssh is already running and waiting for input.
        if (ssh)
            ssh->terminate();
        outcome.error = QStringLiteral("Couldn't start the transfer: ") + failure;
        return outcome;
    }

    StreamPump pump;
    {
        const ProcessWatch watch(control, {tar.get(), ssh.get()});
        TransferDataBox sshOut, sshErr, tarErr;
        // Draining begins before the pump, so that a child with much to say can't fill its pipe
        // and stall the transfer.
        drainPipe(ssh->outputFd(), sshOut);
        drainPipe(ssh->errorFd(), sshErr);
        drainPipe(tar->errorFd(), tarErr);
        control.setName(items.size() == 1 ? itemName(items.constFirst())
                                           : QString::number(items.size()) + QStringLiteral(" items"));
        control.setCurrent(0);

        pump.run(tar->outputFd(), ssh->inputFd(), batchBytes, control);
        // Closing ssh's input is what tells the remote tar that the archive has ended; closing
        // tar's output keeps a tar with data left from blocking on a full pipe. Both must come
        // before the waits, which might otherwise never return.
        ssh->closeInput();
        tar->closeOutput();
        if (control.isCancelled()) {
            tar->terminate();
            ssh->terminate();
        } else if (pump.writeFailed) {
            // ssh is left to end by itself, so its status and error text can still explain the
            // broken connection.
            tar->terminate();
        }
        const int tarStatus = tar->wait();
        int sshStatus = ssh->wait();
        sshOut.wait();
        sshErr.wait();
        tarErr.wait();
        const RemoteShell::Frame frame = RemoteShell::unframe(sshOut.bytes(), marker);
        const QString sshErrors = QString::fromUtf8(RemoteShell::unframeErrors(sshErr.bytes(), marker));
        // Only the script's own closing line says it went through; without it, any status but
        // ssh's own failure is a login file's.
        const bool unfinished = !frame.status && sshStatus != RemoteShell::sshFailure;
        // The script's status outranks ssh's: a frame saying 0 counts as success even when ssh
        // exits with 1.
        if (frame.status)
            sshStatus = *frame.status;

        // The order matters: a cancel makes both processes fail, and a failed server side can take
        // tar down with it, so tar's status is blamed only once the others are ruled out.
        if (control.isCancelled()) {
            outcome.error = QStringLiteral("Stopped");
        } else if (unfinished) {
            outcome.error = QStringLiteral("Couldn't send to ") + shown
                + (frame.opened ? QStringLiteral(": the server ended Velto's command before it finished.")
                                : QStringLiteral(": the server's login files kept Velto's command from running."));
        } else if (sshStatus != 0) {
            QString reason = meaningfulErrorLine(sshErrors);
            if (reason.isEmpty())
                reason = pump.writeFailed ? QString(QStringLiteral("The connection to ") + shown + QStringLiteral(" closed"))
                                          : QString(QStringLiteral("ssh exited with ") + QString::number(sshStatus));
            outcome.error = QStringLiteral("Couldn't send to ") + shown + QStringLiteral(": ") + reason;
        } else if (tarStatus != 0) {
            const QStringList lines = QString::fromUtf8(tarErr.bytes()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            outcome.error = QStringLiteral("Some items couldn't be read: ") + (lines.isEmpty() ? QString() : lines.constFirst());
        } else {
            control.finishItem(batchBytes, 0);
            QSet<QString> asked;
            for (const QString &item : items)
                asked.insert(itemName(item));
            // A reported name that wasn't asked for is a rename: sending "a.txt" and "b.txt" and
            // getting back "a 2.txt" and "b.txt" counts 1. The empty piece after the last NUL is
            // skipped.
            int renamed = 0;
            for (const QByteArray &name : frame.out.split('\0')) {
                if (!name.isEmpty() && !asked.contains(FileNames::fromKernel(name)))
                    ++renamed;
            }
            outcome.note = sendNote(host, dir, renamed);
            if (renamedCount)
                *renamedCount = renamed;
        }
    }
    return outcome;
}

TransferOutcome sendItems(const QStringList &sources, const QString &host, const std::optional<QString> &dir,
                          qint64 totalBytes, TransferControl &control)
{
    const QList<QStringList> batches = sendBatches(sources);
    if (batches.size() <= 1)
        return sendBatch(sources, host, dir, totalBytes, control);
    // Every batch after the first meets the names the earlier ones placed: their new names
    // are added up, so the note counts all of them.
    TransferOutcome last;
    int renamed = 0;
    for (const QStringList &batch : batches) {
        int batchRenamed = 0;
        // Each batch is measured anew, since `totalBytes` covers all of them together.
        last = sendBatch(batch, host, dir, countFilesAndBytes(batch, &control).bytes, control, &batchRenamed);
        // A failure ends the run here; batches already sent stay on the server.
        if (last.error)
            return last;
        renamed += batchRenamed;
    }
    // Replaces the last batch's own note, which counts only that batch's renames.
    last.note = sendNote(host, dir, renamed);
    return last;
}
