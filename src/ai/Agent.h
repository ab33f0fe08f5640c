#pragma once

#include "ai/AgentTool.h"
#include "ai/ChangePlan.h"
#include "ai/LLMClient.h"
#include "browser/PaneServices.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AISettings;
class ChatTimers;
class FileOps;

// What an agent reaches outside itself. Each member left empty takes the process's own.
struct AgentServices
{
    AISettings *settings = nullptr;           // AISettings::shared()
    FileOps *fileOps = nullptr;               // FileOps::shared(): where approved plans run
    std::shared_ptr<ChatTimers> timers;       // the chat client's clock; none: real timers
    // A local answer about free space, or none (the pane hand-off PaneHandOffs::spaceAnswer).
    std::function<std::optional<QString>(const QString &prompt)> spaceAnswer;
    std::function<QDateTime()> now;           // the current moment (UTC)
    std::function<ToolHandler(const QString &name)> tools; // builtInTool
    Insights::VolumeCache *volumes = nullptr;  // Insights::VolumeCache::shared(): the drives the tools see
};

// The label and symbol of the step that shows a tool call.
struct StepLabel
{
    QString text;
    QString symbol;
};
// None for tools that get no step (set_todos and names outside the catalogue). A "path"
// argument shows as its location's display name, "~" expanded; names compare exactly.
std::optional<StepLabel> toolStepLabel(const QString &name, const QJsonObject &arguments);

// The context block that follows a prompt in its wire message: the folder, the number of
// selected items and the paths of at most 60 of them in the order given (or "(none)"), and
// `now` in ISO 8601 UTC to the second. Nothing private (PrivacyFilter) is named: private
// items are left out of the list and the count, a private folder shows as "(private folder)".
// Judged by the paths alone, so the main thread never waits for a disk here.
QString promptContextBlock(const AgentContext &context, const QDateTime &now);

// One assistant conversation: the transcript the person sees, the wire history the endpoint
// receives, and the run that answers a prompt with tool calls, at most 20 requests long.
// Every pane owns one in chat mode (the side panel) and one in quick mode (the search
// field). Lives on the main thread; nothing here blocks it: the endpoint is asked through
// the asynchronous chat client and the tools do their slow work off the main thread.
//
// runID grows by one with every run, Stop, New Conversation and takeover. A run goes on
// after each wait (a reply, a tool's result) only while runID still has the value it set,
// so a stopped or replaced run never touches the agent again.
class Agent final : public PaneAgent
{
    Q_OBJECT

public:
    static constexpr int maxRequests = 20;
    static constexpr int maxTokens = 4096;
    static constexpr double temperature = 0.2;
    static constexpr int maxToolResultCharacters = 24000;
    static constexpr int failedDetailCharacters = 140;
    static constexpr int maxContextPaths = 60;

    explicit Agent(AgentMode mode, AgentServices services = {}, QObject *parent = nullptr);
    ~Agent() override;

    // From now on every pane made from BrowserServices::shared() gets Agents.
    static void install();

    AgentMode mode() const override { return m_mode; }
    void setHooks(const AgentHooks &hooks) override;

    void send(const QString &text) override;
    void explainSelection(const QStringList &paths) override;
    void stop() override;
    void reset() override;
    bool isRunning() const override { return m_running; }
    std::optional<QString> status() const override { return m_status; }
    QList<ChatEntry> transcript() const override { return m_transcript; }
    void setTranscript(const QList<ChatEntry> &entries) override;
    QList<QJsonObject> history() const override { return m_history; }
    void continueFrom(const PaneAgent &other) override;

    const Plan *pendingPlan() const override { return m_pendingPlan ? &*m_pendingPlan : nullptr; }
    void resolvePlan(bool approved, const std::optional<OpOutcome> &outcome) override;
    void applyPlan(const Plan &reviewed) override;

    // Writes into the detail of the step now running, or appends an activity entry when no
    // step runs.
    void setStepDetail(const QString &text);
    int runID() const { return m_runID; }
    // The shortened copy of the history the next request sends.
    QList<QJsonObject> compactHistory() const;
    // Performs one tool call of the current run and returns its result text; never fails.
    QFuture<QString> executeToolCall(const QString &name, const QString &arguments);
    // Calls `stop` when the current run is stopped or replaced (ToolCall::whenRunStops);
    // never when no run was ever started.
    void whenRunStops(std::function<void()> stop);

private:
    friend class ToolCall;
    struct Run;

    // Transcript and published state.
    int append(const ChatEntry &entry);
    void changeEntry(int index, const std::function<void(ChatEntry &)> &change);
    void setRunning(bool running);
    void setStatus(const std::optional<QString> &status);
    void setPendingPlan(const std::optional<Plan> &plan);
    void showTodos(const QList<TodoItem> &items);
    // Cancels the task and moves runID on: whatever the old run does next is dropped.
    void abandonRun();

    AISettings &settings() const;
    AgentContext currentContext() const;

    // The run (AgentRun.cpp).
    bool isValid(const Run &run) const;
    void startRun(const std::shared_ptr<Run> &run);
    void makeRequest(Run &run);
    void replyArrived(Run &run, const LLMClient::Result &result);
    void recordAssistantTurn(Run &run, const LLMClient::Reply &reply);
    void startToolCall(Run &run);
    void toolFinished(Run &run, const QString &result);
    void endRun(const Run &run);

    const AgentMode m_mode;
    AgentServices m_services;
    AgentHooks m_hooks;
    QList<ChatEntry> m_transcript;
    bool m_running = false;
    std::optional<QString> m_status;
    std::optional<Plan> m_pendingPlan;
    QList<QJsonObject> m_history;
    std::shared_ptr<Run> m_task;
    int m_runID = 0;
    std::optional<int> m_currentStep;
};
