#pragma once

#include <QPointer>
#include <QWidget>

class BrowserState;
class PaneColumn;
class PaneModel;
class PreviewBridge;
class QButtonGroup;
class QMenu;
class QToolButton;

// The second pane's header, 30 px high: Back, Enclosing Folder, the location menu (the
// folder's icon and name, or a result list's title; the quick locations inside), the view
// mode picker and Close. While its pane is the active one it is tinted with the accent
// colour and has a 2 px accent line along its top. A click on it outside its controls makes
// its pane the active one. Main thread; the state and the pane model outlive it.
class SecondPaneHeader : public QWidget
{
    Q_OBJECT

public:
    SecondPaneHeader(BrowserState &state, PaneModel &panes, QWidget *parent = nullptr);

    static constexpr int headerHeight = 30;

    QToolButton *backButton() const { return m_back; }
    QToolButton *upButton() const { return m_up; }
    QToolButton *locationButton() const { return m_location; }
    QToolButton *viewButton(int index) const;
    QToolButton *closeButton() const { return m_close; }
    // The quick locations' menu as a click on the location button builds it: at once, with
    // the places the last listing gave (the home folder alone before the first answer); a
    // fresh listing is asked of a worker and replaces them when it comes, unless the menu
    // has been opened again since (that opening's own listing follows). One listing at a
    // time: a hung share holds one worker, however often the menu is opened.
    QMenu *buildLocationMenu();

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    struct QuickLocation
    {
        QString path;
        QString name; // its display name, looked up on the worker
    };

    void updateButtons();
    void updateLocation();
    void askQuickLocations();
    void fillLocationMenu();

    BrowserState &m_state;
    PaneModel &m_panes;
    QToolButton *m_back = nullptr;
    QToolButton *m_up = nullptr;
    QToolButton *m_location = nullptr;
    QButtonGroup *m_views = nullptr;
    QToolButton *m_close = nullptr;
    QMenu *m_menu = nullptr;
    QList<QuickLocation> m_quickLocations; // the last answer; the home folder before the first
    int m_menuOpenings = 0; // the generation of the menu's newest opening
    int m_listing = 0;      // the opening whose listing is on its way, 0 for none
};

// The second pane of dual-pane mode, beside the main PaneColumn (at least 300 px wide): its
// header, a divider, and a PaneColumn of its own (storage filter bar, content, status bar).
// It follows the tab's PaneModel: built for the second state when one appears, torn down and
// hidden when it goes (its preview, if the panel shows one, closes with it). A selection made
// in it makes it the active pane; Close turns dual-pane mode off through the main pane's
// `dualPane`. Main thread; made by BrowserTab, which it asks to follow `dualPane`.
class SecondPane : public QWidget
{
    Q_OBJECT

public:
    // `main`: the tab's own pane, whose `dualPane` the pane follows; `panes`: the tab's panes.
    SecondPane(BrowserState &main, PaneModel &panes, QWidget *parent = nullptr);

    static constexpr int minimumWidth = 300;

    // The parts while a second pane shows; null otherwise.
    SecondPaneHeader *header() const { return m_header; }
    PaneColumn *column() const { return m_column; }

private:
    void rebuild();

    BrowserState &m_main;
    PaneModel &m_panes;
    QPointer<BrowserState> m_shown;
    QWidget *m_body = nullptr; // the header, the divider and the column
    SecondPaneHeader *m_header = nullptr;
    PaneColumn *m_column = nullptr;
};
