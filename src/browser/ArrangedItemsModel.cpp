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

} // namespace

ArrangedItemsModel::ArrangedItemsModel(BrowserState *state, QObject *parent)
    : QAbstractTableModel(parent)
    , m_state(state)
{
    if (!state)
        return;
    m_items = state->items();
    connect(&IconCache::shared(), &IconCache::iconReady, this, [this](const QString &path) {
        const int at = row(path);
        if (at >= 0)
            Q_EMIT dataChanged(index(at, nameColumn), index(at, nameColumn), {Qt::DecorationRole});
    });
    connect(state, &BrowserState::itemsChanged, this, [this] {
        if (m_state)
            apply(m_state->items());
    });
}

int ArrangedItemsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

int ArrangedItemsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columns;
}

QVariant ArrangedItemsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const FileItem &item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case nameColumn: return FileNames::shown(item.name); // the path stays exact
        case modifiedColumn: return formatDate(item.modified);
        case sizeColumn: return item.size ? byteFormatter().string(*item.size) : QStringLiteral("--");
        case kindColumn: return item.kind;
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
    case sizeColumn: return QStringLiteral("Size");
    case kindColumn: return QStringLiteral("Kind");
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
    m_rowOf.reserve(m_items.size());
    for (int i = 0; i < m_items.size(); ++i)
        m_rowOf.insert(m_items.at(i).path, i);
    m_rowIndexValid = m_rowOf.size() == m_items.size();
    if (!m_rowIndexValid) {
        // Repeated paths: the first row of each counts.
        m_rowOf.clear();
        for (int i = int(m_items.size()) - 1; i >= 0; --i)
            m_rowOf.insert(m_items.at(i).path, i);
        m_rowIndexValid = true;
        m_hasRepeats = true;
    } else {
        m_hasRepeats = false;
    }
}

void ArrangedItemsModel::resetTo(const QList<FileItem> &next)
{
    beginResetModel();
    m_items = next;
    m_rowIndexValid = false;
    endResetModel();
    m_lastUpdate = Update::reset;
}

void ArrangedItemsModel::apply(const QList<FileItem> &next)
{
    if (m_items.constData() == next.constData() && m_items.size() == next.size()) {
        m_lastUpdate = Update::none;
        return;
    }
    if (m_items.isEmpty() || next.isEmpty()) {
        if (m_items.isEmpty() && next.isEmpty()) {
            m_lastUpdate = Update::none;
            return;
        }
        if (m_items.isEmpty()) {
            beginInsertRows({}, 0, int(next.size()) - 1);
            m_items = next;
            m_rowIndexValid = false;
            endInsertRows();
        } else {
            beginRemoveRows({}, 0, int(m_items.size()) - 1);
            m_items.clear();
            m_rowIndexValid = false;
            endRemoveRows();
        }
        m_lastUpdate = Update::rows;
        return;
    }

    if (!m_rowIndexValid)
        rebuildRowIndex();
    QHash<QString, int> nextRow;
    nextRow.reserve(next.size());
    for (int j = 0; j < next.size(); ++j)
        nextRow.insert(next.at(j).path, j);
    if (m_hasRepeats || nextRow.size() != next.size()) {
        resetTo(next);
        return;
    }

    // Plan first: too many ranges, or nothing kept, make a reset the cheaper telling.
    QList<Range> removals;
    for (int i = 0; i < m_items.size(); ++i) {
        if (!nextRow.contains(m_items.at(i).path))
            addRow(removals, i);
    }
    QList<Range> insertions;
    for (int j = 0; j < next.size(); ++j) {
        if (!m_rowOf.contains(next.at(j).path))
            addRow(insertions, j);
    }
    const bool nothingKept = removals.size() == 1 && removals.first() == Range{0, int(m_items.size()) - 1};
    if (nothingKept || removals.size() + insertions.size() > maxRanges) {
        resetTo(next);
        return;
    }

    // Removals from the bottom, so earlier ranges keep their rows.
    for (auto it = removals.crbegin(); it != removals.crend(); ++it) {
        beginRemoveRows({}, it->first, it->second);
        m_items.remove(it->first, it->second - it->first + 1);
        endRemoveRows();
    }

    // Survivors whose order changed move in one layout change.
    bool ordered = true;
    for (int i = 1; i < m_items.size() && ordered; ++i)
        ordered = nextRow.value(m_items.at(i - 1).path) < nextRow.value(m_items.at(i).path);
    if (!ordered) {
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        QList<int> order(m_items.size());
        for (int i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            return nextRow.value(m_items.at(a).path) < nextRow.value(m_items.at(b).path);
        });
        QList<int> newRow(order.size());
        QList<FileItem> reordered;
        reordered.reserve(m_items.size());
        for (int k = 0; k < order.size(); ++k) {
            newRow[order[k]] = k;
            reordered.append(m_items.at(order[k]));
        }
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex &index : from)
            to.append(createIndex(newRow.at(index.row()), index.column()));
        m_items = std::move(reordered);
        changePersistentIndexList(from, to);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    // New items go in at their places among the survivors, which are now in `next`'s order.
    for (const Range &range : std::as_const(insertions)) {
        beginInsertRows({}, range.first, range.second);
        m_items.insert(range.first, range.second - range.first + 1, FileItem());
        for (int j = range.first; j <= range.second; ++j)
            m_items[j] = next.at(j);
        endInsertRows();
    }

    // Same paths in the same order now: what differs is a changed item.
    QList<Range> changed;
    for (int j = 0; j < next.size(); ++j) {
        if (!(m_items.at(j) == next.at(j)))
            addRow(changed, j);
    }
    m_items = next;
    m_rowIndexValid = false;
    if (changed.size() > maxRanges) {
        changed = {{changed.first().first, changed.last().second}};
    }
    for (const Range &range : std::as_const(changed))
        Q_EMIT dataChanged(index(range.first, 0), index(range.second, columnCount() - 1));
    m_lastUpdate = Update::rows;
}
