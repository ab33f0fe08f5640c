/*
 * Turns the sort, grouping and view settings of a pane into checkable menu entries, and describes
 * the current sorting in words. The entry lists are built through choice(), which ties an action
 * and a check mark to a pane getter. That getter is called anew whenever an entry is drawn or
 * chosen, so entries built once follow whichever pane it returns then. No setting is stored here:
 * actions write to the BrowserState, and check marks, changing titles and visibility read it back.
 */
#include "shell/SortGroupItems.h"

#include "browser/BrowserState.h"

namespace SortGroupItems {
namespace {

KeyCommand sortKeyCommand(SortKey key)
{
    // There is no default case, so a compiler that checks enum switches can point out a key added
    // later without a command. The return after the switch covers values outside the enum.
    switch (key) {
    case SortKey::name: return KeyCommand::sortByName;
    case SortKey::kind: return KeyCommand::sortByKind;
    case SortKey::added: return KeyCommand::sortByAdded;
    case SortKey::modified: return KeyCommand::sortByModified;
    case SortKey::created: return KeyCommand::sortByCreated;
    case SortKey::size: return KeyCommand::sortBySize;
    case SortKey::tags: return KeyCommand::sortByTags;
    }
    return KeyCommand::sortByName;
}

KeyCommand groupKeyCommand(GroupKey key)
{
    switch (key) {
    case GroupKey::none: return KeyCommand::groupByNone;
    case GroupKey::name: return KeyCommand::groupByName;
    case GroupKey::kind: return KeyCommand::groupByKind;
    case GroupKey::added: return KeyCommand::groupByAdded;
    case GroupKey::modified: return KeyCommand::groupByModified;
    case GroupKey::created: return KeyCommand::groupByCreated;
    case GroupKey::size: return KeyCommand::groupBySize;
    case GroupKey::tags: return KeyCommand::groupByTags;
    }
    return KeyCommand::groupByNone;
}

KeyCommand viewModeCommand(ViewMode mode)
{
    switch (mode) {
    case ViewMode::list: return KeyCommand::viewAsList;
    case ViewMode::tree: return KeyCommand::viewAsTree;
    case ViewMode::columns: return KeyCommand::viewAsColumns;
    case ViewMode::grid: return KeyCommand::viewAsIcons;
    }
    return KeyCommand::viewAsList;
}

std::function<bool()> hasPane(const PaneGetter &pane)
{
    // The getter is copied and called at each check; testing the pane once here would freeze the
    // enabled state at the time the menu was built.
    return [pane] { return pane() != nullptr; };
}

// A checkable entry acting on the pane, checked while `isCurrent` holds for it.
MenuEntry choice(const QString &id, const QString &title, std::optional<KeyCommand> key, const PaneGetter &pane,
                 std::function<void(BrowserState &)> choose, std::function<bool(const BrowserState &)> isCurrent)
{
    // The pane is fetched again at the moment of choosing, since it may have changed or gone since
    // the entry was drawn.
    MenuEntry entry = MenuEntry::command(id, title, key, [pane, choose] {
        if (BrowserState *p = pane())
            choose(*p);
    }, hasPane(pane));
    // Without a pane this gives an optional holding false, not an empty optional, and `isCurrent`
    // is not called.
    entry.checked = [pane, isCurrent] {
        const BrowserState *p = pane();
        return std::optional<bool>(p && isCurrent(*p));
    };
    return entry;
}

} // namespace

QString directionTitle(SortKey key, bool ascending)
{
    // Dates and size have wording of their own; the remaining keys leave the switch and share the
    // alphabetical pair. So `modified` with ascending false gives "Newest First", and `tags` gives
    // "Z to A".
    switch (key) {
    case SortKey::added:
    case SortKey::modified:
    case SortKey::created: return ascending ? QStringLiteral("Oldest First") : QStringLiteral("Newest First");
    case SortKey::size: return ascending ? QStringLiteral("Smallest First") : QStringLiteral("Largest First");
    case SortKey::name:
    case SortKey::kind:
    case SortKey::tags: break;
    }
    return ascending ? QStringLiteral("A to Z") : QStringLiteral("Z to A");
}

QString groupKeyTitle(GroupKey key)
{
    // "None" has no sort key to borrow a title from, so it is handled before the lookup.
    if (key == GroupKey::none)
        return QStringLiteral("None");
    // Titles are shared with the sort keys by way of the raw value, so a group key and its sort
    // key must keep the same raw value. One that finds no match would be titled like `name`.
    return SortKeys::title(SortKeys::fromRaw(GroupKeys::rawValue(key)).value_or(SortKey::name));
}

QString viewModeTitle(ViewMode mode)
{
    switch (mode) {
    case ViewMode::list: return QStringLiteral("as List");
    case ViewMode::tree: return QStringLiteral("as Tree");
    case ViewMode::columns: return QStringLiteral("as Columns");
    case ViewMode::grid: return QStringLiteral("as Icons");
    }
    return {};
}

// The comparator takes "ascending", hence the negation: size prefers descending, so it is passed
// false and starts with the largest first.
void chooseSortKey(BrowserState &pane, SortKey key)
{
    // The current key again changes nothing, not even the direction the person chose.
    if (pane.currentSortKey() != key)
        pane.setSortOrder({SortKeys::comparator(key, !SortKeys::prefersDescending(key))});
}

bool isAscending(const BrowserState &pane)
{
    const SortOrder &order = pane.sortOrder();
    // The first comparator alone gives the direction. The empty test must come before first(),
    // which may not be called on an empty list; an empty order counts as ascending.
    return order.isEmpty() || order.first().ascending;
}

QList<MenuEntry> sortKeyEntries(const QString &idPrefix, const PaneGetter &pane)
{
    QList<MenuEntry> entries;
    for (const SortKey key : SortKeys::allCases) {
        // The id joins prefix and raw value, so "sortGroup.sortBy" and `name` give
        // "sortGroup.sortBy.name". Callers with different prefixes therefore get different ids for
        // the same key.
        entries.append(choice(idPrefix + u'.' + SortKeys::rawValue(key), SortKeys::title(key), sortKeyCommand(key), pane,
                              [key](BrowserState &p) { chooseSortKey(p, key); },
                              [key](const BrowserState &p) { return p.currentSortKey() == key; }));
    }
    return entries;
}

QList<MenuEntry> directionEntries(const QString &idPrefix, const PaneGetter &pane)
{
    QList<MenuEntry> entries;
    // With a pane, exactly one of the two entries is checked, because isAscending() equals just
    // one of the loop's values.
    for (const bool ascending : {true, false}) {
        // The title is left blank here because it depends on the pane's sort key; the function
        // assigned below supplies it.
        MenuEntry entry = choice(idPrefix + (ascending ? QStringLiteral(".ascending") : QStringLiteral(".descending")),
                                 QString(), std::nullopt, pane,
                                 [ascending](BrowserState &p) { p.setSortAscending(ascending); },
                                 [ascending](const BrowserState &p) { return isAscending(p) == ascending; });
        // Worked out on each call, so switching from name to size changes "A to Z" into "Smallest
        // First" without rebuilding the menu. Without a pane the wording for `name` is used.
        entry.title = [pane, ascending] {
            const BrowserState *p = pane();
            return directionTitle(p ? p->currentSortKey() : SortKey::name, ascending);
        };
        entries.append(entry);
    }
    return entries;
}

QList<MenuEntry> groupKeyEntries(const QString &idPrefix, const PaneGetter &pane)
{
    QList<MenuEntry> entries;
    for (const GroupKey key : GroupKeys::allCases) {
        // `none` is an ordinary choice here: picking it ends the grouping, and it is the checked
        // entry while nothing is grouped.
        entries.append(choice(idPrefix + u'.' + GroupKeys::rawValue(key), groupKeyTitle(key), groupKeyCommand(key), pane,
                              [key](BrowserState &p) { p.setGroupBy(key); },
                              [key](const BrowserState &p) { return p.groupBy() == key; }));
    }
    return entries;
}

QList<MenuEntry> viewModeEntries(const QString &idPrefix, const PaneGetter &pane)
{
    QList<MenuEntry> entries;
    for (const ViewMode mode : ViewModes::allCases) {
        entries.append(choice(idPrefix + u'.' + ViewModes::rawValue(mode), viewModeTitle(mode), viewModeCommand(mode), pane,
                              [mode](BrowserState &p) { p.setViewMode(mode); },
                              [mode](const BrowserState &p) { return p.viewMode() == mode; }));
    }
    return entries;
}

QList<MenuEntry> entries(const PaneGetter &pane)
{
    const QString prefix = QStringLiteral("sortGroup");
    QList<MenuEntry> entries{MenuEntry::section(QStringLiteral("Sort By"))};
    entries += sortKeyEntries(prefix + QStringLiteral(".sortBy"), pane);
    entries.append(MenuEntry::section(QStringLiteral("Order")));
    entries += directionEntries(prefix + QStringLiteral(".order"), pane);
    entries.append(MenuEntry::divider());
    entries.append(MenuEntry::section(QStringLiteral("Group By")));
    entries += groupKeyEntries(prefix + QStringLiteral(".groupBy"), pane);
    MenuEntry note = MenuEntry::text(prefix + QStringLiteral(".groupsNote"), QStringLiteral("Groups show in the list and icon views."));
    // Shown only when a grouping is set and the view cannot display it: grouped by kind, the note
    // appears in the tree view and goes away in the icon view or once the grouping is `none`.
    note.visible = [pane] {
        const BrowserState *p = pane();
        return p && p->groupBy() != GroupKey::none && ViewModes::isHierarchical(p->viewMode());
    };
    entries.append(note);
    entries.append(MenuEntry::divider());
    // Unlike the choices above, this entry is a switch: the action flips the value that the check
    // mark reads, so choosing it twice restores the old state.
    entries.append(choice(prefix + QStringLiteral(".foldersFirst"), QStringLiteral("Folders First"), std::nullopt, pane,
                          [](BrowserState &p) { p.setFoldersFirst(!p.foldersFirst()); },
                          [](const BrowserState &p) { return p.foldersFirst(); }));
    MenuEntry itemInfo = choice(prefix + QStringLiteral(".showItemInfo"), QStringLiteral("Show Item Info"), std::nullopt, pane,
                                [](BrowserState &p) { p.setShowItemInfo(!p.showItemInfo()); },
                                [](const BrowserState &p) { return p.showItemInfo(); });
    // choice() sets the action, enabled state and check mark but not visibility, so that is added
    // here. Outside the icon view, or without a pane, the entry is hidden rather than disabled.
    itemInfo.visible = [pane] {
        const BrowserState *p = pane();
        return p && p->viewMode() == ViewMode::grid;
    };
    entries.append(itemInfo);
    return entries;
}

QString helpText(const BrowserState &pane)
{
    const SortKey key = pane.currentSortKey();
    // Titles are lower-cased to sit inside a sentence, so "A to Z" reads "a to z" in the tooltip.
    QString text = QStringLiteral("Sort by ") + SortKeys::title(key).toLower() + QStringLiteral(", ")
        + directionTitle(key, isAscending(pane)).toLower();
    // Without a grouping the text ends after the direction, as in "Sort by size, largest first".
    if (pane.groupBy() != GroupKey::none)
        text += QStringLiteral(", grouped by ") + groupKeyTitle(pane.groupBy()).toLower();
    return text;
}

} // namespace SortGroupItems
