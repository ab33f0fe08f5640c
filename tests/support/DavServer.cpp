/*
 * Runs rclone as a child process that serves a temporary folder over WebDAV on a loopback port.
 * The constructor checks what serving and mounting need, then tries up to five ports until the
 * child accepts a connection. A failure leaves m_server null and a reason in m_skipReason. The
 * destructor ends the child before the member m_folder removes the folder it serves.
 */
#include "DavServer.h"

#include "platform/ProcessRunner.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

// The probe closes on return, which frees the port for rclone but also for any other process; the
// constructor's retries cover that gap. Returns 0 when no port could be had.
int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Tests only that a TCP connection is accepted within 500 ms; no request is sent.
bool answers(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(500);
}

} // namespace

DavServer::DavServer(const QString &user, const QString &password)
    : m_user(user)
    , m_password(password)
{
    const QString rclone = findTool(QStringLiteral("rclone"));
    if (rclone.isEmpty()) {
        m_skipReason = QStringLiteral("rclone is not installed (scripts/install-deps.sh)");
        return;
    }
    if (!QFileInfo(QStringLiteral("/usr/libexec/gvfsd-dav")).isExecutable()) {
        m_skipReason = QStringLiteral("gvfs has no WebDAV backend here (gvfs-backends)");
        return;
    }
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        m_skipReason = QStringLiteral("no session bus for gvfs (run under dbus-run-session)");
        return;
    }
    if (!m_folder.isValid() || !QDir().mkpath(folder())) {
        m_skipReason = QStringLiteral("no temporary folder for the WebDAV server");
        return;
    }
    // An empty file for --config, so that rclone does not read the user's own configuration.
    QFile config(m_folder.path() + QStringLiteral("/rclone.conf"));
    config.open(QIODevice::WriteOnly);
    config.close();
    for (int attempt = 0; attempt < 5 && !m_server; ++attempt) {
        m_port = freePort();
        ChildProcess::Launch launch;
        launch.program = rclone;
        launch.arguments = {QStringLiteral("serve"), QStringLiteral("webdav"), folder(), QStringLiteral("--addr"),
                          QStringLiteral("127.0.0.1:") + QString::number(m_port), QStringLiteral("--config"),
                          config.fileName()};
        if (!m_user.isEmpty())
            launch.arguments << QStringLiteral("--user") << m_user << QStringLiteral("--pass") << m_password;
        launch.output = ChildProcess::Stream::null;
        launch.error = ChildProcess::Stream::null;
        QString failure;
        m_server = ChildProcess::start(launch, &failure);
        // A failed start ends the attempts at once, unlike a child that started but did not serve.
        if (!m_server) {
            m_skipReason = failure;
            return;
        }
        // Listening, or ended because the port was taken meanwhile.
        const QDeadlineTimer deadline(20'000);
        while (m_server->isRunning() && !answers(m_port) && !deadline.hasExpired())
            QThread::msleep(20);
        if (!m_server->isRunning() || !answers(m_port)) {
            m_skipReason = QStringLiteral("rclone didn't start serving WebDAV");
            // A null m_server makes the loop try again with a new port.
            m_server.reset();
        }
    }
    // An earlier attempt may have left its reason behind.
    if (m_server)
        m_skipReason.clear();
}

DavServer::~DavServer()
{
    if (m_server) {
        m_server->terminate();
        m_server->wait();
    }
}

QString DavServer::address(bool withUser) const
{
    return QStringLiteral("dav://") + (withUser && !m_user.isEmpty() ? m_user + QLatin1Char('@') : QString())
        + QStringLiteral("127.0.0.1:") + QString::number(m_port) + QLatin1Char('/');
}
