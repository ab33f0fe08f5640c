#pragma once

#include "music/AudioEngine.h"
#include "music/MusicQueue.h"
#include "music/PlaybackClock.h"
#include "music/Track.h"
#include "platform/NowPlaying.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <memory>
#include <optional>

class Settings;

// The built-in music player: one for the process (shared()), on the main thread. It owns the
// audio engine, the play queue, the current track, the position (`clock`), the error shown in
// the mini player and the volume, and publishes the track to the desktop's media controls
// (setNowPlayingCenter). Requests (play this folder from this file, play these next, pause,
// seek) become queue changes and engine actions; the player advances when a track ends or
// fails, and drops every late answer of a track, seek or request that has been replaced.
//
// Late answers are dropped by identities rather than one counter:
//   sessionID        new at every load and stop; checked by seek completions, the repeat-one
//                    replay and the tag result
//   playIntent       raised by every load, play and pause; checked by the restart after the
//                    queue ran out and the repeat-one replay
//   folderRequestID  new at every folder request, new queue, removal of the last row, close
//                    and Clear Queue; checked by the folder expansion's result
//   loadID           new at every load; the scrubber drops a drag that began on another load
//   remoteRegistration  the desktop's command handlers carry the one they were made with
//   the engine item  every report names its item, which must still be the current one
//   the track id     seek completions, the restart and the tag result check it
//
// States: idle (no current track), playing, paused, completed (the queue ran out on the
// current track: not playing, `trackCompleted`). Stop returns to idle and resets repeat and
// shuffle; a new queue keeps them.
//
// Without a sound output device (AudioEngine::unavailableReason) tracks still load and the
// queue can be stepped and edited, but nothing plays: isPlaying stays false.
//
// Threads: everything here runs on the main thread. A folder's expansion and a file's tags
// are read on workers and handed back with the identities above.
class MusicPlayer : public QObject
{
    Q_OBJECT

public:
    // The process's player: the QtMultimedia engine and the user's settings. Made on first use.
    static MusicPlayer &shared();

    MusicPlayer(std::unique_ptr<AudioEngine> engine, Settings &settings, QObject *parent = nullptr);
    ~MusicPlayer() override;

    // --- Observed state ---------------------------------------------------------------------
    const MusicQueue &queue() const { return m_queue; }
    const std::optional<Track> &current() const { return m_current; }
    bool isPlaying() const { return m_isPlaying; }
    const std::optional<QString> &playbackError() const { return m_playbackError; }
    QUuid loadID() const { return m_loadID; }
    // 0 … 1, stored in the setting "musicVolume" at every change (0.8 when absent).
    double volume() const { return m_volume; }
    void setVolume(double volume);
    PlaybackClock &clock() { return m_clock; }
    const PlaybackClock &clock() const { return m_clock; }
    // Why nothing can be heard on this computer; none when sound can play.
    std::optional<QString> soundUnavailable() const { return m_engine->unavailableReason(); }

    // --- Internal state that callers steer ----------------------------------------------------
    bool trackCompleted() const { return m_trackCompleted; }
    double lastAudibleVolume() const { return m_lastAudibleVolume; }
    bool transientMute() const { return m_transientMute; }
    const QSet<QString> &failedPaths() const { return m_failedPaths; }
    QUuid folderRequestID() const { return m_folderRequestID; }
    // A new folderRequestID: a folder still being read does not start a queue afterwards.
    void renewFolderRequest() { m_folderRequestID = QUuid::createUuid(); }
    AudioEngine &engine() { return *m_engine; }

    // --- Playback ----------------------------------------------------------------------------
    // A new queue of the audio files among `paths`, playing from `start` (clamped). Files that
    // are not audio are dropped; with none left nothing changes, not even the error.
    void playFiles(const QStringList &paths, qint64 start);
    // Resumes; after the queue ran out, plays the last track again from its start.
    void play();
    void pause();
    void togglePlayPause();
    // Moves within the current track (clamped to 0 … duration). The clock follows once the
    // engine reports the seek done.
    void seek(double seconds);
    void clearError();
    // Ends playback and empties the queue (repeat and shuffle back to off); with `clearError`
    // also clears the error.
    void stop(bool clearError);
    // The person's end of playback (the close button, Clear Queue): a folder still being read
    // is dropped, then stop clearing the error.
    void closePlayer();

    // --- Requests ----------------------------------------------------------------------------
    // Replaces the queue with the folder's audio files (read on a worker) and plays from
    // `start` (none: the first). A start file the folder's list lacks still plays, alone. A
    // folder without audio stops the player with "No playable audio in this folder.".
    void playFolder(const QString &folder, const std::optional<QString> &start);
    // The audio files among `paths` play right after the current track / at the end of the
    // queue; with nothing loaded they start a new queue.
    void playNext(const QStringList &paths);
    void addToQueue(const QStringList &paths);
    // Manual steps; a paused player stays paused. Previous restarts the track after 3 s.
    void next();
    void previous();
    // A current track exists and a manual next step would find an entry.
    bool hasNext() const;
    // Loads the entry at `position` (list order), keeping the playing or paused state.
    void playQueueEntry(qint64 position);
    // Removes queue rows; removing the playing one loads its successor, the last one stops.
    void removeFromQueue(const QList<qint64> &offsets);
    void moveInQueue(const QList<qint64> &offsets, qint64 destination);
    void setShuffle(bool on);
    // off → all → one → off.
    void cycleRepeat();
    // Volume 0, or back to the last audible volume.
    void toggleMute();
    // Keeps the engine muted for every new queue until stop (the launch option "VeltoPlay").
    void setTransientMute();

    // --- The desktop's media controls ------------------------------------------------------
    // Where the track is published and the commands come from; null: nowhere. Not owned.
    void setNowPlayingCenter(NowPlayingCenter *center);
    NowPlayingCenter *nowPlayingCenter() const { return m_center; }
    bool remoteCommandsRegistered() const { return m_remoteRegistration.has_value(); }
    // The handlers made now carry `token`; a handler whose token is no longer the current
    // registration answers commandFailed.
    RemoteCommandStatus performRemoteCommand(RemoteCommand command, const QUuid &token, double position);

Q_SIGNALS:
    // Every change of the queue and of the current track notifies; the rest only on change.
    void queueChanged();
    void currentChanged();
    void isPlayingChanged();
    void playbackErrorChanged();
    void loadIDChanged();
    void volumeChanged();
    // soundUnavailable() may have changed.
    void soundAvailabilityChanged();
    // A folder request ended: `applied` false when a newer request, a new queue or a stop had
    // replaced it, so its result was dropped.
    void folderRequestFinished(bool applied);
    // The tags of the current load arrived (after `current` was replaced).
    void metadataApplied();

private:
    // The one place where a track is put into the engine.
    void loadEntry(qint64 index, bool autoplay);
    void itemDidEnd(quint64 item);
    void playbackFailed(const QString &path, bool autoplay);
    bool syncClock(double seconds);
    void clockTick();
    void itemStatusChanged(quint64 item);
    void addTimeObserver();
    void removeTimeObserver();
    void setQueueIndex(qint64 index);
    void setQueue(const MusicQueue &queue);
    void setCurrent(const std::optional<Track> &track);
    void setIsPlaying(bool playing);
    void setPlaybackError(const std::optional<QString> &error);
    void setLoadID(const QUuid &id);
    // The player's own part of play: the engine's play when sound can play.
    void startEngine();
    void refresh();
    void enqueue(const QStringList &paths, void (MusicQueue::*operation)(const QStringList &));
    static QStringList audioPaths(const QStringList &paths);

    // Now Playing and the remote commands (MusicNowPlaying.cpp).
    void updateNowPlaying();
    void registerRemoteCommands();
    void updateRemoteCommands();
    void unregisterRemoteCommands();

    std::unique_ptr<AudioEngine> m_engine;
    Settings &m_settings;
    NowPlayingCenter *m_center = nullptr;

    MusicQueue m_queue;
    std::optional<Track> m_current;
    bool m_isPlaying = false;
    std::optional<QString> m_playbackError;
    QUuid m_loadID = QUuid::createUuid();
    double m_volume = 0.8;
    PlaybackClock m_clock;

    bool m_timeObserver = false;
    quint64 m_item = 0;
    QSet<QString> m_failedPaths;
    double m_lastAudibleVolume = 0.8;
    bool m_transientMute = false;
    bool m_trackCompleted = false;
    QUuid m_sessionID = QUuid::createUuid();
    QUuid m_folderRequestID = QUuid::createUuid();
    qint64 m_playIntent = 0;
    std::optional<QUuid> m_remoteRegistration;
    QList<QPair<RemoteCommand, int>> m_remoteTargets;
};
