#pragma once

#include "search/PaletteCommands.h"

#include <QPointer>
#include <QWidget>

class BrowserState;
class CommandPalette;
class PaletteListView;
class QLineEdit;

// The command palette over a browser tab: a full-size backdrop with the panel at its top (a
// search field, the rows under their section headings, a footer of key hints). The tab
// makes one each time the pane's `showPalette` rises and deletes it when it falls.
//
// The search field keeps the keyboard while the palette is open: Up and Down move the
// highlight, Return runs the highlighted row, Tab asks the assistant, Escape closes, and
// every other key that a window shortcut would take goes to the field instead (only the
// palette's own key passes, so it closes the palette again). Closing by any path lowers
// `showPalette`: Escape, a click on the backdrop, running a row, the field losing the
// keyboard (the window deactivated, a menu opened), so the window's keys come back.
//
// Main thread; a child of the tab, which outlives it.
class CommandPaletteView : public QWidget
{
    Q_OBJECT

public:
    CommandPaletteView(BrowserState &state, PaletteHooks hooks, QWidget &tab);
    ~CommandPaletteView() override;

    CommandPalette &palette() const { return *m_palette; }
    QLineEdit *field() const { return m_field; }
    QWidget *panel() const { return m_panel; }
    // The list's geometry of the row of the item at `index`, in the view's coordinates
    // (for tests).
    QRect rowRect(int index) const;

    static constexpr int panelWidth = 560;
    static constexpr int topSpace = 60;
    static constexpr int listMaxHeight = 360;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool handleFieldKey(QKeyEvent *event);
    void layoutPanel();

    QWidget &m_tab;
    QPointer<BrowserState> m_state;
    CommandPalette *m_palette = nullptr;
    QWidget *m_panel = nullptr;
    QLineEdit *m_field = nullptr;
    PaletteListView *m_list = nullptr;
    bool m_hadFocus = false;
};
