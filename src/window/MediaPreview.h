#pragma once

#include "platform/Descriptor.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>

class QAudioOutput;
class QFile;
class QLabel;
class QMediaPlayer;
class QSlider;
class QToolButton;
class QVideoFrame;
class QVideoSink;

// The preview panel's player for one audio or video file: a still (a video's first frame,
// else the file's icon), Play/Pause, a position slider and the time. It never starts by
// itself: setItem only loads the file. Video frames are drawn here from a video sink, so no
// native video surface or graphics driver is needed.
//
// Sound goes out only when the computer has an output device (SoundOutput): without one a
// video plays silently, and an audio file shows its name and facts with Play disabled and
// the reason beside it.
//
// The player reads the descriptor that was opened and checked off the main thread
// (MediaSource), never the path: it opens no file itself. Main thread.
class MediaPreview : public QWidget
{
    Q_OBJECT

public:
    explicit MediaPreview(QWidget *parent = nullptr);
    ~MediaPreview() override;

    // Loads the file `media` (opened at `path` by MediaSources::open) paused at its start;
    // `still` stands until the first frame plays. `facts`
    // is the line of the file's kind and size, shown when an audio file cannot be played.
    void setItem(const QString &path, bool video, const QImage &still, const std::shared_ptr<Descriptor> &media,
                 const QString &facts = {});
    // Stops and lets go of the file.
    void clear();
    void togglePlay();

    QString path() const { return m_path; }
    bool isPlaying() const;
    QMediaPlayer *player() const { return m_player; }
    QToolButton *playButton() const { return m_play; }
    // "0:03 / 0:05": where playback is and how long the file plays.
    QString timeText() const;
    // Why Play is disabled; empty while the item can play.
    QString unavailableReason() const { return m_unavailable; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void frameArrived(const QVideoFrame &frame);
    void updateControls();
    void releaseSource();
    // Attaches a sound output when a device exists, detaches it when none does; returns the
    // reason when there is none.
    std::optional<QString> routeSound();

    QString m_path;
    bool m_video = false;
    QImage m_picture;
    std::unique_ptr<QFile> m_device; // what the player reads: the file of `m_path`
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_output = nullptr;
    QVideoSink *m_sink = nullptr;
    QToolButton *m_play = nullptr;
    QSlider *m_position = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_facts = nullptr;
    QLabel *m_reason = nullptr;
    QString m_unavailable;
    // How long the file plays as its properties say: the time shown while the player,
    // without a sound device or before it has loaded, knows none.
    std::optional<qint64> m_fileDuration;
    int m_durationGeneration = 0;
};
