// The run of an agent: the system prompt and the history go to the endpoint, the reply's
// text is shown, its tool calls run one after another as visible steps, their results go
// back as tool messages, and the endpoint is asked again, until it answers without tool
// calls, a plan is parked, a call fails, the run is stopped or 20 requests were made.
#include "ai/AgentRun.h"

#include "ai/AISettings.h"
#include "ai/AgentPrompts.h"
#include "ai/CharacterLimit.h"
#include "ai/ToolCatalogue.h"
#include "ai/WireHistory.h"
#include "core/Volumes.h"
#include "platform/Paths.h"
#include "core/VolumeCache.h"

#include <QJsonArray>

namespace {

// How a step is drawn: the tools begin their failure texts with these words.
bool isFailureResult(const QString &result)
{
    // Only the start of the text counts, and letter case matters: "error: unknown tool x" draws a
    // failed step, while a listing that mentions an error further down counts as done.
    for (const char *prefix : {"error", "refused", "Not found", "Not a folder"}) {
        if (result.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

// Gives an empty string when "path" is missing, empty or not a string, so the step then shows only
// its lead words, such as "Looking in ".
QString displayNameOfPath(const QJsonObject &arguments)
{
    const QJsonValue value = arguments.value(QStringLiteral("path"));
    if (!value.isString() || value.toString().isEmpty())
        return {};
    QString path = value.toString();
    // Only "~" itself and "~/…" are expanded; a name such as "~backup" stays as it is. mid(1)
    // drops just the tilde and keeps the slash: with the home folder /home/u, "~/Music" becomes
    // /home/u/Music.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = Paths::homeFolder() + path.mid(1);
    return locationDisplayName(path);
}

QString stringArgument(const QJsonObject &arguments, const QString &key)
{
    // A value of another type counts as absent: {"query": 5} gives an empty string, and the step
    // reads Searching for “”.
    const QJsonValue value = arguments.value(key);
    return value.isString() ? value.toString() : QString();
}

// All or nothing: a single element that is not an object rejects the whole list, and the caller
// then leaves the key out of the message.
std::optional<QJsonArray> nonEmptyObjectList(const QJsonValue &value)
{
    if (!value.isArray() || value.toArray().isEmpty())
        return std::nullopt;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject())
            return std::nullopt;
    }
    return value.toArray();
}

} // namespace

// The label is made before the tool runs, from the arguments as the model sent them, so it may
// name a path that does not exist.
std::optional<StepLabel> toolStepLabel(const QString &name, const QJsonObject &arguments)
{
    using namespace ToolNames;
    auto quoted = [&](const char *lead, const char *key) -> QString {
        return QLatin1String(lead) + QStringLiteral("“") + stringArgument(arguments, QLatin1String(key))
               + QStringLiteral("”");
    };
    auto atPath = [&](const char *lead) -> QString { return QLatin1String(lead) + displayNameOfPath(arguments); };
    if (name == listDirectory)
        return StepLabel{atPath("Looking in "), QStringLiteral("folder")};
    if (name == searchFiles)
        return StepLabel{quoted("Searching for ", "query"), QStringLiteral("system-search")};
    if (name == findByName)
        return StepLabel{quoted("Finding ", "name"), QStringLiteral("folder-saved-search")};
    if (name == readFile)
        return StepLabel{atPath("Reading "), QStringLiteral("text-x-generic")};
    if (name == describeImage)
        return StepLabel{atPath("Looking at "), QStringLiteral("image-x-generic")};
    if (name == fileInfo)
        return StepLabel{atPath("Checking "), QStringLiteral("dialog-information")};
    if (name == folderStats)
        return StepLabel{atPath("Measuring "), QStringLiteral("velto-chart-bar")};
    if (name == listVolumes)
        return StepLabel{QStringLiteral("Checking drives and free space"), QStringLiteral("drive-harddisk")};
    if (name == showResults)
        return StepLabel{QStringLiteral("Showing results"), QStringLiteral("view-list-bullet")};
    if (name == openFolder)
        return StepLabel{atPath("Opening "), QStringLiteral("go-jump")};
    if (name == proposePlan)
        return StepLabel{QStringLiteral("Preparing a plan for your review"), QStringLiteral("velto-checklist")};
    return std::nullopt;
}

bool Agent::isValid(const Run &run) const
{
    // Both tests are needed. A callback can hold a Run alive while the agent has moved on: a run
    // that started as 4 fails the second test once a Stop has raised m_runID to 5.
    return m_task.get() == &run && run.id == m_runID;
}

void Agent::startRun(const std::shared_ptr<Run> &run)
{
    // m_task must already hold this run, or isValid() fails in makeRequest() and the run ends
    // before its first request. Raising the number first makes every earlier run invalid before
    // anything is announced.
    run->id = ++m_runID;
    setRunning(true);
    run->client = LLMClient::fromSettings(settings(), false);
    run->client.timers = m_services.timers;
    run->requests = 0;
    makeRequest(*run);
}

void Agent::makeRequest(Run &run)
{
    if (!isValid(run)) {
        endRun(run);
        return;
    }
    setStatus(QStringLiteral("Thinking…"));
    // The repaired history replaces the stored one, while the shortened copy from compactHistory()
    // goes only into this request. The system message is put in front anew each time and never
    // enters m_history.
    m_history = repairToolHistory(m_history);
    QJsonArray messages{QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                    {QStringLiteral("content"), systemPrompt(m_mode)}}};
    for (const QJsonObject &message : compactHistory())
        messages.append(message);
    const QJsonArray &tools = m_mode == AgentMode::quick ? quickToolSchemas() : agentToolSchemas();
    run.call = run.client.chat(messages, tools, maxTokens, temperature);
    // The connection holds the run weakly. The run owns the call, so a strong pointer here would
    // form a cycle, and dropping the task would no longer abort the request.
    connect(run.call.get(), &ChatCall::finished, this, [this, task = std::weak_ptr<Run>(m_task)](const LLMClient::Result &result) {
        // Held while the reply is handled: an observer may stop the agent in between.
        if (const std::shared_ptr<Run> run = task.lock())
            replyArrived(*run, result);
    });
}

void Agent::replyArrived(Run &run, const LLMClient::Result &result)
{
    // Not destroyed inside its own signal.
    run.call.release()->deleteLater();
    // By now the call has been released, so it is freed for a stale run too, and run.call is empty
    // for the next request.
    if (!isValid(run)) {
        endRun(run);
        return;
    }
    if (const auto *error = std::get_if<LLMClient::LLMError>(&result)) {
        // The history keeps the message before the failed request.
        append(ChatEntry::make(ChatEntry::Kind::error, error->errorDescription()));
        endRun(run);
        return;
    }
    recordAssistantTurn(run, std::get<LLMClient::Reply>(result));
}

void Agent::recordAssistantTurn(Run &run, const LLMClient::Reply &reply)
{
    // An answer of many megabytes is kept, shown and sent again only in part.
    const QString text = cappedMessageText(reply.text.value_or(QString()));
    // The stored message is rebuilt from chosen fields instead of copying the reply whole.
    // "content" is present even when the model only called tools; it is then an empty string.
    QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), text}};
    // The calls are kept in the form in which they arrived, because the tool messages that
    // toolFinished() adds refer to them by id.
    if (const std::optional<QJsonArray> calls = nonEmptyObjectList(reply.message.value(QStringLiteral("tool_calls"))))
        message.insert(QStringLiteral("tool_calls"), *calls);
    const QJsonValue reasoning = reply.message.value(QStringLiteral("reasoning_content"));
    if (reasoning.isString() && !reasoning.toString().isEmpty())
        message.insert(QStringLiteral("reasoning_content"), cappedMessageText(reasoning.toString()));
    m_history.append(message);

    // The history keeps the untrimmed text; only the transcript is trimmed, and a reply of nothing
    // but white space adds no entry there.
    const QString shown = text.trimmed();
    if (!shown.isEmpty())
        append(ChatEntry::make(ChatEntry::Kind::assistant, shown));
    if (reply.toolCalls.isEmpty()) {
        endRun(run);
        return;
    }
    // The index and the plan flag belong to one reply, so both start over with each new batch of
    // calls.
    run.toolCalls = reply.toolCalls;
    run.callIndex = 0;
    run.planParked = false;
    startToolCall(run);
}

void Agent::startToolCall(Run &run)
{
    if (!isValid(run)) {
        endRun(run);
        return;
    }
    const LLMClient::ToolCall &call = run.toolCalls[run.callIndex];
    // Unreadable arguments become an empty object. This copy serves only the label;
    // executeToolCall() gets the raw text and parses it again.
    const QJsonObject arguments = parseToolArguments(call.arguments).value_or(QJsonObject());
    // The step is added before the tool starts, so that a detail the tool reports right away has a
    // running step to go into. Without a label m_currentStep stays empty.
    if (const std::optional<StepLabel> label = toolStepLabel(call.name, arguments)) {
        ChatEntry step = ChatEntry::make(ChatEntry::Kind::step, label->text);
        step.icon = label->symbol;
        step.state = ChatEntry::StepState::running;
        m_currentStep = append(step);
    }
    run.tool = std::make_unique<QFutureWatcher<QString>>();
    QFutureWatcher<QString> *watcher = run.tool.get();
    // Connected before setFuture(), so the finished signal cannot be missed. The watcher reports
    // through the event loop, so even a tool that is done at once reaches toolFinished() only
    // after this method has returned.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, task = std::weak_ptr<Run>(m_task), watcher] {
        const std::shared_ptr<Run> run = task.lock();
        if (!run)
            return;
        // A future that ended without a text (its tool was torn down) still answers the call.
        const QString result = watcher->future().resultCount() > 0
                                   ? watcher->result()
                                   : QStringLiteral("error: the tool stopped before it finished.");
        // The watcher is inside its own signal and must not be deleted directly. Releasing it
        // first also frees run.tool, which toolFinished() may fill with the next call's watcher.
        run->tool.release()->deleteLater();
        toolFinished(*run, result);
    });
    watcher->setFuture(executeToolCall(call.name, call.arguments));
}

QFuture<QString> Agent::executeToolCall(const QString &name, const QString &arguments)
{
    ToolCall call;
    call.name = name;
    call.argumentsText = arguments;
    call.arguments = parseToolArguments(arguments).value_or(QJsonObject());
    // Read afresh for every call: a change of folder or of the reading switch counts from the next
    // tool call on, whereas run.client keeps the settings from the start of the run.
    call.baseFolder = currentContext().folder;
    call.homePath = Paths::homeFolder();
    call.allowReadingContents = settings().allowReadingContents();
    call.maxCharsPerFile = settings().maxCharsPerFile();
    call.imageSetup = ImageDescription::Setup::fromSettings(settings());
    call.imageSetup.client.timers = m_services.timers;
    // Made on first use: its first reading of the root volume waits until a tool needs it.
    call.volumes = m_services.volumes ? m_services.volumes : &Insights::VolumeCache::shared();
    // The agent and the run number tie the call to this run; ToolCall::isCurrent() depends on
    // them.
    call.m_agent = this;
    call.m_runID = m_runID;
    const ToolHandler handler = m_services.tools(name);
    // An unknown name is answered with a text like any other result, so the model learns of it and
    // the run goes on.
    if (!handler)
        return ToolCall::done(QStringLiteral("error: unknown tool ") + name);
    return handler(call);
}

void Agent::toolFinished(Run &run, const QString &result)
{
    if (!isValid(run)) {
        endRun(run);
        return;
    }
    // The stored index is checked against the transcript, which may have become shorter since the
    // step was added.
    if (m_currentStep && *m_currentStep < m_transcript.size()) {
        const bool failed = isFailureResult(result);
        changeEntry(*m_currentStep, [&](ChatEntry &entry) {
            entry.state = failed ? ChatEntry::StepState::failed : ChatEntry::StepState::done;
            // A detail that the tool wrote itself is kept; otherwise the start of the failure text
            // explains the failed step.
            if (failed && entry.detail.isEmpty())
                entry.detail = firstCharacters(result, failedDetailCharacters);
        });
    }
    // Cleared so that a following call without a step cannot write into this one.
    m_currentStep.reset();

    const LLMClient::ToolCall &call = run.toolCalls[run.callIndex];
    // Each call gets its own tool message, failures included, since the chat protocol expects an
    // answer to every tool call id before the next assistant turn.
    m_history.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("tool")},
                                 {QStringLiteral("tool_call_id"), call.id},
                                 {QStringLiteral("content"), firstCharacters(result, maxToolResultCharacters)}});
    // Needs a plan that is actually pending, so a propose_plan call that leaves none lets the run
    // go on. The remaining calls of the same reply still run first.
    if (call.name == ToolNames::proposePlan && m_pendingPlan)
        run.planParked = true;

    // With three calls the index goes 0, 1, 2, and the step to 3 ends the batch.
    if (++run.callIndex < run.toolCalls.size()) {
        startToolCall(run);
        return;
    }
    // The plan waits for the person; the endpoint is not asked again.
    if (run.planParked) {
        endRun(run);
        return;
    }
    // Counts requests whose tool calls have all been answered. When the 20th reply still calls
    // tools, 19 becomes 20 and the run ends, with those results in the history but not sent. A
    // 20th reply without tool calls ends normally in recordAssistantTurn(). The number in the
    // message is written out and must follow maxRequests.
    if (++run.requests >= maxRequests) {
        append(ChatEntry::make(ChatEntry::Kind::error, QStringLiteral("Stopped after 20 steps. Try a narrower request.")));
        endRun(run);
        return;
    }
    makeRequest(run);
}

void Agent::endRun(const Run &run)
{
    // A run that was stopped or replaced must not clear the running state and status of its
    // successor. m_task is left in place, so the Run object and its stop callbacks last beyond
    // this point.
    if (run.id != m_runID)
        return;
    setRunning(false);
    setStatus(std::nullopt);
}
