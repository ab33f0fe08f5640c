/*
 * Paints small line and disc symbols by name and turns them into icons. The names in ownSymbol()
 * are drawn here on a 16-unit grid, which paintTransferSymbol() centres and scales into the
 * caller's box; other names go on to paintActivitySymbol(). iconOf() runs a paint callback at two
 * pixel densities, and both icon functions go through it. The list in ownSymbol() and the branches
 * of drawTransferGlyph() must name the same symbols: a name only in the list paints nothing, and a
 * branch without its name in the list is not reached.
 */
#include "window/TransferSymbols.h"

#include "fileops/ActivitySymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>

namespace {

// Drawn on a 16 by 16 grid, then scaled into the box.
constexpr qreal symbolGrid = 16.0;

// The width is in the painter's current units, so on the scaled grid 1.4 becomes about 1.5 in a
// box of 17. The round cap also makes a single drawPoint() a round dot as wide as the pen, which
// the warning marks rely on.
QPen linePen(const QColor &color, qreal width)
{
    QPen pen(color);
    pen.setWidthF(width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void downArrow(QPainter &p, QPointF top, qreal length)
{
    // With top at (8, 4) and length 4.5 the tip lies at (8, 8.5), and the two head strokes run
    // back up to y 6.3.
    const QPointF tip = top + QPointF(0, length);
    p.drawLine(top, tip);
    p.drawLine(tip, tip + QPointF(-2.2, -2.2));
    p.drawLine(tip, tip + QPointF(2.2, -2.2));
}

// A disc with a glyph drawn in the background colour on top.
void disc(QPainter &p, const QColor &color, const QColor &background, const std::function<void(QPainter &)> &glyph)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setBrush(Qt::NoBrush);
    // A fully transparent pen would leave no mark on the disc, so the glyph is drawn in white when
    // no background is given.
    const QColor cut = background.alpha() == 0 ? QColor(Qt::white) : background;
    // Set before the callback runs, so that a glyph only has to draw its lines; the play triangle
    // also reads its fill colour back from this pen.
    p.setPen(linePen(cut, 1.8));
    glyph(p);
}

void drawTransferGlyph(QPainter &p, const QString &name, const QColor &color, const QColor &background)
{
    p.setPen(linePen(color, 1.4));
    p.setBrush(Qt::NoBrush);
    if (name == QLatin1String("desktopcomputer.and.arrow.down")) {
        p.drawRoundedRect(QRectF(1, 2, 14, 9.5), 1.2, 1.2);
        p.drawLine(QPointF(6, 14.5), QPointF(10, 14.5));
        p.drawLine(QPointF(8, 11.5), QPointF(8, 14.5));
        downArrow(p, QPointF(8, 4), 4.5);
    } else if (name == QLatin1String("icloud.and.arrow.down")) {
        QPainterPath cloud;
        // The outline runs clockwise: up the left bump from the bottom to (3.5, 6.5), where the
        // large top arc begins, then over to the right bump and down to y 12.5. closeSubpath()
        // draws the flat base.
        cloud.moveTo(4, 12.5);
        cloud.arcTo(QRectF(0.5, 6.5, 6, 6), 270, -180);
        cloud.arcTo(QRectF(3.5, 2.5, 8, 8), 180, -160);
        cloud.arcTo(QRectF(10, 6.5, 6, 6), 90, -180);
        cloud.closeSubpath();
        p.drawPath(cloud);
        downArrow(p, QPointF(8, 6.5), 4);
    } else if (name == QLatin1String("checkmark.circle.fill")) {
        disc(p, color, background, [](QPainter &q) {
            q.drawPolyline(QPolygonF({QPointF(4.6, 8.3), QPointF(7, 10.7), QPointF(11.4, 5.6)}));
        });
    } else if (name == QLatin1String("exclamationmark.circle.fill")) {
        disc(p, color, background, [](QPainter &q) {
            q.drawLine(QPointF(8, 4), QPointF(8, 9));
            q.drawPoint(QPointF(8, 12));
        });
    } else if (name == QLatin1String("pause.circle.fill")) {
        disc(p, color, background, [](QPainter &q) {
            q.drawLine(QPointF(6.3, 5), QPointF(6.3, 11));
            q.drawLine(QPointF(9.7, 5), QPointF(9.7, 11));
        });
    } else if (name == QLatin1String("play.circle.fill")) {
        disc(p, color, background, [](QPainter &q) {
            q.setBrush(q.pen().color());
            q.drawPolygon(QPolygonF({QPointF(6.3, 4.8), QPointF(11.4, 8), QPointF(6.3, 11.2)}));
        });
    } else if (name == QLatin1String("xmark.circle.fill")) {
        disc(p, color, background, [](QPainter &q) {
            q.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
            q.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
        });
    } else if (name == QLatin1String("magnifyingglass.circle.fill")) {
        disc(p, color, background, [](QPainter &q) {
            q.drawEllipse(QRectF(4.3, 4.3, 5.4, 5.4));
            q.drawLine(QPointF(9, 9), QPointF(11.6, 11.6));
        });
    } else if (name == QLatin1String("checkmark.circle")) {
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.drawPolyline(QPolygonF({QPointF(4.8, 8.3), QPointF(7, 10.5), QPointF(11.2, 5.8)}));
    } else if (name == QLatin1String("exclamationmark.arrow.triangle.2.circlepath")) {
        // Two arcs chasing each other around a small warning mark.
        QPainterPath arcs;
        // arcMoveTo() jumps to the start of an arc without drawing; arcTo() alone would join the
        // second arc to the first with a line. The sweeps cover 100 to 250 and 280 to 430 degrees,
        // which leaves two gaps of 30 degrees.
        arcs.arcMoveTo(QRectF(1, 1, 14, 14), 100);
        arcs.arcTo(QRectF(1, 1, 14, 14), 100, 150);
        arcs.arcMoveTo(QRectF(1, 1, 14, 14), 280);
        arcs.arcTo(QRectF(1, 1, 14, 14), 280, 150);
        p.drawPath(arcs);
        p.drawLine(QPointF(8, 5), QPointF(8, 9));
        p.drawPoint(QPointF(8, 11.5));
    }
}

// The others (arrow.up.arrow.down.circle, doc.on.doc …) are the activity window's.
bool ownSymbol(const QString &name)
{
    static const QStringList own = {
        QStringLiteral("desktopcomputer.and.arrow.down"), QStringLiteral("icloud.and.arrow.down"),
        QStringLiteral("checkmark.circle.fill"), QStringLiteral("exclamationmark.circle.fill"),
        QStringLiteral("pause.circle.fill"), QStringLiteral("play.circle.fill"), QStringLiteral("xmark.circle.fill"),
        QStringLiteral("magnifyingglass.circle.fill"), QStringLiteral("checkmark.circle"),
        QStringLiteral("exclamationmark.arrow.triangle.2.circlepath")};
    return own.contains(name);
}

QIcon iconOf(int size, const std::function<void(QPainter &, const QRectF &)> &paint)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        // For size 17 this makes pixmaps of 17 and 34 pixels. The device pixel ratio, set before
        // the painter starts, keeps the callback's coordinates at 0 to 17 in both.
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        // A new pixmap holds undefined pixels, so it is cleared before anything is painted.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(painter, QRectF(0, 0, size, size));
        // Painting must be over before the icon takes the pixmap.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QFont transferFont(QFont base, qreal points, QFont::Weight weight)
{
    base.setPointSizeF(points);
    base.setWeight(weight);
    return base;
}

QColor transferFaded(QColor color, qreal alpha)
{
    // Replaces the colour's own alpha and does not multiply with it.
    color.setAlphaF(alpha);
    return color;
}

void paintTransferSymbol(QPainter &painter, const QString &name, const QRectF &box, const QColor &color,
                         const QColor &background)
{
    if (!ownSymbol(name)) {
        paintActivitySymbol(painter, name, box, color);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shorter side decides, so the symbol stays square. In a box of 30 by 20 at the origin,
    // side is 20, the origin moves to (5, 0) and the scale is 1.25. The move comes before the
    // scaling because it is measured in box units.
    const qreal side = std::min(box.width(), box.height());
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / symbolGrid, side / symbolGrid);
    drawTransferGlyph(painter, name, color, background);
    painter.restore();
}

QIcon transferSymbolIcon(const QString &name, int size, const QColor &color, const QColor &background)
{
    return iconOf(size, [&](QPainter &painter, const QRectF &box) { paintTransferSymbol(painter, name, box, color, background); });
}

QIcon transferProgressIcon(double fraction, int size, const QColor &primary, const QColor &accent)
{
    return iconOf(size, [&](QPainter &p, const QRectF &box) {
        p.setRenderHint(QPainter::Antialiasing);
        const qreal width = 2.2 * size / 17.0;
        // A stroke lies half outside its ellipse, so the ring is inset by half the width and half
        // a unit more: 1.6 on each edge at size 17.
        const QRectF ring = box.adjusted(width / 2 + 0.5, width / 2 + 0.5, -width / 2 - 0.5, -width / 2 - 0.5);
        QColor faint = primary;
        faint.setAlphaF(0.15);
        QPen back(faint, width, Qt::SolidLine, Qt::FlatCap);
        p.setPen(back);
        p.drawEllipse(ring);
        QPen arc(accent, width, Qt::SolidLine, Qt::RoundCap);
        p.setPen(arc);
        // A fraction of 0.25 gives a span of -1440 below, a clockwise quarter turn. Zero or less
        // still shows 0.03, about 11 degrees, and more than 1 shows the full circle.
        const double shown = std::clamp(std::max(fraction, 0.03), 0.0, 1.0);
        // Qt's angles run counter-clockwise from three o'clock, in sixteenths of a degree.
        p.drawArc(ring, 90 * 16, -int(std::lround(shown * 360 * 16)));
        QPen arrow(primary, 1.3 * size / 17.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(arrow);
        const QPointF c = box.center();
        const qreal h = size * 0.2;
        p.drawLine(c + QPointF(0, -h), c + QPointF(0, h));
        p.drawLine(c + QPointF(0, h), c + QPointF(-h * 0.7, h * 0.3));
        p.drawLine(c + QPointF(0, h), c + QPointF(h * 0.7, h * 0.3));
    });
}
