#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QTcpSocket;
class ChatHttpServer;

// A scripted OpenAI-compatible chat-completions server for tests. Every AI test talks to it
// and to nothing else: it listens on 127.0.0.1 on a port the system picks, answers each
// request with the next reply of its script, in order, and records every request.
//
//     ChatServer server;
//     QVERIFY(server.isListening());
//     server.enqueue(ChatServer::Reply::toolCalls({ChatServer::toolCall("c1", "list_folder", "{\"path\":\"~\"}")}));
//     server.enqueue(ChatServer::Reply::text("Done."));
//     LLMClient client{server.baseURL(), {}, "local-model"};
//     ... run the code under test ...
//     QCOMPARE(server.requestCount(), 2);
//     QCOMPARE(server.requests().at(1).json().value("model").toString(), "local-model");
//
// Any method and path is answered from the script (the path is recorded, so a test can
// check it). A request that finds the script empty gets a 500 whose message says so, and
// counts in unscriptedRequests(). The server lives on the thread that made it and answers
// from its event loop; nothing blocks. Destroying it closes every connection.
class ChatServer : public QObject
{
    Q_OBJECT

public:
    // One scripted answer. Made by the static functions, adjusted by the const ones.
    class Reply
    {
    public:
        // 200 whose first choice's message is {"role": "assistant", "content": text}.
        static Reply text(const QString &content);
        // 200 whose message asks for `calls` (see toolCall); "content" is null unless given.
        static Reply toolCalls(const QJsonArray &calls, const std::optional<QString> &content = std::nullopt);
        // 200 with `message` as the first choice's message, for shapes of a test's own.
        static Reply message(const QJsonObject &message);
        // `status` with the body {"error": {"message": message, "code": code}} ("code" only
        // when given), as hosted services send their errors.
        static Reply error(int status, const QString &message, const QString &code = {});
        // `status` with `body` exactly as given.
        static Reply raw(int status, const QByteArray &body, const QByteArray &contentType = "application/json");
        // 200 with a body of `bytes` blanks after "{": never valid JSON. Made while it is sent,
        // a megabyte at a time as the client reads, so the server holds no large buffer.
        static Reply filler(qint64 bytes);
        // The connection is closed as soon as the request has arrived; no answer.
        static Reply cut();
        // Never answered while the server lives: for time-outs and cancellation.
        static Reply hang();

        // The same answer, sent `milliseconds` after the request arrived.
        Reply after(int milliseconds) const;
        // The same answer without Content-Length: the body ends when the server closes the
        // connection.
        Reply withoutLength() const;
        // The same answer with one more header.
        Reply withHeader(const QByteArray &name, const QByteArray &value) const;

        enum class Kind { Answer, Cut, Hang };
        Kind kind = Kind::Answer;
        int status = 200;
        QByteArray body;
        qint64 fillerBytes = -1; // >= 0: a filler body of this size instead of `body`
        QList<std::pair<QByteArray, QByteArray>> headers;
        int delayMs = 0;
        bool sendLength = true;
    };

    // One tool call for Reply::toolCalls. `arguments` as a string is sent as it stands (the
    // usual form); an object or list goes in as JSON, as some servers send it.
    static QJsonObject toolCall(const QString &id, const QString &name, const QJsonValue &arguments);

    // What the server received.
    struct Request
    {
        QByteArray method;                    // "POST"
        QString path;                         // "/v1/chat/completions"
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        // How many body bytes of the answer went out, and whether all of them did (false
        // for cut and hung requests, and when the client left in the middle).
        qint64 answeredBytes = 0;
        bool answeredInFull = false;

        bool hasHeader(const QByteArray &name) const { return headers.contains(name.toLower()); }
        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
        // The body as a JSON object; empty when it is not one.
        QJsonObject json() const;
        // The "messages" of the body.
        QJsonArray messages() const;
    };

    // Starts listening at once on 127.0.0.1 with a port of the system's choice.
    explicit ChatServer(QObject *parent = nullptr);
    ~ChatServer() override;

    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>/v1": what a test puts into the client's base address.
    QString baseURL() const;

    // Appends to the script.
    void enqueue(const Reply &reply);
    void enqueue(const QList<Reply> &replies);
    // Scripted replies not yet used.
    int pendingReplies() const { return int(m_script.size()); }

    // Every request so far, oldest first.
    const QList<Request> &requests() const { return m_requests; }
    int requestCount() const { return int(m_requests.size()); }
    const Request &lastRequest() const { return m_requests.last(); }
    // Requests that found the script empty.
    int unscriptedRequests() const { return m_unscripted; }

Q_SIGNALS:
    // A request arrived; `index` is its place in requests(). Emitted before it is answered.
    void requestReceived(int index);
    // The answer to request `index` is over: sent in full, cut, or given up because the
    // client had already left (a delayed answer meets no one). Never for a hung request.
    // A test that shows a late answer changing nothing waits for this, then for the client.
    void answerEnded(int index);

private:
    friend class ChatHttpServer;
    void receive(Request request, QTcpSocket *socket);
    void answer(int index, const Reply &reply, QTcpSocket *socket);

    std::unique_ptr<ChatHttpServer> m_http;
    quint16 m_port = 0;
    QList<Reply> m_script;
    QList<Request> m_requests;
    int m_unscripted = 0;
};
