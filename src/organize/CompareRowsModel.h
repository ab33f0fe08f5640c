#pragma once

#include "organize/FolderCompare.h"

#include <QAbstractTableModel>
#include <QSet>

// The compare sheet's table: the rows of the last comparison whose status the filter
// shows, in the comparison's order. A new comparison, a filter change or clearing removes
// and inserts the rows that go and come in ranges (rows that stay keep their place and get
// one dataChanged), so the table never resets and keeps what is selected. Main thread.
class CompareRowsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { StatusColumn, PathColumn, LeftColumn, RightColumn, NoteColumn, ColumnCount };
    enum Role {
        StatusRole = Qt::UserRole + 1, // int(FolderCompare::Status)
        PathRole,                      // the row's relative path
        IsDirRole,                     // FolderCompare::Row::isDir
        NewerRole,                     // on the Left and Right columns: whether that side is the newer one
        UndecidedRole,                 // different, and no side is newer
    };

    explicit CompareRowsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Every row of the last comparison, shown or not.
    const QList<FolderCompare::Row> &allRows() const { return m_rows; }
    void setRows(const QList<FolderCompare::Row> &rows);
    void clear() { setRows({}); }

    const QSet<FolderCompare::Status> &shown() const { return m_shown; }
    void setShown(const QSet<FolderCompare::Status> &statuses);

    // The shown row at `row`.
    const FolderCompare::Row &shownRow(int row) const { return m_rows.at(m_visible.at(row)); }
    // How many of all rows have `status`.
    int count(FolderCompare::Status status) const;
    // Different rows with no newer side.
    int undecidedCount() const;

private:
    void showRows(const QList<qsizetype> &visible);

    QList<FolderCompare::Row> m_rows;
    QList<qsizetype> m_visible; // indices into m_rows
    QSet<FolderCompare::Status> m_shown;
};

size_t qHash(FolderCompare::Status status, size_t seed = 0);
