// The browser window and its tabs: pending folders, the application's notifications, the
// tab keys, the content area's precedence, the status bar, and Show in Folder.
#include "../browser/BrowserTestSupport.h"

#include "shell/VeltoApp.h"
#include "browser/ArrangedItemsModel.h"
#include "fileops/FileOps.h"
#include "platform/Paths.h"
#include "views/FileListView.h"
#include "window/BrowserContent.h"
#include "window/BrowserTab.h"
#include "window/BrowserWindow.h"
#include "window/ContentArea.h"
#include "widgets/ContentUnavailableView.h"
#include "window/EmptyFolderView.h"
#include "window/PaneColumn.h"
#include "browser/PaneModel.h"
#include "window/StatusBar.h"
#include "window/WindowHandOffs.h"

#include <QApplication>
#include <algorithm>
#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTabBar>
#include <QPointer>
#include <QTest>

class TestBrowserWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void pendingFoldersGoToNewTabsInOrder();
    void tabKeys();
    void captionFollowsTheCurrentTab();
    void openFolderReachesOnlyItsTab();
    void newTabGoesToTheNamedOrKeyTab();
    void previewOnlyInTheKeyTab();
    void pendingSelectionIsUsedOnce();
    void lastKeyTabIsRecorded();
    void contentPrecedence_data();
    void contentPrecedence();
    void emptyStateTitles();
    void statusBarShowsBusyAndActivePane();
    void quietReloadMovesOnlyTheNewRow();
    void showInFolderOpensATabWithTheItemsSelected();
    void conflictMessages();
    void conflictAlertAnswers_data();
    void conflictAlertAnswers();
    void runQuestionAnswers_data();
    void runQuestionAnswers();
    void folderChooserAnswers();

private:
    BrowserWindow *makeWindow(const QString &folder);
    QString folder(const QString &name) const;

    std::unique_ptr<PaneFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_dir;
    QList<QPointer<BrowserWindow>> m_windows;
};

void TestBrowserWindow::init()
{
    m_fixture = std::make_unique<PaneFixture>();
    m_dir = std::make_unique<QTemporaryDir>();
    while (VeltoApp::shared().takePendingFolder()) {
    }
}

void TestBrowserWindow::cleanup()
{
    for (const QPointer<BrowserWindow> &window : std::as_const(m_windows))
        delete window.data();
    m_windows.clear();
    QApplication::processEvents();
}

QString TestBrowserWindow::folder(const QString &name) const
{
    const QString path = m_dir->filePath(name);
    QDir().mkpath(path);
    return path;
}

BrowserWindow *TestBrowserWindow::makeWindow(const QString &folder)
{
    auto *window = new BrowserWindow(m_fixture->services(false));
    window->openTab(BrowserWindowRequest::forFolder(folder));
    window->show();
    m_windows.append(window);
    return window;
}

void TestBrowserWindow::pendingFoldersGoToNewTabsInOrder()
{
    const QString a = folder(QStringLiteral("a")), b = folder(QStringLiteral("b")), c = folder(QStringLiteral("c"));
    VeltoApp::shared().appendPendingFolder(a);
    VeltoApp::shared().appendPendingFolder(b);
    BrowserWindow *window = makeWindow(c);
    BrowserTab *second = window->openTab(BrowserWindowRequest::forFolder(c));
    BrowserTab *third = window->openTab(BrowserWindowRequest::forFolder(c));
    QCOMPARE(window->tab(0)->state().location().folderPath(), a);
    QCOMPARE(second->state().location().folderPath(), b);
    QCOMPARE(third->state().location().folderPath(), c);
    QVERIFY(VeltoApp::shared().pendingFolders().isEmpty());
}

void TestBrowserWindow::tabKeys()
{
    const QString a = folder(QStringLiteral("a"));
    BrowserWindow *window = makeWindow(a);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QVERIFY(window->tabBar()->isHidden());

    QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
    QCOMPARE(window->tabCount(), 2);
    QCOMPARE(window->currentIndex(), 1);
    QVERIFY(window->tabBar()->isVisible());
    // A new tab opens on the current pane's folder.
    QCOMPARE(window->currentTab()->state().location().folderPath(), a);

    QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(window->currentIndex(), 0);
    QTest::keyClick(window, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(window->currentIndex(), 2);

    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(window->tabCount(), 2);
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    QCOMPARE(window->tabCount(), 1);
    QVERIFY(window->tabBar()->isHidden());
    // The last tab closes the window.
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    QTRY_VERIFY(!m_windows.first());
}

void TestBrowserWindow::captionFollowsTheCurrentTab()
{
    const QString a = folder(QStringLiteral("alpha")), b = folder(QStringLiteral("beta"));
    BrowserWindow *window = makeWindow(a);
    QCOMPARE(window->windowTitle(), QStringLiteral("alpha \u2014 ") + Paths::abbreviatedWithTilde(a));
    window->openTab(BrowserWindowRequest::forFolder(b));
    QVERIFY(window->windowTitle().startsWith(QStringLiteral("beta \u2014 ")));
    QCOMPARE(window->tabBar()->tabText(1), QStringLiteral("beta"));
    window->currentTab()->state().goTo(a);
    QCOMPARE(window->tabBar()->tabText(1), QStringLiteral("alpha"));
    QVERIFY(window->windowTitle().startsWith(QStringLiteral("alpha \u2014 ")));
}

void TestBrowserWindow::openFolderReachesOnlyItsTab()
{
    const QString a = folder(QStringLiteral("a")), b = folder(QStringLiteral("b")), target = folder(QStringLiteral("t"));
    touch(target + QStringLiteral("/pick.txt"));
    BrowserWindow *window = makeWindow(a);
    BrowserTab *first = window->tab(0);
    BrowserTab *second = window->openTab(BrowserWindowRequest::forFolder(b));

    Q_EMIT VeltoApp::shared().veltoOpenFolder(target, first, target + QStringLiteral("/pick.txt"));
    QCOMPARE(first->state().location().folderPath(), target);
    QCOMPARE(second->state().location().folderPath(), b);
    QTRY_COMPARE(first->state().selection(), QSet<QString>{target + QStringLiteral("/pick.txt")});

    // A notification naming no tab, or another object, changes nothing.
    Q_EMIT VeltoApp::shared().veltoOpenFolder(a, nullptr, QString());
    Q_EMIT VeltoApp::shared().veltoOpenFolder(a, window, QString());
    QCOMPARE(first->state().location().folderPath(), target);
    QCOMPARE(second->state().location().folderPath(), b);
}

void TestBrowserWindow::newTabGoesToTheNamedOrKeyTab()
{
    const QString a = folder(QStringLiteral("a")), b = folder(QStringLiteral("b")), c = folder(QStringLiteral("c"));
    BrowserWindow *front = makeWindow(a);
    BrowserWindow *back = makeWindow(b);
    front->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(front));

    // Named: that tab's window, key or not.
    Q_EMIT VeltoApp::shared().veltoNewTab(c, back->tab(0));
    QCOMPARE(back->tabCount(), 2);
    QCOMPARE(back->tab(1)->state().location().folderPath(), c);
    QCOMPARE(front->tabCount(), 1);

    // Unnamed: the key tab's window only.
    Q_EMIT VeltoApp::shared().veltoNewTab(c, nullptr);
    QCOMPARE(front->tabCount(), 2);
    QCOMPARE(back->tabCount(), 2);
}

void TestBrowserWindow::previewOnlyInTheKeyTab()
{
    const QString a = folder(QStringLiteral("a")), b = folder(QStringLiteral("b"));
    BrowserWindow *front = makeWindow(a);
    BrowserWindow *back = makeWindow(b);
    BrowserTab *hiddenTab = front->tab(0);
    BrowserTab *keyTab = front->openTab(BrowserWindowRequest::forFolder(b));
    front->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(front));
    Q_EMIT VeltoApp::shared().veltoPreview(a + QStringLiteral("/x.pdf"));
    QCOMPARE(keyTab->state().preview(), std::optional<QString>(a + QStringLiteral("/x.pdf")));
    QCOMPARE(hiddenTab->state().preview(), std::nullopt);
    QCOMPARE(back->tab(0)->state().preview(), std::nullopt);
}

void TestBrowserWindow::pendingSelectionIsUsedOnce()
{
    const QString a = folder(QStringLiteral("a"));
    touch(a + QStringLiteral("/one.txt"));
    touch(a + QStringLiteral("/two.txt"));
    VeltoApp::shared().setPendingSelection(a + QStringLiteral("/"), a + QStringLiteral("/two.txt"));
    BrowserWindow *window = makeWindow(a);
    BrowserTab *tab = window->tab(0);
    QTRY_COMPARE(tab->state().selection(), QSet<QString>{a + QStringLiteral("/two.txt")});
    QVERIFY(!VeltoApp::shared().takePendingSelection(a));
    tab->state().setSelection({});
    // Showing the tab again selects nothing.
    window->openTab(BrowserWindowRequest::forFolder(a));
    window->setCurrentIndex(0);
    waitForPendingWork();
    QVERIFY(tab->state().selection().isEmpty());
}

void TestBrowserWindow::lastKeyTabIsRecorded()
{
    const QString a = folder(QStringLiteral("a")), b = folder(QStringLiteral("b"));
    VeltoApp::shared().setLastKeyBrowserWindow(nullptr);
    BrowserWindow *first = makeWindow(a);
    QCOMPARE(VeltoApp::shared().lastKeyBrowserWindow(), first->tab(0));
    // A window that joins while another is recorded and is not key leaves the record.
    BrowserWindow *second = makeWindow(b);
    if (!second->isActiveWindow())
        QCOMPARE(VeltoApp::shared().lastKeyBrowserWindow(), first->tab(0));
    second->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(second));
    QCOMPARE(VeltoApp::shared().lastKeyBrowserWindow(), second->tab(0));
    BrowserTab *added = second->openTab(BrowserWindowRequest::forFolder(a));
    QCOMPARE(VeltoApp::shared().lastKeyBrowserWindow(), added);
    // The registry holds every tab, weakly.
    QList<QObject *> registered;
    for (const VeltoApp::WindowEntry &entry : VeltoApp::shared().browserWindows())
        registered.append(entry.window);
    QVERIFY(registered.contains(added));
    second->closeTab(1);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const VeltoApp::WindowEntry &entry : VeltoApp::shared().browserWindows())
        QVERIFY(entry.window != nullptr);
}

void TestBrowserWindow::contentPrecedence_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("page");
    QTest::newRow("items") << "items" << int(ContentArea::Page::content);
    QTest::newRow("no items") << "" << int(ContentArea::Page::empty);
    QTest::newRow("no items yet, loading") << "loading" << int(ContentArea::Page::content);
    QTest::newRow("no items in columns") << "columns" << int(ContentArea::Page::content);
    QTest::newRow("an error wins over empty") << "error" << int(ContentArea::Page::error);
    QTest::newRow("remote wins over a stale error") << "error remote" << int(ContentArea::Page::remote);
    QTest::newRow("mail wins over both") << "error remote mail" << int(ContentArea::Page::mail);
}

void TestBrowserWindow::contentPrecedence()
{
    QFETCH(QString, setup);
    QFETCH(int, page);
    BrowserState state(QStringLiteral("/f"), m_fixture->services());
    QTRY_COMPARE(m_fixture->lister.calls.size(), 1);
    m_fixture->lister.finish(0, QList<FileItem>{});
    QTRY_VERIFY(!state.loading());
    ContentArea area(state);
    const QStringList steps = setup.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (steps.contains(QStringLiteral("items")))
        state.setItems({fakeFile(QStringLiteral("/f/a.txt"))});
    if (steps.contains(QStringLiteral("loading")))
        state.setLoading(true);
    if (steps.contains(QStringLiteral("columns")))
        state.setViewMode(ViewMode::columns);
    if (steps.contains(QStringLiteral("error")))
        state.setLoadError(QStringLiteral("The folder \u201Cf\u201D doesn\u2019t exist."));
    if (steps.contains(QStringLiteral("remote")))
        state.setRemote(std::make_shared<RemoteModel>());
    if (steps.contains(QStringLiteral("mail")))
        state.setMailAccount(QUuid::createUuid());
    QCOMPARE(int(area.page()), page);
    if (area.page() == ContentArea::Page::error) {
        QCOMPARE(area.errorView()->title(), QStringLiteral("Can't open this folder"));
        QCOMPARE(area.errorView()->description(), QStringLiteral("The folder \u201Cf\u201D doesn\u2019t exist."));
    }
}

void TestBrowserWindow::emptyStateTitles()
{
    BrowserState state(QStringLiteral("/f"), m_fixture->services());
    QTRY_COMPARE(m_fixture->lister.calls.size(), 1);
    m_fixture->lister.finish(0, QList<FileItem>{fakeFile(QStringLiteral("/f/a.txt"))});
    QTRY_VERIFY(!state.loading());
    ContentArea area(state);
    QCOMPARE(area.page(), ContentArea::Page::content);
    QVERIFY(qobject_cast<FileListView *>(area.content()->view()));
    state.setFilter(QStringLiteral("zzz"));
    QCOMPARE(area.page(), ContentArea::Page::empty);
    QCOMPARE(area.emptyView()->title(), QStringLiteral("No matches"));
    state.setFilter(QString());
    QCOMPARE(area.page(), ContentArea::Page::content);
    state.setItems({});
    QCOMPARE(area.emptyView()->title(), QStringLiteral("Empty"));
    QCOMPARE(area.emptyView()->symbol().first(), QStringLiteral("folder"));
    // List and tree are two views: switching builds a new one.
    // Watched weakly: the new view may take the old one's address once that is freed.
    QPointer<QWidget> list = area.content()->view();
    state.setViewMode(ViewMode::tree);
    QVERIFY(!list || area.content()->view() != list);
}

void TestBrowserWindow::statusBarShowsBusyAndActivePane()
{
    FileOps ops;
    PaneFixture fixture;
    BrowserServices services = fixture.services();
    services.fileOps = &ops;
    BrowserState state(QStringLiteral("/f"), services);
    PaneModel panes;
    PaneColumn column(state, panes, PaneColumn::Role::main);
    column.show();
    StatusBar *bar = column.statusBar();
    QCOMPARE(bar->height(), StatusBar::barHeight);
    QVERIFY(bar->showsActivity()); // still loading
    QTRY_COMPARE(fixture.lister.calls.size(), 1);
    fixture.lister.finish(0, QList<FileItem>{fakeFile(QStringLiteral("/f/a.txt")), fakeFile(QStringLiteral("/f/b.txt"))});
    QTRY_VERIFY(!bar->showsActivity());
    QTRY_COMPARE(bar->statusText(), state.statusText());
    QVERIFY(bar->statusText().startsWith(QStringLiteral("2 items")));

    ops.setBusy(QStringLiteral("Moving 3 items"));
    QVERIFY(bar->showsActivity());
    QCOMPARE(bar->busyText(), QStringLiteral("Moving 3 items"));
    ops.setBusy(QString());
    QVERIFY(!bar->showsActivity());

    // One pane: no tint. Two panes: the active one only.
    QVERIFY(!bar->isActive());
    PaneFixture otherFixture;
    panes.setOther(new BrowserState(QStringLiteral("/g"), otherFixture.services()));
    QVERIFY(bar->isActive());
    panes.setActiveOther(true);
    QVERIFY(!bar->isActive());
    panes.setOther(nullptr);
    QVERIFY(!bar->isActive());
}

void TestBrowserWindow::quietReloadMovesOnlyTheNewRow()
{
    const QString a = folder(QStringLiteral("a"));
    for (int i = 0; i < 50; ++i)
        touch(a + QStringLiteral("/f%1.txt").arg(i, 2, 10, QLatin1Char('0')));
    BrowserWindow *window = makeWindow(a);
    BrowserTab *tab = window->tab(0);
    QTRY_COMPARE(tab->state().items().size(), 50);
    auto *view = qobject_cast<FileListView *>(tab->findChild<BrowserContent *>()->view());
    QVERIFY(view);
    ArrangedItemsModel *model = view->itemsModel();
    QCOMPARE(model->rowCount(), 50);
    view->selectionModel()->select(model->index(10, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCOMPARE(tab->state().selection(), QSet<QString>{a + QStringLiteral("/f10.txt")});
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);

    touch(a + QStringLiteral("/f05b.txt")); // the watcher's quiet reload brings it
    QTRY_COMPARE(model->rowCount(), 51);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(inserts.count(), 1);
    QCOMPARE(inserts.first().at(1).toInt(), 6);
    QCOMPARE(view->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(view->selectionModel()->selectedRows().first().row(), 11);
}

void TestBrowserWindow::showInFolderOpensATabWithTheItemsSelected()
{
    const QString a = folder(QStringLiteral("a")), b = folder(QStringLiteral("b"));
    touch(b + QStringLiteral("/x.txt"));
    touch(b + QStringLiteral("/y.txt"));
    touch(b + QStringLiteral("/z.txt"));
    BrowserWindow *window = makeWindow(a);
    VeltoApp::shared().setLastKeyBrowserWindow(window->tab(0));
    int newWindows = 0;
    showItemsInVelto({b + QStringLiteral("/x.txt"), b + QStringLiteral("/z.txt")},
                     [&](const BrowserWindowRequest &) { ++newWindows; return nullptr; });
    QCOMPARE(newWindows, 0);
    QCOMPARE(window->tabCount(), 2);
    BrowserTab *shown = window->currentTab();
    QCOMPARE(shown->state().location().folderPath(), b);
    QTRY_COMPARE(shown->state().selection(), (QSet<QString>{b + QStringLiteral("/x.txt"), b + QStringLiteral("/z.txt")}));

    // With the recorded window gone, a new window is asked for.
    delete window;
    showItemsInVelto({b + QStringLiteral("/y.txt")}, [&](const BrowserWindowRequest &request) {
        ++newWindows;
        BrowserWindow *made = makeWindow(request.folder);
        return made;
    });
    QCOMPARE(newWindows, 1);
    QTRY_COMPARE(m_windows.last()->currentTab()->state().selection(), QSet<QString>{b + QStringLiteral("/y.txt")});
}

void TestBrowserWindow::conflictMessages()
{
    const QString docs = folder(QStringLiteral("Documents"));
    QCOMPARE(conflictMessage({QStringLiteral("/x/a.txt")}, docs), QStringLiteral("\u201Ca.txt\u201D already exists in Documents"));
    QCOMPARE(conflictMessage({QStringLiteral("/x/a.txt"), QStringLiteral("/x/b.txt")}, docs),
             QStringLiteral("2 items already exist in Documents"));
}

void TestBrowserWindow::conflictAlertAnswers_data()
{
    QTest::addColumn<QString>("button"); // empty: Escape
    QTest::addColumn<int>("choice");     // -1: none
    QTest::newRow("Keep Both") << "Keep Both" << int(TransferJob::Conflict::keepBoth);
    QTest::newRow("Replace") << "Replace" << int(TransferJob::Conflict::replace);
    QTest::newRow("Skip") << "Skip" << int(TransferJob::Conflict::skip);
    QTest::newRow("Cancel") << "Cancel" << -1;
    QTest::newRow("Escape") << "" << -1;
}

void TestBrowserWindow::conflictAlertAnswers()
{
    QFETCH(QString, button);
    QFETCH(int, choice);
    const QString docs = folder(QStringLiteral("Documents"));
    QString shownText;
    QTimer::singleShot(0, [&] {
        auto *alert = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(alert);
        shownText = alert->text() + QLatin1Char('|') + alert->informativeText();
        if (button.isEmpty()) {
            QTest::keyClick(alert, Qt::Key_Escape);
            return;
        }
        for (QAbstractButton *candidate : alert->buttons()) {
            if (candidate->text() == button)
                candidate->click();
        }
    });
    const std::optional<TransferJob::Conflict> answer = askConflictChoice({QStringLiteral("/x/a.txt")}, docs, nullptr);
    QCOMPARE(answer.has_value() ? int(*answer) : -1, choice);
    QCOMPARE(shownText, conflictMessage({QStringLiteral("/x/a.txt")}, docs) + QLatin1Char('|') + conflictInformativeText());
}

void TestBrowserWindow::runQuestionAnswers_data()
{
    QTest::addColumn<bool>("offerOpenWith");
    QTest::addColumn<QString>("press");   // a button's text, or a key: "Return", "Escape"
    QTest::addColumn<int>("choice");       // RunChoice
    QTest::addColumn<QStringList>("buttons");

    const QStringList all{QStringLiteral("Run"), QStringLiteral("Open With\u2026"), QStringLiteral("Cancel")};
    const QStringList noOpenWith{QStringLiteral("Run"), QStringLiteral("Cancel")};
    // Cancel is the default: a Return that comes before the person moved anywhere runs nothing.
    QTest::newRow("Return right away") << true << "Return" << int(RunChoice::cancel) << all;
    QTest::newRow("Escape") << true << "Escape" << int(RunChoice::cancel) << all;
    QTest::newRow("Run") << true << "Run" << int(RunChoice::run) << all;
    QTest::newRow("Open With") << true << "Open With\u2026" << int(RunChoice::openWith) << all;
    QTest::newRow("no application opens it as a document") << false << "Cancel" << int(RunChoice::cancel) << noOpenWith;
}

void TestBrowserWindow::runQuestionAnswers()
{
    QFETCH(bool, offerOpenWith);
    QFETCH(QString, press);
    QFETCH(int, choice);
    QFETCH(QStringList, buttons);
    QString shownText, defaultButton;
    QStringList shownButtons;
    QTimer::singleShot(0, [&] {
        auto *alert = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(alert);
        shownText = alert->text();
        defaultButton = alert->defaultButton() ? alert->defaultButton()->text() : QString();
        for (QAbstractButton *button : alert->buttons())
            shownButtons.append(button->text());
        if (press == QStringLiteral("Return") || press == QStringLiteral("Escape")) {
            QWidget *focused = alert->focusWidget() ? alert->focusWidget() : alert;
            QTest::keyClick(focused, press == QStringLiteral("Return") ? Qt::Key_Return : Qt::Key_Escape);
            return;
        }
        for (QAbstractButton *candidate : alert->buttons()) {
            if (candidate->text() == press)
                candidate->click();
        }
    });
    const RunChoice answer = askRunProgram(QStringLiteral("/x/install.sh"), offerOpenWith, nullptr);
    QCOMPARE(int(answer), choice);
    QCOMPARE(shownText, QStringLiteral("\u201Cinstall.sh\u201D is a program. Do you want to run it?"));
    QCOMPARE(defaultButton, QStringLiteral("Cancel"));
    std::sort(shownButtons.begin(), shownButtons.end());
    std::sort(buttons.begin(), buttons.end());
    QCOMPARE(shownButtons, buttons);
}

void TestBrowserWindow::folderChooserAnswers()
{
    const QString target = folder(QStringLiteral("target"));
    QString acceptLabel;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        acceptLabel = dialog->labelText(QFileDialog::Accept);
        dialog->selectFile(target);
        static_cast<QDialog *>(dialog)->accept();
    });
    const FolderChoice choice{QStringLiteral("Move Here"), QStringLiteral("Move “a.txt” to…"), m_dir->path()};
    QCOMPARE(chooseFolder(choice, nullptr), std::optional<QString>(target));
    QCOMPARE(acceptLabel, QStringLiteral("Move Here"));

    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    QCOMPARE(chooseFolder(choice, nullptr), std::nullopt);
}

QTEST_MAIN(TestBrowserWindow)
#include "tst_browserwindow.moc"
