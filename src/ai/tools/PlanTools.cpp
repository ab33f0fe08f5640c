// The tools that act on the conversation: the to-do list and change plans.
#include "ai/AgentTool.h"
#include "ai/ChangePlan.h"
#include "core/Formatters.h"

#include <QJsonArray>

// Missing items are treated as an empty list, which is still handed on. Of four items with one
// untitled and one completed, three are kept and the answer says "1/3 done".
QFuture<QString> AgentTools::setTodos(const ToolCall &call)
{
    QList<TodoItem> items;
    for (const QJsonObject &element : call.objects(QStringLiteral("items")).value_or(QList<QJsonObject>())) {
        const QJsonValue title = element.value(QStringLiteral("title"));
        if (!title.isString() || title.toString().isEmpty())
            continue;
        const QJsonValue status = element.value(QStringLiteral("status"));
        // A status that is missing or not recognised becomes pending, so the item is kept.
        items.append({title.toString(), TodoItem::statusFromRaw(status.toString()).value_or(TodoItem::Status::pending)});
    }
    call.setTodos(items);
    const auto completed = std::count_if(items.cbegin(), items.cend(), [](const TodoItem &item) {
        return item.status == TodoItem::Status::completed;
    });
    return ToolCall::done(QStringLiteral("To-do list updated (%1/%2 done).").arg(completed).arg(items.size()));
}

QFuture<QString> AgentTools::proposePlan(const ToolCall &call)
{
    const QString summary = call.string(QStringLiteral("summary")).value_or(QStringLiteral("Proposed changes"));
    QJsonArray operations;
    for (const QJsonObject &operation : call.objects(QStringLiteral("operations")).value_or(QList<QJsonObject>()))
        operations.append(operation);
    // Copied out so that the worker function holds plain values and does not touch the call off
    // the main thread.
    const QString base = call.baseFolder;
    // Checking the operations looks at the disk (existence, links), so it runs off the
    // main thread; the plan is parked back on it.
    return call.offMainThread(
        [summary, operations, base] { return Plan::parseOperations(summary, operations, base); },
        [call](const Plan &plan) {
            call.parkPlan(plan);
            QStringList issues;
            qsizetype rejected = 0;
            for (const PlanItem &item : plan.items) {
                if (!item.issue)
                    continue;
                // Each rejection is counted but only the first five reasons are kept: with 8
                // rejected, the answer says 8 and quotes 5.
                if (++rejected <= 5)
                    issues.append(*item.issue);
            }
            call.setStepDetail(QStringLiteral("Proposed ")
                               + formatCounted(plan.items.size(), QStringLiteral("change"), QStringLiteral("changes"))
                               + QStringLiteral(" — waiting for your approval"));
            // The number includes rejected operations, since they stay in plan.items with their
            // issue set. The reasons are filled in last below, so a "%1" inside one is not taken
            // for a placeholder.
            QString result = QStringLiteral("Plan with %1 operations shown to the user for approval. Nothing has "
                                            "been changed yet.")
                                 .arg(plan.items.size());
            if (rejected > 0)
                result += QStringLiteral(" %1 operations were rejected: %2").arg(rejected).arg(issues.join(QStringLiteral("; ")));
            return result;
        });
}
