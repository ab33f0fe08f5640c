/*
 * Holds all rows of a comparison and presents those whose status passes the filter, through a list
 * of indices into the full list. New results, clearing and filter changes all go through setRows,
 * which works out by path which rows go, stay and come, and announces just those ranges to the
 * views. The counts look at all the rows, hidden ones included. CompareRowDelegate draws from the
 * roles and the display texts given by data().
 */
#include "organize/CompareRowsModel.h"

#include "core/Formatters.h"
#include "widgets/PlainToolTip.h"

#include <QColor>

size_t qHash(FolderCompare::Status status, size_t seed)
{
    // The cast picks the hash for int; without it this function would call itself without end.
    return ::qHash(int(status), seed);
}

namespace {

QString entryText(const std::optional<FolderCompare::Entry> &entry)
{
    // CompareRowDelegate recognises an absent entry by this exact word, so the two must change
    // together.
    if (!entry)
        return QStringLiteral("None");
    const QString what = entry->isDir ? QStringLiteral("Folder") : byteFormatter().string(entry->size);
    return what + QStringLiteral("   ") + formatDate(entry->modified);
}

} // namespace

CompareRowsModel::CompareRowsModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_shown({FolderCompare::Status::leftOnly, FolderCompare::Status::rightOnly, FolderCompare::Status::different})
{
}

int CompareRowsModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent gets 0; Qt expects this of table models.
    return parent.isValid() ? 0 : int(m_visible.size());
}

int CompareRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CompareRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case PathColumn: return QStringLiteral("Path");
    case LeftColumn: return QStringLiteral("Left");
    case RightColumn: return QStringLiteral("Right");
    case NoteColumn: return QStringLiteral("Note");
    default: return QString();
    }
}

QVariant CompareRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_visible.size())
        return {};
    const FolderCompare::Row &row = shownRow(index.row());
    const bool undecided = row.status == FolderCompare::Status::different && !row.newerSide();
    switch (role) {
    case StatusRole: return int(row.status);
    case PathRole: return row.path;
    case IsDirRole: return row.isDir();
    case UndecidedRole: return undecided;
    case NewerRole:
        // newerSide() is an optional bool, true for left and false for right. An empty one equals
        // neither, so an undecided row marks no side.
        if (index.column() == LeftColumn)
            return row.newerSide() == true;
        if (index.column() == RightColumn)
            return row.newerSide() == false;
        return false;
    case Qt::DisplayRole:
        switch (index.column()) {
        case PathColumn: return row.path;
        case LeftColumn: return entryText(row.left);
        case RightColumn: return entryText(row.right);
        case NoteColumn: return row.displayNote();
        default: return QString();
        }
    case Qt::ToolTipRole:
        if (index.column() == StatusColumn)
            return FolderCompare::label(row.status);
        // The note replaces the path in the tooltip when there is one.
        if (index.column() == PathColumn)
            return plainToolTip(row.displayNote().isEmpty() ? row.path : row.displayNote());
        return {};
    default: return {};
    }
}

int CompareRowsModel::count(FolderCompare::Status status) const
{
    // Scans all the rows on each call, whatever the filter shows, so the numbers on the filter
    // buttons don't depend on the filter.
    return int(std::count_if(m_rows.begin(), m_rows.end(), [status](const FolderCompare::Row &row) { return row.status == status; }));
}

int CompareRowsModel::undecidedCount() const
{
    return int(std::count_if(m_rows.begin(), m_rows.end(), [](const FolderCompare::Row &row) {
        return row.status == FolderCompare::Status::different && !row.newerSide();
    }));
}

// Updates in three steps: remove rows that go, switch to the new data, insert rows that come. With
// a, b, c, d shown and a, x, y, d wanted, rows 1 to 2 are removed, then rows 1 to 2 are inserted.
// Rows are matched by path alone, so a row whose status or entries changed still counts as
// staying.
void CompareRowsModel::setRows(const QList<FolderCompare::Row> &rows)
{
    // The shown paths before, to tell which rows stay.
    QStringList before;
    before.reserve(m_visible.size());
    for (qsizetype index : std::as_const(m_visible))
        before.append(m_rows.at(index).path);
    QList<qsizetype> visible;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (m_shown.contains(rows.at(i).status))
            visible.append(i);
    }
    QSet<QString> staying;
    for (qsizetype index : std::as_const(visible))
        staying.insert(rows.at(index).path);

    // Rows that go, last first, in ranges.
    for (qsizetype end = before.size(); end > 0;) {
        // Working from the end keeps the indices of the rows still to be looked at valid after
        // each removal. m_rows is still the old list here, because m_visible points into it while
        // views react to the removals.
        if (staying.contains(before.at(end - 1))) {
            --end;
            continue;
        }
        qsizetype begin = end - 1;
        while (begin > 0 && !staying.contains(before.at(begin - 1)))
            --begin;
        beginRemoveRows({}, int(begin), int(end - 1));
        m_visible.remove(begin, end - begin);
        before.remove(begin, end - begin);
        endRemoveRows();
        end = begin;
    }
    // The rows that stay keep their order (both lists come in the comparison's order): they
    // are pointed at the new rows at once, then the new ones go in between, in ranges.
    const QSet<QString> present(before.begin(), before.end());
    QList<qsizetype> stayingIndices;
    stayingIndices.reserve(m_visible.size());
    for (qsizetype index : std::as_const(visible)) {
        if (present.contains(rows.at(index).path))
            stayingIndices.append(index);
    }
    // Both lists switch together with no signal in between; an old index into the new rows could
    // show a wrong row or run past the end.
    m_rows = rows;
    m_visible = stayingIndices;
    qsizetype at = 0;
    for (qsizetype i = 0; i < visible.size();) {
        // `at` is the position in the model and `i` the position in the wanted list; a staying row
        // is already in place, so both just move on.
        if (present.contains(rows.at(visible.at(i)).path)) {
            ++at;
            ++i;
            continue;
        }
        qsizetype run = i;
        while (run < visible.size() && !present.contains(rows.at(visible.at(run)).path))
            ++run;
        beginInsertRows({}, int(at), int(at + (run - i) - 1));
        // Makes room with placeholder indices and fills them before endInsertRows, when views may
        // start reading the new rows.
        m_visible.insert(at, run - i, 0);
        for (qsizetype j = i; j < run; ++j)
            m_visible[at + (j - i)] = visible.at(j);
        endInsertRows();
        at += run - i;
        i = run;
    }
    // Rows that stayed may have new entries, notes or status, so the whole shown table is
    // announced as changed.
    if (!m_visible.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_visible.size()) - 1, ColumnCount - 1));
}

void CompareRowsModel::setShown(const QSet<FolderCompare::Status> &statuses)
{
    if (statuses == m_shown)
        return;
    m_shown = statuses;
    // Hands in a separate list, so the parameter doesn't refer to the member that setRows assigns
    // to.
    setRows(QList<FolderCompare::Row>(m_rows));
}
