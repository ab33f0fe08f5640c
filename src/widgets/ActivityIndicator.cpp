/*
 * Draws a three-quarter arc and turns it with a timer that runs from the show event to the hide
 * event.
 */
#include "widgets/ActivityIndicator.h"

#include <QPainter>
#include <QTimer>

ActivityIndicator::ActivityIndicator(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(sizeHint());
    m_timer = new QTimer(this);
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 80 ms make a full turn in just under a second.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void ActivityIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::PlaceholderText), 1.6);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    // drawArc() counts in sixteenths of a degree, counter-clockwise when positive; the minus makes
    // the arc turn clockwise.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

void ActivityIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void ActivityIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}
