#include "diagnostics/PerfProbe.h"

#include "browser/BrowserState.h"
#include "core/DebugTrace.h"
#include "diagnostics/TimedSteps.h"
#include "platform/ExtendedAttributes.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QSemaphore>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include <sys/resource.h>

namespace PerfProbe {

namespace {

constexpr char probeAttribute[] = "user.velto.perfprobe";
int s_running = 0;

} // namespace

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double processCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Pinger::run()
{
    QSemaphore answered;
    const auto stillRunning = [this] {
        QMutexLocker locked(&lock);
        return running;
    };
    while (stillRunning()) {
        const double sentAt = monotonicSeconds();
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        // Waiting here without a time-out is the point: the answer comes when the main
        // thread is free, however long that takes.
        QMetaObject::invokeMethod(app, [this, sentAt, &answered] {
            ping(sentAt);
            answered.release();
        }, Qt::QueuedConnection);
        answered.acquire();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void Pinger::ping(double sentAt)
{
    const double gap = monotonicSeconds() - sentAt;
    const QString current = phase;
    QMutexLocker locked(&lock);
    record(current, gap);
}

void Pinger::record(const QString &phase, double gap)
{
    maxGap = std::max(maxGap, gap);
    if (gap > stallThreshold) {
        total += gap;
        log += QString::asprintf("  %s %.0fms\n", phase.toUtf8().constData(), gap * 1000);
    }
}

QString summaryLine(int items, const QString &view, double cpu, double wall, double maxGap, double total)
{
    return QString::asprintf("items=%d view=%s cpu=%.2fs wall=%.2fs maxStall=%.0fms stallTotal=%.0fms\n", items,
                             view.toUtf8().constData(), cpu, wall, maxGap * 1000, total * 1000);
}

int runningProbes()
{
    return s_running;
}

void probeStarted()
{
    ++s_running;
}

void probeEnded()
{
    --s_running;
}

QString writeLog(const QString &path, const QString &text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("couldn’t write “%1”: %2").arg(path, file.errorString());
    file.write(text.toUtf8());
    if (!file.commit())
        return QStringLiteral("couldn’t write “%1”: %2").arg(path, file.errorString());
    return QString();
}

void writeLogReporting(const QString &probe, const QString &path, const QString &text)
{
    const QString problem = writeLog(path, text);
    if (problem.isEmpty())
        return;
    debugTrace(probe + QStringLiteral(": ") + problem);
    qWarning().noquote() << probe + QStringLiteral(": ") + problem;
}

void runScenario(BrowserState &state, const QString &outputPath, Settings &settings)
{
    // What the run keeps between its steps; the watchdog thread holds the pinger on its own.
    struct Run
    {
        QPointer<BrowserState> state;
        QString path;
        std::shared_ptr<Pinger> pinger;
        double cpuAtStart = 0;
        double clockAtStart = 0;
        QList<FileItem> items;
        std::optional<QString> folder;
    };
    auto run = std::make_shared<Run>();
    run->state = &state;
    run->path = outputPath;

    probeStarted();
    auto *steps = new TimedSteps(&state);
    QObject::connect(steps, &TimedSteps::finished, [run] {
        // A pane closed mid-run ends the script early; the watchdog must end with it.
        if (run->pinger) {
            QMutexLocker locked(&run->pinger->lock);
            run->pinger->running = false;
        }
        probeEnded();
    });
    steps->poll([run] { return !run->state->items().isEmpty(); }, 40, 250);
    const bool hidePanel = settings.boolValue(QStringLiteral("VeltoPerfNoPanel"), false);
    steps->then([run, hidePanel] {
        if (hidePanel)
            run->state->setShowSidePanel(false);
        return 2000;
    });
    steps->then([run, steps] {
        run->pinger = std::make_shared<Pinger>();
        std::thread([pinger = run->pinger] { pinger->run(); }).detach();
        run->cpuAtStart = processCpuSeconds();
        run->clockAtStart = monotonicSeconds();
        run->items = run->state->items();
        const qsizetype n = run->items.size();
        for (int i = 0; n > 0 && i < 20; ++i) {
            steps->then([run, i, n] {
                run->pinger->phase = QStringLiteral("sel%1").arg(i);
                run->state->setSelection({run->items.at((7 * i) % n).path()});
                return 150;
            });
        }
        steps->then([run, steps] {
            if (run->state->location().isFolder())
                run->folder = run->state->location().folderPath();
            for (int j = 0; run->folder && j < 10; ++j) {
                steps->then([run, j] {
                    run->pinger->phase = QStringLiteral("xattr%1").arg(j);
                    ExtendedAttributes::write(*run->folder, probeAttribute, QByteArray::number(j));
                    if (j == 9)
                        ExtendedAttributes::write(*run->folder, probeAttribute, std::nullopt);
                    return 150;
                });
            }
            steps->then([run] {
                run->pinger->phase = QStringLiteral("tail");
                return 1000;
            });
            steps->then([run] {
                double maxGap, total;
                QString log;
                {
                    QMutexLocker locked(&run->pinger->lock);
                    run->pinger->running = false;
                    maxGap = run->pinger->maxGap;
                    total = run->pinger->total;
                    log = run->pinger->log;
                }
                const double cpu = processCpuSeconds() - run->cpuAtStart;
                const double wall = monotonicSeconds() - run->clockAtStart;
                const QString text = summaryLine(int(run->items.size()), ViewModes::rawValue(run->state->viewMode()), cpu,
                                                 wall, maxGap, total)
                                     + log;
                writeLogReporting(QStringLiteral("perf probe"), run->path, text);
                return TimedSteps::stop;
            });
            return 0;
        });
        return 0;
    });
    steps->start();
}

} // namespace PerfProbe
