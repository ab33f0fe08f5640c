/*
 * Turns a symbol name into a picture, either from the desktop's icon theme or from vector drawings
 * kept here. Painting a symbol looks its name up in the table, asks the theme for a pixmap through
 * a shared cache, and falls back to the drawing when that yields nothing. Drawings are laid out on
 * a 16 by 16 grid; one function centres and scales that grid into the caller's box, then a chain
 * of name comparisons picks the shape. Icons are built by running the same painting path into a
 * pixmap at two scales. A name that no comparison matches ends as a gear, and the check for
 * whether a symbol has its own drawing relies on that.
 */
#include "assistant/AssistantSymbols.h"

#include "platform/IconTheme.h"

#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace {

// Outlines on the 16 by 16 grid, shared by the drawings below.
void page(QPainter &p, const QRectF &r)
{
    // The top right corner is cut off 3.5 units along both edges, which reads as a folded page.
    // Only the outline appears, because the caller sets the pen and leaves the brush off.
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 3.5, r.top());
    path.lineTo(r.right(), r.top() + 3.5);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.drawPath(path);
}

// Traced from the lower left corner upwards: the tab runs along y = 3 as far as x = 6, then slopes
// down to the body's top edge at 4.8. The painter's current pen and brush are used as they are.
void folderShape(QPainter &p)
{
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

void lens(QPainter &p, const QPointF &centre, qreal radius)
{
    p.drawEllipse(centre, radius, radius);
    // 0.707 is about the cosine of 45 degrees, so the handle starts on the rim at the lower right.
    // With centre 6.8 and radius 4.6, d is about 3.25 and the handle runs from about 10.05 to 13.5
    // on both axes.
    const qreal d = radius * 0.707;
    p.drawLine(centre + QPointF(d, d), centre + QPointF(d + radius * 0.75, d + radius * 0.75));
}

// The hub is a ring at 0.55 of the radius and each tooth a separate stroke from 0.7 to the full
// radius, spread evenly round the circle. Eight teeth stand 45 degrees apart. The pen's width
// comes on top of the radius.
void gear(QPainter &p, const QPointF &centre, qreal radius, int teeth)
{
    p.drawEllipse(centre, radius * 0.55, radius * 0.55);
    for (int i = 0; i < teeth; ++i) {
        const qreal a = i * 2 * M_PI / teeth;
        p.drawLine(centre + QPointF(radius * 0.7 * std::cos(a), radius * 0.7 * std::sin(a)),
                   centre + QPointF(radius * std::cos(a), radius * std::sin(a)));
    }
}

// Drawn on a 16 by 16 grid, then scaled into the box.
void draw(QPainter &p, const QString &name, const QColor &color)
{
    // Inset by one unit so that the outline stays on the grid: the 1.4 pen reaches 0.7 beyond the
    // ellipse, to 15.7 of 16.
    const QRectF circle(1, 1, 14, 14);
    QPen pen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Leaves a white pen and no brush behind, so whatever a branch draws next is a white stroke on
    // the coloured disc. It has to run before the mark, or the disc would cover it.
    const auto filledCircle = [&] {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(circle);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    };
    // Names are compared exactly and the first match wins. Branches leave pen and brush as they
    // last set them; drawAssistantSymbol restores the painter afterwards.
    if (name == QLatin1String("checkmark.circle.fill")) {
        filledCircle();
        p.drawPolyline(QPolygonF({QPointF(4.8, 8.3), QPointF(7, 10.6), QPointF(11.3, 5.6)}));
    } else if (name == QLatin1String("xmark.circle.fill")) {
        filledCircle();
        p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    } else if (name == QLatin1String("exclamationmark.circle.fill")) {
        filledCircle();
        p.drawLine(QPointF(8, 4.5), QPointF(8, 9));
        // With a round cap, a point comes out as a dot as wide as the pen, here 1.8 units.
        p.drawPoint(QPointF(8, 11.5));
    } else if (name == QLatin1String("stop.circle.fill")) {
        // The mark here is a filled square, not a stroke, so the pen stays off and the brush turns
        // white instead of going through filledCircle.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(circle);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(5.5, 5.5, 5, 5), 1, 1);
    } else if (name == QLatin1String("arrow.up.circle.fill")) {
        filledCircle();
        p.drawLine(QPointF(8, 11.5), QPointF(8, 4.8));
        p.drawPolyline(QPolygonF({QPointF(5, 7.6), QPointF(8, 4.6), QPointF(11, 7.6)}));
    } else if (name == QLatin1String("exclamationmark.triangle.fill")) {
        QPainterPath path;
        path.moveTo(8, 1.2);
        path.lineTo(15.2, 14.5);
        path.lineTo(0.8, 14.5);
        path.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(path);
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 6), QPointF(8, 10));
        p.drawPoint(QPointF(8, 12.4));
    } else if (name == QLatin1String("bolt.fill")) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(9.5, 1), QPointF(3, 9.2), QPointF(7.4, 9.2), QPointF(6.2, 15), QPointF(13, 6.6),
                                 QPointF(8.6, 6.6)}));
    } else if (name == QLatin1String("info.circle")) {
        p.setPen(pen);
        p.drawEllipse(circle);
        p.drawLine(QPointF(8, 7.2), QPointF(8, 11.5));
        p.drawPoint(QPointF(8, 4.8));
    } else if (name == QLatin1String("circle")) {
        p.setPen(pen);
        p.drawEllipse(circle);
    } else if (name == QLatin1String("circle.dotted.circle")) {
        // Changes the local pen only; it is built anew on every call, so other symbols keep their
        // solid line.
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        p.drawEllipse(circle);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(5, 5, 6, 6));
    } else if (name == QLatin1String("chevron.right")) {
        p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(6, 3), QPointF(11, 8), QPointF(6, 13)}));
    } else if (name == QLatin1String("sparkle") || name == QLatin1String("sparkles")) {
        // Each side is a curve from one tip to the next with the star's centre as control point,
        // which pulls the sides inwards and leaves four sharp tips. It is filled, so the brush
        // must be set before it is called.
        const auto star = [&](QPointF c, qreal r) {
            QPainterPath path;
            path.moveTo(c.x(), c.y() - r);
            path.quadTo(c, QPointF(c.x() + r, c.y()));
            path.quadTo(c, QPointF(c.x(), c.y() + r));
            path.quadTo(c, QPointF(c.x() - r, c.y()));
            path.quadTo(c, QPointF(c.x(), c.y() - r));
            p.drawPath(path);
        };
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        if (name == QLatin1String("sparkle")) {
            star(QPointF(8, 8), 7);
        } else {
            star(QPointF(6.5, 9), 6);
            star(QPointF(12.5, 3.5), 3);
        }
    } else if (name == QLatin1String("folder")) {
        p.setPen(pen);
        folderShape(p);
    } else if (name == QLatin1String("folder.badge.gearshape")) {
        p.setPen(pen);
        QPainterPath path;
        // An open path: it ends at (14.5, 8) and starts at (8, 13.5), leaving the lower right
        // corner free for the gear, which spans 8.4 to 15.6 on both axes.
        path.moveTo(8, 13.5);
        path.lineTo(1.5, 13.5);
        path.lineTo(1.5, 3);
        path.lineTo(6, 3);
        path.lineTo(7.5, 4.8);
        path.lineTo(14.5, 4.8);
        path.lineTo(14.5, 8);
        p.drawPath(path);
        p.setPen(QPen(color, 1.2, Qt::SolidLine, Qt::RoundCap));
        gear(p, QPointF(12, 12), 3.6, 6);
    } else if (name == QLatin1String("magnifyingglass")) {
        p.setPen(pen);
        lens(p, QPointF(6.8, 6.8), 4.6);
    } else if (name == QLatin1String("location.magnifyingglass")) {
        // A lens over a place marker: finding where something is.
        p.setPen(pen);
        lens(p, QPointF(6.8, 6.8), 5);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        QPainterPath pin;
        pin.moveTo(6.8, 9.6);
        pin.cubicTo(5.2, 7.9, 4.9, 7.1, 4.9, 6.2);
        // Starts at 180 degrees, the point (4.9, 6.2) where the curve before it ended, and sweeps
        // clockwise over the top to (8.7, 6.2), where the next curve picks up. A positive sweep
        // would go round underneath.
        pin.arcTo(QRectF(4.9, 4.3, 3.8, 3.8), 180, -180);
        pin.cubicTo(8.7, 7.1, 8.4, 7.9, 6.8, 9.6);
        p.drawPath(pin);
    } else if (name == QLatin1String("doc.text") || name == QLatin1String("doc.text.magnifyingglass")) {
        p.setPen(pen);
        const bool search = name != QLatin1String("doc.text");
        page(p, QRectF(2.5, 1.5, 10, 13));
        // With the lens in the corner the text lines stop short of it: the upper two end at 7.5
        // and the one at y = 11 ends at 6, while the lens begins at 7.9. Without it they all end
        // at 10.
        const qreal lineEnd = search ? 7.5 : 10;
        for (const qreal y : {6.0, 8.5, 11.0})
            p.drawLine(QPointF(5, y), QPointF(y > 10 && search ? 6 : lineEnd, y));
        if (search)
            lens(p, QPointF(10.5, 10.5), 2.6);
    } else if (name == QLatin1String("photo")) {
        p.setPen(pen);
        p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(2, 12), QPointF(6, 7.5), QPointF(9, 10.5), QPointF(11, 8.5), QPointF(14, 11.5)}));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(11, 5.5), 1.3, 1.3);
    } else if (name == QLatin1String("chart.bar.xaxis")) {
        p.setPen(pen);
        p.drawLine(QPointF(1.5, 14.5), QPointF(14.5, 14.5));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // The three bars differ in top and height but share their foot at y = 13 (8 + 5, 2 + 11,
        // 5.5 + 7.5), just clear of the axis.
        p.drawRoundedRect(QRectF(2.5, 8, 2.6, 5), 0.6, 0.6);
        p.drawRoundedRect(QRectF(6.7, 2, 2.6, 11), 0.6, 0.6);
        p.drawRoundedRect(QRectF(10.9, 5.5, 2.6, 7.5), 0.6, 0.6);
    } else if (name == QLatin1String("chart.pie")) {
        p.setPen(pen);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        QPainterPath slice;
        slice.moveTo(8, 8);
        // Begins at twelve o'clock and sweeps 110 degrees clockwise; arcTo joins the centre to the
        // start of the arc, and closing the path adds the other straight edge.
        slice.arcTo(QRectF(1.5, 1.5, 13, 13), 90, -110);
        slice.closeSubpath();
        p.drawPath(slice);
    } else if (name == QLatin1String("externaldrive")) {
        p.setPen(pen);
        p.drawRoundedRect(QRectF(1.5, 4.5, 13, 7), 2, 2);
        p.drawLine(QPointF(4, 8), QPointF(8, 8));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(11.5, 8), 1.1, 1.1);
    } else if (name == QLatin1String("list.bullet.rectangle")) {
        p.setPen(pen);
        p.drawRoundedRect(QRectF(1.5, 2, 13, 12), 2, 2);
        for (const qreal y : {5.5, 8.0, 10.5}) {
            p.drawPoint(QPointF(4.5, y));
            p.drawLine(QPointF(6.8, y), QPointF(11.8, y));
        }
    } else if (name == QLatin1String("arrow.right.circle")) {
        p.setPen(pen);
        p.drawEllipse(circle);
        p.drawLine(QPointF(4.5, 8), QPointF(11, 8));
        p.drawPolyline(QPolygonF({QPointF(8.3, 5.2), QPointF(11.2, 8), QPointF(8.3, 10.8)}));
    } else if (name == QLatin1String("trash")) {
        p.setPen(pen);
        p.drawLine(QPointF(2, 4), QPointF(14, 4));
        p.drawPolyline(QPolygonF({QPointF(6, 4), QPointF(6.5, 2), QPointF(9.5, 2), QPointF(10, 4)}));
        p.drawPolyline(QPolygonF({QPointF(3.5, 4), QPointF(4.5, 14.5), QPointF(11.5, 14.5), QPointF(12.5, 4)}));
        p.drawLine(QPointF(6.7, 7), QPointF(6.9, 12));
        p.drawLine(QPointF(9.3, 7), QPointF(9.1, 12));
    } else if (name == QLatin1String("text.bubble")) {
        p.setPen(pen);
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(1.5, 2, 13, 9.5), 2.5, 2.5);
        p.drawPath(bubble);
        // The tail starts and ends on the bubble's lower edge, 2 + 9.5 = 11.5, so it has to move
        // along when the rectangle does.
        p.drawPolyline(QPolygonF({QPointF(4.5, 11.5), QPointF(4, 14.5), QPointF(7.5, 11.5)}));
        p.drawLine(QPointF(4.5, 5.5), QPointF(11.5, 5.5));
        p.drawLine(QPointF(4.5, 8), QPointF(9, 8));
    } else if (name == QLatin1String("pencil.and.outline")) {
        p.setPen(pen);
        p.drawPolygon(QPolygonF({QPointF(3, 11), QPointF(10.5, 3.5), QPointF(12.5, 5.5), QPointF(5, 13), QPointF(2.6, 13.4)}));
        p.drawLine(QPointF(9, 5), QPointF(11, 7));
        p.drawLine(QPointF(8, 14.5), QPointF(14.5, 14.5));
    } else if (name == QLatin1String("checklist")) {
        p.setPen(pen);
        for (int i = 0; i < 3; ++i) {
            // Rows at y = 3, 8 and 13.
            const qreal y = 3 + i * 5;
            p.drawPolyline(QPolygonF({QPointF(1.5, y), QPointF(2.8, y + 1.3), QPointF(5, y - 1.2)}));
            p.drawLine(QPointF(7.5, y), QPointF(14.5, y));
        }
    } else {
        // A symbol without a drawing: a small gear.
        p.setPen(pen);
        gear(p, QPointF(8, 8), 6.3, 8);
    }
}

} // namespace

const QList<AssistantSymbolRow> &assistantSymbolTable()
{
    // Built on the first call and kept, so the returned reference stays valid between calls. An
    // empty second column sends the symbol straight to its drawing.
    static const QList<AssistantSymbolRow> table{
        // The tools' steps.
        {QLatin1String("folder"), QLatin1String("folder")},
        {QLatin1String("magnifyingglass"), QLatin1String("system-search")},
        {QLatin1String("location.magnifyingglass"), QLatin1String("folder-saved-search")},
        {QLatin1String("doc.text"), QLatin1String("text-x-generic")},
        {QLatin1String("photo"), QLatin1String("image-x-generic")},
        {QLatin1String("info.circle"), QLatin1String("dialog-information")},
        {QLatin1String("chart.bar.xaxis"), {}},
        {QLatin1String("externaldrive"), QLatin1String("drive-harddisk")},
        {QLatin1String("list.bullet.rectangle"), QLatin1String("view-list-bullet")},
        {QLatin1String("arrow.right.circle"), QLatin1String("go-jump")},
        {QLatin1String("checklist"), {}},
        // The quick prompts.
        {QLatin1String("folder.badge.gearshape"), {}},
        {QLatin1String("chart.pie"), {}},
        {QLatin1String("doc.text.magnifyingglass"), QLatin1String("edit-find")},
        {QLatin1String("trash"), QLatin1String("user-trash")},
        {QLatin1String("text.bubble"), QLatin1String("chat-message-new")},
        {QLatin1String("pencil.and.outline"), QLatin1String("document-edit")},
    };
    return table;
}

QString assistantSymbolThemeName(const QString &symbol)
{
    // A symbol without a row and a row without a theme name both give an empty string, so
    // "sparkle" and "chart.pie" look the same to the caller.
    for (const AssistantSymbolRow &row : assistantSymbolTable()) {
        if (row.symbol == symbol)
            return row.freedesktop;
    }
    return {};
}

bool hasDrawnAssistantSymbol(const QString &symbol)
{
    // The gear is what a name without a drawing gets: compare against it.
    const auto picture = [](const QString &name) {
        // Uses drawAssistantSymbol, not the themed path, so the answer does not depend on the
        // installed icon theme.
        QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        drawAssistantSymbol(painter, name, QRectF(0, 0, 32, 32), Qt::black);
        // The return value is taken before the painter's destructor would run, so painting is
        // ended explicitly first.
        painter.end();
        return image;
    };
    // No branch in draw matches this name, so it yields the gear. It is rendered once; the symbol
    // asked about is rendered on every call.
    static const QImage gear = picture(QStringLiteral("\x01"));
    return picture(symbol) != gear;
}

namespace {

// The theme's picture of `symbol` at `size` device-independent pixels, tinted when symbolic;
// null when the theme has none. Kept: the transcript paints the same few often.
QPixmap themePixmap(const QString &symbol, int size, qreal ratio, const QColor &color)
{
    const QString themeName = assistantSymbolThemeName(symbol);
    if (themeName.isEmpty())
        return {};
    static QHash<QString, QPixmap> cache;
    // Everything that changes the pixels is part of the key, for instance "folder|16|2|ff000000",
    // so another colour or a screen with another pixel ratio gets its own entry.
    const QString key = symbol + QLatin1Char('|') + QString::number(size) + QLatin1Char('|') + QString::number(ratio)
                      + QLatin1Char('|') + QString::number(color.rgba(), 16);
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;
    QPixmap pixmap;
    const QIcon symbolic = IconTheme::icon({themeName + QStringLiteral("-symbolic")});
    if (!symbolic.isNull()) {
        pixmap = symbolic.pixmap(QSize(size, size), ratio);
        QPainter tint(&pixmap);
        // SourceIn keeps the icon's alpha and replaces its colour, so the shape survives and the
        // fill does not spread over the transparent parts.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // The painter works in device-independent units, so the pixel size is divided by the
        // ratio: 32 pixels at ratio 2 are filled as 16 by 16.
        tint.fillRect(QRectF(QPointF(0, 0), QSizeF(pixmap.size()) / pixmap.devicePixelRatio()), color);
    } else if (const QIcon plain = IconTheme::icon({themeName}); !plain.isNull()) {
        pixmap = plain.pixmap(QSize(size, size), ratio);
    }
    // Emptied as a whole before the insert, so the new entry survives and the cache never holds
    // more than 513. A null pixmap is stored too, which saves asking the theme again for an icon
    // it lacks.
    if (cache.size() > 512)
        cache.clear();
    cache.insert(key, pixmap);
    return pixmap;
}

} // namespace

void paintAssistantSymbol(QPainter &painter, const QString &name, const QRectF &box, const QColor &color)
{
    const qreal side = std::min(box.width(), box.height());
    // The device's ratio decides how many pixels to ask the theme for, so symbols stay sharp on
    // dense screens.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounded, since the theme is asked for whole sizes, and at least 1 so that a tiny box does
    // not ask for size 0.
    const QPixmap themed = themePixmap(name, std::max(1, qRound(side)), ratio, color);
    if (themed.isNull())
        return drawAssistantSymbol(painter, name, box, color);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // The source rectangle is in the pixmap's own pixels, so the size is not divided by the ratio
    // here. A pixmap of a different size, say 16 for a side of 15.6, is scaled to fill the square,
    // hence the smooth transform.
    painter.drawPixmap(square, themed, QRectF(QPointF(0, 0), QSizeF(themed.size())));
    painter.restore();
}

void drawAssistantSymbol(QPainter &painter, const QString &name, const QRectF &box, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush); // outline symbols never take the caller's fill
    const qreal side = std::min(box.width(), box.height());
    // Moving comes before scaling, so the offset is in the caller's units. A 40 by 32 box gives
    // side 32, offset (4, 0) and scale 2, and the grid's middle (8, 8) lands on (20, 16), the
    // middle of the box.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 16.0, side / 16.0);
    draw(painter, name, color);
    painter.restore();
}

QIcon assistantSymbolIcon(const QString &name, int size, const QColor &color)
{
    QIcon icon;
    for (const qreal scale : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * scale);
        // Set before the painter is opened, so that it draws in device-independent units and
        // paintAssistantSymbol reads the right ratio. At size 16 the pixmaps are 16 and 32 pixels
        // wide, yet both are painted as a 16 by 16 box.
        pixmap.setDevicePixelRatio(scale);
        // A new pixmap's contents are undefined, and the symbols do not cover the whole square.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintAssistantSymbol(painter, name, QRectF(0, 0, size, size), color);
        // Painting must be finished before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
