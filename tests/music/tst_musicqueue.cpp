/*
 * Checks the queue's list, play order and current index against small queues built from one-letter
 * song names. Tests with a matching _data slot run once for each row of its table, and the remove
 * and move tables hold several steps that act on the same queue. Names become paths on the way in
 * and are cut back to names on the way out, so the expected lists stay short. After most changes a
 * shared helper also verifies the play order and index, whatever the test itself is about.
 */
#include "music/MusicQueue.h"

#include <QTest>

#include <algorithm>

using Positions = QList<qint64>;
using Names = QStringList;
using OptionalIndex = std::optional<qint64>;
// Table columns store their values through Qt's meta-type system, so both types are declared to it
// here, at global scope and ahead of the slots that use them as columns.
Q_DECLARE_METATYPE(RepeatMode)
Q_DECLARE_METATYPE(OptionalIndex)

namespace {

// The prefix has 7 characters and the suffix 4; namesOf and currentName cut off exactly those
// counts, so a change here must be made there too.
QString songPath(const QString &name)
{
    return QStringLiteral("/music/") + name + QStringLiteral(".mp3");
}

QStringList songPaths(const Names &names)
{
    QStringList paths;
    for (const QString &name : names)
        paths.append(songPath(name));
    return paths;
}

// Undoes songPath by dropping the first 7 and last 4 characters: "/music/a.mp3" gives "a". The
// result is in list order, not play order.
Names namesOf(const MusicQueue &queue)
{
    Names names;
    for (const QString &path : queue.paths())
        names.append(path.mid(7).chopped(4));
    return names;
}

// Yields "-" when the queue has no current entry, so a table can expect that case as an ordinary
// name.
QString currentName(const MusicQueue &queue)
{
    const std::optional<MusicQueueEntry> entry = queue.current();
    return entry ? entry->path.mid(7).chopped(4) : QStringLiteral("-");
}

// The invariants every operation keeps.
void checkInvariants(const MusicQueue &queue)
{
    // The play order must be a permutation of the positions 0 to count - 1. Sorting a copy shows
    // gaps, duplicates and out-of-range values at once: {2, 0, 1} sorts to {0, 1, 2} and passes,
    // {2, 0, 2} does not. A failed check here returns from this helper but not from the calling
    // test, which is still marked as failed.
    Positions sorted = queue.playOrder;
    std::sort(sorted.begin(), sorted.end());
    Positions all;
    for (qint64 i = 0; i < queue.count(); ++i)
        all.append(i);
    QCOMPARE(sorted, all);
    // Without shuffle the order is not just a permutation but exactly the list order.
    if (!queue.shuffle)
        QCOMPARE(queue.playOrder, all);
    // A filled queue may have no index, but an index that is set must point at an entry.
    if (queue.index)
        QVERIFY(queue.isValid(*queue.index));
    if (queue.isEmpty()) {
        QVERIFY(!queue.index);
        QVERIFY(queue.playOrder.isEmpty());
    }
}

// The entries' names in the order they play.
Names playSequence(const MusicQueue &queue)
{
    // The play order holds positions in the list, not names: order {1, 0, 2} over a, b, c gives b,
    // a, c.
    Names names;
    const Names list = namesOf(queue);
    for (qint64 position : queue.playOrder)
        names.append(list.at(position));
    return names;
}

} // namespace

// Qt Test finds the slots by name and calls x_data before x, so the two names must stay paired.
// Columns are fetched by name and type, so a QFETCH must match its addColumn in both.
class MusicQueueTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startClampsIndex_data();
    void startClampsIndex();
    void nextIndex_data();
    void nextIndex();
    void previousIndex_data();
    void previousIndex();
    void shuffleStartsWithCurrent();
    void remove_data();
    void remove();
    void move_data();
    void move();
    void moveInShuffleKeepsSequence();
    void offsetsOutsideChangeNothing();
    void removingEverythingKeepsSettings();
    void insertNextAndAppend_data();
    void insertNextAndAppend();
    void appendInShufflePlaysAfter();
    void repeatModes();
};

void MusicQueueTest::startClampsIndex_data()
{
    QTest::addColumn<OptionalIndex>("start");
    QTest::addColumn<OptionalIndex>("index");
    // The queue under test has three entries, so the valid range is 0 to 2: 7 becomes 2 and -3
    // becomes 0. No start at all is kept as it is and not turned into 0.
    QTest::newRow("inside") << OptionalIndex(1) << OptionalIndex(1);
    QTest::newRow("past the end gives the last") << OptionalIndex(7) << OptionalIndex(2);
    QTest::newRow("negative gives the first") << OptionalIndex(-3) << OptionalIndex(0);
    QTest::newRow("none stays none") << OptionalIndex() << OptionalIndex();
}

void MusicQueueTest::startClampsIndex()
{
    QFETCH(OptionalIndex, start);
    QFETCH(OptionalIndex, index);
    const MusicQueue queue(songPaths({"a", "b", "c"}), start, false, RepeatMode::off);
    QCOMPARE(queue.index, index);
    checkInvariants(queue);
    // With no entries there is nothing to clamp to, so even a given start must leave the index
    // unset, also with shuffle and repeat all on.
    const MusicQueue empty({}, start, true, RepeatMode::all);
    QVERIFY(!empty.index);
    QVERIFY(empty.playOrder.isEmpty());
}

void MusicQueueTest::nextIndex_data()
{
    QTest::addColumn<Names>("names");
    QTest::addColumn<OptionalIndex>("current");
    QTest::addColumn<RepeatMode>("repeat");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<Names>("failed");
    QTest::addColumn<OptionalIndex>("next");
    // Shuffle is off in this test, so the play order equals the list and the expected indices can
    // be read straight from the names.
    const Names abc{"a", "b", "c"};
    const auto none = OptionalIndex();
    QTest::newRow("manual from the first") << abc << OptionalIndex(0) << RepeatMode::off << false << Names{} << OptionalIndex(1);
    QTest::newRow("automatic from the first") << abc << OptionalIndex(0) << RepeatMode::off << true << Names{} << OptionalIndex(1);
    QTest::newRow("repeat all wraps") << abc << OptionalIndex(2) << RepeatMode::all << false << Names{} << OptionalIndex(0);
    // Repeat one holds the entry only when a track ends by itself. A manual step walks on as if
    // repeat were off, from 1 to 2, and ends at the last entry without wrapping.
    QTest::newRow("repeat one, automatic, repeats") << abc << OptionalIndex(1) << RepeatMode::one << true << Names{} << OptionalIndex(1);
    QTest::newRow("repeat one, manual, walks on") << abc << OptionalIndex(1) << RepeatMode::one << false << Names{} << OptionalIndex(2);
    QTest::newRow("repeat one, manual, ends at the last") << abc << OptionalIndex(2) << RepeatMode::one << false << Names{} << none;
    QTest::newRow("repeat off ends at the last") << abc << OptionalIndex(2) << RepeatMode::off << true << Names{} << none;
    // A failed current track is not repeated, and since it is the last entry and repeat one does
    // not wrap, nothing follows.
    QTest::newRow("repeat one does not repeat a failed track") << abc << OptionalIndex(2) << RepeatMode::one << true
                                                              << Names{"c"} << none;
    QTest::newRow("a failed file is skipped") << abc << OptionalIndex(0) << RepeatMode::off << true << Names{"b"} << OptionalIndex(2);
    // Failure is tracked by path, not by position, so one failed "b" rules out both copies: from 2
    // the search passes 3 and lands on 4.
    QTest::newRow("every occurrence of a failed file is skipped")
        << Names{"a", "b", "c", "b", "d"} << OptionalIndex(2) << RepeatMode::off << true << Names{"b"} << OptionalIndex(4);
    QTest::newRow("one entry, repeat all, repeats") << Names{"a"} << OptionalIndex(0) << RepeatMode::all << true << Names{} << OptionalIndex(0);
    QTest::newRow("one entry, repeat off, ends") << Names{"a"} << OptionalIndex(0) << RepeatMode::off << true << Names{} << none;
    // With repeat all the search could circle forever; it must give up once no entry is usable.
    QTest::newRow("every entry failed, repeat all") << abc << OptionalIndex(0) << RepeatMode::all << true << abc << none;
    // From 2 the search wraps to 0, finds "a" failed and goes on to 1.
    QTest::newRow("repeat all wraps past failed ones") << abc << OptionalIndex(2) << RepeatMode::all << true << Names{"a"}
                                                       << OptionalIndex(1);
    QTest::newRow("no current: the first usable") << abc << none << RepeatMode::off << false << Names{"a"} << OptionalIndex(1);
    QTest::newRow("empty queue") << Names{} << none << RepeatMode::all << true << Names{} << none;
}

void MusicQueueTest::nextIndex()
{
    QFETCH(Names, names);
    QFETCH(OptionalIndex, current);
    QFETCH(RepeatMode, repeat);
    QFETCH(bool, automatic);
    QFETCH(Names, failed);
    QFETCH(OptionalIndex, next);
    const MusicQueue queue(songPaths(names), current, false, repeat);
    // Kept in a variable because the set is built from a begin and end that must belong to the
    // same list.
    const QStringList failedPaths = songPaths(failed);
    QCOMPARE(queue.nextIndex(automatic, QSet<QString>(failedPaths.begin(), failedPaths.end())), next);
}

void MusicQueueTest::previousIndex_data()
{
    QTest::addColumn<Names>("names");
    QTest::addColumn<OptionalIndex>("current");
    QTest::addColumn<RepeatMode>("repeat");
    QTest::addColumn<OptionalIndex>("previous");
    const Names abc{"a", "b", "c"};
    QTest::newRow("steps back") << abc << OptionalIndex(2) << RepeatMode::off << OptionalIndex(1);
    // Repeat off and repeat one both stop at the first entry; repeat all is the mode that wraps
    // backwards, from 0 to 2.
    QTest::newRow("none before the first") << abc << OptionalIndex(0) << RepeatMode::off << OptionalIndex();
    QTest::newRow("none before the first with repeat one") << abc << OptionalIndex(0) << RepeatMode::one << OptionalIndex();
    QTest::newRow("repeat all wraps to the last") << abc << OptionalIndex(0) << RepeatMode::all << OptionalIndex(2);
    QTest::newRow("no current: the first") << abc << OptionalIndex() << RepeatMode::off << OptionalIndex(0);
    QTest::newRow("empty queue") << Names{} << OptionalIndex() << RepeatMode::all << OptionalIndex();
}

void MusicQueueTest::previousIndex()
{
    QFETCH(Names, names);
    QFETCH(OptionalIndex, current);
    QFETCH(RepeatMode, repeat);
    QFETCH(OptionalIndex, previous);
    const MusicQueue queue(songPaths(names), current, false, repeat);
    QCOMPARE(queue.previousIndex(), previous);
}

void MusicQueueTest::shuffleStartsWithCurrent()
{
    // Many shuffles: the current entry always plays first and the rest are each there once.
    for (int round = 0; round < 50; ++round) {
        // The start 1 is a position in the list, so the first element of the play order must be
        // that same 1, the entry "b".
        const MusicQueue queue(songPaths({"a", "b", "c", "d", "e"}), 1, true, RepeatMode::off);
        QCOMPARE(queue.playOrder.first(), 1);
        checkInvariants(queue);
    }
}

void MusicQueueTest::remove_data()
{
    // The columns removals, lists, indices and currents run in parallel: element n of the last
    // three is the state expected after removal step n, so they need equal lengths. The offsets of
    // a later step refer to the list the earlier step left behind.
    QTest::addColumn<Names>("names");
    QTest::addColumn<qint64>("current");
    QTest::addColumn<bool>("shuffle");
    QTest::addColumn<QList<Positions>>("removals");
    QTest::addColumn<QList<Names>>("lists");
    QTest::addColumn<QList<OptionalIndex>>("indices");
    QTest::addColumn<Names>("currents");
    const Names abc{"a", "b", "c"};
    // Removing 0 moves "c" from 2 to 1. Removing 1 then takes "c" itself, which has no successor,
    // so the current entry becomes "b" at 0 although repeat is off.
    QTest::newRow("before the current, then the current (last in play order) wraps")
        << abc << qint64(2) << false << QList<Positions>{{0}, {1}} << QList<Names>{{"b", "c"}, {"b"}}
        << QList<OptionalIndex>{1, 0} << Names{"c", "b"};
    // The first step removes the "a" that is not playing, so the index drops from 2 to 1 and stays
    // on the other copy. The second step removes that copy, and "c" slides into position 1.
    QTest::newRow("a duplicate before the playing copy, then the playing copy")
        << Names{"a", "b", "a", "c"} << qint64(2) << false << QList<Positions>{{0}, {1}}
        << QList<Names>{{"b", "a", "c"}, {"b", "c"}} << QList<OptionalIndex>{1, 1} << Names{"a", "c"};
    // The successor "c" goes in the same call, so the next survivor "d" takes over; two removed
    // rows bring it from 3 to 1.
    QTest::newRow("the current with its successor goes to the one after")
        << Names{"a", "b", "c", "d"} << qint64(1) << false << QList<Positions>{{1, 2}} << QList<Names>{{"a", "d"}}
        << QList<OptionalIndex>{1} << Names{"d"};
    // Offset 2 is given twice but removes one entry, and 5 lies outside the list and is ignored.
    QTest::newRow("duplicate offsets count once")
        << abc << qint64(0) << false << QList<Positions>{{2, 2, 5}} << QList<Names>{{"a", "b"}}
        << QList<OptionalIndex>{0} << Names{"a"};
    QTest::newRow("everything") << abc << qint64(1) << false << QList<Positions>{{0, 1, 2}} << QList<Names>{{}}
                                << QList<OptionalIndex>{OptionalIndex()} << Names{"-"};
    QTest::newRow("shuffled: removing before the current keeps it")
        << Names{"a", "b", "c", "d"} << qint64(2) << true << QList<Positions>{{0}} << QList<Names>{{"b", "c", "d"}}
        << QList<OptionalIndex>{1} << Names{"c"};
}

void MusicQueueTest::remove()
{
    QFETCH(Names, names);
    QFETCH(qint64, current);
    QFETCH(bool, shuffle);
    QFETCH(QList<Positions>, removals);
    QFETCH(QList<Names>, lists);
    QFETCH(QList<OptionalIndex>, indices);
    QFETCH(Names, currents);
    MusicQueue queue(songPaths(names), current, shuffle, RepeatMode::off);
    for (qsizetype step = 0; step < removals.size(); ++step) {
        // Taken afresh at each step, because the order to be kept is the one just before this
        // removal.
        const Names before = playSequence(queue);
        queue.remove(removals.at(step));
        checkInvariants(queue);
        QCOMPARE(namesOf(queue), lists.at(step));
        QCOMPARE(queue.index, indices.at(step));
        QCOMPARE(currentName(queue), currents.at(step));
        // The survivors play in the order they played before.
        Names expected;
        // Filters the old sequence down to the names still in the list: c, a, d, b without "a"
        // must play as c, d, b.
        for (const QString &name : before) {
            if (namesOf(queue).contains(name) && !expected.contains(name))
                expected.append(name);
        }
        // Names cannot tell two copies of a song apart, so the sequence is compared only in rows
        // whose starting names are unique.
        if (std::all_of(names.begin(), names.end(), [&](const QString &n) { return names.count(n) == 1; }))
            QCOMPARE(playSequence(queue), expected);
    }
}

void MusicQueueTest::move_data()
{
    // A destination is a gap in the list as it was before the move, from 0 to the entry count.
    // Rows taken from above the gap shift it up: moving row 0 to 3 in a, b, c, d gives b, c, a, d,
    // with "a" at 3 - 1 = 2.
    QTest::addColumn<Names>("names");
    QTest::addColumn<qint64>("current");
    QTest::addColumn<QList<Positions>>("offsets");
    QTest::addColumn<Positions>("destinations");
    QTest::addColumn<QList<Names>>("lists");
    QTest::addColumn<QList<OptionalIndex>>("indices");
    // Moving "c" to the top pushes the playing copy from 2 to 3. The other "a" then goes from 1 to
    // gap 4, the end, so the playing copy falls back to 2 and the two copies sit side by side.
    QTest::newRow("another row to the top, then one down past the playing copy")
        << Names{"a", "b", "a", "c"} << qint64(2) << QList<Positions>{{3}, {1}} << Positions{0, 4}
        << QList<Names>{{"c", "a", "b", "a"}, {"c", "b", "a", "a"}} << QList<OptionalIndex>{3, 2};
    QTest::newRow("the playing row moves with its entry")
        << Names{"a", "b", "c", "d"} << qint64(0) << QList<Positions>{{0}} << Positions{3}
        << QList<Names>{{"b", "c", "a", "d"}} << QList<OptionalIndex>{2};
    // Rows 0 and 2 need not be adjacent; they land together in their old order, and "e" moves from
    // 4 to 2 because both left from above it.
    QTest::newRow("several rows as one block")
        << Names{"a", "b", "c", "d", "e"} << qint64(4) << QList<Positions>{{0, 2}} << Positions{5}
        << QList<Names>{{"b", "d", "e", "a", "c"}} << QList<OptionalIndex>{2};
    QTest::newRow("a destination past the end is clamped")
        << Names{"a", "b", "c"} << qint64(1) << QList<Positions>{{0}} << Positions{99}
        << QList<Names>{{"b", "c", "a"}} << QList<OptionalIndex>{0};
}

void MusicQueueTest::move()
{
    QFETCH(Names, names);
    QFETCH(qint64, current);
    QFETCH(QList<Positions>, offsets);
    QFETCH(Positions, destinations);
    QFETCH(QList<Names>, lists);
    QFETCH(QList<OptionalIndex>, indices);
    MusicQueue queue(songPaths(names), current, false, RepeatMode::off);
    // The id identifies the entry itself, which a name cannot do in the row with two copies of
    // "a". Reading it needs a current entry, so each table row must give a valid one.
    const QUuid playing = queue.current()->id;
    for (qsizetype step = 0; step < offsets.size(); ++step) {
        queue.move(offsets.at(step), destinations.at(step));
        checkInvariants(queue);
        QCOMPARE(namesOf(queue), lists.at(step));
        QCOMPARE(queue.index, indices.at(step));
        QCOMPARE(queue.current()->id, playing);
    }
}

void MusicQueueTest::moveInShuffleKeepsSequence()
{
    // Repeated because a single shuffled order might hide a position that was renumbered wrongly.
    for (int round = 0; round < 30; ++round) {
        MusicQueue queue(songPaths({"a", "b", "c", "d"}), 1, true, RepeatMode::off);
        const Names sequence = playSequence(queue);
        // The list becomes b, c, a, d while the songs must still play in the same sequence, so the
        // stored positions have to change: b, d, a, c is {1, 3, 0, 2} before the move and {0, 3,
        // 2, 1} after it.
        queue.move({0}, 3);
        checkInvariants(queue);
        QCOMPARE(playSequence(queue), sequence);
        // Takes "a" and "d" to the top, giving a, d, b, c. The current entry "b" is not moved
        // itself, but its position goes from 0 to 2.
        queue.move({2, 3}, 0);
        checkInvariants(queue);
        QCOMPARE(playSequence(queue), sequence);
        QCOMPARE(currentName(queue), QStringLiteral("b"));
    }
}

void MusicQueueTest::offsetsOutsideChangeNothing()
{
    MusicQueue queue(songPaths({"a", "b", "c"}), 1, true, RepeatMode::all);
    const MusicQueue before = queue;
    // With three entries the valid offsets are 0 to 2. The count itself, 3, is allowed as a
    // destination but not as an offset.
    queue.remove({-1, 3, 40});
    QCOMPARE(queue, before);
    queue.move({-2, 3}, 0);
    QCOMPARE(queue, before);
    MusicQueue empty;
    // In an empty queue even offset 0 is outside, so both calls must leave it equal to a new
    // queue.
    empty.move({0}, 1);
    empty.remove({0});
    QCOMPARE(empty, MusicQueue());
}

void MusicQueueTest::removingEverythingKeepsSettings()
{
    MusicQueue queue(songPaths({"a", "b"}), 0, true, RepeatMode::one);
    queue.remove({0, 1});
    // Covers the rest of the emptied state: no index and no play order are left, while the two
    // settings below survive.
    checkInvariants(queue);
    QVERIFY(queue.shuffle);
    QCOMPARE(queue.repeatMode, RepeatMode::one);
}

void MusicQueueTest::insertNextAndAppend_data()
{
    QTest::addColumn<OptionalIndex>("current");
    QTest::addColumn<bool>("next"); // insertNext, else append
    QTest::addColumn<Names>("list");
    QTest::addColumn<OptionalIndex>("index");
    QTest::newRow("play next after the current") << OptionalIndex(0) << true << Names{"a", "x", "y", "b", "c"} << OptionalIndex(0);
    // Without a current entry there is no place to insert after, so the songs go to the end. The
    // queue also gains a current entry, which is "a" at 0 and not the newly added "x" at 3.
    QTest::newRow("play next without a current appends") << OptionalIndex() << true << Names{"a", "b", "c", "x", "y"}
                                                         << OptionalIndex(0);
    QTest::newRow("add to queue") << OptionalIndex(1) << false << Names{"a", "b", "c", "x", "y"} << OptionalIndex(1);
}

void MusicQueueTest::insertNextAndAppend()
{
    QFETCH(OptionalIndex, current);
    QFETCH(bool, next);
    QFETCH(Names, list);
    QFETCH(OptionalIndex, index);
    MusicQueue queue(songPaths({"a", "b", "c"}), current, false, RepeatMode::off);
    if (next)
        queue.insertNext(songPaths({"x", "y"}));
    else
        queue.append(songPaths({"x", "y"}));
    checkInvariants(queue);
    QCOMPARE(namesOf(queue), list);
    QCOMPARE(queue.index, index);
    // Adding nothing must be accepted by both calls and leave the list as it was.
    queue.insertNext({});
    queue.append({});
    QCOMPARE(namesOf(queue), list);
}

void MusicQueueTest::appendInShufflePlaysAfter()
{
    // Appending to an empty queue makes the first added entry current, so the index is 0 rather
    // than unset.
    MusicQueue empty;
    empty.append(songPaths({"a"}));
    QCOMPARE(empty.index, OptionalIndex(0));

    MusicQueue queue(songPaths({"a", "b", "c"}), 2, true, RepeatMode::off);
    const Names before = playSequence(queue);
    queue.append(songPaths({"x", "y"}));
    checkInvariants(queue);
    // New entries join the end of the existing sequence, and the songs already there are not
    // shuffled again.
    QCOMPARE(playSequence(queue), (before + Names{"x", "y"}));

    // Play next goes right after the current entry in the shuffled order too.
    queue.insertNext(songPaths({"n"}));
    checkInvariants(queue);
    const Names sequence = playSequence(queue);
    // The queue was started at position 2, so "c" is current and plays first. "n" must therefore
    // come second, ahead of the shuffled rest and the appended songs.
    const qsizetype at = sequence.indexOf(QStringLiteral("c"));
    QCOMPARE(sequence.at(at + 1), QStringLiteral("n"));
}

void MusicQueueTest::repeatModes()
{
    // The three steps form a closed cycle: off, all, one and back to off.
    QCOMPARE(RepeatModes::next(RepeatMode::off), RepeatMode::all);
    QCOMPARE(RepeatModes::next(RepeatMode::all), RepeatMode::one);
    QCOMPARE(RepeatModes::next(RepeatMode::one), RepeatMode::off);
    // Converting a mode to its raw value and back must give the same mode, for each one in
    // allCases.
    for (RepeatMode mode : RepeatModes::allCases)
        QCOMPARE(RepeatModes::fromRaw(RepeatModes::rawValue(mode)), std::optional(mode));
    // Unknown text gives an empty result rather than a default mode, and the capital letter is
    // enough to make it unknown.
    QVERIFY(!RepeatModes::fromRaw(QStringLiteral("All")));
}

// Provides a main() without an application object, so tests added here cannot rely on one. The moc
// include must follow because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_APPLESS_MAIN(MusicQueueTest)
#include "tst_musicqueue.moc"
