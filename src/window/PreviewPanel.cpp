#include "window/PreviewPanel.h"

#include "browser/BrowserState.h"
#include "views/ArrowKeyNavigation.h"
#include "window/PreviewWindow.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

PreviewPanel &PreviewPanel::shared()
{
    // Never deleted: the window goes when the application quits (aboutToQuit), while widgets
    // may still be destroyed; a child of the application would go after them and crash.
    static PreviewPanel *panel = new PreviewPanel;
    return *panel;
}

PreviewPanel::PreviewPanel(QObject *parent)
    : QObject(parent)
    , m_loader(&PreviewContent::start)
{
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        delete m_window;
        m_window = nullptr;
    });
}

PreviewPanel::~PreviewPanel()
{
    delete m_window;
}

BrowserState *PreviewPanel::owner() const
{
    return m_owner;
}

bool PreviewPanel::isVisible() const
{
    return m_window && m_window->isVisible();
}

void PreviewPanel::show(BrowserState &state, QWidget *window, const std::optional<QString> &path,
                        const QStringList &selection, bool isRemote)
{
    if (!path) {
        if (m_owner == &state)
            closePreview();
        return;
    }
    const QStringList items = isRemote || !selection.contains(*path) ? QStringList{*path} : selection;
    if (m_owner != &state) {
        const QPointer<BrowserState> former = m_owner;
        QMetaObject::invokeMethod(this, [this, former] { releaseOwner(former); }, Qt::QueuedConnection);
    }
    ++m_generation;
    setOwner(&state, window);
    m_items = items;
    const int index = std::max(0, int(items.indexOf(*path)));
    if (!m_window)
        m_window = new PreviewWindow(*this);
    const bool wasVisible = m_window->isVisible();
    m_window->setItems(m_items, index);
    if (!wasVisible)
        m_window->present(window);
}

void PreviewPanel::closePreview()
{
    const QPointer<BrowserState> former = m_owner;
    QMetaObject::invokeMethod(this, [this, former] { releaseOwner(former); }, Qt::QueuedConnection);
    const QPointer<QWidget> returnTo = m_ownerWindow;
    setOwner(nullptr, nullptr);
    const int generation = ++m_generation;
    if (isVisible()) {
        const bool hadKeyboard = m_window->isActiveWindow();
        hideWindow();
        if (hadKeyboard && returnTo)
            returnTo->window()->activateWindow();
    }
    ++m_pendingLateHides;
    QTimer::singleShot(lateHideMs, this, [this, generation] {
        --m_pendingLateHides;
        recheckHidden(generation);
    });
}

void PreviewPanel::closeIfOwner(const BrowserState *state)
{
    if (state && m_owner == state)
        closePreview();
}

void PreviewPanel::panelWillClose()
{
    const QPointer<BrowserState> former = m_owner;
    m_items.clear();
    setOwner(nullptr, nullptr);
    // Cleared after the owner, so the bridge's answer finds no owner to close.
    if (former)
        former->setPreview(std::nullopt);
}

bool PreviewPanel::handlePanelKey(const QKeyEvent &event)
{
    const int key = event.key();
    const Qt::KeyboardModifiers held = event.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (key == Qt::Key_Space || key == Qt::Key_Escape) {
        if (held != Qt::NoModifier)
            return false;
        closePreview();
        return true;
    }
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down)
        return false;
    // Left and Right step through the panel's own items when it has several.
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && m_items.size() >= 2 && held == Qt::NoModifier)
        return false;
    if (held & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    if (m_owner) {
        if (m_owner->viewMode() == ViewMode::tree && handleTreeArrowKey(key, held, *m_owner))
            return true;
        if (m_owner->viewMode() == ViewMode::columns && handleColumnArrowKey(key, *m_owner))
            return true;
    }
    if (m_ownerWindow) {
        // The pane's own view gets the key as if it had been typed there: the table and the
        // grid move their selection, and the bridge moves the preview along.
        QWidget *target = m_ownerWindow->focusWidget();
        if (!target)
            target = m_ownerWindow->window()->focusWidget();
        if (!target)
            target = m_ownerWindow;
        QKeyEvent passed(QEvent::KeyPress, key, event.modifiers(), event.text(), event.isAutoRepeat(), event.count());
        QCoreApplication::sendEvent(target, &passed);
    }
    return true;
}

void PreviewPanel::setOwner(BrowserState *state, QWidget *window)
{
    m_ownerWindow = window;
    if (m_owner == state)
        return;
    QObject::disconnect(m_ownerGone);
    m_owner = state;
    if (state) {
        // A pane that goes away (its second pane closed) takes its preview with it.
        m_ownerGone = connect(state, &QObject::destroyed, this, [this] {
            if (!m_owner)
                closePreview();
        });
    }
    Q_EMIT ownerChanged();
}

void PreviewPanel::releaseOwner(QPointer<BrowserState> former)
{
    if (!former || former == m_owner)
        return;
    former->setPreview(std::nullopt);
}

void PreviewPanel::recheckHidden(int generation)
{
    if (generation == m_generation && isVisible())
        hideWindow();
}

void PreviewPanel::hideWindow()
{
    m_window->hide();
}
