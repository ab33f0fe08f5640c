/*
 * Turns a listing of files into what a pane shows: sorted, filtered by name, narrowed to one
 * storage place and grouped. Nearly everything works on indices into m_items, and items are copied
 * late because copying is the dear part. setItems starts a new listing and drops every cache;
 * prepare and the function from resortWork do the sorting on data of their own, and adopt and
 * adoptResort install the results. arrange then runs the stages in a fixed order: sort, text
 * filter, storage filter, and last either a cached output or a fresh one. Each listing has a
 * number, by which a resort made for an earlier one is refused.
 */
#include "browser/ListingArranger.h"

#include "browser/Insights.h"
#include "core/Formatters.h"
#include "core/ReleaseLater.h"

#include <QCollator>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <numeric>

namespace {

bool isFolder(const FileItem &item)
{
    // A package is a directory on disk but counts as a file here, so folders-first leaves it among
    // the files.
    return item.isDirectory && !item.isPackage;
}

int sign(int value)
{
    // A comparison may return any int; cut down to -1, 0 or 1 it can be negated for a descending
    // column without overflow.
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// One comparator's property for every item, by index.
struct Column
{
    FileItemComparator comparator;
    // Borrowed, not owned: the key vector must outlive the column. One of text, plain and number
    // is filled, according to the comparator's key path, and compare() picks the one in use.
    const std::vector<QCollatorSortKey> *text = nullptr;
    std::vector<qint64> number;
    std::vector<QString> plain;

    int compare(int a, int b) const
    {
        int result;
        if (text)
            result = sign((*text)[size_t(a)].compare((*text)[size_t(b)]));
        else if (!plain.empty())
            result = sign(plain[size_t(a)].compare(plain[size_t(b)]));
        else
            result = number[size_t(a)] < number[size_t(b)] ? -1 : (number[size_t(a)] > number[size_t(b)] ? 1 : 0);
        return comparator.ascending ? result : -result;
    }
};

std::vector<QCollatorSortKey> makeKeys(const QList<FileItem> &items, FileItemKeyPath path)
{
    // keys[i] belongs to items[i]. Making a key costs one pass of the collator for each item; the
    // many comparisons of a sort then work on finished keys.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(items.size()));
    const QCollator &collator = SortKeys::standardCollator();
    for (const FileItem &item : items)
        keys.push_back(collator.sortKey(path == FileItemKeyPath::name ? item.name : item.kind()));
    return keys;
}

using KeysFor = std::function<const std::vector<QCollatorSortKey> &(FileItemKeyPath)>;

// keysFor must return a reference that stays valid while the columns are in use, also after it has
// been asked for the other kind of key.
std::vector<Column> makeColumns(const QList<FileItem> &items, const SortOrder &order, const KeysFor &keysFor)
{
    std::vector<Column> columns;
    for (const FileItemComparator &comparator : order) {
        Column column{comparator, nullptr, {}, {}};
        if (comparator.keyPath == FileItemKeyPath::name || comparator.keyPath == FileItemKeyPath::kind) {
            column.text = &keysFor(comparator.keyPath);
        } else if (comparator.keyPath == FileItemKeyPath::tagSortText) {
            column.plain.reserve(size_t(items.size()));
            for (const FileItem &item : items)
                column.plain.push_back(item.tagSortText());
        } else {
            column.number.reserve(size_t(items.size()));
            for (const FileItem &item : items)
                column.number.push_back(SortKeys::numberOf(item, comparator.keyPath));
        }
        columns.push_back(std::move(column));
    }
    return columns;
}

// Indices of `items` in display order: a sort by the columns, ties by name, then folders
// first. The listing's own order differs from one read of a folder to the next, so it never
// decides: the same items always come in the same order.
std::vector<int> orderIndices(const QList<FileItem> &items, const SortOrder &order, bool foldersFirst,
                              const KeysFor &keysFor)
{
    std::vector<int> indices(size_t(items.size()));
    std::iota(indices.begin(), indices.end(), 0);
    // An empty sort order leaves the listing's own order, apart from the folders-first step below.
    if (!order.isEmpty() && items.size() > 1) {
        const std::vector<Column> columns = makeColumns(items, order, keysFor);
        const bool byName = std::any_of(order.cbegin(), order.cend(), [](const FileItemComparator &comparator) {
            return comparator.keyPath == FileItemKeyPath::name;
        });
        // When name is already a column, comparing the name keys again could not break a tie.
        // Otherwise ties go by ascending name, whatever direction the columns have.
        const std::vector<QCollatorSortKey> *names = byName ? nullptr : &keysFor(FileItemKeyPath::name);
        std::stable_sort(indices.begin(), indices.end(), [&](int a, int b) {
            for (const Column &column : columns) {
                if (const int result = column.compare(a, b))
                    return result < 0;
            }
            if (names) {
                if (const int result = (*names)[size_t(a)].compare((*names)[size_t(b)]))
                    return result < 0;
            }
            // Names the collator holds equal can still differ as strings, and this settles them.
            // Identical names keep their listing order, since the sort is stable.
            return items.at(a).name < items.at(b).name;
        });
    }
    if (foldersFirst) {
        // The partition has to be stable to keep the sort within both parts: b.txt, A/, c.txt, D/
        // becomes A/, D/, b.txt, c.txt.
        std::stable_partition(indices.begin(), indices.end(),
                              [&items](int index) { return isFolder(items.at(index)); });
    }
    return indices;
}

// Whether `next` is `previous` with every column in the other direction.
bool isReversal(const SortOrder &previous, const SortOrder &next)
{
    if (next.isEmpty() || previous.size() != next.size())
        return false;
    // Every column has to flip. From name up, size down to name down, size up is a reversal;
    // flipping only the size is not, and needs a full sort.
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (previous.at(i).keyPath != next.at(i).keyPath || previous.at(i).ascending == next.at(i).ascending)
            return false;
    }
    return true;
}

// `previous`, the display order for the same columns in the other direction, turned into the
// order for `columns`. Reversing each part (folders, then the rest) gives it except among
// ties, which keep their name order in either direction; so each run of ties is turned back.
// O(n) against the sort's O(n log n).
std::vector<int> reversedOrder(const QList<FileItem> &items, std::vector<int> previous, const std::vector<Column> &columns,
                               bool foldersFirst)
{
    auto tied = [&columns](int a, int b) {
        return std::all_of(columns.cbegin(), columns.cend(), [a, b](const Column &column) { return column.compare(a, b) == 0; });
    };
    // Relies on `previous` having been made with the same foldersFirst, so that all folders stand
    // at the front and the first non-folder marks the border. Without folders first, the second
    // part is empty.
    const auto split = foldersFirst ? std::find_if_not(previous.begin(), previous.end(),
                                                       [&items](int index) { return isFolder(items.at(index)); })
                                    : previous.end();
    for (const auto &[first, last] : {std::pair{previous.begin(), split}, std::pair{split, previous.end()}}) {
        // With sizes a=1, b=2, c=2 the ascending order is a, b, c. Reversing gives c, b, a; c and
        // b are tied, so that run is turned back and the result is b, c, a, the same as a
        // descending sort.
        std::reverse(first, last);
        for (auto run = first; run != last;) {
            auto next = run + 1;
            while (next != last && tied(*run, *next))
                ++next;
            std::reverse(run, next);
            run = next;
        }
    }
    return previous;
}

} // namespace

void ListingArranger::setItems(const QList<FileItem> &items)
{
    // One counter for all arrangers, so a number is not shared by two listings even across panes.
    // The first listing gets 1.
    static std::atomic<quint64> listings{0};
    // Freeing a big listing takes time, so its parts are handed over instead of being destroyed
    // here. The resets below are needed even then: an optional that was moved from still counts as
    // holding a value.
    if (m_items.size() >= releaseOffThreadFrom) {
        releaseLater(std::move(m_items), std::move(m_nameKeys), std::move(m_kindKeys), std::move(m_foldedNames),
                     std::move(m_sorted), std::move(m_last), std::move(m_full), std::move(m_textFiltered),
                     std::move(m_storageOf));
    }
    m_items = items;
    m_listing = ++listings;
    m_nameKeys.reset();
    m_kindKeys.reset();
    m_storageOf.clear();
    m_places.clear();
    m_classified = false;
    m_sorted.clear();
    m_sortedFor.reset();
    m_last.reset();
    m_full.reset();
    m_foldedNames.reset();
    m_textFiltered.reset();
}

// Works on its arguments alone and touches no member, so the result stands by itself until adopt()
// takes it.
ListingArranger::Prepared ListingArranger::prepare(const QList<FileItem> &items, const SortOrder &order, bool foldersFirst)
{
    Prepared prepared;
    prepared.items = items;
    prepared.nameKeys = makeKeys(items, FileItemKeyPath::name);
    prepared.foldedNames.reserve(size_t(items.size()));
    for (const FileItem &item : items)
        prepared.foldedNames.push_back(item.name.toCaseFolded());
    // Made only if the order asks for the kind, and dropped on return; the name keys are the ones
    // handed on, since the tie-break wants them for other orders too.
    std::optional<std::vector<QCollatorSortKey>> kindKeys;
    prepared.sorted = orderIndices(items, order, foldersFirst, [&](FileItemKeyPath path) -> const std::vector<QCollatorSortKey> & {
        if (path == FileItemKeyPath::name)
            return prepared.nameKeys;
        if (!kindKeys)
            kindKeys = makeKeys(items, path);
        return *kindKeys;
    });
    prepared.order = order;
    prepared.foldersFirst = foldersFirst;
    prepared.sortedItems.reserve(items.size());
    for (int index : prepared.sorted)
        prepared.sortedItems.append(items.at(index));
    return prepared;
}

void ListingArranger::adopt(Prepared prepared)
{
    // Must come first: setItems clears the very caches that the lines below fill.
    setItems(prepared.items);
    m_nameKeys = std::make_shared<const std::vector<QCollatorSortKey>>(std::move(prepared.nameKeys));
    m_foldedNames = std::move(prepared.foldedNames);
    m_sorted = std::move(prepared.sorted);
    m_sortedFor = std::make_pair(prepared.order, prepared.foldersFirst);
    // A Prepared whose sortedItems were not filled in fails this test for a listing with items,
    // and arrange() then builds the list itself.
    if (prepared.sortedItems.size() == m_items.size()) {
        // The unfiltered, ungrouped arrangement is ready: showing the listing copies nothing.
        m_full = LastOutput{std::make_shared<const std::vector<int>>(m_sorted), false, GroupKey::none, std::nullopt, {},
                            std::move(prepared.sortedItems)};
        m_last = m_full;
    }
}

const std::vector<QCollatorSortKey> &ListingArranger::collationKeys(FileItemKeyPath path)
{
    // Any path other than name shares the kind keys, so callers ask for these two alone. The keys
    // are made on first need and last until the next setItems.
    KeysPtr &keys = path == FileItemKeyPath::name ? m_nameKeys : m_kindKeys;
    if (!keys)
        keys = std::make_shared<const std::vector<QCollatorSortKey>>(makeKeys(m_items, path));
    return *keys;
}

std::function<ListingArranger::Resorted()> ListingArranger::resortWork(const SortOrder &order, bool foldersFirst) const
{
    // The present order is copied only when it can simply be turned round; otherwise the work
    // sorts from scratch.
    std::optional<std::vector<int>> previous;
    if (m_sortedFor && m_sortedFor->second == foldersFirst && isReversal(m_sortedFor->first, order)
        && m_sorted.size() == size_t(m_items.size()))
        previous = m_sorted;
    // Captures copies and shared pointers but not `this`, so the arranger may take a new listing
    // while the work runs. Run it once: the captured order and keys are moved out, and a second
    // run would find them empty.
    return [items = m_items, listing = m_listing, nameKeys = m_nameKeys, kindKeys = m_kindKeys, order, foldersFirst,
            previous = std::move(previous)]() mutable {
        auto keysFor = [&](FileItemKeyPath path) -> const std::vector<QCollatorSortKey> & {
            KeysPtr &keys = path == FileItemKeyPath::name ? nameKeys : kindKeys;
            if (!keys)
                keys = std::make_shared<const std::vector<QCollatorSortKey>>(makeKeys(items, path));
            return *keys;
        };
        Resorted out;
        out.listing = listing;
        out.order = order;
        out.foldersFirst = foldersFirst;
        out.sorted = previous ? reversedOrder(items, std::move(*previous), makeColumns(items, order, keysFor), foldersFirst)
                              : orderIndices(items, order, foldersFirst, keysFor);
        // Keys made during the work travel back with the result, so adoptResort can keep them for
        // the next sort.
        out.nameKeys = std::move(nameKeys);
        out.kindKeys = std::move(kindKeys);
        out.sortedItems.reserve(items.size());
        for (int index : out.sorted)
            out.sortedItems.append(items.at(index));
        return out;
    };
}

bool ListingArranger::adoptResort(Resorted &&resorted)
{
    // The listing changed while the work ran, so its indices would point at other items. Nothing
    // has been modified yet, and the caller gets false.
    if (resorted.listing != m_listing || resorted.sorted.size() != size_t(m_items.size()))
        return false;
    if (!m_nameKeys)
        m_nameKeys = std::move(resorted.nameKeys);
    if (!m_kindKeys)
        m_kindKeys = std::move(resorted.kindKeys);
    // The new order has to be in m_sorted before m_full is built below, because m_full copies it
    // from there.
    std::vector<int> previous = std::exchange(m_sorted, std::move(resorted.sorted));
    m_sortedFor = std::make_pair(resorted.order, resorted.foldersFirst);
    // The kept names are stored in the old display order, so narrowing them further would show
    // that order. m_last may stay, because arrange() compares its indices with the new ones before
    // using it.
    m_textFiltered.reset();
    // The unfiltered, ungrouped arrangement in the new order is ready: showing it copies nothing.
    std::optional<LastOutput> full =
        std::exchange(m_full, LastOutput{std::make_shared<const std::vector<int>>(m_sorted), false, GroupKey::none,
                                         std::nullopt, {}, std::move(resorted.sortedItems)});
    if (m_items.size() >= releaseOffThreadFrom)
        releaseLater(std::move(previous), std::move(full));
    return true;
}

const std::vector<int> &ListingArranger::sortedIndices(const SortOrder &order, bool foldersFirst)
{
    if (needsSort(order, foldersFirst)) {
        const KeysFor keysFor = [this](FileItemKeyPath path) -> const std::vector<QCollatorSortKey> & {
            return collationKeys(path);
        };
        // The same shortcut as in resortWork, but here m_sorted itself is moved in and replaced by
        // the result, without a copy.
        if (m_sortedFor && m_sortedFor->second == foldersFirst && isReversal(m_sortedFor->first, order)
            && m_sorted.size() == size_t(m_items.size()))
            m_sorted = reversedOrder(m_items, std::move(m_sorted), makeColumns(m_items, order, keysFor), foldersFirst);
        else
            m_sorted = orderIndices(m_items, order, foldersFirst, keysFor);
        m_sortedFor = std::make_pair(order, foldersFirst);
        // The last filter result follows the order just replaced.
        m_textFiltered.reset();
    }
    // A reference to the member: it holds until the next sort or the next listing.
    return m_sorted;
}

QList<FileItem> ListingArranger::sorted(const QList<FileItem> &items, const SortOrder &order, bool foldersFirst)
{
    std::optional<std::vector<QCollatorSortKey>> nameKeys;
    std::optional<std::vector<QCollatorSortKey>> kindKeys;
    const std::vector<int> indices =
        orderIndices(items, order, foldersFirst, [&](FileItemKeyPath path) -> const std::vector<QCollatorSortKey> & {
            // Names and kinds have separate slots, so making one set does not disturb a reference
            // already given out for the other.
            auto &keys = path == FileItemKeyPath::name ? nameKeys : kindKeys;
            if (!keys)
                keys = makeKeys(items, path);
            return *keys;
        });
    QList<FileItem> result;
    result.reserve(items.size());
    for (int index : indices)
        result.append(items.at(index));
    return result;
}

// The same groups as groupItems of the kept items, made from indices, so each item is copied
// once into its group and once into the visible list (copies of 100,000 items are most of a
// keystroke's cost).
void ListingArranger::groupKept(const std::vector<int> &kept, const ArrangementInput &input, ArrangementOutput &out) const
{
    struct Entry
    {
        double order;
        QString title;
        std::vector<int> members;
    };
    std::vector<Entry> entries;
    // Maps a title to its position in `entries`. A position stays right when the vector grows,
    // which a pointer to the entry would not.
    QHash<QString, size_t> byTitle;
    for (int index : kept) {
        GroupBucket bucket = groupBucket(m_items.at(index), input.groupBy, input.now, input.calendar);
        auto it = byTitle.constFind(bucket.title);
        if (it == byTitle.constEnd()) {
            // The order of these two lines matters: entries.size() is the new entry's position
            // only before the push, and the title is moved away by the push.
            it = byTitle.insert(bucket.title, entries.size());
            entries.push_back({bucket.order, std::move(bucket.title), {}});
        }
        // `kept` is walked in display order, so each group's members keep that order.
        entries[*it].members.push_back(index);
    }
    // Titles are unique here, so the last comparison settles every tie and an unstable sort is
    // enough.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.order != b.order)
            return a.order < b.order;
        if (const int byTitle = compareLocalizedStandard(a.title, b.title))
            return byTitle < 0;
        return a.title < b.title;
    });
    out.groups.reserve(qsizetype(entries.size()));
    out.items.reserve(qsizetype(kept.size()));
    for (Entry &entry : entries) {
        FileGroup group{std::move(entry.title), {}};
        group.items.reserve(qsizetype(entry.members.size()));
        for (int index : entry.members) {
            group.items.append(m_items.at(index));
            // The flat list is the groups laid end to end, so it follows the groups and not
            // `kept`. That is why arrange() sets no `order` for grouped output.
            out.items.append(m_items.at(index));
        }
        out.groups.append(std::move(group));
    }
}

QString ListingArranger::trimmedFilter(const QString &filter)
{
    qsizetype start = 0;
    qsizetype end = filter.size();
    // Spaces and tabs alone count as blank, and inner ones stay. A filter made of nothing else
    // ends with start equal to end and gives an empty string.
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(filter.at(start)))
        ++start;
    while (end > start && blank(filter.at(end - 1)))
        --end;
    return filter.mid(start, end - start);
}

bool ListingArranger::filters(const QString &trimmed)
{
    // Text that starts with "?" or reads as a question hides nothing: "show my photos" leaves the
    // whole list, while "my photos" filters by name.
    return !trimmed.isEmpty() && !trimmed.startsWith(u'?') && !Insights::isQuestion(trimmed);
}

ArrangementOutput ListingArranger::arrange(const ArrangementInput &input, const Classifier &classify)
{
    ArrangementOutput out;
    const QString text = trimmedFilter(input.filter);
    const bool textFilters = filters(text);

    // Filtering the sorted order gives the same list as sorting the filtered items, because
    // the sort is stable; so the sort is done once and each keystroke only filters.
    const std::vector<int> &order = sortedIndices(input.sortOrder, input.foldersFirst);
    std::vector<int> kept;
    if (!textFilters) {
        kept = order;
    } else {
        // Names are case-folded once per listing; a keystroke then searches plainly.
        if (!m_foldedNames) {
            m_foldedNames.emplace();
            m_foldedNames->reserve(size_t(m_items.size()));
            for (const FileItem &item : std::as_const(m_items))
                m_foldedNames->push_back(item.name.toCaseFolded());
        }
        // A word that contains the last one (the next letter typed) can only keep what the
        // last one kept, so only those names are searched again.
        QString needle = text.toCaseFolded();
        // After "re", typing "rep" searches only what "re" kept; deleting back to "re" does not
        // contain "rep", so the full order is searched again. Both sources are in display order,
        // so the result is too.
        const std::vector<int> &candidates =
            m_textFiltered && needle.contains(m_textFiltered->needle, Qt::CaseSensitive) ? m_textFiltered->kept : order;
        kept.reserve(candidates.size());
        for (int index : candidates) {
            if ((*m_foldedNames)[size_t(index)].contains(needle, Qt::CaseSensitive))
                kept.push_back(index);
        }
        // Replaced only after the loop, because `candidates` may refer to the list stored in it.
        m_textFiltered = TextFiltered{std::move(needle), kept};
    }

    if (input.isResults) {
        // Done once for each listing and for all items, not just the kept ones: m_storageOf is
        // looked up by item index, and a later filter text may keep any of them. Each entry is a
        // position in m_places, which grows in order of first appearance.
        if (!m_classified) {
            QHash<Storage, int> placeIndex;
            m_storageOf.reserve(size_t(m_items.size()));
            for (const FileItem &item : std::as_const(m_items)) {
                const Storage storage = classify(item.path());
                auto it = placeIndex.constFind(storage);
                if (it == placeIndex.constEnd()) {
                    it = placeIndex.insert(storage, int(m_places.size()));
                    m_places.append(storage);
                }
                m_storageOf.push_back(*it);
            }
            m_classified = true;
        }
        // Counted after the text filter but before the storage filter, so choosing one place
        // leaves the counts of the others, and the total, as they were.
        std::vector<int> counts(size_t(m_places.size()), 0);
        for (int index : kept)
            ++counts[size_t(m_storageOf[size_t(index)])];
        std::vector<int> present;
        for (int place = 0; place < int(counts.size()); ++place) {
            if (counts[size_t(place)] > 0)
                present.push_back(place);
        }
        // Larger counts first, then the kind order; places first seen earlier in the listing
        // break the remaining ties, so the chips never swap between rebuilds.
        std::stable_sort(present.begin(), present.end(), [&](int a, int b) {
            if (counts[size_t(a)] != counts[size_t(b)])
                return counts[size_t(a)] > counts[size_t(b)];
            return int(m_places.at(a).kind) < int(m_places.at(b).kind);
        });
        for (int place : present)
            out.storageGroups.append({m_places.at(place), counts[size_t(place)]});
        out.storageTotal = int(kept.size());

        if (input.storageFilter) {
            int chosen = -1;
            for (int place : present) {
                if (m_places.at(place).id == *input.storageFilter)
                    chosen = place;
            }
            if (chosen < 0) {
                // No item of the chosen place passed the text filter. The list is left unnarrowed
                // and the caller is told through this flag.
                out.storageFilterGone = true;
            } else {
                std::erase_if(kept, [&](int index) { return m_places.at(m_storageOf[size_t(index)]).id != *input.storageFilter; });
            }
        }
    }

    // The same visible items as last time (a keystroke that hides nothing): hand out the lists
    // made then, so nothing is copied and the pane's comparison sees shared data.
    const bool grouping = input.grouped && input.groupBy != GroupKey::none;
    // Groups can depend on the current date, so a grouped output made yesterday must not be handed
    // out today. Ungrouped output carries no day.
    const std::optional<QDate> day =
        grouping ? std::optional<QDate>(input.calendar.dayOf(input.now)) : std::optional<QDate>();
    // The whole listing is kept apart as well: erasing the filter text shows it again at once.
    for (const std::optional<LastOutput> *cached : {&m_last, &m_full}) {
        // Comparing indices is enough to know the items are the same, because setItems drops both
        // caches. The storage counts are not cached; they were already put in `out` above.
        const std::optional<LastOutput> &last = *cached;
        // Ungrouped items do not depend on the group key or the day.
        if (last && *last->kept == kept && last->grouping == grouping
            && (!grouping || (last->groupBy == input.groupBy && last->day == day))) {
            out.groups = last->groups;
            out.items = last->items;
            if (!grouping)
                out.order = {m_listing, int(m_items.size()), last->kept};
            return out;
        }
    }
    if (grouping) {
        groupKept(kept, input, out);
    } else {
        out.items.reserve(qsizetype(kept.size()));
        for (int index : kept)
            out.items.append(m_items.at(index));
    }
    // `kept` is empty after this move, so the items had to be copied first.
    auto shared = std::make_shared<const std::vector<int>>(std::move(kept));
    if (!grouping)
        out.order = {m_listing, int(m_items.size()), shared};
    m_last = LastOutput{std::move(shared), grouping, input.groupBy, day, out.groups, out.items};
    // Nothing was filtered out, so this is the whole listing, grouped or not. It outlives the
    // narrower outputs that replace m_last with each letter typed.
    if (m_last->kept->size() == size_t(m_items.size()))
        m_full = m_last;
    return out;
}
