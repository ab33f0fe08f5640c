/*
 * Plays one file at a time through a QMediaPlayer and turns its signals into reports about
 * numbered items. setItem creates the player when needed, and the calls that act on sound or
 * position do nothing, or give NaN or false, until then. Status and error signals are checked
 * against the current item and its status, so a failure is reported once. Sound routing is kept
 * apart from the item: volume and mute are stored here and applied to whichever output is
 * attached. Seeks are answered through the event loop, with a ticket telling a current seek from a
 * superseded one.
 */
#include "music/MediaAudioEngine.h"

#include "platform/MediaBackend.h"
#include "platform/SoundOutput.h"

#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

#include <cmath>
#include <limits>

MediaAudioEngine::MediaAudioEngine(QObject *parent)
    : AudioEngine(parent)
{
    m_ticker.setInterval(500);
    connect(&m_ticker, &QTimer::timeout, this, &AudioEngine::tick);
}

MediaAudioEngine::~MediaAudioEngine()
{
    // Stopped here, while m_ticker and the other members still exist for the state handler; the
    // player is a child and is deleted only later, by the QObject destructor.
    if (m_player)
        m_player->stop();
}

void MediaAudioEngine::ensurePlayer()
{
    if (m_player)
        return;
    // Comes before the first QMediaPlayer, because Qt Multimedia settles on its backend at first
    // use.
    MediaBackend::choose();
    m_player = new QMediaPlayer(this);
    m_devices = new QMediaDevices(this);
    connect(m_devices, &QMediaDevices::audioOutputsChanged, this, [this] {
        // Kept because routeSound overwrites m_unavailable; the signal goes out only when the
        // reason differs.
        const std::optional<QString> before = m_unavailable;
        const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
        // A device that went away takes the sound with it: pause before the output goes.
        if (playing && SoundOutput::unavailableReason())
            m_player->pause();
        routeSound();
        if (before != m_unavailable)
            Q_EMIT availabilityChanged();
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) { statusChanged(int(status)); });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) { errorOccurred(int(error)); });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this] {
        updateTicker();
        Q_EMIT timeControlChanged();
        if (m_ticking)
            Q_EMIT tick();
    });
}

void MediaAudioEngine::routeSound()
{
    m_unavailable = SoundOutput::unavailableReason();
    if (m_unavailable) {
        if (m_output) {
            // Detached before it is deleted, so the player is not left using a dead output.
            m_player->setAudioOutput(nullptr);
            delete m_output;
            m_output = nullptr;
        }
        return;
    }
    if (!m_output) {
        m_output = new QAudioOutput(this);
        // A new output starts with its own defaults; this applies what setVolume and setMuted
        // stored while none was attached.
        m_output->setVolume(float(m_volume));
        m_output->setMuted(m_muted);
        m_player->setAudioOutput(m_output);
    }
}

quint64 MediaAudioEngine::setItem(const QString &path)
{
    ensurePlayer();
    supersedeSeek();
    const std::optional<QString> before = m_unavailable;
    routeSound();
    // Number and status change before stop() and setSource(), so a signal raised by those calls
    // meets the new, not yet ready item. Numbers come from m_lastItem, which clearItem leaves
    // alone, so none is used twice.
    m_item = ++m_lastItem;
    m_status = ItemStatus::unknown;
    m_player->stop();
    m_player->setSource(QUrl::fromLocalFile(path));
    if (before != m_unavailable) {
        // Queued, so listeners run after the caller has received the new item's number.
        QMetaObject::invokeMethod(this, &AudioEngine::availabilityChanged, Qt::QueuedConnection);
    }
    return m_item;
}

void MediaAudioEngine::clearItem()
{
    supersedeSeek();
    // Set to 0 first: statusChanged and errorOccurred then ignore whatever stopping and emptying
    // the player reports.
    m_item = 0;
    m_status = ItemStatus::unknown;
    if (m_player) {
        m_player->stop();
        m_player->setSource(QUrl());
    }
}

void MediaAudioEngine::statusChanged(int status)
{
    // A failed item stays failed until setItem resets the status.
    if (!m_item || m_status == ItemStatus::failed)
        return;
    const quint64 item = m_item;
    switch (QMediaPlayer::MediaStatus(status)) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
        // Loaded, buffering and buffered can follow one another; only the first of them announces
        // that the item is ready.
        if (m_status != ItemStatus::readyToPlay) {
            m_status = ItemStatus::readyToPlay;
            Q_EMIT itemStatusChanged(item);
        }
        break;
    case QMediaPlayer::InvalidMedia:
        m_status = ItemStatus::failed;
        Q_EMIT itemStatusChanged(item);
        break;
    case QMediaPlayer::EndOfMedia:
        // An end before this item was ever ready belongs to the item it replaced.
        if (m_status == ItemStatus::readyToPlay)
            Q_EMIT itemEnded(item);
        break;
    default:
        break;
    }
}

void MediaAudioEngine::errorOccurred(int error)
{
    if (!m_item || error == QMediaPlayer::NoError || m_status == ItemStatus::failed)
        return;
    const quint64 item = m_item;
    // An error after the item was ready is a playback failure; before that it is a failed opening,
    // told as a status change. The status is set first, so a listener reading itemStatus() sees
    // it.
    if (m_status == ItemStatus::readyToPlay) {
        m_status = ItemStatus::failed;
        Q_EMIT itemFailed(item);
        return;
    }
    m_status = ItemStatus::failed;
    Q_EMIT itemStatusChanged(item);
}

void MediaAudioEngine::play()
{
    if (!m_player || !m_item || m_unavailable)
        return;
    m_player->play();
}

void MediaAudioEngine::pause()
{
    if (m_player)
        m_player->pause();
}

AudioEngine::TimeControl MediaAudioEngine::timeControl() const
{
    if (!m_player || m_player->playbackState() != QMediaPlayer::PlayingState)
        return TimeControl::paused;
    const QMediaPlayer::MediaStatus status = m_player->mediaStatus();
    // The player counts as playing while it waits for data; these statuses separate waiting from
    // audible playback, and rate() is then 0.
    if (status == QMediaPlayer::LoadingMedia || status == QMediaPlayer::BufferingMedia || status == QMediaPlayer::StalledMedia)
        return TimeControl::waitingToPlay;
    return TimeControl::playing;
}

double MediaAudioEngine::rate() const
{
    return timeControl() == TimeControl::playing ? m_player->playbackRate() : 0.0;
}

void MediaAudioEngine::setVolume(double volume)
{
    m_volume = volume;
    if (m_output)
        m_output->setVolume(float(volume));
}

void MediaAudioEngine::setMuted(bool muted)
{
    m_muted = muted;
    if (m_output)
        m_output->setMuted(muted);
}

double MediaAudioEngine::currentTime() const
{
    if (!m_player || !m_item)
        return std::numeric_limits<double>::quiet_NaN();
    return double(m_player->position()) / 1000.0;
}

double MediaAudioEngine::duration() const
{
    if (!m_player || !m_item)
        return std::numeric_limits<double>::quiet_NaN();
    return double(m_player->duration()) / 1000.0;
}

void MediaAudioEngine::supersedeSeek()
{
    // The new ticket makes the queued answer of an earlier seek return without acting. The
    // callback is taken out of m_pendingSeek before it is queued, so it cannot run twice.
    ++m_seekTicket;
    if (std::function<void(bool)> done = std::exchange(m_pendingSeek, {}))
        QMetaObject::invokeMethod(this, [done] { done(false); }, Qt::QueuedConnection);
}

void MediaAudioEngine::seek(double seconds, std::function<void(bool finished)> done)
{
    supersedeSeek();
    if (!m_player || !m_item || !std::isfinite(seconds)) {
        QMetaObject::invokeMethod(this, [done] { done(false); }, Qt::QueuedConnection);
        return;
    }
    // Rounded to whole milliseconds, with negative times taken as the start: 1.2346 s becomes
    // 1235, -3 s becomes 0.
    m_player->setPosition(qint64(std::llround(std::max(0.0, seconds) * 1000.0)));
    // QMediaPlayer moves at once; the report comes after this call, as a seek's would.
    m_pendingSeek = std::move(done);
    // Two seeks in a row: the first queues ticket 1, the second raises it to 2 and queues false
    // for the first. The answer holding 1 then does nothing, and the one holding 2 reports true.
    const quint64 ticket = m_seekTicket;
    QMetaObject::invokeMethod(this, [this, ticket] {
        if (ticket != m_seekTicket)
            return;
        if (std::function<void(bool)> pending = std::exchange(m_pendingSeek, {}))
            pending(true);
    }, Qt::QueuedConnection);
}

void MediaAudioEngine::setTicking(bool on)
{
    m_ticking = on;
    updateTicker();
}

void MediaAudioEngine::updateTicker()
{
    const bool run = m_ticking && m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
    // Starting an active QTimer would begin its interval anew, so a running one is left alone.
    if (run && !m_ticker.isActive())
        m_ticker.start();
    else if (!run)
        m_ticker.stop();
}
