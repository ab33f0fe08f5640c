#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class MusicPlayer;
class QLabel;
class QSlider;

// "m:ss" of a number of seconds: minutes without an hours field (75:03), seconds in two
// digits; a negative, infinite or not-a-number value, or one beyond 64 bits, reads "0:00".
QString formatTime(double seconds);

// The position of the current track: elapsed time, a slider and the remaining time. It reads
// the player's clock, which ticks apart from the player, so the ticks redraw only this row.
//
// A click or key on the slider seeks at once; a drag shows its own value and seeks when let
// go, and only when the track that was current when the drag began still is (the player's
// loadID): a drag that outlives its track is abandoned and its release does nothing.
// Without a usable duration the slider is disabled and both times read "0:00".
// Main thread.
class PlaybackScrubber : public QWidget
{
    Q_OBJECT

public:
    explicit PlaybackScrubber(MusicPlayer &player, QWidget *parent = nullptr);

    // The duration when finite and above 0, else 0.
    double duration() const;
    // The drag's value while dragging, else the clock's time clamped to 0 … duration.
    double position() const;
    bool isEditing() const { return m_editing; }

    QSlider *slider() const { return m_slider; }
    QString elapsedText() const;
    QString remainingText() const;

    // What a drag does, for keys and tests as for the mouse: begin at the shown position,
    // move to `seconds`, end (seeks when the same track is still loaded).
    void beginDrag();
    void dragTo(double seconds);
    void endDrag();

private:
    void follow();
    void loadChanged();
    void sliderAction(int action);

    QPointer<MusicPlayer> m_player;
    QLabel *m_elapsed = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_remaining = nullptr;
    bool m_editing = false;
    double m_dragValue = 0;
    std::optional<QUuid> m_editingLoadID;
};
