#pragma once

#include "views/GridLayout.h"
#include "views/RenameField.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <optional>

class BrowserState;
class QSlider;
class ThumbnailQueue;
struct FileItem;

// One pane as an icon grid: one scrolling widget that paints only the cells in view and the
// group headers (the header of the group at the top stays pinned there while its rows scroll
// under it). Cells hold the item's thumbnail (loaded off the main thread through
// ThumbnailQueue, visible cells only) or its icon, its name on up to two lines with its tag
// dots, and its size when the pane shows sizes. The icon size, 48 to 220, is the setting
// "gridSize" (default 96), changed by the slider in the bar at the bottom for every grid of
// the process at once.
//
// Everything goes through the pane: a click is BrowserState::gridClick (Ctrl toggles, Shift
// extends from the anchor), a rubber band drawn from empty space selects the cells it meets
// (with Ctrl or Shift, added to the selection), the arrows move the selection by row and by
// column (GridLayout::moveTarget), typing selects the first item whose name begins with what
// was typed, a double-click opens the item, the context menus are the list's, and drops and
// inline rename work as in the list. The grid keeps no model: items and groups are read from
// the pane on every change, and its layout is arithmetic over their counts, so a folder of
// 100,000 items costs O(1) to lay out. Main thread; the state outlives the view.
class FileGridView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit FileGridView(BrowserState &state, QWidget *parent = nullptr);
    ~FileGridView() override;

    BrowserState &state() const { return m_state; }
    int iconSize() const { return m_size; }
    // Sets the icon size (clamped to 48…220), stores "gridSize" and tells every other grid.
    void setIconSize(int size);
    const GridLayout::Geometry &geometry() const { return m_geometry; }
    int columnsPerRow() const { return m_geometry.columns(); }
    QSlider *sizeSlider() const { return m_slider; }
    ThumbnailQueue &thumbnails() const { return *m_thumbnails; }
    RenameField *renameField() const { return m_renameField; }

    // The item at a viewport point, none on empty space.
    std::optional<int> indexAt(const QPoint &point) const;
    // A cell in viewport coordinates.
    QRect visualRect(int index) const;
    // Scrolls the least needed to show the cell.
    void reveal(int index);
    // The arrows' move (Qt::Key values): the selection becomes the target alone and the
    // anchor; false when the key is no arrow or there are no items.
    bool moveSelection(int key);
    // Where a drop at a viewport point goes: a folder cell's folder, the folder that holds a
    // file cell's item, the shown folder on empty space; none on empty space of a result list.
    std::optional<QString> dropDestination(const QPoint &point) const;
    // The items the item menu is for after a right-click at a viewport point: the whole
    // selection on a selected cell, the cell alone on another, none on empty space.
    QStringList contextPaths(const QPoint &point) const;
    // The items whose cells meet a rectangle in viewport coordinates, in display order.
    QStringList pathsIn(const QRect &rect) const;

    // What typing selects: the first item, in display order, whose name begins with `text`,
    // ignoring case; none when no item does.
    std::optional<int> typeAheadMatch(const QString &text) const;

    // The longest time one paint took so far, and how many paints there were (benchmarks).
    double slowestPaintSeconds() const { return m_slowestPaint; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void relayout();
    void updateScrollBar();
    int cellHeight() const;
    int headerHeight() const;
    const FileItem &itemAt(int index) const;
    std::optional<int> indexOf(const QString &path) const;
    void paintCell(QPainter &painter, int index, const QRect &cell);
    void paintHeader(QPainter &painter, int section, const QRect &band);
    void syncRenameField();
    void placeRenameField();
    void startDrag(const QString &pressedPath);
    bool acceptDrag(QDropEvent *event);
    void updateBand(const QPoint &to);
    void typeAhead(const QString &text);

    BrowserState &m_state;
    int m_size = GridLayout::defaultSize;
    GridLayout::Geometry m_geometry;
    ThumbnailQueue *m_thumbnails = nullptr;
    QWidget *m_bar = nullptr;
    QSlider *m_slider = nullptr;
    QPointer<RenameField> m_renameField;
    mutable QHash<QString, int> m_indexOf; // path -> index, made when first needed after a change
    mutable bool m_indexValid = false;

    // Mouse: where the left button went down, on which item, and the rubber band.
    std::optional<QPoint> m_pressAt;        // content coordinates
    std::optional<QString> m_pressedPath;
    bool m_banding = false;
    QRect m_band;                           // content coordinates
    QSet<QString> m_bandBase;               // the selection a Ctrl or Shift band adds to
    int m_dropIndex = -1;

    QString m_typed;
    QElapsedTimer m_typedAt;
    double m_slowestPaint = 0;
};
