#pragma once

#include "core/FileItem.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QPointer>
#include <QScrollArea>

#include <optional>

class BrowserState;
class ColumnPreview;
class QHBoxLayout;
class QProgressBar;

// One folder column of the column browser: the rows of BrowserState::columnItems(k), painted
// 22 pixels high (icon, name cut in the middle, tag dots, a chevron for folders), only those
// in view. Its status stands over it: a busy bar while the folder is not listed yet, the
// cache's error sentence when listing failed, "Empty" when it holds nothing.
//
// A click is BrowserState::selectInColumn (Ctrl toggles); a double-click opens a file or a
// package (a folder opened with its first click); a right-click opens the item menu, or on
// blank space the column menu (New Folder, New Text File, Paste, Open in the terminal); a
// click on blank space focuses the column, clears the selection and closes the columns to its
// right. Main thread; the state outlives the column.
class BrowserColumn : public QAbstractScrollArea
{
    Q_OBJECT

public:
    BrowserColumn(BrowserState &state, int column, int width, QWidget *parent = nullptr);

    int column() const { return m_column; }
    // The rows as shown now; none while the folder is not listed yet.
    const std::optional<QList<FileItem>> &items() const { return m_items; }
    // "Empty", the error sentence, or nothing (rows shown, or still loading).
    QString statusText() const;
    bool isLoading() const { return !m_items && !m_error; }
    // Reads the rows and the status again from the pane and its folder cache.
    void refresh();

    std::optional<int> rowAt(const QPoint &point) const;
    QRect rowRect(int row) const;
    // Scrolls the least needed to show the first selected row (in display order).
    void revealSelection();
    // What a drop at a viewport point goes into: a folder row's folder, a file row's folder,
    // the column's folder on blank space; none on blank space of a result list.
    std::optional<QString> dropDestination(const QPoint &point) const;
    // The blank-space click: focus here, nothing selected, the columns to the right closed.
    void backgroundClick();
    // The column menu's entries, as the person sees them.
    QStringList menuTitles() const;

    static constexpr int rowHeight = 22;
    static constexpr int rowGap = 1;
    static constexpr int padding = 4;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void paintRow(QPainter &painter, int row, const QRect &rect);
    void updateScrollBar();
    void placeStatus();
    void focusColumn();
    void showColumnMenu(const QPoint &globalPos);

    BrowserState &m_state;
    int m_column = 0;
    std::optional<QList<FileItem>> m_items;
    std::optional<QString> m_error;
    QProgressBar *m_busy = nullptr;
    std::optional<QPoint> m_pressAt;
    std::optional<QString> m_pressedPath;
};

// The pane as Miller columns: the pane's folder (or result list) as column 0, one column for
// each folder of BrowserState::columnTrail to its right, and after the last one, when exactly
// one file or package is selected in the last column, the preview column (ColumnPreview,
// max(width + 40, 260) wide). Every column is "columnWidth" wide (default 240).
//
// The view keeps nothing of its own: the trail, the focused column and the selection live in
// the pane, the listings in its DirCache; every change there redraws what it touches. A new
// trail scrolls the last column (or the preview) to the right edge. The arrows come through
// the window's key handler (handleColumnArrowKey); Copy, Cut, Paste and Return are answered
// here. Main thread; the state outlives the view.
class ColumnBrowserView : public QScrollArea
{
    Q_OBJECT

public:
    explicit ColumnBrowserView(BrowserState &state, QWidget *parent = nullptr);

    BrowserState &state() const { return m_state; }
    int columnWidth() const { return m_width; }
    const QList<QPointer<BrowserColumn>> &columns() const { return m_columns; }
    ColumnPreview *preview() const { return m_preview; }

    // The item the preview column shows: the one selected item when it lies in the last
    // column, is focused there, and is not a folder; else none.
    static std::optional<FileItem> previewItem(BrowserState &state);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void syncColumns();
    void syncPreview();
    void refreshAll();
    void scrollToEnd();

    BrowserState &m_state;
    int m_width = 240;
    QWidget *m_strip = nullptr;
    QHBoxLayout *m_row = nullptr;
    QList<QPointer<BrowserColumn>> m_columns;
    QList<QPointer<QWidget>> m_dividers;
    ColumnPreview *m_preview = nullptr;
};
