// A crash reports where it happened: the child process installs the report, crashes, and
// its standard error holds the report and frames while it still dies of that signal.
#include "platform/CrashReport.h"

#include <QTest>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

enum class Crash { nullWrite, abort, breakpoint };

[[noreturn]] void crash(Crash how)
{
    if (how == Crash::nullWrite) {
        volatile int *nowhere = nullptr;
        *nowhere = 1;
    }
    if (how == Crash::breakpoint) {
        // The web engine ends itself with a breakpoint instruction, which arrives as SIGTRAP.
#if defined(__x86_64__) || defined(__i386__)
        asm volatile("int3");
#elif defined(__aarch64__)
        asm volatile("brk #0");
#else
        ::raise(SIGTRAP);
#endif
    }
    std::abort();
}

} // namespace

class TestCrashReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void crashLeavesItsTrace_data();
    void crashLeavesItsTrace();
};

void TestCrashReport::crashLeavesItsTrace_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("write through a null pointer") << int(Crash::nullWrite) << SIGSEGV << QByteArray("(SEGV)");
    QTest::newRow("abort") << int(Crash::abort) << SIGABRT << QByteArray("(ABRT)");
    QTest::newRow("breakpoint instruction, as the web engine aborts") << int(Crash::breakpoint) << SIGTRAP << QByteArray("(TRAP)");
}

void TestCrashReport::crashLeavesItsTrace()
{
    QFETCH(int, how);
    QFETCH(int, signal);
    QFETCH(QByteArray, name);

    int pipeEnds[2];
    QCOMPARE(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::dup2(pipeEnds[1], STDERR_FILENO);
        ::close(pipeEnds[0]);
        CrashReport::install();
        crash(Crash(how));
    }
    ::close(pipeEnds[1]);
    QByteArray output;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, got);
    ::close(pipeEnds[0]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);

    QVERIFY2(WIFSIGNALED(status), output.constData());
    QCOMPARE(WTERMSIG(status), signal);
    const QByteArray headline = QByteArray("Velto crashed: signal ") + QByteArray::number(signal) + ' ' + name;
    QVERIFY2(output.contains(headline), output.constData());
    QVERIFY2(output.contains("End of the crash report."), output.constData());
    // Frames name an object and an address in it, "program(+0x1a2b)[0x55…]" (addr2line reads them).
    QVERIFY2(output.count(")[0x") >= 2, output.constData());
}

QTEST_GUILESS_MAIN(TestCrashReport)
#include "tst_crashreport.moc"
