// Network shares through the desktop's file service, under a private session bus: a real
// WebDAV server (rclone) on 127.0.0.1 with a user and password is mounted the way Connect to
// Server does it, listed and written through its local folder, and unmounted; a wrong or a
// missing password gives its sentence; GIO's errors become sentences. Skips with the reason
// where rclone or gvfs cannot run.
#include "platform/ChildProcess.h"
#include "platform/ProcessRunner.h"
#include "remote/ServerAddress.h"
#include "remote/ServerConnect.h"
#include "remote/ShareMount.h"
#include "TestSupport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QtConcurrent>

#include <gio/gio.h>

namespace {

ShareMountResult mountThroughVelto(const QString &address, const QString &password)
{
    const ServerAddressCheck check = checkServerAddress(address, {});
    if (!check.request)
        return {ShareMountResult::Status::failed, {}, check.error};
    ServerRequest request = *check.request;
    request.password = password;
    QFuture<ShareMountResult> future = ServerHandOffs::shared()->mountShare(request);
    QTest::qWaitFor([&] { return future.isFinished(); }, 120'000);
    return future.isFinished() ? future.result() : ShareMountResult{};
}

} // namespace

class TestShareMount : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void sentences_data();
    void sentences();
    void refusedLogins_data();
    void refusedLogins();
    void mountListWriteUnmount();

private:
    QTemporaryDir m_served;
    std::unique_ptr<ChildProcess> m_server;
    int m_port = 0;
    QString m_skip;
};

void TestShareMount::initTestCase()
{
    const QString rclone = findTool(QStringLiteral("rclone"));
    if (rclone.isEmpty()) {
        m_skip = QStringLiteral("rclone isn't installed");
        return;
    }
    if (findTool(QStringLiteral("gio")).isEmpty() || !QFile::exists(QStringLiteral("/usr/share/gvfs/mounts/dav.mount"))) {
        m_skip = QStringLiteral("gvfs with its WebDAV backend isn't installed");
        return;
    }
    writeFile(m_served.filePath(QStringLiteral("served.txt")), "hello from webdav");
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    m_port = probe.serverPort();
    probe.close();
    ChildProcess::Spec spec;
    spec.program = rclone;
    spec.arguments = {QStringLiteral("serve"), QStringLiteral("webdav"), m_served.path(), QStringLiteral("--addr"),
                      QStringLiteral("127.0.0.1:%1").arg(m_port), QStringLiteral("--user"), QStringLiteral("velto"),
                      QStringLiteral("--pass"), QStringLiteral("s3cret pass")};
    spec.output = ChildProcess::Stream::null;
    spec.error = ChildProcess::Stream::null;
    QString error;
    m_server = ChildProcess::start(spec, &error);
    QVERIFY2(m_server, qPrintable(error));
    ChildProcess *server = m_server.get();
    const int port = m_port;
    QVERIFY(QTest::qWaitFor([server, port] {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        return socket.waitForConnected(100) || !server->isRunning();
    }, 20'000));
    QVERIFY(m_server->isRunning());
    // Whether gvfs runs here at all: a share that needs no login is the cheapest probe.
    const ShareMountResult probeMount = mountShare(QUrl(QStringLiteral("dav://127.0.0.1:1/")), QString());
    if (probeMount.message.contains(QLatin1String("can't mount such shares")) || probeMount.message.contains(QLatin1String("not supported")))
        m_skip = QStringLiteral("gvfs can't run here: ") + probeMount.message;
}

void TestShareMount::cleanupTestCase()
{
    if (m_server)
        m_server->terminate();
}

void TestShareMount::sentences_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("password refused") << 0 << "" << true << false << "wrong name or password";
    QTest::newRow("password missing") << int(G_IO_ERROR_FAILED_HANDLED) << "" << false << true
                                      << "nas asks for a name and password: enter them and connect again.";
    QTest::newRow("cancelled shows nothing") << int(G_IO_ERROR_FAILED_HANDLED) << "Aborted" << false << false << "";
    QTest::newRow("unauthorized in the text") << int(G_IO_ERROR_FAILED) << "HTTP Error: Unauthorized" << false << false
                                              << "wrong name or password";
    QTest::newRow("unknown host") << int(G_IO_ERROR_HOST_NOT_FOUND) << "x" << false << false << "Can't find a server called nas.";
    QTest::newRow("refused connection") << int(G_IO_ERROR_CONNECTION_REFUSED) << "x" << false << false
                                        << "nas refused the connection: no share is served there.";
    QTest::newRow("no backend") << int(G_IO_ERROR_NOT_SUPPORTED) << "x" << false << false
                                << "This computer can't mount such shares (the desktop's gvfs backends are missing).";
    QTest::newRow("anything else keeps GIO's text") << int(G_IO_ERROR_FAILED) << "Something odd" << false << false
                                                    << "Something odd";
}

void TestShareMount::sentences()
{
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(bool, refused);
    QFETCH(bool, missing);
    QFETCH(QString, sentence);
    QCOMPARE(shareMountSentence({code, message, refused, missing}, QStringLiteral("nas")), sentence);
}

void TestShareMount::refusedLogins_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("wrong password") << "dav://velto@127.0.0.1:PORT/" << "wrong" << "wrong name or password";
    QTest::newRow("wrong user") << "dav://nobody@127.0.0.1:PORT/" << "s3cret pass" << "wrong name or password";
    QTest::newRow("no password") << "dav://velto@127.0.0.1:PORT/" << ""
                                 << "127.0.0.1 asks for a name and password: enter them and connect again.";
}

void TestShareMount::refusedLogins()
{
    if (!m_skip.isEmpty())
        QSKIP(qPrintable(m_skip));
    QFETCH(QString, address);
    QFETCH(QString, password);
    QFETCH(QString, sentence);
    const ShareMountResult result = mountThroughVelto(address.replace(QLatin1String("PORT"), QString::number(m_port)), password);
    QCOMPARE(int(result.status), int(ShareMountResult::Status::failed));
    QCOMPARE(result.message, sentence);
}

void TestShareMount::mountListWriteUnmount()
{
    if (!m_skip.isEmpty())
        QSKIP(qPrintable(m_skip));
    // An https-style address as people type it: Connect to Server makes it a WebDAV share.
    const QString address = QStringLiteral("http://velto@127.0.0.1:%1/").arg(m_port);
    const ShareMountResult mounted = mountThroughVelto(address, QStringLiteral("s3cret pass"));
    if (mounted.message.contains(QLatin1String("no local folder")))
        QSKIP(qPrintable(mounted.message));
    QVERIFY2(mounted.status == ShareMountResult::Status::mounted, qPrintable(mounted.message));
    QVERIFY(QDir(mounted.folder).entryList(QDir::Files).contains(QStringLiteral("served.txt")));
    QCOMPARE(readExact(mounted.folder + QStringLiteral("/served.txt")), QByteArray("hello from webdav"));
    writeFile(mounted.folder + QStringLiteral("/written by velto.txt"), "new");
    QTRY_COMPARE_WITH_TIMEOUT(readExact(m_served.filePath(QStringLiteral("written by velto.txt"))), QByteArray("new"), 20'000);

    // No password ever reaches a process list: the mount ran in this process.
    QFuture<QString> unmounting = QtConcurrent::run([&] {
        return unmountShare(QUrl(QStringLiteral("dav://velto@127.0.0.1:%1/").arg(m_port)));
    });
    QTest::qWaitFor([&] { return unmounting.isFinished(); }, 60'000);
    QCOMPARE(unmounting.result(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(mounted.folder + QStringLiteral("/served.txt")), 20'000);
}

QTEST_GUILESS_MAIN(TestShareMount)
#include "tst_sharemount.moc"
