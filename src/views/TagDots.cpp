/*
 * Lays out and paints a row of overlapping dots and finds the tag under a point. Width,
 * rectangles, painting and hit test all start from shown(), so they agree on which tags count and
 * in what order. Painting and hit test also share dotRects(), so a dot answers where it is drawn.
 */
#include "views/TagDots.h"

#include "core/FileItem.h"

#include <QPainter>
#include <QPalette>

namespace TagDots {

QStringList shown(const QStringList &tags)
{
    return tags.mid(0, maxDots);
}

QColor colorOf(const QString &tag, const QPalette &palette)
{
    if (const std::optional<TagColor> color = TagColors::fromRaw(tag))
        return TagColors::color(*color);
    return palette.color(QPalette::PlaceholderText);
}

int width(const QStringList &tags)
{
    const int count = int(shown(tags).size());
    // Each dot after the first adds 7 pixels: three tags take 10 + 2 * 7 = 24.
    return count == 0 ? 0 : diameter + (count - 1) * (diameter - overlap);
}

QList<QRect> dotRects(const QRect &cell, const QStringList &tags)
{
    QList<QRect> rects;
    const int count = int(shown(tags).size());
    const int top = cell.top() + (cell.height() - diameter) / 2;
    for (int i = 0; i < count; ++i)
        rects.append(QRect(cell.left() + i * (diameter - overlap), top, diameter, diameter));
    return rects;
}

void paint(QPainter *painter, const QRect &cell, const QStringList &tags, const QPalette &palette)
{
    const QStringList dots = shown(tags);
    const QList<QRect> rects = dotRects(cell, tags);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(palette.color(QPalette::Window), 1));
    for (int i = 0; i < dots.size(); ++i) {
        painter->setBrush(colorOf(dots.at(i), palette));
        // Half a pixel in on each side, so the 1-pixel ring stays inside the dot's square.
        painter->drawEllipse(QRectF(rects.at(i)).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter->restore();
}

std::optional<QString> tagAt(const QRect &cell, const QStringList &tags, const QPoint &point)
{
    const QStringList dots = shown(tags);
    const QList<QRect> rects = dotRects(cell, tags);
    // Last dot first, as it is painted on top: 8 pixels in, where the first two dots overlap, the
    // second answers.
    for (int i = int(dots.size()) - 1; i >= 0; --i) {
        if (rects.at(i).contains(point))
            return dots.at(i);
    }
    return std::nullopt;
}

} // namespace TagDots
