/*
 * Computes where a tree row's disclosure square sits and draws the chevron in it, turned by a
 * given angle.
 */
#include "views/TreeIndent.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace TreeIndent {

QString disclosureToolTip()
{
    return QStringLiteral("Show contents (Alt-click opens everything inside)");
}

QRect disclosureRect(const QRect &cell, int depth)
{
    // At depth 2 in a cell 24 high the square starts 32 pixels in and 5 down, and ends at 46,
    // which is width(2).
    return QRect(cell.left() + depth * levelWidth, cell.top() + (cell.height() - disclosureSize) / 2, disclosureSize,
                 disclosureSize);
}

void paintChevron(QPainter *painter, const QRect &square, double angle, const QPalette &palette)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // With the origin at the square's centre, rotate() turns the chevron in place and its points
    // are offsets from that centre.
    painter->translate(QRectF(square).center());
    painter->rotate(angle);
    QPainterPath chevron;
    chevron.moveTo(-1.5, -3.5);
    chevron.lineTo(2.0, 0.0);
    chevron.lineTo(-1.5, 3.5);
    QColor colour = palette.color(QPalette::Text);
    colour.setAlphaF(0.6);
    painter->setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(chevron);
    painter->restore();
}

} // namespace TreeIndent
