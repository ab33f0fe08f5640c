#pragma once

#include <QWidget>

class BrowserTab;
class QLineEdit;
class QToolButton;
class TransfersButton;

// The tab's toolbar, acting on the main pane: Back, Forward and Enclosing Folder on the
// leading edge; on the trailing edge the transfers button and the search field ("Filter,
// search or ask anything"), which filters the pane as it is typed. A first form: the toolbar
// with its menus and the search field's suggestions, answers and submission replace this
// class. Main thread; made by BrowserTab with the tab it serves.
class WindowToolbar : public QWidget
{
    Q_OBJECT

public:
    explicit WindowToolbar(BrowserTab &tab, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }

private:
    void updateButtons();

    BrowserTab &m_tab;
    QToolButton *m_back = nullptr;
    QToolButton *m_forward = nullptr;
    QToolButton *m_up = nullptr;
    TransfersButton *m_transfers = nullptr;
    QLineEdit *m_search = nullptr;
};
