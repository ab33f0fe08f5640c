/*
 * Draws the assistant's symbols as vector shapes and registers them by icon name. The drawings
 * share one grid, with coordinates from about 1 to 15 around a centre at (8, 8). A symbol function
 * receives the painter and a colour and sets the pen or brush it needs; the helpers for a page,
 * lens, gear or star draw with whatever pen and brush are set at that moment, so the caller must
 * set them first.
 */
#include "assistant/AssistantGlyphs.h"

#include "fileops/ActivityGlyphs.h"
#include "widgets/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <mutex>

// A namespace of its own: the unity build joins this file with others of the folder.
namespace AssistantDrawings {

// Outlines at 1.4 units whatever the size: the transcript's symbols are small.
void outline(QPainter &p, const QColor &colour)
{
    // Sets the pen only and leaves the brush alone. Callers therefore draw their hollow shapes
    // first and set a brush afterwards for the filled parts; the other way round the outlines
    // would be filled too.
    p.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

// A sheet with its top right corner cut off by 3.5 units: for the rectangle of textPage the cut
// runs from (9, 1.5) to (12.5, 5).
void page(QPainter &p, const QRectF &r)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 3.5, r.top());
    path.lineTo(r.right(), r.top() + 3.5);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.drawPath(path);
}

// 0.707 is the sine of 45 degrees, so the handle starts on the rim and runs to the lower right.
// With radius 5 around (6.8, 6.8) it goes from about 10.3 to 14.1 on both axes.
void lens(QPainter &p, const QPointF &centre, qreal radius)
{
    p.drawEllipse(centre, radius, radius);
    const qreal d = radius * 0.707;
    p.drawLine(centre + QPointF(d, d), centre + QPointF(d + radius * 0.75, d + radius * 0.75));
}

void gear(QPainter &p, const QPointF &centre, qreal radius, int teeth)
{
    p.drawEllipse(centre, radius * 0.55, radius * 0.55);
    for (int i = 0; i < teeth; ++i) {
        const qreal a = i * 2 * M_PI / teeth;
        p.drawLine(centre + QPointF(radius * 0.7 * std::cos(a), radius * 0.7 * std::sin(a)),
                   centre + QPointF(radius * std::cos(a), radius * std::sin(a)));
    }
}

// Four points joined by curves whose control point is the centre, which pulls the sides inward.
// The last curve ends where the first began, so the shape fills without being closed.
void star(QPainter &p, QPointF c, qreal r)
{
    QPainterPath path;
    path.moveTo(c.x(), c.y() - r);
    path.quadTo(c, QPointF(c.x() + r, c.y()));
    path.quadTo(c, QPointF(c.x(), c.y() + r));
    path.quadTo(c, QPointF(c.x() - r, c.y()));
    path.quadTo(c, QPointF(c.x(), c.y() - r));
    p.drawPath(path);
}

// The disc or ring shared by the round symbols: radius 7 around (8, 8), one unit in from the edge
// of a 16-unit square.
const QRectF circle(1, 1, 14, 14);

// The white square spans 5.5 to 10.5 and so sits centred on the disc. It stays white whatever
// colour is asked for.
void stopDisc(QPainter &p, const QColor &colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(circle);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(5.5, 5.5, 5, 5), 1, 1);
}

// The pen is off while the disc is filled, so no stroke widens it, and comes back in white for the
// arrow.
void sendDisc(QPainter &p, const QColor &colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(circle);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(8, 11.5), QPointF(8, 4.8));
    p.drawPolyline(QPolygonF({QPointF(5, 7.6), QPointF(8, 4.6), QPointF(11, 7.6)}));
}

void bolt(QPainter &p, const QColor &colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(QPolygonF({QPointF(9.5, 1), QPointF(3, 9.2), QPointF(7.4, 9.2), QPointF(6.2, 15), QPointF(13, 6.6),
                             QPointF(8.6, 6.6)}));
}

// drawPoint leaves a dot as wide as the pen, 1.4 units, and round because of the pen's round cap.
void info(QPainter &p, const QColor &colour)
{
    outline(p, colour);
    p.drawEllipse(circle);
    p.drawLine(QPointF(8, 7.2), QPointF(8, 11.5));
    p.drawPoint(QPointF(8, 4.8));
}

void ring(QPainter &p, const QColor &colour)
{
    outline(p, colour);
    p.drawEllipse(circle);
}

// The dotted ring sets this apart from the plain ring, and the filled dot, 6 units wide, is
// centred in it.
void activeRing(QPainter &p, const QColor &colour)
{
    QPen pen(colour, 1.4, Qt::DotLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawEllipse(circle);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(5, 5, 6, 6));
}

void chevron(QPainter &p, const QColor &colour)
{
    p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(6, 3), QPointF(11, 8), QPointF(6, 13)}));
}

void sparkle(QPainter &p, const QColor &colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    star(p, QPointF(8, 8), 7);
}

// The large star spans 0.5 to 12.5 across and 3 to 15 down; the small one fills the upper right
// corner, from 9.5 to 15.5 across and 0.5 to 6.5 down.
void sparkles(QPainter &p, const QColor &colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    star(p, QPointF(6.5, 9), 6);
    star(p, QPointF(12.5, 3.5), 3);
}

void folder(QPainter &p, const QColor &colour)
{
    outline(p, colour);
    QPainterPath path;
    path.moveTo(1.5, 13.5);
    path.lineTo(1.5, 3);
    path.lineTo(6, 3);
    path.lineTo(7.5, 4.8);
    path.lineTo(14.5, 4.8);
    path.lineTo(14.5, 13.5);
    path.closeSubpath();
    p.drawPath(path);
}

// The folder's outline is left open between (14.5, 8) and (8, 13.5), where the gear sits. Closing
// the path would draw a line straight through the gear.
void folderOrganize(QPainter &p, const QColor &colour)
{
    outline(p, colour);
    QPainterPath path;
    path.moveTo(8, 13.5);
    path.lineTo(1.5, 13.5);
    path.lineTo(1.5, 3);
    path.lineTo(6, 3);
    path.lineTo(7.5, 4.8);
    path.lineTo(14.5, 4.8);
    path.lineTo(14.5, 8);
    p.drawPath(path);
    // A thinner pen than the outline's, so that the teeth of so small a gear stay apart.
    p.setPen(QPen(colour, 1.2, Qt::SolidLine, Qt::RoundCap));
    gear(p, QPointF(12, 12), 3.6, 6);
}

// A lens over a place marker: finding where something is.
void findPlace(QPainter &p, const QColor &colour)
{
    outline(p, colour);
    lens(p, QPointF(6.8, 6.8), 5);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The pin starts at its tip, curves up the left side to (4.9, 6.2), where the arc begins at
    // 180 degrees, sweeps clockwise over the top to (8.7, 6.2), and curves back down to the tip.
    // The negative sweep matters: a positive one would go round underneath.
    QPainterPath pin;
    pin.moveTo(6.8, 9.6);
    pin.cubicTo(5.2, 7.9, 4.9, 7.1, 4.9, 6.2);
    pin.arcTo(QRectF(4.9, 4.3, 3.8, 3.8), 180, -180);
    pin.cubicTo(8.7, 7.1, 8.4, 7.9, 6.8, 9.6);
    p.drawPath(pin);
}

// With search the lines stop short of the lens, whose left edge is at 7.9: the first two end at
// 7.5 and the one at y = 11 at 6. Without search all three run from 5 to 10.
void textPage(QPainter &p, const QColor &colour, bool search)
{
    outline(p, colour);
    page(p, QRectF(2.5, 1.5, 10, 13));
    const qreal lineEnd = search ? 7.5 : 10;
    for (const qreal y : {6.0, 8.5, 11.0})
        p.drawLine(QPointF(5, y), QPointF(y > 10 && search ? 6 : lineEnd, y));
    if (search)
        lens(p, QPointF(10.5, 10.5), 2.6);
}

void text(QPainter &p, const QColor &colour) { textPage(p, colour, false); }
void findText(QPainter &p, const QColor &colour) { textPage(p, colour, true); }

void photo(QPainter &p, const QColor &colour)
{
    outline(p, colour);
    p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
    p.drawPolyline(QPolygonF({QPointF(2, 12), QPointF(6, 7.5), QPointF(9, 10.5), QPointF(11, 8.5), QPointF(14, 11.5)}));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(11, 5.5), 1.3, 1.3);
}

// The bars share a foot at y = 13, as 8 + 5, 2 + 11 and 5.5 + 7.5 show. To change a bar's height,
// move its top by the same amount or it leaves that line.
void barChart(QPainter &p, const QColor &colour)
{
    outline(p, colour);
    p.drawLine(QPointF(1.5, 14.5), QPointF(14.5, 14.5));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(2.5, 8, 2.6, 5), 0.6, 0.6);
    p.drawRoundedRect(QRectF(6.7, 2, 2.6, 11), 0.6, 0.6);
    p.drawRoundedRect(QRectF(10.9, 5.5, 2.6, 7.5), 0.6, 0.6);
}

// Angles count anticlockwise from three o'clock, so the slice starts at the top (90) and sweeps
// 110 degrees clockwise, ending 20 degrees below the right-hand horizontal.
void pieChart(QPainter &p, const QColor &colour)
{
    outline(p, colour);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    QPainterPath slice;
    slice.moveTo(8, 8);
    slice.arcTo(QRectF(1.5, 1.5, 13, 13), 90, -110);
    slice.closeSubpath();
    p.drawPath(slice);
}

void drive(QPainter &p, const QColor &colour)
{
    outline(p, colour);
    p.drawRoundedRect(QRectF(1.5, 4.5, 13, 7), 2, 2);
    p.drawLine(QPointF(4, 8), QPointF(8, 8));
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QPointF(11.5, 8), 1.1, 1.1);
}

void bulletList(QPainter &p, const QColor &colour)
{
    outline(p, colour);
    p.drawRoundedRect(QRectF(1.5, 2, 13, 12), 2, 2);
    for (const qreal y : {5.5, 8.0, 10.5}) {
        p.drawPoint(QPointF(4.5, y));
        p.drawLine(QPointF(6.8, y), QPointF(11.8, y));
    }
}

void jump(QPainter &p, const QColor &colour)
{
    outline(p, colour);
    p.drawEllipse(circle);
    p.drawLine(QPointF(4.5, 8), QPointF(11, 8));
    p.drawPolyline(QPolygonF({QPointF(8.3, 5.2), QPointF(11.2, 8), QPointF(8.3, 10.8)}));
}

// The tail is an open polyline whose ends touch the bubble's lower edge at y = 11.5, so that edge
// stays visible across it.
void bubble(QPainter &p, const QColor &colour)
{
    outline(p, colour);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(1.5, 2, 13, 9.5), 2.5, 2.5);
    p.drawPath(shape);
    p.drawPolyline(QPolygonF({QPointF(4.5, 11.5), QPointF(4, 14.5), QPointF(7.5, 11.5)}));
    p.drawLine(QPointF(4.5, 5.5), QPointF(11.5, 5.5));
    p.drawLine(QPointF(4.5, 8), QPointF(9, 8));
}

void edit(QPainter &p, const QColor &colour)
{
    outline(p, colour);
    p.drawPolygon(QPolygonF({QPointF(3, 11), QPointF(10.5, 3.5), QPointF(12.5, 5.5), QPointF(5, 13), QPointF(2.6, 13.4)}));
    p.drawLine(QPointF(9, 5), QPointF(11, 7));
    p.drawLine(QPointF(8, 14.5), QPointF(14.5, 14.5));
}

// The rows lie at y = 3, 8 and 13; each tick dips 1.3 below its row and rises 1.2 above it.
void checklist(QPainter &p, const QColor &colour)
{
    outline(p, colour);
    for (int i = 0; i < 3; ++i) {
        const qreal y = 3 + i * 5;
        p.drawPolyline(QPolygonF({QPointF(1.5, y), QPointF(2.8, y + 1.3), QPointF(5, y - 1.2)}));
        p.drawLine(QPointF(7.5, y), QPointF(14.5, y));
    }
}

// Rows without `drawn` are the theme's first: the tools' and prompts' symbols look like the
// rest of the desktop; the drawing stands in where a theme lacks the name.
const SymbolRow assistantRows[] = {
    // The tools' steps.
    {"folder", folder},
    {"folder-saved-search", findPlace},
    {"text-x-generic", text},
    {"image-x-generic", photo},
    {"dialog-information", info},
    {"velto-chart-bar", barChart, true},
    {"drive-harddisk", drive},
    {"view-list-bullet", bulletList},
    {"go-jump", jump},
    {"velto-checklist", checklist, true},
    // The quick prompts.
    {"velto-folder-organize", folderOrganize, true},
    {"velto-chart-pie", pieChart, true},
    {"edit-find", findText},
    {"chat-message-new", bubble},
    {"document-edit", edit},
    // Marks and buttons.
    {"media-playback-stop", stopDisc, true},
    {"document-send", sendDisc, true},
    {"velto-bolt", bolt, true},
    {"velto-circle", ring, true},
    {"velto-circle-active", activeRing, true},
    {"go-next", chevron, true},
    {"velto-sparkle", sparkle, true},
    {"velto-sparkles", sparkles, true},
};

} // namespace AssistantDrawings

// The flag is shared by all callers, so a second panel adds nothing, and a caller on another
// thread waits until the first has finished.
void registerAssistantGlyphs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        registerSymbols(AssistantDrawings::assistantRows);
        registerActivityGlyphs();
    });
}
