#include "platform/ProcessRunner.h"

#include <QTest>

#include <atomic>
#include <cerrno>
#include <csignal>

class TestProcessRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void argumentsAreNeverShellWords();
    void failureCarriesStandardError();
    void missingProgramIsAValue();
    void timeoutStopsTheChild();
    void cancellationStopsTheChild();
    void inputReachesTheChild();
};

void TestProcessRunner::argumentsAreNeverShellWords()
{
    const ProcessResult result = runProcess({.program = QStringLiteral("/bin/echo"),
                                             .arguments = {QStringLiteral("$(id) ; `x` 'q'")}});
    QVERIFY(result.ok());
    QCOMPARE(result.output, QByteArray("$(id) ; `x` 'q'\n"));
}

void TestProcessRunner::failureCarriesStandardError()
{
    const ProcessResult result = runProcess({.program = QStringLiteral("/bin/sh"),
                                             .arguments = {QStringLiteral("-c"), QStringLiteral("echo 'No such thing.' >&2; exit 3")}});
    QVERIFY(!result.ok());
    QCOMPARE(result.exitCode, 3);
    QCOMPARE(result.message, QStringLiteral("No such thing."));

    const ProcessResult silent = runProcess({.program = QStringLiteral("/bin/false")});
    QCOMPARE(silent.message, QStringLiteral("“false” failed with status 1."));
}

void TestProcessRunner::missingProgramIsAValue()
{
    const ProcessResult result = runProcess({.program = QStringLiteral("/nonexistent/tool")});
    QCOMPARE(result.status, ProcessResult::Status::FailedToStart);
    QVERIFY(result.message.startsWith(QStringLiteral("“tool” could not be started")));
}

void TestProcessRunner::timeoutStopsTheChild()
{
    // The child says who it is, then sleeps far beyond the time-out.
    const ProcessResult result = runProcess({.program = QStringLiteral("/bin/sh"),
                                             .arguments = {QStringLiteral("-c"), QStringLiteral("echo $$; exec sleep 30")},
                                             .timeoutMs = 1000});
    QCOMPARE(result.status, ProcessResult::Status::TimedOut);
    QCOMPARE(result.message, QStringLiteral("“sh” did not finish in time."));
    const pid_t child = pid_t(result.output.trimmed().toInt());
    QVERIFY2(child > 0, result.output.constData());
    QCOMPARE(::kill(child, 0), -1); // stopped and reaped, not left running
    QCOMPARE(errno, ESRCH);
}

void TestProcessRunner::cancellationStopsTheChild()
{
    std::atomic<int> polls = 0;
    const ProcessResult result = runProcess({.program = QStringLiteral("/bin/sleep"),
                                             .arguments = {QStringLiteral("30")},
                                             .isCancelled = [&polls] { return ++polls > 3; }});
    QCOMPARE(result.status, ProcessResult::Status::Cancelled);
}

void TestProcessRunner::inputReachesTheChild()
{
    const ProcessResult result = runProcess({.program = QStringLiteral("/bin/cat"), .input = "piped"});
    QCOMPARE(result.output, QByteArray("piped"));
}

QTEST_GUILESS_MAIN(TestProcessRunner)
#include "tst_processrunner.moc"
