// The assistant against a slow tool and a huge answer, with the project's scripted chat
// server on 127.0.0.1:
//   assistant_bench stop TREE    folder_stats walks TREE; Stop is pressed once the walk is
//                                under way. Prints the median time from Stop until the thread
//                                pool is idle again ("seconds"), and the time of the whole
//                                walk that Stop spares ("walk").
//   assistant_bench reply BYTES  the server answers with a text of BYTES characters. Prints
//                                the longest time the main thread went without handling its
//                                events during the call ("seconds"), and the time the JSON
//                                reader takes for that body on its own ("parse").
#include "BenchTimer.h"

#include "ai/AISettings.h"
#include "ai/Agent.h"
#include "core/FolderStats.h"
#include "fileops/FileOps.h"

#include "ChatServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>

namespace {

// An agent with its own settings, talking to `server`.
struct Assistant
{
    QTemporaryDir settingsFolder;
    AISettings settings{settingsFolder.path(), QString()};
    FileOps engine{[](const QString &, const QString &, const QString &, const QStringList &, bool) {}};
    std::unique_ptr<Agent> agent;

    explicit Assistant(const ChatServer &server)
    {
        settings.setBaseURL(server.baseURL());
        settings.setModel(QStringLiteral("local-model"));
        AgentServices services;
        services.settings = &settings;
        services.fileOps = &engine;
        services.spaceAnswer = [](const QString &) { return std::nullopt; };
        agent = std::make_unique<Agent>(AgentMode::chat, services);
    }
};

// Runs the event loop until `done` holds.
void waitFor(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

int stopLatency(const QString &tree, int runs)
{
    std::vector<double> latencies;
    for (int run = 0; run < runs; ++run) {
        ChatServer server;
        Assistant assistant(server);
        const QString arguments = QString::fromUtf8(QJsonDocument(QJsonObject{{"path", tree}}).toJson(QJsonDocument::Compact));
        server.enqueue(ChatServer::Reply::toolCalls({ChatServer::toolCall("s1", "folder_stats", arguments)}));
        assistant.agent->send(QStringLiteral("How big is it?"));
        waitFor([&] { return assistant.agent->status().value_or(QString()).startsWith(QLatin1String("Measuring")); });
        // Well inside the walk: the measured part is what Stop does, not when it came.
        QElapsedTimer inside;
        inside.start();
        waitFor([&] { return inside.elapsed() >= 50; });
        QElapsedTimer clock;
        clock.start();
        assistant.agent->stop();
        QThreadPool::globalInstance()->waitForDone();
        latencies.push_back(double(clock.nsecsElapsed()) / 1e9);
    }
    std::sort(latencies.begin(), latencies.end());
    const CancellationFlag never;
    FolderStats stats;
    const double walk = medianSeconds(runs, [&] { stats = folderStats(tree, never, 3'000'000, 40); });
    std::printf("entries %lld walk %.6f\n", stats.files + stats.folders, walk);
    printSeconds(latencies[latencies.size() / 2]);
    return 0;
}

int replyStall(qint64 characters, int runs)
{
    const QString text(characters, QLatin1Char('w'));
    std::vector<double> stalls;
    qsizetype shown = 0;
    for (int run = 0; run < runs; ++run) {
        ChatServer server;
        Assistant assistant(server);
        server.enqueue(ChatServer::Reply::text(text));
        QElapsedTimer sinceLast;
        qint64 longest = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceLast.nsecsElapsed());
            sinceLast.restart();
        });
        assistant.agent->send(QStringLiteral("Say a lot."));
        sinceLast.start();
        tick.start();
        waitFor([&] { return !assistant.agent->isRunning() && assistant.agent->transcript().size() > 1; });
        tick.stop();
        stalls.push_back(double(longest) / 1e9);
        shown = assistant.agent->transcript().last().text.size();
    }
    std::sort(stalls.begin(), stalls.end());
    const QByteArray body = ChatServer::Reply::text(text).body;
    const double parse = medianSeconds(runs, [&] { QJsonDocument::fromJson(body); });
    std::printf("body %lld shown %lld parse %.6f\n", qint64(body.size()), qint64(shown), parse);
    printSeconds(stalls[stalls.size() / 2]);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS") : 5;
    const QString mode = argc > 2 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("stop"))
        return stopLatency(QString::fromLocal8Bit(argv[2]), runs);
    if (mode == QLatin1String("reply"))
        return replyStall(QByteArray(argv[2]).toLongLong(), runs);
    std::fprintf(stderr, "usage: assistant_bench stop TREE | reply CHARACTERS\n");
    return 2;
}
