#pragma once

// Moves across disks racing writers: while shell processes append numbered lines
// ("w<writer>-<n>") to the files of a small folder by their paths, that folder is moved to
// another disk, a new one takes its place and is moved in turn, round after round. A writer
// logs a line only after its append succeeded; afterwards every logged line must be found in
// a moved copy or in what a move kept at its source. A line logged and found nowhere was
// written into a file the move removed: a lost write.
//
// Shared by the suite (a short run in tst_filecopier) and bench/cases/42-move-race.sh (a long
// one). Main thread; blocks for the run's length.

#include "platform/FileCopier.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <memory>
#include <vector>

#include <unistd.h>

struct MoveRaceResult
{
    qint64 markers = 0;    // lines the writers logged as written
    qint64 lost = 0;       // of those, found nowhere
    int rounds = 0;        // moves made
    int keptRounds = 0;    // moves that kept part of their source (a write came, or a file was open)
    QStringList someLost;  // the first few lost lines
    QString problem;       // the run itself could not be made; empty when it ran
};

namespace MoveRace {

// Every line starting with "w" in the regular files below `root`, hidden ones included.
inline void collectMarkers(const QString &root, QSet<QByteArray> &found)
{
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.startsWith('w'))
                found.insert(line);
        }
    }
}

// One run of `duration`: rounds of moving `files` small files in a folder under
// `sourceVolume` to a new folder under `targetVolume` (another file system), `writers`
// writers appending all along. Both folders must be empty and writable; what the run made
// stays in them.
inline MoveRaceResult run(const QString &sourceVolume, const QString &targetVolume, std::chrono::milliseconds duration,
                          int writers = 4, int files = 16)
{
    MoveRaceResult result;
    const QString logs = targetVolume + QStringLiteral("/logs");
    const QString moved = targetVolume + QStringLiteral("/moved");
    const QString stop = targetVolume + QStringLiteral("/stop");
    if (!QDir().mkpath(logs) || !QDir().mkpath(moved)) {
        result.problem = QStringLiteral("could not make the folders in %1").arg(targetVolume);
        return result;
    }
    const QString current = sourceVolume + QStringLiteral("/current");
    // "current" names the folder being moved; switched by renaming a new link over it.
    const auto makeRound = [&](int round) {
        const QString folder = sourceVolume + QStringLiteral("/r%1").arg(round);
        if (!QDir().mkpath(folder))
            return QString();
        for (int i = 0; i < files; ++i) {
            QFile file(folder + QStringLiteral("/f%1").arg(i));
            if (!file.open(QIODevice::WriteOnly) || file.write("start\n") != 6)
                return QString();
        }
        return folder;
    };
    const auto makeCurrent = [&](int round) {
        const QString link = sourceVolume + QStringLiteral("/next");
        QFile::remove(link);
        return ::symlink(qPrintable(QStringLiteral("r%1").arg(round)), qPrintable(link)) == 0
            && ::rename(qPrintable(link), qPrintable(current)) == 0;
    };

    QString folder = makeRound(0);
    if (folder.isEmpty() || !makeCurrent(0)) {
        result.problem = QStringLiteral("could not make the first round in %1").arg(sourceVolume);
        return result;
    }
    // Each writer: append a line to the next file through "current", then log it.
    const QString script = QStringLiteral(
        "n=0\n"
        "while [ ! -e \"$3\" ]; do\n"
        "  n=$((n + 1))\n"
        "  if printf 'w%s-%s\\n' \"$4\" \"$n\" >>\"$1/f$((n % $5))\" 2>/dev/null; then\n"
        "    printf 'w%s-%s\\n' \"$4\" \"$n\" >>\"$2\"\n"
        "  fi\n"
        "done\n");
    std::vector<std::unique_ptr<QProcess>> running;
    // However the run ends, the writers stop before it returns.
    const auto stopWriters = [&] {
        QFile(stop).open(QIODevice::WriteOnly);
        for (auto &process : running) {
            if (!process->waitForFinished(60'000))
                process->kill();
        }
        running.clear();
    };
    for (int w = 0; w < writers; ++w) {
        auto process = std::make_unique<QProcess>();
        process->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("writer"), current,
                                                   logs + QStringLiteral("/w%1").arg(w), stop, QString::number(w),
                                                   QString::number(files)});
        if (!process->waitForStarted(30'000)) {
            result.problem = QStringLiteral("a writer did not start");
            stopWriters();
            return result;
        }
        running.push_back(std::move(process));
    }

    QElapsedTimer clock;
    clock.start();
    int round = 0;
    while (clock.elapsed() < duration.count()) {
        const QString next = makeRound(round + 1);
        if (next.isEmpty()) {
            result.problem = QStringLiteral("could not make round %1").arg(round + 1);
            break;
        }
        // The writers append to this folder's files while it moves.
        const SystemError error = FileCopier::moveItem(folder, moved + QStringLiteral("/r%1").arg(round));
        if (error.failed()) {
            if (error.code != ENOTEMPTY) {
                result.problem = error.message;
                break;
            }
            ++result.keptRounds;
        }
        ++result.rounds;
        if (!makeCurrent(round + 1)) {
            result.problem = QStringLiteral("could not switch to round %1").arg(round + 1);
            break;
        }
        folder = next;
        ++round;
    }
    stopWriters();

    QSet<QByteArray> found;
    collectMarkers(sourceVolume, found);
    collectMarkers(moved, found);
    for (int w = 0; w < writers; ++w) {
        QFile log(logs + QStringLiteral("/w%1").arg(w));
        if (!log.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : log.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            ++result.markers;
            if (!found.contains(line)) {
                ++result.lost;
                if (result.someLost.size() < 10)
                    result.someLost.append(QString::fromLatin1(line));
            }
        }
    }
    return result;
}

} // namespace MoveRace
