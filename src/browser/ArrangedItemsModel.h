#pragma once

#include "browser/ListingArranger.h"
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
// The items are held as the state's own list (shared, never copied). Rows are named by a
// key: the item's path, or for a group header its title behind a control character no path
// holds. Two arrangements of one listing (a re-sort, a filter keystroke) are compared by the
// items' indices in that listing instead: no path is made or hashed, and an item of the same
// listing is the same item, so nothing is compared field by field. Main thread.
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
    const FileItem &item(int row) const;
    bool isGroupHeader(int row) const { return slot(row) < 0; }
    Row rowAt(int row) const;
    // The row of the item at `path`, else -1. O(1) after the first call since a change.
    int row(const QString &path) const;
    Rows shape() const { return m_shape; }

    // Brings the rows in line with `next` (items alone, no headers); `order` says where they
    // come from in their listing, when known.
    void apply(const QList<FileItem> &next, const ArrangedOrder &order = {});
    void applyRows(const QList<Row> &next);

    // How the last change was told (for tests and the trace).
    enum class Update { none, rows, layout };
    Update lastUpdate() const { return m_lastUpdate; }

Q_SIGNALS:
    void updateStarted();
    void updateFinished();

private:
    struct Header
    {
        QString title;
        int count = 0;
    };
    // What the rows show: items, headers, and which is at each row.
    struct Content
    {
        QList<FileItem> items;
        QList<Header> headers;
        // Per row: an item's index (>= 0) or ~header index (< 0). Empty: row i is item i.
        std::vector<int> slots;
        ArrangedOrder order; // of `items`, when known and there are no headers

        int size() const { return slots.empty() ? int(items.size()) : int(slots.size()); }
        int slot(int row) const { return slots.empty() ? row : slots[size_t(row)]; }
        QString key(int row) const;
        bool sameRow(int row, const Content &other, int otherRow) const;
    };

    void follow();
    void applyContent(Content next);
    void applyNow(Content next);
    int slot(int row) const { return m_content.slot(row); }
    void rebuildRowIndex() const;
    // Both let a large predecessor go on a worker.
    void setRowIndex(QHash<QString, int> rowOf) const;
    void setContent(Content content);

    QPointer<BrowserState> m_state;
    Rows m_shape = Rows::none;
    Content m_content;
    // Key to row, made when first needed after a change.
    mutable QHash<QString, int> m_rowOf;
    mutable bool m_rowIndexValid = false;
    mutable bool m_hasRepeats = false;
    // Rows painted while their icon was still being made, by path: the icon that lands
    // updates its row without a look-up over every row (which a re-arrangement would
    // otherwise make on the next landing icon).
    mutable QHash<QString, int> m_iconWaits;
    Update m_lastUpdate = Update::none;
};

// The text of the Size column: "--" without a size, "Zero KB" for an empty file.
QString listSizeText(const FileItem &item);
