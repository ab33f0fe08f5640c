#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

// The assistant's small symbols, named as its tools and cards name them ("folder",
// "magnifyingglass", "doc.text", "checkmark.circle.fill", ...).
//
// A symbol with a row in `assistantSymbolTable` is taken from the freedesktop icon theme by
// that row's name (its "-symbolic" form first, tinted to the caller's colour like the drawn
// ones; the plain form as the theme draws it); the status symbols and any name the theme
// lacks are drawn here, so each looks the same under every theme. A name without a drawing
// of its own is a small gear.
struct AssistantSymbolRow
{
    QLatin1String symbol;
    QLatin1String freedesktop; // empty: no freedesktop name fits, always drawn
};

// The tools' symbols (ai/AgentRun's step labels) and the quick prompts', in that order.
const QList<AssistantSymbolRow> &assistantSymbolTable();
// The freedesktop name of `symbol`, empty when it has none.
QString assistantSymbolThemeName(const QString &symbol);
// Whether `symbol` has a drawing of its own (else the gear stands in).
bool hasDrawnAssistantSymbol(const QString &symbol);

// The theme's icon when it has the symbol's name, else the drawing. Main thread.
void paintAssistantSymbol(QPainter &painter, const QString &name, const QRectF &box, const QColor &color);
// Always the drawing.
void drawAssistantSymbol(QPainter &painter, const QString &name, const QRectF &box, const QColor &color);

QIcon assistantSymbolIcon(const QString &name, int size, const QColor &color);
