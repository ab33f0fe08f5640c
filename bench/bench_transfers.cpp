// The transfer queue with progress on:
//   bench_transfers SOURCE SCRATCH RUNS        copies SOURCE through the queue into a fresh
//                                              folder per run; prints "seconds X" (median)
//   bench_transfers --pause LARGE SCRATCH      pauses a copy of the large file mid-way and
//                                              prints "pause X": seconds from Pause until the
//                                              byte count stops growing
//   bench_transfers --stall SOURCE SCRATCH     runs two copies of SOURCE at once and prints
//                                              "stall X": the longest the main thread went
//                                              without serving a 5 ms timer
#include "BenchTimer.h"

#include "fileops/FileOps.h"
#include "transfers/TransferManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <thread>

namespace {

std::shared_ptr<TransferJob> copyJob(TransferManager &manager, const QString &source, const QString &into)
{
    auto job = std::make_shared<TransferJob>(TransferJob::Kind::copy, QStringList{source}, into, QStringLiteral("bench"));
    manager.enqueue(job);
    return job;
}

// Sleeps in the event loop between looks, as the window does: processEvents with a time
// limit returns at once when nothing is pending, so looping on it spun a core beside the copy.
void waitUntil(const std::function<bool()> &done)
{
    QTimer look;
    look.start(50);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool failed(const std::shared_ptr<TransferJob> &job)
{
    if (job->phase() == TransferJob::Phase::done)
        return false;
    std::fprintf(stderr, "the copy ended: %s\n", qPrintable(job->statusText()));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: bench_transfers [--pause|--stall] SOURCE SCRATCH [RUNS]\n");
        return 2;
    }
    FileOps ops;
    TransferManager manager(ops);
    if (args.at(1) == QLatin1String("--pause")) {
        auto job = copyJob(manager, args.at(2), args.at(3) + QStringLiteral("/paused"));
        waitUntil([&] { return job->isFinished() || job->control()->snapshot().bytes > (64 << 20); });
        if (job->isFinished())
            return failed(job) ? 1 : 0;
        QElapsedTimer clock;
        clock.start();
        job->togglePause();
        // The last growth of the byte count after Pause is when the engine stopped.
        qint64 bytes = job->control()->snapshot().bytes;
        qint64 stoppedAt = 0;
        while (clock.elapsed() < 1500) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const qint64 now = job->control()->snapshot().bytes;
            if (now != bytes) {
                bytes = now;
                stoppedAt = clock.nsecsElapsed();
            }
        }
        std::printf("pause %.6f\n", double(stoppedAt) / 1e9);
        manager.cancel(*job);
        waitUntil([&] { return job->isFinished(); });
        return 0;
    }
    if (args.at(1) == QLatin1String("--stall")) {
        QElapsedTimer gap;
        qint64 longest = 0;
        QTimer beat;
        beat.setInterval(5);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            longest = std::max(longest, gap.nsecsElapsed());
            gap.restart();
        });
        auto first = copyJob(manager, args.at(2), args.at(3) + QStringLiteral("/one"));
        auto second = copyJob(manager, args.at(2), args.at(3) + QStringLiteral("/two"));
        gap.start();
        beat.start();
        waitUntil([&] { return first->isFinished() && second->isFinished(); });
        if (failed(first) || failed(second))
            return 1;
        std::printf("stall %.6f\n", double(longest) / 1e9);
        return 0;
    }
    const int runs = std::max(1, args.value(3).toInt());
    int round = 0;
    bool broken = false;
    const auto [seconds, cpu] = medianWallAndCpu(runs, [&] {
        auto job = copyJob(manager, args.at(1), args.at(2) + QStringLiteral("/run-") + QString::number(++round));
        waitUntil([&] { return job->isFinished(); });
        broken = broken || failed(job) || job->doneBytes() != job->totalBytes();
    });
    if (broken)
        return 1;
    printSeconds(seconds);
    printCpuSeconds(cpu);
    return 0;
}
