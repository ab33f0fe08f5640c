/*
 * Serves a fixture folder with rclone on the loopback address, mounts it through ServerConnect,
 * reads a file back through the mount and unmounts it. Missing prerequisites end the run as a
 * skip, while a server that does not come up or a mount that does not succeed counts as a failure.
 * The steps depend on each other: the file must be on disk before it is read through the share,
 * the server must listen before the mount starts, and it is stopped after the unmount. Mount and
 * unmount arrive as futures, each waited for with a limit.
 */
#include "diagnostics/SelfTest.h"
#include "platform/ChildProcess.h"
#include "platform/ProcessRunner.h"
#include "remotebrowser/ServerConnect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpSocket>

namespace {

// The default textual form of a mount failure: `cancelled`, or `message("…")`.
QString failureForm(const ShareMountResult &result)
{
    if (result.status == ShareMountResult::Status::cancelled)
        return QStringLiteral("cancelled");
    return QStringLiteral("message(\"") + result.message + QStringLiteral("\")");
}

// Each call makes a new socket and blocks for at most 200 ms, which lets it serve as a condition
// that is asked again and again. The probe connection closes when the socket goes out of scope.
bool listening(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(200);
}

// Why gvfs cannot mount here, or empty.
QString missingDesktopService()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QStringLiteral("no session bus for the desktop's file service (gvfs)");
    // A session bus alone is not enough: gvfs runs a separate helper program for WebDAV, and it
    // comes in a package of its own.
    if (!QFileInfo(QStringLiteral("/usr/libexec/gvfsd-dav")).isExecutable())
        return QStringLiteral("gvfs has no WebDAV backend (gvfs-backends not installed)");
    return {};
}

} // namespace

// Connect to Server's mount against a real WebDAV server: rclone serving a folder of the
// fixture on the loopback address, mounted without asking anyone, read through the share's
// local folder, and unmounted again.
void runWebDAVMountChecks(const SelfTestContext &context)
{
    const QString rclone = findTool(QStringLiteral("rclone"));
    if (rclone.isEmpty()) {
        selfTestSkip(QStringLiteral("webdav mount"), QStringLiteral("rclone not installed"));
        return;
    }
    if (const QString missing = missingDesktopService(); !missing.isEmpty()) {
        selfTestSkip(QStringLiteral("webdav mount"), missing);
        return;
    }

    const QString served = context.root + QStringLiteral("/dav-share");
    QDir().mkpath(served);
    QFile file(served + QStringLiteral("/served.txt"));
    if (file.open(QIODevice::WriteOnly))
        file.write("hello from webdav");
    // QFile buffers its writes and `file` lives until the function returns. Without this close the
    // text could still sit in the buffer when rclone reads the file, and the share would show it
    // empty.
    file.close();

    // Gives a port from 18000 to 19999, since bounded(2000) excludes its upper end.
    const int port = 18000 + int(QRandomGenerator::global()->bounded(2000));
    ChildProcess::Launch launch;
    launch.program = rclone;
    launch.arguments = {QStringLiteral("serve"), QStringLiteral("webdav"), served, QStringLiteral("--addr"),
                      QStringLiteral("127.0.0.1:") + QString::number(port)};
    launch.output = ChildProcess::Stream::null;
    launch.error = ChildProcess::Stream::null;
    QString error;
    std::unique_ptr<ChildProcess> server = ChildProcess::start(launch, &error);
    // Waits for the server to listen rather than for a fixed time: a loaded machine is slow.
    if (!server || !selfTestWait([&server, port] { return !server->isRunning() || listening(port); }, 15'000)
        || !server->isRunning()) {
        selfTestCheck(false, QStringLiteral("webdav: rclone started"));
        return;
    }

    ServerRequest request = *checkServerAddress(QStringLiteral("http://127.0.0.1:") + QString::number(port) + u'/', {}).request;
    QFuture<ShareMountResult> mounting = ServerConnect::mount(request, {});
    // The limit is 10'000 ms longer than ServerConnect::timeoutMs, so a mount that takes that
    // whole time can still deliver its own result before the wait gives up.
    selfTestWait([&mounting] { return mounting.isFinished(); }, ServerConnect::timeoutMs + 10'000);
    // resultCount() does not block, whereas result() would wait for a mount that is still running.
    // A future without a result becomes a default ShareMountResult, and its status decides the
    // branch like any other.
    const ShareMountResult mounted = mounting.resultCount() ? mounting.result() : ShareMountResult{};
    if (mounted.status != ShareMountResult::Status::mounted) {
        selfTestFail(QStringLiteral("Connect to Server: WebDAV mount failed (") + failureForm(mounted) + u')');
    } else {
        QFile read(mounted.folder + QStringLiteral("/served.txt"));
        // A file that cannot be opened gives an empty string, which fails the comparison below
        // just as wrong contents would.
        const QString text = read.open(QIODevice::ReadOnly) ? QString::fromUtf8(read.readAll()) : QString();
        // Closed before the unmount, because an open file can keep a mount busy.
        read.close();
        selfTestCheck(text == u"hello from webdav", QStringLiteral("Connect to Server: WebDAV share mounted at ")
                                                          + mounted.folder + QStringLiteral(" and readable"));
        // The unmount is asked for by local folder, not by server address. Its returned string is
        // left unread, and the check looks for the file instead.
        QFuture<QString> unmounting = ServerConnect::unmount(mounted.folder);
        selfTestWait([&unmounting] { return unmounting.isFinished(); }, ServerConnect::timeoutMs + 10'000);
        selfTestCheck(!QFileInfo::exists(mounted.folder + QStringLiteral("/served.txt")),
                      QStringLiteral("Connect to Server: share unmounted"));
    }
    // Both outcomes of the mount come through here. The wait after terminate lets the process end
    // before the check returns.
    server->terminate();
    server->wait();
}
