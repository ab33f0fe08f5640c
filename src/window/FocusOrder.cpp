/*
 * Works out keyboard focus moves from a window's focus chain and an ordered list of areas. chain()
 * filters the widgets and sorts them by areaOf(). next() and nextArea() rebuild that list on each
 * call, so nothing is stored and widgets shown, hidden or disabled in between are taken into
 * account. Both wrap around at the ends.
 */
#include "window/FocusOrder.h"

#include <QWidget>

#include <algorithm>

namespace FocusOrder {

qsizetype areaOf(const QList<QWidget *> &areas, const QWidget *widget)
{
    // Climbing from the widget itself makes the nearest area win when areas are nested. The climb
    // ends at the widget's own window, so a dialog is not counted in an area of its parent window.
    for (const QWidget *up = widget; up; up = up->parentWidget()) {
        const qsizetype index = areas.indexOf(const_cast<QWidget *>(up));
        if (index >= 0)
            return index;
        if (up->isWindow())
            break;
    }
    return areas.size();
}

namespace {

bool takesTab(const QWidget &window, const QWidget *widget)
{
    // A widget with a focus proxy is left out because focus given to it lands on the proxy.
    return widget != &window && widget->window() == &window && (widget->focusPolicy() & Qt::TabFocus)
        && !widget->focusProxy() && widget->isVisible() && widget->isEnabled();
}

// Where `from` stands in the chain: its own place or that of the nearest widget above it in
// the chain; -1 for a widget that takes no Tab focus there (a view taking clicks only).
qsizetype placeOf(const QList<QWidget *> &order, const QList<QWidget *> &areas, const QWidget *from)
{
    for (const QWidget *up = from; up; up = up->parentWidget()) {
        const qsizetype at = order.indexOf(const_cast<QWidget *>(up));
        if (at >= 0)
            return at;
        if (up->isWindow())
            break;
    }
    return -1;
}

} // namespace

QList<QWidget *> chain(const QWidget &window, const QList<QWidget *> &areas)
{
    QList<QWidget *> found;
    const QWidget *start = &window;
    // The focus chain is a ring, so getting back to the window ends the walk.
    for (QWidget *widget = start->nextInFocusChain(); widget && widget != start; widget = widget->nextInFocusChain()) {
        if (takesTab(window, widget) && !found.contains(widget))
            found.append(widget);
    }
    // The sort must be stable: widgets of one area compare equal and have to keep their focus
    // chain order.
    std::stable_sort(found.begin(), found.end(),
                     [&areas](const QWidget *a, const QWidget *b) { return areaOf(areas, a) < areaOf(areas, b); });
    return found;
}

QWidget *next(const QWidget &window, const QList<QWidget *> &areas, const QWidget *from, bool forward)
{
    const QList<QWidget *> order = chain(window, areas);
    if (order.isEmpty())
        return nullptr;
    const qsizetype at = placeOf(order, areas, from);
    if (at < 0) {
        // Between the areas: the next one's first, or the previous one's last.
        const qsizetype area = areaOf(areas, from);
        // The list is sorted by area, so the first match lies in the nearest one. With widgets in
        // areas 0 and 2 and `from` in area 1, forward gives the first of area 2, backward the last
        // of area 0.
        if (forward) {
            const auto later = std::find_if(order.begin(), order.end(), [&](QWidget *w) { return areaOf(areas, w) > area; });
            return later != order.end() ? *later : order.first();
        }
        const auto earlier = std::find_if(order.rbegin(), order.rend(), [&](QWidget *w) { return areaOf(areas, w) < area; });
        return earlier != order.rend() ? *earlier : order.last();
    }
    const qsizetype count = order.size();
    // Adding count covers C++'s negative remainder: with 3 widgets, going back from 0 gives -1,
    // then 2.
    return order.at(((forward ? at + 1 : at - 1) % count + count) % count);
}

QWidget *nextArea(const QWidget &window, const QList<QWidget *> &areas, const QWidget *from, bool forward)
{
    const QList<QWidget *> order = chain(window, areas);
    if (order.isEmpty())
        return nullptr;
    // The areas that have a widget, in order, each with its first widget.
    QList<qsizetype> present;
    QList<QWidget *> first;
    for (QWidget *widget : order) {
        const qsizetype area = areaOf(areas, widget);
        // Areas come in ascending order here, so comparing with the last one is enough to skip
        // repeats.
        if (present.isEmpty() || present.last() != area) {
            present.append(area);
            first.append(widget);
        }
    }
    const qsizetype area = areaOf(areas, from);
    const qsizetype count = present.size();
    if (forward) {
        for (qsizetype i = 0; i < count; ++i)
            if (present.at(i) > area)
                return first.at(i);
        return first.first();
    }
    for (qsizetype i = count - 1; i >= 0; --i)
        if (present.at(i) < area)
            return first.at(i);
    return first.last();
}

} // namespace FocusOrder
