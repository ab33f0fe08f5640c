#pragma once

#include <QList>

class QWidget;

// The order in which the keyboard visits a browser window: Tab and Shift+Tab step through
// the widgets that take Tab focus, area by area (the areas in the order given, each area a
// widget whose descendants belong to it; a widget belongs to the nearest area above it), in
// the window's focus chain order inside an area. Qt's own chain follows the order in which
// widgets joined the window, so a view or a path bar row made later would land at its end;
// the areas keep the order the person sees. Widgets of no area come last.
//
// nextArea is the jump between the main areas (Ctrl+F6, Ctrl+Shift+F6): to the first widget
// of the next area that has one, wrapping around. Main thread.
namespace FocusOrder {

// Every visible, enabled widget of `window` that takes Tab focus, in keyboard order.
QList<QWidget *> chain(const QWidget &window, const QList<QWidget *> &areas);
// The widget Tab (forward) or Shift+Tab goes to from `from`; null when there is none.
QWidget *next(const QWidget &window, const QList<QWidget *> &areas, const QWidget *from, bool forward);
// The first widget of the next (or previous) area with one; null when there is none.
QWidget *nextArea(const QWidget &window, const QList<QWidget *> &areas, const QWidget *from, bool forward);
// The index in `areas` of the area holding `widget`; areas.size() for none.
qsizetype areaOf(const QList<QWidget *> &areas, const QWidget *widget);

} // namespace FocusOrder
