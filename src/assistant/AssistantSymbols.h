#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

// The assistant's small symbols, drawn in code so they look the same under every icon
// theme: "checkmark.circle.fill", "xmark.circle.fill", "exclamationmark.circle.fill",
// "exclamationmark.triangle.fill", "info.circle", "circle", "circle.dotted.circle",
// "chevron.right", "sparkle", "sparkles", "bolt.fill", "stop.circle.fill", "arrow.up.circle.fill",
// "folder", "checklist". A tool's symbol without a drawing of its own is a small gear dot.
void paintAssistantSymbol(QPainter &painter, const QString &name, const QRectF &box, const QColor &color);

QIcon assistantSymbolIcon(const QString &name, int size, const QColor &color);
