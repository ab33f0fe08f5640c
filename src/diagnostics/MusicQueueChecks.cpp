#include "diagnostics/SelfTest.h"

#include "music/AudioFiles.h"
#include "music/MusicQueue.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString musicSelfTestPath(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name + QStringLiteral(".mp3");
}

// The paths of the queue's entries at `positions`, in that order.
QStringList musicSelfTestPaths(const QList<qint64> &positions, const MusicQueue &queue)
{
    QStringList paths;
    for (qint64 position : positions)
        paths.append(queue.paths().value(position));
    return paths;
}

std::optional<QString> musicSelfTestCurrent(const MusicQueue &queue)
{
    if (const std::optional<MusicQueueEntry> entry = queue.current())
        return entry->path;
    return std::nullopt;
}

bool musicSelfTestAllOnce(const MusicQueue &queue)
{
    QList<qint64> sorted = queue.playOrder;
    std::sort(sorted.begin(), sorted.end());
    QList<qint64> expected;
    for (qint64 i = 0; i < queue.count(); ++i)
        expected.append(i);
    return sorted == expected;
}

} // namespace

// Checks the two pure pieces the order of playback rests on, without playing a sound: a
// folder's expansion into tracks, and the queue's stepping and editing.
void runMusicQueueChecks(const SelfTestContext &context)
{
    const QString folder = context.root + QStringLiteral("/music-test");
    QDir().mkpath(folder);
    for (const char *name : {"a.mp3", "2 b.m4a", "10 c.wav", "notes.txt", ".hidden.mp3"}) {
        QFile file(folder + QLatin1Char('/') + QString::fromUtf8(name));
        if (file.open(QIODevice::WriteOnly))
            file.write("test");
    }

    QStringList names;
    for (const QString &path : audioFilesInFolder(folder))
        names.append(QFileInfo(path).completeBaseName());
    selfTestCheck(names == QStringList{QStringLiteral("a"), QStringLiteral("2 b"), QStringLiteral("10 c")},
                  QStringLiteral("music: audio files in natural order, text and hidden excluded (%1)").arg(selfTestList(names)));

    const QString a = musicSelfTestPath(folder, QStringLiteral("a"));
    const QString b = musicSelfTestPath(folder, QStringLiteral("b"));
    const QString c = musicSelfTestPath(folder, QStringLiteral("c"));
    const QStringList abc{a, b, c};
    const QSet<QString> none;

    const MusicQueue q1(abc, 0, false, RepeatMode::off);
    selfTestCheck(q1.nextIndex(false, none) == 1, QStringLiteral("music: next moves forward"));
    {
        const std::optional<qint64> previous = q1.previousIndex();
        selfTestCheck(!previous && q1.nextIndex(true, none) == 1, QStringLiteral("music: previous at start and auto-advance"));
    }
    {
        MusicQueue all = q1;
        all.repeatMode = RepeatMode::all;
        all.index = 2;
        selfTestCheck(all.nextIndex(false, none) == 0, QStringLiteral("music: repeat all wraps to the first track"));
    }
    {
        MusicQueue one = q1;
        one.repeatMode = RepeatMode::one;
        one.index = 1;
        const std::optional<qint64> automatic = one.nextIndex(true, none);
        selfTestCheck(automatic == 1 && one.nextIndex(false, none) == 2,
                      QStringLiteral("music: repeat one only applies to auto-advance"));
    }
    {
        const MusicQueue q2(abc, 1, true, RepeatMode::off);
        selfTestCheck(!q2.playOrder.isEmpty() && q2.playOrder.first() == 1 && musicSelfTestAllOnce(q2),
                      QStringLiteral("music: shuffle keeps the current track first"));
    }
    {
        MusicQueue q3(abc, 2, false, RepeatMode::off);
        q3.remove({0});
        selfTestCheck(q3.index == 1 && q3.paths().size() == 2, QStringLiteral("music: removing before current fixes the index"));
        q3.remove({1});
        selfTestCheck(q3.index == 0, QStringLiteral("music: removing current keeps a safe index"));
    }
    {
        const MusicQueue empty(QStringList(), std::nullopt, false, RepeatMode::off);
        const std::optional<qint64> next = empty.nextIndex(false, none);
        std::optional<qint64> previous = 0;
        if (!next) {
            const MusicQueue second(QStringList(), next, false, RepeatMode::off);
            previous = second.previousIndex();
        }
        selfTestCheck(!next && !previous, QStringLiteral("music: empty queue has no previous or next"));
    }
    {
        MusicQueue q4({a, b, a, c}, 2, false, RepeatMode::off);
        q4.remove({0});
        selfTestCheck(q4.index == 1 && musicSelfTestCurrent(q4) == a,
                      QStringLiteral("music: removing a duplicate before the playing copy keeps the same occurrence"));
        q4.remove({1});
        const std::optional<QString> current = musicSelfTestCurrent(q4);
        selfTestCheck(current == c, QStringLiteral("music: removing the playing duplicate picks its successor (%1, %2)")
                                        .arg(q4.index.value_or(-1))
                                        .arg(current ? itemName(*current) : QStringLiteral("nil")));
    }
    {
        MusicQueue q5({a, b, a, c}, 2, false, RepeatMode::off);
        q5.move({3}, 0);
        selfTestCheck(musicSelfTestCurrent(q5) == a && q5.index == 3,
                      QStringLiteral("music: moving another row follows the playing duplicate"));
        q5.move({1}, 4);
        selfTestCheck(musicSelfTestCurrent(q5) == a && q5.paths().size() == 4,
                      QStringLiteral("music: moving a non-current row keeps the playing occurrence"));
    }
    {
        MusicQueue q6(abc, 2, false, RepeatMode::off);
        selfTestCheck(!q6.nextIndex(true, none), QStringLiteral("music: automatic advance stops at the last track"));
        q6.repeatMode = RepeatMode::one;
        selfTestCheck(!q6.nextIndex(true, {c}), QStringLiteral("music: repeat one is skipped after a playback failure"));
    }
    {
        MusicQueue q7(abc, 1, true, RepeatMode::off);
        q7.move({0}, 3);
        const QStringList sequence = musicSelfTestPaths(q7.playOrder, q7);
        q7.move({2}, 0);
        selfTestCheck(musicSelfTestCurrent(q7) == b && musicSelfTestAllOnce(q7)
                          && musicSelfTestPaths(q7.playOrder, q7) == sequence,
                      QStringLiteral("music: moving in shuffle mode keeps the playing track and the shuffled sequence"));
    }
    {
        const MusicQueue q8({a}, 0, false, RepeatMode::all);
        selfTestCheck(q8.nextIndex(true, none) == 0, QStringLiteral("music: repeat all loops a one-track queue"));
    }
}
