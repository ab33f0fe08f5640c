#pragma once

#include <QPointer>
#include <QWidget>

class BrowserState;
class QFormLayout;
class QLabel;

// The window's side panel (right-hand column, shown while the main pane's `showSidePanel`
// is true). For now the Info tab's plain facts: the one selected item's name, kind, size,
// modification date and folder, else what the pane shows and its status. The side panel
// with its Info and Assistant tabs replaces this class. Main thread; the state outlives it.
class SidePanelView : public QWidget
{
    Q_OBJECT

public:
    explicit SidePanelView(BrowserState *state, QWidget *parent = nullptr);

    QString heading() const;

private:
    void refresh();

    QPointer<BrowserState> m_state;
    QLabel *m_heading = nullptr;
    QLabel *m_kind = nullptr;
    QLabel *m_size = nullptr;
    QLabel *m_modified = nullptr;
    QLabel *m_where = nullptr;
    QFormLayout *m_facts = nullptr;
};
