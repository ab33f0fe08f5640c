/*
 * Paints a busy row whose look depends only on a running clock, so a repaint at any moment shows
 * the right stage of the pulse. The timer does no more than ask for repaints, and it runs between
 * the show and hide events.
 */
#include "assistant/ThinkingRow.h"

#include "assistant/AssistantGlyphs.h"
#include "widgets/SymbolIcon.h"

#include <QPainter>

#include <cmath>

ThinkingRow::ThinkingRow(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    registerAssistantGlyphs();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_animation.setInterval(50);
    connect(&m_animation, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_clock.start();
}

void ThinkingRow::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    update();
}

QSize ThinkingRow::sizeHint() const
{
    return {120, 18};
}

void ThinkingRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Phase runs from 0 to 1 and back in 1600 ms. At 400 ms the sine is 1, giving scale 1.15 and
    // full opacity; at 1200 ms it is -1, giving scale 0.85 and opacity 0.55.
    const qreal phase = 0.5 + 0.5 * std::sin(m_clock.elapsed() / 800.0 * M_PI);
    const qreal scale = 0.85 + 0.30 * phase;
    const QPointF centre(6, height() / 2.0);
    painter.setOpacity(0.55 + 0.45 * phase);
    paintSymbol(painter, QStringLiteral("velto-sparkle"),
                         QRectF(centre - QPointF(6 * scale, 6 * scale), QSizeF(12 * scale, 12 * scale)),
                         palette().color(QPalette::Highlight));
    QFont f = font();
    f.setPixelSize(12);
    painter.setFont(f);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    // The text starts after the 12-pixel sparkle and a gap of 7.
    const qreal left = 12 + 7;
    painter.drawText(QRectF(left, 0, width() - left, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(f).elidedText(m_text, Qt::ElideRight, width() - left));
}

void ThinkingRow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_animation.start();
}

void ThinkingRow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_animation.stop();
}
