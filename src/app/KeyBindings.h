#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <optional>

// Every key binding of Velto, in one table, in the order a shortcut grid lists them. The
// tab's key handler, the window's and the scenes' actions, the menus and the toolbar's and
// AI menu's titles read it, so a key has one meaning and one owner.
//
// Linux habits stand beside the original ones: Return and Enter open, F2 renames, Delete
// moves to the Trash beside Ctrl+Backspace, Alt+Left / Alt+Right / Alt+Up go back, forward
// and up. No binding takes a desktop-wide shortcut (Super combinations, Ctrl+Alt+T,
// Ctrl+Alt+L, Ctrl+Alt+Delete, Ctrl+Alt+arrows, Alt+Tab, Alt+F4).
//
// Caps Lock, Num Lock and the layout group switch are never modifiers here:
// significantModifiers() drops them before a key press is matched.
enum class KeyCommand {
    // The key handler of the browser (acts on the active pane, never while a text field, a
    // web page, a sheet, the palette, mail or a remote folder has the keys).
    openSelection,
    rename,
    preview,
    moveToTrash,
    copyToOtherPane,
    moveToOtherPane,
    switchPane,
    treeAndColumnArrows,
    // The tab's navigation.
    goBack,
    goForward,
    goUp,
    // Tabs and windows.
    newTab,
    closeTab,
    nextTab,
    previousTab,
    newWindow,
    closeWindow,
    quit,
    showActivity,
    showMail,
    // Menu commands that the toolbar's tooltips and the AI actions menu name.
    newFolder,
    viewAsList,
    viewAsTree,
    viewAsColumns,
    viewAsIcons,
    dualPane,
    sidePanel,
    commandPalette,
    askVelto,
};

// Who binds the keys of a command.
enum class KeyOwner {
    keyHandler, // the tab's key handler (WindowKeyHandler), from key presses
    tab,        // actions of the browser tab
    window,     // actions of the top-level browser window
    scenes,     // actions that every Velto window carries
    menuBar,    // menu-bar items (named in tooltips and titles until the menu bar binds them)
};

struct KeyBinding
{
    KeyCommand command;
    QString title;            // what the Help grid shows beside the keys
    QList<QKeySequence> keys; // the first one is the one that menus and tooltips name
    KeyOwner owner;
};

namespace KeyBindings {

// The whole table, in the order the Help grid lists it.
const QList<KeyBinding> &all();
const KeyBinding &of(KeyCommand command);
QList<QKeySequence> keys(KeyCommand command);
// The first key as people read it on this desktop: "Ctrl+Shift+N".
QString shortcutText(KeyCommand command);

// The modifiers that count: Shift, Ctrl, Alt and Meta. Qt reports keypad keys with the keypad
// flag (Num Lock) and another layout group with the group switch; neither is dropped by the
// person on purpose, so neither changes what a key does. Caps Lock never reaches Qt's flags.
Qt::KeyboardModifiers significantModifiers(Qt::KeyboardModifiers modifiers);

// The key handler's command for a key press (the key as QKeyEvent::key gives it, the event's
// modifiers); none when the table binds the combination to none of the key handler's commands.
std::optional<KeyCommand> keyHandlerCommand(int key, Qt::KeyboardModifiers modifiers);

} // namespace KeyBindings
