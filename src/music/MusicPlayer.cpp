/*
 * Turns playback requests into engine actions and engine reports into changes of the queue, track
 * and clock. loadEntry puts a track into the engine: it renews the identities, resets the clock,
 * shows a placeholder and then plays or pauses. Reports arrive through the connections made in the
 * constructor; an end or a failure picks the next entry and goes through loadEntry again, or
 * finishes the queue. Seeks and tag reads answer later, so their callbacks capture the identities
 * of their moment and compare them before touching anything. The queue's index must be set before
 * loadEntry, since a failure steps on from that index.
 */
#include "music/MusicPlayer.h"

#include "browser/BrowserState.h"
#include "core/FutureResult.h"
#include "music/MediaAudioEngine.h"
#include "music/MusicWorkers.h"
#include "platform/Settings.h"

#include <QPointer>
#include <QtConcurrentRun>

#include <cmath>

namespace {

const QString musicVolumeKey = QStringLiteral("musicVolume");

double clampedVolume(double volume)
{
    return std::clamp(volume, 0.0, 1.0);
}

} // namespace

MusicPlayer &MusicPlayer::shared()
{
    // Made on the first call and never deleted, so its destructor does not run at process exit,
    // when other static objects may already be gone.
    static MusicPlayer *player = new MusicPlayer(std::make_unique<MediaAudioEngine>(), Settings::shared());
    return *player;
}

MusicPlayer::MusicPlayer(std::unique_ptr<AudioEngine> engine, Settings &settings, QObject *parent)
    : QObject(parent)
    , m_engine(std::move(engine))
    , m_settings(settings)
{
    const double stored = settings.contains(musicVolumeKey) ? settings.doubleValue(musicVolumeKey, 0.8) : 0.8;
    // A stored value out of range is clamped, so 1.7 becomes 1.0, and one that is not finite falls
    // back to 0.8. A stored 0 keeps the player silent, but the last audible volume then starts at
    // 0.8, so there is a level to return to.
    m_volume = std::isfinite(stored) ? clampedVolume(stored) : 0.8;
    m_lastAudibleVolume = m_volume > 0 ? m_volume : 0.8;
    m_engine->setVolume(m_volume);

    AudioEngine *e = m_engine.get();
    // Every report must still be about the item the player loaded last.
    connect(e, &AudioEngine::itemStatusChanged, this, [this](quint64 item) {
        if (item == m_item && item == m_engine->currentItem())
            itemStatusChanged(item);
    });
    connect(e, &AudioEngine::itemEnded, this, [this](quint64 item) {
        if (item == m_item && item == m_engine->currentItem())
            itemDidEnd(item);
    });
    connect(e, &AudioEngine::itemFailed, this, [this](quint64 item) {
        if (item == m_item && item == m_engine->currentItem() && m_current)
            playbackFailed(m_current->path, m_isPlaying);
    });
    connect(e, &AudioEngine::timeControlChanged, this, &MusicPlayer::updateNowPlaying);
    // The engine may still deliver a tick after ticking was switched off; the flag drops it.
    connect(e, &AudioEngine::tick, this, [this] {
        if (m_timeObserver)
            clockTick();
    });
    connect(e, &AudioEngine::availabilityChanged, this, [this] {
        // The device went away: the engine paused, and so does the player.
        if (m_engine->unavailableReason() && m_isPlaying) {
            // Raising the intent drops a restart or a repeat-one replay whose seek is still under
            // way, which would otherwise set the player to playing again.
            ++m_playIntent;
            setIsPlaying(false);
        }
        refresh();
        Q_EMIT soundAvailabilityChanged();
    });
}

MusicPlayer::~MusicPlayer()
{
    // The center is not owned and is called here, so it must outlive the player or be replaced
    // through setNowPlayingCenter beforehand.
    unregisterRemoteCommands();
}

// --- Observed setters ----------------------------------------------------------------------

void MusicPlayer::setQueue(const MusicQueue &queue)
{
    m_queue = queue;
    Q_EMIT queueChanged();
}

void MusicPlayer::setQueueIndex(qint64 index)
{
    // An index outside the queue becomes none, which playbackFailed treats as having nowhere to
    // step.
    m_queue.index = m_queue.isValid(index) ? std::optional<qint64>(index) : std::nullopt;
    Q_EMIT queueChanged();
}

void MusicPlayer::setCurrent(const std::optional<Track> &track)
{
    m_current = track;
    Q_EMIT currentChanged();
}

void MusicPlayer::setIsPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    Q_EMIT isPlayingChanged();
}

void MusicPlayer::setPlaybackError(const std::optional<QString> &error)
{
    if (m_playbackError == error)
        return;
    m_playbackError = error;
    Q_EMIT playbackErrorChanged();
}

void MusicPlayer::setLoadID(const QUuid &id)
{
    if (m_loadID == id)
        return;
    m_loadID = id;
    Q_EMIT loadIDChanged();
}

void MusicPlayer::setVolume(double volume)
{
    if (!std::isfinite(volume))
        return;
    const double clamped = clampedVolume(volume);
    const bool changed = clamped != m_volume;
    m_volume = clamped;
    m_engine->setVolume(clamped);
    // Volume 0 is not remembered: going from 0.6 to 0 leaves 0.6 as the level to come back to.
    if (clamped > 0)
        m_lastAudibleVolume = clamped;
    m_settings.setDouble(musicVolumeKey, clamped);
    if (changed)
        Q_EMIT volumeChanged();
}

void MusicPlayer::refresh()
{
    updateNowPlaying();
    updateRemoteCommands();
}

// --- A new queue and one entry -------------------------------------------------------------

QStringList MusicPlayer::audioPaths(const QStringList &paths)
{
    QStringList kept;
    for (const QString &path : paths) {
        if (!path.isEmpty() && isAudioFile(path))
            kept.append(path);
    }
    return kept;
}

// Everything is checked before the first change, so a call without audio files leaves the running
// queue and its error alone.
void MusicPlayer::playFiles(const QStringList &paths, qint64 start)
{
    const QStringList kept = audioPaths(paths);
    if (kept.isEmpty())
        return;
    setPlaybackError(std::nullopt);
    // A file that failed in an earlier queue gets a new try in this one.
    m_failedPaths.clear();
    if (!m_transientMute)
        m_engine->setMuted(false);
    renewFolderRequest();
    // The start counts within the kept files. With three of them, 7 becomes 2 and -1 becomes 0.
    const qint64 first = std::clamp<qint64>(start, 0, kept.size() - 1);
    // Shuffle and repeat survive a new queue.
    setQueue(MusicQueue(kept, first, m_queue.shuffle, m_queue.repeatMode));
    loadEntry(first, true);
    registerRemoteCommands();
}

void MusicPlayer::loadEntry(qint64 index, bool autoplay)
{
    if (!m_queue.isValid(index))
        return;
    // A copy, not a reference: playbackFailed can replace the queue while the path is still in
    // use.
    const MusicQueueEntry entry = m_queue.entries.at(index);
    if (entry.path.isEmpty() || !isAudioFile(entry.path)) {
        // The entry is skipped before the engine sees it. playbackFailed may call loadEntry again
        // for the next one, with the same autoplay.
        playbackFailed(entry.path, autoplay);
        return;
    }
    const QUuid session = QUuid::createUuid();
    m_sessionID = session;
    // Engine reports are matched against this number, so from here on those of the previous item
    // are ignored.
    m_item = m_engine->setItem(entry.path);
    setLoadID(QUuid::createUuid());
    // A restart or replay requested for the previous track must not start this one.
    ++m_playIntent;
    m_trackCompleted = false;
    m_clock.setCurrentTime(0);
    m_clock.setDuration(0);
    // The track is shown at once from its path. The tags later complete this same placeholder,
    // whose id the callback compares.
    const Track placeholder = Track::placeholder(entry.id, entry.path);
    setCurrent(placeholder);
    addTimeObserver();

    // The tags are read on a worker; a result of an older load is dropped.
    QPointer<MusicPlayer> self(this);
    onFutureResult(this, QtConcurrent::run(&musicWorkers(), readTrackMetadata, entry.path),
                   [self, session, placeholder](const TrackMetadata &metadata) {
                       if (!self || self->m_sessionID != session || !self->m_current || self->m_current->id != placeholder.id)
                           return;
                       self->setCurrent(Track::completed(placeholder, metadata));
                       self->updateNowPlaying();
                       Q_EMIT self->metadataApplied();
                   });

    // Without a sound output the track is loaded but held paused, whatever autoplay asks for.
    if (autoplay && !m_engine->unavailableReason()) {
        m_engine->play();
        setIsPlaying(true);
    } else {
        m_engine->pause();
        setIsPlaying(false);
    }
    updateRemoteCommands();
    updateNowPlaying();
}

void MusicPlayer::itemStatusChanged(quint64 item)
{
    switch (m_engine->itemStatus()) {
    case AudioEngine::ItemStatus::readyToPlay:
        // Becoming ready is often when the duration is first known, and that decides whether the
        // desktop may seek.
        if (syncClock(m_engine->currentTime()))
            updateRemoteCommands();
        updateNowPlaying();
        break;
    case AudioEngine::ItemStatus::failed:
        if (m_current)
            playbackFailed(m_current->path, m_isPlaying);
        break;
    case AudioEngine::ItemStatus::unknown:
        break;
    }
    Q_UNUSED(item);
}

// --- The clock -----------------------------------------------------------------------------

bool MusicPlayer::syncClock(double seconds)
{
    // An unusable time leaves the last position standing. The result tells only whether the
    // duration changed, not the position: from 0 to 180 gives true, from 180 to 180.0004 gives
    // false because of the tolerance.
    if (std::isfinite(seconds) && seconds >= 0)
        m_clock.setCurrentTime(seconds);
    if (!m_engine->currentItem())
        return false;
    const double duration = m_engine->duration();
    if (std::isfinite(duration) && duration > 0 && std::abs(duration - m_clock.duration()) > 0.001) {
        m_clock.setDuration(duration);
        return true;
    }
    return false;
}

void MusicPlayer::clockTick()
{
    if (!m_current || !m_engine->currentItem())
        return;
    // An ordinary tick moves only the clock. The desktop is told again only when the duration
    // changed, not at every tick.
    if (syncClock(m_engine->currentTime())) {
        updateNowPlaying();
        updateRemoteCommands();
    }
}

void MusicPlayer::addTimeObserver()
{
    if (m_timeObserver)
        return;
    m_timeObserver = true;
    m_engine->setTicking(true);
}

void MusicPlayer::removeTimeObserver()
{
    m_timeObserver = false;
    m_engine->setTicking(false);
}

// --- Play, pause, seek ---------------------------------------------------------------------

void MusicPlayer::play()
{
    if (!m_engine->currentItem() || !m_current || m_engine->unavailableReason())
        return;
    setPlaybackError(std::nullopt);
    // Kept for the seek below: a pause, another play or a new load raises m_playIntent, and the
    // answer then no longer matches.
    const qint64 intent = ++m_playIntent;
    if (!m_trackCompleted) {
        m_engine->play();
        setIsPlaying(true);
        refresh();
        return;
    }
    // The queue ran out on this track: play it again from its start once the engine is there.
    const quint64 item = m_engine->currentItem();
    const QUuid trackID = m_current->id;
    QPointer<MusicPlayer> self(this);
    // m_isPlaying stays false until the seek has finished, and a failed seek leaves the track
    // completed, so play can be tried again.
    m_engine->seek(0, [self, item, trackID, intent](bool finished) {
        if (!finished || !self || self->m_engine->currentItem() != item || !self->m_current
            || self->m_current->id != trackID || self->m_playIntent != intent)
            return;
        self->m_trackCompleted = false;
        self->m_clock.setCurrentTime(0);
        self->m_engine->play();
        self->setIsPlaying(true);
        self->refresh();
    });
}

void MusicPlayer::pause()
{
    // Raised even when nothing is playing, since a restart may be waiting for its seek. Ordinary
    // seeks do not check the intent and still land while paused.
    ++m_playIntent;
    m_engine->pause();
    setIsPlaying(false);
    refresh();
}

void MusicPlayer::togglePlayPause()
{
    if (!m_current)
        return;
    if (m_isPlaying)
        pause();
    else
        play();
}

void MusicPlayer::seek(double seconds)
{
    if (!std::isfinite(seconds) || !m_current)
        return;
    const double duration = m_clock.duration();
    // With a duration of 200, 250 becomes 200 and -5 becomes 0. While the duration is unknown only
    // the lower bound holds.
    double target = std::max(seconds, 0.0);
    if (std::isfinite(duration) && duration > 0)
        target = std::min(target, duration);
    if (!m_engine->currentItem())
        return;
    const quint64 item = m_engine->currentItem();
    const QUuid trackID = m_current->id;
    const QUuid session = m_sessionID;
    QPointer<MusicPlayer> self(this);
    m_engine->seek(target, [self, item, trackID, session, target, duration](bool finished) {
        if (!finished || !self || self->m_sessionID != session || self->m_engine->currentItem() != item
            || !self->m_current || self->m_current->id != trackID)
            return;
        // The clock moves only now, to the requested target, so a seek that failed or was
        // overtaken by a new load leaves it alone.
        self->m_clock.setCurrentTime(target);
        // Seeking back into a finished track makes it resumable.
        if (self->m_trackCompleted && duration > 0 && duration > target)
            self->m_trackCompleted = false;
        self->updateNowPlaying();
    });
}

// --- End, failure, stop --------------------------------------------------------------------

void MusicPlayer::itemDidEnd(quint64 item)
{
    if (!m_current || item != m_engine->currentItem())
        return;
    if (m_queue.repeatMode == RepeatMode::one) {
        // The same item again from its start: its tags and artwork stay.
        const QUuid session = m_sessionID;
        // Captured without raising it: the replay continues the current play, and a pause during
        // the seek cancels it.
        const qint64 intent = m_playIntent;
        QPointer<MusicPlayer> self(this);
        m_engine->seek(0, [self, session, item, intent](bool finished) {
            if (!finished || !self || self->m_sessionID != session || self->m_engine->currentItem() != item
                || self->m_playIntent != intent)
                return;
            self->m_clock.setCurrentTime(0);
            self->m_engine->play();
            self->setIsPlaying(true);
            self->updateNowPlaying();
        });
        return;
    }
    if (const std::optional<qint64> next = m_queue.nextIndex(true, m_failedPaths)) {
        setQueueIndex(*next);
        // m_isPlaying has not been touched since the track ended, so the next entry carries on in
        // the same state.
        loadEntry(*next, m_isPlaying);
        return;
    }
    // The track stays loaded and current, which lets play restart it and seek move back into it.
    m_trackCompleted = true;
    setIsPlaying(false);
    const double duration = m_engine->duration();
    if (std::isfinite(duration))
        m_clock.setCurrentTime(duration);
    updateNowPlaying();
    updateRemoteCommands();
}

void MusicPlayer::playbackFailed(const QString &path, bool autoplay)
{
    // Recorded first: the path may refer into m_current, which the steps below replace. The set
    // also keeps the search for a next entry from coming back to this file.
    m_failedPaths.insert(path);
    if (!m_queue.index || m_queue.isEmpty()) {
        stop(false);
        setPlaybackError(QStringLiteral("Could not play this track."));
        return;
    }
    const std::optional<qint64> next = m_queue.nextIndex(true, m_failedPaths);
    // Landing on the same index, as a queue of one entry can when it repeats, would load the
    // failed track again, so that counts as having no next entry.
    if (next && next != m_queue.index) {
        setQueueIndex(*next);
        loadEntry(*next, autoplay);
        return;
    }
    // Stopping first means there is no current track any more when the error is announced.
    stop(false);
    setPlaybackError(QStringLiteral("Could not play any track in this queue."));
}

void MusicPlayer::stop(bool clearError)
{
    // Renewed before anything else, so tag results and seek answers still on their way find
    // another session and are dropped.
    m_sessionID = QUuid::createUuid();
    removeTimeObserver();
    m_engine->pause();
    m_engine->clearItem();
    m_item = 0;
    m_transientMute = false;
    m_engine->setMuted(false);
    // A default queue also drops shuffle and repeat, unlike playFiles, which carries them over.
    setQueue(MusicQueue());
    setCurrent(std::nullopt);
    setIsPlaying(false);
    m_trackCompleted = false;
    m_failedPaths.clear();
    m_clock.setCurrentTime(0);
    m_clock.setDuration(0);
    unregisterRemoteCommands();
    if (m_center)
        m_center->setNowPlaying(std::nullopt, NowPlayingState::stopped);
    if (clearError)
        setPlaybackError(std::nullopt);
}

void MusicPlayer::closePlayer()
{
    // stop does not touch the folder request, so it is renewed separately here.
    renewFolderRequest();
    stop(true);
}

void MusicPlayer::clearError()
{
    setPlaybackError(std::nullopt);
}
