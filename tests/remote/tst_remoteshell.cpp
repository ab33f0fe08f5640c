// The ssh runner: the quoting of the remote command line (checked through a real sh), the
// argument list that never lets a target become an option, the text helpers, and runs against
// a real sshd on 127.0.0.1: hostile arguments arrive whole, output of any size is drained, a
// run that outlives its limit is ended, failures become sentences, and a new host key is
// offered for trust while a changed one is refused.
#include "platform/ChildProcess.h"
#include "platform/FileNames.h"
#include "platform/ProcessRunner.h"
#include "remote/HostKeys.h"
#include "remote/RemoteShell.h"
#include "SshServer.h"
#include "TestSupport.h"

#include <QDir>
#include <QScopeGuard>
#include <QTest>

#include <signal.h>
#include <sys/stat.h>

namespace {

// Runs `line` as the remote login shell would: /bin/sh -c LINE, with the line's exact bytes.
QByteArray throughSh(const QString &line)
{
    ChildProcess::Launch launch;
    launch.program = QStringLiteral("/bin/sh");
    launch.arguments = {QStringLiteral("-c"), line};
    launch.error = ChildProcess::Stream::null;
    QString error;
    const std::unique_ptr<ChildProcess> child = ChildProcess::start(launch, &error);
    if (!child)
        return error.toUtf8();
    QByteArray out;
    readToEnd(child->outputFd(), out);
    return child->wait() == 0 ? out : "<failed>";
}

const QStringList &hostileArguments()
{
    static const QStringList arguments = {QStringLiteral("it's"), QStringLiteral("\"double\" and 'single'"),
                                          QStringLiteral("line\nfeed"), QStringLiteral("-rf"), QStringLiteral("--"),
                                          QStringLiteral("$(touch CANARY)"), QStringLiteral("`touch CANARY`"),
                                          QStringLiteral("*"), QStringLiteral("  spaces  "), QStringLiteral("back\\slash"),
                                          QStringLiteral("tab\there"), FileNames::fromKernel("caf\xe9 \xff"), QString()};
    return arguments;
}

// A new public key "TYPE BASE64" made with ssh-keygen; empty when it can't be made.
QByteArray freshPublicKey(const QString &folder)
{
    ProcessRequest make;
    make.program = findTool(QStringLiteral("ssh-keygen"));
    make.arguments = {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                      QString(), QStringLiteral("-f"), folder + QStringLiteral("/other_key")};
    if (make.program.isEmpty() || !runProcess(make).ok())
        return {};
    const QList<QByteArray> words = readExact(folder + QStringLiteral("/other_key.pub")).split(' ');
    return words.size() >= 2 ? words.at(0) + ' ' + words.at(1) : QByteArray();
}

// The sockets of shared connections in `folder`.
QStringList sharedSockets(const QString &folder)
{
    QStringList sockets;
    for (const QString &name : QDir(folder).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        struct stat st;
        if (::lstat(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &st) == 0 && S_ISSOCK(st.st_mode))
            sockets.append(folder + QLatin1Char('/') + name);
    }
    return sockets;
}

// The process id of the connection behind `socket` (ssh -O check); 0 when none answers.
int masterOf(const QString &socket)
{
    ProcessRequest check;
    check.program = QStringLiteral("/usr/bin/ssh");
    check.arguments = {QStringLiteral("-F"), QStringLiteral("/dev/null"), QStringLiteral("-o"),
                       QStringLiteral("ControlPath=") + socket, QStringLiteral("-O"), QStringLiteral("check"),
                       QStringLiteral("--"), QStringLiteral("x")};
    check.timeoutMs = 10'000;
    const ProcessResult result = runProcess(check);
    const QByteArray said = result.errorOutput + result.output;
    const qsizetype at = said.indexOf("pid=");
    return result.ok() && at >= 0 ? said.mid(at + 4).split(')').constFirst().toInt() : 0;
}

// Whether process `pid` still runs (a zombie that nobody reaped yet does not).
bool isAlive(int pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line.at(close + 2) != 'Z' && line.at(close + 2) != 'X';
}

QByteArray nulJoined(const QStringList &arguments)
{
    QByteArray joined;
    for (const QString &argument : arguments)
        joined += FileNames::toKernel(argument) + '\0';
    return joined;
}

} // namespace

class TestRemoteShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void quoting_data();
    void quoting();
    void commandLineThroughSh();
    void argumentLists_data();
    void argumentLists();
    void sshTargets_data();
    void sshTargets();
    void shortPaths_data();
    void shortPaths();
    void cleanedErrors_data();
    void cleanedErrors();
    void errorSentences_data();
    void errorSentences();
    void hashedHostNames();
    void frames_data();
    void frames();
    void framedScriptBehindLoginText_data();
    void framedScriptBehindLoginText();

    void hostileArgumentsReachTheServerWhole_data();
    void hostileArgumentsReachTheServerWhole();
    void largeOutputOnBothStreams();
    void timeLimitEndsTheRun();
    void outputLimitEndsTheRun_data();
    void outputLimitEndsTheRun();
    void failuresBecomeSentences();
    void unknownAndChangedHostKeys();
    void loginFilesThatPrintOrExit();
    void oneConnectionPerHost();

private:
    std::unique_ptr<SshServer> m_server;
    int m_children = 0; // the server's own
};

void TestRemoteShell::initTestCase()
{
    m_server = std::make_unique<SshServer>();
    m_children = ChildProcess::runningCount();
}

void TestRemoteShell::quoting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("a quote inside") << "it's" << "'it'\\''s'";
    QTest::newRow("empty") << "" << "''";
    QTest::newRow("only quotes") << "''" << "''\\'''\\'''";
    QTest::newRow("dollar and backquote stay literal") << "$(x) `y`" << "'$(x) `y`'";
}

void TestRemoteShell::quoting()
{
    QFETCH(QString, text);
    QFETCH(QString, quoted);
    QCOMPARE(RemoteShell::quote(text), quoted);
}

void TestRemoteShell::commandLineThroughSh()
{
    QCOMPARE(RemoteShell::shellCommand(QStringLiteral("echo \"$1\""), {QStringLiteral("a"), QStringLiteral("it's")}),
             QStringLiteral("sh -c 'echo \"$1\"' velto 'a' 'it'\\''s'"));
    QCOMPARE(RemoteShell::shellCommand(QStringLiteral("true"), {}), QStringLiteral("sh -c 'true' velto"));

    // The script's own quotes and every hostile argument come through a real sh unchanged.
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const QString script = QStringLiteral("T=$(mktemp -d); trap 'rm -rf -- \"$T\"' EXIT; printf '%s\\0' \"$0\" \"$@\"");
    QCOMPARE(throughSh(RemoteShell::shellCommand(script, hostileArguments())),
             nulJoined(QStringList{QStringLiteral("velto")} + hostileArguments()));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("CANARY"))));
}

void TestRemoteShell::argumentLists_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("tail"); // after the options and the sharing options
    QTest::newRow("alias") << "pi" << QStringList{"--", "pi", "CMD"};
    QTest::newRow("user and host") << "al@box" << QStringList{"--", "al@box", "CMD"};
    QTest::newRow("user, host and port") << "ssh://al@box:2222" << QStringList{"-p", "2222", "--", "al@box", "CMD"};
    QTest::newRow("user without port") << "ssh://al@box" << QStringList{"--", "al@box", "CMD"};
    // ssh's own URI reading refuses brackets, so the address goes bare after "-p".
    QTest::newRow("IPv6 with a port") << "ssh://al@[fe80::1]:2222" << QStringList{"-p", "2222", "--", "al@fe80::1", "CMD"};
    QTest::newRow("IPv6 without user") << "ssh://[::1]:22" << QStringList{"-p", "22", "--", "::1", "CMD"};
}

void TestRemoteShell::argumentLists()
{
    QFETCH(QString, target);
    QFETCH(QStringList, tail);
    const QStringList arguments = RemoteShell::sshArguments(target, QStringLiteral("CMD"));
    QCOMPARE(arguments.mid(0, 6), RemoteShell::sshOptions());
    QCOMPARE(RemoteShell::sshOptions(), (QStringList{"-o", "BatchMode=yes", "-o", "ConnectTimeout=10", "-o",
                                                     "ServerAliveInterval=15"}));
    // Then the options that share one connection per host.
    const QStringList sharing = RemoteShell::sharingOptions(RemoteShell::sharedConnectionFolder());
    QCOMPARE(sharing.size(), 6);
    QCOMPARE(arguments.mid(6, sharing.size()), sharing);
    QCOMPARE(arguments.mid(6 + sharing.size()), tail);
}

void TestRemoteShell::sshTargets_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("target"); // "-" for none
    QTest::addColumn<QString>("path");   // "-" for none
    QTest::newRow("user, port and folder") << "sftp://al@box.lan:2222/srv/media" << "ssh://al@box.lan:2222" << "/srv/media";
    QTest::newRow("bare alias") << "sftp://mini" << "mini" << "-";
    QTest::newRow("port without user") << "ssh://box:2200" << "ssh://box:2200" << "-";
    QTest::newRow("user without port") << "ssh://al@box/" << "ssh://al@box" << "/";
    QTest::newRow("password is never used") << "sftp://al:secret@box" << "ssh://al@box" << "-";
    QTest::newRow("IPv6 in brackets") << "sftp://al@[::1]:2222/tmp" << "ssh://al@[::1]:2222" << "/tmp";
    QTest::newRow("no host") << "sftp:///srv" << "-" << "-";
}

void TestRemoteShell::sshTargets()
{
    QFETCH(QString, url);
    QFETCH(QString, target);
    QFETCH(QString, path);
    const std::optional<SshTarget> made = sshTarget(QUrl(url));
    QCOMPARE(made ? made->target : QStringLiteral("-"), target);
    QCOMPARE(made && made->path ? *made->path : QStringLiteral("-"), path);
    if (made)
        QCOMPARE(displayHost(made->target), target.startsWith(QLatin1String("ssh://")) ? target.mid(6) : target);
}

void TestRemoteShell::shortPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shortened");
    QTest::newRow("empty is home") << "" << "~";
    QTest::newRow("two pieces") << "/srv/media" << "/srv/media";
    QTest::newRow("three relative pieces") << "a/b/c" << "a/b/c";
    QTest::newRow("four pieces") << "/srv/media/music/2024" << "…/music/2024";
    QTest::newRow("tilde counts as a piece") << "~/a/b/c" << "…/b/c";
    QTest::newRow("five pieces") << "/a/b/c/d/e" << "…/d/e";
}

void TestRemoteShell::shortPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, shortened);
    QCOMPARE(shortRemotePath(path), shortened);
}

void TestRemoteShell::cleanedErrors_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("line");
    QTest::newRow("only warnings") << "Warning: Permanently added 'x' (ED25519) to the list of known hosts.\n" << "";
    QTest::newRow("warning, then the reason")
        << "Warning: Permanently added 'x'.\nal@x: Permission denied (publickey).\n" << "al@x: Permission denied (publickey).";
    QTest::newRow("CR LF as line feeds") << "first\r\nsecond\r\n\r\n" << "second";
    QTest::newRow("empty") << "" << "";
}

void TestRemoteShell::cleanedErrors()
{
    QFETCH(QString, error);
    QFETCH(QString, line);
    QCOMPARE(cleanSSHStderr(error), line);
}

void TestRemoteShell::errorSentences_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("refused key") << 255 << "al@h: Permission denied (publickey)."
                                 << "h refused the ssh key. Velto only uses keys (no passwords): add your key to the "
                                    "server's authorized_keys, or set it in ~/.ssh/config.";
    QTest::newRow("unknown name") << 255 << "ssh: Could not resolve hostname h: Name or service not known"
                                  << "Can't find a server called h.";
    QTest::newRow("refused connection") << 255 << "ssh: connect to host h port 22: Connection refused"
                                        << "Can't reach h: ssh: connect to host h port 22: Connection refused";
    QTest::newRow("new host key") << 255 << "No ED25519 host key is known for h.\nHost key verification failed."
                                  << "h isn't in ~/.ssh/known_hosts yet. Connect once with ssh in a terminal to "
                                     "confirm its fingerprint.";
    QTest::newRow("empty error") << 255 << "" << "ssh exited with 255";
    QTest::newRow("script's own message") << 3 << "Can't open /nope\n" << "Can't open /nope";
    // Only the cleaned last line counts.
    QTest::newRow("permission denied on an earlier line") << 1 << "Permission denied\nsomething else"
                                                           << "something else";
}

void TestRemoteShell::errorSentences()
{
    QFETCH(int, status);
    QFETCH(QString, error);
    QFETCH(QString, sentence);
    QCOMPARE(sshErrorMessage(status, error, QStringLiteral("h")), sentence);
}

void TestRemoteShell::hashedHostNames()
{
    // ssh-keygen -F finds a host under a hashed field only when the hash is ssh's own.
    QTemporaryDir dir;
    const QByteArray key = freshPublicKey(dir.path());
    if (key.isEmpty())
        QSKIP("ssh-keygen isn't installed");
    const QByteArray salt = QByteArray::fromHex("0102030405060708090a0b0c0d0e0f1011121314");
    writeFile(dir.filePath(QStringLiteral("known")), hashedHostField("[127.0.0.1]:2222", salt) + ' ' + key + '\n');
    ProcessRequest find;
    find.program = findTool(QStringLiteral("ssh-keygen"));
    find.arguments = {QStringLiteral("-F"), QStringLiteral("[127.0.0.1]:2222"), QStringLiteral("-f"),
                      dir.filePath(QStringLiteral("known"))};
    QVERIFY(runProcess(find).ok());
}

void TestRemoteShell::frames_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<int>("status"); // -1: no closing line
    QTest::addColumn<QByteArray>("out");
    const QByteArray m = "velto-0123abcd";
    QTest::newRow("nothing else") << "\n" + m + QByteArrayLiteral("\nout\0put\n") + m + " 0\n" << true << 0 << QByteArray("out\0put", 7);
    QTest::newRow("text before and after, NULs in it")
        << QByteArrayLiteral("Last login\n/etc\0x\t1\n") + m + QByteArrayLiteral("\n/home\0\n") + m + QByteArrayLiteral(" 3\nbye\0") << true << 3 << QByteArray("/home\0", 6);
    QTest::newRow("no line feed before the login text ends") << "Welcome\n" + m + "\nok\n" + m + " 0\n" << true << 0
                                                              << QByteArray("ok");
    QTest::newRow("output without a final line feed") << "\n" + m + QByteArrayLiteral("\nab\0\n") + m + " 0\n" << true << 0
                                                      << QByteArray("ab\0", 3);
    QTest::newRow("cut before the closing line") << "junk\n" + m + "\npartial" << true << -1 << QByteArray("partial");
    QTest::newRow("no opening line") << QByteArrayLiteral("Last login\n/etc\0Linux\0") << false << -1 << QByteArray();
    QTest::newRow("the marker echoed in pieces") << QByteArray("printf '%s%s' 'velto-0123' 'abcd'\n") << false << -1 << QByteArray();
    QTest::newRow("another run's marker") << QByteArray("\nvelto-99\nx\nvelto-99 0\n") << false << -1 << QByteArray();
    QTest::newRow("a closing line without a number") << "\n" + m + "\nx\n" + m + " y\n" << true << -1
                                                     << "x\n" + m + " y\n";
}

void TestRemoteShell::frames()
{
    QFETCH(QByteArray, output);
    QFETCH(bool, opened);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    const RemoteShell::Frame frame = RemoteShell::unframe(output, "velto-0123abcd");
    QCOMPARE(frame.opened, opened);
    QCOMPARE(frame.status, status < 0 ? std::nullopt : std::optional<int>(status));
    QCOMPARE(frame.out, out);
}

void TestRemoteShell::framedScriptBehindLoginText_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("closing");
    QTest::addColumn<int>("status");
    QTest::newRow("closed, ends well") << "printf '%s\\0' \"$0\" \"$@\"" << true << 0;
    QTest::newRow("closed, exits midway") << "printf '%s\\0' \"$0\" \"$@\"; exit 3; echo never" << true << 3;
    QTest::newRow("a case inside") << "case \"$1\" in it*) ;; *) exit 4;; esac; printf '%s\\0' \"$0\" \"$@\"" << true << 0;
    QTest::newRow("open, for a stream") << "printf '%s\\0' \"$0\" \"$@\"" << false << -1;
}

// The framed command run by a local sh after text of a login file (with a line feed, NULs and
// no final line feed): the script's output comes back exact, with its status.
void TestRemoteShell::framedScriptBehindLoginText()
{
    QFETCH(QString, script);
    QFETCH(bool, closing);
    QFETCH(int, status);
    const QByteArray marker = RemoteShell::newMarker();
    QVERIFY(marker.startsWith("velto-") && marker.size() == 38);
    QVERIFY(marker != RemoteShell::newMarker());
    const QString command = RemoteShell::shellCommand(RemoteShell::framedScript(script, marker, closing), hostileArguments());
    QVERIFY2(!command.contains(QString::fromLatin1(marker)), "the command holds the marker whole");
    ChildProcess::Launch launch;
    launch.program = QStringLiteral("/bin/sh");
    launch.arguments = {QStringLiteral("-c"), QStringLiteral("printf 'Welcome\\n\\0/etc\\0' && printf 'note' >&2 && ")
                                                + command + QStringLiteral("; s=$?; printf bye; printf bye >&2; exit $s")};
    QString failure;
    const std::unique_ptr<ChildProcess> child = ChildProcess::start(launch, &failure);
    QVERIFY2(child, qPrintable(failure));
    QByteArray output, errors;
    readToEnd(child->outputFd(), output);
    readToEnd(child->errorFd(), errors);
    QCOMPARE(child->wait(), std::max(status, 0));
    const RemoteShell::Frame frame = RemoteShell::unframe(output, marker);
    QVERIFY(frame.opened);
    QCOMPARE(frame.status, status < 0 ? std::nullopt : std::optional<int>(status));
    QCOMPARE(frame.out, nulJoined(QStringList{QStringLiteral("velto")} + hostileArguments())
                            + (closing ? QByteArray() : QByteArray("bye")));
    QCOMPARE(RemoteShell::unframeErrors(errors, marker), QByteArray());
}

void TestRemoteShell::hostileArgumentsReachTheServerWhole_data()
{
    QTest::addColumn<bool>("urlForm");
    QTest::newRow("alias of the ssh configuration") << false;
    QTest::newRow("ssh:// target with user and port") << true;
}

void TestRemoteShell::hostileArgumentsReachTheServerWhole()
{
    REQUIRE_SSHD(*m_server);
    QFETCH(bool, urlForm);
    const QString target = urlForm ? m_server->urlTarget() : m_server->alias();
    const RemoteShell::Output output = RemoteShell::run(
        target, QStringLiteral("cd -- \"$HOME\" && printf '%s\\0' \"$0\" \"$@\""), hostileArguments(), 40);
    QVERIFY2(output.status == 0, qPrintable(output.err));
    QCOMPARE(output.out, nulJoined(QStringList{QStringLiteral("velto")} + hostileArguments()));
    QVERIFY(!QFile::exists(m_server->remoteHome() + QStringLiteral("/CANARY")));
    QVERIFY(!output.timedOut);
}

void TestRemoteShell::largeOutputOnBothStreams()
{
    REQUIRE_SSHD(*m_server);
    // Far more than a pipe holds, on both streams at once.
    const RemoteShell::Output output = RemoteShell::run(
        m_server->alias(), QStringLiteral("head -c 3000000 /dev/zero; head -c 1000000 /dev/zero | tr '\\0' e >&2"), {}, 40);
    QCOMPARE(output.status, 0);
    QCOMPARE(output.out, QByteArray(3'000'000, '\0'));
    QVERIFY(output.err.contains(QString(1'000'000, QLatin1Char('e'))));
}

void TestRemoteShell::timeLimitEndsTheRun()
{
    REQUIRE_SSHD(*m_server);
    // The limit is the behaviour under test: a script that never ends is ended after it, with
    // what it printed so far (nothing yet, on a machine too busy to log in within the limit).
    const RemoteShell::Output output =
        RemoteShell::run(m_server->alias(), QStringLiteral("echo started; while :; do sleep 1; done"), {}, 3.0);
    QVERIFY(output.timedOut);
    QVERIFY(output.status != 0);
    QVERIFY2(output.out == "started\n" || output.out.isEmpty(), output.out.constData());
    QVERIFY2(sshErrorMessage(output.status, output.err, QStringLiteral("h")).contains(QLatin1String("No answer within 3 seconds")),
             qPrintable(output.err));
    QCOMPARE(ChildProcess::runningCount(), m_children);
}

void TestRemoteShell::outputLimitEndsTheRun_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qint64>("expected"); // the bytes kept
    QTest::addColumn<bool>("cut");
    // A server that never stops sending is read up to the limit and ended, well before the
    // time limit, whatever its stream does meanwhile.
    QTest::newRow("endless output") << QStringLiteral("yes flood") << qint64(100'000) << qint64(100'000) << true;
    QTest::newRow("endless output on both streams")
        << QStringLiteral("yes flood >&2 & yes flood") << qint64(300'000) << qint64(300'000) << true;
    QTest::newRow("output of exactly the limit") << QStringLiteral("head -c 70000 /dev/zero") << qint64(70'000)
                                                 << qint64(70'000) << false;
    QTest::newRow("one byte past the limit") << QStringLiteral("head -c 70001 /dev/zero") << qint64(70'000)
                                             << qint64(70'000) << true;
}

void TestRemoteShell::outputLimitEndsTheRun()
{
    REQUIRE_SSHD(*m_server);
    QFETCH(QString, script);
    QFETCH(qint64, limit);
    QFETCH(qint64, expected);
    QFETCH(bool, cut);
    const RemoteShell::Output output = RemoteShell::run(m_server->alias(), script, {}, 120.0, limit);
    QCOMPARE(output.cut, cut);
    QCOMPARE(output.out.size(), expected);
    QVERIFY(!output.timedOut);
    if (!cut)
        QCOMPARE(output.status, 0);
    // Standard error is kept to its last lines, however much came.
    QVERIFY(output.err.size() < 8 << 20);
    QCOMPARE(ChildProcess::runningCount(), m_children);
}

void TestRemoteShell::failuresBecomeSentences()
{
    REQUIRE_SSHD(*m_server);
    const RemoteShell::Output failed =
        RemoteShell::run(m_server->alias(), QStringLiteral("echo \"Can't open $1\" >&2; exit 3"), {QStringLiteral("/nope")}, 40);
    QCOMPARE(failed.status, 3);
    QCOMPARE(sshErrorMessage(failed.status, failed.err, QStringLiteral("h")), QStringLiteral("Can't open /nope"));

    // A target that would be an option never starts ssh.
    const RemoteShell::Output option = RemoteShell::run(QStringLiteral("-oProxyCommand=touch CANARY"),
                                                        QStringLiteral("true"), {}, 40);
    QCOMPARE(option.status, -1);
    QVERIFY(option.err.contains(QLatin1String("isn't a server name Velto can use")));
    QVERIFY(!QFile::exists(QStringLiteral("CANARY")));

    // A port nobody listens on.
    const RemoteShell::Output refused = RemoteShell::run(
        QStringLiteral("ssh://%1@127.0.0.1:1").arg(m_server->user()), QStringLiteral("true"), {}, 40);
    QCOMPARE(refused.status, 255);
    QVERIFY2(sshErrorMessage(refused.status, refused.err, QStringLiteral("h")).startsWith(QLatin1String("Can't reach h: ")),
             qPrintable(refused.err));
}

void TestRemoteShell::unknownAndChangedHostKeys()
{
    REQUIRE_SSHD(*m_server);
    const QString known = m_server->knownHostsFile();
    const QByteArray original = readExact(known);

    // Unknown: batch mode fails instead of asking; the offer carries the server's real key.
    // A connection shared before keeps the key it verified, so none is left from earlier runs.
    RemoteShell::endSharedConnections();
    const QString folder = RemoteShell::sharedConnectionFolder();
    QTRY_VERIFY(sharedSockets(folder).isEmpty());
    QVERIFY(QFile::remove(known));
    const RemoteShell::Output unknown = RemoteShell::run(m_server->alias(), QStringLiteral("true"), {}, 40);
    QCOMPARE(unknown.status, 255);
    QVERIFY2(isUnknownHostKey(unknown.err), qPrintable(unknown.err));
    // The run that must ask shares nothing.
    QVERIFY(sharedSockets(folder).isEmpty());
    QString error;
    const std::optional<HostKeyOffer> offer = scanHostKeys(m_server->alias(), &error);
    QVERIFY2(offer, qPrintable(error));
    QCOMPARE(offer->knownHostsFile, known);
    QCOMPARE(offer->hostField, QStringLiteral("[127.0.0.1]:%1").arg(m_server->port()));
    QVERIFY(offer->keys.contains(m_server->hostKey()));
    QVERIFY(offer->question().contains(offer->fingerprints.constFirst()));
    QVERIFY(offer->fingerprints.constFirst().startsWith(QLatin1String("SHA256:")));
    QCOMPARE(trustHostKeys(*offer), QString());
    const RemoteShell::Output trusted = RemoteShell::run(m_server->alias(), QStringLiteral("echo in"), {}, 40);
    QVERIFY2(trusted.status == 0, qPrintable(trusted.err));
    QCOMPARE(trusted.out, QByteArray("in\n"));
    QCOMPARE(sharedSockets(folder).size(), 1);

    // Changed: another key under the server's name is refused with its own sentence.
    RemoteShell::endSharedConnections();
    QTRY_VERIFY(sharedSockets(folder).isEmpty());
    QTemporaryDir dir;
    const QByteArray other = freshPublicKey(dir.path());
    QVERIFY(!other.isEmpty());
    writeFile(known, QStringLiteral("[127.0.0.1]:%1 ").arg(m_server->port()).toUtf8() + other + '\n');
    const RemoteShell::Output changed = RemoteShell::run(m_server->alias(), QStringLiteral("true"), {}, 40);
    QCOMPARE(changed.status, 255);
    QVERIFY(!isUnknownHostKey(changed.err));
    QVERIFY2(sshErrorMessage(changed.status, changed.err, QStringLiteral("h")).contains(QLatin1String("different host key")),
             qPrintable(changed.err));
    writeFile(known, original);
}

// A server whose login files print text before and after every command: runs give exactly
// what the script printed, with its status and its own error line; login files that end the
// shell make every run fail, never pass for one that did its work.
void TestRemoteShell::loginFilesThatPrintOrExit()
{
    REQUIRE_SSHD(*m_server);
    const auto quiet = qScopeGuard([this] { m_server->setLogin(SshServer::Login::quiet); });
    if (!m_server->setLogin(SshServer::Login::chatty))
        QSKIP("the server's shell reads none of the login files");
    const RemoteShell::Output output = RemoteShell::run(
        m_server->alias(), QStringLiteral("cd -- \"$HOME\" && printf '%s\\0' \"$0\" \"$@\""), hostileArguments(), 40);
    QVERIFY2(output.status == 0, qPrintable(output.err));
    QCOMPARE(output.out, nulJoined(QStringList{QStringLiteral("velto")} + hostileArguments()));
    QCOMPARE(output.err, QString());

    const RemoteShell::Output failed = RemoteShell::run(
        m_server->alias(), QStringLiteral("echo \"Can't open $1\" >&2; exit 3"), {QStringLiteral("/nope")}, 40);
    QCOMPARE(failed.status, 3);
    QCOMPARE(failed.out, QByteArray());
    QCOMPARE(sshErrorMessage(failed.status, failed.err, QStringLiteral("h")), QStringLiteral("Can't open /nope"));

    // However the shell ends, its own text on standard error is never the reason.
    for (const SshServer::Login login : {SshServer::Login::exits, SshServer::Login::fails}) {
        QVERIFY(m_server->setLogin(login));
        const RemoteShell::Output ended = RemoteShell::run(m_server->alias(), QStringLiteral("printf done"), {}, 40);
        QCOMPARE(ended.status, -1);
        QCOMPARE(ended.out, QByteArray());
        QCOMPARE(sshErrorMessage(ended.status, ended.err, QStringLiteral("h")),
                 QStringLiteral("The server's login files kept Velto's command from running."));
    }
    QCOMPARE(ChildProcess::runningCount(), m_children);
}

// Runs to a host share one connection: only the first logs in, a run ended early leaves the
// connection alone, a connection that died is replaced without a failed run, and closing
// ends the connection and removes its private folder.
void TestRemoteShell::oneConnectionPerHost()
{
    REQUIRE_SSHD(*m_server);
    const auto logins = [this] { return m_server->log().count("Accepted publickey"); };
    RemoteShell::endSharedConnections();
    const QString folder = RemoteShell::sharedConnectionFolder();
    QVERIFY(!folder.isEmpty());
    QTRY_VERIFY(sharedSockets(folder).isEmpty());
    struct stat st;
    QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_uid, ::geteuid());
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    QVERIFY(RemoteShell::sshArguments(m_server->alias(), QStringLiteral("true"))
                .contains(QStringLiteral("ControlPath=") + folder + QStringLiteral("/%C")));

    const int before = logins();
    const RemoteShell::Output first = RemoteShell::run(m_server->alias(), QStringLiteral("echo first"), {}, 40);
    QVERIFY2(first.status == 0, qPrintable(first.err));
    QCOMPARE(first.out, QByteArray("first\n"));
    QTRY_COMPARE(logins(), before + 1);
    const QStringList sockets = sharedSockets(folder);
    QCOMPARE(sockets.size(), 1);
    const int master = masterOf(sockets.constFirst());
    QVERIFY(master > 0);

    // The second run opens a session on the same connection: no new login.
    const RemoteShell::Output second = RemoteShell::run(m_server->alias(), QStringLiteral("echo \"$1\""), {QStringLiteral("second")}, 40);
    QVERIFY2(second.status == 0, qPrintable(second.err));
    QCOMPARE(second.out, QByteArray("second\n"));
    QCOMPARE(logins(), before + 1);
    QCOMPARE(masterOf(sockets.constFirst()), master);

    // A run ended at its limit (as a cancelled transfer is) leaves the shared connection up.
    const RemoteShell::Output ended = RemoteShell::run(m_server->alias(), QStringLiteral("while :; do sleep 1; done"), {}, 2.0);
    QVERIFY(ended.timedOut);
    QCOMPARE(masterOf(sockets.constFirst()), master);
    const RemoteShell::Output third = RemoteShell::run(m_server->alias(), QStringLiteral("echo third"), {}, 40);
    QVERIFY2(third.status == 0, qPrintable(third.err));
    QCOMPARE(logins(), before + 1);
    // Errors still read as before through a shared connection.
    const RemoteShell::Output failed =
        RemoteShell::run(m_server->alias(), QStringLiteral("echo \"Can't open $1\" >&2; exit 3"), {QStringLiteral("/nope")}, 40);
    QCOMPARE(failed.status, 3);
    QCOMPARE(sshErrorMessage(failed.status, failed.err, QStringLiteral("h")), QStringLiteral("Can't open /nope"));

    // A connection killed outright leaves a stale socket: the next run connects directly.
    QCOMPARE(::kill(master, SIGKILL), 0);
    QTRY_VERIFY(!isAlive(master));
    const RemoteShell::Output fallback = RemoteShell::run(m_server->alias(), QStringLiteral("echo back"), {}, 40);
    QVERIFY2(fallback.status == 0, qPrintable(fallback.err));
    QCOMPARE(fallback.out, QByteArray("back\n"));
    QTRY_COMPARE(logins(), before + 2);
    QTRY_COMPARE(sharedSockets(folder).size(), 1);
    const int replaced = masterOf(sharedSockets(folder).constFirst());
    QVERIFY(replaced > 0 && replaced != master);

    // Closing, as Velto quits: the connection ends and the folder is gone; later runs share nothing.
    RemoteShell::closeSharedConnections();
    QVERIFY(!QFileInfo::exists(folder));
    QTRY_VERIFY(!isAlive(replaced));
    QVERIFY(RemoteShell::sharedConnectionFolder().isEmpty());
    QVERIFY(!RemoteShell::sshArguments(m_server->alias(), QStringLiteral("true")).join(u' ').contains(u"Control"));
    const RemoteShell::Output unshared = RemoteShell::run(m_server->alias(), QStringLiteral("echo alone"), {}, 40);
    QVERIFY2(unshared.status == 0, qPrintable(unshared.err));
    QCOMPARE(ChildProcess::runningCount(), m_children);
}

QTEST_GUILESS_MAIN(TestRemoteShell)
#include "tst_remoteshell.moc"
