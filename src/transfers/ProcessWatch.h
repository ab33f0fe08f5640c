#pragma once

#include <QByteArray>
#include <QList>

#include <thread>

class ChildProcess;
class TransferControl;

// The child-process plumbing the ssh send and download engines share: a reader that drains a
// pipe while the processes run (so no child ever blocks on a full pipe while the engine waits
// for it), and the watcher that ends the processes when their job is cancelled.

// The bytes one pipe gave, read on a thread of its own until the pipe ends. Read `bytes` only
// after wait().
class TransferDataBox
{
public:
    TransferDataBox() = default;
    ~TransferDataBox() { wait(); }
    TransferDataBox(const TransferDataBox &) = delete;
    TransferDataBox &operator=(const TransferDataBox &) = delete;

    // Waits until the pipe has ended (or was never drained).
    void wait()
    {
        if (m_reader.joinable())
            m_reader.join();
    }
    const QByteArray &bytes() const { return m_bytes; }

private:
    friend void drainPipe(int fd, TransferDataBox &box);
    std::thread m_reader;
    QByteArray m_bytes;
};

// Starts reading `fd` to its end into `box`; the descriptor stays the caller's to close after
// box.wait(). Does nothing for -1.
void drainPipe(int fd, TransferDataBox &box);

// Watches the job's control every 100 ms while any of `processes` runs. Once the job is
// cancelled it sends SIGTERM to each running process's group, and SIGKILL to those still
// running 2 seconds later. Returns when none runs any more, or at once when stop() is asked.
// Runs on a thread of its own from construction; the destructor stops and joins it.
class ProcessWatch
{
public:
    ProcessWatch(TransferControl &control, QList<ChildProcess *> processes);
    ~ProcessWatch();
    ProcessWatch(const ProcessWatch &) = delete;
    ProcessWatch &operator=(const ProcessWatch &) = delete;

    // Whether the watcher saw the cancel and ended the processes.
    bool endedProcesses() const { return m_ended; }

private:
    void run();

    TransferControl &m_control;
    QList<ChildProcess *> m_processes;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
    std::thread m_thread;
};

// SIGKILL to the group of each process still running.
void killProcesses(const QList<ChildProcess *> &processes);
