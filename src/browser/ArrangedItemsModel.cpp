/*
 * Feeds item views a flat table and carries it from one arrangement to the next by comparing the
 * two. follow(), apply() and applyRows() each build a Content and pass it through applyContent()
 * to applyNow(), which, shortcuts aside, plans the kept, removed and new rows before it sends a
 * row signal. Reads such as data(), flags() and item() go through slot(), whose sign tells an item
 * from a group header. The key-to-row hash is a cache that const methods fill on demand, so code
 * that replaces m_content must also keep m_rowIndexValid and m_hasRepeats in step.
 */
#include "browser/ArrangedItemsModel.h"

#include "browser/BrowserState.h"
#include "core/Formatters.h"
#include "core/ReleaseLater.h"
#include "core/IconCache.h"
#include "platform/FileNames.h"

#include <QMimeDatabase>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

using Range = std::pair<int, int>; // first, last (inclusive)

// Appends `row` to the ranges, extending the last one when it is adjacent.
void addRow(QList<Range> &ranges, int row)
{
    // Rows must arrive in ascending order, as only the last range is looked at: 2, 3, 4, 7 become
    // (2, 4) and (7, 7).
    if (!ranges.isEmpty() && ranges.last().second + 1 == row)
        ranges.last().second = row;
    else
        ranges.append({row, row});
}

// One lasting object, so that item() can return a reference for a header row too.
const FileItem &noItem()
{
    static const FileItem empty;
    return empty;
}

} // namespace

QString ArrangedItemsModel::Content::key(int row) const
{
    // A negative slot is a header index with its bits flipped, which leaves index 0 usable: slot
    // -1 is header 0, slot -2 is header 1.
    const int at = slot(row);
    // U+0001 starts no absolute path, so a header never takes an item's key.
    return at < 0 ? QChar(0x0001) + headers.at(~at).title : items.at(at).path();
}

// Compares what two rows show, not just their keys: an item with the same path but another field
// differs, and so does a header whose count changed.
bool ArrangedItemsModel::Content::sameRow(int row, const Content &other, int otherRow) const
{
    const int a = slot(row), b = other.slot(otherRow);
    if ((a < 0) != (b < 0))
        return false;
    if (a < 0)
        return headers.at(~a).title == other.headers.at(~b).title && headers.at(~a).count == other.headers.at(~b).count;
    return items.at(a) == other.items.at(b);
}

QString listSizeText(const FileItem &item)
{
    // Tests whether a size is known, not whether it is zero; an empty file goes on to the
    // formatter.
    if (!item.size)
        return QStringLiteral("--");
    // The Size column writes zero in words, unlike every other size text.
    ByteCountFormatter formatter;
    formatter.allowsNonnumericFormatting = true;
    return formatter.string(*item.size);
}

ArrangedItemsModel::ArrangedItemsModel(BrowserState *state, QObject *parent)
    : ArrangedItemsModel(state, state ? Rows::items : Rows::none, parent)
{
}

ArrangedItemsModel::ArrangedItemsModel(BrowserState *state, Rows rows, QObject *parent)
    : QAbstractTableModel(parent)
    , m_state(state)
    , m_shape(state ? rows : Rows::none)
{
    // The lookup goes by path, so an icon for a file that is not among the rows gives -1 and is
    // ignored. Only the name column carries a decoration, so only that cell is told.
    connect(&IconCache::shared(), &IconCache::iconReady, this, [this](const QString &path) {
        const int at = row(path);
        if (at >= 0)
            Q_EMIT dataChanged(index(at, nameColumn), index(at, nameColumn), {Qt::DecorationRole});
    });
    if (m_shape == Rows::none)
        return;
    // Filled once by hand, because the connections below report later changes only.
    follow();
    if (m_shape == Rows::tree) {
        connect(state, &BrowserState::treeRowsChanged, this, &ArrangedItemsModel::follow);
    } else {
        connect(state, &BrowserState::itemsChanged, this, &ArrangedItemsModel::follow);
        connect(state, &BrowserState::groupsChanged, this, &ArrangedItemsModel::follow);
    }
}

void ArrangedItemsModel::follow()
{
    // The QPointer turns null when the state is destroyed; the rows then stay as they were last
    // set.
    if (!m_state)
        return;
    Content next;
    if (m_shape == Rows::tree) {
        next.items = m_state->treeRows();
    } else {
        const QList<FileGroup> &groups = m_state->groups();
        next.items = m_state->items();
        if (groups.isEmpty()) {
            // The order is kept for ungrouped items only: applyNow() reads its indices row by row,
            // and header rows would have none.
            next.order = m_state->itemsOrder();
        } else {
            qsizetype total = 0;
            for (const FileGroup &group : groups)
                total += group.items.size();
            // Compares totals only. The rebuilt list is this Content's own, since changing a
            // shared QList detaches it from the state's.
            if (total != next.items.size()) {
                // Items are the groups' members in order; should a writer hand both apart, the groups win.
                next.items.clear();
                next.items.reserve(total);
                for (const FileGroup &group : groups)
                    next.items.append(group.items);
            }
            // The count of the first group of that title, should two share one.
            QHash<QString, int> countOf;
            for (const FileGroup &group : groups) {
                if (!countOf.contains(group.title))
                    countOf.insert(group.title, int(group.items.size()));
            }
            // One slot per item and one per header. Groups of 2 and 3 items give the seven slots
            // -1, 0, 1, -2, 2, 3, 4; the item counter runs on across groups because the items lie
            // in one list.
            next.slots.reserve(size_t(total + groups.size()));
            int item = 0;
            for (const FileGroup &group : groups) {
                next.slots.push_back(~int(next.headers.size()));
                next.headers.append({group.title, countOf.value(group.title)});
                for (qsizetype k = 0; k < group.items.size(); ++k)
                    next.slots.push_back(item++);
            }
        }
    }
    applyContent(std::move(next));
}

int ArrangedItemsModel::rowCount(const QModelIndex &parent) const
{
    // A table has no child rows, so a valid parent has none.
    return parent.isValid() ? 0 : m_content.size();
}

int ArrangedItemsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columns;
}

// The reference points into the current content, so it should not be held across an update.
const FileItem &ArrangedItemsModel::item(int row) const
{
    const int at = slot(row);
    return at < 0 ? noItem() : m_content.items.at(at);
}

ArrangedItemsModel::Row ArrangedItemsModel::rowAt(int row) const
{
    const int at = slot(row);
    if (at < 0)
        return {FileItem(), true, m_content.headers.at(~at).title, m_content.headers.at(~at).count};
    return {m_content.items.at(at), false, {}, 0};
}

Qt::ItemFlags ArrangedItemsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_content.size())
        return Qt::NoItemFlags;
    // A header is enabled but can be neither selected nor dragged, nor does it take drops.
    if (isGroupHeader(index.row()))
        return Qt::ItemIsEnabled;
    const FileItem &item = this->item(index.row());
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    // Only plain folders take drops; a package is a directory too but is treated like a file here.
    if (item.isDirectory && !item.isPackage)
        flags |= Qt::ItemIsDropEnabled;
    return flags;
}

QVariant ArrangedItemsModel::data(const QModelIndex &index, int role) const
{
    // The row is checked before slot(), which indexes its vector without a bounds check.
    if (!index.isValid() || index.row() >= m_content.size())
        return {};
    const int at = slot(index.row());
    // Answered before headers and items part ways, so both kinds of row give a real Boolean in
    // every column.
    if (role == isGroupHeaderRole)
        return at < 0;
    // A header shows its title and count in the name column, such as "Images · 12". Other roles
    // get an empty value, pathRole and itemRole included, so callers must expect that.
    if (at < 0) {
        const Header &header = m_content.headers.at(~at);
        if (role == Qt::DisplayRole && index.column() == nameColumn)
            return QString(header.title + QStringLiteral(" \u00B7 ") + QString::number(header.count));
        return {};
    }
    const FileItem &item = m_content.items.at(at);
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case nameColumn: return FileNames::shown(item.name); // the path stays exact
        case modifiedColumn: return formatDate(item.modified);
        case createdColumn: return formatDate(item.created);
        case addedColumn: return formatDate(item.added);
        case sizeColumn: return listSizeText(item);
        case kindColumn: return item.kind();
        case tagsColumn: return item.tags.join(QStringLiteral(", "));
        }
        return {};
    case Qt::DecorationRole:
        if (index.column() != nameColumn)
            return {};
        // A listed folder is known to be one: no look-up at all.
        return IconCache::shared().icon(item.path(), item.isDirectory && !item.isPackage);
    case Qt::TextAlignmentRole:
        if (index.column() == sizeColumn)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case pathRole: return item.path();
    case itemRole: return QVariant::fromValue(item);
    }
    return {};
}

QVariant ArrangedItemsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case nameColumn: return QStringLiteral("Name");
    case modifiedColumn: return QStringLiteral("Date Modified");
    case createdColumn: return QStringLiteral("Date Created");
    case addedColumn: return QStringLiteral("Date Added");
    case sizeColumn: return QStringLiteral("Size");
    case kindColumn: return QStringLiteral("Kind");
    case tagsColumn: return QStringLiteral("Tags");
    }
    return {};
}

// Returns -1 for an unknown path. The first call after the index was invalidated walks every row
// to build the hash; later calls are single lookups.
int ArrangedItemsModel::row(const QString &path) const
{
    if (!m_rowIndexValid)
        rebuildRowIndex();
    return m_rowOf.value(path, -1);
}

void ArrangedItemsModel::rebuildRowIndex() const
{
    const int count = m_content.size();
    QHash<QString, int> rowOf;
    rowOf.reserve(count);
    // From the bottom, so of repeated keys the first row counts.
    for (int i = count - 1; i >= 0; --i)
        rowOf.insert(m_content.key(i), i);
    // Fewer keys than rows means that some key repeats: 5 rows with 4 keys set the flag.
    m_hasRepeats = rowOf.size() != count;
    setRowIndex(std::move(rowOf));
}

void ArrangedItemsModel::setRowIndex(QHash<QString, int> rowOf) const
{
    // After the swap the parameter holds the old hash, which is either handed over for later
    // release or freed on return. m_hasRepeats is not touched here, so callers set it themselves.
    std::swap(m_rowOf, rowOf);
    if (rowOf.size() >= ListingArranger::releaseOffThreadFrom)
        releaseLater(std::move(rowOf));
    m_rowIndexValid = true;
}

// Replaces the content without sending a signal or touching the row index. Callers bracket it with
// the fitting begin and end calls and deal with the index.
void ArrangedItemsModel::setContent(Content content)
{
    std::swap(m_content, content);
    if (content.items.size() >= ListingArranger::releaseOffThreadFrom)
        releaseLater(std::move(content));
}

void ArrangedItemsModel::apply(const QList<FileItem> &next, const ArrangedOrder &order)
{
    Content content;
    content.items = next;
    content.order = order;
    applyContent(std::move(content));
}

void ArrangedItemsModel::applyRows(const QList<Row> &next)
{
    Content content;
    // Looked for up front because slots are all or nothing: items ahead of the first header need
    // theirs too, while a list without headers leaves them empty and row i is item i.
    const bool headers = std::any_of(next.cbegin(), next.cend(), [](const Row &row) { return row.header; });
    for (const Row &row : next) {
        if (row.header) {
            content.slots.push_back(~int(content.headers.size()));
            content.headers.append({row.title, row.count});
        } else {
            if (headers)
                content.slots.push_back(int(content.items.size()));
            content.items.append(row.item);
        }
    }
    applyContent(std::move(content));
}

void ArrangedItemsModel::applyContent(Content next)
{
    // Wraps applyNow() from outside, so the two signals stay paired whichever of its early returns
    // is taken, even when nothing changed.
    Q_EMIT updateStarted();
    applyNow(std::move(next));
    Q_EMIT updateFinished();
}

void ArrangedItemsModel::applyNow(Content next)
{
    const int oldCount = m_content.size();
    const int newCount = next.size();
    // Equal data pointers mean one shared buffer, and a writer would have detached from it, so the
    // items need no comparing. Equal items in separate buffers fail this test and go through the
    // full comparison, which then finds nothing to tell.
    if ((oldCount == 0 && newCount == 0)
        || (m_content.items.constData() == next.items.constData() && m_content.items.size() == next.items.size()
            && m_content.slots == next.slots && m_content.headers.size() == next.headers.size()
            && std::equal(m_content.headers.cbegin(), m_content.headers.cend(), next.headers.cbegin(),
                          [](const Header &a, const Header &b) { return a.title == b.title && a.count == b.count; }))) {
        // The same rows; where they come from may be known now.
        m_content.order = next.order;
        m_lastUpdate = Update::none;
        return;
    }

    if (oldCount == 0) {
        // The first rows: nothing to compare, and the row index is made when first asked.
        beginInsertRows({}, 0, newCount - 1);
        setContent(std::move(next));
        m_rowIndexValid = false;
        endInsertRows();
        m_lastUpdate = Update::rows;
        return;
    }

    // Plan first: too many ranges make one layout change the cheaper telling. `target` is
    // each current row's row in `next` (-1: it goes), `fresh` each next row that is new.
    std::vector<int> target(size_t(oldCount), -1);
    // Every next row starts as new and loses the mark once a current row is matched to it.
    std::vector<char> fresh(size_t(newCount), 1);
    bool repeats = false;
    bool sameListing = false;
    QHash<QString, int> nextRow;
    // Indices can stand in for keys only if both sides have no headers and exactly one index per
    // row.
    if (oldCount > 0 && m_content.headers.isEmpty() && next.headers.isEmpty() && m_content.order.sameListing(next.order)
        && m_content.order.indices->size() == size_t(oldCount) && next.order.indices->size() == size_t(newCount)) {
        // One listing: its indices are the keys, and the same index is the same item.
        sameListing = true;
        const std::vector<int> &from = *m_content.order.indices;
        const std::vector<int> &to = *next.order.indices;
        // Maps a listing index to its row in `next`. With current indices 4, 1, 7 and next 7, 4,
        // 9, `target` becomes 1, -1, 0 and only next row 2 stays fresh.
        std::vector<int> rowInNext(size_t(next.order.listingSize), -1);
        for (int j = newCount - 1; j >= 0; --j)
            rowInNext[size_t(to[size_t(j)])] = j;
        for (int i = 0; i < oldCount; ++i) {
            int &at = rowInNext[size_t(from[size_t(i)])];
            target[size_t(i)] = at;
            if (at >= 0)
                fresh[size_t(at)] = 0;
            at = -1; // should an index repeat, only its first row is kept
        }
    } else {
        // Going to another folder keeps nothing. When one side is few rows beside the other,
        // looking the many keys up among the few tells that without indexing the many.
        bool anyKept = true;
        // With sides of similar size no branch here runs, anyKept stays true and the full
        // comparison below decides.
        if (newCount == 0) {
            anyKept = false;
        } else if (newCount * 4 < oldCount && !m_rowIndexValid) {
            nextRow.reserve(newCount);
            for (int j = newCount - 1; j >= 0; --j)
                nextRow.insert(next.key(j), j);
            anyKept = false;
            for (int i = 0; i < oldCount && !anyKept; ++i)
                anyKept = nextRow.contains(m_content.key(i));
        } else if (oldCount * 4 < newCount) {
            if (!m_rowIndexValid)
                rebuildRowIndex();
            // Repeated keys among the old rows skip the probe and leave the matter to the full
            // comparison, which handles repeats.
            anyKept = m_hasRepeats;
            for (int j = 0; j < newCount && !anyKept; ++j)
                anyKept = m_rowOf.contains(next.key(j));
        }
        if (!anyKept) {
            beginRemoveRows({}, 0, oldCount - 1);
            setContent(Content());
            m_rowIndexValid = false;
            endRemoveRows();
            if (newCount > 0) {
                beginInsertRows({}, 0, newCount - 1);
                setContent(std::move(next));
                endInsertRows();
            }
            m_lastUpdate = Update::rows;
            return;
        }
        if (!m_rowIndexValid)
            rebuildRowIndex();
        nextRow.clear();
        nextRow.reserve(newCount);
        // From the bottom, so of repeated keys the first row counts.
        for (int j = newCount - 1; j >= 0; --j)
            nextRow.insert(next.key(j), j);
        // A key held twice on either side rules out telling ranges: only its first row is matched,
        // and the row index taken over at the end needs one row per key.
        repeats = nextRow.size() != newCount || (oldCount > 0 && m_hasRepeats);
        // Hash order does not matter here, as each match is written at its own row.
        for (auto it = m_rowOf.cbegin(); oldCount > 0 && it != m_rowOf.cend(); ++it) {
            const auto found = nextRow.constFind(it.key());
            if (found != nextRow.cend()) {
                target[size_t(it.value())] = *found;
                fresh[size_t(*found)] = 0;
            }
        }
    }
    // The two lists count differently: removals are rows as shown now, insertions are rows of
    // `next`. Both loops go upwards, as addRow() requires.
    QList<Range> removals, insertions;
    for (int i = 0; i < oldCount; ++i) {
        if (target[size_t(i)] < 0)
            addRow(removals, i);
    }
    for (int j = 0; j < newCount; ++j) {
        if (fresh[size_t(j)])
            addRow(insertions, j);
    }
    const bool nothingKept = oldCount == 0 || (removals.size() == 1 && removals.first() == Range{0, oldCount - 1});

    // A change that keeps nothing is exempt from the limit, since it is at most one removal and
    // one insertion however many rows it has.
    if (repeats || (!nothingKept && removals.size() + insertions.size() > maxRanges)) {
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Read after the signal, because receivers such as selection models may create persistent
        // indexes in answer to it, and those must be mapped too.
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex &index : from) {
            const int at = target[size_t(index.row())];
            to.append(at < 0 ? QModelIndex() : createIndex(at, index.column()));
        }
        setContent(std::move(next));
        m_rowIndexValid = false;
        changePersistentIndexList(from, to);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        m_lastUpdate = Update::layout;
        return;
    }
    if (nothingKept) {
        // A new listing: the old rows go and the new ones come, each as one range.
        if (oldCount > 0) {
            beginRemoveRows({}, 0, oldCount - 1);
            setContent(Content());
            m_rowIndexValid = false;
            endRemoveRows();
        }
        if (newCount > 0) {
            beginInsertRows({}, 0, newCount - 1);
            setContent(std::move(next));
            // `nextRow` is filled by the key comparison only. For one listing it is empty and must
            // not be taken for an index; row() builds one when asked.
            if (!sameListing) {
                setRowIndex(std::move(nextRow));
                m_hasRepeats = false;
                m_rowIndexValid = true;
            }
            endInsertRows();
        }
        m_lastUpdate = Update::rows;
        return;
    }

    // Survivors whose fields changed, by their row in `next`; of one listing none did.
    QList<Range> changed;
    if (!sameListing) {
        std::vector<int> changedRows;
        // This has to run before the content's items are replaced below, while the old fields can
        // still be compared.
        for (int i = 0; i < oldCount; ++i) {
            const int at = target[size_t(i)];
            if (at >= 0 && !m_content.sameRow(i, next, at))
                changedRows.push_back(at);
        }
        // Survivors may have changed order, so their new rows come unsorted, and addRow() joins
        // only ascending ones.
        std::sort(changedRows.begin(), changedRows.end());
        for (int at : changedRows)
            addRow(changed, at);
    }

    // Rows are told through `slots` from here on, each step showing what it says.
    if (m_content.slots.empty()) {
        m_content.slots.resize(size_t(oldCount));
        std::iota(m_content.slots.begin(), m_content.slots.end(), 0);
    }
    // Its indices describe rows that match the items one to one, which no longer holds once rows
    // are removed below.
    m_content.order = {};
    m_rowIndexValid = false;
    // Removals from the bottom, so earlier ranges keep their rows.
    for (auto it = removals.crbegin(); it != removals.crend(); ++it) {
        beginRemoveRows({}, it->first, it->second);
        m_content.slots.erase(m_content.slots.begin() + it->first, m_content.slots.begin() + it->second + 1);
        // `target` shrinks along with the slots, so entry k still belongs to shown row k. After
        // this loop no -1 is left in it, and the steps below index with it unchecked.
        target.erase(target.begin() + it->first, target.begin() + it->second + 1);
        endRemoveRows();
    }
    // The survivors now show as the rows of `next` they become: same keys, so nothing moves.
    m_content.items = next.items;
    m_content.headers = next.headers;
    // Slots must be rewritten together with the lists they point into, with no signal in between;
    // an old slot would name the wrong item in the new list.
    for (size_t k = 0; k < target.size(); ++k)
        m_content.slots[k] = next.slot(target[k]);

    // Survivors whose order changed move in one layout change.
    if (!std::is_sorted(target.begin(), target.end())) {
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Targets are distinct rows of `next`: placed by row, not sorted.
        std::vector<int> byTarget(size_t(newCount), -1);
        for (size_t k = 0; k < target.size(); ++k)
            byTarget[size_t(target[k])] = int(k);
        std::vector<int> order;
        order.reserve(target.size());
        for (int k : byTarget) {
            if (k >= 0)
                order.push_back(k);
        }
        // `order` gives the present row for each new place; `newRow` is its inverse, which the
        // persistent indexes need.
        std::vector<int> newRow(order.size());
        std::vector<int> slots(order.size());
        for (size_t k = 0; k < order.size(); ++k) {
            newRow[size_t(order[k])] = int(k);
            slots[k] = m_content.slots[size_t(order[k])];
        }
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        // No check for a missing row is needed: indexes of removed rows were already invalidated
        // by the removals.
        for (const QModelIndex &index : from)
            to.append(createIndex(newRow[size_t(index.row())], index.column()));
        m_content.slots = std::move(slots);
        changePersistentIndexList(from, to);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // New rows go in at their places among the survivors, which are now in `next`'s order.
    for (const Range &range : std::as_const(insertions)) {
        beginInsertRows({}, range.first, range.second);
        std::vector<int> added;
        added.reserve(size_t(range.second - range.first + 1));
        for (int j = range.first; j <= range.second; ++j)
            added.push_back(next.slot(j));
        m_content.slots.insert(m_content.slots.begin() + range.first, added.begin(), added.end());
        endInsertRows();
    }

    // The rows already show exactly this content, so the exchange needs no signal; it brings back
    // the plain form of the slots and the order.
    setContent(std::move(next));
    if (!sameListing) {
        // No repeats here: `nextRow` is the row index of the rows now shown.
        setRowIndex(std::move(nextRow));
        m_hasRepeats = false;
        m_rowIndexValid = true;
    }
    // Past the limit one range from the first to the last changed row is told instead. Rows
    // between them that did not change are refreshed as well, which costs only repainting.
    if (changed.size() > maxRanges)
        changed = {{changed.first().first, changed.last().second}};
    // Sent last, because `changed` holds rows of `next`, and those numbers fit the model only once
    // all moves and insertions are done.
    for (const Range &range : std::as_const(changed))
        Q_EMIT dataChanged(index(range.first, 0), index(range.second, columnCount() - 1));
    m_lastUpdate = Update::rows;
}
