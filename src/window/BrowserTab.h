#pragma once

#include "shell/BrowserWindowRequest.h"
#include "browser/PaneServices.h"

#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class BrowserSheets;
class CommandPaletteView;
class BrowserState;
class PaneColumn;
class PaneModel;
class PreviewBridge;
class QSplitter;
class SearchSuggestionList;
class SecondPane;
class SidePanelView;
class SidebarView;
class WindowKeyHandler;
class WindowToolbar;

// One browser: what a window of its own would be on a desktop without tabs. It owns its main
// pane's BrowserState and its PaneModel, keeps its title in step with the main pane, answers
// the application's notifications addressed to it, and lays out its parts:
//
//   ┌ WindowToolbar ─────────────────────────────────────────────────┐
//   │ SidebarView │ PaneColumn (main) │ SecondPane │ SidePanelView    │
//   └────────────────────────────────────────────────────────────────┘
//
// Each part is one class in one file, made here with (*this) or the state it shows, and owns
// everything inside it; replacing a part means replacing that class, nothing else:
// - WindowToolbar (window/WindowToolbar): navigation, search field, transfers button.
// - SidebarView (views/SidebarView): given the main state.
// - PaneColumn (window/PaneColumn): storage filter bar, ContentArea, status bar with PathBar.
// - SecondPane (window/SecondPane): shown while the PaneModel has a second state.
// - SidePanelView (assistant/SidePanelView): given the main state; shown while its
//   `showSidePanel` is true.
// - WindowKeyHandler, BrowserSheets, PreviewBridge: parts without a place in the layout,
//   attached to the tab (keys, sheets and alerts, the preview panel).
// The column widths are kept in the settings "sidebarWidth" and "sidePanelWidth".
//
// A tab is built when it is first shown (or first asked for its state or parts): a window
// of many tabs, restored or handed over, makes only the one it shows. Until then it knows
// its id, folder and a title taken from the folder's name.
//
// Main thread only. Made by BrowserWindow::openTab; lives as long as its tab.
class BrowserTab : public QWidget
{
    Q_OBJECT

public:
    // The first folder waiting in VeltoApp's pending folders replaces the request's folder.
    explicit BrowserTab(const BrowserWindowRequest &request, BrowserServices services = BrowserServices::shared(),
                        QWidget *parent = nullptr);
    ~BrowserTab() override;

    QUuid id() const { return m_id; }
    BrowserState &state() const { return (ensureBuilt(), *m_state); }
    PaneModel &panes() const { return (ensureBuilt(), *m_panes); }
    // Whether the tab has been shown or asked for its parts (see the class comment).
    bool isBuilt() const { return m_state != nullptr; }
    // The pane the menus and keys act on: the second one while it is active.
    BrowserState &activeState() const;
    // The current tab of the active top-level window.
    bool isKey() const;

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    // The folder the main pane showed last (the home folder when it never showed one); what
    // the tab reopens on at the next launch.
    QString folder() const { return m_folder; }
    BrowserWindowRequest request() const { return {m_id, m_folder}; }

    // What the window holding the tab does for it: opens another tab beside it (the new tab,
    // or none), and tells whether the tab is the one it shows.
    struct Host
    {
        std::function<BrowserTab *(const BrowserWindowRequest &request)> openTab;
        std::function<bool()> isCurrent;
    };
    // Called by the top-level window when the tab joins it: registers the tab with the
    // application and records it as the key tab when it is key or none is recorded yet.
    void attach(QWidget *window, Host host);
    // Opens `folder` in the main pane with `items` selected (the first one as the load's
    // selection, then all of them once the listing is in).
    void showItems(const QString &folder, const QStringList &items);

    // The parts, for their neighbours and tests.
    WindowToolbar *toolbar() const { return (ensureBuilt(), m_toolbar); }
    SearchSuggestionList *suggestionList() const { return (ensureBuilt(), m_suggestionList); }
    SidebarView *sidebar() const { return (ensureBuilt(), m_sidebar); }
    PaneColumn *paneColumn() const { return (ensureBuilt(), m_paneColumn); }
    SecondPane *secondPane() const { return (ensureBuilt(), m_secondPane); }
    SidePanelView *sidePanel() const { return (ensureBuilt(), m_sidePanel); }
    BrowserSheets *sheets() const { return (ensureBuilt(), m_sheets); }
    // The command palette while the main pane's `showPalette` is up and the part is installed.
    CommandPaletteView *palette() const;
    QSplitter *splitter() const { return (ensureBuilt(), m_splitter); }
    // The main areas in the order the keyboard visits them (FocusOrder): the toolbar, the
    // sidebar, the main pane's view, the rest of the main pane (its bars, the path bar among
    // them), the second pane's view and the rest of it, the side panel.
    QList<QWidget *> focusAreas() const;
    // Gives the keyboard to the view of `pane` (the main pane or the second one).
    void focusPane(const BrowserState *pane);

    // What stages the snapshot harness's scenario ("veltoDebug") on a tab's main pane once the
    // tab is built; the program installs the developer scenario driver, and without one the
    // entries are ignored. Main thread.
    using ScenarioRunner = std::function<void(BrowserState &state, QWidget &tab, const QVariantMap &entries)>;
    static void setScenarioRunner(ScenarioRunner runner);

    static constexpr int sidebarMin = 170, sidebarIdeal = 210, sidebarMax = 320;
    static constexpr int sidePanelMin = 280, sidePanelIdeal = 340, sidePanelMax = 520;
    static constexpr int mainPaneMin = 320;

Q_SIGNALS:
    // The title or the subtitle changed.
    void titleChanged();
    // The folder to reopen changed.
    void folderChanged();
    // The pane that is active changed (the second pane was activated or left).
    void activeStateChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ensureBuilt() const;
    void build();
    void updateTitle();
    void updateFolder();
    void updateSidePanel();
    void updatePalette();
    void storeColumnWidths();
    void takePendingSelection();

    void handleOpenFolder(const QString &folder, QObject *window, const QString &select);
    void handleNewTab(const QString &folder, QObject *window);
    void handlePreview(const QString &path);

    QUuid m_id;
    BrowserServices m_services;      // until built
    BrowserState *m_state = nullptr; // child; null until built
    PaneModel *m_panes = nullptr;    // child
    QPointer<QWidget> m_window;
    Host m_host;
    QString m_title;
    QString m_subtitle;
    QString m_folder;
    bool m_appeared = false;
    std::optional<QVariantMap> m_pendingScenario; // the harness's scenario, staged once built
    QPointer<CommandPaletteView> m_palette;
    QPointer<QWidget> m_focusBeforePalette;

    WindowToolbar *m_toolbar = nullptr;
    SearchSuggestionList *m_suggestionList = nullptr;
    QSplitter *m_splitter = nullptr;
    SidebarView *m_sidebar = nullptr;
    QSplitter *m_paneArea = nullptr;
    PaneColumn *m_paneColumn = nullptr;
    SecondPane *m_secondPane = nullptr;
    SidePanelView *m_sidePanel = nullptr;
    WindowKeyHandler *m_keys = nullptr;
    BrowserSheets *m_sheets = nullptr;
    PreviewBridge *m_preview = nullptr;
};
