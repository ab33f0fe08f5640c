/*
 * Draws the symbols of the rename, compare and duplicates sheets as vector shapes and puts them in
 * the shared symbol table. The drawing functions take a painter and one colour and work in
 * coordinates that span about 16 by 16 units. Line symbols are stroked with pen, while the status
 * symbols go through filled, which cuts the glyph out of a solid shape. organizeRows ties names to
 * functions, and registerOrganizeGlyphs hands that table over once.
 */
#include "organize/OrganizeGlyphs.h"

#include "widgets/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <mutex>

// A namespace of its own: the unity build joins this file with others of the folder.
namespace OrganizeDrawings {

QPen pen(const QColor &color, qreal width)
{
    QPen p(color);
    p.setWidthF(width);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

// A filled shape with a glyph cut out of it.
void filled(QPainter &p, const QColor &color, const QPainterPath &shape, const QPainterPath &glyph, qreal glyphWidth)
{
    // The glyph is a bare line without area, so it is first widened into an outline that can be
    // subtracted. The hole is left unpainted: the row's background shows through it, and a single
    // colour is enough.
    QPainterPathStroker stroker;
    stroker.setWidth(glyphWidth);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(shape.subtracted(stroker.createStroke(glyph)));
}

QPainterPath arrow(QPointF from, QPointF to, qreal head)
{
    QPainterPath path;
    path.moveTo(from);
    path.lineTo(to);
    // `d` is the direction with length 1 and `n` is at right angles to it. From (4, 8) to (12, 8)
    // with a head of 3, d is (1, 0) and n is (0, 1), so the barbs start at (9, 11) and (9, 5) and
    // meet at the tip. The lower bound of 0.001 avoids a division by zero when both points are the
    // same.
    const QPointF d = (to - from) / std::max(0.001, std::hypot(to.x() - from.x(), to.y() - from.y()));
    const QPointF n(-d.y(), d.x());
    path.moveTo(to - d * head + n * head);
    path.lineTo(to);
    path.lineTo(to - d * head - n * head);
    return path;
}

void equal(QPainter &p, const QColor &color)
{
    p.setPen(pen(color, 1.6));
    p.drawLine(QPointF(3.5, 6), QPointF(12.5, 6));
    p.drawLine(QPointF(3.5, 10), QPointF(12.5, 10));
}

void renamedTo(QPainter &p, const QColor &color)
{
    p.setPen(pen(color, 1.6));
    QPainterPath path;
    path.moveTo(4, 2.5);
    path.lineTo(4, 8);
    path.quadTo(4, 11, 7, 11);
    path.lineTo(13, 11);
    path.moveTo(10, 8);
    path.lineTo(13, 11);
    path.lineTo(10, 14);
    p.drawPath(path);
}

void textCursor(QPainter &p, const QColor &color)
{
    p.setPen(pen(color, 1.4));
    p.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
    p.drawLine(QPointF(5.5, 2), QPointF(10.5, 2));
    p.drawLine(QPointF(5.5, 14), QPointF(10.5, 14));
}

void squareArrow(QPainter &p, const QColor &color, bool left)
{
    QPainterPath square;
    square.addRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
    // The arrow points to the side that has the item: left runs from x 12 to 4, right from 4 to
    // 12.
    filled(p, color, square, left ? arrow({12, 8}, {4, 8}, 3) : arrow({4, 8}, {12, 8}, 3), 1.8);
}

void leftOnly(QPainter &p, const QColor &color) { squareArrow(p, color, true); }
void rightOnly(QPainter &p, const QColor &color) { squareArrow(p, color, false); }

void equalsDisc(QPainter &p, const QColor &color, bool different)
{
    QPainterPath circle;
    circle.addEllipse(QRectF(0.5, 0.5, 15, 15));
    QPainterPath glyph;
    glyph.moveTo(4.5, 6.3);
    glyph.lineTo(11.5, 6.3);
    glyph.moveTo(4.5, 9.7);
    glyph.lineTo(11.5, 9.7);
    // The slash crosses both bars and turns the equals sign into "not equal"; it joins the same
    // path, so all strokes are cut out together.
    if (different) {
        glyph.moveTo(10, 3.5);
        glyph.lineTo(6, 12.5);
    }
    filled(p, color, circle, glyph, 1.5);
}

void differentDisc(QPainter &p, const QColor &color) { equalsDisc(p, color, true); }
void sameDisc(QPainter &p, const QColor &color) { equalsDisc(p, color, false); }

void compareArrows(QPainter &p, const QColor &color)
{
    p.setPen(pen(color, 1.4));
    p.drawPath(arrow({13, 5}, {3, 5}, 2.5));
    p.drawPath(arrow({3, 11}, {13, 11}, 2.5));
}

void swapArrows(QPainter &p, const QColor &color)
{
    p.setPen(pen(color, 1.4));
    p.drawPath(arrow({5, 14}, {5, 2.5}, 2.5));
    p.drawPath(arrow({11, 2}, {11, 13.5}, 2.5));
}

void filledFolder(QPainter &p, const QColor &color)
{
    QPainterPath folder;
    folder.moveTo(1, 3.5);
    folder.lineTo(6, 3.5);
    folder.lineTo(7.5, 5);
    folder.lineTo(15, 5);
    folder.lineTo(15, 13.5);
    folder.lineTo(1, 13.5);
    folder.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(folder);
}

void file(QPainter &p, const QColor &color)
{
    p.setPen(pen(color, 1.2));
    QPainterPath page;
    page.moveTo(3, 1.5);
    page.lineTo(9.5, 1.5);
    page.lineTo(13, 5);
    page.lineTo(13, 14.5);
    page.lineTo(3, 14.5);
    page.closeSubpath();
    page.moveTo(9.5, 1.5);
    page.lineTo(9.5, 5);
    page.lineTo(13, 5);
    // Only the pen is set here, so the painter must come without a brush; otherwise the page would
    // be filled and not just outlined.
    p.drawPath(page);
}

// The warning triangle and the duplicates' lens are the shared "dialog-warning" and
// "system-search".
const SymbolRow organizeRows[] = {
    {"velto-text-cursor", textCursor, true},
    {"velto-equal", equal, true},
    {"velto-renamed-to", renamedTo, true},
    {"velto-left-only", leftOnly, true},
    {"velto-right-only", rightOnly, true},
    {"velto-different", differentDisc, true},
    {"velto-same", sameDisc, true},
    {"velto-compare", compareArrows, true},
    {"velto-swap", swapArrows, true},
    {"velto-folder-filled", filledFolder, true},
    {"velto-file", file, true},
};

} // namespace OrganizeDrawings

void registerOrganizeGlyphs()
{
    static std::once_flag once;
    // call_once also makes a second thread wait until the first has finished, so the symbols are
    // registered whenever this function returns.
    std::call_once(once, [] { registerSymbols(OrganizeDrawings::organizeRows); });
}
