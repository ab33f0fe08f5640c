/*
 * Keeps a list of tracks plus `playOrder`, a list of positions in the order they play, and answers
 * which position follows or precedes the current one. The queries walk `playOrder` and change
 * nothing; the caller sets `index` itself. Positions change meaning once a row moves, so move and
 * remove carry the current entry and the play order across by entry id, while insertNext only
 * shifts positions by a fixed count. The repeat mode's texts and cycle are here too.
 */
#include "music/MusicQueue.h"

#include <QHash>
#include <QRandomGenerator>

#include <algorithm>

namespace RepeatModes {

QString rawValue(RepeatMode mode)
{
    switch (mode) {
    case RepeatMode::off: return QStringLiteral("off");
    case RepeatMode::all: return QStringLiteral("all");
    case RepeatMode::one: return QStringLiteral("one");
    }
    return {};
}

std::optional<RepeatMode> fromRaw(const QString &raw)
{
    for (RepeatMode mode : allCases) {
        if (raw == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

RepeatMode next(RepeatMode mode)
{
    switch (mode) {
    case RepeatMode::off: return RepeatMode::all;
    case RepeatMode::all: return RepeatMode::one;
    case RepeatMode::one: return RepeatMode::off;
    }
    return RepeatMode::off;
}

} // namespace RepeatModes

MusicQueue::MusicQueue(const QStringList &paths, std::optional<qint64> start, bool shuffle, RepeatMode repeatMode)
    : repeatMode(repeatMode)
    , shuffle(shuffle)
{
    entries = makeEntries(paths);
    if (entries.isEmpty())
        return;
    // Must come before the shuffle, which only reorders what `playOrder` already holds. The index
    // below is also needed by then, to be put first.
    playOrder = identityOrder(count());
    // With three paths a start of 7 becomes 2 and a start of −1 becomes 0.
    if (start)
        index = std::clamp<qint64>(*start, 0, count() - 1);
    if (shuffle)
        shuffleKeepingCurrent(true);
}

QList<MusicQueueEntry> MusicQueue::makeEntries(const QStringList &paths) const
{
    QList<MusicQueueEntry> made;
    made.reserve(paths.size());
    for (const QString &path : paths)
        made.append({QUuid::createUuid(), path});
    return made;
}

QList<qint64> MusicQueue::identityOrder(qint64 count)
{
    QList<qint64> order(count);
    for (qint64 i = 0; i < count; ++i)
        order[i] = i;
    return order;
}

void MusicQueue::shuffleKeepingCurrent(bool keepCurrentFirst)
{
    QRandomGenerator *random = QRandomGenerator::global();
    const auto shuffleRange = [random](QList<qint64> &list) {
        for (qint64 i = 0; i + 1 < list.size(); ++i) {
            // `bounded` excludes its limit, so j lies between i and the last place: 1, 2 or 3 for
            // four entries and i = 1. Drawing i itself must be possible, or the shuffle would not
            // be uniform.
            const qint64 j = i + qint64(random->bounded(quint64(list.size() - i)));
            std::swap(list[i], list[j]);
        }
    };
    // The current position is taken out, the rest shuffled, and it goes back in front, so all
    // other entries are still to come. From 0 1 2 3 with 2 current, only 0 1 3 is shuffled.
    if (keepCurrentFirst && index && isValid(*index)) {
        const qint64 current = *index;
        QList<qint64> rest;
        rest.reserve(playOrder.size());
        for (qint64 position : std::as_const(playOrder)) {
            if (position != current)
                rest.append(position);
        }
        shuffleRange(rest);
        rest.prepend(current);
        playOrder = rest;
        return;
    }
    shuffleRange(playOrder);
}

void MusicQueue::rebuildPlayOrder(bool keepCurrentFirst)
{
    playOrder = identityOrder(count());
    if (shuffle)
        shuffleKeepingCurrent(keepCurrentFirst);
}

// Searches the play order after the current entry and, under repeat all, goes on from its start.
// With play order 2 0 1 and no failures, current 0 gives 1; current 1 gives 2 under repeat all and
// none on a manual step otherwise.
std::optional<qint64> MusicQueue::nextIndex(bool automatic, const QSet<QString> &failed) const
{
    if (entries.isEmpty())
        return std::nullopt;
    const auto usable = [this, &failed](qint64 position) {
        return isValid(position) && !failed.contains(entries.at(position).path);
    };
    const auto firstUsable = [&]() -> std::optional<qint64> {
        for (qint64 position : playOrder) {
            if (usable(position))
                return position;
        }
        return std::nullopt;
    };
    if (!index || !isValid(*index))
        return firstUsable();
    const qint64 current = *index;
    // A failed current entry falls through to the ordinary search, so repeat one does not pick it
    // again.
    if (automatic && repeatMode == RepeatMode::one && usable(current))
        return current;
    if (playOrder.isEmpty())
        return std::nullopt;
    const qint64 slot = playOrder.indexOf(current);
    if (slot < 0)
        return firstUsable();
    for (qint64 s = slot + 1; s < playOrder.size(); ++s) {
        if (usable(playOrder.at(s)))
            return playOrder.at(s);
    }
    if (repeatMode != RepeatMode::all)
        return std::nullopt;
    for (qint64 position : playOrder) {
        if (position != current && usable(position))
            return position;
    }
    // A one-entry queue repeats itself.
    if (usable(current))
        return current;
    return std::nullopt;
}

// Without a current entry this is the first in play order. Stepping back from the first entry
// wraps to the last under repeat all only; repeat one has no effect here.
std::optional<qint64> MusicQueue::previousIndex() const
{
    if (entries.isEmpty())
        return std::nullopt;
    if (!index || !isValid(*index)) {
        if (playOrder.isEmpty())
            return std::nullopt;
        return playOrder.first();
    }
    if (playOrder.isEmpty())
        return std::nullopt;
    const qint64 slot = playOrder.indexOf(*index);
    if (slot < 0)
        return playOrder.first();
    if (slot > 0)
        return playOrder.at(slot - 1);
    if (repeatMode == RepeatMode::all)
        return playOrder.last();
    return std::nullopt;
}

QList<qint64> MusicQueue::validOffsets(const QList<qint64> &offsets) const
{
    QList<qint64> valid;
    for (qint64 offset : offsets) {
        if (isValid(offset))
            valid.append(offset);
    }
    std::sort(valid.begin(), valid.end());
    // std::unique drops only equal neighbours, hence the sort before it. In a list of four, 3 1 1
    // 9 ends up as 1 3.
    valid.erase(std::unique(valid.begin(), valid.end()), valid.end());
    return valid;
}

void MusicQueue::move(const QList<qint64> &offsets, qint64 destination)
{
    if (entries.isEmpty())
        return;
    const QList<qint64> valid = validOffsets(offsets);
    if (valid.isEmpty())
        return;
    const std::optional<QUuid> currentID = index && isValid(*index) ? std::optional(entries.at(*index).id) : std::nullopt;
    // Each old position's entry id, to map the shuffled play order afterwards.
    QList<QUuid> oldIDs;
    oldIDs.reserve(entries.size());
    for (const MusicQueueEntry &entry : std::as_const(entries))
        oldIDs.append(entry.id);

    QList<MusicQueueEntry> moving;
    for (qint64 offset : valid)
        moving.append(entries.at(offset));
    // Rows taken from above the destination shift it up by their number. Moving rows 0 and 1 of A
    // B C D E to destination 4 gives below = 2 and insertion = 2, so C D A B E: the block lands
    // before E.
    const qint64 below = std::count_if(valid.begin(), valid.end(), [destination](qint64 o) { return o < destination; });
    const qint64 insertion = std::clamp<qint64>(destination - below, 0, count() - qint64(moving.size()));
    // From the highest row down, so that no removal shifts a row that is still to be taken out.
    for (auto it = valid.crbegin(); it != valid.crend(); ++it)
        entries.removeAt(*it);
    for (qint64 i = 0; i < moving.size(); ++i)
        entries.insert(insertion + i, moving.at(i));

    QHash<QUuid, qint64> positionOf;
    positionOf.reserve(entries.size());
    for (qint64 i = 0; i < entries.size(); ++i)
        positionOf.insert(entries.at(i).id, i);
    if (currentID)
        index = positionOf.value(*currentID);
    if (shuffle) {
        // Each slot keeps its entry and only learns the new position, by way of the id. A move
        // loses no entry, so the lookup finds each one.
        for (qint64 &position : playOrder)
            position = positionOf.value(oldIDs.at(position));
    } else {
        playOrder = identityOrder(count());
    }
}

void MusicQueue::remove(const QList<qint64> &offsets)
{
    const QList<qint64> valid = validOffsets(offsets);
    if (valid.isEmpty())
        return;
    const std::optional<QUuid> currentID = index && isValid(*index) ? std::optional(entries.at(*index).id) : std::nullopt;
    QSet<QUuid> removed;
    for (qint64 offset : valid)
        removed.insert(entries.at(offset).id);
    QList<QUuid> oldIDs;
    oldIDs.reserve(entries.size());
    for (const MusicQueueEntry &entry : std::as_const(entries))
        oldIDs.append(entry.id);
    // The search for a successor below needs the old order after `playOrder` itself has been
    // overwritten.
    const QList<qint64> oldOrder = playOrder;

    QList<MusicQueueEntry> kept;
    kept.reserve(entries.size() - valid.size());
    for (const MusicQueueEntry &entry : std::as_const(entries)) {
        if (!removed.contains(entry.id))
            kept.append(entry);
    }
    entries = kept;
    if (entries.isEmpty()) {
        index.reset();
        playOrder.clear();
        return;
    }
    QHash<QUuid, qint64> positionOf;
    positionOf.reserve(entries.size());
    for (qint64 i = 0; i < entries.size(); ++i)
        positionOf.insert(entries.at(i).id, i);
    const auto mapped = [&](const QList<qint64> &slots) {
        QList<qint64> positions;
        for (qint64 old : slots) {
            if (old < 0 || old >= oldIDs.size())
                continue;
            const auto found = positionOf.constFind(oldIDs.at(old));
            if (found != positionOf.constEnd())
                positions.append(*found);
        }
        return positions;
    };

    playOrder = mapped(oldOrder);
    if (currentID && positionOf.contains(*currentID)) {
        index = positionOf.value(*currentID);
    } else {
        // The successors of the removed current entry in the old play order, wrapping.
        QList<qint64> successors;
        qint64 slot = -1;
        if (currentID) {
            for (qint64 s = 0; s < oldOrder.size(); ++s) {
                const qint64 old = oldOrder.at(s);
                if (old >= 0 && old < oldIDs.size() && oldIDs.at(old) == *currentID) {
                    slot = s;
                    break;
                }
            }
        }
        // Old order 2 0 3 1 with entry 0 current and removed gives 3 1 2, in new positions 2 0 1,
        // so the index becomes 2: the entry formerly at 3. If nothing was current, slot stays −1
        // and the index none.
        if (slot >= 0)
            successors = mapped(oldOrder.mid(slot + 1) + oldOrder.mid(0, slot));
        index = successors.isEmpty() ? std::nullopt : std::optional<qint64>(successors.first());
    }

    // Repair: a play order that is no longer exactly 0 … count−1 in some order starts afresh.
    QList<qint64> sorted = playOrder;
    std::sort(sorted.begin(), sorted.end());
    if (sorted != identityOrder(count())) {
        playOrder = identityOrder(count());
        // The index is settled by now, which matters because the reshuffle puts that entry first.
        if (shuffle)
            shuffleKeepingCurrent(true);
    }
}

void MusicQueue::insertNext(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    if (!index || !isValid(*index)) {
        append(paths);
        return;
    }
    const qint64 current = *index;
    const QList<MusicQueueEntry> added = makeEntries(paths);
    const qint64 n = added.size();
    for (qint64 i = 0; i < n; ++i)
        entries.insert(current + 1 + i, added.at(i));
    // The new rows push down those after the current one. This shift has to precede the inserts
    // below, or it would move the new positions too.
    for (qint64 &position : playOrder) {
        if (position > current)
            position += n;
    }
    const qint64 slot = playOrder.indexOf(current);
    // Play order 2 0 1 with 0 current and two new paths has become 4 0 3 by the shift; inserting
    // at slot 2 makes it 4 0 1 2 3.
    const qint64 at = slot >= 0 ? slot + 1 : std::min<qint64>(1, playOrder.size());
    for (qint64 i = 0; i < n; ++i)
        playOrder.insert(at + i, current + 1 + i);
}

void MusicQueue::append(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    const qint64 first = count();
    entries.append(makeEntries(paths));
    // New positions join the end unshuffled, so the entries already queued keep the sequence they
    // were going to play in.
    if (shuffle) {
        for (qint64 position = first; position < count(); ++position)
            playOrder.append(position);
    } else {
        playOrder = identityOrder(count());
    }
    if (!index)
        index = 0;
}

QStringList MusicQueue::paths() const
{
    QStringList list;
    list.reserve(entries.size());
    for (const MusicQueueEntry &entry : entries)
        list.append(entry.path);
    return list;
}

std::optional<MusicQueueEntry> MusicQueue::current() const
{
    if (!index || !isValid(*index))
        return std::nullopt;
    return entries.at(*index);
}
