#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>

// One child process that streams: its standard input, output and error are pipes the caller
// reads and writes itself (ssh and tar pumping a tar stream, ssh printing a listing). The
// plain run of a tool with its output collected is runProcess (ProcessRunner.h).
//
// What it promises:
// - Started with an argument list (each argument's exact bytes through FileNames), never a
//   shell; the program is a path (look it up with findTool first).
// - The child leads a process group of its own, so terminate() and kill() reach whatever it
//   started as well; it never has the terminal (setsid), so nothing it runs can prompt there.
// - It dies with the thread that started it (PR_SET_PDEATHSIG): a crashed or killed Velto
//   leaves no child behind. So start it on a thread that waits for it (a worker), never on a
//   thread that may end first.
// - While it runs it is listed process-wide: terminateAll() ends every child of the process
//   when Velto quits.
// - Signals go only to a child that has not been reaped, so a reused process id is never hit.
// - Ignored signals (Velto ignores SIGPIPE) are reset for the child, and its signal mask is
//   empty, so a tool behaves as it does in a terminal.
//
// Thread safety: terminate(), kill(), isRunning() and terminateAll() may be called from any
// thread while another thread reads, writes or waits; everything else belongs to one thread.
class ChildProcess
{
public:
    // `file`: standard output only, into Launch::outputFile (made empty first).
    enum class Stream { null, pipe, file };

    struct Launch
    {
        QString program;
        QStringList arguments;
        // Added to (or replacing in) the environment the child inherits.
        QList<std::pair<QString, QString>> environment;
        // Off: the child's environment is `environment` alone.
        bool inheritEnvironment = true;
        QString workingFolder; // empty: inherit
        Stream input = Stream::null;
        Stream output = Stream::pipe;
        Stream error = Stream::pipe;
        QString outputFile; // with output == Stream::file; its exact bytes, as the arguments'
    };

    // Starts the child. Null when it could not be started, with the sentence in `error`
    // (the program's name and the system's reason).
    static std::unique_ptr<ChildProcess> start(const Launch &launch, QString *error);

    // Ends the child if it still runs (its group gets SIGKILL) and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t pid() const { return m_pid; }
    // The parent's ends of the pipes; -1 for a stream that is not a pipe or was closed.
    int inputFd() const { return m_input; }
    int outputFd() const { return m_output; }
    int errorFd() const { return m_error; }
    void closeInput();
    void closeOutput();
    void closeError();

    // SIGTERM (terminate) or SIGKILL (kill) to the child's whole group; nothing once reaped.
    void terminate();
    void kill();
    // Whether the child has not exited yet. Never reaps.
    bool isRunning() const;
    // Blocks until the child exits and reaps it. Returns its exit status, or for a child ended
    // by a signal the signal's number (so both read as "not 0").
    int wait();
    // Whether the child ended by a signal (after wait()).
    bool wasSignalled() const { return m_signalled; }

    // SIGTERM to every running child of the process, then SIGKILL to those still running
    // after `graceMs`. Called when Velto quits. Returns the number of children signalled.
    static int terminateAll(int graceMs = 2000);
    // How many children are running now (for tests).
    static int runningCount();

private:
    ChildProcess() = default;
    void signalGroup(int signal);

    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    int m_error = -1;
    mutable std::mutex m_lock; // guards m_reaped against the signalling threads
    bool m_reaped = false;
    bool m_signalled = false;
    int m_status = -1;
};

// Reads a pipe to its end into `into`; false on a read error. Blocking.
bool readToEnd(int fd, QByteArray &into);
// Writes all of `bytes`; false when the reader went away or the write failed. Blocking.
bool writeAll(int fd, const char *bytes, qsizetype size);
