/*
 * Runs a pane's conversation, which it keeps twice: m_transcript holds the entries shown to the
 * person, m_history the JSON messages meant for the model. send() adds to both, then answers
 * locally, reports missing settings or queues a Run. stop(), reset() and continueFrom() drop the
 * current run before they touch anything else, so it cannot write into the changed state. An
 * approved plan goes from applyPlan() through a fresh disk check and the file engine to
 * resolvePlan(), which records the outcome in both lists. The small setters change published state
 * and emit the matching signal.
 */
#include "ai/Agent.h"

#include "ai/AISettings.h"
#include "ai/AgentRun.h"
#include "ai/PrivacyFilter.h"
#include "ai/WireHistory.h"
#include "fileops/FileOps.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QPointer>
#include <QtConcurrentRun>

namespace {

QJsonObject userMessage(const QString &content)
{
    return QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), content}};
}

} // namespace

// Builds the text that send() adds to the person's message in the history. The transcript shows
// the message without it.
QString promptContextBlock(const AgentContext &context, const QDateTime &now)
{
    QStringList shown;
    for (const QString &path : context.selected) {
        // Private paths are dropped before counting, so with five items selected, two of them
        // private, the block says "Selected items (3)" and the model is not told of the others.
        if (!isPrivatePath(path))
            shown.append(path);
    }
    QStringList listed;
    // Only the list is capped; the number in the heading still gives all non-private items.
    for (qsizetype i = 0; i < std::min<qsizetype>(shown.size(), Agent::maxContextPaths); ++i)
        listed.append(QStringLiteral("- ") + shown[i]);
    const QString folder = isPrivatePath(context.folder) ? QStringLiteral("(private folder)") : context.folder;
    return QStringLiteral("\n\n[Context — current folder: ") + folder + QStringLiteral("\nSelected items (")
           + QString::number(shown.size()) + QStringLiteral("):\n")
           + (listed.isEmpty() ? QStringLiteral("(none)") : listed.join(QLatin1Char('\n')))
           + QStringLiteral("\nToday: ") + now.toUTC().toString(Qt::ISODate) + QStringLiteral("]");
}

Agent::Agent(AgentMode mode, AgentServices services, QObject *parent)
    : m_mode(mode), m_services(std::move(services))
{
    setParent(parent);
    // Empty services get defaults here, so the rest of the class can call them without checking.
    if (!m_services.tools)
        m_services.tools = builtInTool;
    if (!m_services.now)
        m_services.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_services.spaceAnswer) {
        // An empty result means there is no local answer, and send() goes on to the model.
        m_services.spaceAnswer = [](const QString &prompt) -> std::optional<QString> {
            // Read when asked: the search subsystem installs its answer after panes exist.
            const auto &answer = PaneHandOffs::shared()->spaceAnswer;
            if (!answer)
                return std::nullopt;
            const std::optional<LocalSpaceAnswer> local = answer(prompt);
            return local ? std::optional<QString>(local->text) : std::nullopt;
        };
    }
}

Agent::~Agent() = default;

void Agent::install()
{
    BrowserServices::setAgentFactory([](AgentMode mode) { return std::unique_ptr<PaneAgent>(new Agent(mode)); });
}

void Agent::setHooks(const AgentHooks &hooks)
{
    m_hooks = hooks;
}

AISettings &Agent::settings() const
{
    // Without settings of its own the agent uses the shared ones, looked up on each call, so a
    // changed setting applies to the next prompt.
    return m_services.settings ? *m_services.settings : AISettings::shared();
}

AgentContext Agent::currentContext() const
{
    // Asked anew each time, so a prompt describes the folder and selection at the moment of
    // sending. With no hook it falls back to the home folder and an empty selection.
    if (m_hooks.context)
        return m_hooks.context();
    return AgentContext{Paths::homeFolder(), {}};
}

// --- Published state --------------------------------------------------------------------

int Agent::append(const ChatEntry &entry)
{
    // The returned index is the entry's handle for changeEntry(). It holds as long as entries are
    // only appended; replacing or clearing the transcript makes it meaningless.
    m_transcript.append(entry);
    const int index = int(m_transcript.size()) - 1;
    Q_EMIT entryAppended(index);
    return index;
}

void Agent::changeEntry(int index, const std::function<void(ChatEntry &)> &change)
{
    // An index outside the transcript is ignored, with no change and no signal.
    if (index < 0 || index >= m_transcript.size())
        return;
    change(m_transcript[index]);
    Q_EMIT entryChanged(index);
}

void Agent::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT runningChanged();
}

void Agent::setStatus(const std::optional<QString> &status)
{
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void Agent::setPendingPlan(const std::optional<Plan> &plan)
{
    // Compares only presence, not content: a plan that replaces another pending plan is announced
    // even if the two are equal, while clearing an empty one stays silent.
    if (!m_pendingPlan && !plan)
        return;
    m_pendingPlan = plan;
    Q_EMIT pendingPlanChanged();
}

void Agent::setTranscript(const QList<ChatEntry> &entries)
{
    // Replaces only what is shown; m_history, and so what the model is told, stays as it was.
    m_transcript = entries;
    // An index into the old transcript means nothing in the new one.
    m_currentStep.reset();
    Q_EMIT transcriptReset();
}

void Agent::setStepDetail(const QString &text)
{
    // With no current step to attach to, the text becomes an activity line of its own instead of
    // being lost.
    if (m_currentStep && *m_currentStep < m_transcript.size()) {
        changeEntry(*m_currentStep, [&](ChatEntry &entry) { entry.detail = text; });
        return;
    }
    append(ChatEntry::make(ChatEntry::Kind::activity, text));
}

void Agent::showTodos(const QList<TodoItem> &items)
{
    // One card stays current within one turn; after the person speaks again a new one starts.
    for (qsizetype i = m_transcript.size() - 1; i >= 0; --i) {
        const ChatEntry::Kind kind = m_transcript[i].kind;
        if (kind == ChatEntry::Kind::user)
            break;
        if (kind == ChatEntry::Kind::todos) {
            changeEntry(int(i), [&](ChatEntry &entry) { entry.todos = items; });
            return;
        }
    }
    ChatEntry entry = ChatEntry::make(ChatEntry::Kind::todos, QString());
    entry.todos = items;
    append(entry);
}

// --- Prompts ----------------------------------------------------------------------------

void Agent::send(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Blank text, or a prompt sent during a run, is dropped without a trace in either list.
    if (trimmed.isEmpty() || m_running)
        return;
    append(ChatEntry::make(ChatEntry::Kind::user, trimmed));
    const AgentContext context = currentContext();
    m_history.append(userMessage(trimmed + promptContextBlock(context, m_services.now())));

    // Tried before the settings check, so a local answer works without a configured endpoint. A
    // selection rules it out, since the prompt may then be about those items.
    if (m_mode == AgentMode::chat && context.selected.isEmpty()) {
        if (const std::optional<QString> answer = m_services.spaceAnswer(trimmed)) {
            append(ChatEntry::make(ChatEntry::Kind::assistant, *answer));
            // The answer joins the history too, so a later request carries the question together
            // with its reply.
            m_history.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                         {QStringLiteral("content"), *answer}});
            return;
        }
    }
    if (!settings().isConfigured()) {
        // The message stays in the history: the next prompt carries this one before it.
        append(ChatEntry::make(ChatEntry::Kind::error, LLMClient::LLMError::notConfigured().errorDescription()));
        return;
    }
    // Set before the run is queued, so a second send() in the meantime is refused rather than
    // starting another run.
    setRunning(true);
    m_task = std::make_shared<Run>();
    // The run starts from the event loop; until then Stop or New Conversation cancel it.
    std::weak_ptr<Run> task = m_task;
    // The queued call holds only a weak reference, so it does not keep an abandoned run alive.
    QMetaObject::invokeMethod(this, [this, task] {
        // lock() fails once the run is gone; the comparison also rejects one that something else
        // still holds after m_task was reset or replaced.
        if (std::shared_ptr<Run> run = task.lock(); run && run == m_task)
            startRun(run);
    }, Qt::QueuedConnection);
}

void Agent::explainSelection(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths) {
        if (!isPrivatePath(path))
            names.append(QFileInfo(path).fileName());
    }
    // True only when paths were given and all of them are private. In a mixed selection the
    // private names are left out and the rest is sent.
    if (names.isEmpty() && !paths.isEmpty()) {
        append(ChatEntry::make(ChatEntry::Kind::activity,
                               QStringLiteral("Velto doesn't show keys, credentials or private data to the AI.")));
        return;
    }
    send(QStringLiteral("Look at the selected item(s) (") + names.join(QStringLiteral(", "))
         + QStringLiteral(") and tell me what they are, what's inside, and anything I should know."));
}

// --- Ending and replacing a conversation --------------------------------------------------

void Agent::abandonRun()
{
    // Destroying the task aborts its request and forgets its tool's pending result.
    m_task.reset();
    // A run number noted before this point no longer matches afterwards.
    ++m_runID;
}

// Lets a tool tie the work it started to the current run, by storing the callback on that run's
// task.
void Agent::whenRunStops(std::function<void()> stop)
{
    // Outside any run (a tool called on its own) the work is nobody's to stop.
    if (m_task)
        m_task->stops.push_back(std::move(stop));
}

void Agent::stop()
{
    abandonRun();
    setRunning(false);
    setStatus(std::nullopt);
    // The step is marked before its index is forgotten; the other way round it would go on showing
    // as running. The prompt that was stopped stays in m_history.
    if (m_currentStep && *m_currentStep < m_transcript.size())
        changeEntry(*m_currentStep, [](ChatEntry &entry) { entry.state = ChatEntry::StepState::failed; });
    m_currentStep.reset();
    append(ChatEntry::make(ChatEntry::Kind::activity, QStringLiteral("Stopped.")));
}

void Agent::reset()
{
    // Comes first, so that the old run cannot add to the lists once they are cleared.
    abandonRun();
    m_history.clear();
    m_transcript.clear();
    Q_EMIT transcriptReset();
    setPendingPlan(std::nullopt);
    m_currentStep.reset();
    setRunning(false);
    setStatus(std::nullopt);
}

void Agent::continueFrom(const PaneAgent &other)
{
    abandonRun();
    // The conversation already here is kept; the other one follows it. A step the other
    // agent was still running never finished here: it shows as stopped, not as done.
    m_history += other.history();
    // A copy, so marking steps as stopped leaves the other agent's transcript unchanged.
    QList<ChatEntry> taken = other.transcript();
    for (ChatEntry &entry : taken) {
        if (entry.kind == ChatEntry::Kind::step && entry.state == ChatEntry::StepState::running) {
            entry.state = ChatEntry::StepState::failed;
            entry.detail = QStringLiteral("Stopped.");
        }
    }
    m_transcript += taken;
    Q_EMIT transcriptReset();
    // Drops this agent's own pending plan; one still pending in the other agent is not taken over.
    setPendingPlan(std::nullopt);
    m_currentStep.reset();
    setRunning(false);
    setStatus(std::nullopt);
}

// --- Plans --------------------------------------------------------------------------------

void Agent::resolvePlan(bool approved, const std::optional<OpOutcome> &outcome)
{
    setPendingPlan(std::nullopt);
    QString note;
    if (approved) {
        // Approval without an outcome only takes the pending plan away; nothing is recorded in
        // either list.
        if (!outcome)
            return;
        const qsizetype done = outcome->done.size();
        const qsizetype failed = outcome->failed.size();
        // Three done and one failed reads "Applied 3 changes. 1 failed: ..."; one done gives
        // "Applied 1 change."
        QString summary = QStringLiteral("Applied %1 change%2.").arg(done).arg(done == 1 ? "" : "s");
        if (failed > 0) {
            QStringList failures;
            // At most five reasons are spelled out, while the count stays complete: eight failures
            // read "8 failed:" followed by five of them.
            for (qsizetype i = 0; i < std::min<qsizetype>(failed, 5); ++i)
                failures.append(outcome->failed[i].first.describe() + QStringLiteral(": ") + outcome->failed[i].second);
            summary += QStringLiteral(" %1 failed: %2").arg(failed).arg(failures.join(QStringLiteral("; ")));
        }
        // Nothing to undo when nothing changed.
        const QString hint = done > 0 ? QStringLiteral(" Press Ctrl+Z to undo.") : QString();
        append(ChatEntry::make(failed > 0 ? ChatEntry::Kind::error : ChatEntry::Kind::activity, summary + hint));
        // Uses the summary without the undo hint, which is meant for the person only.
        note = QStringLiteral("The user approved the plan. ") + summary;
    } else {
        append(ChatEntry::make(ChatEntry::Kind::activity, QStringLiteral("Plan cancelled. Nothing changed.")));
        note = QStringLiteral("The user cancelled the plan. Nothing was changed.");
    }
    // Only recorded, not sent: no run starts here, so the model learns the outcome with the next
    // request. The bracketed prefix sets the note apart from words the person typed.
    m_history.append(userMessage(QStringLiteral("[Velto app note] ") + note));
}

void Agent::applyPlan(const Plan &reviewed)
{
    // A QPointer, because the engine may be destroyed while the check is running; it then reads as
    // null in the test below.
    QPointer<FileOps> engine = m_services.fileOps ? m_services.fileOps : &FileOps::shared();
    const QString label = reviewed.undoLabel();
    // Checked against the disk at this moment, off the main thread: an item that went or
    // changed since the plan was made is left alone and reported with the failures, and a
    // link made since drops its item (the allow-list).
    onFutureResult(this, QtConcurrent::run([reviewed] { return reviewed.checkedOps(); }),
                   [this, engine, label](const Plan::Checked &checked) {
                       // Shared by both endings below, so skipped items are reported either way.
                       // If a plan of three loses one to the check and the other two succeed, the
                       // person reads "Applied 2 changes. 1 failed: ..."
                       auto finish = [this, skipped = checked.skipped](OpOutcome outcome) {
                           outcome.failed += skipped;
                           resolvePlan(true, outcome);
                       };
                       // With nothing left to run the engine is not called, and the empty outcome
                       // carries just the skipped items.
                       if (checked.ops.isEmpty() || !engine) {
                           finish(OpOutcome{});
                           return;
                       }
                       onFutureResult(this, engine->run(checked.ops, label), finish);
                   });
}

QList<QJsonObject> Agent::compactHistory() const
{
    // The leading :: is needed: inside the class the plain name finds this member, which takes no
    // argument, and hides the free function.
    return ::compactHistory(m_history);
}
