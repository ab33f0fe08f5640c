/*
 * Presents rename preview rows to a list view and keeps running totals of changes and problems. A
 * new set of rows is compared with the old one by path, which decides between an in-place update,
 * an insertion and a full reset. The totals are recounted afterwards and announced only when they
 * differ.
 */
#include "organize/RenamePreviewModel.h"

#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "widgets/PlainToolTip.h"

int RenamePreviewModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent gets zero.
    return parent.isValid() ? 0 : int(m_rows.size());
}

// A problem outranks everything else, even when the name is unchanged.
RenamePreviewModel::RowState RenamePreviewModel::stateOf(const RenamePreview &row)
{
    if (row.problem)
        return RowState::problem;
    // The name now is the path's last component.
    const QStringView current = QStringView(row.path).mid(row.path.lastIndexOf(QLatin1Char('/')) + 1);
    // The comparison is exact, so a change of letter case counts as a change.
    return current == row.newName ? RowState::unchanged : RowState::changes;
}

QVariant RenamePreviewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const RenamePreview &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case CurrentNameRole: return FileNames::shown(itemName(row.path));
    case NewNameRole: return FileNames::shown(row.newName);
    case ProblemRole: return row.problem ? QVariant(*row.problem) : QVariant();
    case StateRole: return int(stateOf(row));
    case Qt::ToolTipRole: return plainToolTip(row.problem ? *row.problem : FileNames::shown(row.newName));
    default: return {};
    }
}

void RenamePreviewModel::setRows(const QList<RenamePreview> &rows)
{
    // Equal length is required before any path is compared, which keeps the index in range for
    // both lists.
    bool sameItems = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameItems && i < rows.size(); ++i)
        sameItems = rows.at(i).path == m_rows.at(i).path;
    if (sameItems) {
        m_rows = rows;
        // Two empty lists count as the same items, but there is no first or last row to report
        // then.
        if (!m_rows.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1));
    } else if (m_rows.isEmpty()) {
        // rows is not empty here: equal sizes were handled above.
        beginInsertRows({}, 0, int(rows.size()) - 1);
        m_rows = rows;
        endInsertRows();
    } else {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }
    // Counted from the stored rows through stateOf(), so the totals agree with what StateRole
    // shows.
    int changed = 0, problems = 0;
    for (const RenamePreview &row : std::as_const(m_rows)) {
        switch (stateOf(row)) {
        case RowState::problem: ++problems; break;
        case RowState::changes: ++changed; break;
        case RowState::unchanged: break;
        }
    }
    if (changed != m_changed || problems != m_problems) {
        // Both totals are stored before the signal, so a receiver that reads them gets the new
        // values.
        m_changed = changed;
        m_problems = problems;
        Q_EMIT countsChanged();
    }
}
