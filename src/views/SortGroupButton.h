#pragma once

#include <QToolButton>

class BrowserState;

// The toolbar's "Sort and Group" button: its menu is SortGroupItems for the pane, made anew
// each time it opens; its tooltip says the current order ("Sort by name, a to z") and its
// icon changes while the pane groups. Main thread; the state outlives it.
class SortGroupButton : public QToolButton
{
    Q_OBJECT

public:
    explicit SortGroupButton(BrowserState &state, QWidget *parent = nullptr);

private:
    void update();

    BrowserState &m_state;
};
