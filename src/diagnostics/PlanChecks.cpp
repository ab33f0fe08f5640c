// The assistant's change plans: the parser accepts safe operations and refuses unsafe
// ones, reads names in the current folder, and lets an operation build on earlier ones;
// an accepted plan runs as one batch of the shared engine.
#include "diagnostics/FileOpCheckSupport.h"
#include "diagnostics/SelfTest.h"

#include "ai/ChangePlan.h"

#include <QFileInfo>
#include <QJsonObject>

namespace {

// Each operation can be written as a braced list of key and value pairs. The order given is the
// order in the array, which counts because an operation may name what an earlier one makes.
QJsonArray operationList(std::initializer_list<QJsonObject> objects)
{
    QJsonArray array;
    for (const QJsonObject &object : objects)
        array.append(object);
    return array;
}

// Keeps the order of the items, since the result runs as one batch in which a rename has to come
// before the move that uses the new name.
QList<PlanItem> acceptedPlanItems(const QList<PlanItem> &items)
{
    QList<PlanItem> accepted;
    for (const PlanItem &item : items) {
        if (!item.issue)
            accepted.append(item);
    }
    return accepted;
}

// Does not look at the issue, so a caller that means to run the result filters with
// acceptedPlanItems first.
QList<FileOp> planItemOps(const QList<PlanItem> &items)
{
    QList<FileOp> ops;
    for (const PlanItem &item : items)
        ops.append(item.op);
    return ops;
}

// "Move=ok", "Move to Trash=<issue>" …
QStringList planItemSummaries(const QList<PlanItem> &items)
{
    QStringList summaries;
    for (const PlanItem &item : items)
        summaries.append(item.op.label() + QLatin1Char('=') + item.issue.value_or(QStringLiteral("ok")));
    return summaries;
}

} // namespace

void runPlanValidationChecks(const SelfTestContext &context)
{
    // The move of b.md names the folder that the operation before it creates. The four to refuse
    // are a key under ~/.ssh, a file in /etc, an autostart entry and a new name that climbs out of
    // the folder with "../".
    const Plan plan = Plan::parseOperations(QStringLiteral("t"), operationList({
        {{"op", "create_folder"}, {"name", "Docs"}},
        {{"op", "move"}, {"path", "b.md"}, {"destination_folder", "Docs"}},
        {{"op", "trash"}, {"path", "~/.ssh/id_ed25519"}},
        {{"op", "move"}, {"path", "/etc/hosts"}, {"destination_folder", "Docs"}},
        {{"op", "trash"}, {"path", "~/.config/autostart/run.desktop"}},
        {{"op", "rename"}, {"path", "a.txt"}, {"new_name", "../escape.txt"}},
    }), context.root);
    const qsizetype accepted = acceptedPlanItems(plan.items).size();
    selfTestCheck(accepted == 2, QStringLiteral("plan accepts 2 safe ops, rejects 4 unsafe (accepted %1: %2)")
                                     .arg(accepted)
                                     .arg(selfTestList(planItemSummaries(plan.items))));
    // first() must not be called on an empty list, so an empty plan becomes a null pointer and
    // ends in the failing branch below.
    const PlanItem *first = plan.items.isEmpty() ? nullptr : &plan.items.first();
    if (first && first->op.kind == FileOp::Kind::createFolder && first->op.name == QLatin1String("Docs") && !first->issue) {
        // For create_folder, op.path is the parent folder and op.name the new one. Both sides are
        // standardized so that only the place counts, not the spelling.
        selfTestCheck(standardizedPath(first->op.path) == standardizedPath(context.root),
                      QStringLiteral("create_folder with only a name lands in the current folder, sorted first"));
    } else {
        // Reports a failure outright, so a wrong first item can't pass by skipping the check
        // above.
        selfTestCheck(false, QStringLiteral("create_folder Docs sorted first"));
    }
}

void runChainedPlanChecks(const SelfTestContext &context)
{
    // The third operation uses "Notes B.md" and "Notes", which the first two bring about. No
    // operation creates "Nowhere", so the last one must carry an issue and three of the four
    // remain.
    const Plan plan = Plan::parseOperations(QStringLiteral("t"), operationList({
        {{"op", "rename"}, {"path", "b.md"}, {"new_name", "Notes B.md"}},
        {{"op", "create_folder"}, {"name", "Notes"}},
        {{"op", "move"}, {"path", "Notes B.md"}, {"destination_folder", "Notes"}},
        {{"op", "move"}, {"path", "c1.txt"}, {"destination_folder", "Nowhere"}},
    }), context.root);
    const QList<PlanItem> accepted = acceptedPlanItems(plan.items);
    selfTestCheck(accepted.size() == 3, QStringLiteral("chained plan accepted, missing destination rejected (%1)")
                                            .arg(selfTestList(planItemSummaries(plan.items))));
    // This really renames and moves in context.root: after success b.md is found as Notes/Notes
    // B.md. Checks that need the old name have to run before.
    const OpOutcome outcome = selfTestRun(FileOps::shared(), planItemOps(accepted), QStringLiteral("chain"));
    selfTestCheck(outcome.failed.isEmpty() && QFileInfo::exists(context.root + QStringLiteral("/Notes/Notes B.md")),
                  QStringLiteral("chained plan ran (%1)").arg(selfTestList(failureMessages(outcome.failed))));
}

// A name that begins with "~" but not "~/" is a file in the folder, not the home folder.
void runPathArgumentCheck(const SelfTestContext &context)
{
    // The expected path is the root folder followed by "/~$Report.docx". Treating any leading "~"
    // as the home folder would give a different path.
    const QString name = QStringLiteral("~$Report.docx");
    selfTestCheck(resolvePathArgument(name, context.root) == standardizedPath(childPath(context.root, name)),
                  QStringLiteral("v1.2.5 PlanBuilder.resolve: preserves '~$Report.docx' inside base folder"));
}
