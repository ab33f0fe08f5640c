/*
 * Runs other programs in three ways. A full run blocks: it describes the launch, starts the child,
 * then loops to feed input, collect both outputs and watch for exit, cancel and time-out, and
 * turns the outcome into a status and a sentence. The two detached starts hand the program to
 * GLib; one forgets it at once, the other waits briefly to catch an early failure. Calls share no
 * state here: what a run needs lives on its stack or is captured by value.
 */
#include "platform/ProcessRunner.h"

#include "platform/ChildProcess.h"
#include "platform/FileNames.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QtConcurrent>
#include <QFileInfo>
#include <QStandardPaths>

#include <glib.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

// The name as messages show it: /usr/bin/git becomes “git”.
static QString programLabel(const QString &program)
{
    return QStringLiteral("“%1”").arg(QFileInfo(program).fileName());
}

namespace {

// Reads what a non-blocking pipe holds now; false once it has ended (or failed).
bool drain(int fd, QByteArray &into)
{
    // Reads until the pipe is empty. EAGAIN means empty but still open (true); a read of 0 means
    // that no writer is left, and it returns false like a real error, so the caller closes its
    // end. On a blocking descriptor the last read would hang, so setNonBlocking must come first.
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return got < 0 && errno == EAGAIN;
    }
}

void setNonBlocking(int fd)
{
    // A negative descriptor stands for a stream without a pipe. The flags are read first so that
    // the ones already set survive.
    if (fd >= 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Readable once the process has exited; -1 where the kernel has no process descriptors,
// and the wait then polls every 50 ms.
int exitDescriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    // A failed call gives -1 as well, so callers need just the one test for a missing descriptor.
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

// Waits up to `ms` for the child to exit.
bool waitForExit(ChildProcess &child, int exitFd, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (child.isRunning()) {
        if (deadline.hasExpired())
            return false;
        // With no descriptor the count is 0 and poll is a plain 20 ms sleep. Its result is ignored
        // because isRunning decides; the descriptor merely ends the sleep early.
        pollfd exited{exitFd, POLLIN, 0};
        ::poll(&exited, exitFd >= 0 ? 1 : 0, 20);
    }
    return true;
}

// The child and whatever it started share its group, so one signal reaches them all.
void stop(ChildProcess &child, int exitFd)
{
    // The child gets one second to end by itself before it is killed. The final wait comes after
    // either way, so the child has ended when this returns.
    child.terminate();
    if (!waitForExit(child, exitFd, 1000))
        child.kill();
    child.wait();
}

} // namespace

ProcessResult runProcess(const ProcessRequest &request)
{
    ProcessResult result;
    ChildProcess::Launch launch;
    // A bare name is looked up on PATH, as a shell would.
    launch.program = request.program;
    // When the lookup finds nothing the bare name is kept, and the start itself reports the
    // failure.
    if (!request.program.contains(u'/')) {
        if (const QString found = QStandardPaths::findExecutable(request.program); !found.isEmpty())
            launch.program = found;
    }
    // Arguments, folder and output file keep their exact bytes (FileNames): a name that is
    // not UTF-8 reaches the tool as it is on disk, never as its look-alike twin.
    launch.arguments = request.arguments;
    launch.workingFolder = request.workingFolder;
    if (request.environment) {
        // A given environment replaces the inherited one instead of adding to it.
        launch.inheritEnvironment = false;
        for (const QString &line : request.environment->toStringList()) {
            // Split at the first "=", as a value may hold more of them: "OPTS=a=b" gives OPTS and
            // "a=b". An entry with no name before the "=" is left out.
            const qsizetype equals = line.indexOf(u'=');
            if (equals > 0)
                launch.environment.append({line.left(equals), line.mid(equals + 1)});
        }
    }
    launch.input = request.input.isEmpty() ? ChildProcess::Stream::null : ChildProcess::Stream::pipe;
    if (!request.outputFile.isEmpty()) {
        launch.output = ChildProcess::Stream::file;
        launch.outputFile = request.outputFile;
    }
    QString startError;
    const std::unique_ptr<ChildProcess> child = ChildProcess::start(launch, &startError);
    if (!child) {
        result.status = ProcessResult::Status::FailedToStart;
        result.message = startError;
        return result;
    }
    const int exitFd = exitDescriptor(child->pid());
    // Closes the exit descriptor on each of the return paths below.
    struct CloseAtEnd
    {
        int fd;
        ~CloseAtEnd()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } exitFdCloser{exitFd};
    setNonBlocking(child->inputFd());
    setNonBlocking(child->outputFd());
    setNonBlocking(child->errorFd());

    // A time-out of 0 has expired from the start: the loop makes one pass and then stops the
    // child.
    const QDeadlineTimer deadline = request.timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                          : QDeadlineTimer(request.timeoutMs);
    qsizetype written = 0;
    // Input is written and both outputs drained while waiting, so a chatty child never
    // blocks on a full pipe; the wait ends when the child exits, even if something it
    // started still holds the pipes.
    while (child->isRunning()) {
        // Room for the input, both outputs and the exit descriptor. Closed or absent ones are left
        // out, so the count changes from pass to pass. Poll's result isn't looked at: the pipes
        // are non-blocking, so trying each open one costs little, and the 50 ms limit keeps the
        // cancel and time-out checks coming.
        pollfd fds[4];
        nfds_t count = 0;
        if (child->inputFd() >= 0)
            fds[count++] = {child->inputFd(), POLLOUT, 0};
        if (child->outputFd() >= 0)
            fds[count++] = {child->outputFd(), POLLIN, 0};
        if (child->errorFd() >= 0)
            fds[count++] = {child->errorFd(), POLLIN, 0};
        if (exitFd >= 0)
            fds[count++] = {exitFd, POLLIN, 0};
        ::poll(fds, count, 50);
        if (child->inputFd() >= 0) {
            // A pipe may take just part of the input. Of 100000 bytes a first write may take
            // 65536; the next pass then starts at that offset with 34464 left.
            const ssize_t put = ::write(child->inputFd(), request.input.constData() + written,
                                        size_t(request.input.size() - written));
            if (put > 0)
                written += put;
            // Closing tells the child that its input has ended; without it a tool that reads to
            // the end would wait forever. A lasting write error, such as a child that closed its
            // input, also ends the writing, but the run goes on.
            if ((put < 0 && errno != EAGAIN && errno != EINTR) || written == request.input.size())
                child->closeInput();
        }
        if (child->outputFd() >= 0 && !drain(child->outputFd(), result.output))
            child->closeOutput();
        if (child->errorFd() >= 0 && !drain(child->errorFd(), result.errorOutput))
            child->closeError();
        // Cancel is asked before the deadline, so it wins when both hold. Output collected so far
        // stays in the result.
        if (request.isCancelled && request.isCancelled()) {
            stop(*child, exitFd);
            result.status = ProcessResult::Status::Cancelled;
            result.message = QStringLiteral("Cancelled.");
            return result;
        }
        if (deadline.hasExpired()) {
            stop(*child, exitFd);
            result.status = ProcessResult::Status::TimedOut;
            result.message = QStringLiteral("%1 did not finish in time.").arg(programLabel(request.program));
            return result;
        }
    }
    // The child may have written between the last pass and its exit, so what the pipes still hold
    // is collected here. Being non-blocking, this doesn't wait for a helper that keeps a pipe
    // open.
    if (child->outputFd() >= 0)
        drain(child->outputFd(), result.output);
    if (child->errorFd() >= 0)
        drain(child->errorFd(), result.errorOutput);
    result.exitCode = child->wait();
    if (child->wasSignalled()) {
        result.status = ProcessResult::Status::Crashed;
        result.message = QStringLiteral("%1 stopped unexpectedly.").arg(programLabel(request.program));
        return result;
    }
    // Finished means that the child exited by itself, not that it succeeded. Status 3 with nothing
    // on standard error gives “tool” failed with status 3.
    result.status = ProcessResult::Status::Finished;
    if (result.exitCode != 0) {
        const QString stderrText = QString::fromUtf8(result.errorOutput).trimmed();
        result.message = stderrText.isEmpty()
            ? QStringLiteral("%1 failed with status %2.").arg(programLabel(request.program)).arg(result.exitCode)
            : stderrText;
    }
    return result;
}

bool startDetached(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    // argv holds bare pointers into these byte arrays, so they must stay unchanged and alive until
    // the spawn call returns. The list ends with a null pointer, as exec expects.
    std::vector<QByteArray> bytes;
    bytes.push_back(FileNames::toKernel(program));
    for (const QString &argument : arguments)
        bytes.push_back(FileNames::toKernel(argument));
    std::vector<char *> argv;
    for (QByteArray &item : bytes)
        argv.push_back(item.data());
    argv.push_back(nullptr);
    const QByteArray folder = FileNames::toKernel(workingFolder);
    GError *error = nullptr;
    const bool started = g_spawn_async(workingFolder.isEmpty() ? nullptr : folder.constData(), argv.data(), nullptr,
                                       G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error);
    // The reason for a failure is dropped here; startDetachedWatched is the one that reports it.
    g_clear_error(&error);
    return started;
}

QFuture<QString> startDetachedWatched(const QString &program, const QStringList &arguments, const QString &workingFolder,
                                      int graceMs)
{
    // Runs on a pool thread after the caller has returned, hence the captures by value.
    return QtConcurrent::run([program, arguments, workingFolder, graceMs]() -> QString {
        const QString name = QFileInfo(program).fileName();
        std::vector<QByteArray> bytes;
        bytes.push_back(FileNames::toKernel(program));
        for (const QString &argument : arguments)
            bytes.push_back(FileNames::toKernel(argument));
        std::vector<char *> argv;
        for (QByteArray &item : bytes)
            argv.push_back(item.data());
        argv.push_back(nullptr);
        const QByteArray folder = FileNames::toKernel(workingFolder);
        // Sealing must be allowed at creation or the seals added later would be refused. If no
        // memory file can be made, -1 leaves standard error as it is by default and the message
        // falls back to the exit status.
        const int errors = ::memfd_create("velto-child-stderr", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        GError *error = nullptr;
        GPid pid = 0;
        // GLib must not reap the child, or waitpid below could not learn its status. From here on
        // this code has to collect it.
        const bool started = g_spawn_async_with_fds(workingFolder.isEmpty() ? nullptr : folder.constData(), argv.data(),
                                                    nullptr, GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
                                                    &pid, -1, -1, errors, &error);
        if (!started) {
            const QString why = error ? QString::fromUtf8(error->message) : QString();
            g_clear_error(&error);
            if (errors >= 0)
                ::close(errors);
            return QStringLiteral("%1 didn't start: %2").arg(name, why);
        }
        int status = 0;
        bool ended = false;
        const QDeadlineTimer deadline(graceMs);
        while (!deadline.hasExpired()) {
            // 0 means still running. An error other than EINTR leaves the status unknown, so the
            // child is then treated as one that runs on.
            const pid_t done = ::waitpid(pid, &status, WNOHANG);
            if (done == pid || (done < 0 && errno != EINTR)) {
                ended = done == pid;
                break;
            }
            QThread::msleep(20);
        }
        if (!ended) {
            // Runs on: what it writes to standard error from now on is refused, not kept.
            if (errors >= 0) {
                ::fcntl(errors, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK);
                ::close(errors);
            }
            // A thread of its own waits for the child, which may run for hours, so that it leaves
            // no zombie and the pool thread is given back. It captures the pid by value because
            // this call is over by then.
            std::thread([pid] {
                int ignored = 0;
                while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
                }
            }).detach();
            return {};
        }
        QByteArray written;
        if (errors >= 0) {
            constexpr qsizetype limit = 64 * 1024;
            written.resize(limit);
            // Reads from offset 0 explicitly: the child shares the file position, which stands
            // after its last write, so a plain read would find nothing.
            const ssize_t got = ::pread(errors, written.data(), limit, 0);
            written.resize(got > 0 ? got : 0);
            ::close(errors);
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return {};
        QString reason;
        const QList<QByteArray> lines = written.split('\n');
        // Takes the last line that isn't blank: "a\nb\n" splits into "a", "b" and "", which gives
        // "b". It is cut to 300 characters to fit a message.
        for (auto line = lines.crbegin(); line != lines.crend() && reason.isEmpty(); ++line)
            reason = QString::fromUtf8(line->trimmed()).left(300);
        if (reason.isEmpty())
            reason = WIFEXITED(status) ? QStringLiteral("it ended with status %1").arg(WEXITSTATUS(status))
                                       : QStringLiteral("it was stopped by signal %1").arg(WTERMSIG(status));
        return QStringLiteral("%1 stopped at once: %2").arg(name, reason);
    });
}

QString findTool(const QString &name, bool optional)
{
    // The variable counts as soon as it is set, even to an empty value, and affects optional tools
    // alone.
    if (optional && qEnvironmentVariableIsSet("VELTO_NO_TOOLS"))
        return {};
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty())
        return onPath;
    // Reached when PATH has no match, so a tool on PATH wins over one in these folders.
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/local/bin"), QStringLiteral("/opt/local/bin")});
}
