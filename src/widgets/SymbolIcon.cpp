/*
 * Turns a symbol name into pixels, from the icon theme or from a glyph drawn with QPainter.
 * paintSymbol makes the choice: it looks up the registered row, tries the theme unless the row is
 * marked drawn, then falls back to the row's glyph or the gear. The registry of rows, the names
 * already warned about and the cache of theme pixmaps last for the whole process and are shared by
 * all callers. Glyphs go through drawGlyph, which sets up the design box and restores the painter
 * afterwards. Icons are made by running the same painting code at two scales.
 */
#include "widgets/SymbolIcon.h"

#include "platform/IconTheme.h"

#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSet>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <mutex>

// A namespace of its own: the unity build joins this file with others of the folder.
namespace SymbolTable {

// The glyph coordinates below are in this unit; drawGlyph scales by it.
constexpr qreal designBox = 16.0;

// The glyphs more than one subsystem shows.

void discWith(QPainter &p, const QColor &colour, const std::function<void(QPainter &)> &mark)
{
    // The disc is filled without an outline, then the brush is cleared so that the mark is a white
    // stroke only. This replaces the pen drawGlyph had set, and its restore() undoes the change.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    mark(p);
}

void okDisc(QPainter &p, const QColor &colour)
{
    discWith(p, colour, [](QPainter &q) {
        q.drawPolyline(QPolygonF({QPointF(4.6, 8.3), QPointF(7, 10.7), QPointF(11.4, 5.6)}));
    });
}

void errorDisc(QPainter &p, const QColor &colour)
{
    discWith(p, colour, [](QPainter &q) {
        q.drawLine(QPointF(8, 4), QPointF(8, 9));
        q.drawPoint(QPointF(8, 12));
    });
}

void stopDisc(QPainter &p, const QColor &colour)
{
    discWith(p, colour, [](QPainter &q) {
        q.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        q.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    });
}

// The triangle with its mark cut out, so it reads on any background.
void warningTriangle(QPainter &p, const QColor &colour)
{
    QPainterPath triangle;
    triangle.moveTo(8, 1.2);
    triangle.lineTo(15.3, 14.3);
    triangle.lineTo(0.7, 14.3);
    triangle.closeSubpath();
    QPainterPath mark;
    mark.moveTo(8, 5.5);
    mark.lineTo(8, 9.3);
    mark.moveTo(8, 11.9);
    // A line of almost no length, which the round cap turns into the dot of the exclamation mark.
    mark.lineTo(8, 11.95);
    QPainterPathStroker stroker;
    stroker.setWidth(1.7);
    stroker.setCapStyle(Qt::RoundCap);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The stroker turns the mark's lines into an outline with an area, which a filled path needs
    // before it can be subtracted.
    p.drawPath(triangle.subtracted(stroker.createStroke(mark)));
}

void lens(QPainter &p, const QColor &)
{
    const QPointF centre(6.8, 6.8);
    // 0.707 is about the cosine of 45 degrees, so the handle starts on the circle's lower right
    // edge, near (10.05, 10.05), and ends near (13.5, 13.5).
    const qreal radius = 4.6, d = radius * 0.707;
    p.drawEllipse(centre, radius, radius);
    p.drawLine(centre + QPointF(d, d), centre + QPointF(d + radius * 0.75, d + radius * 0.75));
}

void trash(QPainter &p, const QColor &)
{
    p.drawLine(QPointF(1.5, 4), QPointF(14.5, 4));
    p.drawPolyline(QPolygonF({QPointF(6, 4), QPointF(6, 1.8), QPointF(10, 1.8), QPointF(10, 4)}));
    p.drawPolyline(QPolygonF({QPointF(3, 4), QPointF(4, 14.5), QPointF(12, 14.5), QPointF(13, 4)}));
    p.drawLine(QPointF(6.5, 7), QPointF(6.5, 12));
    p.drawLine(QPointF(9.5, 7), QPointF(9.5, 12));
}

// What a name without theme icon or glyph gets.
void gear(QPainter &p, const QColor &)
{
    const QPointF centre(8, 8);
    const qreal radius = 6.3;
    p.drawEllipse(centre, radius * 0.55, radius * 0.55);
    for (int i = 0; i < 8; ++i) {
        // Eight teeth, 45 degrees apart, each a short line from 4.41 to 6.3 units from the centre;
        // the ring inside them has a radius of about 3.5.
        const qreal a = i * 2 * M_PI / 8;
        p.drawLine(centre + QPointF(radius * 0.7 * std::cos(a), radius * 0.7 * std::sin(a)),
                   centre + QPointF(radius * std::cos(a), radius * std::sin(a)));
    }
}

// The lens and "user-trash" give way to the theme's picture, while "edit-delete" shows the same
// trash glyph under every theme.
const SymbolRow sharedRows[] = {
    {"emblem-ok", okDisc, true},
    {"dialog-error", errorDisc, true},
    {"process-stop", stopDisc, true},
    {"dialog-warning", warningTriangle, true},
    {"system-search", lens},
    {"user-trash", trash},
    {"edit-delete", trash, true},
};

struct Registry
{
    QHash<QString, SymbolRow> rows;
    // Names already logged as unknown, so that repainting does not repeat the warning.
    QSet<QString> warned;
};

Registry &registry()
{
    static Registry r;
    static std::once_flag shared;
    // The shared rows go in before any caller sees the registry, so a subsystem's table cannot
    // take over their names.
    std::call_once(shared, [] {
        for (const SymbolRow &row : sharedRows)
            r.rows.insert(QString::fromLatin1(row.id), row);
    });
    return r;
}

// The pointer leads into the hash itself: use it at once and do not keep it across
// registerSymbols, which may move the rows.
const SymbolRow *rowOf(const QString &id)
{
    const Registry &r = registry();
    const auto found = r.rows.constFind(id);
    return found == r.rows.constEnd() ? nullptr : &*found;
}

// The theme's picture of `id`, tinted when symbolic; null when the theme has none. Kept:
// views paint the same few often.
QPixmap themePixmap(const QString &id, int size, qreal ratio, const QColor &colour)
{
    static QHash<QString, QPixmap> cache;
    // Everything that changes the pixels is in the key: opaque black "folder" at size 16 and ratio
    // 2 is "folder|16|2|ff000000". A plain icon is not tinted, yet is kept once per colour too.
    const QString key = id + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') + QString::number(ratio)
                      + QLatin1Char('|') + QString::number(colour.rgba(), 16);
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    QPixmap pixmap;
    const QIcon symbolic = IconTheme::icon({id + QStringLiteral("-symbolic")});
    if (!symbolic.isNull()) {
        pixmap = symbolic.pixmap(QSize(size, size), ratio);
        QPainter tint(&pixmap);
        // SourceIn keeps the picture's alpha and replaces its colour, so the shape stays and the
        // edges remain smooth.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // The painter works in logical pixels, hence the division: 32 device pixels at ratio 2 are
        // filled as 16.
        tint.fillRect(QRectF(QPointF(0, 0), QSizeF(pixmap.size()) / pixmap.devicePixelRatio()), colour);
    } else if (const QIcon plain = IconTheme::icon({id}); !plain.isNull()) {
        pixmap = plain.pixmap(QSize(size, size), ratio);
    }
    // No order of use is kept; once past 512 entries the whole cache is dropped and fills again as
    // views paint.
    if (cache.size() > 512)
        cache.clear();
    // A null pixmap is stored as well, so a name the theme lacks is not looked up at every paint.
    cache.insert(key, pixmap);
    return pixmap;
}

void drawGlyph(QPainter &painter, SymbolGlyph glyph, const QRectF &box, const QColor &colour)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(box.width(), box.height());
    // Centres the square in the box: in one 30 wide and 16 high the side is 16 and the origin
    // moves 7 to the right.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / designBox, side / designBox);
    // The width is in design units and is scaled with the glyph. At side 32 it is 1.4 units, or
    // 2.8 pixels; at side 8 it is 2.6 units, which come out as 1.3 pixels.
    QPen pen(colour, std::max(1.4, 1.3 * designBox / side), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    glyph(painter, colour);
    painter.restore();
}

} // namespace SymbolTable

void registerSymbols(std::span<const SymbolRow> table)
{
    SymbolTable::Registry &r = SymbolTable::registry();
    for (const SymbolRow &row : table) {
        const QString id = QString::fromLatin1(row.id);
        // insert() would replace the earlier row, hence the check; a repeated id within one table
        // is dropped the same way.
        if (!r.rows.contains(id))
            r.rows.insert(id, row);
    }
}

bool hasSymbolGlyph(const QString &id)
{
    return SymbolTable::rowOf(id) != nullptr;
}

bool symbolResolves(const QString &id)
{
    // The row comes first because it answers without asking the theme.
    if (SymbolTable::rowOf(id))
        return true;
    return !id.isEmpty() && !IconTheme::icon({id + QStringLiteral("-symbolic"), id}).isNull();
}

void paintSymbol(QPainter &painter, const QString &id, const QRectF &box, const QColor &colour)
{
    const SymbolRow *row = SymbolTable::rowOf(id);
    if (!row || !row->drawn) {
        const qreal side = std::min(box.width(), box.height());
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // A box under half a pixel would round to size 0, so at least one pixel is asked for.
        const QPixmap themed = id.isEmpty() ? QPixmap() : SymbolTable::themePixmap(id, std::max(1, qRound(side)), ratio, colour);
        if (!themed.isNull()) {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
            // The source rectangle counts device pixels, so it takes the pixmap's full size. A
            // theme picture of another size is stretched to the square.
            painter.drawPixmap(square, themed, QRectF(QPointF(0, 0), QSizeF(themed.size())));
            painter.restore();
            return;
        }
    }
    // Reached when the theme gave nothing or was not asked. A known row goes on to its glyph
    // below.
    if (!row) {
        if (SymbolTable::Registry &r = SymbolTable::registry(); !r.warned.contains(id)) {
            r.warned.insert(id);
            qWarning("velto: no symbol named \"%s\"", qPrintable(id));
        }
        SymbolTable::drawGlyph(painter, SymbolTable::gear, box, colour);
        return;
    }
    SymbolTable::drawGlyph(painter, row->glyph, box, colour);
}

void drawSymbolGlyph(QPainter &painter, const QString &id, const QRectF &box, const QColor &colour)
{
    const SymbolRow *row = SymbolTable::rowOf(id);
    SymbolTable::drawGlyph(painter, row ? row->glyph : SymbolTable::gear, box, colour);
}

QIcon twoScaleIcon(int size, const std::function<void(QPainter &, const QRectF &)> &paint)
{
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * ratio);
        // Set before the painter opens, so that `paint` draws in the same logical box at both
        // scales.
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(painter, QRectF(0, 0, size, size));
        // The painter must let go of the pixmap before the icon takes it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon symbolIcon(const QString &id, int size, const QColor &colour)
{
    return twoScaleIcon(size, [&](QPainter &painter, const QRectF &box) { paintSymbol(painter, id, box, colour); });
}
