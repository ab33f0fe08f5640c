/*
 * Shows a still picture or video frames above a play button, a position slider and a time text,
 * all driven by one QMediaPlayer. setItem() drops the previous source, checks the sound output,
 * asks for an audio file's duration in the background and loads the new source without starting
 * it. Player signals lead to updateControls(), and video frames reach paintEvent() through
 * m_picture. m_unavailable links the parts: while it holds a reason, nothing is loaded, the
 * controls are disabled and the name and reason are shown.
 */
#include "window/MediaPreview.h"

#include "core/DiskPool.h"
#include "core/FutureResult.h"
#include "core/IconCache.h"
#include "music/Track.h"
#include "platform/IconTheme.h"
#include "platform/MediaBackend.h"
#include "platform/Paths.h"
#include "platform/SoundOutput.h"
#include "widgets/PlainLabel.h"
#include "widgets/PlainToolTip.h"

#include <QAudioOutput>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtConcurrent>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Negative times count as zero, and minutes are not split into hours: 125000 ms gives 2:05 and
// 3725000 ms gives 62:05.
QString clockText(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

MediaPreview::MediaPreview(QWidget *parent)
    : QWidget(parent)
{
    // Comes before the player is made, since Qt Multimedia settles on its backend at first use.
    MediaBackend::choose();
    m_player = new QMediaPlayer(this);
    // The sound output is attached per item, once a device is known to exist.
    m_sink = new QVideoSink(this);
    m_player->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &MediaPreview::frameArrived);

    m_play = new QToolButton;
    m_play->setAutoRaise(true);
    m_play->setFocusPolicy(Qt::NoFocus);
    m_position = new QSlider(Qt::Horizontal);
    m_position->setFocusPolicy(Qt::NoFocus);
    m_time = new PlainLabel;
    m_name = new PlainLabel;
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);
    m_facts = new PlainLabel;
    m_reason = new PlainLabel;
    m_reason->setWordWrap(true);
    m_reason->setForegroundRole(QPalette::PlaceholderText);
    for (QLabel *label : {m_name, m_facts, m_reason}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->hide();
    }
    connect(m_play, &QToolButton::clicked, this, &MediaPreview::togglePlay);
    // sliderMoved comes only from dragging, not from setValue(), so the updates made in
    // updateControls() do not seek the player.
    connect(m_position, &QSlider::sliderMoved, m_player, [this](int ms) { m_player->setPosition(ms); });
    connect(m_player, &QMediaPlayer::durationChanged, this, &MediaPreview::updateControls);
    connect(m_player, &QMediaPlayer::positionChanged, this, &MediaPreview::updateControls);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &MediaPreview::updateControls);

    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(12, 6, 12, 10);
    controls->addWidget(m_play);
    controls->addWidget(m_position, 1);
    controls->addWidget(m_time);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(m_name);
    layout->addWidget(m_facts);
    layout->addLayout(controls);
    layout->addWidget(m_reason);
    updateControls();
}

MediaPreview::~MediaPreview()
{
    m_player->stop();
}

void MediaPreview::setItem(const QString &path, bool video, const QImage &still, const std::shared_ptr<Descriptor> &media,
                           const QString &facts)
{
    m_player->stop();
    releaseSource();
    m_path = path;
    m_video = video;
    m_picture = still;
    if (m_picture.isNull())
        m_picture = IconCache::shared().icon(path).pixmap(128, 128).toImage();
    const std::optional<QString> silent = routeSound();
    // A video plays without sound; an audio file has nothing to play without a device.
    m_unavailable = !video && silent ? *silent : QString();
    const bool unavailable = !m_unavailable.isEmpty();
    m_fileDuration.reset();
    // Raised for videos too, so that a duration still being read for an earlier audio file is
    // dropped when it arrives, rather than shown for the new item.
    const int generation = ++m_durationGeneration;
    if (!video) {
        onFutureResult(this, QtConcurrent::run(diskQuestionPool(), [path] { return readAudioDuration(path); }),
                       [this, generation](const std::optional<qint64> &duration) {
                           if (generation != m_durationGeneration)
                               return;
                           m_fileDuration = duration;
                           updateControls();
                       });
    }
    m_name->setText(itemName(path));
    m_facts->setText(facts);
    m_reason->setText(m_unavailable);
    m_name->setVisible(unavailable);
    m_facts->setVisible(unavailable && !facts.isEmpty());
    m_reason->setVisible(unavailable);
    // Loading only: the person starts it. A copy of the descriptor, so the player's reads
    // never depend on who else holds the original.
    const int fd = !unavailable && media && media->isOpen() ? ::fcntl(media->get(), F_DUPFD_CLOEXEC, 0) : -1;
    auto device = std::make_unique<QFile>();
    // Once opened, the QFile owns the copied descriptor and closes it; if opening fails, the
    // branch below closes it. With no descriptor the player stays without a source, and the
    // picture still shows.
    if (fd >= 0 && device->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        m_device = std::move(device);
        m_player->setSourceDevice(m_device.get());
    } else if (fd >= 0) {
        ::close(fd);
    }
    updateControls();
    update();
}

// Checked again for each item, so a device that came or went since the last one is noticed. The
// output is made once and reused; when sound is unavailable it is detached from the player before
// it is deleted.
std::optional<QString> MediaPreview::routeSound()
{
    std::optional<QString> reason = SoundOutput::unavailableReason();
    if (reason) {
        if (m_output) {
            m_player->setAudioOutput(nullptr);
            delete m_output;
            m_output = nullptr;
        }
        return reason;
    }
    if (!m_output) {
        m_output = new QAudioOutput(this);
        m_player->setAudioOutput(m_output);
    }
    return std::nullopt;
}

void MediaPreview::clear()
{
    m_player->stop();
    releaseSource();
    m_path.clear();
    m_picture = QImage();
    m_unavailable.clear();
    m_fileDuration.reset();
    // Makes a duration answer still under way stale, so it cannot fill in the cleared preview.
    ++m_durationGeneration;
    for (QLabel *label : {m_name, m_facts, m_reason})
        label->hide();
    updateControls();
    update();
}

void MediaPreview::releaseSource()
{
    // The player lets go of the device before it is closed.
    m_player->setSource(QUrl());
    m_device.reset();
}

void MediaPreview::togglePlay()
{
    // After clear() the button is still enabled, because no reason is set; the empty path is what
    // makes a click do nothing then.
    if (m_path.isEmpty() || !m_unavailable.isEmpty())
        return;
    if (isPlaying())
        m_player->pause();
    else
        m_player->play();
}

bool MediaPreview::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

void MediaPreview::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Above the controls, or above the name when the facts are shown.
    const int bottom = (m_name->isVisible() ? m_name->geometry().top() : m_play->geometry().top()) - 12;
    // QRect includes both corner points, so width() - 13 leaves a 12 pixel right margin: at width
    // 400 the area spans 12 to 387. The max keeps the area from turning inside out when the widget
    // is very low.
    const QRect area(QPoint(12, 12), QPoint(width() - 13, std::max(12, bottom)));
    // Image pixels become logical units: 1000 pixels take 500 units at a ratio of 2.
    QSizeF size = QSizeF(m_picture.size()) / devicePixelRatioF();
    // Video is fitted to the area in both directions, while any other picture is only shrunk, so a
    // small icon is not blown up.
    if (m_video || size.width() > area.width() || size.height() > area.height())
        size.scale(area.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), size);
    target.moveCenter(QRectF(area).center());
    painter.drawImage(target, m_picture);
}

void MediaPreview::frameArrived(const QVideoFrame &frame)
{
    // Frames are ignored for audio items, which keep their still. An invalid frame leaves the last
    // picture in place.
    if (!m_video || !frame.isValid())
        return;
    m_picture = frame.toImage();
    update();
}

QString MediaPreview::timeText() const
{
    return m_time->text();
}

void MediaPreview::updateControls()
{
    const bool playing = isPlaying();
    m_play->setIcon(IconTheme::icon(playing ? QStringList{QStringLiteral("media-playback-pause-symbolic"), QStringLiteral("media-playback-pause")}
                                            : QStringList{QStringLiteral("media-playback-start-symbolic"), QStringLiteral("media-playback-start")}));
    m_play->setEnabled(m_unavailable.isEmpty());
    m_play->setToolTip(plainToolTip(!m_unavailable.isEmpty() ? m_unavailable : playing ? QStringLiteral("Pause") : QStringLiteral("Play")));
    m_position->setEnabled(m_unavailable.isEmpty());
    // The player's own duration wins once it is positive; until then the one read from the file is
    // used, or 0 if there is none.
    const qint64 duration = m_player->duration() > 0 ? m_player->duration() : m_fileDuration.value_or(0);
    // QSlider works in int, so 64-bit milliseconds are capped at INT_MAX, about 24 days.
    m_position->setRange(0, int(std::min<qint64>(duration, INT_MAX)));
    // Playback must not pull the handle away while the person is dragging it.
    if (!m_position->isSliderDown())
        m_position->setValue(int(std::min<qint64>(m_player->position(), INT_MAX)));
    m_time->setText(clockText(m_player->position()) + QStringLiteral(" / ") + clockText(duration));
}
