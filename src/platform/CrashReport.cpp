#include "platform/CrashReport.h"

#include <execinfo.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// SIGTRAP: the web engine ends a process that hit a fatal check with a breakpoint instruction.
constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

void writeText(const char *text)
{
    size_t left = strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= size_t(written);
    }
}

// Only async-signal-safe calls from here: write, backtrace (loaded beforehand), raise.
void report(int signal)
{
    char number[12];
    int at = sizeof number - 1;
    number[at] = '\0';
    unsigned value = unsigned(signal);
    do {
        number[--at] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && at > 0);
    writeText("\nVelto crashed: signal ");
    writeText(number + at);
    writeText(" (");
    writeText(sigabbrev_np(signal) ? sigabbrev_np(signal) : "?");
    writeText(")\n");
    void *frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    writeText("End of the crash report.\n");
    // SA_RESETHAND put the default action back: the same signal now ends the process (and
    // dumps core where the system keeps cores).
    ::raise(signal);
}

} // namespace

void CrashReport::install()
{
    // backtrace() loads libgcc on its first call, which allocates: done here, not in the handler.
    void *warm[1];
    backtrace(warm, 1);

    static char alternate[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate;
    stack.ss_size = sizeof alternate;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action{};
    action.sa_handler = report;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : fatalSignals)
        ::sigaction(signal, &action, nullptr);
}
