/*
 * Shows the clock's time on two labels and a slider, and turns slider input into seeks. Clock
 * signals, new loads and drag steps end in follow(), which redraws from position() and duration().
 * While m_editing is set, position() returns m_dragValue instead of the clock's time, so ticks
 * cannot pull the display away from the drag. dragTo and endDrag do nothing without a beginDrag
 * before them.
 */
#include "music/PlaybackScrubber.h"

#include "music/MusicPlayer.h"
#include "widgets/PlainLabel.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>
#include <limits>

namespace {

constexpr double sliderScale = 1000.0; // the slider counts milliseconds

} // namespace

QString formatTime(double seconds)
{
    // The cast to qint64 below needs a value in range. The largest qint64 rounds up to 2^63 as a
    // double, hence >= and not >.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= double(std::numeric_limits<qint64>::max()))
        return QStringLiteral("0:00");
    const qint64 whole = qint64(std::floor(seconds));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

PlaybackScrubber::PlaybackScrubber(MusicPlayer &player, QWidget *parent)
    : QWidget(parent)
    , m_player(&player)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(8);
    m_elapsed = new PlainLabel;
    m_remaining = new PlainLabel;
    for (QLabel *label : {m_elapsed, m_remaining}) {
        label->setFont(font);
        label->setFixedWidth(38);
        label->setForegroundRole(QPalette::PlaceholderText);
    }
    m_elapsed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_remaining->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setAccessibleName(QStringLiteral("Playback position"));
    m_slider->setFocusPolicy(Qt::NoFocus);
    m_slider->setAttribute(Qt::WA_MacMiniSize);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_elapsed);
    layout->addWidget(m_slider, 1);
    layout->addWidget(m_remaining);

    connect(m_slider, &QSlider::sliderPressed, this, &PlaybackScrubber::beginDrag);
    connect(m_slider, &QSlider::sliderMoved, this, [this](int value) { dragTo(value / sliderScale); });
    connect(m_slider, &QSlider::sliderReleased, this, &PlaybackScrubber::endDrag);
    connect(m_slider, &QSlider::actionTriggered, this, &PlaybackScrubber::sliderAction);
    PlaybackClock &clock = player.clock();
    // A tick during a drag must not overwrite the drag's target.
    connect(&clock, &PlaybackClock::currentTimeChanged, this, [this] {
        if (!m_editing && m_player)
            m_dragValue = m_player->clock().currentTime();
        follow();
    });
    connect(&clock, &PlaybackClock::durationChanged, this, &PlaybackScrubber::follow);
    connect(&player, &MusicPlayer::loadIDChanged, this, &PlaybackScrubber::loadChanged);
    follow();
}

double PlaybackScrubber::duration() const
{
    if (!m_player)
        return 0;
    const double d = m_player->clock().duration();
    return std::isfinite(d) && d > 0 ? d : 0;
}

double PlaybackScrubber::position() const
{
    if (m_editing)
        return m_dragValue;
    if (!m_player)
        return 0;
    // NaN is replaced before the clamp, which cannot order it. With no duration the result is 0.
    const double now = m_player->clock().currentTime();
    return std::clamp(std::isfinite(now) ? now : 0.0, 0.0, duration());
}

QString PlaybackScrubber::elapsedText() const
{
    return m_elapsed->text();
}

QString PlaybackScrubber::remainingText() const
{
    return m_remaining->text();
}

void PlaybackScrubber::follow()
{
    const double d = duration();
    const double p = position();
    m_elapsed->setText(formatTime(p));
    m_remaining->setText(formatTime(std::max(d - p, 0.0)));
    // setRange and setValue would otherwise emit signals, and a change made here could come back
    // as a user's move.
    const QSignalBlocker blocker(m_slider);
    m_slider->setEnabled(d > 0);
    // The floor of 0.01 s keeps the range from being empty: without a duration it is 0 to 10.
    m_slider->setRange(0, int(std::llround(std::max(d, 0.01) * sliderScale)));
    // A handle being held stays where the user has it.
    if (!m_slider->isSliderDown())
        m_slider->setValue(int(std::llround(p * sliderScale)));
}

void PlaybackScrubber::loadChanged()
{
    // A new entry: a drag in progress is abandoned, its release does nothing.
    m_editing = false;
    m_editingLoadID.reset();
    m_dragValue = m_player ? m_player->clock().currentTime() : 0;
    follow();
}

void PlaybackScrubber::beginDrag()
{
    if (!m_player)
        return;
    // Read before m_editing is set; afterwards position() would just return the old m_dragValue.
    m_dragValue = position();
    m_editing = true;
    m_editingLoadID = m_player->loadID();
}

void PlaybackScrubber::dragTo(double seconds)
{
    if (!std::isfinite(seconds) || !m_editing)
        return;
    m_dragValue = seconds;
    follow();
}

void PlaybackScrubber::endDrag()
{
    if (!m_editing)
        return;
    // Cleared before the seek, so a clock change during it is shown and not held back.
    m_editing = false;
    if (m_player && m_editingLoadID == m_player->loadID())
        m_player->seek(m_dragValue);
    m_editingLoadID.reset();
    follow();
}

void PlaybackScrubber::sliderAction(int action)
{
    // A click on the groove or a key: the slider has moved already; seek there at once.
    if (action == QAbstractSlider::SliderMove || m_editing || !m_player)
        return;
    // Qt emits actionTriggered before value() is updated, so the new place is in sliderPosition():
    // 42500 seeks to 42.5 s.
    m_player->seek(m_slider->sliderPosition() / sliderScale);
}
