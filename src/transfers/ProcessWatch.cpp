/*
 * Reads child-process pipes on side threads and ends the processes once their job is cancelled.
 * run() polls until nothing runs, a cancel comes or the destructor sets m_stop; a cancel leads
 * through terminate(), a wait and killProcesses().
 */
#include "transfers/ProcessWatch.h"

#include "platform/ChildProcess.h"
#include "transfers/TransferControl.h"

#include <chrono>

void drainPipe(int fd, TransferDataBox &box)
{
    if (fd < 0)
        return;
    box.m_reader = std::thread([fd, &box] { readToEnd(fd, box.m_bytes); });
}

// The thread member is declared last, so run() starts when the flags and the process list are
// already set up.
ProcessWatch::ProcessWatch(TransferControl &control, QList<ChildProcess *> processes)
    : m_control(control)
    , m_processes(std::move(processes))
    , m_thread([this] { run(); })
{
}

ProcessWatch::~ProcessWatch()
{
    m_stop = true;
    m_thread.join();
}

void ProcessWatch::run()
{
    using namespace std::chrono_literals;
    auto anyRunning = [this] {
        return std::any_of(m_processes.cbegin(), m_processes.cend(), [](ChildProcess *p) { return p->isRunning(); });
    };
    while (!m_stop && anyRunning()) {
        if (m_control.isCancelled()) {
            // Set before the first signal, so that whoever sees a process die from it already
            // finds endedProcesses() true.
            m_ended = true;
            for (ChildProcess *process : std::as_const(m_processes)) {
                if (process->isRunning())
                    process->terminate();
            }
            // The grace is a time by its nature: a process gets 2 s to end on its own.
            const auto killAt = std::chrono::steady_clock::now() + 2s;
            while (!m_stop && anyRunning() && std::chrono::steady_clock::now() < killAt)
                std::this_thread::sleep_for(20ms);
            killProcesses(m_processes);
            return;
        }
        std::this_thread::sleep_for(100ms);
    }
}

void killProcesses(const QList<ChildProcess *> &processes)
{
    for (ChildProcess *process : processes) {
        if (process->isRunning())
            process->kill();
    }
}
