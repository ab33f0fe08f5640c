#include "core/DebugTrace.h"

#include "platform/OwnFiles.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <ctime>
#include <memory>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

struct TraceState
{
    TraceState()
        : enabled(Settings::shared().string(QStringLiteral("VeltoSnapshot")).has_value())
        , path(Paths::debugLogFile())
    {
    }
    const bool enabled;
    const QString path;
    std::once_flag clockOnce;
    std::atomic<bool> settingsTold{false};
    QElapsedTimer clock; // started by the first line
};

// Initialised once, thread-safely, at the first use.
TraceState &state()
{
    static TraceState s;
    return s;
}

bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

bool traceEnabled()
{
    return state().enabled;
}

void debugTrace(const QString &message)
{
    TraceState &s = state();
    if (!s.enabled)
        return;
    std::call_once(s.clockOnce, [&s] { s.clock.start(); });
    // The settings are read before anything can trace: a refused file is told on the first line.
    if (!s.settingsTold.exchange(true)) {
        if (const QString problem = Settings::shared().problem(); !problem.isEmpty())
            debugTrace(QStringLiteral("settings: ") + problem);
    }
    const double seconds = double(s.clock.nsecsElapsed()) / 1e9;

    QByteArray line = QByteArray::number(seconds, 'f', 3);
    line += ' ';
    line += message.toUtf8();
    if (onMainThread())
        line += " [main]";
    line += '\n';

    // O_APPEND makes each write land at the end as one piece, so concurrent lines never
    // interleave and an existing log is never replaced; a link or FIFO in its place is refused.
    const OwnFileOpen file = openOwnFile(s.path, O_WRONLY | O_APPEND | O_CREAT);
    if (!file.isOpen())
        return;
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(file.fd.get(), line.constData() + done, size_t(line.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
}

void startStallWatchdog()
{
    if (!traceEnabled())
        return;
    auto *timer = new QTimer(QCoreApplication::instance());
    auto lastTick = std::make_shared<QElapsedTimer>();
    lastTick->start();
    constexpr int interval = 50;
    timer->setInterval(interval);
    timer->setTimerType(Qt::PreciseTimer);
    // A limit given counts beyond the timer's own interval, which is no stall.
    double allowed = 0.25;
    if (const qint64 limitMs = Settings::shared().intValue(QStringLiteral("VeltoStallLimit"), 0); limitMs > 0)
        allowed = double(limitMs + interval) / 1000;
    // The main thread's own processor time in the gap tells a turn that worked that long
    // from a process the loaded machine did not run.
    const auto threadSeconds = [] {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    };
    auto lastBusy = std::make_shared<double>(threadSeconds());
    QObject::connect(timer, &QTimer::timeout, timer, [lastTick, lastBusy, allowed, threadSeconds] {
        const double gap = double(lastTick->nsecsElapsed()) / 1e9;
        const double busy = threadSeconds();
        if (gap > allowed)
            debugTrace(QString::asprintf("MAIN STALL %.2fs (busy %.2fs)", gap, busy - *lastBusy));
        lastTick->start();
        *lastBusy = busy;
    });
    timer->start();
}
