/*
 * Starts sshd through a helper script, waits for its log to say that it listens, then puts the
 * client wrapper first on PATH and proves the setup with a real login. A failure on the way leaves
 * m_server empty and the cause in m_skipReason. Port, keys, log and home folder all hang on the
 * one temporary folder, which the destructor removes after stopping the server.
 */
#include "SshServer.h"

#include "platform/FileSystem.h"
#include "platform/ProcessRunner.h"
#include "remote/RemoteShell.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

namespace {

// A port nobody listens on now; sshd may still lose it to another program, then we retry.
int freePort()
{
    // Listening on port 0 lets the system choose a free one; the probe gives it up again on
    // return. 0 means that none was found.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

ProcessResult script(const QStringList &arguments)
{
    ProcessRequest request;
    request.program = QStringLiteral(VELTO_SSHD_SCRIPT);
    request.arguments = arguments;
    request.timeoutMs = 60'000;
    return runProcess(request);
}

} // namespace

SshServer::SshServer()
{
    if (!m_folder.isValid()) {
        m_skipReason = QStringLiteral("no temporary folder for the ssh server");
        return;
    }
    // Only a server that never came to listen leads to another attempt, with a new port; a failed
    // prepare or start ends the constructor at once.
    for (int attempt = 0; attempt < 10 && !m_server; ++attempt) {
        m_port = freePort();
        const ProcessResult prepared = script({QStringLiteral("prepare"), m_folder.path(), QString::number(m_port)});
        if (!prepared.ok()) {
            m_skipReason = QString::fromUtf8(prepared.errorOutput).trimmed();
            return;
        }
        // A line left by an earlier attempt must not pass for this server's own.
        QFile::remove(m_folder.path() + QStringLiteral("/sshd.log"));
        ChildProcess::Launch launch;
        launch.program = QStringLiteral(VELTO_SSHD_SCRIPT);
        launch.arguments = {QStringLiteral("run"), m_folder.path()};
        launch.output = ChildProcess::Stream::null;
        launch.error = ChildProcess::Stream::null;
        QString failure;
        m_server = ChildProcess::start(launch, &failure);
        if (!m_server) {
            m_skipReason = failure;
            return;
        }
        // sshd says when it listens, or ends when the port was taken meanwhile.
        const QDeadlineTimer deadline(20'000);
        while (!log().contains("Server listening") && m_server->isRunning() && !deadline.hasExpired())
            QThread::msleep(20);
        // The log decides, not how the wait ended: the process may have quit, or the 20 seconds
        // may have run out.
        if (!log().contains("Server listening")) {
            m_skipReason = QStringLiteral("sshd didn't start: ") + QString::fromUtf8(log()).trimmed();
            m_server.reset();
        }
    }
    if (!m_server)
        return;

    // Kept for the destructor. PATH changes before the login below, because findTool has to come
    // upon the wrapper that knows the alias.
    m_oldPath = qgetenv("PATH");
    qputenv("PATH", m_folder.path().toUtf8() + "/bin:" + m_oldPath);
    if (const passwd *entry = ::getpwuid(::geteuid()))
        m_user = QString::fromLocal8Bit(entry->pw_name);
    ProcessRequest login;
    login.program = findTool(QStringLiteral("ssh"));
    // BatchMode makes ssh fail instead of asking for a password, which would hold up the tests
    // until the time-out.
    login.arguments = {QStringLiteral("-o"), QStringLiteral("BatchMode=yes"), alias(), QStringLiteral("true")};
    login.timeoutMs = 30'000;
    const ProcessResult logged = runProcess(login);
    if (!logged.ok()) {
        m_skipReason = QStringLiteral("sshd runs, but %1 can't log in through it: %2")
                           .arg(m_user, QString::fromUtf8(logged.errorOutput).trimmed());
        m_server.reset();
    }
}

SshServer::~SshServer()
{
    // Connections Velto shared with this server would outlive it by their persistence.
    RemoteShell::endSharedConnections();
    // The server stops before its folder is removed, so it isn't left running on deleted files.
    m_server.reset();
    // Tests leave names that are not UTF-8 here, which QTemporaryDir can't remove.
    FileSystem::removeTree(m_folder.path());
    // Null when the constructor returned before it touched PATH.
    if (!m_oldPath.isNull())
        qputenv("PATH", m_oldPath);
}

QString SshServer::urlTarget() const
{
    return QStringLiteral("ssh://%1@127.0.0.1:%2").arg(m_user).arg(m_port);
}

QByteArray SshServer::hostKey() const
{
    QFile file(m_folder.path() + QStringLiteral("/host_key.pub"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> words = file.readAll().trimmed().split(' ');
    // Drops the comment that may follow the key: "TYPE BASE64 someone" gives "TYPE BASE64". Fewer
    // than two words give an empty result.
    return words.size() >= 2 ? words.at(0) + ' ' + words.at(1) : QByteArray();
}

QByteArray SshServer::log() const
{
    QFile file(m_folder.path() + QStringLiteral("/sshd.log"));
    // Empty while the file doesn't exist yet, so the constructor can poll from the moment the
    // process starts.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray SshServer::loginText()
{
    // The literal macro takes the length from the array, so the text goes on past its NULs; a
    // plain char pointer would end it after "/etc". It must stay equal to the first printf in
    // setLogin(), which compares against it.
    return QByteArrayLiteral("Last login: today\n/etc\0Linux\0f\t3\t1.5\tfake\0");
}

// Writes the same script to both files, replacing what an earlier call left, then runs a command
// to see whether the server's shell reads it. Quiet only removes the files and needs no such
// check.
bool SshServer::setLogin(Login login)
{
    const QStringList files = {remoteHome() + QStringLiteral("/.bashrc"), remoteHome() + QStringLiteral("/.zshenv")};
    if (login == Login::quiet) {
        for (const QString &file : files)
            QFile::remove(file);
        return true;
    }
    // The text after the command comes from an exit trap, which also keeps bash from handing
    // its process over to the command.
    QByteArray script = "printf 'Last login: today\\n/etc\\0Linux\\0f\\t3\\t1.5\\tfake\\0'\n"
                        "printf 'Welcome\\n' >&2\n"
                        "trap \"printf '\\\\nbye\\\\0f\\\\t1\\\\t1\\\\tafter\\\\0'; printf 'bye\\\\n' >&2\" EXIT\n";
    // The exit comes after the trap is set, so the closing text is still printed although the
    // command never runs.
    if (login == Login::exits)
        script += "exit 0\n";
    else if (login == Login::fails)
        script += "exit 3\n";
    for (const QString &file : files) {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(script) != script.size())
            return false;
    }
    ProcessRequest probe;
    probe.program = findTool(QStringLiteral("ssh"));
    probe.arguments = {QStringLiteral("-o"), QStringLiteral("BatchMode=yes"), alias(), QStringLiteral("true")};
    probe.timeoutMs = 30'000;
    // Only the output counts: with `fails` the shell ends with status 3 even when all works.
    // `true` prints nothing itself, so text at the start comes from the login file.
    return runProcess(probe).output.startsWith(loginText());
}
