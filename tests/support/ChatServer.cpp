/*
 * Answers HTTP requests from a queue of prepared replies, writing the raw response to the socket
 * itself. handleRequest passes a parsed request to receive, which records it, takes the next reply
 * and then stays silent, arms a timer or calls answer. answer writes the head and leaves the body
 * to a BodyWriter, which feeds the socket as it drains and reports the outcome back. A request's
 * index in m_requests links these steps, so entries must not be removed or reordered. A reply has
 * to be enqueued before the request it is meant for arrives.
 */
#include "ChatServer.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

// The HTTP side: parses requests (keep-alive included) and hands each to the ChatServer,
// which writes its answer straight to the socket so that it can also cut, stall or stream.
class ChatHttpServer final : public QAbstractHttpServer
{
public:
    explicit ChatHttpServer(ChatServer *owner) : m_owner(owner) {}

protected:
    // Copies what the tests may look at out of the request, since the reference is only good
    // during this call. Returning true tells Qt the request is taken care of, even when the answer
    // comes later or not at all.
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        ChatServer::Request recorded;
        // The enumerator's name is in mixed case, so "Post" becomes "POST" below.
        recorded.method = QMetaEnum::fromType<QHttpServerRequest::Method>()
                              .valueToKey(int(request.method()));
        recorded.method = recorded.method.toUpper();
        recorded.path = request.url().path();
        // Lower-case keys make the lookups in Request case-blind. A header sent twice keeps only
        // its last value, because insert replaces.
        for (const auto &[name, value] : request.headers())
            recorded.headers.insert(name.toLower(), value);
        recorded.body = request.body();
        m_owner->receive(std::move(recorded), socket);
        return true;
    }
    // The base class calls this when handleRequest returns false, which it does not do here, but
    // it has to be implemented.
    void missingHandler(const QHttpServerRequest &, QTcpSocket *socket) override { socket->close(); }

private:
    ChatServer *m_owner;
};

namespace {

// A status not listed still gets a well-formed status line: 418 gives "HTTP/1.1 418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QByteArray completion(const QJsonObject &message)
{
    const QJsonObject choice{{"index", 0}, {"message", message}, {"finish_reason", "stop"}};
    const QJsonObject body{{"id", "chatcmpl-test"},
                           {"object", "chat.completion"},
                           {"model", "scripted"},
                           {"choices", QJsonArray{choice}}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Writes one answer's body as the socket drains, so a large body is never held whole.
class BodyWriter final : public QObject
{
public:
    // The socket is the parent, so the writer cannot outlive it. A fillerBytes of 0 or more
    // selects generated content and ignores `body`; -1 sends `body`. The first pump() has to come
    // after the connections, as later calls depend on bytesWritten.
    BodyWriter(QTcpSocket *socket, QByteArray body, qint64 fillerBytes, bool closeAtEnd,
               std::function<void(qint64 written, bool whole)> done)
        : QObject(socket)
        , m_socket(socket)
        , m_body(std::move(body))
        , m_total(fillerBytes >= 0 ? fillerBytes : m_body.size())
        , m_filler(fillerBytes >= 0)
        , m_closeAtEnd(closeAtEnd)
        , m_done(std::move(done))
    {
        connect(socket, &QTcpSocket::bytesWritten, this, &BodyWriter::pump);
        connect(socket, &QTcpSocket::disconnected, this, [this] { report(false); });
        pump();
    }

private:
    static constexpr qint64 chunk = 1 << 20;

    void pump()
    {
        // Tops the queue up only while it holds less than 1 MiB, so it stays under 2 MiB. A body
        // of 2.5 MiB goes out as 1 MiB from the constructor, 1 MiB once the queue has fallen below
        // the limit, and then the last 524,288 bytes.
        while (m_written < m_total && m_socket->bytesToWrite() < chunk) {
            const qint64 n = std::min(chunk, m_total - m_written);
            if (m_filler) {
                QByteArray piece(n, ' ');
                // The loop runs only with bytes left to write, so `piece` has at least one byte
                // here.
                if (m_written == 0)
                    piece[0] = '{';
                m_socket->write(piece);
            } else {
                m_socket->write(m_body.constData() + m_written, n);
            }
            m_written += n;
        }
        // Handing over the last byte is not the end: the queue must be empty too, or closing and
        // reporting would come early. An empty body also finishes here, once the head has drained.
        if (m_written == m_total && m_socket->bytesToWrite() == 0 && !m_reported) {
            report(true);
            if (m_closeAtEnd)
                m_socket->disconnectFromHost();
        }
    }

    void report(bool whole)
    {
        if (m_reported)
            return;
        // Set before the callback, whose listeners may close the socket and so bring report(false)
        // in again through `disconnected`.
        m_reported = true;
        // Bytes still queued in the socket never reached the client.
        m_done(whole ? m_total : m_written - m_socket->bytesToWrite(), whole);
        // Deletion is deferred because pump() still uses its members after this returns.
        deleteLater();
    }

    QTcpSocket *m_socket;
    QByteArray m_body;
    qint64 m_total;
    bool m_filler;
    bool m_closeAtEnd;
    std::function<void(qint64, bool)> m_done;
    // Bytes handed to the socket, not bytes sent; the difference is what bytesToWrite() still
    // holds.
    qint64 m_written = 0;
    bool m_reported = false;
};

} // namespace

ChatServer::Reply ChatServer::Reply::text(const QString &content)
{
    return message(QJsonObject{{"role", "assistant"}, {"content", content}});
}

ChatServer::Reply ChatServer::Reply::toolCalls(const QJsonArray &calls, const std::optional<QString> &content)
{
    QJsonObject message{{"role", "assistant"}, {"tool_calls", calls}};
    // The key is present either way. An empty string that was given stays "" and does not turn
    // into null.
    message.insert("content", content ? QJsonValue(*content) : QJsonValue(QJsonValue::Null));
    return Reply::message(message);
}

ChatServer::Reply ChatServer::Reply::message(const QJsonObject &message)
{
    return raw(200, completion(message));
}

ChatServer::Reply ChatServer::Reply::error(int status, const QString &message, const QString &code)
{
    QJsonObject error{{"message", message}, {"type", "scripted_error"}};
    if (!code.isEmpty())
        error.insert("code", code);
    return raw(status, QJsonDocument(QJsonObject{{"error", error}}).toJson(QJsonDocument::Compact));
}

ChatServer::Reply ChatServer::Reply::raw(int status, const QByteArray &body, const QByteArray &contentType)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    reply.headers.append({"Content-Type", contentType});
    return reply;
}

ChatServer::Reply ChatServer::Reply::filler(qint64 bytes)
{
    Reply reply = raw(200, {});
    // The size includes the opening brace: filler(10) sends "{" and 9 blanks.
    reply.fillerBytes = bytes;
    return reply;
}

ChatServer::Reply ChatServer::Reply::cut()
{
    Reply reply;
    reply.kind = Kind::Cut;
    return reply;
}

ChatServer::Reply ChatServer::Reply::hang()
{
    Reply reply;
    reply.kind = Kind::Hang;
    return reply;
}

// Works on a copy, so one reply can serve as the base of several. The delay also applies to cut(),
// which then closes the connection late, but not to hang(), which receive() checks first.
ChatServer::Reply ChatServer::Reply::after(int milliseconds) const
{
    Reply reply = *this;
    reply.delayMs = milliseconds;
    return reply;
}

ChatServer::Reply ChatServer::Reply::withoutLength() const
{
    Reply reply = *this;
    reply.sendLength = false;
    return reply;
}

ChatServer::Reply ChatServer::Reply::withHeader(const QByteArray &name, const QByteArray &value) const
{
    Reply reply = *this;
    // Appends without replacing: a Content-Type added to a raw() reply goes out as a second line
    // after the first.
    reply.headers.append({name, value});
    return reply;
}

QJsonObject ChatServer::toolCall(const QString &id, const QString &name, const QJsonValue &arguments)
{
    return QJsonObject{{"id", id},
                       {"type", "function"},
                       {"function", QJsonObject{{"name", name}, {"arguments", arguments}}}};
}

// Parsed afresh on each call. Malformed JSON gives a null document and so an empty object, from
// which messages() gets an empty array.
QJsonObject ChatServer::Request::json() const { return QJsonDocument::fromJson(body).object(); }

QJsonArray ChatServer::Request::messages() const { return json().value("messages").toArray(); }

ChatServer::ChatServer(QObject *parent)
    : QObject(parent)
    , m_http(std::make_unique<ChatHttpServer>(this))
{
    // Port 0 lets the system choose; listen() returns the port it got, or 0 on failure, which is
    // what isListening() tests.
    m_port = m_http->listen(QHostAddress::LocalHost, 0);
}

// Defined here because the unique_ptr needs the complete ChatHttpServer to delete it, and the
// header only declares that class.
ChatServer::~ChatServer() = default;

bool ChatServer::isListening() const { return m_port != 0; }
quint16 ChatServer::port() const { return m_port; }
QString ChatServer::baseURL() const { return QStringLiteral("http://127.0.0.1:%1/v1").arg(m_port); }

void ChatServer::enqueue(const Reply &reply) { m_script.append(reply); }

void ChatServer::enqueue(const QList<Reply> &replies) { m_script.append(replies); }

void ChatServer::receive(Request request, QTcpSocket *socket)
{
    // Taken before the append, so it is the new entry's position: 0 for the first request.
    const int index = int(m_requests.size());
    m_requests.append(std::move(request));
    Reply reply;
    if (m_script.isEmpty()) {
        ++m_unscripted;
        reply = Reply::error(500, QStringLiteral("ChatServer: no scripted reply left for this request"));
    } else {
        reply = m_script.takeFirst();
    }
    // The request is recorded and its reply already taken, so a slot can read
    // requests().at(index), but what it enqueues serves later requests.
    Q_EMIT requestReceived(index);
    if (reply.kind == Reply::Kind::Hang)
        return;
    if (reply.delayMs > 0) {
        // The socket may be deleted during the delay; the guard is then null and only the signal
        // is sent.
        QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(reply.delayMs, this, [this, index, reply, guarded] {
            if (guarded)
                answer(index, reply, guarded);
            else
                Q_EMIT answerEnded(index);
        });
        return;
    }
    answer(index, reply, socket);
}

void ChatServer::answer(int index, const Reply &reply, QTcpSocket *socket)
{
    // After a delay the socket can still exist with its client gone. Both cases leave
    // answeredBytes at 0 and answeredInFull false.
    if (reply.kind == Reply::Kind::Cut || socket->state() != QAbstractSocket::ConnectedState) {
        socket->close();
        Q_EMIT answerEnded(index);
        return;
    }
    // Must follow the same rule as BodyWriter's m_total, or Content-Length would not match the
    // bytes sent.
    const qint64 length = reply.fillerBytes >= 0 ? reply.fillerBytes : reply.body.size();
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    // Without a length only the close marks the end of the body, which is why !sendLength is also
    // passed as closeAtEnd.
    if (reply.sendLength)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    else
        head += "Connection: close\r\n";
    head += "\r\n";
    socket->write(head);
    QPointer<ChatServer> self(this);
    new BodyWriter(socket, reply.body, reply.fillerBytes, !reply.sendLength, [self, index](qint64 written, bool whole) {
        if (!self)
            return;
        // Filled in before the signal, so a slot on answerEnded sees the final figures.
        self->m_requests[index].answeredBytes = written;
        self->m_requests[index].answeredInFull = whole;
        Q_EMIT self->answerEnded(index);
    });
}
