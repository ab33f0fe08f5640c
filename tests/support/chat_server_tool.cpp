// The scripted chat server as a program, for the real-display cases:
//   velto_chat_server PORT_FILE STATUS BODY_FILE
// answers every request with STATUS and the bytes of BODY_FILE (as JSON), writes its port to
// PORT_FILE once it listens, and prints one line per request: "request <path> <Authorization>".
// Runs until it is killed.
#include "ChatServer.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: velto_chat_server PORT_FILE STATUS BODY_FILE\n");
        return 2;
    }
    QFile bodyFile(QString::fromLocal8Bit(argv[3]));
    if (!bodyFile.open(QIODevice::ReadOnly))
        return 1;
    const ChatServer::Reply reply = ChatServer::Reply::raw(QByteArray(argv[2]).toInt(), bodyFile.readAll());
    ChatServer server;
    if (!server.isListening())
        return 1;
    for (int i = 0; i < 100; ++i)
        server.enqueue(reply);
    QObject::connect(&server, &ChatServer::requestReceived, [&server](int index) {
        const ChatServer::Request &request = server.requests().at(index);
        std::printf("request %s %s\n", qPrintable(request.path), request.header("Authorization").constData());
        std::fflush(stdout);
    });
    QFile portFile(QString::fromLocal8Bit(argv[1]));
    if (!portFile.open(QIODevice::WriteOnly) || portFile.write(QByteArray::number(server.port()) + "\n") < 0)
        return 1;
    portFile.close();
    return app.exec();
}
