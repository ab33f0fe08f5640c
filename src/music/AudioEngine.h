#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The one object that plays sound for the music player: one current item (a file), play,
// pause, volume, mute and exact seeks, and the reports the player acts on. MediaAudioEngine
// plays through QtMultimedia; tests drive a scripted one.
//
// Items are numbered: every setItem makes a new number (never 0), and every report names the
// item it is about, so the player drops a late report of an item it has replaced. Reports
// are delivered on the main thread, never from inside the call that caused them.
class AudioEngine : public QObject
{
    Q_OBJECT

public:
    enum class ItemStatus { unknown, readyToPlay, failed };
    enum class TimeControl { paused, waitingToPlay, playing };

    using QObject::QObject;
    ~AudioEngine() override = default;

    // Replaces the current item with one for the file at `path`, paused at its start.
    virtual quint64 setItem(const QString &path) = 0;
    // Leaves no current item.
    virtual void clearItem() = 0;
    // The current item's number; 0 for none.
    virtual quint64 currentItem() const = 0;
    virtual ItemStatus itemStatus() const = 0;

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual TimeControl timeControl() const = 0;
    // The speed while playing (1 for normal), 0 while paused.
    virtual double rate() const = 0;

    // 0 … 1.
    virtual void setVolume(double volume) = 0;
    virtual bool isMuted() const = 0;
    virtual void setMuted(bool muted) = 0;

    // Seconds into the current item; NaN without one.
    virtual double currentTime() const = 0;
    // The current item's length in seconds; NaN or 0 while unknown.
    virtual double duration() const = 0;
    // Moves to `seconds` exactly. `done` is called once, later: true when the seek was carried
    // out, false when another seek, item or clearItem superseded it.
    virtual void seek(double seconds, std::function<void(bool finished)> done) = 0;

    // While on, `tick` is emitted about every half second of playback and when playing starts
    // or stops.
    virtual void setTicking(bool on) = 0;

    // Why nothing can be heard (no sound output device); none when sound can play. While
    // there is a reason, play() does nothing.
    virtual std::optional<QString> unavailableReason() const = 0;

Q_SIGNALS:
    // The item's status changed (ready to play, or failed to open).
    void itemStatusChanged(quint64 item);
    // The item played to its end.
    void itemEnded(quint64 item);
    // The item stopped with an error after it had been ready.
    void itemFailed(quint64 item);
    // timeControl() or rate() changed.
    void timeControlChanged();
    void tick();
    // unavailableReason() may have changed.
    void availabilityChanged();
};
