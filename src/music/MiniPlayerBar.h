#pragma once

#include <QPointer>
#include <QWidget>

class MusicPlayer;
class PlaybackScrubber;
class QLabel;
class QSlider;
class QToolButton;
class QueuePopover;

// The player's face in every browser window: a strip at the bottom with the current track
// (artwork, title, artist), the transport buttons (shuffle, previous, play/pause, next,
// repeat), the scrubber, the volume (mute and a slider, only while the bar is at least 760
// wide), the queue button and the close button. Without a track but with an error it is a
// thin row with the error and a dismiss button; with neither it is hidden.
//
// It holds no playback logic: every control reads the shared player and calls it. Each
// button's tooltip is also its accessible name and says what a press does ("Turn off
// shuffle", "Turn on repeat all"). Without a sound output device, Play is disabled with the
// reason as its tooltip and beside the scrubber.
// Main thread.
class MiniPlayerBar : public QWidget
{
    Q_OBJECT

public:
    static constexpr int barHeight = 46;
    static constexpr int errorHeight = 34;
    static constexpr int volumeMinimumWidth = 760;

    explicit MiniPlayerBar(MusicPlayer &player, QWidget *parent = nullptr);
    ~MiniPlayerBar() override;

    enum class Form { hidden, track, error };
    Form form() const { return m_form; }

    PlaybackScrubber *scrubber() const { return m_scrubber; }
    QToolButton *shuffleButton() const { return m_shuffle; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *playButton() const { return m_play; }
    QToolButton *nextButton() const { return m_next; }
    QToolButton *repeatButton() const { return m_repeat; }
    QToolButton *muteButton() const { return m_mute; }
    QSlider *volumeSlider() const { return m_volume; }
    QToolButton *queueButton() const { return m_queue; }
    QToolButton *closeButton() const { return m_close; }
    QToolButton *dismissButton() const { return m_dismiss; }
    QString titleText() const;
    QString artistText() const;
    QString errorText() const;
    QString soundNote() const;
    // The queue list while it is open; null otherwise.
    QueuePopover *queuePopover() const;
    // Opens the queue list above the queue button, or closes it.
    void toggleQueue();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateForm();
    void updateTrack();
    void updateTransport();
    void updateVolume();
    void updateVolumeVisibility();

    QPointer<MusicPlayer> m_player;
    Form m_form = Form::hidden;
    QWidget *m_trackRow = nullptr;
    QWidget *m_errorRow = nullptr;

    QLabel *m_artwork = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_artist = nullptr;
    QToolButton *m_shuffle = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_play = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_repeat = nullptr;
    PlaybackScrubber *m_scrubber = nullptr;
    QLabel *m_soundNote = nullptr;
    QWidget *m_volumeGroup = nullptr;
    QToolButton *m_mute = nullptr;
    QSlider *m_volume = nullptr;
    QToolButton *m_queue = nullptr;
    QToolButton *m_close = nullptr;

    QLabel *m_errorIcon = nullptr;
    QLabel *m_error = nullptr;
    QToolButton *m_dismiss = nullptr;

    QPointer<QueuePopover> m_popover;
};

// The speaker for a volume: 0 or less "audio-volume-muted"; below 0.34 "audio-volume-low";
// below 0.67 "audio-volume-medium"; else "audio-volume-high".
QString speakerSymbol(double volume);
