/*
 * Decides whether this process becomes the one that listens on a local socket, hands its paths to
 * the one already listening, or runs alone. start checks the folder, takes a lock, tries handOver
 * as a client and calls listen only when nobody answered the connection. On the listening side
 * accept checks each peer and readFrom takes one JSON line, answers "ok" and emits pathsReceived.
 * Both sides compare the peer's user id with their own, and m_note holds a sentence on how start
 * ended.
 */
#include "platform/InstanceChannel.h"

#include "platform/FileNames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int wireVersion = 1;
constexpr int connectMs = 1000;
constexpr int answerMs = 5000;
// A client that connects and never finishes its line is dropped after this long.
constexpr int clientLifeMs = 10'000;

QString socketName(const QString &folder)
{
    return folder + QStringLiteral("/velto.socket");
}

QByteArray message(const QStringList &paths)
{
    // Compact JSON escapes line breaks inside strings, so even a path containing one leaves the
    // final newline as the only one, and the reader can take a whole message as one line.
    QJsonObject object{{QStringLiteral("velto"), wireVersion}, {QStringLiteral("paths"), QJsonArray::fromStringList(paths)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// The paths of one well-formed line; none for anything else.
std::optional<QStringList> readMessage(const QByteArray &line)
{
    // Text that is not JSON gives an empty object, whose missing version reads as 0 and is turned
    // down below. An empty path list is well formed; a single entry that is not a string rejects
    // the whole line.
    const QJsonDocument document = QJsonDocument::fromJson(line);
    const QJsonObject object = document.object();
    if (object.value(QStringLiteral("velto")).toInt() != wireVersion || !object.value(QStringLiteral("paths")).isArray())
        return std::nullopt;
    QStringList paths;
    for (const QJsonValue &value : object.value(QStringLiteral("paths")).toArray()) {
        if (!value.isString())
            return std::nullopt;
        paths.append(value.toString());
    }
    return paths;
}

} // namespace

InstanceChannel::InstanceChannel(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
{
}

InstanceChannel::~InstanceChannel() = default;

QString InstanceChannel::socketPath() const
{
    return m_folder.isEmpty() ? QString() : socketName(m_folder);
}

// lstat looks at the path itself, so a symbolic link is refused even when it points to a private
// folder. Mode 0700 passes; 0750 leaves 050 under the mask and is refused.
bool InstanceChannel::isPrivateFolder(const QString &path, QString *problem)
{
    auto refuse = [problem, &path](const QString &why) {
        if (problem)
            *problem = QStringLiteral("%1 %2").arg(path, why);
        return false;
    };
    struct stat st;
    if (path.isEmpty() || ::lstat(FileNames::toKernel(path).constData(), &st) != 0)
        return refuse(QStringLiteral("does not exist."));
    if (!S_ISDIR(st.st_mode))
        return refuse(QStringLiteral("is not a folder."));
    if (st.st_uid != ::geteuid())
        return refuse(QStringLiteral("belongs to another user."));
    if ((st.st_mode & 077) != 0)
        return refuse(QStringLiteral("is open to other users."));
    return true;
}

QString InstanceChannel::runtimeFolder(QString *problem)
{
    // Qt makes a private fallback (/tmp/runtime-USER) when XDG_RUNTIME_DIR is unset.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return isPrivateFolder(folder, problem) ? folder : QString();
}

bool InstanceChannel::peerIsSameUser(qintptr fd)
{
    // SO_PEERCRED has the kernel report the user of the process at the other end, so nothing the
    // peer writes can change it.
    struct ucred credentials = {};
    socklen_t size = sizeof credentials;
    if (fd < 0 || ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

InstanceChannel::Role InstanceChannel::start(const QStringList &paths)
{
    QString problem;
    if (m_folder.isEmpty())
        m_folder = runtimeFolder(&problem);
    else if (!isPrivateFolder(m_folder, &problem))
        m_folder.clear();
    if (m_folder.isEmpty()) {
        m_note = QStringLiteral("No private runtime folder (%1): running alone.").arg(problem);
        return Role::alone;
    }
    // Two processes starting at once: the lock makes one of them the primary and the other
    // its first client, never two listeners removing each other's socket.
    QLockFile lock(m_folder + QStringLiteral("/velto.lock"));
    // Held until start returns, thus across both handOver and listen: a second process that waited
    // for it finds the socket already listening and connects as a client.
    if (!lock.tryLock(answerMs)) {
        m_note = QStringLiteral("Another Velto is starting and holds %1: running alone.").arg(lock.fileName());
        return Role::alone;
    }
    switch (handOver(paths)) {
    case HandOver::delivered:
        m_note = QStringLiteral("Handed %1 path(s) to the running Velto.").arg(paths.size());
        return Role::handedOver;
    // handOver has already set the note. Something accepted the connection here, so its socket
    // must not be removed by going on to listen.
    case HandOver::refused:
        return Role::alone;
    case HandOver::nobodyListens:
        break;
    }
    if (!listen())
        return Role::alone;
    m_note = QStringLiteral("Listening on %1.").arg(socketPath());
    return Role::primary;
}

// Blocks the caller, with a limit on each wait. Only a failed connection gives nobodyListens,
// which lets start take over the socket; every failure after connecting gives refused.
InstanceChannel::HandOver InstanceChannel::handOver(const QStringList &paths)
{
    QLocalSocket socket;
    socket.connectToServer(socketName(m_folder));
    if (!socket.waitForConnected(connectMs))
        return HandOver::nobodyListens;
    if (!peerIsSameUser(socket.socketDescriptor())) {
        m_note = QStringLiteral("The socket %1 belongs to another user: running alone.").arg(socketPath());
        return HandOver::refused;
    }
    socket.write(message(paths));
    QByteArray answer;
    if (socket.waitForBytesWritten(answerMs)) {
        // The answer may arrive in pieces. Reading ends at a newline, at 16 bytes or more, or when
        // one wait brings nothing, so a peer that keeps sending other data cannot hold the loop.
        while (!answer.contains('\n') && answer.size() < 16 && socket.waitForReadyRead(answerMs))
            answer += socket.readAll();
    }
    if (answer == "ok\n")
        return HandOver::delivered;
    m_note = QStringLiteral("The running Velto did not take the paths: running alone.");
    return HandOver::refused;
}

// Call only with the lock held and after handOver found nobody, because it removes whatever socket
// lies at the path; a leftover socket file would otherwise make listening fail.
bool InstanceChannel::listen()
{
    const QString path = socketPath();
    // What is left there answered nobody: a socket of an instance that ended uncleanly.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    // Must come before listen, which applies the access option when it creates the socket.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        m_note = QStringLiteral("Cannot listen on %1 (%2): running alone.").arg(path, m_server->errorString());
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
    return true;
}

void InstanceChannel::accept()
{
    // One newConnection signal may stand for several waiting clients, so the queue is emptied each
    // time.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // With the socket as context, the timer is dropped if the socket is deleted earlier.
        QTimer::singleShot(clientLifeMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        // Data that came before readyRead was connected would raise no further signal, so what is
        // already there is read now.
        readFrom(socket);
    }
}

// Runs again on each readyRead until a full line is there. Without a newline, input may grow to
// maxMessage bytes before the client is dropped.
void InstanceChannel::readFrom(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maxMessage) {
            socket->abort();
            socket->deleteLater();
        }
        return;
    }
    // A line cut off by this limit inside its JSON object no longer parses, so readMessage rejects
    // it.
    const QByteArray line = socket->readLine(maxMessage + 1);
    const std::optional<QStringList> paths = readMessage(line.trimmed());
    if (!paths) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // The answer goes out before the signal, so the waiting client does not depend on how long the
    // receivers take; "ok" means the paths were read, not that they were opened.
    socket->write("ok\n");
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT pathsReceived(*paths);
}
