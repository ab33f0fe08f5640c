// The keyboard's way through a browser window: Tab and Shift+Tab visit the areas in the order
// they are seen (tab bar, toolbar, sidebar, list, path bar, side panel), also after the view
// and the path bar were made again; Ctrl+F6 and Ctrl+Shift+F6 jump one area at a time; a
// button or a crumb reached that way takes its own keys.
#include "WindowTestSupport.h"

#include "views/SidebarView.h"
#include "window/PathBar.h"
#include "window/PathCrumb.h"
#include "window/StatusBar.h"
#include "window/WindowToolbar.h"

#include "assistant/SidePanelView.h"

#include <QTabBar>
#include <QTest>
#include <QToolButton>

namespace {

// Where a widget stands, in the words of the table below.
QString areaName(WindowFixture &fixture, const QWidget *widget)
{
    BrowserTab &tab = fixture.tab();
    if (!widget)
        return QStringLiteral("nothing");
    if (widget == fixture.window->tabBar())
        return QStringLiteral("tab bar");
    if (tab.toolbar()->isAncestorOf(widget))
        return QStringLiteral("toolbar");
    if (widget == tab.sidebar() || tab.sidebar()->isAncestorOf(widget))
        return QStringLiteral("sidebar");
    if (tab.paneColumn()->contentArea()->isAncestorOf(widget))
        return QStringLiteral("list");
    if (qobject_cast<const PathCrumb *>(widget) && tab.paneColumn()->isAncestorOf(widget))
        return QStringLiteral("path bar");
    if (tab.sidePanel()->isAncestorOf(widget))
        return QStringLiteral("side panel");
    return QString::fromLatin1(widget->metaObject()->className());
}

const QStringList entries{"a.txt", "b.txt", "docs/", "docs/inner.txt"};

} // namespace

class TestFocusOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void tabVisitsTheAreasInOrder_data();
    void tabVisitsTheAreasInOrder();
    void areaKeysJumpOneAreaEachPress_data();
    void areaKeysJumpOneAreaEachPress();
    void aReachedButtonOrCrumbTakesItsOwnKeys();

private:
    void prepare(const QString &how);

    std::unique_ptr<WindowFixture> m_fixture;
};

void TestFocusOrder::init()
{
    m_fixture = std::make_unique<WindowFixture>(entries);
    QVERIFY(m_fixture->open());
    // A second tab shows the tab bar; the side panel is open.
    m_fixture->window->openTab(BrowserWindowRequest::forFolder(m_fixture->root.path()), false);
    m_fixture->state().setShowSidePanel(true);
    // The sidebar decides itself whether it takes the keyboard; here it does.
    m_fixture->tab().sidebar()->setFocusPolicy(Qt::StrongFocus);
    QTRY_VERIFY(m_fixture->window->tabBar()->isVisible());
    QTRY_VERIFY(m_fixture->tab().sidePanel()->isVisible());
}

void TestFocusOrder::cleanup()
{
    m_fixture.reset();
}

void TestFocusOrder::prepare(const QString &how)
{
    BrowserState &state = m_fixture->state();
    if (how == QLatin1String("views made again")) {
        // A view and a path bar row made after the rest join Qt's chain at its end.
        state.setViewMode(ViewMode::grid);
        state.goTo(m_fixture->at(QStringLiteral("docs")));
        QTRY_VERIFY(!state.loading() && !state.allItems().isEmpty());
    }
    m_fixture->tab().paneColumn()->contentArea()->focusContent();
    QTRY_COMPARE(areaName(*m_fixture, QApplication::focusWidget()), QString("list"));
}

void TestFocusOrder::tabVisitsTheAreasInOrder_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QStringList>("areas");
    const QStringList forward{"list", "path bar", "side panel", "tab bar", "toolbar", "sidebar", "list"};
    QStringList backward = forward;
    std::reverse(backward.begin(), backward.end());
    for (const char *how : {"as made", "views made again"}) {
        QTest::addRow("Tab, %s", how) << QString::fromLatin1(how) << true << forward;
        QTest::addRow("Shift+Tab, %s", how) << QString::fromLatin1(how) << false << backward;
    }
}

void TestFocusOrder::tabVisitsTheAreasInOrder()
{
    QFETCH(QString, how);
    QFETCH(bool, forward);
    QFETCH(QStringList, areas);
    prepare(how);
    QWidget *start = QApplication::focusWidget();
    QStringList visited{areaName(*m_fixture, start)};
    for (int press = 0; press < 100; ++press) {
        QWidget *from = QApplication::focusWidget();
        QVERIFY(from);
        QTest::keyClick(from, Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        QWidget *now = QApplication::focusWidget();
        QVERIFY2(now != from, qPrintable(QStringLiteral("Tab stayed in ") + areaName(*m_fixture, from)));
        const QString area = areaName(*m_fixture, now);
        if (area != visited.last())
            visited.append(area);
        if (now == start)
            break;
    }
    QCOMPARE(visited, areas);
}

void TestFocusOrder::areaKeysJumpOneAreaEachPress_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QStringList>("areas");
    const QStringList forward{"path bar", "side panel", "tab bar", "toolbar", "sidebar", "list"};
    const QStringList backward{"sidebar", "toolbar", "tab bar", "side panel", "path bar", "list"};
    for (const char *how : {"as made", "views made again"}) {
        QTest::addRow("Ctrl+F6, %s", how) << QString::fromLatin1(how) << true << forward;
        QTest::addRow("Ctrl+Shift+F6, %s", how) << QString::fromLatin1(how) << false << backward;
    }
}

void TestFocusOrder::areaKeysJumpOneAreaEachPress()
{
    QFETCH(QString, how);
    QFETCH(bool, forward);
    QFETCH(QStringList, areas);
    prepare(how);
    QStringList visited;
    for (qsizetype press = 0; press < areas.size(); ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6,
                        forward ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
        visited.append(areaName(*m_fixture, QApplication::focusWidget()));
    }
    QCOMPARE(visited, areas);
}

void TestFocusOrder::aReachedButtonOrCrumbTakesItsOwnKeys()
{
    // Space on New Folder makes a folder (the key handler would preview the selection).
    m_fixture->state().setSelection({m_fixture->at(QStringLiteral("a.txt"))});
    QToolButton *newFolder = m_fixture->tab().toolbar()->newFolderButton();
    newFolder->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), newFolder);
    QTest::keyClick(newFolder, Qt::Key_Space);
    QTRY_VERIFY(QFileInfo(m_fixture->at(QStringLiteral("untitled folder"))).isDir());
    QVERIFY(!m_fixture->state().preview());

    // Return on the first crumb goes there; the new last crumb keeps the keyboard.
    PathBar *bar = m_fixture->tab().paneColumn()->statusBar()->pathBar();
    const QList<PathCrumb *> crumbs = bar->crumbs();
    QVERIFY(crumbs.size() >= 2);
    PathCrumb *first = crumbs.first();
    const QString target = first->path();
    first->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(first));
    QTest::keyClick(first, Qt::Key_Return);
    QTRY_COMPARE(m_fixture->state().location().folderPath(), target);
    QTRY_VERIFY(qobject_cast<PathCrumb *>(QApplication::focusWidget()));
    QCOMPARE(static_cast<PathCrumb *>(QApplication::focusWidget())->path(), target);
}

QTEST_MAIN(TestFocusOrder)
#include "tst_focusorder.moc"
