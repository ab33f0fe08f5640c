/*
 * Starts a program with fork and exec, hands the caller the pipe ends, and keeps a locked
 * process-wide registry of the live objects. start() prepares arguments, environment and
 * descriptors, forks, then blocks until the child has either exec'ed or reported an errno through
 * a private pipe. After that the caller pumps the pipes, with readToEnd() and writeAll() if it
 * likes, and calls wait() for the status. The destructor takes the object off the registry and
 * ends a child that was not reaped. terminateAll() walks the same registry from whatever thread
 * calls it.
 */
#include "platform/ChildProcess.h"

#include "platform/FileNames.h"

#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

// Guards registry(). Where both locks are needed, this one is taken before a child's m_lock;
// taking them the other way round could deadlock with terminateAll().
std::mutex &registryLock()
{
    static std::mutex lock;
    return lock;
}

std::set<ChildProcess *> &registry()
{
    static std::set<ChildProcess *> children;
    return children;
}

// Setting the descriptor to -1 makes a second call do nothing, so the destructor can follow an
// explicit closeInput() without closing a number that has since been reused.
void closeQuietly(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Closes every descriptor from `from` on except `keep`; in the child, so system calls only.
void closeFrom(int from, int keep)
{
#ifdef SYS_close_range
    // Two ranges leave a gap at `keep`: from 3 with keep 7 closes 3 to 6, then 8 and up. With keep
    // equal to `from` the first range would be 3 to 2, which the kernel rejects, so that case goes
    // to the loop.
    if (keep > from && ::syscall(SYS_close_range, unsigned(from), unsigned(keep - 1), 0u) == 0
        && ::syscall(SYS_close_range, unsigned(keep + 1), ~0u, 0u) == 0)
        return;
#endif
    const long max = ::sysconf(_SC_OPEN_MAX);
    for (int fd = from; fd < (max > 0 ? max : 1024); ++fd) {
        if (fd != keep)
            ::close(fd);
    }
}

// What runs in the child between fork and exec: async-signal-safe calls only. Writes errno
// to `report` and ends when a step fails.
[[noreturn]] void becomeChild(pid_t parent, int input, int output, int error, int report, const char *folder,
                              const char *program, char *const *argv, char *const *envp)
{
    auto fail = [report] {
        const int code = errno;
        [[maybe_unused]] const ssize_t written = ::write(report, &code, sizeof code);
        ::_exit(127);
    };
    ::setsid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent thread may have gone between fork and prctl.
    if (::getppid() != parent)
        ::_exit(127);
    // Ignored signals stay ignored across exec, unlike handlers, so each is put back to its
    // default here. SIGKILL and SIGSTOP cannot be changed.
    struct sigaction plain;
    std::memset(&plain, 0, sizeof plain);
    plain.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            ::sigaction(signal, &plain, nullptr);
    }
    // The mask is emptied after the handlers are gone; the other way round, a signal let through
    // here could run one of the parent's handlers in the child.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(error, 2) < 0)
        fail();
    int keep = report;
    if (report <= 2) {
        keep = ::fcntl(report, F_DUPFD_CLOEXEC, 3);
        if (keep < 0)
            fail();
    }
    // Must come after the dup2 calls, which still need the original descriptors.
    closeFrom(3, keep);
    report = keep;
    if (folder && ::chdir(folder) != 0)
        fail();
    ::execve(program, argv, envp);
    // execve returns only when it failed, so errno holds its reason here.
    fail();
    ::_exit(127); // not reached
}

QString nameOf(const QString &program)
{
    return QStringLiteral("“%1”").arg(QFileInfo(program).fileName());
}

} // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const Launch &launch, QString *error)
{
    auto failed = [&](int code) -> std::unique_ptr<ChildProcess> {
        if (error)
            *error = QStringLiteral("%1 could not be started: %2.").arg(nameOf(launch.program), QString::fromLocal8Bit(std::strerror(code)));
        return nullptr;
    };
    if (launch.program.isEmpty())
        return failed(ENOENT);
    // A child that goes away while Velto writes to it must give EPIPE, not end Velto.
    static const bool brokenPipesIgnored = [] {
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    Q_UNUSED(brokenPipesIgnored);

    // Everything the child needs is made before the fork: it may not allocate.
    const QByteArray program = FileNames::toKernel(launch.program);
    // The program path doubles as argv[0].
    QList<QByteArray> argBytes{program};
    for (const QString &argument : launch.arguments)
        argBytes.append(FileNames::toKernel(argument));
    QList<QByteArray> envBytes;
    // Keyed by name, so a name given twice keeps its last value, and an inherited entry of the
    // same name is left out below: an override of PATH drops the inherited "PATH=/usr/bin" line.
    QHash<QByteArray, QByteArray> overrides;
    for (const auto &[key, value] : launch.environment)
        overrides.insert(key.toUtf8(), key.toUtf8() + '=' + FileNames::toKernel(value));
    for (char **entry = launch.inheritEnvironment ? environ : nullptr; entry && *entry; ++entry) {
        const QByteArray line(*entry);
        const QByteArray key = line.left(line.indexOf('='));
        if (!overrides.contains(key))
            envBytes.append(line);
    }
    for (const QByteArray &line : std::as_const(overrides))
        envBytes.append(line);
    // These are pointers into the byte arrays' own storage, so argBytes and envBytes must stay
    // unchanged and alive until the fork. The same goes for envp.
    std::vector<char *> argv;
    for (QByteArray &bytes : argBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (QByteArray &bytes : envBytes)
        envp.push_back(bytes.data());
    envp.push_back(nullptr);
    const QByteArray folder = FileNames::toKernel(launch.workingFolder);

    int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nullFd < 0)
        return failed(errno);
    int fileFd = -1;
    // The file is emptied here, before the fork, so its old content is lost even when the program
    // then fails to start.
    if (launch.output == Stream::file) {
        fileFd = ::open(FileNames::toKernel(launch.outputFile).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fileFd < 0) {
            const int code = errno;
            closeQuietly(nullFd);
            return failed(code);
        }
    }
    // Starting at -1 lets closeAll() run after any of the pipe2 calls failed: the pairs not made
    // yet are skipped.
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1}, reportPipe[2] = {-1, -1};
    auto closeAll = [&] {
        for (int *pair : {inPipe, outPipe, errPipe, reportPipe}) {
            closeQuietly(pair[0]);
            closeQuietly(pair[1]);
        }
        closeQuietly(nullFd);
        closeQuietly(fileFd);
    };
    if ((launch.input == Stream::pipe && ::pipe2(inPipe, O_CLOEXEC) != 0)
        || (launch.output == Stream::pipe && ::pipe2(outPipe, O_CLOEXEC) != 0)
        || (launch.error == Stream::pipe && ::pipe2(errPipe, O_CLOEXEC) != 0) || ::pipe2(reportPipe, O_CLOEXEC) != 0) {
        // errno is saved first because the closes may overwrite it.
        const int code = errno;
        closeAll();
        return failed(code);
    }

    std::unique_ptr<ChildProcess> child(new ChildProcess);
    const pid_t parent = ::getpid();
    // Listed before the fork, so terminateAll() never misses a child that is starting.
    std::unique_lock listed(registryLock());
    const pid_t pid = ::fork();
    if (pid == 0) {
        becomeChild(parent, launch.input == Stream::pipe ? inPipe[0] : nullFd,
                    launch.output == Stream::pipe ? outPipe[1] : launch.output == Stream::file ? fileFd : nullFd, launch.error == Stream::pipe ? errPipe[1] : nullFd,
                    reportPipe[1], launch.workingFolder.isEmpty() ? nullptr : folder.constData(), program.constData(),
                    argv.data(), envp.data());
    }
    if (pid < 0) {
        const int code = errno;
        listed.unlock();
        closeAll();
        return failed(code);
    }
    child->m_pid = pid;
    registry().insert(child.get());
    // Released before the blocking read below, so terminateAll() and other starts are not held up
    // by this child's exec.
    listed.unlock();

    // The child's ends must go from this process: while it held a write end itself, reading the
    // output or the report pipe would never reach the end.
    closeQuietly(inPipe[0]);
    closeQuietly(outPipe[1]);
    closeQuietly(errPipe[1]);
    closeQuietly(reportPipe[1]);
    closeQuietly(nullFd);
    closeQuietly(fileFd);
    child->m_input = inPipe[1];
    child->m_output = outPipe[0];
    child->m_error = errPipe[0];

    // A successful exec closes the close-on-exec report end, so the read gives 0 bytes. A whole
    // int means a step before or at exec failed, and the child has to be reaped before the error
    // is returned.
    int code = 0;
    ssize_t got;
    do {
        got = ::read(reportPipe[0], &code, sizeof code);
    } while (got < 0 && errno == EINTR);
    closeQuietly(reportPipe[0]);
    if (got == ssize_t(sizeof code)) {
        child->wait();
        return failed(code);
    }
    return child;
}

ChildProcess::~ChildProcess()
{
    {
        // Taken off the list first, so terminateAll() cannot reach an object that is being
        // destroyed.
        std::lock_guard listed(registryLock());
        registry().erase(this);
    }
    closeInput();
    closeOutput();
    closeError();
    if (m_pid > 0 && !m_reaped) {
        kill();
        wait();
    }
}

void ChildProcess::closeInput() { closeQuietly(m_input); }
void ChildProcess::closeOutput() { closeQuietly(m_output); }
void ChildProcess::closeError() { closeQuietly(m_error); }

void ChildProcess::signalGroup(int signal)
{
    std::lock_guard guard(m_lock);
    // The negative id addresses the process group, whose id is the child's own since its setsid().
    if (m_pid > 0 && !m_reaped)
        ::kill(-m_pid, signal);
}

void ChildProcess::terminate() { signalGroup(SIGTERM); }
void ChildProcess::kill() { signalGroup(SIGKILL); }

bool ChildProcess::isRunning() const
{
    std::lock_guard guard(m_lock);
    if (m_pid <= 0 || m_reaped)
        return false;
    siginfo_t info;
    // With WNOHANG, waitid succeeds even if nothing has exited and leaves si_pid at 0, which is
    // the test below. WNOWAIT leaves the exit status for wait().
    std::memset(&info, 0, sizeof info);
    if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    return info.si_pid == 0;
}

int ChildProcess::wait()
{
    if (m_pid <= 0)
        return -1;
    if (m_reaped)
        return m_status;
    // Waits without reaping, so the process id stays ours while a signal may still be sent.
    siginfo_t info;
    while (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    // Reaping and setting m_reaped happen under one lock, so signalGroup() cannot slip between
    // them and hit a reused id. The long wait above runs without it, or kill() would block until
    // the child ended.
    std::lock_guard guard(m_lock);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_reaped = true;
    // Exit status 3 gives 3 and a SIGKILL gives 9; since a program may also exit with 9, only
    // m_signalled tells the two apart.
    if (WIFSIGNALED(status)) {
        m_signalled = true;
        m_status = WTERMSIG(status);
    } else {
        m_status = WEXITSTATUS(status);
    }
    return m_status;
}

int ChildProcess::terminateAll(int graceMs)
{
    int signalled = 0;
    {
        std::lock_guard listed(registryLock());
        for (ChildProcess *child : registry()) {
            if (child->isRunning()) {
                child->terminate();
                ++signalled;
            }
        }
    }
    if (signalled == 0)
        return 0;
    // The grace is a time by its nature: a child gets it to end on its own.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    // Polls every 20 ms without holding the registry lock between checks, so other threads can
    // reap and destroy their children meanwhile, and the wait ends early once none runs.
    while (runningCount() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard listed(registryLock());
    // Goes over the list as it is now, so a child started during the grace gets SIGKILL without a
    // SIGTERM before it. The result still counts only those that got SIGTERM.
    for (ChildProcess *child : registry()) {
        if (child->isRunning())
            child->kill();
    }
    return signalled;
}

int ChildProcess::runningCount()
{
    std::lock_guard listed(registryLock());
    int running = 0;
    for (const ChildProcess *child : registry())
        running += child->isRunning() ? 1 : 0;
    return running;
}

// Appends to what `into` already holds, and bytes read before an error stay in it.
bool readToEnd(int fd, QByteArray &into)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        into.append(buffer, got);
    }
}

// A pipe may take only part of the data: if 65536 of 100000 bytes go through, the loop continues
// with the other 34464. A reader that went away shows as EPIPE here only because start() made the
// process ignore SIGPIPE.
bool writeAll(int fd, const char *bytes, qsizetype size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size_t(size));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        size -= put;
    }
    return true;
}
