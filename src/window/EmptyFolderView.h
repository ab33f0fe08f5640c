#pragma once

#include "widgets/ContentUnavailableView.h"

class BrowserState;
class QMimeData;

// The empty state of a pane: "Empty" with a folder symbol while no filter is typed, "No
// matches" with a magnifying glass otherwise. The whole area takes focus on a click so that
// Ctrl+V pastes into the pane's target folder, and it takes file drops: into a folder the
// drop moves within one volume and copies across volumes or with Ctrl held; a result list
// declines drops. Main thread; the state outlives the view.
class EmptyFolderView : public ContentUnavailableView
{
    Q_OBJECT

public:
    explicit EmptyFolderView(BrowserState &state, QWidget *parent = nullptr);

    // Shows the title and symbol for the state's filter.
    void refresh();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool acceptsDrop(const QMimeData *data) const;

    BrowserState &m_state;
};
