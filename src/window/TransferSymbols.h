#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

// The symbols of the transfers button and panel, drawn in code so they look the same under
// every icon theme. Names:
// - kinds: "desktopcomputer.and.arrow.down" (send), "icloud.and.arrow.down" (download),
//   "doc.on.doc" (copy), "arrow.right.doc.on.clipboard" (move);
// - badges and the button's states: "checkmark.circle.fill", "exclamationmark.circle.fill",
//   "checkmark.circle", "exclamationmark.arrow.triangle.2.circlepath",
//   "arrow.up.arrow.down.circle";
// - row buttons: "pause.circle.fill", "play.circle.fill", "xmark.circle.fill",
//   "magnifyingglass.circle.fill".
// A filled symbol is a disc of `color` with its glyph cut out in `background`.
void paintTransferSymbol(QPainter &painter, const QString &name, const QRectF &box, const QColor &color,
                         const QColor &background = Qt::transparent);
QIcon transferSymbolIcon(const QString &name, int size, const QColor &color, const QColor &background = Qt::transparent);

// The button's ring while jobs are pending: a faint full circle, an arc from the top
// clockwise over `fraction` (at least 0.03) in `accent`, and a small down arrow.
QIcon transferProgressIcon(double fraction, int size, const QColor &primary, const QColor &accent);

// The row's and the panel's text: `base` at `points` with `weight`; a colour at `alpha`.
QFont transferFont(QFont base, qreal points, QFont::Weight weight = QFont::Normal);
QColor transferFaded(QColor color, qreal alpha);
