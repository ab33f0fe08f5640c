#include "browser/ArrangedItemsModel.h"

#include "browser/BrowserState.h"
#include "core/Formatters.h"
#include "core/IconCache.h"
#include "platform/FileNames.h"

#include <QMimeDatabase>

#include <algorithm>

namespace {

using Range = std::pair<int, int>; // first, last (inclusive)

// Appends `row` to the ranges, extending the last one when it is adjacent.
void addRow(QList<Range> &ranges, int row)
{
    if (!ranges.isEmpty() && ranges.last().second + 1 == row)
        ranges.last().second = row;
    else
        ranges.append({row, row});
}

QList<ArrangedItemsModel::Row> rowsOfItems(const QList<FileItem> &items)
{
    QList<ArrangedItemsModel::Row> rows;
    rows.reserve(items.size());
    for (const FileItem &item : items)
        rows.append({item, false, {}, 0});
    return rows;
}

} // namespace

QString ArrangedItemsModel::Row::key() const
{
    // U+0001 starts no absolute path, so a header never takes an item's key.
    return header ? QChar(0x0001) + title : item.path;
}

QString listSizeText(const FileItem &item)
{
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
    connect(&IconCache::shared(), &IconCache::iconReady, this, [this](const QString &path) {
        const int at = row(path);
        if (at >= 0)
            Q_EMIT dataChanged(index(at, nameColumn), index(at, nameColumn), {Qt::DecorationRole});
    });
    if (m_shape == Rows::none)
        return;
    m_rows = rowsOf(*state, m_shape);
    if (m_shape == Rows::tree) {
        connect(state, &BrowserState::treeRowsChanged, this, &ArrangedItemsModel::follow);
    } else {
        connect(state, &BrowserState::itemsChanged, this, &ArrangedItemsModel::follow);
        connect(state, &BrowserState::groupsChanged, this, &ArrangedItemsModel::follow);
    }
}

void ArrangedItemsModel::follow()
{
    if (m_state)
        applyRows(rowsOf(*m_state, m_shape));
}

QList<ArrangedItemsModel::Row> ArrangedItemsModel::rowsOf(const BrowserState &state, Rows shape)
{
    switch (shape) {
    case Rows::none: return {};
    case Rows::tree: return rowsOfItems(state.treeRows());
    case Rows::items: break;
    }
    const QList<FileGroup> &groups = state.groups();
    if (groups.isEmpty())
        return rowsOfItems(state.items());
    QList<Row> rows;
    rows.reserve(state.items().size() + groups.size());
    for (const FileGroup &group : groups) {
        // The count of the first group of that title, should two share one.
        const auto first = std::find_if(groups.cbegin(), groups.cend(),
                                        [&](const FileGroup &g) { return g.title == group.title; });
        rows.append({FileItem(), true, group.title, int(first->items.size())});
        for (const FileItem &item : group.items)
            rows.append({item, false, {}, 0});
    }
    return rows;
}

int ArrangedItemsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ArrangedItemsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columns;
}

Qt::ItemFlags ArrangedItemsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return Qt::NoItemFlags;
    const Row &row = m_rows.at(index.row());
    if (row.header)
        return Qt::ItemIsEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (row.item.isDirectory && !row.item.isPackage)
        flags |= Qt::ItemIsDropEnabled;
    return flags;
}

QVariant ArrangedItemsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    if (role == isGroupHeaderRole)
        return row.header;
    if (row.header) {
        if (role == Qt::DisplayRole && index.column() == nameColumn)
            return QString(row.title + QStringLiteral(" \u00B7 ") + QString::number(row.count));
        return {};
    }
    const FileItem &item = row.item;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case nameColumn: return FileNames::shown(item.name); // the path stays exact
        case modifiedColumn: return formatDate(item.modified);
        case createdColumn: return formatDate(item.created);
        case addedColumn: return formatDate(item.added);
        case sizeColumn: return listSizeText(item);
        case kindColumn: return item.kind;
        case tagsColumn: return item.tags.join(QStringLiteral(", "));
        }
        return {};
    case Qt::DecorationRole:
        if (index.column() != nameColumn)
            return {};
        // A listed folder is known to be one: no look-up at all.
        if (item.isDirectory && !item.isPackage)
            return IconCache::iconForMimeType(QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory")));
        return IconCache::shared().icon(item.path);
    case Qt::TextAlignmentRole:
        if (index.column() == sizeColumn)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case pathRole: return item.path;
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

int ArrangedItemsModel::row(const QString &path) const
{
    if (!m_rowIndexValid)
        rebuildRowIndex();
    return m_rowOf.value(path, -1);
}

void ArrangedItemsModel::rebuildRowIndex() const
{
    m_rowOf.clear();
    m_rowOf.reserve(m_rows.size());
    // From the bottom, so of repeated keys the first row counts.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i)
        m_rowOf.insert(m_rows.at(i).key(), i);
    m_hasRepeats = m_rowOf.size() != m_rows.size();
    m_rowIndexValid = true;
}

void ArrangedItemsModel::apply(const QList<FileItem> &next)
{
    applyRows(rowsOfItems(next));
}

void ArrangedItemsModel::applyRows(const QList<Row> &next)
{
    Q_EMIT updateStarted();
    applyRowsNow(next);
    Q_EMIT updateFinished();
}

void ArrangedItemsModel::relayoutTo(const QList<Row> &next)
{
    QHash<QString, int> nextRow;
    nextRow.reserve(next.size());
    for (int j = int(next.size()) - 1; j >= 0; --j)
        nextRow.insert(next.at(j).key(), j);
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &index : from) {
        const int at = nextRow.value(m_rows.at(index.row()).key(), -1);
        to.append(at < 0 ? QModelIndex() : createIndex(at, index.column()));
    }
    m_rows = next;
    m_rowIndexValid = false;
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    m_lastUpdate = Update::layout;
}

void ArrangedItemsModel::applyRowsNow(const QList<Row> &next)
{
    if (m_rows.constData() == next.constData() && m_rows.size() == next.size()) {
        m_lastUpdate = Update::none;
        return;
    }
    if (m_rows.isEmpty() && next.isEmpty()) {
        m_lastUpdate = Update::none;
        return;
    }
    if (!m_rows.isEmpty()) {
        if (!m_rowIndexValid)
            rebuildRowIndex();
    }
    QHash<QString, int> nextRow;
    nextRow.reserve(next.size());
    for (int j = 0; j < next.size(); ++j)
        nextRow.insert(next.at(j).key(), j);
    const bool repeats = nextRow.size() != next.size() || (!m_rows.isEmpty() && m_hasRepeats);

    // Plan first: too many ranges make one layout change the cheaper telling.
    QList<Range> removals;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!nextRow.contains(m_rows.at(i).key()))
            addRow(removals, i);
    }
    QList<Range> insertions;
    for (int j = 0; j < next.size(); ++j) {
        if (m_rows.isEmpty() || !m_rowOf.contains(next.at(j).key()))
            addRow(insertions, j);
    }
    const bool nothingKept = m_rows.isEmpty() || (removals.size() == 1 && removals.first() == Range{0, int(m_rows.size()) - 1});
    if (repeats || (!nothingKept && removals.size() + insertions.size() > maxRanges)) {
        relayoutTo(next);
        return;
    }
    if (nothingKept) {
        // A new listing: the old rows go and the new ones come, each as one range.
        if (!m_rows.isEmpty()) {
            beginRemoveRows({}, 0, int(m_rows.size()) - 1);
            m_rows.clear();
            m_rowIndexValid = false;
            endRemoveRows();
        }
        if (!next.isEmpty()) {
            beginInsertRows({}, 0, int(next.size()) - 1);
            m_rows = next;
            m_rowIndexValid = false;
            endInsertRows();
        }
        m_lastUpdate = Update::rows;
        return;
    }

    // Removals from the bottom, so earlier ranges keep their rows.
    for (auto it = removals.crbegin(); it != removals.crend(); ++it) {
        beginRemoveRows({}, it->first, it->second);
        m_rows.remove(it->first, it->second - it->first + 1);
        endRemoveRows();
    }

    // Survivors whose order changed move in one layout change.
    bool ordered = true;
    for (int i = 1; i < m_rows.size() && ordered; ++i)
        ordered = nextRow.value(m_rows.at(i - 1).key()) < nextRow.value(m_rows.at(i).key());
    if (!ordered) {
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        QList<int> target(m_rows.size());
        for (int i = 0; i < target.size(); ++i)
            target[i] = nextRow.value(m_rows.at(i).key());
        QList<int> order(m_rows.size());
        for (int i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](int a, int b) { return target.at(a) < target.at(b); });
        QList<int> newRow(order.size());
        QList<Row> reordered;
        reordered.reserve(m_rows.size());
        for (int k = 0; k < order.size(); ++k) {
            newRow[order[k]] = k;
            reordered.append(m_rows.at(order[k]));
        }
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex &index : from)
            to.append(createIndex(newRow.at(index.row()), index.column()));
        m_rows = std::move(reordered);
        changePersistentIndexList(from, to);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // New rows go in at their places among the survivors, which are now in `next`'s order.
    for (const Range &range : std::as_const(insertions)) {
        beginInsertRows({}, range.first, range.second);
        m_rows.insert(range.first, range.second - range.first + 1, Row());
        for (int j = range.first; j <= range.second; ++j)
            m_rows[j] = next.at(j);
        endInsertRows();
    }

    // Same keys in the same order now: what differs is a changed row.
    QList<Range> changed;
    for (int j = 0; j < next.size(); ++j) {
        if (!(m_rows.at(j) == next.at(j)))
            addRow(changed, j);
    }
    m_rows = next;
    m_rowIndexValid = false;
    if (changed.size() > maxRanges)
        changed = {{changed.first().first, changed.last().second}};
    for (const Range &range : std::as_const(changed))
        Q_EMIT dataChanged(index(range.first, 0), index(range.second, columnCount() - 1));
    m_lastUpdate = Update::rows;
}
