#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

// The symbols of the rename, compare and duplicates sheets, drawn in code in one colour so
// rows can tint them and they look the same under every icon theme. Names:
// - rename: "character.cursor.ibeam", "equal", "arrow.turn.down.right",
//   "exclamationmark.triangle.fill";
// - compare: "arrow.left.square.fill", "arrow.right.square.fill", "notequal.circle.fill",
//   "equal.circle.fill", "arrow.left.arrow.right", "arrow.triangle.swap", "folder.fill",
//   "doc", "checkmark.seal", "rectangle.on.rectangle.angled";
// - duplicates: "magnifyingglass".
// An unknown name draws nothing. Filled symbols cut their glyph out of the shape.
void paintOrganizeSymbol(QPainter &painter, const QString &name, const QRectF &box, const QColor &color);
QIcon organizeSymbolIcon(const QString &name, int size, const QColor &color);
