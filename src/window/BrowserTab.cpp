/*
 * Runs one browser tab that is built late: the constructor settles only a folder and a title and
 * listens to the application, and build() makes the pane states, widgets and helpers when
 * something first needs them, such as the tab being shown. Public calls that need those go through
 * ensureBuilt(), while handlers that should not force a build test m_state instead. Once built,
 * the main pane's signals drive the title, folder, side panel and palette. attach() supplies the
 * window and the host functions, before or after building. Application-wide requests reach each
 * tab, and the handlers decide whether this one is meant.
 */
#include "window/BrowserTab.h"

#include "search/CommandPaletteView.h"
#include "search/SearchSuggestionList.h"
#include "core/VolumeCache.h"
#include "shell/Features.h"
#include "shell/ContextMenuHooks.h"

#include "shell/VeltoApp.h"
#include "assistant/SidePanelView.h"
#include "browser/BrowserState.h"
#include "core/DebugTrace.h"
#include "platform/MountWatcher.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "views/SidebarView.h"
#include "window/BrowserSheets.h"
#include "window/ContentArea.h"
#include "window/PaneColumn.h"
#include "browser/PaneModel.h"
#include "window/PreviewBridge.h"
#include "window/SearchSubmission.h"
#include "window/SecondPane.h"
#include "window/WindowKeyHandler.h"
#include "browser/WindowTitles.h"
#include "window/WindowToolbar.h"

#include <QApplication>
#include <QGuiApplication>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// build() reads the widths under these keys and storeColumnWidths() writes them, so a new tab
// starts with the widths last stored in the same settings.
const QString sidebarWidthKey = QStringLiteral("sidebarWidth");
const QString sidePanelWidthKey = QStringLiteral("sidePanelWidth");

Settings &settingsOf(const BrowserState &state)
{
    return state.services().settings ? *state.services().settings : Settings::shared();
}

BrowserTab::ScenarioRunner &scenarioRunner()
{
    // Made on first use and returned by reference, so it is ready whenever it is called and
    // setScenarioRunner() can assign through it. One runner serves all tabs.
    static BrowserTab::ScenarioRunner runner;
    return runner;
}

void runScenario(BrowserState &state, QWidget &tab, const QVariantMap &entries)
{
    if (scenarioRunner())
        scenarioRunner()(state, tab, entries);
}

} // namespace

void BrowserTab::setScenarioRunner(ScenarioRunner runner)
{
    scenarioRunner() = std::move(runner);
}

BrowserTab::BrowserTab(const BrowserWindowRequest &request, BrowserServices services, QWidget *parent)
    : QWidget(parent)
    , m_id(request.id)
    , m_services(std::move(services))
{
    VeltoApp &app = VeltoApp::shared();
    // A folder waiting in the application wins over the one in the request. If it is present but
    // empty, the home folder is used, not the request's.
    QString folder = app.takePendingFolder().value_or(request.folder);
    if (folder.isEmpty())
        folder = Paths::homeFolder();
    m_folder = standardizedPath(folder);
    // Named after its folder until built; nothing here reads the disk.
    m_title = m_folder == QLatin1String("/") ? m_folder : itemName(m_folder);
    m_subtitle = Paths::abbreviatedWithTilde(m_folder);

    connect(&app, &VeltoApp::veltoOpenFolder, this, &BrowserTab::handleOpenFolder);
    connect(&app, &VeltoApp::veltoNewTab, this, &BrowserTab::handleNewTab);
    connect(&app, &VeltoApp::veltoPreview, this, &BrowserTab::handlePreview);
    // Every tab stages the snapshot harness's scenario, each on its own main pane; a tab not
    // built yet keeps it until it is, so the scenario does not build every hidden tab at once.
    connect(&app, &VeltoApp::veltoDebug, this, [this](const QVariantMap &entries) {
        // Only the latest scenario is kept: a second one arriving before the tab is built replaces
        // the first.
        if (!m_state) {
            m_pendingScenario = entries;
            return;
        }
        runScenario(*m_state, *this, entries);
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Another program may have replaced the clipboard: cut marks that no longer hold go.
        if (state == Qt::ApplicationActive && m_state)
            m_state->refreshCutState();
    });
}

void BrowserTab::ensureBuilt() const
{
    // Lets const getters build on demand. build() sets m_state almost at once, so a nested call
    // does not build twice, but it may run while later members are still unset.
    if (!m_state)
        const_cast<BrowserTab *>(this)->build();
}

void BrowserTab::build()
{
    // Kept for the comparison at the end, since the state may settle on another folder than the
    // one asked for.
    const QString asked = m_folder;
    // The services are moved away here; from now on they are read through m_state.
    m_state = new BrowserState(asked, std::move(m_services), this);
    m_panes = new PaneModel(this);
    m_folder = m_state->location().folderPath();

    m_toolbar = new WindowToolbar(*m_state, *m_panes);
    m_sidebar = new SidebarView(m_state);
    m_paneColumn = new PaneColumn(*m_state, *m_panes, PaneColumn::Role::main);
    m_secondPane = new SecondPane(*m_state, *m_panes);
    m_sidePanel = new SidePanelView(m_state);
    connect(m_sidePanel, &SidePanelView::leaveRequested, this, [this] { m_paneColumn->contentArea()->focusContent(); });

    // The host is looked up when the function is called, not now, so a tab built before attach()
    // works once it has one. Without a host the result is null.
    m_sidebar->openNewTab = [this](const QString &folder) -> BrowserState * {
        BrowserTab *tab = m_host.openTab ? m_host.openTab(BrowserWindowRequest::forFolder(folder)) : nullptr;
        return tab ? &tab->state() : nullptr;
    };
    m_sidebar->setMinimumWidth(sidebarMin);
    m_sidebar->setMaximumWidth(sidebarMax);
    m_paneColumn->setMinimumWidth(mainPaneMin);
    m_sidePanel->setMinimumWidth(sidePanelMin);
    m_sidePanel->setMaximumWidth(sidePanelMax);

    m_paneArea = new QSplitter(Qt::Horizontal);
    // Dragging a handle stops at a column's minimum width instead of folding the column away.
    m_paneArea->setChildrenCollapsible(false);
    m_paneArea->addWidget(m_paneColumn);
    m_paneArea->addWidget(m_secondPane);

    m_splitter = new QSplitter(Qt::Horizontal);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(m_sidebar);
    m_splitter->addWidget(m_paneArea);
    m_splitter->addWidget(m_sidePanel);
    // Only the middle, which holds the panes, takes up the change when the window is resized; the
    // side columns keep their widths.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setStretchFactor(2, 0);
    const Settings &settings = settingsOf(*m_state);
    // A stored width outside the limits is pulled back to the nearest one. Clamping is done in 64
    // bits, before the cast, so a huge stored number cannot wrap round in an int.
    const int sidebarWidth = int(std::clamp<qint64>(settings.intValue(sidebarWidthKey, sidebarIdeal), sidebarMin, sidebarMax));
    const int sidePanelWidth =
        int(std::clamp<qint64>(settings.intValue(sidePanelWidthKey, sidePanelIdeal), sidePanelMin, sidePanelMax));
    // The splitter fits these sizes to the room it really has; 10000 just claims a large share for
    // the middle.
    m_splitter->setSizes({sidebarWidth, 10000, sidePanelWidth});
    // This signal comes from moving a handle, not from resizing the window, so a small window does
    // not overwrite the stored widths.
    connect(m_splitter, &QSplitter::splitterMoved, this, &BrowserTab::storeColumnWidths);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolbar);
    layout->addWidget(m_splitter, 1);

    // The helpers come after the toolbar and columns because they are given references to them and
    // to the states.
    m_keys = new WindowKeyHandler(*m_state, *m_panes, *this);
    m_sheets = new BrowserSheets(*m_state, *m_panes, *this);
    connect(m_sheets, &BrowserSheets::closedAfterChange, this, &BrowserTab::focusPane);
    m_preview = new PreviewBridge(*m_state, *m_paneColumn);
    m_suggestionList = new SearchSuggestionList(*m_state, *m_toolbar->searchField(), *this,
                                                Insights::VolumeCache::shared(), &MountWatcher::shared());
    // A chosen row is submitted as if its text had been typed and Return pressed.
    connect(m_suggestionList, &SearchSuggestionList::chosen, this, [this](const QString &completion) {
        submitSearch(*m_state, completion);
    });

    // Any of the three can change what the tab shows. One move may raise several of them, so both
    // slots compare with the stored values before they emit.
    for (auto changed : {&BrowserState::locationChanged, &BrowserState::remoteChanged, &BrowserState::mailAccountChanged}) {
        connect(m_state, changed, this, &BrowserTab::updateTitle);
        connect(m_state, changed, this, &BrowserTab::updateFolder);
    }
    connect(m_state, &BrowserState::showSidePanelChanged, this, &BrowserTab::updateSidePanel);
    connect(m_state, &BrowserState::showPaletteChanged, this, &BrowserTab::updatePalette);
    connect(m_panes, &PaneModel::activeOtherChanged, this, &BrowserTab::activeStateChanged);
    // Selecting in the main pane makes it the active pane; clearing its selection does not.
    connect(m_state, &BrowserState::selectionChanged, this, [this] {
        if (!m_state->selection().isEmpty())
            m_panes->setActiveOther(false);
    });
    connect(m_panes, &PaneModel::otherChanged, this, &BrowserTab::activeStateChanged);

    // The state's first values came without a signal to these slots, so they are applied once by
    // hand.
    updateTitle();
    updateSidePanel();
    // Covers a tab attached before it was built; for one built first, attach() registers it.
    if (m_window)
        VeltoApp::shared().registerBrowserWindow(this, m_state, m_panes);
    // Sent only now, with all members in place, so a receiver can use the tab straight away.
    if (m_folder != asked)
        Q_EMIT folderChanged();
    // Its panes are there now for whoever follows the active one (the menu bar).
    Q_EMIT activeStateChanged();
    // The pending scenario is emptied before it runs, so it is staged once.
    if (const std::optional<QVariantMap> scenario = std::exchange(m_pendingScenario, std::nullopt))
        runScenario(*m_state, *this, *scenario);
}

BrowserTab::~BrowserTab() = default;

CommandPaletteView *BrowserTab::palette() const
{
    return m_palette;
}

void BrowserTab::updatePalette()
{
    // A fresh palette for every opening, so it starts empty; the sheets lower a flag raised
    // in a build without the palette.
    const bool shown = m_state->showPalette() && Features::has(CommandFeature::palette);
    // A palette that already matches the flag is left alone, so a repeated signal does not throw
    // away what was typed in it.
    if (shown == bool(m_palette))
        return;
    if (shown) {
        // Noted before the palette is made, as it may take the keyboard.
        m_focusBeforePalette = QApplication::focusWidget();
        PaletteHooks hooks;
        if (const auto shelf = ContextMenuHooks::shared()->addToShelf)
            hooks.addToShelf = shelf;
        m_palette = new CommandPaletteView(*m_state, std::move(hooks), *this);
        return;
    }
    // Has to be asked before hide(), which moves the focus away from a hidden widget.
    const bool hadKeyboard = m_palette->isAncestorOf(QApplication::focusWidget());
    m_palette->hide();
    // The flag may be lowered from inside the palette's own handler, so it is deleted later;
    // clearing the pointer below lets the next opening make a new one.
    m_palette->deleteLater();
    m_palette = nullptr;
    // The keyboard goes back where it was, unless a row's action moved it elsewhere.
    if (hadKeyboard && m_focusBeforePalette && m_focusBeforePalette->isVisible())
        m_focusBeforePalette->setFocus(Qt::OtherFocusReason);
}

BrowserState &BrowserTab::activeState() const
{
    ensureBuilt();
    return *m_panes->activeState(m_state);
}

bool BrowserTab::isKey() const
{
    // True only for the current tab of the active window. A tab not attached yet, or whose host
    // cannot tell, is not key.
    return m_window && m_window->isActiveWindow() && m_host.isCurrent && m_host.isCurrent();
}

void BrowserTab::attach(QWidget *window, Host host)
{
    // Attaching again to the same window keeps the old host; a new host is taken only along with a
    // new window.
    if (m_window == window)
        return;
    m_window = window;
    m_host = std::move(host);
    VeltoApp &app = VeltoApp::shared();
    // Registration needs the pane states. attach() must not build them, or opening a window would
    // build its hidden tabs too.
    if (m_state) // else once built
        app.registerBrowserWindow(this, m_state, m_panes);
    // The first tab attached is recorded even when its window is not active, so the application
    // has a last key window to turn to.
    if (isKey() || !app.lastKeyBrowserWindow())
        app.setLastKeyBrowserWindow(this);
}

void BrowserTab::showItems(const QString &folder, const QStringList &items)
{
    ensureBuilt();
    m_state->setRemote(nullptr);
    m_state->goTo(folder, items.isEmpty() ? std::nullopt : std::optional<QString>(items.first()));
    if (items.size() < 2)
        return;
    // The load selects the first item; the others join once the listing is in.
    auto once = std::make_shared<QMetaObject::Connection>();
    // Read back from the state rather than taken from the argument, so the later comparison uses
    // the same form of the path.
    const QString shown = m_state->location().folderPath();
    *once = connect(m_state, &BrowserState::loadingChanged, this, [this, once, shown, items] {
        if (m_state->loading())
            return;
        // Disconnected before the checks, so this acts on the first finished load only. If the tab
        // has moved to another folder by then, the items are dropped for good.
        QObject::disconnect(*once);
        if (m_state->location().folderPath() != shown)
            return;
        QSet<QString> selection;
        for (const QString &item : items) {
            const QString path = standardizedPath(item);
            // Items missing from the listing are skipped: of a, b and c with b gone, a and c are
            // selected. If none is listed, the present selection stays.
            if (m_state->isListed(path))
                selection.insert(path);
        }
        if (!selection.isEmpty())
            m_state->setSelection(selection);
    });
}

QList<QWidget *> BrowserTab::focusAreas() const
{
    ensureBuilt();
    // A content area stands before the column around it, so a caller taking the first area that
    // holds a widget gets the narrower one.
    QList<QWidget *> areas{m_toolbar, m_sidebar, m_paneColumn->contentArea(), m_paneColumn};
    if (PaneColumn *second = m_secondPane->column())
        areas << second->contentArea() << m_secondPane;
    areas << m_sidePanel;
    return areas;
}

void BrowserTab::focusPane(const BrowserState *pane)
{
    ensureBuilt();
    PaneColumn *second = m_secondPane->column();
    // A null pane, or one that is not the second column's, falls back to the main column, so the
    // keyboard always has somewhere to go.
    PaneColumn *column = second && pane && pane == &second->state() ? second : m_paneColumn;
    column->contentArea()->focusContent();
}

void BrowserTab::showEvent(QShowEvent *event)
{
    ensureBuilt();
    QWidget::showEvent(event);
    // Only the first showing moves the keyboard; coming back to the tab leaves the focus alone.
    if (!m_appeared) {
        // A new tab starts with the keyboard in its list, not in the search field.
        m_appeared = true;
        m_paneColumn->contentArea()->focusContent();
    }
    takePendingSelection();
}

void BrowserTab::takePendingSelection()
{
    // A pending selection is looked up by folder path, which other locations do not have.
    if (!m_state->location().isFolder())
        return;
    if (const std::optional<QString> item = VeltoApp::shared().takePendingSelection(m_state->location().folderPath()))
        m_state->reload(item, false);
}

void BrowserTab::updateTitle()
{
    const QString title = browserTitle(*m_state);
    const QString subtitle = browserSubtitle(*m_state);
    if (title == m_title && subtitle == m_subtitle)
        return;
    m_title = title;
    m_subtitle = subtitle;
    Q_EMIT titleChanged();
}

void BrowserTab::updateFolder()
{
    const Location &location = m_state->location();
    // While the tab shows a remote, a mail account or something that is not a folder, m_folder
    // keeps the last folder, and going back to that same one emits nothing.
    if (!location.isFolder() || m_state->remote() || m_state->mailAccount() || location.folderPath() == m_folder)
        return;
    m_folder = location.folderPath();
    Q_EMIT folderChanged();
}

void BrowserTab::updateSidePanel()
{
    m_sidePanel->setVisible(m_state->showSidePanel());
}

void BrowserTab::storeColumnWidths()
{
    Settings &settings = settingsOf(*m_state);
    const QList<int> sizes = m_splitter->sizes();
    // A hidden column reports size 0, and value() gives 0 for a missing entry; storing either
    // would lose the width the user chose.
    if (sizes.value(0) > 0)
        settings.setInt(sidebarWidthKey, sizes.at(0));
    if (m_sidePanel->isVisible() && sizes.value(2) > 0)
        settings.setInt(sidePanelWidthKey, sizes.at(2));
}

void BrowserTab::handleOpenFolder(const QString &folder, QObject *window, const QString &select)
{
    // The window is compared with this tab object, so a request that names none is ignored by
    // every tab.
    if (window != this || folder.isEmpty())
        return;
    ensureBuilt();
    m_state->setRemote(nullptr);
    m_state->goTo(folder);
    if (!select.isEmpty())
        m_state->reload(select, false);
}

void BrowserTab::handleNewTab(const QString &folder, QObject *window)
{
    if (folder.isEmpty() || !m_host.openTab)
        return;
    // A named window must be this tab; with none named, only the key tab answers, so one request
    // does not open a tab from each of them.
    if (window ? window != this : !isKey())
        return;
    m_host.openTab(BrowserWindowRequest::forFolder(folder));
}

void BrowserTab::handlePreview(const QString &path)
{
    // Tested before building, so a preview meant for the key tab does not build the hidden ones.
    if (path.isEmpty() || !isKey())
        return;
    ensureBuilt();
    m_state->setPreview(path);
}
