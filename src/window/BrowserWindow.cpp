/*
 * Runs a tabbed window as two parallel lists, the labels in a QTabBar and the BrowserTab pages in
 * a QStackedWidget, where one index must name the same tab in both. The bar's current index
 * decides: switching goes through it, and its currentChanged signal makes the stack, the window
 * title and the application's record of the key tab follow. Opening, closing and moving therefore
 * bring both lists into step before tabsChanged is emitted. Tabs reach back to the window through
 * their signals and the Host callbacks that openTab hands them.
 */
#include "window/BrowserWindow.h"

#include "shell/KeyBindings.h"
#include "shell/VeltoApp.h"
#include "browser/BrowserState.h"
#include "platform/Paths.h"
#include "window/BrowserTab.h"
#include "window/FocusOrder.h"
#include "browser/WindowTitles.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

BrowserWindow::BrowserWindow(BrowserServices services, QWidget *parent)
    : QMainWindow(parent)
    , m_services(std::move(services))
{
    // close() ends in deletion, so a window has to be made with new, and a pointer kept past
    // closing has to be a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Velto"));
    resize(defaultSize);

    m_tabBar = new QTabBar;
    m_tabBar->setDocumentMode(true);
    m_tabBar->setTabsClosable(true);
    m_tabBar->setMovable(true);
    m_tabBar->setExpanding(true);
    m_tabBar->setAutoHide(true);
    m_tabBar->setElideMode(Qt::ElideMiddle);
    // Reached with Tab only; the arrows then switch tabs. A click leaves the keyboard where it was.
    m_tabBar->setFocusPolicy(Qt::TabFocus);
    m_stack = new QStackedWidget;

    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabBar);
    layout->addWidget(m_stack, 1);
    setCentralWidget(central);

    connect(m_tabBar, &QTabBar::currentChanged, this, &BrowserWindow::currentChanged);
    connect(m_tabBar, &QTabBar::tabCloseRequested, this, &BrowserWindow::closeTab);
    // The bar has already reordered itself here, and the stack repeats the move: with A, B, C,
    // dragging A from 0 to 2 gives B, C, A in both. Taking out the shown page makes the stack show
    // another one, hence the setCurrentIndex after the insert.
    connect(m_tabBar, &QTabBar::tabMoved, this, [this](int from, int to) {
        QWidget *moved = m_stack->widget(from);
        m_stack->removeWidget(moved);
        m_stack->insertWidget(to, moved);
        m_stack->setCurrentIndex(m_tabBar->currentIndex());
        Q_EMIT tabsChanged();
    });

    // A shortcut fires only while its action belongs to a widget, so addAction on the window is
    // what makes the keys work, with or without a menu showing them.
    auto action = [this](const QString &text, const QList<QKeySequence> &keys, void (BrowserWindow::*slot)()) {
        auto *made = new QAction(text, this);
        made->setShortcuts(keys);
        made->setShortcutContext(Qt::WindowShortcut);
        connect(made, &QAction::triggered, this, slot);
        addAction(made);
        return made;
    };
    m_newTab = action(QStringLiteral("New Tab"), KeyBindings::keys(KeyCommand::newTab), &BrowserWindow::newTab);
    m_closeTab = action(QStringLiteral("Close Tab"), KeyBindings::keys(KeyCommand::closeTab), &BrowserWindow::closeCurrentTab);
    m_nextTab = action(QStringLiteral("Show Next Tab"), KeyBindings::keys(KeyCommand::nextTab), &BrowserWindow::nextTab);
    m_previousTab =
        action(QStringLiteral("Show Previous Tab"), KeyBindings::keys(KeyCommand::previousTab), &BrowserWindow::previousTab);
    m_nextArea = action(QStringLiteral("Next Area"), KeyBindings::keys(KeyCommand::nextArea), &BrowserWindow::nextArea);
    m_previousArea =
        action(QStringLiteral("Previous Area"), KeyBindings::keys(KeyCommand::previousArea), &BrowserWindow::previousArea);
}

BrowserWindow::~BrowserWindow() = default;

QList<QWidget *> BrowserWindow::focusAreas() const
{
    QList<QWidget *> areas{m_tabBar};
    if (BrowserTab *tab = currentTab())
        areas << tab->focusAreas();
    return areas;
}

// QWidget's own version passes Tab and Shift+Tab up to the window, so this one override also
// decides for the widgets inside the tabs. Returning true means the focus was moved.
bool BrowserWindow::focusNextPrevChild(bool next)
{
    // What lies outside the areas (the palette over the tab) keeps Qt's own order.
    const QList<QWidget *> areas = focusAreas();
    QWidget *from = QApplication::focusWidget();
    if (from && FocusOrder::areaOf(areas, from) == areas.size())
        return QMainWindow::focusNextPrevChild(next);
    if (QWidget *to = FocusOrder::next(*this, areas, from, next)) {
        to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return QMainWindow::focusNextPrevChild(next);
}

void BrowserWindow::nextArea()
{
    if (QWidget *to = FocusOrder::nextArea(*this, focusAreas(), QApplication::focusWidget(), true))
        to->setFocus(Qt::TabFocusReason);
}

void BrowserWindow::previousArea()
{
    if (QWidget *to = FocusOrder::nextArea(*this, focusAreas(), QApplication::focusWidget(), false))
        to->setFocus(Qt::BacktabFocusReason);
}

BrowserTab *BrowserWindow::openTab(const BrowserWindowRequest &request, bool makeCurrent)
{
    auto *made = new BrowserTab(request, m_services);
    // The page goes in before the label: the first label added to an empty bar becomes current
    // inside addTab, and currentChanged then looks up the page at index 0.
    m_stack->addWidget(made);
    const int index = m_tabBar->addTab(made->title());
    updateTabText(made);
    connect(made, &BrowserTab::titleChanged, this, [this, made] {
        updateTabText(made);
        if (made == currentTab())
            updateCaption();
    });
    connect(made, &BrowserTab::folderChanged, this, &BrowserWindow::tabsChanged);
    connect(made, &BrowserTab::activeStateChanged, this, [this, made] {
        if (made == currentTab())
            Q_EMIT focusedStateChanged();
    });
    BrowserTab::Host host;
    // Both callbacks hold the window weakly, so a tab that calls them while the window is going
    // away gets null or false. The tab pointer in isCurrent is only compared.
    host.openTab = [window = QPointer<BrowserWindow>(this)](const BrowserWindowRequest &request) {
        return window ? window->openTab(request) : nullptr;
    };
    host.isCurrent = [window = QPointer<BrowserWindow>(this), made] { return window && window->currentTab() == made; };
    made->attach(this, std::move(host));
    // The only tab is made current even when the caller asked for a background one, as the window
    // has nothing else to show.
    if (makeCurrent || m_tabBar->count() == 1)
        setCurrentIndex(index);
    // A background tab leaves the current index alone, so this is its only announcement. For a tab
    // made current, currentChanged has already emitted the signal once, and listeners hear it
    // again.
    Q_EMIT tabsChanged();
    return made;
}

QString BrowserWindow::newTabFolder() const
{
    if (const BrowserTab *current = currentTab()) {
        // The active pane may be the second one. A location that is not a folder has no path to
        // offer, so the home folder is used.
        const Location &location = current->activeState().location();
        if (location.isFolder())
            return location.folderPath();
    }
    return Paths::homeFolder();
}

void BrowserWindow::newTab()
{
    openTab(BrowserWindowRequest::forFolder(newTabFolder()));
}

void BrowserWindow::closeTab(int index)
{
    // closeCurrentTab passes -1 when there are no tabs, which ends here.
    if (index < 0 || index >= m_tabBar->count())
        return;
    // The last tab stays in place while the window closes, so that listeners to closing() can
    // still read it.
    if (m_tabBar->count() == 1) {
        close();
        return;
    }
    // The page leaves the stack before its label leaves the bar, because removeTab can emit
    // currentChanged with an index counted without the closed tab. The page is then deleted from
    // the event loop, since a call from the tab itself may still be running.
    QWidget *closing = m_stack->widget(index);
    m_stack->removeWidget(closing);
    m_tabBar->removeTab(index);
    closing->deleteLater();
    m_stack->setCurrentIndex(m_tabBar->currentIndex());
    Q_EMIT tabsChanged();
}

void BrowserWindow::closeCurrentTab()
{
    closeTab(currentIndex());
}

void BrowserWindow::nextTab()
{
    // Wraps around: from index 2 of 3 tabs, (2 + 1) % 3 gives 0.
    if (tabCount() > 1)
        setCurrentIndex((currentIndex() + 1) % tabCount());
}

void BrowserWindow::previousTab()
{
    // Adding the count first keeps the remainder from going negative: from index 0 of 3 tabs, (0 +
    // 3 - 1) % 3 gives 2.
    if (tabCount() > 1)
        setCurrentIndex((currentIndex() + tabCount() - 1) % tabCount());
}

int BrowserWindow::tabCount() const
{
    return m_tabBar->count();
}

BrowserTab *BrowserWindow::tab(int index) const
{
    // An index out of range, such as the bar's -1 when it is empty, gives null, so callers of
    // tab() and currentTab() have to check.
    return qobject_cast<BrowserTab *>(m_stack->widget(index));
}

BrowserTab *BrowserWindow::currentTab() const
{
    return tab(m_tabBar->currentIndex());
}

int BrowserWindow::currentIndex() const
{
    return m_tabBar->currentIndex();
}

void BrowserWindow::setCurrentIndex(int index)
{
    // Goes through the bar so that currentChanged does the rest; choosing the tab that is already
    // current emits nothing.
    m_tabBar->setCurrentIndex(index);
}

QList<BrowserTab *> BrowserWindow::tabs() const
{
    QList<BrowserTab *> list;
    for (int i = 0; i < m_stack->count(); ++i)
        list.append(tab(i));
    return list;
}

BrowserState *BrowserWindow::focusedState() const
{
    const BrowserTab *current = currentTab();
    return current ? &current->activeState() : nullptr;
}

int BrowserWindow::indexOf(const BrowserTab *tab) const
{
    // Looked up each time, because moving or closing tabs shifts the indexes.
    for (int i = 0; i < m_stack->count(); ++i) {
        if (m_stack->widget(i) == tab)
            return i;
    }
    return -1;
}

void BrowserWindow::currentChanged(int index)
{
    if (index < 0)
        return;
    // The page is switched before the signals go out, so their listeners find the new tab both
    // current and on show.
    m_stack->setCurrentIndex(index);
    updateCaption();
    noteKey();
    Q_EMIT currentTabChanged(currentTab());
    Q_EMIT focusedStateChanged();
    Q_EMIT tabsChanged();
}

void BrowserWindow::updateTabText(BrowserTab *tab)
{
    const int index = indexOf(tab);
    // A closed tab lives on until its deferred deletion and may still report a title; it is no
    // longer in the stack and is skipped.
    if (index < 0)
        return;
    m_tabBar->setTabText(index, tab->title());
    m_tabBar->setTabToolTip(index, windowCaption(tab->title(), tab->subtitle()));
}

void BrowserWindow::updateCaption()
{
    const BrowserTab *current = currentTab();
    setWindowTitle(current ? windowCaption(current->title(), current->subtitle()) : QStringLiteral("Velto"));
}

void BrowserWindow::noteKey()
{
    // ActivationChange also arrives when the window loses activation. The check leaves the record
    // alone then, so it keeps naming the tab that was last key.
    if (isActiveWindow() && currentTab())
        VeltoApp::shared().setLastKeyBrowserWindow(currentTab());
}

void BrowserWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        noteKey();
}

void BrowserWindow::closeEvent(QCloseEvent *event)
{
    // The flag is never reset, so closing() is emitted once even if another close event follows.
    if (!m_closing) {
        m_closing = true;
        Q_EMIT closing(this);
    }
    event->accept();
}
