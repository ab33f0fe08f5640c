#pragma once

#include "core/FileItem.h"

#include <QAbstractTableModel>
#include <QPointer>

class BrowserState;

// The arranged items of a pane (`BrowserState::items`) as a table model for item views: one
// row per item in display order, columns Name, Date Modified, Size and Kind.
//
// A new arrangement never resets the model when it can be told as rows: removed rows go as
// contiguous ranges, survivors that changed order move in one layout change (persistent
// indexes, so selection and current item, follow them), new items come as contiguous
// inserted ranges and changed items as dataChanged ranges. A quiet reload in which a few
// files changed therefore costs the view a few rows. The model resets only when the change
// would take more than `maxRanges` ranges (a filter keystroke that hides every other row)
// or when paths repeat.
//
// Cost per arrangement: O(n) hash look-ups, n = items shown before and after. Main thread.
class ArrangedItemsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { nameColumn, modifiedColumn, sizeColumn, kindColumn };
    static constexpr int columns = 4;
    enum Role { pathRole = Qt::UserRole + 1, itemRole };
    static constexpr int maxRanges = 64;

    // Follows `state` from now on; null: an empty model.
    explicit ArrangedItemsModel(BrowserState *state, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const FileItem &item(int row) const { return m_items.at(row); }
    // The row of the item at `path`, else -1. O(1).
    int row(const QString &path) const;
    const QList<FileItem> &items() const { return m_items; }

    // Brings the rows in line with `next`; what the model does on every itemsChanged.
    void apply(const QList<FileItem> &next);

    // How the last apply() was told (for tests and the trace).
    enum class Update { none, rows, reset };
    Update lastUpdate() const { return m_lastUpdate; }

private:
    void resetTo(const QList<FileItem> &next);
    void rebuildRowIndex() const;

    QPointer<BrowserState> m_state;
    QList<FileItem> m_items;
    // Path to row, made when first needed after a change.
    mutable QHash<QString, int> m_rowOf;
    mutable bool m_rowIndexValid = false;
    mutable bool m_hasRepeats = false;
    Update m_lastUpdate = Update::none;
};
