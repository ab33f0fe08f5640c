#pragma once

#include "core/FileItem.h"

#include <QAbstractTableModel>
#include <QPointer>

class BrowserState;

// The rows of a pane for item views, one of three shapes:
//   - `Rows::items`: the arranged items (`BrowserState::items`), and when the pane groups
//     (`groups` not empty) one header row per group before that group's items;
//   - `Rows::tree`: the tree rows (`BrowserState::treeRows`), never grouped;
//   - `Rows::none`: only what apply() is given (tests, benchmarks).
// Columns, in this order: Name, Date Modified, Date Created, Date Added, Size, Kind, Tags.
//
// A new arrangement never resets the model. Removed rows go as contiguous ranges, survivors
// that changed order move in one layout change (persistent indexes, so selection and current
// item, follow them), new items come as contiguous inserted ranges and changed items as
// dataChanged ranges: a quiet reload in which a few files changed costs the view a few rows.
// When that would take more than `maxRanges` ranges (a filter keystroke that hides every
// other row, a navigation) the whole change is one layout change instead, in which
// persistent indexes of rows that stay follow them and the others become invalid.
// updateStarted() and updateFinished() bracket every change, so a view can tell the model's
// own moves from the person's.
//
// Rows are named by a key: the item's path, or for a group header its title behind a
// control character no path holds. Cost per arrangement: O(n) hash look-ups, n = rows
// before and after. Main thread.
class ArrangedItemsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { nameColumn, modifiedColumn, createdColumn, addedColumn, sizeColumn, kindColumn, tagsColumn };
    static constexpr int columns = 7;
    enum Role { pathRole = Qt::UserRole + 1, itemRole, isGroupHeaderRole };
    static constexpr int maxRanges = 64;
    enum class Rows { none, items, tree };

    // One row: an item, or a group's header (`header` true, `title` and `count` set).
    struct Row
    {
        FileItem item;
        bool header = false;
        QString title;
        int count = 0;

        QString key() const;
        friend bool operator==(const Row &, const Row &) = default;
    };

    // Follows `state` from now on, in the shape `rows`; null state: an empty model.
    explicit ArrangedItemsModel(BrowserState *state, QObject *parent = nullptr);
    ArrangedItemsModel(BrowserState *state, Rows rows, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The item of a row; an empty item for a group header.
    const FileItem &item(int row) const { return m_rows.at(row).item; }
    const Row &rowAt(int row) const { return m_rows.at(row); }
    bool isGroupHeader(int row) const { return m_rows.at(row).header; }
    // The row of the item at `path`, else -1. O(1).
    int row(const QString &path) const;
    const QList<Row> &rows() const { return m_rows; }
    Rows shape() const { return m_shape; }

    // Brings the rows in line with `next` (items alone, no headers).
    void apply(const QList<FileItem> &next);
    void applyRows(const QList<Row> &next);
    // What the state shows now, in this model's shape.
    static QList<Row> rowsOf(const BrowserState &state, Rows shape);

    // How the last change was told (for tests and the trace).
    enum class Update { none, rows, layout };
    Update lastUpdate() const { return m_lastUpdate; }

Q_SIGNALS:
    void updateStarted();
    void updateFinished();

private:
    void follow();
    void relayoutTo(const QList<Row> &next);
    void applyRowsNow(const QList<Row> &next);
    void rebuildRowIndex() const;

    QPointer<BrowserState> m_state;
    Rows m_shape = Rows::none;
    QList<Row> m_rows;
    // Key to row, made when first needed after a change.
    mutable QHash<QString, int> m_rowOf;
    mutable bool m_rowIndexValid = false;
    mutable bool m_hasRepeats = false;
    Update m_lastUpdate = Update::none;
};

// The text of the Size column: "--" without a size, "Zero KB" for an empty file.
QString listSizeText(const FileItem &item);
