#pragma once

#include <QToolButton>

class BrowserState;
class QAction;

// The toolbar's "AI" pull-down: the command palette, the assistant, the ready-made requests
// to the pane's chat agent (organize or clean up the folder; rename, tag or explain the
// selection) and the duplicate finder. Each request first shows the assistant in the side
// panel, then sends its fixed text (ai/ActionPrompts); the agent ignores it while it is
// answering. The folder entries are off for a result list, the selection entries while
// nothing is selected, both while the pane shows an ssh folder; the palette and the duplicate finder only while their features are
// installed (Features). Nothing here changes files. Main thread; the state outlives it.
class AIActionsMenu : public QToolButton
{
    Q_OBJECT

public:
    explicit AIActionsMenu(BrowserState &state, QWidget *parent = nullptr);

    // The entries by title, for tests and the toolbar's neighbours.
    QAction *action(const QString &title) const;

private:
    void updateEnabled();

    BrowserState &m_state;
    QList<QAction *> m_folderActions;
    QList<QAction *> m_selectionActions;
    QAction *m_palette = nullptr;
    QAction *m_duplicates = nullptr;
};
