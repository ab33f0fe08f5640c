/*
 * Gives tool handlers typed access to the arguments a model sent, guarded ways to affect the
 * agent, and a table from tool name to handler. The argument readers return nothing for a missing
 * or mistyped value and leave the answer to the handler. Effects on the agent first check that the
 * call still belongs to its present run, so work that finishes late cannot alter a newer run. The
 * helpers at the end hold wording and checks that handlers share.
 */
#include "ai/AgentTool.h"

#include "ai/Agent.h"
#include "ai/ChangePlan.h"
#include "ai/PrivacyFilter.h"
#include "ai/ToolCatalogue.h"
#include "core/Formatters.h"
#include "platform/Paths.h"

#include <QHash>
#include <QJsonArray>

#include <cmath>

// --- Arguments ------------------------------------------------------------------------

std::optional<QString> ToolCall::string(const QString &key) const
{
    // A missing key reads as an undefined value, so it fails the type test just as a number or
    // null does. An empty string is a value and is returned.
    const QJsonValue value = arguments.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// 3 and 3.0 both give 3; 3.5 and the string "3" give nothing.
std::optional<qint64> ToolCall::integer(const QString &key) const
{
    const QJsonValue value = arguments.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Within ±2^53 every whole double is exact; beyond it "without loss" cannot be told.
    if (!std::isfinite(number) || number != std::trunc(number) || std::fabs(number) > 9007199254740992.0)
        return std::nullopt;
    // The range check above also keeps this cast defined: 1e300 is a whole number but would not
    // fit a qint64.
    return qint64(number);
}

std::optional<bool> ToolCall::boolean(const QString &key) const
{
    // No conversion takes place: 1 and "true" give nothing.
    const QJsonValue value = arguments.value(key);
    return value.isBool() ? std::optional<bool>(value.toBool()) : std::nullopt;
}

// All or nothing: ["a", 1] gives nothing, not a shortened list. An empty array gives an empty
// list, which callers can tell from a missing one.
std::optional<QStringList> ToolCall::strings(const QString &key) const
{
    const QJsonValue value = arguments.value(key);
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

// Same rule as strings(): a single element that is not an object voids the whole list.
std::optional<QList<QJsonObject>> ToolCall::objects(const QString &key) const
{
    const QJsonValue value = arguments.value(key);
    if (!value.isArray())
        return std::nullopt;
    QList<QJsonObject> list;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        list.append(element.toObject());
    }
    return list;
}

std::optional<QString> ToolCall::path(const QString &key) const
{
    const std::optional<QString> text = string(key);
    if (!text)
        return std::nullopt;
    // Resolved against the folder this call carries, not the process's working directory.
    return resolvePathArgument(*text, baseFolder);
}

QString ToolCall::shortened(const QString &text) const
{
    // Only a leading home folder: /home/al must not turn /home/alice into ~ice.
    return Paths::abbreviatedWithTilde(text, homePath);
}

// --- Effects on the agent ---------------------------------------------------------------

bool ToolCall::isCurrent() const
{
    // The agent is tested before it is used, as it may be gone. A call made in run 4 is stale once
    // the agent reports run 5.
    return m_agent && m_agent->runID() == m_runID;
}

void ToolCall::setStatus(const QString &text) const
{
    if (isCurrent())
        m_agent->setStatus(text);
}

void ToolCall::setStepDetail(const QString &text) const
{
    if (isCurrent())
        m_agent->setStepDetail(text);
}

void ToolCall::showResults(const QString &title, const QStringList &paths) const
{
    // The hook may be unset; the request is then dropped without a word to the handler.
    if (isCurrent() && m_agent->m_hooks.showResults)
        m_agent->m_hooks.showResults(title, paths);
}

void ToolCall::navigate(const QString &folder) const
{
    if (isCurrent() && m_agent->m_hooks.navigate)
        m_agent->m_hooks.navigate(folder);
}

void ToolCall::setTodos(const QList<TodoItem> &items) const
{
    if (isCurrent())
        m_agent->showTodos(items);
}

void ToolCall::parkPlan(const Plan &plan) const
{
    if (isCurrent())
        m_agent->setPendingPlan(plan);
}

void ToolCall::belongsToRun(const QFuture<void> &work) const
{
    // Copies of a QFuture share one state, so cancelling this copy cancels the caller's work. The
    // lambda is mutable because cancel() is not const.
    whenRunStops([future = QFuture<void>(work)]() mutable { future.cancel(); });
}

// When the run is already over, `stop` is called at once, before this returns; otherwise work
// started too late would never be told to stop. `stop` must not be empty.
void ToolCall::whenRunStops(std::function<void()> stop) const
{
    if (isCurrent())
        m_agent->whenRunStops(std::move(stop));
    else
        stop();
}

// Null once the agent is gone.
QObject *ToolCall::owner() const
{
    return m_agent.data();
}

// For handlers that have their answer at once: the future is already finished.
QFuture<QString> ToolCall::done(const QString &result)
{
    return QtFuture::makeReadyFuture(result);
}

// --- Dispatch -------------------------------------------------------------------------

ToolHandler builtInTool(const QString &name)
{
    using namespace AgentTools;
    static const QHash<QString, ToolHandler> table = {
        {ToolNames::listDirectory, listDirectory}, {ToolNames::searchFiles, searchFiles},
        {ToolNames::readFile, readFile},           {ToolNames::describeImage, describeImage},
        {ToolNames::fileInfo, fileInfo},           {ToolNames::folderStats, folderStats},
        {ToolNames::listVolumes, listVolumes},     {ToolNames::findByName, findByName},
        {ToolNames::setTodos, setTodos},           {ToolNames::showResults, showResults},
        {ToolNames::openFolder, openFolder},       {ToolNames::proposePlan, proposePlan},
    };
    // An unknown name, such as one the model made up, gives a default-constructed ToolHandler and
    // adds nothing to the table.
    return table.value(name);
}

QString AgentTools::pathRequiredText()
{
    return QStringLiteral("error: path required");
}

QString AgentTools::privateFolderText()
{
    return QStringLiteral("refused: This folder holds keys, credentials, or private data.");
}

QString AgentTools::privateFileText()
{
    return QStringLiteral("refused: This file holds keys, credentials, or private data.");
}

// Following links reads the disk, so the check runs off the main thread. `then` is called only for
// a folder that is not private; a refusal is an ordinary result text, so the model gets to read
// it.
QFuture<QString> AgentTools::unlessPrivateFolder(const ToolCall &call, const QString &folder,
                                                 std::function<QFuture<QString>()> then)
{
    return call.offMainThread([folder] { return isPrivateResolvingSymlinks(folder); },
                              [then = std::move(then)](bool isPrivate) {
                                  return isPrivate ? ToolCall::done(privateFolderText()) : then();
                              });
}

QString AgentTools::sizeText(const std::optional<qint64> &size)
{
    // One formatter with words for zero, as the Size column writes it.
    static const ByteCountFormatter formatter;
    // An unknown size shows as "--", which keeps it distinct from a size of zero.
    return size ? formatter.string(*size) : QStringLiteral("--");
}

QString AgentTools::isoText(const std::optional<QDateTime> &date)
{
    // A missing date and an invalid one both give an empty string.
    return date && date->isValid() ? isoFormatter().string(*date) : QString();
}
