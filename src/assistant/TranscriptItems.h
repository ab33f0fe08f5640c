#pragma once

#include "browser/PaneServices.h"

#include <QList>
#include <QUuid>

// How a conversation is cut into the transcript's drawable items: every uninterrupted run of
// tool steps and activity notes is one steps card; any other entry stands alone. Pure values,
// recomputed from the agent's transcript in one pass (O(n), n = entries).
struct TranscriptItem
{
    enum class Kind { single, steps };
    Kind kind = Kind::single;
    int first = 0; // index of the first entry in the transcript
    int count = 1; // entries it holds (1 for single)
    QUuid id;      // the first entry's id: a card keeps its identity while its run grows

    friend bool operator==(const TranscriptItem &, const TranscriptItem &) = default;
};

QList<TranscriptItem> transcriptItems(const QList<ChatEntry> &entries);

// A run that has finished (no step running; activity notes never count as running) and holds
// four or more entries folds to its header.
bool isLongRun(const QList<ChatEntry> &steps);
// Whether any entry of the run failed, whatever its kind.
bool runHasFailure(const QList<ChatEntry> &steps);
// "4 steps" and the first three labels joined by " · ".
QString runCountText(const QList<ChatEntry> &steps);
QString runPreview(const QList<ChatEntry> &steps);

int todoDoneCount(const QList<TodoItem> &items);

// The thinking row shows while a run goes and no step is running (a running step shows its
// own spinner instead).
bool showsThinkingRow(bool running, const QList<ChatEntry> &entries);
