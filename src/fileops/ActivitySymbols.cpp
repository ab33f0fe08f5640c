/*
 * Draws one-colour line symbols chosen by name. paintActivitySymbol() maps a 16 by 16 grid onto a
 * centred square in the caller's box and sets pen and brush, then drawSymbol() picks the strokes
 * by exact name. The shape helpers work in grid units with whatever pen is set, so they rely on
 * that setup. activitySymbolIcon() takes the same path into two pixmaps of different density.
 */
#include "fileops/ActivitySymbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace {

// Every symbol is drawn on a 16 by 16 grid, then scaled into its box.
constexpr qreal grid = 16.0;

// The top right corner is cut off by 3.5 along both edges: the box (1, 1, 9, 12) is left at (6.5,
// 1) and met again at (10, 4.5). The box has to be larger than the cut.
void document(QPainter &p, const QRectF &r)
{
    const qreal fold = 3.5;
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.drawPath(path);
}

// The angle is the direction the arrow points in; y grows downwards, so 0 is right, 90 down and
// -90 up. Each barb goes back by size and sideways by 0.7 of it: tip (10, 11.5), angle 90 and size
// 2.2 give ends at (8.46, 9.3) and (11.54, 9.3).
void arrowHead(QPainter &p, QPointF tip, qreal angleDegrees, qreal size)
{
    const qreal a = angleDegrees * M_PI / 180.0;
    const QPointF back(-std::cos(a) * size, -std::sin(a) * size);
    const QPointF side(-std::sin(a) * size * 0.7, std::cos(a) * size * 0.7);
    p.drawLine(tip, tip + back + side);
    p.drawLine(tip, tip + back - side);
}

void circleArrows(QPainter &p)
{
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.drawLine(QPointF(6, 11.5), QPointF(6, 4.5));
    arrowHead(p, QPointF(6, 4.5), -90, 2.2);
    p.drawLine(QPointF(10, 4.5), QPointF(10, 11.5));
    arrowHead(p, QPointF(10, 11.5), 90, 2.2);
}

void uTurn(QPainter &p, const QRectF &r)
{
    // A hook from the right bottom up over the top and back to the left.
    QPainterPath path;
    path.moveTo(r.right(), r.bottom());
    path.lineTo(r.right(), r.top() + r.height() * 0.55);
    path.arcTo(QRectF(r.left() + r.width() * 0.25, r.top(), r.width() * 0.75, r.height() * 0.75), 0, 180);
    p.drawPath(path);
    // The tip lies 2.2 below the arc's left end, as far as the barbs reach back, so they end level
    // with it. In the box (4.5, 4.5, 7, 7) the arc ends at (6.25, 7.125) and the tip is at (6.25,
    // 9.325).
    arrowHead(p, QPointF(r.left() + r.width() * 0.25, r.top() + r.height() * 0.375 + 2.2), 90, 2.2);
}

void drawSymbol(QPainter &p, const QString &name)
{
    if (name == QLatin1String("arrow.up.arrow.down.circle")) {
        circleArrows(p);
    } else if (name == QLatin1String("exclamationmark.triangle")) {
        QPainterPath path;
        path.moveTo(8, 1.5);
        path.lineTo(15, 14.5);
        path.lineTo(1, 14.5);
        path.closeSubpath();
        p.drawPath(path);
        p.drawLine(QPointF(8, 6), QPointF(8, 10));
        // The round cap of the caller's pen turns a point into a dot as wide as the line.
        p.drawPoint(QPointF(8, 12.3));
    } else if (name == QLatin1String("arrow.uturn.backward.circle")) {
        p.drawEllipse(QRectF(1, 1, 14, 14));
        uTurn(p, QRectF(4.5, 4.5, 7, 7));
    } else if (name == QLatin1String("arrow.uturn.backward")) {
        uTurn(p, QRectF(1.5, 2.5, 13, 12));
    } else if (name == QLatin1String("server.rack")) {
        for (int i = 0; i < 3; ++i) {
            const qreal y = 1.5 + i * 4.5;
            p.drawRoundedRect(QRectF(1.5, y, 13, 3.8), 1, 1);
            p.drawPoint(QPointF(4, y + 1.9));
        }
    } else if (name == QLatin1String("envelope")) {
        p.drawRoundedRect(QRectF(1, 3.5, 14, 9.5), 1, 1);
        p.drawPolyline(QPolygonF({QPointF(1.5, 4), QPointF(8, 9), QPointF(14.5, 4)}));
    } else if (name == QLatin1String("trash")) {
        p.drawLine(QPointF(1.5, 4), QPointF(14.5, 4));
        p.drawPolyline(QPolygonF({QPointF(6, 4), QPointF(6, 1.8), QPointF(10, 1.8), QPointF(10, 4)}));
        p.drawPolyline(QPolygonF({QPointF(3, 4), QPointF(4, 14.5), QPointF(12, 14.5), QPointF(13, 4)}));
        p.drawLine(QPointF(6.5, 7), QPointF(6.5, 12));
        p.drawLine(QPointF(9.5, 7), QPointF(9.5, 12));
    } else if (name == QLatin1String("pencil")) {
        QPainterPath path;
        path.moveTo(11.5, 1.5);
        path.lineTo(14.5, 4.5);
        path.lineTo(5, 14);
        path.lineTo(1.5, 14.5);
        path.lineTo(2, 11);
        path.closeSubpath();
        p.drawPath(path);
        p.drawLine(QPointF(9.5, 3.5), QPointF(12.5, 6.5));
    } else if (name == QLatin1String("folder.badge.plus")) {
        QPainterPath path;
        path.moveTo(1, 13.5);
        path.lineTo(1, 2.5);
        path.lineTo(5.5, 2.5);
        path.lineTo(7, 4.5);
        path.lineTo(15, 4.5);
        path.lineTo(15, 13.5);
        path.closeSubpath();
        p.drawPath(path);
        p.drawLine(QPointF(8, 6.8), QPointF(8, 11.8));
        p.drawLine(QPointF(5.5, 9.3), QPointF(10.5, 9.3));
    } else if (name == QLatin1String("tag")) {
        QPainterPath path;
        path.moveTo(1.5, 1.5);
        path.lineTo(8, 1.5);
        path.lineTo(14.5, 8);
        path.lineTo(8, 14.5);
        path.lineTo(1.5, 8);
        path.closeSubpath();
        p.drawPath(path);
        p.drawEllipse(QPointF(5, 5), 1.2, 1.2);
    } else if (name == QLatin1String("doc.zipper")) {
        document(p, QRectF(2.5, 1, 11, 14));
        for (int i = 0; i < 4; ++i) {
            const qreal y = 3 + i * 2.5;
            p.drawLine(QPointF(i % 2 ? 8 : 6.5, y), QPointF(i % 2 ? 9.5 : 8, y));
        }
        p.drawRect(QRectF(6.5, 11, 3, 2.2));
    } else if (name == QLatin1String("arrow.right.doc.on.clipboard")) {
        document(p, QRectF(1, 1, 9, 12));
        p.drawLine(QPointF(6, 10), QPointF(14.5, 10));
        arrowHead(p, QPointF(14.5, 10), 0, 2.4);
    } else if (name == QLatin1String("clock.arrow.circlepath")) {
        QPainterPath path;
        // arcTo() alone would first draw a line from the path's default start at (0, 0). The sweep
        // of -320 then runs clockwise from 160 to -160 degrees, leaving a gap of 40 degrees on the
        // left.
        path.arcMoveTo(QRectF(1.5, 1.5, 13, 13), 160);
        path.arcTo(QRectF(1.5, 1.5, 13, 13), 160, -320);
        p.drawPath(path);
        arrowHead(p, path.pointAtPercent(0), 250, 2.2);
        p.drawPolyline(QPolygonF({QPointF(8, 4.5), QPointF(8, 8), QPointF(10.5, 9.5)}));
    } else {
        // doc.on.doc and anything unknown: two overlapping sheets.
        p.drawRoundedRect(QRectF(5, 1.5, 9.5, 11), 1, 1);
        // Nothing is filled, so the front sheet cannot hide the back one. Only the visible part is
        // drawn, from the front sheet's left edge at x = 5 round to its bottom edge at y = 12.5.
        QPainterPath back;
        back.moveTo(5, 4.5);
        back.lineTo(1.5, 4.5);
        back.lineTo(1.5, 14.5);
        back.lineTo(11, 14.5);
        back.lineTo(11, 12.5);
        p.drawPath(back);
    }
}

} // namespace

void paintActivitySymbol(QPainter &painter, const QString &name, const QRectF &box, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shorter side decides, so the symbol stays square and centred: a box of 40 by 20 at the
    // origin gives side 20, an offset of (10, 0) and a scale of 1.25.
    const qreal side = std::min(box.width(), box.height());
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / grid, side / grid);
    // Line width in grid units: scales with the symbol, but never thinner than 1.3 pixels.
    QPen pen(color);
    pen.setWidthF(std::max(1.4, 1.3 * grid / side));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    drawSymbol(painter, name);
    painter.restore();
}

QIcon activitySymbolIcon(const QString &name, int size, const QColor &color)
{
    QIcon icon;
    // Size 14 gives pixmaps of 14 by 14 and 28 by 28 pixels. Setting the ratio before the painter
    // opens lets both be drawn in the same logical 14 by 14 box.
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintActivitySymbol(painter, name, QRectF(0, 0, size, size), color);
        // The painter has to release the pixmap before the icon takes it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
