// velto-chat-server: the scripted chat-completions server as a program of its own, for the
// real-display cases, which talk to it from the real velto.
//
//   velto-chat-server --script replies.json --port-file port --log requests.jsonl
//
// The script is a JSON array, answered in order, one element per request:
//   {"text": "Hello"}                                    a plain answer
//   {"tool_calls": [{"id": "c1", "name": "list_folder", "arguments": "{...}"}], "content": "…"}
//   {"error": {"status": 401, "message": "Invalid key", "code": "…"}}
//   {"raw": {"status": 200, "body": "…", "type": "text/plain"}}
//   {"hang": true}  {"cut": true}
// and any element may add "after_ms": a delay before the answer. The port is written to the
// port file once the server listens (written whole, then renamed into place); every request
// is appended to the log as one JSON line: {"method", "path", "headers", "body"} with the body
// as JSON when it is JSON, before the request is answered. It runs until it is killed.
#include "ChatServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>


namespace {

ChatServer::Reply replyOf(const QJsonObject &entry)
{
    ChatServer::Reply reply = ChatServer::Reply::text(entry.value(QStringLiteral("text")).toString());
    if (entry.contains(QStringLiteral("tool_calls"))) {
        QJsonArray calls;
        for (const QJsonValue &call : entry.value(QStringLiteral("tool_calls")).toArray()) {
            const QJsonObject c = call.toObject();
            calls.append(ChatServer::toolCall(c.value(QStringLiteral("id")).toString(), c.value(QStringLiteral("name")).toString(),
                                              c.value(QStringLiteral("arguments"))));
        }
        const QJsonValue content = entry.value(QStringLiteral("content"));
        reply = ChatServer::Reply::toolCalls(calls, content.isString() ? std::optional<QString>(content.toString()) : std::nullopt);
    } else if (entry.contains(QStringLiteral("error"))) {
        const QJsonObject e = entry.value(QStringLiteral("error")).toObject();
        reply = ChatServer::Reply::error(e.value(QStringLiteral("status")).toInt(500), e.value(QStringLiteral("message")).toString(),
                                         e.value(QStringLiteral("code")).toString());
    } else if (entry.contains(QStringLiteral("raw"))) {
        const QJsonObject r = entry.value(QStringLiteral("raw")).toObject();
        reply = ChatServer::Reply::raw(r.value(QStringLiteral("status")).toInt(200), r.value(QStringLiteral("body")).toString().toUtf8(),
                                       r.value(QStringLiteral("type")).toString(QStringLiteral("application/json")).toUtf8());
    } else if (entry.value(QStringLiteral("hang")).toBool()) {
        reply = ChatServer::Reply::hang();
    } else if (entry.value(QStringLiteral("cut")).toBool()) {
        reply = ChatServer::Reply::cut();
    }
    if (const int after = entry.value(QStringLiteral("after_ms")).toInt(); after > 0)
        reply = reply.after(after);
    return reply;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("script"), QStringLiteral("The replies, a JSON array."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("port-file"), QStringLiteral("Where the port is written."), QStringLiteral("file")});
    parser.addOption({QStringLiteral("log"), QStringLiteral("Where each request is appended."), QStringLiteral("file")});
    parser.process(app);

    ChatServer server;
    if (!server.isListening()) {
        qCritical("velto-chat-server: cannot listen on 127.0.0.1");
        return 1;
    }
    QFile script(parser.value(QStringLiteral("script")));
    if (script.open(QIODevice::ReadOnly)) {
        for (const QJsonValue &entry : QJsonDocument::fromJson(script.readAll()).array())
            server.enqueue(replyOf(entry.toObject()));
    }
    const QString logPath = parser.value(QStringLiteral("log"));
    QObject::connect(&server, &ChatServer::requestReceived, &server, [&server, logPath](int index) {
        const ChatServer::Request &request = server.requests().at(index);
        QJsonObject headers;
        for (auto it = request.headers.begin(); it != request.headers.end(); ++it)
            headers.insert(QString::fromLatin1(it.key()), QString::fromUtf8(it.value()));
        QJsonObject line{{QStringLiteral("method"), QString::fromLatin1(request.method)},
                         {QStringLiteral("path"), request.path},
                         {QStringLiteral("headers"), headers}};
        const QJsonDocument body = QJsonDocument::fromJson(request.body);
        line.insert(QStringLiteral("body"), body.isObject() ? QJsonValue(body.object()) : QJsonValue(QString::fromUtf8(request.body)));
        QFile log(logPath);
        if (log.open(QIODevice::WriteOnly | QIODevice::Append))
            log.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    });
    QSaveFile port(parser.value(QStringLiteral("port-file")));
    if (!port.open(QIODevice::WriteOnly) || port.write(QByteArray::number(server.port()) + '\n') < 0 || !port.commit()) {
        qCritical("velto-chat-server: cannot write the port file");
        return 1;
    }
    return app.exec();
}
