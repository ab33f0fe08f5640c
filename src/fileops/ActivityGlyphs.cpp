/*
 * Draws the activity symbols as line art and hands them to the symbol table as rows of a name and
 * a drawing function. The drawings use fixed coordinates between 1 and 15 on both axes, with y
 * growing downwards, and set no pen or colour themselves, so the caller must prepare the painter.
 * Sheets, arrow heads and the undo hook come from shared helpers that take their geometry as
 * arguments. A new symbol needs a function with the table's signature and a row in activityRows.
 */
#include "fileops/ActivityGlyphs.h"

#include "widgets/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <mutex>

// A namespace of its own: the unity build joins this file with others of the folder.
namespace ActivityDrawings {

// The frame's pen draws every line here: it never gets thinner than 1.3 pixels.

void document(QPainter &p, const QRectF &r)
{
    // The top right corner is cut off by this much on both sides. The sheet in `archive`, with its
    // right edge at 13.5 and its top at 1, gets the cut from (10, 1) to (13.5, 4.5).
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

// The angle is where the tip points: 0 is right, 90 down and -90 up, because y grows downwards.
// Two strokes run from the tip to points `size` behind it and 0.7 of `size` to either side. With
// tip (14.5, 10), angle 0 and size 2.4 they end at (12.1, 11.68) and (12.1, 8.32).
void arrowHead(QPainter &p, QPointF tip, qreal angleDegrees, qreal size)
{
    const qreal a = angleDegrees * M_PI / 180.0;
    const QPointF back(-std::cos(a) * size, -std::sin(a) * size);
    const QPointF side(-std::sin(a) * size * 0.7, std::cos(a) * size * 0.7);
    p.drawLine(tip, tip + back + side);
    p.drawLine(tip, tip + back - side);
}

void uTurn(QPainter &p, const QRectF &r)
{
    // A hook from the right bottom up over the top and back to the left.
    QPainterPath path;
    path.moveTo(r.right(), r.bottom());
    path.lineTo(r.right(), r.top() + r.height() * 0.55);
    // arcTo first joins the current point to the arc's start with a straight line, then sweeps 180
    // degrees counter-clockwise over the top. For the rectangle (4.5, 4.5, 7, 7) the stem reaches
    // y 8.35, is extended to (11.5, 7.125), and the arc ends at (6.25, 7.125).
    path.arcTo(QRectF(r.left() + r.width() * 0.25, r.top(), r.width() * 0.75, r.height() * 0.75), 0, 180);
    p.drawPath(path);
    // The tip sits 2.2 below the arc's end, the same as the head's size, so the back of the head
    // is level with that end. Change both numbers together.
    arrowHead(p, QPointF(r.left() + r.width() * 0.25, r.top() + r.height() * 0.375 + 2.2), 90, 2.2);
}

void transfers(QPainter &p, const QColor &)
{
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.drawLine(QPointF(6, 11.5), QPointF(6, 4.5));
    arrowHead(p, QPointF(6, 4.5), -90, 2.2);
    p.drawLine(QPointF(10, 4.5), QPointF(10, 11.5));
    arrowHead(p, QPointF(10, 11.5), 90, 2.2);
}

void warning(QPainter &p, const QColor &)
{
    QPainterPath path;
    path.moveTo(8, 1.5);
    path.lineTo(15, 14.5);
    path.lineTo(1, 14.5);
    path.closeSubpath();
    p.drawPath(path);
    p.drawLine(QPointF(8, 6), QPointF(8, 10));
    p.drawPoint(QPointF(8, 12.3));
}

void undoCircle(QPainter &p, const QColor &)
{
    p.drawEllipse(QRectF(1, 1, 14, 14));
    uTurn(p, QRectF(4.5, 4.5, 7, 7));
}

void undo(QPainter &p, const QColor &)
{
    uTurn(p, QRectF(1.5, 2.5, 13, 12));
}

void server(QPainter &p, const QColor &)
{
    for (int i = 0; i < 3; ++i) {
        // The boxes start at y 1.5, 6 and 10.5. Each is 3.8 high, which leaves a gap of 0.7
        // between them.
        const qreal y = 1.5 + i * 4.5;
        p.drawRoundedRect(QRectF(1.5, y, 13, 3.8), 1, 1);
        p.drawPoint(QPointF(4, y + 1.9));
    }
}

void envelope(QPainter &p, const QColor &)
{
    p.drawRoundedRect(QRectF(1, 3.5, 14, 9.5), 1, 1);
    p.drawPolyline(QPolygonF({QPointF(1.5, 4), QPointF(8, 9), QPointF(14.5, 4)}));
}

void pencil(QPainter &p, const QColor &)
{
    QPainterPath path;
    path.moveTo(11.5, 1.5);
    path.lineTo(14.5, 4.5);
    path.lineTo(5, 14);
    path.lineTo(1.5, 14.5);
    path.lineTo(2, 11);
    path.closeSubpath();
    p.drawPath(path);
    // Parallel to the pencil's blunt end, with both ends lying on its long sides.
    p.drawLine(QPointF(9.5, 3.5), QPointF(12.5, 6.5));
}

void newFolder(QPainter &p, const QColor &)
{
    QPainterPath path;
    path.moveTo(1, 13.5);
    path.lineTo(1, 2.5);
    path.lineTo(5.5, 2.5);
    path.lineTo(7, 4.5);
    path.lineTo(15, 4.5);
    path.lineTo(15, 13.5);
    path.closeSubpath();
    p.drawPath(path);
    // The plus is centred on (8, 9.3), with both strokes 5 long.
    p.drawLine(QPointF(8, 6.8), QPointF(8, 11.8));
    p.drawLine(QPointF(5.5, 9.3), QPointF(10.5, 9.3));
}

void tag(QPainter &p, const QColor &)
{
    QPainterPath path;
    path.moveTo(1.5, 1.5);
    path.lineTo(8, 1.5);
    path.lineTo(14.5, 8);
    path.lineTo(8, 14.5);
    path.lineTo(1.5, 8);
    path.closeSubpath();
    p.drawPath(path);
    p.drawEllipse(QPointF(5, 5), 1.2, 1.2);
}

void archive(QPainter &p, const QColor &)
{
    document(p, QRectF(2.5, 1, 11, 14));
    for (int i = 0; i < 4; ++i) {
        // The teeth lie at y 3, 5.5, 8 and 10.5 and alternate around x 8, the middle of the sheet:
        // even ones run from 6.5 to 8, odd ones from 8 to 9.5.
        const qreal y = 3 + i * 2.5;
        p.drawLine(QPointF(i % 2 ? 8 : 6.5, y), QPointF(i % 2 ? 9.5 : 8, y));
    }
    p.drawRect(QRectF(6.5, 11, 3, 2.2));
}

void move(QPainter &p, const QColor &)
{
    document(p, QRectF(1, 1, 9, 12));
    // Starts inside the sheet and crosses its right edge at x 10, so the arrow leads out of it.
    p.drawLine(QPointF(6, 10), QPointF(14.5, 10));
    arrowHead(p, QPointF(14.5, 10), 0, 2.4);
}

void recent(QPainter &p, const QColor &)
{
    QPainterPath path;
    // Without this move the path would begin at (0, 0), and arcTo would draw a line from there to
    // the circle. It also makes pointAtPercent(0) below the start of the arc.
    path.arcMoveTo(QRectF(1.5, 1.5, 13, 13), 160);
    // A negative sweep runs clockwise. From 160 degrees it covers 320, leaving a gap of 40 degrees
    // centred on the left side.
    path.arcTo(QRectF(1.5, 1.5, 13, 13), 160, -320);
    p.drawPath(path);
    arrowHead(p, path.pointAtPercent(0), 250, 2.2);
    p.drawPolyline(QPolygonF({QPointF(8, 4.5), QPointF(8, 8), QPointF(10.5, 9.5)}));
}

// Two overlapping sheets.
void copy(QPainter &p, const QColor &)
{
    p.drawRoundedRect(QRectF(5, 1.5, 9.5, 11), 1, 1);
    QPainterPath back;
    // An open path that starts on the front sheet's left edge and ends on its bottom edge, so no
    // line of the back sheet crosses the front one.
    back.moveTo(5, 4.5);
    back.lineTo(1.5, 4.5);
    back.lineTo(1.5, 14.5);
    back.lineTo(11, 14.5);
    back.lineTo(11, 12.5);
    p.drawPath(back);
}

const SymbolRow activityRows[] = {
    {"velto-transfers", transfers, true},
    {"velto-warning", warning, true},
    {"velto-undo-circle", undoCircle, true},
    {"edit-undo", undo, true},
    {"network-server", server, true},
    {"velto-envelope", envelope, true},
    {"velto-rename", pencil, true},
    {"folder-new", newFolder, true},
    {"velto-tag", tag, true},
    {"package-x-generic", archive, true},
    {"velto-move", move, true},
    {"document-open-recent", recent, true},
    {"edit-copy", copy, true},
};

} // namespace ActivityDrawings

void registerActivityGlyphs()
{
    // Shared by all calls. If two threads arrive together, call_once holds the second until
    // registerSymbols has returned, so neither goes on before the rows are added.
    static std::once_flag once;
    std::call_once(once, [] { registerSymbols(ActivityDrawings::activityRows); });
}
