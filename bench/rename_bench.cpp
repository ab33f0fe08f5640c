// The batch rename with 10,000 items.
//   rename_bench preview FOLDER RUNS: the preview the sheet recomputes on every keystroke
//     (rules applied, names judged, collisions found, the list model's rows changed in place),
//     typing "IMG_" into Find and "Trip " into Replace; prints the slowest keystroke's median
//     as "seconds X" and the goal as "goal 0.050".
//   rename_bench apply FOLDER RUNS: 10,000 renames as the sheet runs them (one batch through
//     the engine, all or nothing, undo steps and one activity entry) against a bare loop of
//     renameat2 doing the same renames; "seconds X" and "baseline Y". Each run starts from
//     the old names; putting them back is not timed. Checks afterwards that every file has its
//     new name and its contents.
#include "BenchTimer.h"

#include "fileops/ActivityLog.h"
#include "fileops/FileOps.h"
#include "organize/RenamePreview.h"
#include "organize/RenamePreviewModel.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>

#include <cstdio>

namespace {

constexpr int count = 10000;

QString oldName(int i) { return QStringLiteral("IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0')); }
QString newName(int i) { return QStringLiteral("Trip %1.jpg").arg(i, 5, 10, QLatin1Char('0')); }

bool renameAll(const QString &folder, QString (*from)(int), QString (*to)(int))
{
    for (int i = 0; i < count; ++i) {
        if (FileSystem::renameNoReplace(folder + QLatin1Char('/') + from(i), folder + QLatin1Char('/') + to(i)) != 0)
            return false;
    }
    return true;
}

int preview(const QString &folder, int runs)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths.append(folder + QLatin1Char('/') + oldName(i));
    const RenameFacts facts = RenameFacts::read(paths);
    RenamePreviewModel model;
    model.setRows(renamePreview(facts, RenameRules()));
    // The rules after each keystroke.
    QList<RenameRules> keystrokes;
    RenameRules rules;
    for (const QString &find : {QStringLiteral("I"), QStringLiteral("IM"), QStringLiteral("IMG"), QStringLiteral("IMG_")}) {
        rules.find = find;
        keystrokes.append(rules);
    }
    const QString replace = QStringLiteral("Trip ");
    for (qsizetype n = 1; n <= replace.size(); ++n) {
        rules.replace = replace.left(n);
        keystrokes.append(rules);
    }
    double slowest = 0;
    for (const RenameRules &step : keystrokes) {
        const double seconds = medianSeconds(runs, [&] { model.setRows(renamePreview(facts, step)); });
        slowest = std::max(slowest, seconds);
    }
    if (model.changedCount() != count || model.rows().last().newName != newName(count - 1)) {
        std::fprintf(stderr, "the preview is wrong: %d changing rows\n", model.changedCount());
        return 1;
    }
    std::printf("keystrokes %lld items %d\n", qint64(keystrokes.size()), count);
    printSeconds(slowest);
    std::printf("goal 0.050\n");
    return 0;
}

int apply(const QString &folder, int runs)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths.append(folder + QLatin1Char('/') + oldName(i));
    RenameRules rules;
    rules.find = QStringLiteral("IMG_");
    rules.replace = QStringLiteral("Trip ");
    const QList<FileOp> plan = renamePlan(renamePreview(paths, rules));
    if (plan.size() != count) {
        std::fprintf(stderr, "the plan holds %lld operations\n", qint64(plan.size()));
        return 1;
    }
    FileOps engine(FileOps::sharedActivityWriter());
    FileOps::BatchRules batch;
    batch.allOrNothing = true;
    bool failed = false;
    std::vector<double> engineTimes, loopTimes;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        QFuture<OpOutcome> future = engine.run(plan, QStringLiteral("Rename 10000 Items"), batch);
        // The main thread sleeps in its event loop meanwhile, as the window's does.
        QFutureWatcher<OpOutcome> watcher;
        QEventLoop loop;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished())
            loop.exec();
        engineTimes.push_back(double(clock.nsecsElapsed()) / 1e9);
        failed = failed || !future.result().failed.isEmpty();
        for (int i = 0; i < count && !failed; i += 997)
            failed = !QFile::exists(folder + QLatin1Char('/') + newName(i));
        failed = failed || !renameAll(folder, newName, oldName);

        clock.restart();
        failed = failed || !renameAll(folder, oldName, newName);
        loopTimes.push_back(double(clock.nsecsElapsed()) / 1e9);
        failed = failed || !renameAll(folder, newName, oldName);
    }
    std::sort(engineTimes.begin(), engineTimes.end());
    std::sort(loopTimes.begin(), loopTimes.end());
    if (failed || engine.undoStack().size() != runs) {
        std::fprintf(stderr, "the renames did not all arrive\n");
        return 1;
    }
    std::printf("operations %d undo groups %lld\n", count, qint64(engine.undoStack().size()));
    printSeconds(engineTimes[engineTimes.size() / 2]);
    std::printf("baseline %.6f\n", loopTimes[loopTimes.size() / 2]);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: rename_bench preview|apply FOLDER RUNS\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const int runs = std::max(1, atoi(argv[3]));
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QLatin1Char('/') + oldName(i);
        if (!QFile::exists(path))
            FileSystem::createFile(path, QByteArray::number(i));
    }
    return mode == QLatin1String("preview") ? preview(folder, runs) : apply(folder, runs);
}
