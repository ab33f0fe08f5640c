// The menu bar in the real windows: every window has it, in the desktop's order; no window
// has two actions on one key or a key the desktop takes; a window without panes greys out
// the pane commands; the commands follow the window's focused pane; and Undo goes to a text
// field or web page with the keyboard first and to the file operations otherwise, with the
// Activity window's Undo in step.
#include "../browser/BrowserTestSupport.h"

#include "app/PaneComposition.h"
#include "app/FocusedEditing.h"
#include "app/HelpWindow.h"
#include "app/MenuBar.h"
#include "app/Scenes.h"
#include "app/SettingsWindow.h"
#include "shell/Features.h"
#include "shell/VeltoApp.h"
#include "fileops/ActivityWindow.h"
#include "fileops/FileOps.h"
#include "mail/MailWindow.h"
#include "window/BrowserSheets.h"
#include "window/BrowserTab.h"
#include "window/BrowserWindow.h"
#include "window/ContentArea.h"
#include "window/GoToFolderSheet.h"
#include "window/PaneColumn.h"
#include "browser/PaneModel.h"
#include "window/PathBar.h"
#include "window/StatusBar.h"
#include "window/WindowToolbar.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>

// Stands in for the web page widget of QtWebEngine, which is known by its class name.
class QWebEngineView : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
};

class TestMenuBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void everyWindowHasTheMenuBarInOrder();
    void noWindowSharesAKeyOrTakesTheDesktops();
    void windowWithoutPanesGreysOutPaneCommands();
    void commandsFollowTheFocusedPane();
    void newWindowFromTheMenuFollowsItsPaneOnceShown();
    void pathKeysActOnTheFocusedPane();
    void undoGoesToTextAndWebPagesFirst();
    void undoInTheActivityWindowStaysInStep();

private:
    BrowserWindow *openWindow();
    MenuBar *menuBarOf(QWidget *window) const { return window->findChild<MenuBar *>(); }
    // Makes a folder through the shared engine, as New Folder does; its path.
    QString makeFolder(const QString &name);

    std::unique_ptr<PaneFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<Scenes> m_scenes;
};

void TestMenuBar::init()
{
    // The features of the window the program installs.
    for (const CommandFeature feature : PaneComposition::features())
        Features::install(feature);
    // The windowed start installs web mail too.
    Features::install(CommandFeature::mail);
    m_fixture = std::make_unique<PaneFixture>();
    m_root = std::make_unique<QTemporaryDir>();
    touch(m_root->filePath(QStringLiteral("a.txt")));
    m_scenes = std::make_unique<Scenes>(m_fixture->services(false), m_fixture->settings.get());
    m_scenes->setEndProcess([] {});
    FocusedEditing::setWebPageEditor({});
}

void TestMenuBar::cleanup()
{
    m_scenes.reset();
    QApplication::processEvents();
    // Nothing of one case is left on the shared engine's stack for the next.
    while (!FileOps::shared().undoStack().isEmpty()) {
        const qsizetype size = FileOps::shared().undoStack().size();
        FileOps::shared().undo();
        QTRY_VERIFY(FileOps::shared().undoStack().size() < size);
    }
}

BrowserWindow *TestMenuBar::openWindow()
{
    BrowserWindow *window = m_scenes->openBrowserWindow({BrowserWindowRequest::forFolder(m_root->path())});
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return nullptr;
    BrowserState *state = window->focusedState();
    if (!QTest::qWaitFor([state] { return !state->loading() && !state->allItems().isEmpty(); }))
        return nullptr;
    return window;
}

QString TestMenuBar::makeFolder(const QString &name)
{
    runBatch(FileOps::shared(), {FileOp::createFolder(m_root->path(), name)}, QStringLiteral("New Folder"));
    return m_root->filePath(name);
}

void TestMenuBar::everyWindowHasTheMenuBarInOrder()
{
    const QList<QWidget *> windows{openWindow(), static_cast<QWidget *>(m_scenes->showActivity()),
                                   static_cast<QWidget *>(m_scenes->showHelp()), static_cast<QWidget *>(m_scenes->showMail()),
                                   static_cast<QWidget *>(m_scenes->showSettings())};
    for (QWidget *window : windows) {
        QVERIFY(window);
        MenuBar *bar = menuBarOf(window);
        QVERIFY2(bar, window->metaObject()->className());
        QStringList titles;
        for (QAction *menu : bar->bar()->actions())
            titles.append(menu->text().remove(QLatin1Char('&')));
        QCOMPARE(titles, (QStringList{"File", "Edit", "View", "Go", "Tools", "AI", "Music", "Window", "Help"}));
    }
    // The title that the hand-over of folders looks for.
    QCOMPARE(menuBarOf(windows.first())->action(QStringLiteral("file.newWindow"))->text(), QStringLiteral("New Window"));
}

void TestMenuBar::noWindowSharesAKeyOrTakesTheDesktops()
{
    BrowserWindow *browser = openWindow();
    QVERIFY(browser);
    browser->openTab(BrowserWindowRequest::forFolder(m_root->path()));
    browser->currentTab()->state().setDualPane(true);
    QTRY_VERIFY(browser->currentTab()->panes().other());
    m_scenes->openBrowserWindow({BrowserWindowRequest::forFolder(m_root->path())});
    m_scenes->showActivity();
    m_scenes->showHelp();
    m_scenes->showMail();
    m_scenes->showSettings();

    QSet<QKeySequence> keyHandlerKeys;
    for (const KeyBinding &binding : KeyBindings::all()) {
        if (binding.owner == KeyOwner::keyHandler)
            keyHandlerKeys.unite(QSet<QKeySequence>(binding.keys.cbegin(), binding.keys.cend()));
    }
    int windows = 0;
    int keyed = 0;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || qobject_cast<QMenu *>(window))
            continue;
        ++windows;
        QHash<QKeySequence, QString> owners;
        const auto claim = [&](const QList<QKeySequence> &keys, QObject *owner, const QString &name) {
            for (const QKeySequence &key : keys) {
                if (key.isEmpty())
                    continue;
                ++keyed;
                const QString who = name + QStringLiteral(" (") + QString::number(quintptr(owner), 16) + QLatin1Char(')');
                QVERIFY2(!KeyBindings::isDesktopWide(key), qPrintable(key.toString() + QStringLiteral(" on ") + name));
                QVERIFY2(!keyHandlerKeys.contains(key), qPrintable(key.toString() + QStringLiteral(" on ") + name));
                const auto taken = owners.constFind(key);
                QVERIFY2(taken == owners.constEnd() || *taken == who,
                         qPrintable(QStringLiteral("%1 in %2: %3 and %4")
                                        .arg(key.toString(), QString::fromLatin1(window->metaObject()->className()),
                                             taken == owners.constEnd() ? QString() : *taken, who)));
                owners.insert(key, who);
            }
        };
        QList<QAction *> actions = window->findChildren<QAction *>();
        actions += window->actions();
        for (QAction *action : std::as_const(actions))
            claim(action->shortcuts(), action, action->text());
        for (QShortcut *shortcut : window->findChildren<QShortcut *>())
            claim(shortcut->keys(), shortcut, QStringLiteral("shortcut"));
    }
    QCOMPARE(windows, 6);
    QVERIFY(keyed > 6 * 40);
}

void TestMenuBar::windowWithoutPanesGreysOutPaneCommands()
{
    SettingsWindow *settings = m_scenes->showSettings();
    MenuBar *bar = menuBarOf(settings);
    QVERIFY(bar);
    for (const char *id : {"file.newFolder", "file.newTextFile", "file.open", "edit.moveItemsHere", "edit.copyPath",
                           "go.back", "go.home", "view.asList", "view.sortBy", "view.hiddenFiles", "tools.batchRename",
                           "ai.askVelto", "ai.organizeFolder"})
        QVERIFY2(!bar->action(QString::fromLatin1(id))->isEnabled(), id);
    for (const char *id : {"file.newWindow", "file.newTab", "edit.undo", "edit.redo", "edit.defaultFileBrowser",
                           "help.veltoHelp", "help.keyboardShortcuts", "tools.mail", "tools.activity"})
        QVERIFY2(bar->action(QString::fromLatin1(id))->isEnabled(), id);
    // Close Tab belongs to browser windows only; the pasteboard items to windows with panes.
    QVERIFY(!bar->action(QStringLiteral("file.closeTab")));
    QVERIFY(!bar->action(QStringLiteral("edit.copy")));

    bar->action(QStringLiteral("file.newWindow"))->trigger();
    QCOMPARE(m_scenes->browserWindows().size(), 1);
    QCOMPARE(m_scenes->browserWindows().first()->focusedState()->location().folderPath(), Paths::homeFolder());
}

void TestMenuBar::commandsFollowTheFocusedPane()
{
    BrowserWindow *window = openWindow();
    QVERIFY(window);
    MenuBar *bar = menuBarOf(window);
    QAction *back = bar->action(QStringLiteral("go.back"));
    QVERIFY(!back->isEnabled());
    QDir(m_root->path()).mkdir(QStringLiteral("sub"));
    window->focusedState()->goTo(m_root->filePath(QStringLiteral("sub")));
    QVERIFY(back->isEnabled());

    // The second pane, once active, is what the commands act on.
    BrowserTab *tab = window->currentTab();
    bar->action(QStringLiteral("view.dualPane"))->trigger();
    QVERIFY(tab->state().dualPane());
    QTRY_VERIFY(tab->panes().other());
    tab->panes().setActiveOther(true);
    QCOMPARE(window->focusedState(), tab->panes().other());
    bar->action(QStringLiteral("view.asIcons"))->trigger();
    QCOMPARE(tab->panes().other()->viewMode(), ViewMode::grid);
    QCOMPARE(tab->state().viewMode(), ViewMode::list);
    QVERIFY(!bar->action(QStringLiteral("go.back"))->isEnabled());
    QCOMPARE(bar->action(QStringLiteral("view.dualPane"))->text(), QStringLiteral("Single Pane"));

    // Another tab: its pane.
    window->openTab(BrowserWindowRequest::forFolder(m_root->filePath(QStringLiteral("sub"))));
    QVERIFY(!back->isEnabled());
    BrowserState *newTabPane = window->focusedState();
    window->setCurrentIndex(0);
    QVERIFY(window->focusedState() != newTabPane);
    const ViewMode newTabMode = newTabPane->viewMode();
    bar->action(QStringLiteral("view.asColumns"))->trigger();
    QCOMPARE(window->focusedState()->viewMode(), ViewMode::columns);
    QCOMPARE(newTabPane->viewMode(), newTabMode);
}

// New Window shows its window over a few turns of the event loop, its tab built before the
// window is shown: the new window's menu bar acts on that tab's pane all the same.
void TestMenuBar::newWindowFromTheMenuFollowsItsPaneOnceShown()
{
    BrowserWindow *first = openWindow();
    QVERIFY(first);
    QDir(m_root->path()).mkdir(QStringLiteral("sub"));
    first->focusedState()->goTo(m_root->filePath(QStringLiteral("sub")));
    QSignalSpy opened(m_scenes.get(), &Scenes::browserWindowOpened);
    menuBarOf(first)->action(QStringLiteral("file.newWindow"))->trigger();
    QCOMPARE(m_scenes->browserWindows().size(), 2);
    BrowserWindow *window = m_scenes->browserWindows().last();
    QVERIFY(!window->currentTab()->isBuilt());
    QVERIFY(opened.wait());
    QVERIFY(window->isVisible());
    QVERIFY(window->currentTab()->isBuilt());
    QCOMPARE(window->focusedState()->location().folderPath(), m_root->filePath(QStringLiteral("sub")));
    MenuBar *bar = menuBarOf(window);
    QAction *back = bar->action(QStringLiteral("go.back"));
    QVERIFY(!back->isEnabled());
    window->focusedState()->goTo(m_root->path());
    QVERIFY(back->isEnabled());
    bar->action(QStringLiteral("view.asIcons"))->trigger();
    QCOMPARE(window->focusedState()->viewMode(), ViewMode::grid);
    QVERIFY(first->focusedState()->viewMode() != ViewMode::grid);
}

// Ctrl+L and Ctrl+Shift+G from the files open the active pane's path field and Go to Folder
// sheet; in the field, the keys of the files are the field's.
void TestMenuBar::pathKeysActOnTheFocusedPane()
{
    BrowserWindow *window = openWindow();
    QVERIFY(window);
    BrowserTab *tab = window->currentTab();
    BrowserState &state = tab->state();
    PathBar *bar = tab->paneColumn()->statusBar()->pathBar();
    state.setSelection({m_root->filePath(QStringLiteral("a.txt"))});
    tab->paneColumn()->contentArea()->focusContent();
    QTRY_VERIFY(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::ControlModifier);
    QVERIFY(state.editingPath());
    QTRY_VERIFY(bar->field()->hasFocus());
    QTest::keyClick(bar->field(), Qt::Key_Delete);
    QTest::keyClick(bar->field(), Qt::Key_Space);
    QCOMPARE(bar->field()->text(), QStringLiteral(" "));
    waitForPendingWork();
    QVERIFY(QFileInfo::exists(m_root->filePath(QStringLiteral("a.txt"))));
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    QVERIFY(!state.editingPath());

    // The second pane, when active, is the one they act on.
    state.setDualPane(true);
    QTRY_VERIFY(tab->panes().other());
    BrowserState *other = tab->panes().other();
    tab->panes().setActiveOther(true);
    other->goTo(m_root->path());
    tab->setFocus();
    QTest::keyClick(tab, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(other->showGoTo());
    QVERIFY(!state.showGoTo());
    auto *sheets = tab->findChild<BrowserSheets *>();
    QTRY_VERIFY(sheets->goToFolderSheet() && sheets->goToFolderSheet()->isVisible());
    QCOMPARE(sheets->goToFolderSheet()->field()->text(), Paths::abbreviatedWithTilde(m_root->path()));
    sheets->goToFolderSheet()->reject();
    QTRY_VERIFY(!other->showGoTo());
}

void TestMenuBar::undoGoesToTextAndWebPagesFirst()
{
    BrowserWindow *window = openWindow();
    QVERIFY(window);
    QAction *undo = menuBarOf(window)->action(QStringLiteral("edit.undo"));
    QAction *redo = menuBarOf(window)->action(QStringLiteral("edit.redo"));
    const QString made = makeFolder(QStringLiteral("made"));
    QCOMPARE(undo->text(), QStringLiteral("Undo New Folder"));

    // Typing in the search field is undone there; the folder stays.
    QLineEdit *search = window->currentTab()->toolbar()->searchField();
    search->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), search);
    QTest::keyClicks(search, QStringLiteral("abc"));
    undo->trigger();
    QVERIFY(search->text().size() < 3);
    QVERIFY(QFileInfo(made).isDir());
    // A field with nothing to undo does nothing, to files neither.
    search->setText(QString());
    QVERIFY(!search->isUndoAvailable());
    undo->trigger();
    QVERIFY(QFileInfo(made).isDir());
    QCOMPARE(FileOps::shared().undoStack().size(), 1);

    // A web page gets both.
    QList<KeyCommand> page;
    FocusedEditing::setWebPageEditor([&page](QWidget *, KeyCommand command) { page.append(command); });
    auto *web = new QWebEngineView(window->currentTab());
    auto *inside = new QWidget(web);
    inside->setFocusPolicy(Qt::StrongFocus);
    web->show();
    inside->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), inside);
    undo->trigger();
    redo->trigger();
    QCOMPARE(page, (QList<KeyCommand>{KeyCommand::undo, KeyCommand::redo}));
    QVERIFY(QFileInfo(made).isDir());
    delete web;

    // Anywhere else the newest file operation is undone; Redo does nothing.
    window->focusedState()->setSelection({});
    window->currentTab()->paneColumn()->contentArea()->focusContent();
    QVERIFY(!qobject_cast<QLineEdit *>(QApplication::focusWidget()));
    redo->trigger();
    QVERIFY(QFileInfo(made).isDir());
    undo->trigger();
    QTRY_VERIFY(!QFileInfo::exists(made));
    QTRY_COMPARE(undo->text(), QStringLiteral("Undo"));
}

void TestMenuBar::undoInTheActivityWindowStaysInStep()
{
    const QString first = makeFolder(QStringLiteral("first"));
    const QString second = makeFolder(QStringLiteral("second"));
    ActivityWindow *activity = m_scenes->showActivity();
    QVERIFY(QTest::qWaitForWindowActive(activity));
    auto *button = activity->findChild<QPushButton *>(QStringLiteral("undo"));
    QCOMPARE(button->text(), QStringLiteral("Undo New Folder"));

    // Ctrl+Z in the Activity window is the menu bar's Undo: the newest group goes.
    activity->findChild<QWidget *>(QStringLiteral("list"))->setFocus();
    QTest::keyClick(activity, Qt::Key_Z, Qt::ControlModifier);
    QTRY_VERIFY(!QFileInfo::exists(second));
    QVERIFY(QFileInfo(first).isDir());
    QTRY_COMPARE(FileOps::shared().undoStack().size(), 1);
    QCOMPARE(button->text(), QStringLiteral("Undo New Folder"));

    // Undo from a browser window's menu: the button follows.
    BrowserWindow *window = openWindow();
    QVERIFY(window);
    menuBarOf(window)->action(QStringLiteral("edit.undo"))->trigger();
    QTRY_VERIFY(!QFileInfo::exists(first));
    QTRY_COMPARE(button->text(), QStringLiteral("Undo"));
    QVERIFY(!button->isEnabled());
    QCOMPARE(menuBarOf(activity)->action(QStringLiteral("edit.undo"))->text(), QStringLiteral("Undo"));
}

QTEST_MAIN(TestMenuBar)
#include "tst_menubar.moc"
