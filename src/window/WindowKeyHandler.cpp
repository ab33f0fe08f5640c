#include "window/WindowKeyHandler.h"

#include "shell/Features.h"
#include "shell/KeyBindings.h"
#include "browser/BrowserState.h"
#include "views/ArrowKeyNavigation.h"
#include "browser/PaneModel.h"
#include "window/PathCrumb.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

WindowKeyHandler::WindowKeyHandler(BrowserState &main, PaneModel &panes, QWidget &tab)
    : QObject(&tab)
    , m_tab(tab)
    , m_panes(panes)
    , m_main(&main)
{
    // Application-wide, so the handler sees a key before the focused view does; each tab's
    // handler lets through what is not meant for its own widgets.
    qApp->installEventFilter(this);
}

WindowKeyHandler::~WindowKeyHandler()
{
    qApp->removeEventFilter(this);
}

bool WindowKeyHandler::isTextInput(const QWidget *widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QTextEdit *>(widget)
        || qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    const auto *combo = qobject_cast<const QComboBox *>(widget);
    return combo && combo->isEditable();
}

bool WindowKeyHandler::isInWebView(const QWidget *widget)
{
    // By class name: the web views live in the mail subsystem, which this layer does not link.
    for (const QObject *object = widget; object; object = object->parent()) {
        if (object->inherits("QWebEngineView"))
            return true;
    }
    return false;
}

bool WindowKeyHandler::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (!isForThisTab(watched) || !passesGuards(static_cast<QWidget *>(watched), *key))
        return false;
    if (type == QEvent::ShortcutOverride) {
        // A key the table gives to this handler is never taken by a shortcut of the window:
        // it arrives here as a key press.
        if (!KeyBindings::keyHandlerCommand(key->key(), key->modifiers()))
            return false;
        key->accept();
        return true;
    }
    return handleKey(*key);
}

bool WindowKeyHandler::isForThisTab(QObject *receiver) const
{
    if (!m_main || !receiver->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(receiver);
    if (widget != &m_tab && !m_tab.isAncestorOf(widget))
        return false;
    // A key the focused widget ignored travels up to its parents: judge it once, where it
    // was first delivered.
    const QWidget *focus = QApplication::focusWidget();
    return !focus || focus == widget;
}

bool WindowKeyHandler::passesGuards(const QWidget *receiver, const QKeyEvent &event) const
{
    if (isTextInput(receiver) || isInWebView(receiver))
        return false;
    // A button or a path crumb reached with Tab takes its own keys: Space presses it, Return
    // opens the crumb, Tab moves on.
    if (qobject_cast<const QAbstractButton *>(receiver) || qobject_cast<const PathCrumb *>(receiver))
        return false;
    BrowserState &pane = keyPane();
    if (&pane == m_main && m_main->mailAccount())
        return false;
    if (QApplication::activeModalWidget())
        return false;
    // Only a palette that is there takes the keys; a raised flag alone never does.
    if (m_main->showPalette() && Features::has(CommandFeature::palette))
        return false;
    if (pane.remote()) {
        const bool switchesPanes = KeyBindings::keyHandlerCommand(event.key(), event.modifiers()) == KeyCommand::switchPane;
        return switchesPanes && m_panes.other();
    }
    return true;
}

BrowserState &WindowKeyHandler::keyPane() const
{
    return *m_panes.activeState(m_main.data());
}

bool WindowKeyHandler::handleKey(const QKeyEvent &event)
{
    const std::optional<KeyCommand> command = KeyBindings::keyHandlerCommand(event.key(), event.modifiers());
    if (!command)
        return false;
    BrowserState &pane = keyPane();
    switch (*command) {
    case KeyCommand::openSelection:
        if (!pane.hasSelection())
            return false;
        pane.openSelection();
        return true;
    case KeyCommand::rename: {
        const std::optional<FileItem> item = pane.singleSelectedItem();
        if (!item)
            return false;
        pane.setRenaming(item);
        return true;
    }
    case KeyCommand::switchPane: {
        PaneModel &panes = m_panes;
        if (!panes.other())
            return false;
        panes.setActiveOther(!panes.activeOther());
        return true;
    }
    case KeyCommand::preview:
        // The preview panel follows the pane's `preview`: clearing it closes the panel.
        if (pane.preview())
            pane.setPreview(std::nullopt);
        else if (!!pane.hasSelection())
            pane.setPreview(pane.selectedPaths().constFirst());
        return true;
    case KeyCommand::moveToTrash:
        pane.trashSelection();
        return true;
    case KeyCommand::copyToOtherPane:
    case KeyCommand::moveToOtherPane:
        sendSelectionToOtherPane(*command == KeyCommand::moveToOtherPane);
        return true;
    case KeyCommand::treeAndColumnArrows:
        switch (pane.viewMode()) {
        case ViewMode::tree: return handleTreeArrowKey(event.key(), event.modifiers(), pane);
        case ViewMode::columns: return handleColumnArrowKey(event.key(), pane);
        case ViewMode::list:
        case ViewMode::grid: return false; // the table and the grid move their own selection
        }
        return false;
    default:
        return false;
    }
}

void WindowKeyHandler::sendSelectionToOtherPane(bool move)
{
    if (!m_main)
        return;
    const auto beep = [this] {
        if (const std::function<void()> &sound = m_main->handOffs().beep)
            sound();
    };
    PaneModel &panes = m_panes;
    BrowserState *other = panes.other();
    if (!other) {
        beep();
        return;
    }
    BrowserState &source = panes.activeOther() ? *other : *m_main;
    BrowserState &target = panes.activeOther() ? *m_main : *other;
    if (source.remote() || target.remote() || !target.location().isFolder()) {
        beep();
        return;
    }
    const QStringList paths = source.selectedPaths();
    if (paths.isEmpty()) {
        beep();
        return;
    }
    source.transfer(paths, target.location().folderPath(), move);
}
