#pragma once

#include <QTreeView>

class ArrangedItemsModel;
class BrowserState;

// The pane's items as a plain table: Name (with icon), Date Modified, Size, Kind, in the
// pane's order. The selection is the pane's: a click, Shift or Ctrl selects and the pane's
// `selection` follows; a change of the pane's selection shows here. A double-click, Return
// or Enter opens the selection. `tree` is kept for the indented tree rows.
//
// Rows come from ArrangedItemsModel, so a quiet reload moves only the rows that changed.
// Uniform row heights: 100,000 rows cost no layout. Main thread; the state outlives it.
class FileListView : public QTreeView
{
    Q_OBJECT

public:
    FileListView(BrowserState &state, bool tree, QWidget *parent = nullptr);

    bool isTree() const { return m_tree; }
    ArrangedItemsModel *itemsModel() const { return m_model; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void selectionFromView();
    // `reveal` scrolls to the first selected row.
    void selectionFromState(bool reveal);

    BrowserState &m_state;
    bool m_tree = false;
    ArrangedItemsModel *m_model = nullptr;
    bool m_syncing = false;
};
