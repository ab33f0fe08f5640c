// The streaming child process: exact argument bytes, its own process group that terminate()
// reaches whole, default signal handling in the child, start failures as sentences, and the
// process-wide stop at quit.
#include "platform/ChildProcess.h"
#include "platform/FileNames.h"
#include "TestSupport.h"

#include <QTest>

#include <csignal>
#include <sys/wait.h>

namespace {

QByteArray readAll(ChildProcess &child)
{
    QByteArray out;
    readToEnd(child.outputFd(), out);
    return out;
}

std::unique_ptr<ChildProcess> shell(const QString &script, const QStringList &arguments = {})
{
    ChildProcess::Launch launch;
    launch.program = QStringLiteral("/bin/sh");
    launch.arguments = QStringList{QStringLiteral("-c"), script, QStringLiteral("sh")} + arguments;
    QString error;
    auto child = ChildProcess::start(launch, &error);
    if (!child)
        qWarning("%s", qPrintable(error));
    return child;
}

bool processExists(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

class TestChildProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void argumentsKeepTheirBytes();
    void inputAndExitStatus();
    void terminateReachesTheWholeGroup();
    void childHasDefaultSignals();
    void startFailuresAreSentences_data();
    void startFailuresAreSentences();
    void environmentAndFolder();
    void terminateAllEndsEveryChild();
};

void TestChildProcess::argumentsKeepTheirBytes()
{
    // Quotes, a line feed, a leading dash, a shell substitution and a byte that is not UTF-8:
    // each reaches the child as exactly one argument with exactly its bytes.
    const QStringList arguments = {QStringLiteral("it's \"q\""), QStringLiteral("two\nlines"), QStringLiteral("-rf"),
                                   QStringLiteral("$(touch CANARY)"), QStringLiteral("*"),
                                   FileNames::fromKernel("caf\xe9"), QString()};
    auto child = shell(QStringLiteral("printf '%s\\0' \"$@\""), arguments);
    QVERIFY(child);
    QByteArray expected;
    for (const QString &argument : arguments)
        expected += FileNames::toKernel(argument) + '\0';
    QCOMPARE(readAll(*child), expected);
    QCOMPARE(child->wait(), 0);
    QVERIFY(!QFile::exists(QStringLiteral("CANARY")));
}

void TestChildProcess::inputAndExitStatus()
{
    ChildProcess::Launch launch;
    launch.program = QStringLiteral("/bin/sh");
    launch.arguments = {QStringLiteral("-c"), QStringLiteral("cat; echo oops >&2; exit 7")};
    launch.input = ChildProcess::Stream::pipe;
    QString error;
    auto child = ChildProcess::start(launch, &error);
    QVERIFY2(child, qPrintable(error));
    QVERIFY(writeAll(child->inputFd(), "piped", 5));
    child->closeInput();
    QCOMPARE(readAll(*child), QByteArray("piped"));
    QByteArray err;
    QVERIFY(readToEnd(child->errorFd(), err));
    QCOMPARE(err, QByteArray("oops\n"));
    QCOMPARE(child->wait(), 7);
    QVERIFY(!child->wasSignalled());
    QVERIFY(!child->isRunning());
}

void TestChildProcess::terminateReachesTheWholeGroup()
{
    // The grandchild would keep a pipe open for ever if only the direct child were ended.
    auto child = shell(QStringLiteral("sleep 300 & echo $!; wait"));
    QVERIFY(child);
    QByteArray line;
    char c;
    while (::read(child->outputFd(), &c, 1) == 1 && c != '\n')
        line += c;
    const pid_t grandchild = line.toInt();
    QVERIFY(grandchild > 0);
    QVERIFY(child->isRunning());
    child->terminate();
    QCOMPARE(child->wait(), SIGTERM);
    QVERIFY(child->wasSignalled());
    QTRY_VERIFY(!processExists(grandchild));
    // Signals after the reap go nowhere.
    child->kill();
}

void TestChildProcess::childHasDefaultSignals()
{
    // Velto ignores SIGPIPE for itself; a child that inherited that would never die of it.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    auto child = shell(QStringLiteral("kill -PIPE $$; echo survived"));
    std::signal(SIGPIPE, previous);
    QVERIFY(child);
    QCOMPARE(readAll(*child), QByteArray());
    QCOMPARE(child->wait(), SIGPIPE);
    QVERIFY(child->wasSignalled());
}

void TestChildProcess::startFailuresAreSentences_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("folder");
    QTest::newRow("missing program") << QStringLiteral("/nonexistent/tool") << QString();
    QTest::newRow("not executable") << QStringLiteral("/etc/hostname") << QString();
    QTest::newRow("missing working folder") << QStringLiteral("/bin/true") << QStringLiteral("/nonexistent/folder");
    QTest::newRow("no program at all") << QString() << QString();
}

void TestChildProcess::startFailuresAreSentences()
{
    QFETCH(QString, program);
    QFETCH(QString, folder);
    ChildProcess::Launch launch;
    launch.program = program;
    launch.workingFolder = folder;
    QString error;
    QVERIFY(!ChildProcess::start(launch, &error));
    QVERIFY2(error.contains(QStringLiteral("could not be started: ")) && error.endsWith(QLatin1Char('.')),
             qPrintable(error));
    QCOMPARE(ChildProcess::runningCount(), 0);
}

void TestChildProcess::environmentAndFolder()
{
    QTemporaryDir dir;
    ChildProcess::Launch launch;
    launch.program = QStringLiteral("/bin/sh");
    launch.arguments = {QStringLiteral("-c"), QStringLiteral("printf '%s|%s|%s' \"$VELTO_A\" \"$HOME\" \"$PWD\"")};
    launch.environment = {{QStringLiteral("VELTO_A"), QStringLiteral("one")}, {QStringLiteral("HOME"), QStringLiteral("/h")}};
    launch.workingFolder = dir.path();
    QString error;
    auto child = ChildProcess::start(launch, &error);
    QVERIFY2(child, qPrintable(error));
    QCOMPARE(QString::fromUtf8(readAll(*child)), QStringLiteral("one|/h|") + dir.path());
    QCOMPARE(child->wait(), 0);
}

void TestChildProcess::terminateAllEndsEveryChild()
{
    auto first = shell(QStringLiteral("exec sleep 300"));
    auto second = shell(QStringLiteral("trap '' TERM; echo ready; while :; do sleep 1; done"));
    QVERIFY(first && second);
    // The trap must stand before the signal comes.
    char ready[6] = {};
    QCOMPARE(::read(second->outputFd(), ready, sizeof ready), ssize_t(6));
    QCOMPARE(ChildProcess::runningCount(), 2);
    // The second ignores SIGTERM and is killed after the grace.
    QCOMPARE(ChildProcess::terminateAll(200), 2);
    QCOMPARE(first->wait(), SIGTERM);
    QCOMPARE(second->wait(), SIGKILL);
    QCOMPARE(ChildProcess::runningCount(), 0);
}

QTEST_GUILESS_MAIN(TestChildProcess)
#include "tst_childprocess.moc"
