#pragma once

#include <QRect>
#include <QString>

class QPainter;
class QPalette;

// The start of a tree row's name cell: a blank of 16 pixels per level below the pane's
// folder, then for a folder the disclosure chevron in a 14-pixel square (pointing right when
// closed, down when open), for anything else a 14-pixel blank so names line up. Painted;
// the list view turns a click on the square into BrowserState::toggleExpanded.
namespace TreeIndent {

constexpr int levelWidth = 16;
constexpr int disclosureSize = 14;

// "Show contents (Alt-click opens everything inside)".
QString disclosureToolTip();
// The whole indent's width at `depth`.
inline int width(int depth) { return depth * levelWidth + disclosureSize; }
// The disclosure square of a row at `depth` whose cell starts at `cell`.
QRect disclosureRect(const QRect &cell, int depth);
// `angle` 0 points right, 90 down; in between while it turns.
void paintChevron(QPainter *painter, const QRect &square, double angle, const QPalette &palette);

} // namespace TreeIndent
