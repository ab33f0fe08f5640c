#pragma once

#include "organize/RenamePreview.h"

#include <QAbstractListModel>

// The rows of the batch rename sheet's preview list, one per item of the batch. The batch
// is fixed while the sheet is open, so a new preview of the same items changes the rows in
// place (one dataChanged over all of them), never resets the list. Main thread.
class RenamePreviewModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        CurrentNameRole = Qt::UserRole + 1, // the item's name now, for people (Qt::DisplayRole too)
        NewNameRole,                        // the row's new name, for people
        ProblemRole,                        // the problem text; an invalid QVariant when none
        StateRole,                          // RowState
    };
    enum class RowState { problem, unchanged, changes };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const QList<RenamePreview> &rows() const { return m_rows; }
    // Takes a new preview. Rows for the same items in the same order change in place.
    void setRows(const QList<RenamePreview> &rows);

    // Rows that rename their item, and rows with a problem.
    int changedCount() const { return m_changed; }
    int problemCount() const { return m_problems; }

    static RowState stateOf(const RenamePreview &row);

Q_SIGNALS:
    void countsChanged();

private:
    QList<RenamePreview> m_rows;
    int m_changed = 0;
    int m_problems = 0;
};
