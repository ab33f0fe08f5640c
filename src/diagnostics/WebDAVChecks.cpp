// Connect to Server's mount path against a real WebDAV server: rclone serves a folder on
// 127.0.0.1, the share is mounted as Connect to Server mounts it (no questions asked), a file is
// read through the mount, the share is unmounted and the server stopped.
#include "diagnostics/FileOpCheckSupport.h"
#include "diagnostics/SelfTest.h"

#include "platform/ChildProcess.h"
#include "platform/ProcessRunner.h"
#include "remote/ShareMount.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QtConcurrent>

namespace {

// Runs blocking work on a pool thread while the caller waits in selfTestWait for at most 180'000
// ms. When the time runs out it returns a default T instead of calling result(), which would block
// until the work ended. The task keeps its own copy of `work` and can outlive this call, so the
// lambdas passed in must capture by value. Callers spell out T because it cannot be deduced from a
// lambda through std::function.
template<typename T>
T onWorker(const std::function<T()> &work)
{
    QFuture<T> future = QtConcurrent::run(work);
    selfTestWait([&] { return future.isFinished(); }, 180'000);
    return future.isFinished() ? future.result() : T{};
}

} // namespace

void runWebDAVMountChecks(const SelfTestContext &context)
{
    const QString rclone = findTool(QStringLiteral("rclone"), true);
    // A missing tool is reported as a skip, not a failure: the mount path has not been tried at
    // that point.
    if (rclone.isEmpty()) {
        selfTestSkip(QStringLiteral("webdav mount"), QStringLiteral("rclone not installed"));
        return;
    }
    // The desktop's file service lives on the session bus.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        selfTestSkip(QStringLiteral("webdav mount"),
                     QStringLiteral("no session bus, so the desktop's file service (gvfs) can't run"));
        return;
    }
    const QString served = context.root + QStringLiteral("/dav-share");
    QDir().mkpath(served);
    selfTestWriteText(served + QStringLiteral("/served.txt"), QStringLiteral("hello from webdav"));
    // bounded(2000) gives 0 to 1999, so the port lies between 18000 and 19999. A random one makes
    // it unlikely that two runs on one machine meet on the same port.
    const int port = 18000 + int(QRandomGenerator::global()->bounded(2000));

    ChildProcess::Spec spec;
    spec.program = rclone;
    spec.arguments = {QStringLiteral("serve"), QStringLiteral("webdav"), served, QStringLiteral("--addr"),
                      QStringLiteral("127.0.0.1:") + QString::number(port)};
    spec.output = ChildProcess::Stream::null;
    spec.error = ChildProcess::Stream::null;
    QString failure;
    std::unique_ptr<ChildProcess> server = ChildProcess::start(spec, &failure);
    // With no process there is nothing to stop, so this exit can skip the terminate and wait at
    // the end.
    if (!server) {
        selfTestFail(QStringLiteral("webdav: rclone started"));
        return;
    }
    // Waited for until it listens, not for a fixed time.
    selfTestWait([&] {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        // Either event ends the wait: a connection made within 100 ms, or the server's exit.
        // Without the second, a server that quits at once, say because its port is taken, would
        // use up the full 15 seconds.
        return probe.waitForConnected(100) || !server->isRunning();
    }, 15'000);

    const QUrl url(QStringLiteral("dav://127.0.0.1:%1/").arg(port));
    const ShareMountResult mounted = onWorker<ShareMountResult>([url] { return mountShare(url, QString()); });
    if (mounted.status != ShareMountResult::Status::mounted) {
        selfTestFail(QStringLiteral("Connect to Server: WebDAV mount failed (%1)")
                         .arg(mounted.status == ShareMountResult::Status::cancelled ? QStringLiteral("cancelled")
                                                                                    : QStringLiteral("message(\"%1\")").arg(mounted.message)));
    } else {
        // Comparing the text with what was written into the served folder shows that the mount
        // leads to this server's files, which the existence of a folder would not.
        selfTestCheck(selfTestReadText(mounted.folder + QStringLiteral("/served.txt")) == QLatin1String("hello from webdav"),
                      QStringLiteral("Connect to Server: WebDAV share mounted at %1 and readable").arg(mounted.folder));
        // The returned string is not looked at. The check below judges the unmount by its effect,
        // the served file being gone from the mount folder.
        onWorker<QString>([url] { return unmountShare(url); });
        selfTestCheck(!QFile::exists(mounted.folder + QStringLiteral("/served.txt")),
                      QStringLiteral("Connect to Server: share unmounted"));
    }
    // Reached after a failed mount as well as a successful one, so that neither leaves rclone
    // running on the port.
    server->terminate();
    server->wait();
}
