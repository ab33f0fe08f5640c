#include "app/Scenes.h"

#include "ai/AISettings.h"
#include "app/FocusedEditing.h"
#include "app/HelpWindow.h"
#include "app/LeftOutNote.h"
#include "shell/KeyBindings.h"
#include "app/MenuBar.h"
#include "app/SettingsWindow.h"
#include "shell/VeltoApp.h"
#include "shell/VeltoCommands.h"
#include "shell/WorkspaceStore.h"
#include "app/WorkspaceWindows.h"
#include "browser/BrowserState.h"
#include "fileops/ActivityWindow.h"
#include "fileops/FileOps.h"
#include "fileops/FileOpsUndo.h"
#include "mail/MailStore.h"
#include "shell/Features.h"
#include "mail/MailWindow.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/FileOpener.h"
#include "shell/ContextMenuHooks.h"
#include "views/Shelf.h"
#include "views/ShelfView.h"
#include "window/BrowserTab.h"
#include "window/BrowserWindow.h"
#include "diagnostics/QAScenario.h"
#include "window/WindowHandOffs.h"

#include <QAction>
#include <QBackingStore>
#include <QPainter>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>


namespace {

// Room the window manager's frame takes around a window, before the frame is known.
constexpr QSize frameAllowance{16, 48};

} // namespace

QRect Scenes::placeInside(const QRect &frame, const QRect &area)
{
    if (area.isEmpty())
        return frame;
    const QSize size = frame.size().boundedTo(area.size() - frameAllowance);
    QRect placed(frame.topLeft(), size);
    // A window that would hang over an edge opens centred in the free area instead.
    const QRect withFrame = placed.adjusted(0, 0, frameAllowance.width(), frameAllowance.height());
    if (!area.contains(withFrame))
        placed.moveCenter(area.center());
    return placed;
}

// Shows a single window, making it on first use; a window already there comes to the front.
template <typename Window, typename Make>
Window *Scenes::present(QPointer<Window> &slot, QSize size, Make make, Escape escape)
{
    if (!slot) {
        slot = make();
        if (size.isValid())
            slot->resize(size);
        placeOverActiveWindow(*slot);
        keepOnScreen(*slot);
        slot->installEventFilter(this);
        // A window without tabs closes on Ctrl+W, and on Escape unless a page inside needs it.
        QList<QKeySequence> closeKeys = KeyBindings::keys(KeyCommand::closeTab);
        if (escape == Escape::closes)
            closeKeys.append(QKeySequence(Qt::Key_Escape));
        auto *close = new QAction(slot);
        close->setShortcuts(closeKeys);
        close->setShortcutContext(Qt::WindowShortcut);
        connect(close, &QAction::triggered, slot.data(), &QWidget::close);
        slot->addAction(close);
        installMenuBar(*slot, nullptr, addSceneKeys(slot));
    }
    slot->show();
    slot->raise();
    slot->activateWindow();
    return slot;
}

Scenes::Scenes(BrowserServices services, Settings *settings, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_settings(settings)
    , m_endProcess([] { QCoreApplication::quit(); })
{
    // Windows made elsewhere (dialogs, panels) end the process through Qt's own signal.
    connect(qApp, &QGuiApplication::lastWindowClosed, this, &Scenes::endIfIdle);
    connect(&VeltoApp::shared(), &VeltoApp::keepAliveChanged, this, &Scenes::endIfIdle);
    connect(&VeltoApp::shared(), &VeltoApp::veltoOpenSettings, this, [this] { showSettings(); });
    // The context menus enable the same features as the menu bar.
    ContextMenuHooks::install([this](ContextMenuHooks &hooks) {
        hooks.addToShelf = [this](const QStringList &paths) {
            Shelf::shared().add(paths);
            showShelf();
        };
    });
    installWorkspaceHooks(WorkspaceStore::shared());
    BrowserTab::setScenarioRunner(runQAScenario);
    ScenarioHooks::install([this](ScenarioHooks &hooks) {
        hooks.openWindow = [scenes = QPointer<Scenes>(this)](const QString &id) {
            if (scenes)
                scenes->openSceneWindow(id);
        };
        hooks.showShelf = [scenes = QPointer<Scenes>(this)] {
            if (scenes)
                scenes->showShelf();
        };
        hooks.mailAccounts = [] { return MailStore::shared().accounts(); };
    });
}

Scenes::~Scenes()
{
    m_quitting = true;
    for (const QPointer<BrowserWindow> &window : std::as_const(m_browserWindows))
        delete window.data();
    delete m_activity.data();
    delete m_help.data();
    delete m_mail.data();
    delete m_settingsWindow.data();
}

Settings &Scenes::settings() const
{
    return m_settings ? *m_settings : Settings::shared();
}

namespace {

// Calls `painted` once, in a later turn of the event loop and while `context` lives, after the
// window painted its first frame, or after a while for a window that never gets painted
// (minimised, not mapped), or when the window goes away first.
class FirstFrame : public QObject
{
public:
    FirstFrame(QWidget *window, QObject *context, std::function<void()> painted)
        : QObject(window)
        , m_context(context)
        , m_painted(std::move(painted))
    {
        window->installEventFilter(this);
        // The window system's expose is painted at once, before the callback's turn comes.
        if (QWindow *native = window->windowHandle())
            native->installEventFilter(this);
        QTimer::singleShot(firstFrameWaitMs, this, [this] {
            done();
            deleteLater();
        });
    }

    ~FirstFrame() override { done(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool exposed = event->type() == QEvent::Expose && watched->isWindowType()
                             && static_cast<QWindow *>(watched)->isExposed();
        if ((event->type() == QEvent::Paint || exposed) && m_painted) {
            done();
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void done()
    {
        if (m_painted && m_context)
            QTimer::singleShot(0, m_context, std::exchange(m_painted, nullptr));
        m_painted = nullptr;
    }

    static constexpr int firstFrameWaitMs = 1000;
    QPointer<QObject> m_context;
    std::function<void()> m_painted;
};

// The first paint of a new window writes every pixel of its fresh backing store, whose pages
// the system hands over one fault at a time: that costs more than the painting itself. The
// store is sized here and written in bands, each band in a step of its own (band < bands);
// the first paint then reuses it.
void prepareBackingStore(QWidget *window, int band = 0, int bands = 1)
{
    QBackingStore *store = window->backingStore();
    if (!store)
        return;
    if (store->size() != window->size())
        store->resize(window->size());
    const int height = (window->height() + bands - 1) / bands;
    const QRect area(0, band * height, window->width(), height);
    store->beginPaint(area);
    if (QPaintDevice *device = store->paintDevice()) {
        QPainter painter(device);
        painter.fillRect(area, window->palette().window());
    }
    store->endPaint();
}

} // namespace

BrowserWindow *Scenes::openBrowserWindow(const QList<BrowserWindowRequest> &tabs, int current)
{
    BrowserWindow *window = makeBrowserWindow(tabs, current);
    window->winId();
    prepareBackingStore(window);
    window->show();
    Q_EMIT browserWindowOpened(window);
    saveSession();
    return window;
}

BrowserWindow *Scenes::makeBrowserWindow(const QList<BrowserWindowRequest> &tabs, int current)
{
    auto *window = new BrowserWindow(m_services);
    window->resize(browserSize);
    // The frame of the browser window that closed last: its size, place and maximised state.
    const QByteArray frame = QByteArray::fromBase64(settings().stringValue(frameKey).toLatin1());
    if (frame.isEmpty() || !window->restoreGeometry(frame))
        keepOnScreen(*window);
    const QList<BrowserWindowRequest> requests =
        tabs.isEmpty() ? QList<BrowserWindowRequest>{BrowserWindowRequest::forFolder(Paths::homeFolder())} : tabs;
    for (const BrowserWindowRequest &request : requests)
        window->openTab(request, false);
    window->setCurrentIndex(current >= 0 && current < window->tabCount() ? current : 0);
    watch(window);
    return window;
}

void Scenes::showInSteps(BrowserWindow *window, std::function<void()> shown)
{
    // A new window costs the main thread more than a frame: its shown tab's parts, their
    // style, the native window and the first paint each take a turn of the event loop of
    // their own, so the windows already open keep answering in between.
    QPointer<BrowserWindow> target(window);
    auto steps = std::make_shared<QList<std::function<void()>>>();
    steps->append([target] {
        if (BrowserTab *tab = target->currentTab())
            tab->state();
    });
    steps->append([target] { target->ensurePolished(); });
    steps->append([target] { target->winId(); }); // makes the native window
    constexpr int bands = 4;
    for (int band = 0; band < bands; ++band)
        steps->append([target, band] { prepareBackingStore(target, band, bands); });
    steps->append([this, target, shown] {
        if (shown)
            new FirstFrame(target, this, shown);
        target->show();
        Q_EMIT browserWindowOpened(target);
        saveSession();
    });
    nextStep(target, std::move(steps), std::move(shown));
}

void Scenes::nextStep(QPointer<BrowserWindow> window, std::shared_ptr<QList<std::function<void()>>> steps,
                      std::function<void()> shown)
{
    QTimer::singleShot(0, this, [this, window, steps = std::move(steps), shown = std::move(shown)] {
        if (m_quitting)
            return;
        if (!window) {
            // Closed before it was shown: what comes next comes all the same.
            if (shown)
                shown();
            return;
        }
        steps->takeFirst()();
        if (!steps->isEmpty())
            nextStep(window, steps, shown);
    });
}

BrowserWindow *Scenes::newWindow()
{
    return openBrowserWindow({BrowserWindowRequest::forFolder(newWindowFolder())});
}

void Scenes::newWindowInSteps()
{
    showInSteps(makeBrowserWindow({BrowserWindowRequest::forFolder(newWindowFolder())}, 0), {});
}

QString Scenes::newWindowFolder() const
{
    QString folder = VeltoApp::shared().takePendingFolder().value_or(QString());
    if (folder.isEmpty()) {
        auto *window = qobject_cast<BrowserWindow *>(QApplication::activeWindow());
        const Location *location = window && window->currentTab() ? &window->currentTab()->activeState().location() : nullptr;
        folder = location && location->isFolder() ? location->folderPath() : Paths::homeFolder();
    }
    return folder;
}

QList<BrowserWindow *> Scenes::browserWindows() const
{
    QList<BrowserWindow *> open;
    for (const QPointer<BrowserWindow> &window : m_browserWindows) {
        if (window)
            open.append(window);
    }
    return open;
}

bool Scenes::eventFilter(QObject *watched, QEvent *event)
{
    // A window of ours went off the screen (closed): the process may be done.
    if (event->type() == QEvent::Hide && !event->spontaneous() && !m_quitting)
        endIfIdle();
    return QObject::eventFilter(watched, event);
}

QHash<KeyCommand, QAction *> Scenes::addSceneKeys(QWidget *window)
{
    // Every Velto window carries the scene keys, so they work whichever one is active.
    const struct
    {
        KeyCommand command;
        void (Scenes::*show)();
    } keys[] = {
        {KeyCommand::showActivity, &Scenes::showActivityWindow},
        {KeyCommand::showMail, &Scenes::showMailWindow},
    };
    QHash<KeyCommand, QAction *> actions;
    for (const auto &key : keys) {
        auto *action = new QAction(KeyBindings::of(key.command).title, window);
        action->setShortcuts(KeyBindings::keys(key.command));
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, key.show);
        // Mail opens only where the program installed it.
        action->setEnabled(key.command != KeyCommand::showMail || Features::has(CommandFeature::mail));
        window->addAction(action);
        actions.insert(key.command, action);
    }
    return actions;
}

MenuBar *Scenes::installMenuBar(QWidget &window, BrowserWindow *browser, QHash<KeyCommand, QAction *> provided)
{
    VeltoCommands::Hooks hooks;
    hooks.hasPanes = browser != nullptr;
    hooks.ops = m_services.fileOps;
    hooks.settings = &settings();
    hooks.newWindow = [this] { newWindowInSteps(); };
    QPointer<QWidget> target(&window);
    hooks.newTab = [this, browser = QPointer<BrowserWindow>(browser)] {
        if (browser)
            browser->newTab();
        else
            openBrowserWindow(); // no browser window in front: the home folder in a new one
    };
    hooks.closeWindow = [target] {
        if (target)
            target->close();
    };
    hooks.quit = [this] { quit(); };
    hooks.openSettings = [this] { showSettings(); };
    hooks.openWindow = [this](const QString &id) { openSceneWindow(id); };
    hooks.editInFocus = [](KeyCommand command) { return FocusedEditing::edit(QApplication::focusWidget(), command); };
    hooks.openAddress = [](const QString &address) { QDesktopServices::openUrl(QUrl(address)); };
    hooks.workspaces = [] {
        QList<VeltoCommands::WorkspaceItem> items;
        for (const Workspace &workspace : WorkspaceStore::shared().all())
            items.append({workspace.id, workspace.name});
        return items;
    };
    hooks.openWorkspace = [](const QUuid &id) { WorkspaceStore::shared().open(id); };
    hooks.toggleShelf = [this] {
        if (shelfPanelShown())
            shelfPanel()->hide();
        else
            showShelf();
    };
    hooks.shelfShown = [] { return shelfPanelShown(); };
    hooks.music = m_music;

    auto *commands = new VeltoCommands(std::move(hooks), &window);
    if (browser) {
        provided.insert(KeyCommand::newTab, browser->newTabAction());
        provided.insert(KeyCommand::closeTab, browser->closeTabAction());
        provided.insert(KeyCommand::nextTab, browser->nextTabAction());
        provided.insert(KeyCommand::previousTab, browser->previousTabAction());
        provided.insert(KeyCommand::nextArea, browser->nextAreaAction());
        provided.insert(KeyCommand::previousArea, browser->previousAreaAction());
        const auto follow = [commands, browser] {
            BrowserTab *tab = browser->currentTab();
            // A tab not built yet is followed once it is, not built for the menus.
            if (tab && !tab->isBuilt())
                return;
            commands->setPanes(browser->focusedState(), tab ? &tab->state() : nullptr);
        };
        connect(browser, &BrowserWindow::focusedStateChanged, commands, follow);
        follow();
    }
    return new MenuBar(window, *commands, provided);
}

void Scenes::placeOverActiveWindow(QWidget &window)
{
    // A window the program does not place is placed by the window manager, which may let it
    // hang over the screen's edge (openbox does when no free spot fits it): it opens centred
    // over the window it was asked from, and keepOnScreen then keeps it inside the free area.
    if (window.testAttribute(Qt::WA_Moved))
        return;
    const QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const QWidget *over = QApplication::activeWindow();
    QRect frame(window.pos(), window.size());
    if (over && over != &window)
        frame.moveCenter(over->frameGeometry().center());
    else if (screen)
        frame.moveCenter(screen->availableGeometry().center());
    else
        return;
    window.move(frame.topLeft());
}

void Scenes::keepOnScreen(QWidget &window)
{
    const QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect placed = placeInside(QRect(window.pos(), window.size()), screen->availableGeometry());
    window.resize(placed.size());
    if (placed.topLeft() != window.pos())
        window.move(placed.topLeft());
}

void Scenes::openSceneWindow(const QString &id)
{
    if (id == QLatin1String("help"))
        showHelp();
    else if (id == QLatin1String("help.shortcuts"))
        showHelp()->showShortcuts();
    else if (id == QLatin1String("mail"))
        showMail();
    else if (id == QLatin1String("activity"))
        showActivity();
}

void Scenes::watch(BrowserWindow *window)
{
    installMenuBar(*window, window, addSceneKeys(window));
    window->installEventFilter(this);
    m_browserWindows.append(window);
    connect(window, &BrowserWindow::tabsChanged, this, &Scenes::saveSession);
    connect(window, &BrowserWindow::closing, this, &Scenes::browserWindowClosing);
}

void Scenes::rememberFrame(const QWidget *window)
{
    if (window)
        settings().setString(frameKey, QString::fromLatin1(window->saveGeometry().toBase64()));
}

void Scenes::browserWindowClosing(BrowserWindow *window)
{
    if (!m_quitting)
        rememberFrame(window);
    m_browserWindows.removeAll(window);
    m_browserWindows.removeAll(nullptr);
    // The last browser window closed is the one to come back to; an earlier one leaves.
    if (!m_quitting && !m_browserWindows.isEmpty())
        saveSession();
}

ActivityWindow *Scenes::showActivity()
{
    return present(m_activity, activitySize, [this] {
        m_undo = std::make_unique<FileOpsUndo>(FileOps::shared());
        auto *window = new ActivityWindow(ActivityLog::shared(), m_undo.get());
        window->setWindowTitle(QStringLiteral("Activity"));
        ActivityWindowHooks hooks;
        const NewBrowserWindow newWindow = [this](const BrowserWindowRequest &request) {
            return openBrowserWindow({request});
        };
        hooks.showInFolder = [newWindow](const QStringList &paths) { showItemsInVelto(paths, newWindow); };
        hooks.showInVelto = [newWindow](const QString &path) { showItemsInVelto({path}, newWindow); };
        window->setHooks(hooks);
        return window;
    });
}

QWidget *Scenes::showShelf()
{
    ShelfHooks hooks;
    hooks.targetPane = []() -> BrowserState * {
        const VeltoApp &app = VeltoApp::shared();
        for (const VeltoApp::WindowEntry &entry : app.browserWindows())
            if (entry.window && entry.window == app.lastKeyBrowserWindow())
                return entry.state;
        return nullptr;
    };
    const NewBrowserWindow newWindow = [this](const BrowserWindowRequest &request) { return openBrowserWindow({request}); };
    hooks.showInVelto = [newWindow](const QString &path) { showItemsInVelto({path}, newWindow); };
    hooks.open = [](const QString &path) {
        return openOnRequest(path, FileOpener::system(), BrowserServices::shared().confirmRun);
    };
    hooks.chooseFolder = [](const FolderChoice &choice) { return chooseFolder(choice, dialogParent()); };
    hooks.windowlessPane = [](const QString &folder) { return std::make_unique<BrowserState>(folder); };
    QWidget *panel = showShelfPanel(Shelf::shared(), hooks);
    // Hiding the panel may leave no window open.
    panel->removeEventFilter(this);
    panel->installEventFilter(this);
    return panel;
}

HelpWindow *Scenes::showHelp()
{
    return present(m_help, helpSize, [] { return new HelpWindow; });
}

MailWindow *Scenes::showMail()
{
    // Web mail's own pages close their dialogs with Escape.
    return present(m_mail, mailSize, [] { return new MailWindow(MailStore::shared(), AISettings::shared()); },
                   Escape::passes);
}

SettingsWindow *Scenes::showSettings()
{
    const bool wasOpen = m_settingsWindow;
    SettingsWindow *window = present(m_settingsWindow, QSize(), [this] {
        return new SettingsWindow(settings(), AISettings::shared());
    });
    // "Default File Browser…" names the tab before it asks for the window.
    if (wasOpen)
        window->showTab(settings().stringValue(QStringLiteral("settingsTab"), QStringLiteral("general")));
    return window;
}

void Scenes::restoreOrOpen()
{
    const QList<SavedBrowserWindow> saved = WindowSession::load(settings());
    if (saved.isEmpty()) {
        openBrowserWindow();
        return;
    }
    // At most so many windows and tabs; each window builds only the tab it shows.
    QList<SavedBrowserWindow> kept = saved.mid(0, OpeningLimits::windowsPerStart);
    int tabsLeftOut = 0;
    for (SavedBrowserWindow &window : kept) {
        if (window.tabs.size() <= OpeningLimits::tabsPerWindow)
            continue;
        tabsLeftOut += int(window.tabs.size()) - OpeningLimits::tabsPerWindow;
        window.tabs = window.tabs.mid(0, OpeningLimits::tabsPerWindow);
        if (window.current >= window.tabs.size())
            window.current = 0;
    }
    // The first window now, the others one after another once it painted, each shown over
    // turns of the event loop of its own, so the windows on screen answer meanwhile. The
    // session is saved once all are there.
    m_restoring = true;
    BrowserWindow *first = openBrowserWindow(kept.first().tabs, kept.first().current);
    new FirstFrame(first, this, [this, rest = kept.mid(1)] { restoreLater(rest); });
    if (kept.size() < saved.size() || tabsLeftOut > 0) {
        const QString sentence = OpeningLimits::sessionLeftOut(int(kept.size()), int(saved.size()), tabsLeftOut);
        OpeningLimits::showNote(first, sentence);
        Q_EMIT sessionLeftOut(sentence);
    }
}

void Scenes::restoreLater(QList<SavedBrowserWindow> windows)
{
    if (windows.isEmpty()) {
        m_restoring = false;
        saveSession();
        return;
    }
    QTimer::singleShot(0, this, [this, windows = std::move(windows)]() mutable {
        if (m_quitting)
            return;
        const SavedBrowserWindow next = windows.takeFirst();
        // The next window once this one painted, so a turn holds one window's step.
        showInSteps(makeBrowserWindow(next.tabs, next.current),
                    [this, windows = std::move(windows)]() mutable { restoreLater(std::move(windows)); });
    });
}

QList<SavedBrowserWindow> Scenes::currentSession() const
{
    QList<SavedBrowserWindow> session;
    for (BrowserWindow *window : browserWindows()) {
        SavedBrowserWindow saved;
        for (BrowserTab *tab : window->tabs())
            saved.tabs.append(tab->request());
        saved.current = std::max(0, window->currentIndex());
        if (!saved.tabs.isEmpty())
            session.append(saved);
    }
    return session;
}

void Scenes::saveSession()
{
    // While the saved windows come back one by one, the record keeps all of them.
    if (m_quitting || m_restoring)
        return;
    WindowSession::save(settings(), currentSession());
}

void Scenes::quit()
{
    // The window in front, else the first: its frame is the one the next start takes.
    auto *front = qobject_cast<BrowserWindow *>(QApplication::activeWindow());
    const QList<BrowserWindow *> windows = browserWindows();
    rememberFrame(front ? front : windows.isEmpty() ? nullptr : windows.first());
    saveSession();
    settings().sync();
    m_quitting = true;
    for (QWidget *window : QApplication::topLevelWidgets())
        window->close();
    end();
}

void Scenes::end()
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_endProcess)
        m_endProcess();
}

bool Scenes::anyWindowOpen() const
{
    for (const QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->isWindow() && !window->testAttribute(Qt::WA_DontShowOnScreen))
            return true;
    }
    return false;
}

void Scenes::endIfIdle()
{
    // Checked once the closing window is gone from the screen.
    QTimer::singleShot(0, this, [this] {
        if (m_quitting || anyWindowOpen() || VeltoApp::shared().keepsRunning())
            return;
        end();
    });
}
