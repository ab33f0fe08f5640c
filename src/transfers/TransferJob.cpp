/*
 * Holds the state of one transfer and turns it into the texts and numbers shown for it. The phase
 * normally goes from queued through markPreparing and markRunning to markEnded, while sample()
 * pulls the engine's counters out of the shared control and derives a smoothed speed. These steps
 * write through assign(), which records a change in one dirty flag, and then emit at most one
 * signal after all their fields are set. The derived values are computed from the fields on each
 * call, so they need no updating of their own.
 */
#include "transfers/TransferJob.h"

#include "core/Formatters.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"

#include <cmath>

TransferJob::Kind TransferJob::Kind::sendTo(const QString &host, const std::optional<QString> &dir)
{
    Kind kind(send);
    kind.host = host;
    kind.dir = dir;
    return kind;
}

TransferJob::Kind TransferJob::Kind::downloadFrom(const QString &host, const QString &from)
{
    Kind kind(download);
    kind.host = host;
    kind.from = from;
    return kind;
}

TransferJob::Phase TransferJob::Phase::failure(const QString &message)
{
    Phase phase(failed);
    phase.message = message;
    return phase;
}

// The control exists from construction on, so togglePause works on a job that is still queued; the
// engine then meets the pause at its first waitWhilePaused.
TransferJob::TransferJob(Kind kind, QStringList sources, std::optional<QString> destination, QString destName,
                         QObject *parent)
    : QObject(parent)
    , m_id(QUuid::createUuid())
    , m_kind(std::move(kind))
    , m_sources(std::move(sources))
    , m_destination(std::move(destination))
    , m_destName(std::move(destName))
    , m_control(std::make_shared<TransferControl>())
{
}

TransferJob::~TransferJob() = default;

// Sets the dirty flag but does not emit, so a caller can change several fields and listeners see
// them only together. T is deduced from both arguments, so the value must have exactly the field's
// type.
template<typename T>
void TransferJob::assign(T &field, const T &value)
{
    if (field == value)
        return;
    field = value;
    m_dirty = true;
}

bool TransferJob::isFinished() const
{
    return m_phase.which == Phase::done || m_phase.which == Phase::cancelled || m_phase.which == Phase::failed;
}

bool TransferJob::isActive() const
{
    return m_phase.which == Phase::preparing || m_phase.which == Phase::running;
}

bool TransferJob::isPending() const
{
    return m_phase.which == Phase::queued || isActive();
}

double TransferJob::fraction() const
{
    // The phase decides here, not the counters: a finished job with a total of 0 bytes still gives
    // 1.0.
    if (m_phase.which == Phase::done)
        return 1.0;
    if (m_totalBytes <= 0)
        return 0;
    const double x = double(m_doneBytes) / double(m_totalBytes);
    // The counters can reach the total before the job has ended, so 1000 of 1000 bytes gives 0.995
    // until the phase leaves running.
    return std::min(x, m_phase.which == Phase::running ? 0.995 : 1.0);
}

std::optional<double> TransferJob::secondsLeft() const
{
    // The speed limit also keeps the division below away from zero. With 400 of 1000 bytes done at
    // 100 bytes/s the result is 6 s.
    if (m_phase.which != Phase::running || m_paused || m_speed <= 1.0 || m_doneBytes >= m_totalBytes)
        return std::nullopt;
    return double(m_totalBytes - m_doneBytes) / m_speed;
}

QString TransferJob::verb() const
{
    // A stopped or failed job never reads as done: "Copied" there would report a success.
    struct Forms
    {
        const char *present, *past, *base;
    };
    static constexpr Forms copy{"Copying", "Copied", "copy"}, move{"Moving", "Moved", "move"},
        send{"Sending", "Sent", "send"}, download{"Downloading", "Downloaded", "download"};
    const Forms *forms = &copy;
    switch (m_kind.which) {
    case Kind::send: forms = &send; break;
    case Kind::download: forms = &download; break;
    case Kind::move: forms = &move; break;
    case Kind::copy: break;
    }
    switch (m_phase.which) {
    case Phase::done: return QString::fromLatin1(forms->past);
    case Phase::cancelled: return QStringLiteral("Stopped ") + QString::fromLatin1(forms->present).toLower();
    case Phase::failed: return QStringLiteral("Could not ") + QString::fromLatin1(forms->base);
    case Phase::queued:
    case Phase::preparing:
    case Phase::running: break;
    }
    return QString::fromLatin1(forms->present);
}

QString TransferJob::title() const
{
    const QString subject = m_sources.size() == 1 ? QStringLiteral("\u201C%1\u201D").arg(FileNames::shown(itemName(m_sources.first())))
                                                  : QStringLiteral("%1 items").arg(formatCount(m_sources.size()));
    return verb() + QLatin1Char(' ') + subject + QStringLiteral(" to ") + FileNames::shown(m_destName);
}

QString TransferJob::statusText() const
{
    return statusText(QDateTime::currentDateTime());
}

QString TransferJob::statusText(const QDateTime &now) const
{
    const ByteCountFormatter &bytes = byteFormatter();
    static const QString dot = QStringLiteral(" \u00B7 ");
    switch (m_phase.which) {
    case Phase::queued: return QStringLiteral("Waiting");
    case Phase::preparing: return QStringLiteral("Preparing\u2026");
    case Phase::running: {
        const QString counts = bytes.string(m_doneBytes) + QStringLiteral(" of ") + bytes.string(m_totalBytes);
        if (m_paused)
            return QStringLiteral("Paused") + dot + counts;
        QString text = counts;
        if (m_speed > 0)
            text += dot + bytes.string(qint64(m_speed)) + QStringLiteral("/s");
        if (const std::optional<double> left = secondsLeft())
            text += dot + formatDuration(*left) + QStringLiteral(" left");
        return text;
    }
    case Phase::done: {
        const QDateTime from = m_started.value_or(now);
        const QDateTime to = m_finished.value_or(now);
        // The lower bound covers a wall clock that was set back during the job, which would make
        // the difference negative; 0.1 reads as "under a second".
        const double seconds = std::max(0.1, double(from.msecsTo(to)) / 1000.0);
        QString text = bytes.string(m_totalBytes) + QStringLiteral(" in ") + formatDuration(seconds);
        if (m_note)
            text += dot + *m_note;
        return text;
    }
    case Phase::cancelled: return QStringLiteral("Stopped");
    case Phase::failed: return m_phase.message;
    }
    return {};
}

void TransferJob::togglePause()
{
    m_paused = !m_paused;
    m_control->setPaused(m_paused);
    // Without this the next rate would be taken across the switch, mixing paused and moving time.
    // The old speed stays and is blended with the first new rate.
    m_lastSample.reset();
    Q_EMIT changed();
}

void TransferJob::sample()
{
    sample(std::chrono::steady_clock::now());
}

void TransferJob::sample(std::chrono::steady_clock::time_point now)
{
    const TransferControl::Snapshot snapshot = m_control->snapshot();
    assign(m_doneBytes, snapshot.bytes);
    assign(m_doneFiles, snapshot.files);
    // A control that has no name yet leaves the last published one standing.
    if (!snapshot.name.isEmpty())
        assign(m_currentName, snapshot.name);
    if (!m_lastSample) {
        m_lastSample = {now, snapshot.bytes};
    } else {
        const double elapsed = std::chrono::duration<double>(now - m_lastSample->first).count();
        // A sample that comes too early publishes the counters but keeps the old baseline. Calls
        // 0.2 s apart thus measure the rate at about 0.6 s, over the whole stretch.
        if (elapsed >= 0.5) {
            double rate = double(snapshot.bytes - m_lastSample->second) / elapsed;
            // An old speed of 100 and a measured rate of 200 give 0.7 * 100 + 0.3 * 200 = 130, so
            // one burst or stall moves the shown speed only partly.
            if (m_speed != 0)
                rate = 0.7 * m_speed + 0.3 * rate;
            assign(m_speed, rate);
            m_lastSample = {now, snapshot.bytes};
        }
    }
    // exchange clears the flag before the signal goes out, so a slot that calls back into the job
    // starts with a clear flag.
    if (std::exchange(m_dirty, false))
        Q_EMIT changed();
}

void TransferJob::markPreparing(const QDateTime &now)
{
    assign(m_phase, Phase(Phase::preparing));
    assign(m_started, std::optional<QDateTime>(now));
    if (std::exchange(m_dirty, false))
        Q_EMIT changed();
}

void TransferJob::markRunning(qint64 totalBytes, int totalFiles)
{
    // Totals and phase are announced by the one signal below, so a listener that sees the running
    // phase also has its totals.
    assign(m_totalBytes, totalBytes);
    assign(m_totalFiles, totalFiles);
    assign(m_phase, Phase(Phase::running));
    if (std::exchange(m_dirty, false))
        Q_EMIT changed();
}

void TransferJob::markEnded(const Phase &phase, const std::optional<QDateTime> &finished, const QStringList &created,
                            const std::optional<QString> &note)
{
    // The done counters are not touched here: they keep the values of the last sample, which is
    // why the summary of a done job shows the total instead.
    assign(m_phase, phase);
    assign(m_finished, finished);
    assign(m_created, created);
    assign(m_note, note);
    assign(m_speed, 0.0);
    if (std::exchange(m_dirty, false))
        Q_EMIT changed();
}

void TransferJob::setDates(const std::optional<QDateTime> &started, const std::optional<QDateTime> &finished)
{
    assign(m_started, started);
    assign(m_finished, finished);
    if (std::exchange(m_dirty, false))
        Q_EMIT changed();
}

QString formatDuration(double seconds)
{
    if (seconds < 1)
        return QStringLiteral("under a second");
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(qint64(std::round(seconds)));
    // Fractions are dropped from a minute upwards: 125.9 becomes 125 and reads "2 min 5 s".
    const qint64 whole = qint64(seconds);
    if (seconds < 3600)
        return QStringLiteral("%1 min %2 s").arg(whole / 60).arg(whole % 60);
    // Leftover seconds are cut, not rounded: 7659 s is 2 hours and 459 s, which reads "2 h 7 min".
    return QStringLiteral("%1 h %2 min").arg(whole / 3600).arg((whole % 3600) / 60);
}
