#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// One slot of the play queue. Every slot has an id of its own, so the same file can be queued
// twice and each occurrence stays distinguishable.
struct MusicQueueEntry
{
    QUuid id;
    QString path;

    friend bool operator==(const MusicQueueEntry &, const MusicQueueEntry &) = default;
};

// The repeat setting, in the order the repeat button steps through it.
enum class RepeatMode { off, all, one };

namespace RepeatModes {
constexpr RepeatMode allCases[] = {RepeatMode::off, RepeatMode::all, RepeatMode::one};
// "off", "all", "one".
QString rawValue(RepeatMode mode);
// Only for those three texts.
std::optional<RepeatMode> fromRaw(const QString &raw);
// off → all → one → off.
RepeatMode next(RepeatMode mode);
} // namespace RepeatModes

// The music player's list of tracks and the rules for stepping through it: what plays after
// or before the current entry under the repeat mode and shuffle, and which entry stays
// current when rows are moved, removed or added. A plain value; it never loads or plays
// anything (nextIndex and previousIndex only answer a position, and the player sets `index`
// when it loads that entry).
//
// Invariants every operation keeps: `playOrder` holds every position 0 … count−1 of
// `entries` exactly once; with shuffle off it is 0, 1, 2, …; `index` is none or a valid
// position; an empty queue has no current entry and an empty play order.
//
// Offsets given to move and remove are positions in list order (the rows of the queue list);
// offsets outside the list are ignored. No operation fails. Any thread, no locking: the
// player reads and changes its queue on the main thread only.
struct MusicQueue
{
    QList<MusicQueueEntry> entries;   // list order
    std::optional<qint64> index;      // position of the current entry
    RepeatMode repeatMode = RepeatMode::off;
    bool shuffle = false;
    QList<qint64> playOrder;          // positions in `entries`, in the order they play

    // The empty queue: no entries, no current entry, repeat off, shuffle off.
    MusicQueue() = default;
    // One entry per path (a new id each). `start` none: no current entry; else clamped to the
    // list. With shuffle on the play order is shuffled with the current entry first.
    MusicQueue(const QStringList &paths, std::optional<qint64> start, bool shuffle, RepeatMode repeatMode);

    // The position that plays next. `automatic`: the player advances by itself (the track
    // ended or failed); then repeat one stays on the current entry unless it failed. Entries
    // whose path is in `failed` are skipped, every occurrence of such a path. O(n).
    std::optional<qint64> nextIndex(bool automatic, const QSet<QString> &failed) const;
    // The position that plays before the current one. O(n).
    std::optional<qint64> previousIndex() const;

    // Moves the rows at `offsets` as one block before the row that was at `destination`
    // (clamped to 0 … count), keeping the current entry (followed by id) and, with shuffle
    // on, the sequence in which the entries play.
    void move(const QList<qint64> &offsets, qint64 destination);
    // Removes the rows at `offsets`. The current entry stays current when it survives; when
    // it is removed the next surviving entry in the old play order becomes current (wrapping
    // to the start whatever the repeat mode).
    void remove(const QList<qint64> &offsets);
    // "Play Next": new entries right after the current one, unshuffled in the play order too.
    // Without a current entry, as append.
    void insertNext(const QStringList &paths);
    // "Add to Queue": new entries at the end, playing after the earlier play order. Makes the
    // first entry current when none was.
    void append(const QStringList &paths);
    // The play order rebuilt from list order, and reshuffled when shuffle is on.
    void rebuildPlayOrder(bool keepCurrentFirst);
    // Shuffles the play order (uniformly, Fisher–Yates); with keepCurrentFirst the current
    // entry plays first.
    void shuffleKeepingCurrent(bool keepCurrentFirst);

    // The entries' paths in list order.
    QStringList paths() const;
    bool isEmpty() const { return entries.isEmpty(); }
    qint64 count() const { return entries.size(); }
    // Whether `position` names an entry.
    bool isValid(qint64 position) const { return position >= 0 && position < count(); }
    // The current entry; none without one.
    std::optional<MusicQueueEntry> current() const;

    friend bool operator==(const MusicQueue &, const MusicQueue &) = default;

private:
    // The offsets inside the list, ascending, each once.
    QList<qint64> validOffsets(const QList<qint64> &offsets) const;
    static QList<qint64> identityOrder(qint64 count);
    QList<MusicQueueEntry> makeEntries(const QStringList &paths) const;
};
