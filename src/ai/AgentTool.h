#pragma once

#include "ai/ImageDescriber.h"
#include "core/CancellationFlag.h"
#include "core/FutureResult.h"
#include "browser/PaneServices.h"

#include <QDateTime>
#include <QFuture>
#include <QJsonObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QtConcurrentRun>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class Agent;
struct Plan;
namespace Insights {
class VolumeCache;
}

// The seam between the agent's run and its tools. The run hands each tool call to the
// handler of its name (builtInTool) and waits for one text, the tool's result, which goes
// back to the model. A tool never throws and never changes a file; its failures are result
// texts, and a result that begins with "error", "refused", "Not found" or "Not a folder"
// draws its step as failed. A tool is called on the main thread and keeps it free: slow
// work (disk, walks, extraction, network) runs in offMainThread and the tool finishes on the
// main thread with what it found.
//
// A tool's background work belongs to the run that called it: when that run is stopped or
// replaced (Stop, New Conversation, a takeover, a newer run), the work is cancelled (a walk
// or a read stops at its next entry or page and frees its thread) and nothing the tool
// would still do runs: no later step, no status, no result reaches the agent.

// One tool call as its handler sees it. A small value, copied into continuations.
class ToolCall
{
public:
    QString name;           // as the model sent it
    QString argumentsText;  // as the model sent it
    QJsonObject arguments;  // the text read as an object; empty when it is none
    QString baseFolder;     // the folder the person was in when the call started
    QString homePath;       // only for shortening paths in step details
    // The reading switch and the per-file limit of the AI settings, when the call started.
    bool allowReadingContents = true;
    qint64 maxCharsPerFile = 12000;
    // The vision model of the same settings, for describe_image.
    ImageDescription::Setup imageSetup;
    // The cache of mounted volumes that list_volumes refreshes and find_by_name searches;
    // it outlives every agent.
    Insights::VolumeCache *volumes = nullptr;

    // Arguments in the JSON type a tool needs; anything else counts as absent. Nothing is
    // trimmed. An integer must convert without loss; a list must hold only its type.
    std::optional<QString> string(const QString &key) const;
    std::optional<qint64> integer(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
    std::optional<QStringList> strings(const QString &key) const;
    std::optional<QList<QJsonObject>> objects(const QString &key) const;
    // A path argument: the string read with resolvePathArgument against baseFolder (so "~",
    // "~/…", "/…", "file://…" and paths relative to the folder all work); none when the key
    // is missing or not a string.
    std::optional<QString> path(const QString &key = QStringLiteral("path")) const;
    // The path `text` with a leading home folder written as "~", for step details.
    QString shortened(const QString &text) const;

    // Whether the run that made this call is still the agent's current one.
    bool isCurrent() const;
    // The effects on the agent; each does nothing once the run is over.
    // The status line while the tool works ("Listing Music…").
    void setStatus(const QString &text) const;
    // One line about what the tool found, in its step (or as an activity entry without one).
    void setStepDetail(const QString &text) const;
    void showResults(const QString &title, const QStringList &paths) const;
    void navigate(const QString &folder) const;
    void setTodos(const QList<TodoItem> &items) const;
    // Parks the plan for review, replacing one still pending.
    void parkPlan(const Plan &plan) const;

    // The agent, for continuations on the main thread; null once it is gone.
    QObject *owner() const;

    // The result of a tool that finished at once.
    static QFuture<QString> done(const QString &result);
    // Runs `work` on the thread pool, then `finish` with its result on the main thread.
    // `work` takes no arguments, or the flag that is set when the run stops (a walk passes it
    // on and ends early; its result is then dropped). `finish` gives the tool's result text,
    // or a future of it when the tool goes on with more work. Once the agent is gone or the
    // run is over, `finish` never runs and the future ends without a result.
    template <typename Work, typename Finish>
    QFuture<QString> offMainThread(Work work, Finish finish) const;
    // The same for work already on its way (a service's own future, which is cancelled when
    // the run stops: it must stop its work then, as measureFolder and the extractor do).
    template <typename T, typename Finish>
    QFuture<QString> whenReady(const QFuture<T> &work, Finish finish) const;

    // Calls `stop` on the main thread when the run that made this call is stopped or
    // replaced (at once when it is already over): for work that is no future.
    void whenRunStops(std::function<void()> stop) const;

private:
    friend class Agent;
    // Hands `work` to the run, which cancels it when it stops.
    void belongsToRun(const QFuture<void> &work) const;

    QPointer<Agent> m_agent;
    int m_runID = -1;
};

// Performs one call and returns its result text.
using ToolHandler = std::function<QFuture<QString>(const ToolCall &call)>;

// The handler of a tool name, compared exactly (letter case matters); none for a name that
// is not in the catalogue (the agent answers "error: unknown tool " and the name).
ToolHandler builtInTool(const QString &name);

// The tools, one function each, in the families of their files under src/ai/tools/.
namespace AgentTools {

// Listing and search: tools/ListingTools.cpp.
QFuture<QString> listDirectory(const ToolCall &call);
QFuture<QString> searchFiles(const ToolCall &call);
QFuture<QString> findByName(const ToolCall &call);

// Files and drives: tools/FileTools.cpp.
QFuture<QString> readFile(const ToolCall &call);
QFuture<QString> describeImage(const ToolCall &call);
QFuture<QString> fileInfo(const ToolCall &call);
QFuture<QString> folderStats(const ToolCall &call);
QFuture<QString> listVolumes(const ToolCall &call);

// Results and navigation: tools/ResultTools.cpp.
QFuture<QString> showResults(const ToolCall &call);
QFuture<QString> openFolder(const ToolCall &call);

// To-dos and plans: tools/PlanTools.cpp.
QFuture<QString> setTodos(const ToolCall &call);
QFuture<QString> proposePlan(const ToolCall &call);

// Texts and rules several tools share.
QString pathRequiredText();   // "error: path required"
QString privateFolderText();  // "refused: This folder holds keys, credentials, or private data."
QString privateFileText();    // "refused: This file holds keys, credentials, or private data."

// The privacy gate for a folder the model names: `then` runs on the main thread once the
// folder is known not to be private (judged off the main thread, links resolved, since a
// link may lead into a private folder); a private folder answers privateFolderText() and
// `then` never runs, so no status text or work starts for it.
QFuture<QString> unlessPrivateFolder(const ToolCall &call, const QString &folder,
                                     std::function<QFuture<QString>()> then);

// A size as the Size column writes it ("Zero KB" for an empty file), "--" when unknown.
QString sizeText(const std::optional<qint64> &size);
// A date in ISO 8601 (UTC, to the second), empty when unknown.
QString isoText(const std::optional<QDateTime> &date);

} // namespace AgentTools

template <typename Work, typename Finish>
QFuture<QString> ToolCall::offMainThread(Work work, Finish finish) const
{
    if constexpr (std::is_invocable_v<Work, const CancellationFlag &>) {
        using T = std::invoke_result_t<Work, const CancellationFlag &>;
        // Without the agent nothing would take the result, so the work is not started.
        if (!owner())
            return whenReady(QFuture<T>(), std::move(finish));
        return whenReady(QtConcurrent::run([work = std::move(work)](QPromise<T> &promise) {
                             CancellationFlag stop;
                             stop.follow(QFuture<void>(promise.future()));
                             T value = work(stop);
                             if (!stop.isCancelled())
                                 promise.addResult(std::move(value));
                         }),
                         std::move(finish));
    } else {
        using T = std::invoke_result_t<Work>;
        if (!owner())
            return whenReady(QFuture<T>(), std::move(finish));
        return whenReady(QtConcurrent::run(std::move(work)), std::move(finish));
    }
}

template <typename T, typename Finish>
QFuture<QString> ToolCall::whenReady(const QFuture<T> &work, Finish finish) const
{
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> result = promise->future();
    QObject *context = owner();
    if (!context || !isCurrent()) {
        promise->finish();
        return result;
    }
    belongsToRun(QFuture<void>(work));
    // The handlers (and with them the promise) die with their watchers; an unfinished
    // promise then ends its future without a result.
    onFutureResult(context, work, [call = *this, promise, context, finish = std::move(finish)](const T &value) {
        // A run that is over takes nothing more: no work is started for it, no text made.
        if (!call.isCurrent()) {
            promise->finish();
            return;
        }
        if constexpr (std::is_same_v<std::invoke_result_t<const Finish &, const T &>, QFuture<QString>>) {
            onFutureResult(context, finish(value), [promise](const QString &text) {
                promise->addResult(text);
                promise->finish();
            });
        } else {
            promise->addResult(finish(value));
            promise->finish();
        }
    });
    return result;
}
