/*
 * Shows the music player as a slim bar with two interchangeable rows: the current track with its
 * controls, or the last playback error. Clicks go straight to the player, and the bar redraws
 * itself from the player's signals, so what it shows is read back from the player and not assumed
 * from the click. updateForm picks the row, height and visibility, while the other update methods
 * fill in the track, the transport buttons and the volume. The queue popover is a separate widget
 * that the bar creates on demand, closes when no track is current and deletes with itself.
 */
#include "music/MiniPlayerBar.h"

#include "music/MusicPlayer.h"
#include "widgets/SymbolIcon.h"
#include "music/PlaybackScrubber.h"
#include "music/QueuePopover.h"
#include "platform/IconTheme.h"
#include "widgets/MiddleElide.h"
#include "widgets/PlainLabel.h"
#include "widgets/PlainToolTip.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int artworkSide = 30;

// A button's symbol in `colour` when given (a mode that is on); else the theme's own picture,
// whose disabled form stays readable (Play without a sound output device).
void setSymbol(QToolButton *button, const QString &symbol, const QColor &colour = {})
{
    // With a colour the themed icon is left null on purpose, so the symbol is drawn in that colour
    // below. Without one, the drawn symbol is only the fallback, in the button's text colour.
    const QIcon themed = colour.isValid() ? QIcon() : IconTheme::icon({symbol + QStringLiteral("-symbolic"), symbol});
    const int side = button->iconSize().width();
    button->setIcon(!themed.isNull() ? themed : symbolIcon(symbol, side, colour.isValid() ? colour : button->palette().color(QPalette::ButtonText)));
}

QToolButton *barButton(const QString &symbol, int iconSide = 16)
{
    auto *button = new QToolButton;
    button->setAutoRaise(true);
    // A click on the bar leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(iconSide, iconSide));
    // Needs the icon size set above, since setSymbol draws at that size.
    setSymbol(button, symbol);
    button->setFixedSize(24, 24);
    return button;
}

void describe(QToolButton *button, const QString &text)
{
    button->setToolTip(plainToolTip(text));
    button->setAccessibleName(text);
}

// One line of text shortened at its end to the label's width.
class TailLabel final : public PlainLabel
{
public:
    using PlainLabel::PlainLabel;
    // No minimum width, so the layout may make the label narrower than its text; paintEvent then
    // shortens what is drawn.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // Shortened afresh at each paint for the present width. text() keeps the full string, which
    // titleText(), artistText() and errorText() return.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        painter.setFont(font());
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
        painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shown);
    }
};

// The cover, or a note on a faint rounded square; clipped to rounded corners.
QPixmap artworkPixmap(const QImage &artwork, const QPalette &palette, qreal ratio)
{
    // Allocated in device pixels but painted in logical ones: at a ratio of 2 it has 60 × 60
    // pixels, while the drawing below still works in a 30 × 30 square.
    QPixmap pixmap(QSize(artworkSide, artworkSide) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, artworkSide, artworkSide), 6, 6);
    painter.setClipPath(rounded);
    if (!artwork.isNull()) {
        // Scaled to fill, the overflow cut away.
        const QSizeF size = QSizeF(artwork.size()).scaled(artworkSide, artworkSide, Qt::KeepAspectRatioByExpanding);
        // A 600 × 300 cover is scaled to 60 × 30 and centred, so it runs from -15 to 45 across;
        // the clip path cuts 15 off each side.
        QRectF target(QPointF(), size);
        target.moveCenter(QPointF(artworkSide / 2.0, artworkSide / 2.0));
        painter.drawImage(target, artwork);
    } else {
        QColor faint = palette.color(QPalette::PlaceholderText);
        faint.setAlphaF(0.16);
        painter.fillPath(rounded, faint);
        // A 14-wide symbol starting at 8 leaves 8 on each side of the 30-wide square.
        paintSymbol(painter, QStringLiteral("audio-x-generic"), QRectF(8, 8, 14, 14), palette.color(QPalette::PlaceholderText));
    }
    return pixmap;
}

} // namespace

MiniPlayerBar::MiniPlayerBar(MusicPlayer &player, QWidget *parent)
    : QWidget(parent)
    , m_player(&player)
{
    // Without this the bar would not paint its own background, and the parent's would show
    // through.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    // --- The track row ---
    m_trackRow = new QWidget;
    m_trackRow->setFixedHeight(barHeight);
    m_artwork = new PlainLabel;
    m_artwork->setFixedSize(artworkSide, artworkSide);
    m_title = new TailLabel;
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_artist = new TailLabel;
    m_artist->setForegroundRole(QPalette::PlaceholderText);
    QFont small = m_artist->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    m_artist->setFont(small);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addStretch(1);
    texts->addWidget(m_title);
    texts->addWidget(m_artist);
    texts->addStretch(1);
    auto *trackGroup = new QWidget;
    // These limits bound the share that the row's stretch factors give the title and artist.
    trackGroup->setMinimumWidth(110);
    trackGroup->setMaximumWidth(240);
    trackGroup->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *trackLayout = new QHBoxLayout(trackGroup);
    trackLayout->setContentsMargins(0, 0, 0, 0);
    trackLayout->setSpacing(8);
    trackLayout->addWidget(m_artwork);
    trackLayout->addLayout(texts, 1);

    m_shuffle = barButton(QStringLiteral("media-playlist-shuffle"));
    m_previous = barButton(QStringLiteral("media-skip-backward"));
    m_play = barButton(QStringLiteral("media-playback-start"), 15);
    m_next = barButton(QStringLiteral("media-skip-forward"));
    m_repeat = barButton(QStringLiteral("media-playlist-repeat"));
    describe(m_previous, QStringLiteral("Previous track"));
    describe(m_next, QStringLiteral("Next track"));
    auto *transport = new QHBoxLayout;
    transport->setSpacing(2);
    for (QToolButton *button : {m_shuffle, m_previous, m_play, m_next, m_repeat})
        transport->addWidget(button);
    m_scrubber = new PlaybackScrubber(player);
    m_scrubber->setMinimumWidth(120);
    m_scrubber->setMaximumWidth(360);
    // The reason there is no sound: cut in the middle, and given room before the scrubber.
    m_soundNote = new MiddleElidedLabel;
    m_soundNote->setForegroundRole(QPalette::PlaceholderText);
    m_soundNote->setFont(small);
    m_soundNote->hide();
    auto *centre = new QHBoxLayout;
    centre->setSpacing(4);
    centre->addLayout(transport);
    // While the note is hidden the scrubber has the spare room to itself, up to its maximum of
    // 360. When it shows, the two share that room 1 to 3, though the scrubber keeps at least 120.
    centre->addWidget(m_scrubber, 1);
    centre->addWidget(m_soundNote, 3);

    m_mute = barButton(QStringLiteral("audio-volume-high"));
    m_volume = new QSlider(Qt::Horizontal);
    m_volume->setFixedWidth(80);
    // A QSlider holds whole numbers, so the volume is kept in thousandths: 0.5 is 500.
    // updateVolume and the valueChanged handler must use the same scale.
    m_volume->setRange(0, 1000);
    m_volume->setFocusPolicy(Qt::NoFocus);
    m_volume->setAccessibleName(QStringLiteral("Volume"));
    m_volume->setAttribute(Qt::WA_MacMiniSize);
    m_volumeGroup = new QWidget;
    auto *volumeLayout = new QHBoxLayout(m_volumeGroup);
    volumeLayout->setContentsMargins(0, 0, 0, 0);
    volumeLayout->setSpacing(5);
    volumeLayout->addWidget(m_mute);
    volumeLayout->addWidget(m_volume);
    m_queue = barButton(QStringLiteral("view-list-bullet"));
    describe(m_queue, QStringLiteral("Show queue"));
    m_close = barButton(QStringLiteral("window-close"));
    describe(m_close, QStringLiteral("Close player"));
    auto *right = new QHBoxLayout;
    right->setSpacing(6);
    right->addWidget(m_volumeGroup);
    right->addWidget(m_queue);
    right->addWidget(m_close);

    auto *row = new QHBoxLayout(m_trackRow);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(10);
    // The wide middle grows far faster than the track texts, 1000 to 190. The right-hand group has
    // no stretch and keeps its preferred width.
    row->addWidget(trackGroup, 190);
    row->addLayout(centre, 1000);
    row->addLayout(right);

    // --- The error row ---
    m_errorRow = new QWidget;
    m_errorRow->setFixedHeight(errorHeight);
    m_errorIcon = new PlainLabel;
    m_errorIcon->setPixmap(symbolIcon(QStringLiteral("dialog-warning"), 16, QColor(255, 149, 0)).pixmap(16, 16));
    m_error = new TailLabel;
    m_dismiss = barButton(QStringLiteral("window-close"));
    describe(m_dismiss, QStringLiteral("Dismiss playback error"));
    auto *errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(12, 0, 12, 0);
    errorLayout->setSpacing(8);
    errorLayout->addWidget(m_errorIcon);
    errorLayout->addWidget(m_error, 1);
    errorLayout->addWidget(m_dismiss);

    // One row is visible at a time. updateForm casts layout() back to QStackedLayout, so this must
    // stay the bar's own top layout.
    auto *stack = new QStackedLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_trackRow);
    stack->addWidget(m_errorRow);

    connect(m_shuffle, &QToolButton::clicked, this, [this] {
        if (m_player)
            m_player->setShuffle(!m_player->queue().shuffle);
    });
    // The player is the receiver here, so Qt drops these connections when it is destroyed. The
    // handlers that run in the bar test m_player instead.
    connect(m_previous, &QToolButton::clicked, &player, &MusicPlayer::previous);
    connect(m_play, &QToolButton::clicked, &player, &MusicPlayer::togglePlayPause);
    connect(m_next, &QToolButton::clicked, &player, &MusicPlayer::next);
    connect(m_repeat, &QToolButton::clicked, &player, &MusicPlayer::cycleRepeat);
    connect(m_mute, &QToolButton::clicked, &player, &MusicPlayer::toggleMute);
    // Fires for setValue calls as well as for the user's drags, which is why updateVolume blocks
    // the slider's signals.
    connect(m_volume, &QSlider::valueChanged, this, [this](int value) {
        if (m_player)
            m_player->setVolume(value / 1000.0);
    });
    connect(m_queue, &QToolButton::clicked, this, &MiniPlayerBar::toggleQueue);
    connect(m_close, &QToolButton::clicked, &player, &MusicPlayer::closePlayer);
    connect(m_dismiss, &QToolButton::clicked, &player, &MusicPlayer::clearError);

    // A change of track can alter the row shown, the texts and which buttons are enabled, so all
    // three are refreshed.
    connect(&player, &MusicPlayer::currentChanged, this, [this] {
        updateForm();
        updateTrack();
        updateTransport();
    });
    connect(&player, &MusicPlayer::playbackErrorChanged, this, &MiniPlayerBar::updateForm);
    connect(&player, &MusicPlayer::isPlayingChanged, this, &MiniPlayerBar::updateTransport);
    connect(&player, &MusicPlayer::queueChanged, this, &MiniPlayerBar::updateTransport);
    connect(&player, &MusicPlayer::soundAvailabilityChanged, this, &MiniPlayerBar::updateTransport);
    connect(&player, &MusicPlayer::volumeChanged, this, &MiniPlayerBar::updateVolume);

    // The signals above tell only of later changes; these calls show the state the player is
    // already in.
    updateTrack();
    updateTransport();
    updateVolume();
    updateForm();
}

MiniPlayerBar::~MiniPlayerBar()
{
    // The popover is created without the bar as its parent, so Qt would not delete it along with
    // the bar. Deleting a null pointer, when none is open, does nothing.
    delete m_popover.data();
}

QueuePopover *MiniPlayerBar::queuePopover() const
{
    return m_popover;
}

QString MiniPlayerBar::titleText() const
{
    return m_title->text();
}

QString MiniPlayerBar::artistText() const
{
    return m_artist->text();
}

QString MiniPlayerBar::errorText() const
{
    return m_error->text();
}

QString MiniPlayerBar::soundNote() const
{
    // Asks whether the note is shown within its row, not on screen, so the answer also holds while
    // the bar or its window is hidden.
    return m_soundNote->isVisibleTo(m_trackRow) ? m_soundNote->text() : QString();
}

void MiniPlayerBar::updateForm()
{
    if (!m_player)
        return;
    // A current track wins over an error: the error row appears only when nothing is current, and
    // with neither the bar hides.
    const Form form = m_player->current() ? Form::track : m_player->playbackError() ? Form::error : Form::hidden;
    // Set whichever row is shown, so errorText() gives the player's error even while the track row
    // covers it, and is empty once the error is cleared.
    m_error->setText(m_player->playbackError().value_or(QString()));
    m_form = form;
    auto *stack = static_cast<QStackedLayout *>(layout());
    if (form == Form::track)
        stack->setCurrentWidget(m_trackRow);
    else if (form == Form::error)
        stack->setCurrentWidget(m_errorRow);
    // Fixed again at each change, because the error row has its own height; a hidden bar takes the
    // track row's.
    setFixedHeight(form == Form::error ? errorHeight : barHeight);
    // Shown only inside a window: a bar without a parent would open as a window of its own.
    if (parentWidget() || form == Form::hidden)
        setVisible(form != Form::hidden);
    // The popover stands above the queue button, which leaves the screen with the track row.
    if (form != Form::track && m_popover)
        m_popover->close();
}

void MiniPlayerBar::updateTrack()
{
    // Without a current track the old texts and cover stay in place; updateForm has switched away
    // from their row by then.
    if (!m_player || !m_player->current())
        return;
    const Track &track = *m_player->current();
    m_title->setText(track.title);
    m_artist->setText(track.artist);
    m_artwork->setPixmap(artworkPixmap(track.artwork, palette(), devicePixelRatioF()));
    m_title->update();
    m_artist->update();
}

void MiniPlayerBar::updateTransport()
{
    if (!m_player)
        return;
    const QColor accent = palette().color(QPalette::Highlight);
    const MusicQueue &queue = m_player->queue();
    // An invalid QColor stands for "mode off" and makes setSymbol use the theme's own picture.
    setSymbol(m_shuffle, QStringLiteral("media-playlist-shuffle"), queue.shuffle ? accent : QColor());
    describe(m_shuffle, queue.shuffle ? QStringLiteral("Turn off shuffle") : QStringLiteral("Shuffle"));

    const bool playing = m_player->isPlaying();
    const std::optional<QString> silent = m_player->soundUnavailable();
    setSymbol(m_play, playing ? QStringLiteral("media-playback-pause") : QStringLiteral("media-playback-start"));
    // Pause stays possible; starting needs a sound output.
    m_play->setEnabled(playing || !silent);
    // While playing it offers Pause even without an output. Otherwise the reason for the silence
    // takes the place of "Play", so the disabled button explains itself.
    describe(m_play, playing ? QStringLiteral("Pause") : silent ? *silent : QStringLiteral("Play"));
    m_soundNote->setText(silent.value_or(QString()));
    // The full reason is also the tooltip, since the label may cut the text in the middle.
    m_soundNote->setVisible(silent.has_value());
    m_soundNote->setToolTip(plainToolTip(silent.value_or(QString())));

    // Whether there is a next track depends on the queue, so this method also runs on
    // queueChanged.
    m_next->setEnabled(m_player->hasNext());

    // The symbol shows the mode that is on, while the text names what the next click does: off
    // offers repeat all, all offers repeating one track, and one offers turning it off.
    switch (queue.repeatMode) {
    case RepeatMode::off:
        setSymbol(m_repeat, QStringLiteral("media-playlist-repeat"));
        describe(m_repeat, QStringLiteral("Turn on repeat all"));
        break;
    case RepeatMode::all:
        setSymbol(m_repeat, QStringLiteral("media-playlist-repeat"), accent);
        describe(m_repeat, QStringLiteral("Repeat the current track"));
        break;
    case RepeatMode::one:
        setSymbol(m_repeat, QStringLiteral("media-playlist-repeat-song"), accent);
        describe(m_repeat, QStringLiteral("Turn off repeat"));
        break;
    }
}

void MiniPlayerBar::updateVolume()
{
    if (!m_player)
        return;
    const double volume = m_player->volume();
    setSymbol(m_mute, speakerSymbol(volume));
    describe(m_mute, volume > 0 ? QStringLiteral("Mute") : QStringLiteral("Unmute"));
    // Without the blocker, setValue would send the rounded value back to the player: a volume of
    // 0.3337 puts the slider at 334, and the handler would then set 0.334.
    const QSignalBlocker blocker(m_volume);
    // Rounded to the nearest step, as a plain cast would cut 333.7 down to 333.
    m_volume->setValue(int(std::lround(volume * 1000)));
}

void MiniPlayerBar::updateVolumeVisibility()
{
    // The mute button and slider hide together, as they share one group; the width tested is the
    // whole bar's.
    m_volumeGroup->setVisible(width() >= volumeMinimumWidth);
}

void MiniPlayerBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Runs at each resize, the first one included, so the constructor need not call it.
    updateVolumeVisibility();
}

void MiniPlayerBar::toggleQueue()
{
    // A second click closes the open popover instead of making another.
    if (m_popover) {
        m_popover->close();
        return;
    }
    if (!m_player)
        return;
    m_popover = new QueuePopover(*m_player);
    // A closed popover deletes itself, however it was closed, so each opening builds a new one
    // from the player's present queue.
    m_popover->setAttribute(Qt::WA_DeleteOnClose);
    m_popover->showAbove(m_queue);
}

QString speakerSymbol(double volume)
{
    // Tested from the bottom up, each limit belonging to the step above it: 0.33 is low, 0.34
    // medium and 0.67 high. Zero and anything below it count as muted.
    if (volume <= 0)
        return QStringLiteral("audio-volume-muted");
    if (volume < 0.34)
        return QStringLiteral("audio-volume-low");
    if (volume < 0.67)
        return QStringLiteral("audio-volume-medium");
    return QStringLiteral("audio-volume-high");
}
