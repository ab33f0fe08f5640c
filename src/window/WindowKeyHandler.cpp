#include "window/WindowKeyHandler.h"

#include "browser/BrowserState.h"
#include "window/BrowserTab.h"

#include <QAction>

WindowKeyHandler::WindowKeyHandler(BrowserTab &tab)
    : QObject(&tab)
    , m_tab(tab)
{
    const struct
    {
        QKeySequence key;
        void (BrowserState::*command)();
    } bindings[] = {
        {QKeySequence(Qt::ALT | Qt::Key_Left), &BrowserState::goBack},
        {QKeySequence(Qt::ALT | Qt::Key_Right), &BrowserState::goForward},
        {QKeySequence(Qt::ALT | Qt::Key_Up), &BrowserState::goUp},
    };
    for (const auto &binding : bindings) {
        auto *action = new QAction(&tab);
        action->setShortcut(binding.key);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        const auto command = binding.command;
        connect(action, &QAction::triggered, this, [this, command] { (m_tab.activeState().*command)(); });
        tab.addAction(action);
    }
}
