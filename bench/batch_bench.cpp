// One batch of 10,000 moves through the engine (FileOps::perform: covered operations, paths
// rebased through the moves before them, undo steps) against a plain loop of renames doing
// the same moves. batch_bench FOLDER RUNS: makes FOLDER/from with the files and FOLDER/to;
// each run moves them all and, untimed, back. Prints "seconds X" for the engine and
// "baseline Y" for the loop; checks after the timed part that every file arrived.
#include "BenchTimer.h"

#include "fileops/FileOps.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int count = 10000;

QString name(int i) { return QStringLiteral("file-%1.txt").arg(i, 5, 10, QLatin1Char('0')); }

bool moveAll(const QString &from, const QString &to)
{
    for (int i = 0; i < count; ++i) {
        if (FileSystem::renameNoReplace(from + QLatin1Char('/') + name(i), to + QLatin1Char('/') + name(i)) != 0)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: batch_bench FOLDER RUNS\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const int runs = std::max(1, atoi(argv[2]));
    const QString from = root + QStringLiteral("/from");
    const QString to = root + QStringLiteral("/to");
    QDir().mkpath(from);
    QDir().mkpath(to);
    for (int i = 0; i < count; ++i) {
        const QString path = from + QLatin1Char('/') + name(i);
        if (!QFile::exists(path))
            FileSystem::createFile(path, "x");
    }
    QList<FileOp> batch;
    batch.reserve(count);
    for (int i = 0; i < count; ++i)
        batch.append(FileOp::move(from + QLatin1Char('/') + name(i), to));

    // Each run starts with the files back in `from`; putting them back is not timed.
    bool failed = false;
    auto timed = [&](const std::function<void()> &work) {
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer clock;
            clock.start();
            work();
            times.push_back(double(clock.nsecsElapsed()) / 1e9);
            failed = failed || !moveAll(to, from);
        }
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    FileOps::Performed performed;
    const double engine = timed([&] {
        performed = FileOps::perform(batch, {});
        failed = failed || !performed.outcome.failed.isEmpty() || performed.outcome.done.size() != count;
    });
    const double loop = timed([&] { failed = failed || !moveAll(from, to); });
    if (failed || QDir(from).entryList(QDir::Files).size() != count) {
        std::fprintf(stderr, "the moves did not all arrive\n");
        return 1;
    }
    std::printf("operations %d steps %lld\n", count, qint64(performed.steps.size()));
    printSeconds(engine);
    std::printf("baseline %.6f\n", loop);
    return 0;
}
