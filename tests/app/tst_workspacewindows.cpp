// Workspaces and the open browser windows: capturing a window's tabs, opening a workspace
// into a window, and the Save Workspace sheet.
#include "../window/WindowTestSupport.h"

#include "shell/VeltoApp.h"
#include "shell/WorkspaceStore.h"
#include "app/WorkspaceWindows.h"
#include "fileops/ActivityLog.h"
#include "platform/Paths.h"
#include "window/BrowserSheets.h"
#include "window/SaveWorkspaceSheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace {
// Generous: the machine may be busy; the waits end as soon as the condition holds.
constexpr int waitLimit = 30'000;
} // namespace

// Each test works on its own folder tree, browser window and activity log, built in init() and
// torn down in cleanup(). The opening tests choose a window through VeltoApp's last key window,
// call openWorkspace() with hooks that record beeps, notes and completion, then compare the
// window's tabs with the workspace. The sheet test drives the dialog by keyboard and checks the
// shared WorkspaceStore. VeltoApp and WorkspaceStore are shared across the process and outlive a
// single test, so a test that relies on them has to set them up itself.
class TestWorkspaceWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void threeTabWorkspaceOpensAsOneWindow();
    void captureLeavesOutResultLists();
    void openingWithoutAWindowBeeps();
    void saveSheetNamesAndSavesTheTabs();

private:
    std::unique_ptr<WindowFixture> m_fixture;
    std::unique_ptr<ActivityLog> m_log;
    // Made once for the whole run, while the log over it is new for each test. Declared last, it
    // is destroyed before m_log, so cleanup() has to have released the log by then.
    QTemporaryDir m_logDir;
};

void TestWorkspaceWindows::init()
{
    // Gives the folders A to E under the root. E holds no file, and the tests reach them all
    // through at().
    m_fixture = std::make_unique<WindowFixture>(QStringList{QStringLiteral("A/x"), QStringLiteral("B/y"),
                                                            QStringLiteral("C/z"), QStringLiteral("D/w"),
                                                            QStringLiteral("E/")});
    m_log = std::make_unique<ActivityLog>(m_logDir.filePath(QStringLiteral("activity.jsonl")));
}

void TestWorkspaceWindows::cleanup()
{
    m_fixture.reset();
    m_log.reset();
    // Objects released with deleteLater() wait for the event loop. Flushing them here keeps one
    // test's widgets from living on into the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestWorkspaceWindows::threeTabWorkspaceOpensAsOneWindow()
{
    WindowFixture &f = *m_fixture;
    QVERIFY(f.open());
    BrowserTab *target = &f.tab();
    // Two more tabs make three, as many as the workspace has, so the count alone would not show a
    // change. They stand on E, which the workspace does not name, so a leftover tab would fail the
    // folder checks below.
    f.window->openTab(BrowserWindowRequest::forFolder(f.at(QStringLiteral("E"))), false);
    f.window->openTab(BrowserWindowRequest::forFolder(f.at(QStringLiteral("E"))), false);
    QCOMPARE(f.window->tabCount(), 3);
    // openWorkspace() takes no window argument; this is how the test tells it which one to use.
    VeltoApp::shared().setLastKeyBrowserWindow(target);

    // Each tab lists folder, view, second folder and second view. The three cover a plain tab, a
    // split tab, and a tab whose folder is missing and whose view name is unknown.
    const Workspace workspace{QUuid::createUuid(), QStringLiteral("Trip"),
                              {{f.at(QStringLiteral("A")), QStringLiteral("columns"), std::nullopt, std::nullopt},
                               {f.at(QStringLiteral("B")), QStringLiteral("grid"), f.at(QStringLiteral("C")),
                                QStringLiteral("tree")},
                               {f.at(QStringLiteral("D/gone/deeper")), QStringLiteral("odd"), std::nullopt, std::nullopt}},
                              QDateTime::currentDateTimeUtc()};
    int beeps = 0;
    QStringList notes;
    bool opened = false;
    WorkspaceOpening hooks;
    // The hooks hold references to these locals and are used for both openings below, so the beep
    // count and the notes add up over the whole test.
    hooks.beep = [&beeps] { ++beeps; };
    hooks.notify = [&notes](QWidget *, const QString &text) { notes.append(text); };
    hooks.log = m_log.get();
    hooks.opened = [&opened] { opened = true; };
    openWorkspace(workspace, hooks);
    QTRY_VERIFY_WITH_TIMEOUT(opened, waitLimit);

    QCOMPARE(beeps, 0);
    QCOMPARE(f.window->tabCount(), 3);
    // The tab that was there is reused for the first workspace tab and stays current, rather than
    // being closed and replaced.
    QCOMPARE(f.window->tab(0), target);
    QCOMPARE(f.window->currentTab(), target);
    const QList<BrowserTab *> tabs = f.window->tabs();
    QCOMPARE(tabs.at(0)->state().location().folderPath(), f.at(QStringLiteral("A")));
    QCOMPARE(tabs.at(0)->state().viewMode(), ViewMode::columns);
    QVERIFY(!tabs.at(0)->state().dualPane());
    QCOMPARE(tabs.at(1)->state().location().folderPath(), f.at(QStringLiteral("B")));
    QCOMPARE(tabs.at(1)->state().viewMode(), ViewMode::grid);
    QVERIFY(tabs.at(1)->state().dualPane());
    // The new tab's second pane comes a moment later, on its folder in its remembered view.
    QTRY_VERIFY_WITH_TIMEOUT(tabs.at(1)->panes().other(), waitLimit);
    QCOMPARE(tabs.at(1)->panes().other()->location().folderPath(), f.at(QStringLiteral("C")));
    QTRY_COMPARE_WITH_TIMEOUT(tabs.at(1)->panes().other()->viewMode(), ViewMode::tree, waitLimit);
    // The folder that is gone opens as its nearest parent, and the person is told.
    QCOMPARE(tabs.at(2)->state().location().folderPath(), f.at(QStringLiteral("D")));
    QCOMPARE(notes.size(), 1);
    QVERIFY2(notes.first().contains(QStringLiteral("gone/deeper → ")), qPrintable(notes.first()));

    QCOMPARE(m_log->entries().first().title, QStringLiteral("Opened workspace “Trip”"));
    QCOMPARE(m_log->entries().first().detail, workspaceSummary(workspace));
    // The summary uses last path components, with a bar before the second pane's folder: A, then B
    // with C, then "deeper". The last is the folder as saved, not D, where the tab ended up.
    QCOMPARE(m_log->entries().first().detail, QStringLiteral("A, B | C, deeper"));

    // The window now captures back to what it shows; the unknown view name stayed unapplied.
    const QList<Workspace::Tab> captured = captureWorkspaceTabs(target);
    QCOMPARE(captured.size(), 3);
    QCOMPARE(captured.at(0), (Workspace::Tab{f.at(QStringLiteral("A")), QStringLiteral("columns"), std::nullopt, std::nullopt}));
    QCOMPARE(captured.at(1), (Workspace::Tab{f.at(QStringLiteral("B")), QStringLiteral("grid"), f.at(QStringLiteral("C")),
                                             QStringLiteral("tree")}));
    // Just the folder is compared: "odd" was not applied, so this tab's view does not come from
    // the workspace.
    QCOMPARE(captured.at(2).folder, f.at(QStringLiteral("D")));

    // Opened again into the same window: the second pane that exists now is reused, and a
    // single-tab workspace leaves one tab.
    opened = false;
    // Makes the split middle tab current, so it should be the one that survives and its pane the
    // one that is reused.
    f.window->setCurrentIndex(1);
    VeltoApp::shared().setLastKeyBrowserWindow(tabs.at(1));
    BrowserState *second = tabs.at(1)->panes().other();
    openWorkspace({QUuid::createUuid(), QStringLiteral("One"),
                   {{f.at(QStringLiteral("E")), QStringLiteral("list"), f.at(QStringLiteral("A")), QStringLiteral("grid")}},
                   QDateTime::currentDateTimeUtc()},
                  hooks);
    QTRY_VERIFY_WITH_TIMEOUT(opened, waitLimit);
    QCOMPARE(f.window->tabCount(), 1);
    QCOMPARE(f.window->currentTab(), tabs.at(1));
    QCOMPARE(tabs.at(1)->panes().other(), second);
    QCOMPARE(second->location().folderPath(), f.at(QStringLiteral("A")));
    QCOMPARE(second->viewMode(), ViewMode::grid);
    // Still the one note from the first opening: the second found its folders and added none.
    QCOMPARE(notes.size(), 1);
}

void TestWorkspaceWindows::captureLeavesOutResultLists()
{
    WindowFixture &f = *m_fixture;
    QVERIFY(f.open());
    BrowserTab *results = f.window->openTab(BrowserWindowRequest::forFolder(f.at(QStringLiteral("A"))), false);
    results->state().showResults(QStringLiteral("Found"), {f.at(QStringLiteral("A/x"))});
    f.state().setDualPane(true);
    QTRY_VERIFY_WITH_TIMEOUT(f.tab().panes().other(), waitLimit);
    BrowserState *other = f.tab().panes().other();
    other->setViewMode(ViewMode::grid);
    other->showResults(QStringLiteral("Found"), {f.at(QStringLiteral("B/y"))});

    // The argument serves to find the window. The results tab passed in is itself left out, and
    // the window's other tab is the one captured.
    const QList<Workspace::Tab> captured = captureWorkspaceTabs(results);
    QCOMPARE(captured.size(), 1);
    QCOMPARE(captured.first().folder, f.root.path());
    QCOMPARE(captured.first().other, std::nullopt);
    // The second pane shows results, so it has no folder to save, yet its view name is kept.
    QCOMPARE(captured.first().otherView, QStringLiteral("grid"));
    QVERIFY(captureWorkspaceTabs(nullptr).isEmpty());

    // Opening such a tab turns the second pane off.
    bool opened = false;
    WorkspaceOpening hooks;
    hooks.log = m_log.get();
    hooks.opened = [&opened] { opened = true; };
    VeltoApp::shared().setLastKeyBrowserWindow(&f.tab());
    openWorkspace({QUuid::createUuid(), QStringLiteral("R"), captured, QDateTime::currentDateTimeUtc()}, hooks);
    QTRY_VERIFY_WITH_TIMEOUT(opened, waitLimit);
    // The state changes by the time the opening reports done; the pane object may go a little
    // later, hence the wait below.
    QVERIFY(!f.state().dualPane());
    QTRY_VERIFY_WITH_TIMEOUT(!f.tab().panes().other(), waitLimit);
}

void TestWorkspaceWindows::openingWithoutAWindowBeeps()
{
    int beeps = 0;
    WorkspaceOpening hooks;
    hooks.beep = [&beeps] { ++beeps; };
    hooks.log = m_log.get();
    const Workspace workspace{QUuid::createUuid(), QStringLiteral("W"),
                              {{m_fixture->root.path(), QStringLiteral("list"), std::nullopt, std::nullopt}},
                              QDateTime::currentDateTimeUtc()};
    // open() has not been called yet, so there is no window to fill. The beep comes before the
    // call returns, so no wait is needed.
    openWorkspace(workspace, hooks);
    QCOMPARE(beeps, 1);
    // With a window but no tabs in the workspace: a beep too, and the window keeps its tabs.
    QVERIFY(m_fixture->open());
    m_fixture->window->newTab();
    openWorkspace({workspace.id, workspace.name, {}, workspace.saved}, hooks);
    QCOMPARE(beeps, 2);
    QCOMPARE(m_fixture->window->tabCount(), 2);
    // Neither refused opening leaves an entry in the log.
    QVERIFY(m_log->entries().isEmpty());
}

void TestWorkspaceWindows::saveSheetNamesAndSavesTheTabs()
{
    WindowFixture &f = *m_fixture;
    QVERIFY(f.open());
    WorkspaceStore &store = WorkspaceStore::shared();
    installWorkspaceHooks(store);
    // Loops over a copy, because remove() changes the list that all() returns.
    for (const Workspace &workspace : QList<Workspace>(store.all()))
        store.remove(workspace.id);
    // A tab split in two panes, and a second tab.
    (*f.pane.settings).setString(QStringLiteral("otherPaneFolder"), f.at(QStringLiteral("B")));
    // The second pane starts in the folder stored under otherPaneFolder, so that setting has to be
    // written before the split.
    f.state().setDualPane(true);
    QTRY_VERIFY_WITH_TIMEOUT(f.tab().panes().other(), waitLimit);
    f.window->openTab(BrowserWindowRequest::forFolder(Paths::homeFolder()), false);
    VeltoApp::shared().setLastKeyBrowserWindow(&f.tab());
    // Saved in lower case beforehand so that the name typed later differs from it in case and
    // outer spaces alone. save() is given just a name; the tabs come from the window made last key
    // above.
    store.save(QStringLiteral("client work"));
    QCOMPARE(store.all().size(), 1);

    f.state().setShowSaveWorkspace(true);
    auto *sheets = f.tab().findChild<BrowserSheets *>();
    QVERIFY(sheets);
    SaveWorkspaceSheet *sheet = sheets->saveWorkspaceSheet();
    QVERIFY(sheet);
    QTRY_VERIFY_WITH_TIMEOUT(sheet->isVisible(), waitLimit);
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    QCOMPARE(sheet->description()->text(),
             QStringLiteral("Saves this window's 2 tabs, with each tab's view and second pane. Open it later from the sidebar."));
    // One row per tab: the split tab joins its two folders with a bar, and the home folder
    // shortens to "~".
    QCOMPARE(sheet->rowTexts(),
             (QStringList{Paths::abbreviatedWithTilde(f.root.path()) + QStringLiteral("  |  ")
                              + Paths::abbreviatedWithTilde(f.at(QStringLiteral("B"))),
                          QStringLiteral("~")}));

    QVERIFY(!sheet->saveButton()->isEnabled());
    QTest::keyClicks(sheet->nameField(), QStringLiteral("  \t "));
    QVERIFY(!sheet->saveButton()->isEnabled());
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    QVERIFY(sheet->isVisible()); // a blank name is not saved
    sheet->nameField()->clear();
    QVERIFY(sheet->warning()->isHidden());
    QTest::keyClicks(sheet->nameField(), QStringLiteral("  Client Work "));
    QVERIFY(sheet->saveButton()->isEnabled());
    // "  Client Work " counts as the saved "client work", so the sheet warns, but saving stays
    // possible.
    QVERIFY(!sheet->warning()->isHidden());

    // Created after the setup save, so it counts just the changes made through the sheet.
    QSignalSpy changed(&store, &WorkspaceStore::changed);
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    QCOMPARE(changed.count(), 1); // once, though Return reaches the field and the default button
    QCOMPARE(store.all().size(), 1);
    // The existing workspace is replaced rather than joined by a second one, and it keeps its
    // first spelling. Its two tabs are the window's current ones.
    QCOMPARE(store.all().first().name, QStringLiteral("client work"));
    QCOMPARE(store.all().first().tabs.size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(!sheets->saveWorkspaceSheet(), waitLimit);
    QVERIFY(!f.state().showSaveWorkspace());

    // Raised again: a fresh sheet with an empty name; Escape closes it without saving.
    f.state().setShowSaveWorkspace(true);
    sheet = sheets->saveWorkspaceSheet();
    QVERIFY(sheet);
    QVERIFY(sheet->nameField()->text().isEmpty());
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Else"));
    QTest::keyClick(sheet, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!f.state().showSaveWorkspace(), waitLimit);
    // "Else" was typed but not stored, so the count is unchanged.
    QCOMPARE(store.all().size(), 1);
}

// The class is declared with Q_OBJECT in a .cpp file, so its moc output has to be included after
// it, as the next line does.
QTEST_MAIN(TestWorkspaceWindows)
#include "tst_workspacewindows.moc"
