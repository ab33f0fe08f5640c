/*
 * Paints a small set of named symbols with vector paths and wraps them up as icons. A paint call
 * fits a centred square into the target box, scales the painter so that 16 units span it, and then
 * picks the drawing by name. The drawing code therefore works in fixed coordinates whatever the
 * final size, and pen widths scale along with it. Painter state changed on the way is restored at
 * the end, so a caller can paint several symbols in a row with one painter.
 */
#include "organize/OrganizeSymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

// Drawn on a 16 by 16 grid, then scaled into the box.
constexpr qreal grid = 16.0;

// Round caps and joins soften line ends and corners. The width is in grid units, so 1.6 is a tenth
// of the symbol's side.
QPen pen(const QColor &color, qreal width)
{
    QPen p(color);
    p.setWidthF(width);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

// A filled shape with a glyph cut out of it.
void filled(QPainter &p, const QPainterPath &shape, const QPainterPath &glyph, qreal glyphWidth)
{
    // The glyph is turned into the outline of its stroke and subtracted from the shape, so the
    // background shows through the hole. The fill is whatever brush the painter holds, which
    // draw() sets before it calls this.
    QPainterPathStroker stroker;
    stroker.setWidth(glyphWidth);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    p.setPen(Qt::NoPen);
    p.drawPath(shape.subtracted(stroker.createStroke(glyph)));
}

QPainterPath arrow(QPointF from, QPointF to, qreal head)
{
    QPainterPath path;
    path.moveTo(from);
    path.lineTo(to);
    // d is the unit direction and n its perpendicular. The lower limit of 0.001 avoids a division
    // by zero when both points are the same. With (4,8) to (12,8) and head 3, d is (1,0) and n is
    // (0,1), so the head runs from (9,11) to the tip (12,8) and on to (9,5).
    const QPointF d = (to - from) / std::max(0.001, std::hypot(to.x() - from.x(), to.y() - from.y()));
    const QPointF n(-d.y(), d.x());
    path.moveTo(to - d * head + n * head);
    path.lineTo(to);
    path.lineTo(to - d * head - n * head);
    return path;
}

void draw(QPainter &p, const QString &name, const QColor &color)
{
    // The brush is set for the filled symbols. Outline branches must switch it off again, because
    // drawPath also fills open paths, as if their ends were joined.
    p.setBrush(color);
    if (name == QLatin1String("equal") || name == QLatin1String("notequal")) {
        p.setPen(pen(color, 1.6));
        p.drawLine(QPointF(3.5, 6), QPointF(12.5, 6));
        p.drawLine(QPointF(3.5, 10), QPointF(12.5, 10));
    } else if (name == QLatin1String("arrow.turn.down.right")) {
        p.setPen(pen(color, 1.6));
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(4, 2.5);
        path.lineTo(4, 8);
        path.quadTo(4, 11, 7, 11);
        path.lineTo(13, 11);
        path.moveTo(10, 8);
        path.lineTo(13, 11);
        path.lineTo(10, 14);
        p.drawPath(path);
    } else if (name == QLatin1String("exclamationmark.triangle.fill")) {
        QPainterPath triangle;
        triangle.moveTo(8, 1.2);
        triangle.lineTo(15.3, 14.3);
        triangle.lineTo(0.7, 14.3);
        triangle.closeSubpath();
        QPainterPath mark;
        mark.moveTo(8, 5.5);
        mark.lineTo(8, 9.3);
        // A segment only 0.05 long, widened to 1.7 with round caps, comes out as the dot of the
        // mark.
        mark.moveTo(8, 11.9);
        mark.lineTo(8, 11.95);
        filled(p, triangle, mark, 1.7);
    } else if (name == QLatin1String("character.cursor.ibeam")) {
        p.setPen(pen(color, 1.4));
        p.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
        p.drawLine(QPointF(5.5, 2), QPointF(10.5, 2));
        p.drawLine(QPointF(5.5, 14), QPointF(10.5, 14));
    } else if (name == QLatin1String("arrow.left.square.fill") || name == QLatin1String("arrow.right.square.fill")) {
        QPainterPath square;
        square.addRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
        const bool left = name.startsWith(QLatin1String("arrow.left"));
        // The arrow is only an open line here; filled() gives it its width of 1.8 and cuts it out
        // of the square.
        filled(p, square, left ? arrow({12, 8}, {4, 8}, 3) : arrow({4, 8}, {12, 8}, 3), 1.8);
    } else if (name == QLatin1String("notequal.circle.fill") || name == QLatin1String("equal.circle.fill")) {
        QPainterPath circle;
        circle.addEllipse(QRectF(0.5, 0.5, 15, 15));
        QPainterPath glyph;
        glyph.moveTo(4.5, 6.3);
        glyph.lineTo(11.5, 6.3);
        glyph.moveTo(4.5, 9.7);
        glyph.lineTo(11.5, 9.7);
        // The stroke from upper right to lower left joins the same path as the two bars, so all
        // three are cut out in one subtraction.
        if (name.startsWith(QLatin1String("notequal"))) {
            glyph.moveTo(10, 3.5);
            glyph.lineTo(6, 12.5);
        }
        filled(p, circle, glyph, 1.5);
    } else if (name == QLatin1String("arrow.left.arrow.right")) {
        p.setPen(pen(color, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawPath(arrow({13, 5}, {3, 5}, 2.5));
        p.drawPath(arrow({3, 11}, {13, 11}, 2.5));
    } else if (name == QLatin1String("arrow.triangle.swap")) {
        p.setPen(pen(color, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawPath(arrow({5, 14}, {5, 2.5}, 2.5));
        p.drawPath(arrow({11, 2}, {11, 13.5}, 2.5));
    } else if (name == QLatin1String("folder.fill")) {
        QPainterPath folder;
        folder.moveTo(1, 3.5);
        folder.lineTo(6, 3.5);
        folder.lineTo(7.5, 5);
        folder.lineTo(15, 5);
        folder.lineTo(15, 13.5);
        folder.lineTo(1, 13.5);
        folder.closeSubpath();
        p.setPen(Qt::NoPen);
        p.drawPath(folder);
    } else if (name == QLatin1String("doc")) {
        p.setPen(pen(color, 1.2));
        p.setBrush(Qt::NoBrush);
        QPainterPath page;
        page.moveTo(3, 1.5);
        page.lineTo(9.5, 1.5);
        page.lineTo(13, 5);
        page.lineTo(13, 14.5);
        page.lineTo(3, 14.5);
        page.closeSubpath();
        // A second subpath draws the folded corner inside the page outline.
        page.moveTo(9.5, 1.5);
        page.lineTo(9.5, 5);
        page.lineTo(13, 5);
        p.drawPath(page);
    } else if (name == QLatin1String("checkmark.seal")) {
        p.setPen(pen(color, 1.2));
        p.setBrush(Qt::NoBrush);
        QPainterPath seal;
        // Steps of 15 degrees alternate between radius 7.3 and 6.2, which gives twelve points.
        // Step 24 lands on the angle and radius of step 0, so running to 24 inclusive closes the
        // outline.
        for (int i = 0; i <= 24; ++i) {
            const qreal angle = i * M_PI / 12;
            const qreal radius = i % 2 ? 6.2 : 7.3;
            const QPointF point(8 + radius * std::cos(angle), 8 + radius * std::sin(angle));
            i == 0 ? seal.moveTo(point) : seal.lineTo(point);
        }
        p.drawPath(seal);
        p.setPen(pen(color, 1.4));
        p.drawPolyline(QPolygonF({QPointF(5, 8.2), QPointF(7.2, 10.4), QPointF(11, 5.8)}));
    } else if (name == QLatin1String("rectangle.on.rectangle.angled")) {
        p.setPen(pen(color, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(1.5, 5, 9, 9), 1.5, 1.5);
        p.save();
        // The origin moves to the centre of the second rectangle first, so the rotation turns it
        // about its own middle. The surrounding save and restore keep the tilt from reaching later
        // drawing.
        p.translate(10, 6);
        p.rotate(-12);
        p.drawRoundedRect(QRectF(-4.5, -4.5, 9, 9), 1.5, 1.5);
        p.restore();
    } else if (name == QLatin1String("magnifyingglass")) {
        p.setPen(pen(color, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 2, 8.5, 8.5));
        p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
    }
}

} // namespace

void paintOrganizeSymbol(QPainter &painter, const QString &name, const QRectF &box, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shorter side decides the size, so the symbol is never stretched. In a box 20 wide and 16
    // high the side is 16, and 2 units stay free at the left and right.
    const qreal side = std::min(box.width(), box.height());
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / grid, side / grid);
    draw(painter, name, color);
    painter.restore();
}

QIcon organizeSymbolIcon(const QString &name, int size, const QColor &color)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        // A size of 16 gives pixmaps of 16 and 32 pixels, for normal and double density screens.
        QPixmap pixmap(int(size * ratio), int(size * ratio));
        // The ratio is set before the painter opens, so both passes paint in the same logical box
        // of size by size.
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintOrganizeSymbol(painter, name, QRectF(0, 0, size, size), color);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
