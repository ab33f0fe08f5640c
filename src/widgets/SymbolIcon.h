#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

#include <functional>
#include <span>

class QPainter;

// Velto's small one-colour symbols, named in the freedesktop icon naming style ("folder",
// "system-search", "emblem-ok"; "velto-…" where the naming spec has no fitting name).
//
// A symbol is taken from the icon theme by its name (the "-symbolic" form first, tinted to
// the caller's colour; else the plain form as the theme draws it), else drawn by the glyph a
// subsystem registered for it. A glyph row marked `drawn` is always drawn, so status badges
// and the like look the same under every theme. A name with neither draws a small gear, and
// the first use of such a name logs a warning. Main thread.

// A glyph draws on a 16 by 16 design box in `colour`. The frame has scaled the painter into
// the target square, switched antialiasing on, set a round-capped pen of `colour` (1.4 units,
// never thinner than 1.3 pixels) and no brush.
using SymbolGlyph = void (*)(QPainter &painter, const QColor &colour);

struct SymbolRow
{
    const char *id;
    SymbolGlyph glyph;
    bool drawn = false; // true: never taken from the theme
};

// Adds a subsystem's table; rows whose id is already there are ignored (the first table keeps
// them). Each subsystem calls this once through its own register function.
void registerSymbols(std::span<const SymbolRow> table);

// The symbol as an icon with pixmaps at `size` and twice `size`.
QIcon symbolIcon(const QString &id, int size, const QColor &colour);
// The symbol painted into the square centred in `box`, at the painter's device pixel ratio.
void paintSymbol(QPainter &painter, const QString &id, const QRectF &box, const QColor &colour);

// Always the registered glyph, never the theme's picture; the gear when `id` has none.
void drawSymbolGlyph(QPainter &painter, const QString &id, const QRectF &box, const QColor &colour);

// Whether the theme or a registered glyph has `id` (else the gear stands in).
bool symbolResolves(const QString &id);
// Whether `id` has a registered glyph.
bool hasSymbolGlyph(const QString &id);

// An icon with pixmaps at `size` and twice `size`, each painted by `paint` into the
// `size`-square box (logical pixels).
QIcon twoScaleIcon(int size, const std::function<void(QPainter &, const QRectF &)> &paint);
