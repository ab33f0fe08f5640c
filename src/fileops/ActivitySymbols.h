#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

// The small line symbols of the Activity window, drawn in one colour so a row can tint
// them (red for problems, the accent colour otherwise). Names are those of
// ActivityEntry::icon() plus "clock.arrow.circlepath" and "arrow.uturn.backward"; an
// unknown name draws the plain document symbol. Drawn in code so they look the same under
// every icon theme.
void paintActivitySymbol(QPainter &painter, const QString &name, const QRectF &box, const QColor &color);

// The symbol as an icon of `size` logical pixels, for buttons and placeholders.
QIcon activitySymbolIcon(const QString &name, int size, const QColor &color);
