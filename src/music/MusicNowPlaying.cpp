// The player's side of the desktop's media controls: what it publishes of the current track,
// and the six commands it answers while a queue is registered.

#include "music/MusicPlayer.h"

#include <QPointer>

#include <cmath>

namespace {

// Each command listed here gets a handler in registerRemoteCommands and is answered by a case in
// performRemoteCommand. One added without a case there would answer commandFailed.
constexpr RemoteCommand registeredCommands[] = {
    RemoteCommand::play,          RemoteCommand::pause,         RemoteCommand::togglePlayPause,
    RemoteCommand::nextTrack,     RemoteCommand::previousTrack, RemoteCommand::changePlaybackPosition,
};

} // namespace

void MusicPlayer::setNowPlayingCenter(NowPlayingCenter *center)
{
    if (center == m_center)
        return;
    // Read before unregistering, which resets the registration. The old targets must go while
    // m_center still points at the center that issued them, because the target numbers mean
    // nothing to another one.
    const bool wasRegistered = remoteCommandsRegistered();
    unregisterRemoteCommands();
    m_center = center;
    if (wasRegistered)
        registerRemoteCommands();
    updateNowPlaying();
}

void MusicPlayer::updateNowPlaying()
{
    if (!m_center)
        return;
    if (!m_current) {
        // Without a track the desktop gets no info at all, rather than the fields of the last one.
        m_center->setNowPlaying(std::nullopt, NowPlayingState::stopped);
        return;
    }
    // The state follows the engine, not m_isPlaying. An engine that is neither paused nor playing
    // is published as playing with rate 0, so the desktop shows an active track whose position
    // stands still.
    const AudioEngine::TimeControl control = m_engine->timeControl();
    NowPlayingInfo info;
    info.trackID = m_current->id.toString(QUuid::Id128);
    info.path = m_current->path;
    info.title = m_current->title;
    info.artist = m_current->artist;
    info.album = m_current->album;
    info.rate = control == AudioEngine::TimeControl::playing ? m_engine->rate() : 0.0;
    const double now = m_engine->currentTime();
    // The engine's own time is the fresher one; when it is not finite or is negative, the clock's
    // last accepted position stands in.
    info.elapsed = std::isfinite(now) && now >= 0 ? now : m_clock.currentTime();
    // The clock's duration is 0 from a load until the engine reports a usable one; until then the
    // field stays unset instead of saying 0.
    const double duration = m_clock.duration();
    if (std::isfinite(duration) && duration > 0)
        info.duration = duration;
    // One image per track, shared: every refresh hands the desktop the same picture.
    info.artwork = m_current->artwork;
    const NowPlayingState state = control == AudioEngine::TimeControl::paused ? NowPlayingState::paused
                                                                              : NowPlayingState::playing;
    m_center->setNowPlaying(info, state);
}

void MusicPlayer::registerRemoteCommands()
{
    // A further queue keeps the token and handlers of the running registration, and only the
    // enabled states are brought up to date.
    if (m_remoteRegistration) {
        updateRemoteCommands();
        return;
    }
    const QUuid token = QUuid::createUuid();
    // Set even without a center, so that a center given later finds remoteCommandsRegistered()
    // true and gets its handlers then.
    m_remoteRegistration = token;
    if (m_center) {
        QPointer<MusicPlayer> self(this);
        for (RemoteCommand command : registeredCommands) {
            // The handler holds the token by value and the player by QPointer, so a call that
            // comes after a stop or after the player's end is refused instead of acting.
            const int target = m_center->addTarget(command, [self, command, token](double position) {
                if (!self)
                    return RemoteCommandStatus::commandFailed;
                return self->performRemoteCommand(command, token, position);
            });
            m_remoteTargets.append({command, target});
        }
    }
    updateRemoteCommands();
}

void MusicPlayer::updateRemoteCommands()
{
    if (!m_remoteRegistration || !m_center)
        return;
    // Play stays offered without a sound output (desktop clients take it for "a track is
    // there"); its handler then refuses.
    const bool has = m_current.has_value();
    const double duration = m_clock.duration();
    m_center->setCommandEnabled(RemoteCommand::play, has);
    m_center->setCommandEnabled(RemoteCommand::pause, has);
    m_center->setCommandEnabled(RemoteCommand::togglePlayPause, has);
    m_center->setCommandEnabled(RemoteCommand::nextTrack, hasNext());
    m_center->setCommandEnabled(RemoteCommand::previousTrack, has);
    // Seeking is offered only once the duration is known, so this has to run again whenever
    // syncClock reports a new one.
    m_center->setCommandEnabled(RemoteCommand::changePlaybackPosition, has && std::isfinite(duration) && duration > 0);
}

void MusicPlayer::unregisterRemoteCommands()
{
    if (m_center) {
        for (const auto &[command, target] : std::as_const(m_remoteTargets))
            m_center->removeTarget(command, target);
    }
    m_remoteTargets.clear();
    // Without a registration no token matches, so a handler that is still called is refused as
    // well.
    m_remoteRegistration.reset();
}

RemoteCommandStatus MusicPlayer::performRemoteCommand(RemoteCommand command, const QUuid &token, double position)
{
    // A handler of a registration that stop removed (or replaced) acts on nothing.
    if (m_remoteRegistration != token)
        return RemoteCommandStatus::commandFailed;
    const auto done = [](bool ok) { return ok ? RemoteCommandStatus::success : RemoteCommandStatus::commandFailed; };
    const bool audible = !m_engine->unavailableReason();
    switch (command) {
    case RemoteCommand::play:
        if (!m_current || !audible)
            return done(false);
        play();
        // Success means that the command was passed on. Playing may start later, as when a
        // finished track first seeks back to 0.
        return done(true);
    case RemoteCommand::pause:
        if (!m_current)
            return done(false);
        pause();
        return done(true);
    case RemoteCommand::togglePlayPause:
        // Only the half that would start playing needs a sound output; a playing track can be
        // paused without one.
        if (!m_current || (!m_isPlaying && !audible))
            return done(false);
        togglePlayPause();
        return done(true);
    case RemoteCommand::nextTrack:
        if (!hasNext())
            return done(false);
        next();
        return done(true);
    case RemoteCommand::previousTrack:
        if (!m_current)
            return done(false);
        previous();
        return done(true);
    case RemoteCommand::changePlaybackPosition: {
        const double duration = m_clock.duration();
        // Only a position that is not finite is refused here. One out of range is clamped by seek:
        // 500 in a track of 200 s goes to 200 and still answers success.
        if (!std::isfinite(position) || !m_current || !std::isfinite(duration) || duration <= 0)
            return done(false);
        seek(position);
        return done(true);
    }
    }
    return done(false);
}
