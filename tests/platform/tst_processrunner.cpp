/*
 * Starts real programs such as sh, cat and sleep through the runner and checks what comes back as
 * a value: status, exit code, output and a sentence for the person. runProcess takes a request
 * whose unnamed fields keep their defaults and returns once the child has ended, timed out, been
 * cancelled or failed to start. One test kills a parent process from outside to see its child go
 * too, and the last one watches a detached program through a future.
 */
#include "TestSupport.h"

#include "platform/FileNames.h"
#include "platform/ProcessRunner.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/types.h>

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
    void namesKeepTheirBytes();
    void environmentCanBeReplaced();
    void childDiesWithItsParent();
    void watchedStartSaysAnEarlyFailure_data();
    void watchedStartSaysAnEarlyFailure();
};

// echo gets the whole text as one argument. A shell in between would have run id, split at the
// semicolon and dropped the quotes; the newline at the end is echo's own.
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

    // With nothing on standard error, the message is made from the program's base name and its
    // exit status; above, the child's own words were used.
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
    // exec kept the shell's pid, so the number printed by echo $$ is that of the sleep, and output
    // written before the time-out is still in the result.
    const pid_t child = pid_t(result.output.trimmed().toInt());
    QVERIFY2(child > 0, result.output.constData());
    // Signal 0 sends nothing and just looks the process up. A zombie would still be found, so
    // ESRCH tells that the child was also waited for.
    QCOMPARE(::kill(child, 0), -1); // stopped and reaped, not left running
    QCOMPARE(errno, ESRCH);
}

void TestProcessRunner::cancellationStopsTheChild()
{
    // The callback says no to the first three polls and yes from the fourth on, so the runner must
    // keep asking while the child runs.
    std::atomic<int> polls = 0;
    const ProcessResult result = runProcess({.program = QStringLiteral("/bin/sleep"),
                                             .arguments = {QStringLiteral("30")},
                                             .isCancelled = [&polls] { return ++polls > 3; }});
    QCOMPARE(result.status, ProcessResult::Status::Cancelled);
}

void TestProcessRunner::inputReachesTheChild()
{
    // cat ends at end of input, so the runner must also close the pipe after writing, or cat would
    // go on waiting.
    const ProcessResult result = runProcess({.program = QStringLiteral("/bin/cat"), .input = "piped"});
    QCOMPARE(result.output, QByteArray("piped"));
}

// "café" in Latin-1 is not UTF-8; its look-alike twin holds U+FFFD in its place. The
// argument, the working folder and the output file each name the first, never the twin.
void TestProcessRunner::namesKeepTheirBytes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString odd = dir.path() + FileNames::fromKernel("/caf\xe9");
    const QString twin = dir.path() + QStringLiteral("/caf\uFFFD");
    // Both folders exist and hold a file that tells which one was reached. A lossy conversion of
    // the byte E9 would then open the twin and show up as wrong content rather than as a missing
    // file.
    for (const QString &folder : {odd, twin}) {
        QCOMPARE(::mkdir(FileNames::toKernel(folder).constData(), 0700), 0);
        QVERIFY(writeExact(folder + QStringLiteral("/which"), folder == odd ? "odd" : "twin"));
    }
    const ProcessResult named = runProcess({.program = QStringLiteral("/bin/cat"), .arguments = {odd + QStringLiteral("/which")}});
    QVERIFY2(named.ok(), qPrintable(named.message));
    QCOMPARE(named.output, QByteArray("odd"));
    const ProcessResult inFolder
        = runProcess({.program = QStringLiteral("/bin/cat"), .arguments = {QStringLiteral("which")}, .workingFolder = odd});
    QVERIFY2(inFolder.ok(), qPrintable(inFolder.message));
    QCOMPARE(inFolder.output, QByteArray("odd"));
    const ProcessResult written = runProcess(
        {.program = QStringLiteral("/bin/echo"), .arguments = {QStringLiteral("out")}, .outputFile = odd + QStringLiteral("/out")});
    QVERIFY2(written.ok(), qPrintable(written.message));
    QCOMPARE(readExact(odd + QStringLiteral("/out")), QByteArray("out\n"));
    QCOMPARE(readExact(twin + QStringLiteral("/out")), QByteArray("<missing>"));
}

void TestProcessRunner::environmentCanBeReplaced()
{
    QProcessEnvironment only;
    only.insert(QStringLiteral("VELTO_ONLY"), QStringLiteral("1"));
    // env is given without a folder and has to be found although the new environment has no PATH.
    // The single line of output shows that nothing was added from the test's own environment.
    const ProcessResult result = runProcess({.program = QStringLiteral("env"), .environment = only});
    QVERIFY2(result.ok(), qPrintable(result.message));
    QCOMPARE(result.output, QByteArray("VELTO_ONLY=1\n"));
}

// Velto killed outright (no time to stop its children): the child it was waiting for, here
// a sleep standing for an ffmpeg stuck on a FIFO, goes too instead of running on.
void TestProcessRunner::childDiesWithItsParent()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pidFile = dir.filePath(QStringLiteral("child.pid"));
    QProcess parent;
    // The shell takes pidFile as $0. It writes its pid to a .part file and renames that, so once
    // pidFile exists the pid in it is complete; exec then gives the same pid to the sleep.
    parent.start(QCoreApplication::applicationDirPath() + QStringLiteral("/process_parent"),
                 {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("echo $$ >\"$0.part\" && mv \"$0.part\" \"$0\" && exec sleep 600"),
                  pidFile});
    QVERIFY2(parent.waitForStarted(30'000), qPrintable(parent.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile), 30'000);
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const pid_t child = pid_t(file.readAll().trimmed().toInt());
    QVERIFY(child > 0);
    // Should the child outlive the test, it goes now rather than sleep on.
    struct KillAtEnd
    {
        pid_t pid;
        // A failed QVERIFY returns from the test at once, and the destructor covers those ways out
        // too.
        ~KillAtEnd() { ::kill(pid, SIGKILL); }
    } leftover{child};

    QCOMPARE(::kill(pid_t(parent.processId()), SIGKILL), 0);
    QVERIFY(parent.waitForFinished(30'000));
    // Gone, or a zombie waiting for whoever adopted it to reap it.
    const auto alive = [child] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        // The second field is the program name in parentheses and may hold spaces or a ) itself,
        // hence the last one. In "123 (sleep) Z 1" it is at index 10 and the state letter at 12.
        const qsizetype close = line.lastIndexOf(')');
        return close > 0 && line.mid(close + 2, 1) != "Z";
    };
    QTRY_VERIFY_WITH_TIMEOUT(!alive(), 30'000);
}

void TestProcessRunner::watchedStartSaysAnEarlyFailure_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("graceMs");
    QTest::addColumn<QString>("said"); // the start of the sentence; "" when nothing is said
    const int long_ = 60'000; // ends sooner when the child ends
    // Of the two lines on standard error the last is quoted; "starting" is left out.
    QTest::newRow("ends at once with its reason")
        << "/bin/sh" << QStringList{"-c", "echo 'starting' >&2; echo 'xterm: cannot open display' >&2; exit 2"} << long_
        << "sh stopped at once: xterm: cannot open display";
    QTest::newRow("ends at once without a word") << "/bin/false" << QStringList{} << long_
                                                 << "false stopped at once: it ended with status 1";
    QTest::newRow("killed at once") << "/bin/sh" << QStringList{"-c", "kill -9 $$"} << long_
                                    << "sh stopped at once: it was stopped by signal 9";
    // Status 0 within the grace time is no failure, so nothing is said.
    QTest::newRow("ends well at once") << "/bin/true" << QStringList{} << long_ << "";
    // The sleep outlasts the 100 ms, so the future finishes with an empty text while the program
    // is still running.
    QTest::newRow("runs on") << "/bin/sleep" << QStringList{"2"} << 100 << "";
    QTest::newRow("no such program") << "/nonexistent/term" << QStringList{} << long_ << "term didn't start: ";
}

void TestProcessRunner::watchedStartSaysAnEarlyFailure()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, graceMs);
    QFETCH(QString, said);
    QFuture<QString> watched = startDetachedWatched(program, arguments, QDir::tempPath(), graceMs);
    watched.waitForFinished();
    const QString result = watched.result();
    // Every text starts with the empty one, so the silent case needs an exact comparison.
    if (said.isEmpty())
        QCOMPARE(result, QString());
    else
        QVERIFY2(result.startsWith(said), qPrintable(result));
}

// QTEST_GUILESS_MAIN makes a QCoreApplication, which applicationDirPath needs, and asks for no
// display.
QTEST_GUILESS_MAIN(TestProcessRunner)
#include "tst_processrunner.moc"
