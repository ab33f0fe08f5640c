#include "core/DebugTrace.h"

#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

struct TraceState
{
    TraceState()
        : enabled(Settings::shared().string(QStringLiteral("VeltoSnapshot")).has_value())
        , path(FileNames::toKernel(Paths::debugLogFile()))
    {
    }
    const bool enabled;
    const QByteArray path;
    std::once_flag clockOnce;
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
    const double seconds = double(s.clock.nsecsElapsed()) / 1e9;

    QByteArray line = QByteArray::number(seconds, 'f', 3);
    line += ' ';
    line += message.toUtf8();
    if (onMainThread())
        line += " [main]";
    line += '\n';

    // O_APPEND makes each write land at the end as one piece, so concurrent lines never
    // interleave and an existing log is never replaced.
    const int fd = ::open(s.path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + done, size_t(line.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
}

void startStallWatchdog()
{
    if (!traceEnabled())
        return;
    auto *timer = new QTimer(QCoreApplication::instance());
    auto lastTick = std::make_shared<QElapsedTimer>();
    lastTick->start();
    timer->setInterval(50);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [lastTick] {
        const double gap = double(lastTick->nsecsElapsed()) / 1e9;
        if (gap > 0.25)
            debugTrace(QString::asprintf("MAIN STALL %.2fs", gap));
        lastTick->start();
    });
    timer->start();
}
