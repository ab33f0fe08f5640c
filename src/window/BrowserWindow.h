#pragma once

#include "shell/BrowserWindowRequest.h"
#include "browser/PaneServices.h"

#include <QMainWindow>

#include <functional>

class BrowserState;
class BrowserTab;
class QAction;
class QStackedWidget;
class QTabBar;

// A top-level browser window: a tab bar (hidden while there is one tab) over the current
// BrowserTab. Each tab is a whole browser with its own state; the window only groups them,
// shows the current tab's title as "title — subtitle" and carries the tab keys:
// Ctrl+T new tab (the current pane's folder, else the home folder), Ctrl+W close tab (the
// last one closes the window), Ctrl+Tab / Ctrl+Shift+Tab (and Ctrl+PgDown / Ctrl+PgUp) next
// and previous tab. The menu bar is installed by the application, which reuses the window's
// actions so each key has one owner.
//
// The keyboard visits the window area by area (FocusOrder): the tab bar, then the current
// tab's areas (BrowserTab::focusAreas). Tab and Shift+Tab keep that order; Ctrl+F6 and
// Ctrl+Shift+F6 jump to the next and previous area.
//
// Closing the window closes its tabs; the window deletes itself when closed. Main thread.
class BrowserWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr QSize defaultSize{1180, 720};

    // `services` is what every tab's main pane is made from; null fields come from the
    // process (tests hand in their own).
    explicit BrowserWindow(BrowserServices services = BrowserServices::shared(), QWidget *parent = nullptr);
    ~BrowserWindow() override;

    // Appends a tab for the request and makes it current unless `makeCurrent` is false.
    BrowserTab *openTab(const BrowserWindowRequest &request, bool makeCurrent = true);
    // The folder a new tab opens on: the active pane's folder, else the home folder.
    QString newTabFolder() const;
    void newTab();
    // Closes the tab at `index`; closing the last tab closes the window.
    void closeTab(int index);
    void closeCurrentTab();
    void nextTab();
    void previousTab();
    // Gives the keyboard to the first widget of the next (previous) area.
    void nextArea();
    void previousArea();
    // The tab bar, then the current tab's areas.
    QList<QWidget *> focusAreas() const;

    int tabCount() const;
    BrowserTab *tab(int index) const;
    BrowserTab *currentTab() const;
    int currentIndex() const;
    void setCurrentIndex(int index);
    QList<BrowserTab *> tabs() const;
    // The pane the menu bar's commands act on: the current tab's active pane; none without tabs.
    BrowserState *focusedState() const;
    QTabBar *tabBar() const { return m_tabBar; }

    QAction *newTabAction() const { return m_newTab; }
    QAction *closeTabAction() const { return m_closeTab; }
    QAction *nextTabAction() const { return m_nextTab; }
    QAction *previousTabAction() const { return m_previousTab; }
    QAction *nextAreaAction() const { return m_nextArea; }
    QAction *previousAreaAction() const { return m_previousArea; }

Q_SIGNALS:
    // A tab was opened, closed, moved or made current, or a tab's folder changed: what the
    // saved session holds.
    void tabsChanged();
    void currentTabChanged(BrowserTab *tab);
    // focusedState() may be another pane now (another tab, or the other pane of the tab).
    void focusedStateChanged();
    // The window is closing; its tabs are still there.
    void closing(BrowserWindow *window);

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void updateCaption();
    void updateTabText(BrowserTab *tab);
    void currentChanged(int index);
    void noteKey();
    int indexOf(const BrowserTab *tab) const;

    BrowserServices m_services;
    QTabBar *m_tabBar = nullptr;
    QStackedWidget *m_stack = nullptr;
    QAction *m_newTab = nullptr;
    QAction *m_closeTab = nullptr;
    QAction *m_nextTab = nullptr;
    QAction *m_previousTab = nullptr;
    QAction *m_nextArea = nullptr;
    QAction *m_previousArea = nullptr;
    bool m_closing = false;
};
