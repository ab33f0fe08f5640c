#pragma once

#include <QObject>
#include <QPointer>

class BrowserState;
class PaneModel;
class QKeyEvent;
class QWidget;

// The tab's keyboard commands that the file views do not give themselves, read from the
// one table in app/KeyBindings: open (Return, Enter, Ctrl+Down), rename (F2), preview
// (Space), Move to Trash (Delete, Ctrl+Backspace), copy and move to the other pane (F5, F6),
// switch panes (Tab), and the arrows of the tree and the columns. Back, Forward and
// Enclosing Folder (Alt+Left, Alt+Right, Alt+Up) are the menu bar's.
//
// One event filter on the application per tab, so it sees a key before the focused widget
// does. A key passes untouched when: the tab's state is gone; the key is not meant for a
// widget inside this tab (another tab, window or dialog); a text field has the keyboard; a
// web page has it; a button or a path crumb has it (reached with Tab, it takes its own keys); the main pane shows mail; a modal dialog (a sheet) is up; the command
// palette is open; or the key pane browses a remote host (only Tab, with a second pane, is
// still handled there). Commands act on the key pane: the second pane while it is active.
//
// Caps Lock, Num Lock and the layout group never change what a key does
// (KeyBindings::significantModifiers). Main thread; made by BrowserTab, a child of it.
class WindowKeyHandler : public QObject
{
    Q_OBJECT

public:
    // `main`: the tab's own pane; `panes`: its second pane; `tab`: the widget whose keys it
    // handles.
    WindowKeyHandler(BrowserState &main, PaneModel &panes, QWidget &tab);
    ~WindowKeyHandler() override;

    // F5 and F6: hands the key pane's selection to the other pane's folder (a move within
    // one volume is an undoable file operation, anything else a transfer). Beeps when there
    // is no second pane, when either pane browses a remote host, when the target shows a
    // result list, or when nothing is selected.
    void sendSelectionToOtherPane(bool move);

    // Whether the widget takes typed text, so that keys belong to it (line edits, text
    // views, spin boxes, editable combo boxes).
    static bool isTextInput(const QWidget *widget);
    // Whether the widget is a web page or lies inside one.
    static bool isInWebView(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Whether the key press goes to the tab: the guards above, in order.
    bool isForThisTab(QObject *receiver) const;
    // `receiver` is the widget that has the keyboard.
    bool passesGuards(const QWidget *receiver, const QKeyEvent &event) const;
    // Runs the key's command; false when the key is passed on.
    bool handleKey(const QKeyEvent &event);
    BrowserState &keyPane() const;

    QWidget &m_tab;
    PaneModel &m_panes;
    QPointer<BrowserState> m_main;
};
