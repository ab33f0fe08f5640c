#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <optional>

// What the desktop shows of the track being played (its media controls, the lock screen) and
// the commands it sends back (media keys, other programs steering the player). The music
// player publishes through this interface; MprisService serves it on the session bus, and
// tests record it.

// The desktop's idea of the player's state.
enum class NowPlayingState { playing, paused, stopped };

struct NowPlayingInfo
{
    QString trackID;                // stable for one track (one queue entry's load)
    QString path;                   // the file
    QString title;
    QString artist;
    QString album;
    double elapsed = 0;             // seconds into the track when published
    double rate = 0;                // 1 while playing, 0 otherwise; the desktop extrapolates
    std::optional<double> duration; // seconds; none until the file reports one
    QImage artwork;                 // null: none

    friend bool operator==(const NowPlayingInfo &, const NowPlayingInfo &) = default;
};

enum class RemoteCommand { play, pause, togglePlayPause, nextTrack, previousTrack, changePlaybackPosition };

enum class RemoteCommandStatus { success, commandFailed };

class NowPlayingCenter
{
public:
    // Runs one command; `position` is the target in seconds for changePlaybackPosition
    // (ignored by the others). Called on the main thread.
    using Handler = std::function<RemoteCommandStatus(double position)>;

    virtual ~NowPlayingCenter() = default;

    // The track, position and state shown; none (with `stopped`) when nothing is loaded.
    virtual void setNowPlaying(const std::optional<NowPlayingInfo> &info, NowPlayingState state) = 0;
    // Attaches a handler to a command; returns its target number (never 0), for removal.
    virtual int addTarget(RemoteCommand command, Handler handler) = 0;
    virtual void removeTarget(RemoteCommand command, int target) = 0;
    // Whether the desktop offers the command (a disabled one may still arrive: its handler
    // decides).
    virtual void setCommandEnabled(RemoteCommand command, bool enabled) = 0;
};
