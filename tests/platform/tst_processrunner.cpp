#include "platform/ProcessRunner.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>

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
    QElapsedTimer clock;
    clock.start();
    const ProcessResult result = runProcess({.program = QStringLiteral("/bin/sleep"),
                                             .arguments = {QStringLiteral("30")}, .timeoutMs = 200});
    QCOMPARE(result.status, ProcessResult::Status::TimedOut);
    QVERIFY(clock.elapsed() < 10'000);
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
