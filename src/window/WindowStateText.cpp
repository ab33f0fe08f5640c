/*
 * Flattens a pane's two transcripts, its local answer, the pending plan and a closing status line
 * into one string, in that fixed order. It only reads the state, and returns early when the pane
 * is gone.
 */
#include "window/WindowStateText.h"

#include "ai/ChangePlan.h"
#include "browser/BrowserState.h"
#include "core/Volumes.h"

namespace {

QString kindName(ChatEntry::Kind kind)
{
    switch (kind) {
    case ChatEntry::Kind::user: return QStringLiteral("user");
    case ChatEntry::Kind::assistant: return QStringLiteral("assistant");
    case ChatEntry::Kind::activity: return QStringLiteral("activity");
    case ChatEntry::Kind::error: return QStringLiteral("error");
    case ChatEntry::Kind::step: return QStringLiteral("step");
    case ChatEntry::Kind::todos: return QStringLiteral("todos");
    }
    // Reached only for a value outside the enumerators; the line then starts with "[] ".
    return QString();
}

} // namespace

QString windowStateText(const QPointer<BrowserState> &state)
{
    if (!state)
        return QString();
    QStringList lines;
    // The chat transcript comes first, then the quick one, with nothing in the text to tell them
    // apart. An entry without detail still ends in a space: "[user] hello ".
    for (const PaneAgent *agent : {&state->agent(), &state->quick()}) {
        for (const ChatEntry &entry : agent->transcript())
            lines.append(QLatin1Char('[') + kindName(entry.kind) + QStringLiteral("] ") + entry.text + QLatin1Char(' ')
                         + entry.detail);
    }
    QString text = lines.join(QLatin1Char('\n'));
    // The line break is part of this piece, so with two empty transcripts the text begins with an
    // empty line.
    text += QStringLiteral("\n[answer] ") + state->localAnswer().value_or(QStringLiteral("-"));
    // The plan and the running flag below come from the chat agent alone; the quick agent adds
    // only its transcript.
    if (const Plan *plan = state->agent().pendingPlan()) {
        QStringList items;
        for (const PlanItem &item : plan->items)
            items.append(QStringLiteral("  ") + item.op.label() + QLatin1Char(' ') + item.issue.value_or(QStringLiteral("ok")));
        text += QStringLiteral("\n[PLAN] ") + plan->summary + QLatin1Char('\n') + items.join(QLatin1Char('\n'));
    }
    const Location &location = state->location();
    text += QStringLiteral("\n[running=") + (state->agent().isRunning() ? QStringLiteral("true") : QStringLiteral("false"))
            + QStringLiteral("] items=") + QString::number(state->items().size()) + QStringLiteral(" location=")
            + (location.isResults() ? location.title() : locationDisplayName(location.folderPath()));
    return text;
}
