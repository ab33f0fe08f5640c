// One Velto per user: a later process hands its paths to the running one over a socket in a
// private folder; a folder or a peer of another user is never trusted.
#include "TestSupport.h"

#include "platform/InstanceChannel.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrentRun>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

namespace {

// A private folder inside the test's own temporary folder.
QString privateFolder(const QTemporaryDir &dir, const QString &name = QStringLiteral("run"))
{
    const QString path = dir.filePath(name);
    QDir().mkpath(path);
    if (!setMode(path, 0700))
        return {};
    return path;
}

// What a second process does: a channel of its own in `folder` that hands `paths` over.
// Run on a worker, since the running instance answers on the main thread.
QFuture<InstanceChannel::Role> handOverFromWorker(const QString &folder, const QStringList &paths)
{
    return QtConcurrent::run([folder, paths] {
        InstanceChannel second(folder);
        return second.start(paths);
    });
}

// A socket file that nobody listens on, as an instance that was killed leaves behind.
bool leaveDeadSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()) + 1);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(path);
}

} // namespace

class TestInstanceChannel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondProcessHandsItsPathsOver();
    void aDeadSocketIsReplaced();
    void folderOthersCanReachIsRefused_data();
    void folderOthersCanReachIsRefused();
    void malformedOrOversizedMessagesAreDropped_data();
    void malformedOrOversizedMessagesAreDropped();
    void peerOfAnotherUserIsDroppedUnheard();
};

void TestInstanceChannel::secondProcessHandsItsPathsOver()
{
    QTemporaryDir dir;
    const QString folder = privateFolder(dir);
    InstanceChannel first(folder);
    QCOMPARE(first.start({}), InstanceChannel::Role::primary);
    QSignalSpy received(&first, &InstanceChannel::pathsReceived);

    const QStringList paths{QStringLiteral("/srv/a"), QStringLiteral("/home/x/b c \u00E9"), QStringLiteral("/t/\n")};
    QFuture<InstanceChannel::Role> second = handOverFromWorker(folder, paths);
    QTRY_VERIFY_WITH_TIMEOUT(second.isFinished(), 20'000);
    QCOMPARE(second.result(), InstanceChannel::Role::handedOver);
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.first().first().toStringList(), paths);

    // Nothing on the command line: the running one still hears of it (and shows a window).
    second = handOverFromWorker(folder, {});
    QTRY_VERIFY_WITH_TIMEOUT(second.isFinished(), 20'000);
    QCOMPARE(second.result(), InstanceChannel::Role::handedOver);
    QTRY_COMPARE(received.size(), 2);
    QVERIFY(received.last().first().toStringList().isEmpty());
}

void TestInstanceChannel::aDeadSocketIsReplaced()
{
    QTemporaryDir dir;
    const QString folder = privateFolder(dir);
    InstanceChannel probe(folder);
    QVERIFY(leaveDeadSocket(probe.socketPath()));

    InstanceChannel first(folder);
    QCOMPARE(first.start({}), InstanceChannel::Role::primary);
    QSignalSpy received(&first, &InstanceChannel::pathsReceived);
    QFuture<InstanceChannel::Role> second = handOverFromWorker(folder, {QStringLiteral("/a")});
    QTRY_VERIFY_WITH_TIMEOUT(second.isFinished(), 20'000);
    QCOMPARE(second.result(), InstanceChannel::Role::handedOver);
    QTRY_COMPARE(received.size(), 1);
}

void TestInstanceChannel::folderOthersCanReachIsRefused_data()
{
    QTest::addColumn<QString>("shape");
    QTest::newRow("readable by the group") << QStringLiteral("0750");
    QTest::newRow("open to everyone") << QStringLiteral("0777");
    QTest::newRow("a link to a private folder") << QStringLiteral("link");
    QTest::newRow("a file") << QStringLiteral("file");
    QTest::newRow("missing") << QStringLiteral("missing");
}

void TestInstanceChannel::folderOthersCanReachIsRefused()
{
    QFETCH(QString, shape);
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("run"));
    if (shape == QLatin1String("link")) {
        const QString target = privateFolder(dir, QStringLiteral("target"));
        QVERIFY(QFile::link(target, folder));
    } else if (shape == QLatin1String("file")) {
        touch(folder);
    } else if (shape != QLatin1String("missing")) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(setMode(folder, mode_t(shape.toUInt(nullptr, 8))));
    }
    QString problem;
    QVERIFY(!InstanceChannel::isPrivateFolder(folder, &problem));
    QVERIFY(problem.startsWith(folder));

    InstanceChannel channel(folder);
    QCOMPARE(channel.start({QStringLiteral("/a")}), InstanceChannel::Role::alone);
    QVERIFY(channel.note().contains(QLatin1String("running alone")));
    QVERIFY(!existsOnDisk(folder + QStringLiteral("/velto.socket")));
    QVERIFY(!existsOnDisk(dir.filePath(QStringLiteral("target/velto.socket"))));
}

void TestInstanceChannel::malformedOrOversizedMessagesAreDropped_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not JSON") << QByteArray("open /etc\n");
    QTest::newRow("another wire version") << QByteArray(R"({"velto":2,"paths":["/a"]})" "\n");
    QTest::newRow("a path that is no string") << QByteArray(R"({"velto":1,"paths":["/a",7]})" "\n");
    QTest::newRow("no line end within the bound") << QByteArray(InstanceChannel::maxMessage + 10, 'x');
}

void TestInstanceChannel::malformedOrOversizedMessagesAreDropped()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString folder = privateFolder(dir);
    InstanceChannel first(folder);
    QCOMPARE(first.start({}), InstanceChannel::Role::primary);
    QSignalSpy received(&first, &InstanceChannel::pathsReceived);

    QLocalSocket socket;
    socket.connectToServer(first.socketPath());
    QVERIFY(socket.waitForConnected(5000));
    socket.write(bytes);
    QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState, 20'000);
    QVERIFY(!socket.readAll().contains("ok"));
    QCOMPARE(received.size(), 0);

    // The channel still serves well-formed hand-overs afterwards.
    QFuture<InstanceChannel::Role> second = handOverFromWorker(folder, {QStringLiteral("/a")});
    QTRY_VERIFY_WITH_TIMEOUT(second.isFinished(), 20'000);
    QCOMPARE(second.result(), InstanceChannel::Role::handedOver);
}

void TestInstanceChannel::peerOfAnotherUserIsDroppedUnheard()
{
    if (::geteuid() != 0)
        QSKIP("needs root to connect as another user");
    // Outside the test's private folder, which the other user cannot enter.
    QTemporaryDir dir(QStringLiteral("/tmp/velto-peer-XXXXXX"));
    const QString folder = privateFolder(dir);
    InstanceChannel first(folder);
    QCOMPARE(first.start({}), InstanceChannel::Role::primary);
    QSignalSpy received(&first, &InstanceChannel::pathsReceived);
    // Opened up after the check at start, so that another user can reach the socket at all:
    // what stops that user now is the peer check alone.
    QVERIFY(setMode(dir.path(), 0755));
    QVERIFY(setMode(folder, 0777));
    QVERIFY(setMode(first.socketPath(), 0777));

    const QByteArray socketName = QFile::encodeName(first.socketPath());
    const pid_t child = ::fork();
    if (child == 0) {
        // Plain system calls only: the child of a threaded process.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socketName.constData(), size_t(socketName.size()) + 1);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(2);
        const char line[] = "{\"velto\":1,\"paths\":[\"/etc\"]}\n";
        // The server may already have dropped us, which is the outcome this test wants.
        if (::write(fd, line, sizeof line - 1) != ssize_t(sizeof line - 1))
            ::_exit(1);
        pollfd wait = {fd, POLLIN, 0};
        char answer[8] = {};
        const bool answered = ::poll(&wait, 1, 10'000) == 1 && ::read(fd, answer, sizeof answer) > 0
                              && answer[0] == 'o';
        ::_exit(answered ? 0 : 1);
    }
    QVERIFY(child > 0);
    int status = 0;
    QVERIFY(QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 30'000));
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 1); // connected, wrote, and was never answered
    QCOMPARE(received.size(), 0);
}

QTEST_GUILESS_MAIN(TestInstanceChannel)
#include "tst_instancechannel.moc"
