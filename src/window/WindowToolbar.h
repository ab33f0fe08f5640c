#pragma once

#include "browser/Location.h"

#include <QIcon>
#include <QWidget>

class AIActionsMenu;
class BrowserState;
class PaneModel;
class QButtonGroup;
class QLineEdit;
class QTimer;
class QToolButton;
class SortGroupButton;
class TransfersButton;

// The tab's toolbar. Every item acts on the main pane, also while the second pane is the
// active one. Leading edge: Back, Forward, Enclosing Folder. Trailing edge: the view picker
// (list, tree, columns, icons), New Folder (off for a result list and an ssh folder), the AI
// actions menu, the transfers button, the dual-pane switch (checked while two panes show; it
// also writes the setting "dualPane"), the side-panel switch (nothing stored), and the search
// field.
//
// The search field is the pane's `filter`, both ways: typing filters the pane. Return routes
// the text to a search or a question (window/SearchSubmission). 0.3 s after the text last
// changed, the pane is asked for a live local answer with the text as it is then; once more
// when the toolbar is made. Main thread; made by BrowserTab with the panes it serves.
class WindowToolbar : public QWidget
{
    Q_OBJECT

public:
    // `main`: the tab's own pane; `panes`: its second pane.
    WindowToolbar(BrowserState &main, PaneModel &panes, QWidget *parent = nullptr);

    static constexpr int liveAnswerDelayMs = 300;

    QLineEdit *searchField() const { return m_search; }
    QToolButton *backButton() const { return m_back; }
    QToolButton *forwardButton() const { return m_forward; }
    QToolButton *upButton() const { return m_up; }
    QToolButton *newFolderButton() const { return m_newFolder; }
    QToolButton *dualPaneButton() const { return m_dualPane; }
    QToolButton *sidePanelButton() const { return m_sidePanel; }
    // The picker's button for a view mode, in the order of the modes.
    QToolButton *viewButton(int index) const;
    AIActionsMenu *aiMenu() const { return m_ai; }
    SortGroupButton *sortGroupButton() const { return m_sortGroup; }

    // The picker's icon for a view mode (the second pane's picker shows the same).
    static QIcon viewModeIcon(ViewMode mode);

    // The buttons' actions.
    void toggleDualPane();
    void toggleSidePanel();

private:
    void updateButtons();
    void updateViewPicker();

    BrowserState &m_main;
    PaneModel &m_panes;
    QToolButton *m_back = nullptr;
    QToolButton *m_forward = nullptr;
    QToolButton *m_up = nullptr;
    QButtonGroup *m_views = nullptr;
    QToolButton *m_newFolder = nullptr;
    AIActionsMenu *m_ai = nullptr;
    SortGroupButton *m_sortGroup = nullptr;
    TransfersButton *m_transfers = nullptr;
    QToolButton *m_dualPane = nullptr;
    QToolButton *m_sidePanel = nullptr;
    QLineEdit *m_search = nullptr;
    QTimer *m_liveAnswer = nullptr;
};
