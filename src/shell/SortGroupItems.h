#pragma once

#include "shell/VeltoCommands.h"
#include "browser/Location.h"
#include "core/Grouping.h"
#include "core/SortKey.h"

#include <functional>

class BrowserState;

// The sort key, direction and grouping choices, built once for the menu bar's View menu, the
// background menu and the toolbar's "Sort and Group" menu. `pane` names the pane they act on
// when drawn or chosen (none: every entry is disabled and does nothing). Main thread.
namespace SortGroupItems {

using PaneGetter = std::function<BrowserState *()>;

// "Oldest First" / "Newest First" for the date keys, "Smallest First" / "Largest First" for
// size, "A to Z" / "Z to A" for name, kind and tags.
QString directionTitle(SortKey key, bool ascending);
QString groupKeyTitle(GroupKey key);
QString viewModeTitle(ViewMode mode);

// Choosing a key that differs from the current one sorts by it in its preferred direction
// (newest or largest first for dates and size); choosing the current key changes nothing.
void chooseSortKey(BrowserState &pane, SortKey key);
bool isAscending(const BrowserState &pane);

// One checkable entry per sort key ("<idPrefix>.name" …), with their shortcuts.
QList<MenuEntry> sortKeyEntries(const QString &idPrefix, const PaneGetter &pane);
// The two direction entries for the current key ("<idPrefix>.ascending", ".descending").
QList<MenuEntry> directionEntries(const QString &idPrefix, const PaneGetter &pane);
// One checkable entry per group key, "None" first.
QList<MenuEntry> groupKeyEntries(const QString &idPrefix, const PaneGetter &pane);
// The four view modes as checkable entries ("as List" …).
QList<MenuEntry> viewModeEntries(const QString &idPrefix, const PaneGetter &pane);

// The toolbar's menu: "Sort By" keys, "Order", "Group By" (with the note that tree and
// columns show no groups), "Folders First" and, in the icon view, "Show Item Info".
QList<MenuEntry> entries(const PaneGetter &pane);

// The toolbar button's tooltip: "Sort by date modified, newest first, grouped by kind".
QString helpText(const BrowserState &pane);

} // namespace SortGroupItems
