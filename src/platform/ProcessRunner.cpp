#include "platform/ProcessRunner.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

static QString programLabel(const QString &program)
{
    return QStringLiteral("“%1”").arg(QFileInfo(program).fileName());
}

// The child and whatever it started share its group, so one signal reaches them all.
static void stop(QProcess &process)
{
    const pid_t group = pid_t(process.processId());
    if (group > 0)
        ::kill(-group, SIGTERM);
    process.terminate();
    if (!process.waitForFinished(1000)) {
        if (group > 0)
            ::kill(-group, SIGKILL);
        process.kill();
        process.waitForFinished(1000);
    }
}

ProcessResult runProcess(const ProcessRequest &request)
{
    ProcessResult result;
    QProcess process;
    process.setProgram(request.program);
    process.setArguments(request.arguments);
    if (!request.workingFolder.isEmpty())
        process.setWorkingDirectory(request.workingFolder);
    if (request.environment)
        process.setProcessEnvironment(*request.environment);
    if (!request.outputFile.isEmpty())
        process.setStandardOutputFile(request.outputFile, QIODevice::Truncate);
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) // Velto died before the line above
            ::_exit(127);
    });

    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(-1)) {
        result.status = ProcessResult::Status::FailedToStart;
        result.message = QStringLiteral("%1 could not be started: %2.")
                             .arg(programLabel(request.program), process.errorString());
        return result;
    }
    if (!request.input.isEmpty())
        process.write(request.input);
    process.closeWriteChannel();

    const QDeadlineTimer deadline = request.timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                          : QDeadlineTimer(request.timeoutMs);
    // Pipes are drained while waiting so a chatty child never blocks on a full pipe.
    while (!process.waitForFinished(50)) {
        result.output += process.readAllStandardOutput();
        result.errorOutput += process.readAllStandardError();
        if (process.state() == QProcess::NotRunning)
            break;
        if (request.isCancelled && request.isCancelled()) {
            stop(process);
            result.status = ProcessResult::Status::Cancelled;
            result.message = QStringLiteral("Cancelled.");
            return result;
        }
        if (deadline.hasExpired()) {
            stop(process);
            result.status = ProcessResult::Status::TimedOut;
            result.message = QStringLiteral("%1 did not finish in time.").arg(programLabel(request.program));
            return result;
        }
    }
    result.output += process.readAllStandardOutput();
    result.errorOutput += process.readAllStandardError();
    result.exitCode = process.exitCode();
    if (process.exitStatus() == QProcess::CrashExit) {
        result.status = ProcessResult::Status::Crashed;
        result.message = QStringLiteral("%1 stopped unexpectedly.").arg(programLabel(request.program));
        return result;
    }
    result.status = ProcessResult::Status::Finished;
    if (result.exitCode != 0) {
        const QString stderrText = QString::fromUtf8(result.errorOutput).trimmed();
        result.message = stderrText.isEmpty()
            ? QStringLiteral("%1 failed with status %2.").arg(programLabel(request.program)).arg(result.exitCode)
            : stderrText;
    }
    return result;
}

QString findTool(const QString &name, bool optional)
{
    if (optional && qEnvironmentVariableIsSet("VELTO_NO_TOOLS"))
        return {};
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty())
        return onPath;
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/local/bin"), QStringLiteral("/opt/local/bin")});
}
