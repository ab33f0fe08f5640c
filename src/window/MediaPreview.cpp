#include "window/MediaPreview.h"

#include "core/IconCache.h"
#include "platform/IconTheme.h"
#include "platform/MediaBackend.h"

#include <QAudioOutput>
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

namespace {

QString clockText(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

MediaPreview::MediaPreview(QWidget *parent)
    : QWidget(parent)
{
    MediaBackend::choose();
    m_player = new QMediaPlayer(this);
    m_output = new QAudioOutput(this);
    m_sink = new QVideoSink(this);
    m_player->setAudioOutput(m_output);
    m_player->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &MediaPreview::frameArrived);

    m_play = new QToolButton;
    m_play->setAutoRaise(true);
    m_play->setFocusPolicy(Qt::NoFocus);
    m_position = new QSlider(Qt::Horizontal);
    m_position->setFocusPolicy(Qt::NoFocus);
    m_time = new QLabel;
    connect(m_play, &QToolButton::clicked, this, &MediaPreview::togglePlay);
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
    layout->addLayout(controls);
    updateControls();
}

MediaPreview::~MediaPreview()
{
    m_player->stop();
}

void MediaPreview::setItem(const QString &path, bool video, const QImage &still)
{
    m_player->stop();
    m_path = path;
    m_video = video;
    m_picture = still;
    if (m_picture.isNull())
        m_picture = IconCache::shared().icon(path).pixmap(128, 128).toImage();
    // Loading only: the person starts it.
    m_player->setSource(QUrl::fromLocalFile(path));
    updateControls();
    update();
}

void MediaPreview::clear()
{
    m_player->stop();
    m_player->setSource(QUrl());
    m_path.clear();
    m_picture = QImage();
    update();
}

void MediaPreview::togglePlay()
{
    if (m_path.isEmpty())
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
    const QRect area = rect().adjusted(12, 12, -12, -(12 + m_play->sizeHint().height() + 16));
    QSizeF size = QSizeF(m_picture.size()) / devicePixelRatioF();
    if (m_video || size.width() > area.width() || size.height() > area.height())
        size.scale(area.size(), Qt::KeepAspectRatio);
    QRectF target(QPointF(), size);
    target.moveCenter(QRectF(area).center());
    painter.drawImage(target, m_picture);
}

void MediaPreview::frameArrived(const QVideoFrame &frame)
{
    if (!m_video || !frame.isValid())
        return;
    m_picture = frame.toImage();
    update();
}

void MediaPreview::updateControls()
{
    const bool playing = isPlaying();
    m_play->setIcon(IconTheme::icon(playing ? QStringList{QStringLiteral("media-playback-pause-symbolic"), QStringLiteral("media-playback-pause")}
                                            : QStringList{QStringLiteral("media-playback-start-symbolic"), QStringLiteral("media-playback-start")}));
    m_play->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    const qint64 duration = m_player->duration();
    m_position->setRange(0, int(std::min<qint64>(duration, INT_MAX)));
    if (!m_position->isSliderDown())
        m_position->setValue(int(std::min<qint64>(m_player->position(), INT_MAX)));
    m_time->setText(clockText(m_player->position()) + QStringLiteral(" / ") + clockText(duration));
}
