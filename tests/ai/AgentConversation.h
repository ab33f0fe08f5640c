#pragma once

#include "ai/AISettings.h"
#include "ai/Agent.h"
#include "fileops/FileOps.h"
#include "core/VolumeCache.h"

#include "ChatServer.h"

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// An Agent talking to the project's scripted chat server, for the agent's and the tools'
// tests. Main thread.

// One tool call of a scripted reply; an object is sent as its JSON text, as servers do.
inline QJsonObject call(const QString &id, const QString &name, const QJsonValue &arguments = QJsonObject())
{
    return ChatServer::toolCall(id, name, arguments.isObject() ? QJsonValue(QString::fromUtf8(
                                                                     QJsonDocument(arguments.toObject()).toJson(QJsonDocument::Compact)))
                                                               : arguments);
}

inline QDateTime morning()
{
    return QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);
}

// An agent talking to a fresh chat server, with its own settings, engine and clock.
struct Conversation
{
    QTemporaryDir settingsFolder;
    ChatServer server;
    AISettings settings{settingsFolder.path(), QString()};
    FileOps engine{[](const QString &, const QString &, const QString &, const QStringList &, bool) {}};
    QHash<QString, ToolHandler> tools; // stand-ins by name; the others are the real ones
    AgentContext context{QDir::homePath(), {}};
    std::optional<QString> spaceAnswer;
    QList<std::pair<QString, QStringList>> shownResults;
    QStringList navigations;
    // The drives the tools see: none unless a test sets them.
    QList<VolumeInfo> volumeList;
    Insights::VolumeCache volumes{[this] { return volumeList; }};
    std::unique_ptr<Agent> agent;

    explicit Conversation(AgentMode mode = AgentMode::chat)
    {
        settings.setBaseURL(server.baseURL());
        settings.setModel(QStringLiteral("local-model"));
        AgentServices services;
        services.settings = &settings;
        services.fileOps = &engine;
        services.spaceAnswer = [this](const QString &) { return spaceAnswer; };
        services.now = [] { return morning(); };
        services.tools = [this](const QString &name) { return tools.contains(name) ? tools[name] : builtInTool(name); };
        services.volumes = &volumes;
        agent = std::make_unique<Agent>(mode, services);
        AgentHooks hooks;
        hooks.context = [this] { return context; };
        hooks.showResults = [this](const QString &title, const QStringList &paths) { shownResults.append({title, paths}); };
        hooks.navigate = [this](const QString &folder) { navigations.append(folder); };
        agent->setHooks(hooks);
    }

    // Sends and waits for the run to end (longer for runs whose tools start LibreOffice or
    // text recognition on a busy machine).
    bool ask(const QString &text, int timeoutMs = 30000)
    {
        agent->send(text);
        return QTest::qWaitFor([this] { return !agent->isRunning(); }, timeoutMs);
    }

    QList<ChatEntry::Kind> kinds() const
    {
        QList<ChatEntry::Kind> list;
        for (const ChatEntry &entry : agent->transcript())
            list.append(entry.kind);
        return list;
    }
    QStringList roles() const
    {
        QStringList list;
        for (const QJsonObject &message : agent->history())
            list.append(message.value("role").toString());
        return list;
    }
    QStringList requestRoles(int index) const
    {
        QStringList list;
        for (const QJsonValue &message : server.requests().at(index).messages())
            list.append(message["role"].toString());
        return list;
    }
    static ToolHandler answering(const QString &text)
    {
        return [text](const ToolCall &) { return ToolCall::done(text); };
    }

    // Runs one tool call outside a run, as the run would, and waits for its text (long:
    // text recognition on a busy machine can take a minute).
    QString runTool(const QString &name, const QJsonObject &arguments = {})
    {
        QFuture<QString> result =
            agent->executeToolCall(name, QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)));
        if (!QTest::qWaitFor([&] { return result.isFinished(); }, 240000) || result.resultCount() == 0)
            return QStringLiteral("(no result)");
        return result.result();
    }
    // The detail the last tool wrote; outside a run it is an activity entry.
    QString lastDetail() const
    {
        const QList<ChatEntry> entries = agent->transcript();
        return entries.isEmpty() ? QString() : entries.last().text;
    }
};
