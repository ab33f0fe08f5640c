// Cross-disk moves racing writers, for as long as asked: move_race SOURCE_FOLDER
// TARGET_FOLDER SECONDS [WRITERS FILES]. SOURCE_FOLDER lies on another file system than
// TARGET_FOLDER (/dev/shm and the data folder). Prints "markers N lost L rounds R kept K" and
// the first lost lines; exits 1 when a line was lost. See tests/support/MoveRace.h.
#include "support/MoveRace.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: move_race SOURCE_FOLDER TARGET_FOLDER SECONDS [WRITERS FILES]\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString target = QString::fromLocal8Bit(argv[2]);
    const int seconds = std::max(1, atoi(argv[3]));
    const int writers = argc > 4 ? std::max(1, atoi(argv[4])) : 4;
    const int files = argc > 5 ? std::max(1, atoi(argv[5])) : 16;
    // Runs of a minute each, so the lines to compare stay few in memory.
    MoveRaceResult total;
    for (int done = 0, run = 0; done < seconds; ++run) {
        const int length = std::min(60, seconds - done);
        const QString from = source + QStringLiteral("/run%1").arg(run);
        const QString to = target + QStringLiteral("/run%1").arg(run);
        QDir().mkpath(from);
        QDir().mkpath(to);
        const MoveRaceResult result = MoveRace::run(from, to, std::chrono::seconds(length), writers, files);
        if (!result.problem.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(result.problem));
            return 2;
        }
        total.markers += result.markers;
        total.lost += result.lost;
        total.rounds += result.rounds;
        total.keptRounds += result.keptRounds;
        for (const QString &line : result.someLost)
            total.someLost.append(line);
        QDir(from).removeRecursively();
        QDir(to).removeRecursively();
        done += length;
    }
    std::printf("markers %lld lost %lld rounds %d kept %d\n", total.markers, total.lost, total.rounds, total.keptRounds);
    for (const QString &line : total.someLost.mid(0, 10))
        std::printf("lost %s\n", qPrintable(line));
    return total.lost == 0 ? 0 : 1;
}
