#pragma once

#include "core/Volumes.h"

#include <QList>
#include <QString>

#include <optional>

namespace Insights {

class VolumeCache;

// A free-space answer: Markdown text, and the volumes it speaks of in the order it lists them
// (none for the answers saying no external drive is connected).
struct SpaceAnswer
{
    QString text;
    QList<VolumeInfo> volumes;
};

// Answers "how much space is left?" and its kin from the cached volumes alone, without the
// AI and without touching the disk; nothing when the text is not a space question (also when
// it asks for something to be done about space, which is the assistant's work). Volume names
// are escaped, so a name never turns into Markdown. Pure given `volumes`; any thread.
std::optional<SpaceAnswer> spaceAnswer(const QString &question, const QList<VolumeInfo> &volumes);
// The same over the shared cache's last list.
std::optional<SpaceAnswer> spaceAnswer(const QString &question);

// "**Data** has **120 GB free** of 500 GB (76% used)."
QString answerLine(const VolumeInfo &volume);

// The drive a question names after its last "in", "on", "of" or "for", capitalised word by
// word ("free space on the big disk" gives "Big Disk"); nothing when only filler words follow.
std::optional<QString> driveName(const QString &question);

} // namespace Insights
