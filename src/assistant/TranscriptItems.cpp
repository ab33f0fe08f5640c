/*
 * Cuts a list of chat entries into drawable items in one forward pass and answers small questions
 * about a run of steps. The functions keep no state and read nothing but their arguments, so a
 * caller may run them again after any change to the transcript.
 */
#include "assistant/TranscriptItems.h"

#include "core/Formatters.h"

namespace {

bool isStepLike(const ChatEntry &entry)
{
    return entry.kind == ChatEntry::Kind::step || entry.kind == ChatEntry::Kind::activity;
}

bool isRunningStep(const ChatEntry &entry)
{
    return entry.kind == ChatEntry::Kind::step && entry.state == ChatEntry::StepState::running;
}

} // namespace

QList<TranscriptItem> transcriptItems(const QList<ChatEntry> &entries)
{
    QList<TranscriptItem> items;
    for (int i = 0; i < entries.size(); ++i) {
        const ChatEntry &entry = entries.at(i);
        if (isStepLike(entry)) {
            // Only the last item can grow, so a single entry in between starts a new card. The
            // kinds step, activity, user, step give steps(first 0, count 2), single(2) and
            // steps(3).
            if (!items.isEmpty() && items.last().kind == TranscriptItem::Kind::steps) {
                ++items.last().count;
                continue;
            }
            items.append({TranscriptItem::Kind::steps, i, 1, entry.id});
        } else {
            items.append({TranscriptItem::Kind::single, i, 1, entry.id});
        }
    }
    return items;
}

bool isLongRun(const QList<ChatEntry> &steps)
{
    // A running step keeps even a long run open, so its progress stays in sight.
    if (std::any_of(steps.begin(), steps.end(), isRunningStep))
        return false;
    return steps.size() >= 4;
}

bool runHasFailure(const QList<ChatEntry> &steps)
{
    return std::any_of(steps.begin(), steps.end(),
                       [](const ChatEntry &e) { return e.state == ChatEntry::StepState::failed; });
}

QString runCountText(const QList<ChatEntry> &steps)
{
    return formatCounted(steps.size(), QStringLiteral("step"), QStringLiteral("steps"));
}

QString runPreview(const QList<ChatEntry> &steps)
{
    QStringList labels;
    // The bound follows the list's size, so a run of two gives two labels and an empty run an
    // empty string.
    for (qsizetype i = 0; i < std::min<qsizetype>(3, steps.size()); ++i)
        labels << steps.at(i).text;
    return labels.join(QStringLiteral(" \u00b7 "));
}

int todoDoneCount(const QList<TodoItem> &items)
{
    return int(std::count_if(items.begin(), items.end(),
                             [](const TodoItem &t) { return t.status == TodoItem::Status::completed; }));
}

bool showsThinkingRow(bool running, const QList<ChatEntry> &entries)
{
    return running && std::none_of(entries.begin(), entries.end(), isRunningStep);
}
