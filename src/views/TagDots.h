#pragma once

#include <QColor>
#include <QRect>
#include <QStringList>

#include <optional>

class QPainter;
class QPalette;

// An item's tags drawn as small overlapping dots: the first five in stored order, each a
// 10-pixel circle in its tag's colour (the seven colour names, spelled exactly), else in
// the placeholder text colour, ringed in the window colour so overlapping dots stay apart.
// Painted, never a widget: the list, the grid and the columns draw them in their rows.
namespace TagDots {

constexpr int maxDots = 5;
constexpr int diameter = 10;
constexpr int overlap = 3;

// The tags that get a dot.
QStringList shown(const QStringList &tags);
QColor colorOf(const QString &tag, const QPalette &palette);
// The width of the row of dots; 0 for no tags.
int width(const QStringList &tags);
// The dot rectangles inside `cell`: left-aligned, vertically centred.
QList<QRect> dotRects(const QRect &cell, const QStringList &tags);
void paint(QPainter *painter, const QRect &cell, const QStringList &tags, const QPalette &palette);
// The tag whose dot is under `point` (the later dot where two overlap): its tooltip.
std::optional<QString> tagAt(const QRect &cell, const QStringList &tags, const QPoint &point);

} // namespace TagDots
