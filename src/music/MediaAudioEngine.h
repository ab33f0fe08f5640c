#pragma once

#include "music/AudioEngine.h"

#include <QPointer>
#include <QTimer>

class QAudioOutput;
class QMediaDevices;
class QMediaPlayer;

// The music player's sound through QtMultimedia (the FFmpeg backend, MediaBackend). The
// QMediaPlayer is made with the first item, so a Velto that never plays music never starts
// the media stack. A sound output is attached only while a device exists (SoundOutput); the
// check runs at every item and whenever the desktop's devices change. Without a device the
// item still opens (its length and status are known) but play() does nothing.
//
// QMediaPlayer reports carry no item, so this engine pins each report on the item current
// when it arrives, and drops an end that arrives before the new item was ready (a report of
// the one it replaced). Opening a file happens inside setItem, on the calling thread, as
// QMediaPlayer does it. Main thread.
class MediaAudioEngine final : public AudioEngine
{
    Q_OBJECT

public:
    explicit MediaAudioEngine(QObject *parent = nullptr);
    ~MediaAudioEngine() override;

    quint64 setItem(const QString &path) override;
    void clearItem() override;
    quint64 currentItem() const override { return m_item; }
    ItemStatus itemStatus() const override { return m_status; }
    void play() override;
    void pause() override;
    TimeControl timeControl() const override;
    double rate() const override;
    void setVolume(double volume) override;
    bool isMuted() const override { return m_muted; }
    void setMuted(bool muted) override;
    double currentTime() const override;
    double duration() const override;
    void seek(double seconds, std::function<void(bool finished)> done) override;
    void setTicking(bool on) override;
    std::optional<QString> unavailableReason() const override { return m_unavailable; }

private:
    void ensurePlayer();
    // Attaches or detaches the sound output for the devices there are now.
    void routeSound();
    void statusChanged(int status);
    void errorOccurred(int error);
    void updateTicker();
    void supersedeSeek();

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    QMediaDevices *m_devices = nullptr;
    quint64 m_item = 0;
    quint64 m_lastItem = 0;
    ItemStatus m_status = ItemStatus::unknown;
    double m_volume = 1.0;
    bool m_muted = false;
    bool m_ticking = false;
    std::optional<QString> m_unavailable;
    QTimer m_ticker;
    quint64 m_seekTicket = 0;
    std::function<void(bool)> m_pendingSeek;
};
