/*
 * Draws the transfer symbols as vector shapes and registers them by name, and supplies the
 * progress ring, font and colour helpers for the transfer views. Each drawing function sets up its
 * pen through `lines` or `disc` and then strokes its shape in coordinates that fit a 16 by 16
 * square. The table pairs names with those functions, and `registerTransferGlyphs` has to run
 * before a symbol is asked for by name.
 */
#include "window/TransferGlyphs.h"
#include "window/TransferLook.h"

#include "fileops/ActivityGlyphs.h"
#include "widgets/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <mutex>

// A namespace of its own: the unity build joins this file with others of the folder.
namespace TransferDrawings {

void lines(QPainter &p, const QColor &colour)
{
    p.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void downArrow(QPainter &p, QPointF top, qreal length)
{
    const QPointF tip = top + QPointF(0, length);
    p.drawLine(top, tip);
    p.drawLine(tip, tip + QPointF(-2.2, -2.2));
    p.drawLine(tip, tip + QPointF(2.2, -2.2));
}

// A disc with its glyph drawn in white on top.
void disc(QPainter &p, const QColor &colour)
{
    // The disc is filled without an outline, then the painter is left with a white pen and no
    // brush. Callers depend on that state: what they draw next is a white stroke, and a filled
    // shape must set its own brush.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

void toComputer(QPainter &p, const QColor &colour)
{
    lines(p, colour);
    p.drawRoundedRect(QRectF(1, 2, 14, 9.5), 1.2, 1.2);
    p.drawLine(QPointF(6, 14.5), QPointF(10, 14.5));
    p.drawLine(QPointF(8, 11.5), QPointF(8, 14.5));
    downArrow(p, QPointF(8, 4), 4.5);
}

void fromCloud(QPainter &p, const QColor &colour)
{
    lines(p, colour);
    QPainterPath cloud;
    cloud.moveTo(4, 12.5);
    // Negative sweeps run clockwise. The left arc goes from the bottom over the left side to the
    // top at (3.5, 6.5), exactly where the middle arc begins. The middle one stops 20 degrees
    // above its right-hand side, a short line joins it to the top of the right arc, and closing
    // the path draws the flat base.
    cloud.arcTo(QRectF(0.5, 6.5, 6, 6), 270, -180);
    cloud.arcTo(QRectF(3.5, 2.5, 8, 8), 180, -160);
    cloud.arcTo(QRectF(10, 6.5, 6, 6), 90, -180);
    cloud.closeSubpath();
    p.drawPath(cloud);
    downArrow(p, QPointF(8, 6.5), 4);
}

void pauseDisc(QPainter &p, const QColor &colour)
{
    disc(p, colour);
    p.drawLine(QPointF(6.3, 5), QPointF(6.3, 11));
    p.drawLine(QPointF(9.7, 5), QPointF(9.7, 11));
}

void playDisc(QPainter &p, const QColor &colour)
{
    disc(p, colour);
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(6.3, 4.8), QPointF(11.4, 8), QPointF(6.3, 11.2)}));
}

void revealDisc(QPainter &p, const QColor &colour)
{
    disc(p, colour);
    // The lens has its centre at (7, 7) and a radius of 2.7, so its lower right edge lies near
    // (8.9, 8.9), where the handle starts.
    p.drawEllipse(QRectF(4.3, 4.3, 5.4, 5.4));
    p.drawLine(QPointF(9, 9), QPointF(11.6, 11.6));
}

void doneRing(QPainter &p, const QColor &colour)
{
    lines(p, colour);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.drawPolyline(QPolygonF({QPointF(4.8, 8.3), QPointF(7, 10.5), QPointF(11.2, 5.8)}));
}

// Two arcs chasing each other around a small warning mark.
void failedRing(QPainter &p, const QColor &colour)
{
    lines(p, colour);
    QPainterPath arcs;
    // The arcs cover 100 to 250 and 280 to 430 degrees, which leaves a gap of 30 degrees at the
    // top and another at the bottom. `arcMoveTo` lifts the pen between them; without it a line
    // would join the two.
    arcs.arcMoveTo(QRectF(1, 1, 14, 14), 100);
    arcs.arcTo(QRectF(1, 1, 14, 14), 100, 150);
    arcs.arcMoveTo(QRectF(1, 1, 14, 14), 280);
    arcs.arcTo(QRectF(1, 1, 14, 14), 280, 150);
    p.drawPath(arcs);
    p.drawLine(QPointF(8, 5), QPointF(8, 9));
    p.drawPoint(QPointF(8, 11.5));
}

// The done and failed badges and the stop button are the shared "emblem-ok", "dialog-error"
// and "process-stop"; copy, move and the idle button are the Activity window's.
const SymbolRow transferRows[] = {
    {"velto-send", toComputer, true},
    {"velto-download", fromCloud, true},
    {"velto-pause-filled", pauseDisc, true},
    {"velto-resume-filled", playDisc, true},
    {"velto-reveal-filled", revealDisc, true},
    {"velto-transfers-done", doneRing, true},
    {"velto-transfers-failed", failedRing, true},
};

} // namespace TransferDrawings

void registerTransferGlyphs()
{
    static std::once_flag once;
    // Both tables are added under the one flag, so repeated calls cost little and add nothing
    // twice.
    std::call_once(once, [] {
        registerSymbols(TransferDrawings::transferRows);
        registerActivityGlyphs();
    });
}

QFont transferFont(QFont base, qreal points, QFont::Weight weight)
{
    base.setPointSizeF(points);
    base.setWeight(weight);
    return base;
}

QColor transferFaded(QColor color, qreal alpha)
{
    // Replaces the alpha the colour had rather than multiplying it.
    color.setAlphaF(alpha);
    return color;
}

QIcon transferProgressIcon(double fraction, int size, const QColor &primary, const QColor &accent)
{
    return twoScaleIcon(size, [&](QPainter &p, const QRectF &box) {
        p.setRenderHint(QPainter::Antialiasing);
        // Stroke widths are given for a 17 px icon and scale with the size: 2.2 at 17 px, 4.4 at
        // 34 px. The ring is inset by half the stroke plus 0.5, as a stroke straddles its path and
        // would otherwise be cut at the edge.
        const qreal width = 2.2 * size / 17.0;
        const QRectF ring = box.adjusted(width / 2 + 0.5, width / 2 + 0.5, -width / 2 - 0.5, -width / 2 - 0.5);
        QColor faint = primary;
        faint.setAlphaF(0.15);
        QPen back(faint, width, Qt::SolidLine, Qt::FlatCap);
        p.setPen(back);
        p.drawEllipse(ring);
        QPen arc(accent, width, Qt::SolidLine, Qt::RoundCap);
        p.setPen(arc);
        // A fraction of 0 is raised to 0.03, an arc of 10.8 degrees, so that a job just begun
        // still shows; values above 1 stop at the full circle. The span is negative to run
        // clockwise: 0.5 gives -2880, half a turn.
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
