#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>

// The button's ring while jobs are pending: a faint full circle, an arc from the top
// clockwise over `fraction` (at least 0.03) in `accent`, and a small down arrow.
QIcon transferProgressIcon(double fraction, int size, const QColor &primary, const QColor &accent);

// The row's and the panel's text: `base` at `points` with `weight`; a colour at `alpha`.
QFont transferFont(QFont base, qreal points, QFont::Weight weight = QFont::Normal);
QColor transferFaded(QColor color, qreal alpha);
