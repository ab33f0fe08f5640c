#pragma once

#include "views/ListColumns.h"

#include <QCache>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QSet>
#include <QTreeView>

#include <optional>

class ArrangedItemsModel;
class BrowserState;
class FileListDelegate;
class QVariantAnimation;
class RenameField;

// One pane as a sortable, multi-selection table: the list mode (the pane's arranged items,
// one section under a header row per group when the pane groups) and the tree mode (the
// pane's tree rows, indented, folders with a disclosure chevron). Seven columns (ListColumns)
// that the person shows, hides (the header's menu), moves and resizes; the arrangement is
// stored under "listColumns" on every change and shared by list and tree.
//
// Everything goes through the pane: the selection is BrowserState::selection (rows are
// named by path, so it survives reloads and re-sorts), a header click writes a new
// `sortOrder`, a double-click opens, Ctrl+C, Ctrl+X and Ctrl+V copy, cut and paste through
// the pane, drops go to BrowserState::drop, and inline rename follows `renaming`.
//
// Rows come from ArrangedItemsModel, which never resets: a quiet reload, a re-sort or a
// filter keystroke keeps the scroll position and the selection. Rows are painted
// (FileListDelegate); only visible rows are painted, and only they ask for thumbnails,
// which IconCache makes off the main thread. Uniform row heights: 100,000 rows cost no
// layout. The table's identity (tableIdentity) changing scrolls it back to the top, as a
// new table would be. Main thread; the state outlives the view.
class FileListView : public QTreeView
{
    Q_OBJECT

public:
    FileListView(BrowserState &state, bool tree, QWidget *parent = nullptr);
    ~FileListView() override;

    BrowserState &state() const { return m_state; }
    bool isTree() const { return m_tree; }
    ArrangedItemsModel *itemsModel() const { return m_model; }
    const ColumnCustomization &columns() const { return m_columns; }
    // Shows or hides a column as the header's menu does ("Name" always stays) and stores it.
    void setColumnVisible(int column, bool visible);
    // Whether the Name cells have the storage trail: in a result list.
    bool showsPath() const;

    // "flat" in the tree or without groups, else the group titles joined with "|".
    static QString tableIdentity(const BrowserState &state, bool tree);

    // The open rename field; none while nothing is renamed here.
    RenameField *renameField() const;

    // The primary action on `row` (a double-click) with the keys held: a folder in the tree
    // with Alt opens or closes in place; one shown item opens; otherwise the selection opens.
    void activate(int row, Qt::KeyboardModifiers modifiers);
    // Where a drop at `point` (viewport coordinates) goes: a folder row's folder; the folder
    // that holds a file's row; the shown folder on empty space; none (declined) on empty
    // space of a result list.
    std::optional<QString> dropDestination(const QPoint &point) const;
    // The items the item menu is for after a right-click at `point`: the whole selection on
    // a selected row, that row alone on another (the menu then selects it), nothing on empty
    // space (the background menu).
    QStringList contextPaths(const QPoint &point) const;

    // For painting (FileListDelegate): the loaded thumbnail of a row's item, asking for one
    // when none is there yet; whether its name is dimmed; the chevron's angle.
    std::optional<QPixmap> thumbnail(const FileItem &item);
    bool isDimmed(const FileItem &item) const;
    double chevronAngle(const QString &path) const;
    int depthOf(const QString &path) const;
    int dropRow() const { return m_dropRow; }
    // The Name cell without the tree indent.
    QRect nameContentRect(const QRect &cell, const FileItem &item) const;

    // Type-ahead always matches names, whichever cell holds the cursor.
    void keyboardSearch(const QString &search) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void selectionFromView();
    // `reveal` scrolls to the first selected row.
    void selectionFromState(bool reveal);
    void applyColumns();
    // The order and visibility from the header, and the width of `resized` (the column the
    // person dragged; the others are shown fitted and keep their stored widths).
    void columnsFromHeader(int resized = -1);
    // Shows the columns at the widths that fit the view (ColumnCustomization::fittedWidths).
    void fitColumns();
    void storeColumnsSoon();
    void revealGroupColumn();
    void headerClicked(int column);
    void updateSortIndicator();
    void updateIdentity();
    void updateSpans();
    void syncRenameEditor();
    void expandedChanged();
    void showHeaderMenu(const QPoint &pos);
    void updateRowHeight();
    bool acceptDrag(QDropEvent *event);

    BrowserState &m_state;
    bool m_tree = false;
    ArrangedItemsModel *m_model = nullptr;
    FileListDelegate *m_delegate = nullptr;
    ColumnCustomization m_columns;
    bool m_applyingColumns = false;
    QTimer *m_storeColumns = nullptr;
    QString m_identity;
    bool m_syncing = false;
    bool m_modelUpdating = false;
    QPersistentModelIndex m_editorIndex;
    QCache<QString, QPixmap> m_thumbnails; // path -> thumbnail at the cell's size
    QSet<QString> m_thumbnailAsked;
    QSet<QString> m_expanded; // what the chevrons show
    QString m_turningPath;    // the chevron that turns now
    QVariantAnimation *m_turn = nullptr;
    int m_dropRow = -1;
};
