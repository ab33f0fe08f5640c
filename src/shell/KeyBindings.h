#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <optional>

// Every key binding of Velto, in one table, in the order a shortcut grid lists them. The
// tab's key handler, the window's and the scenes' actions, the menu bar, the toolbar's
// tooltips and the Help window's shortcut grid read it, so a key has one meaning and one
// owner.
//
// Linux habits stand beside the original ones: Return and Enter open, F2 renames, Delete
// moves to the Trash beside Ctrl+Backspace, Alt+Left / Alt+Right / Alt+Up go back, forward
// and up, Ctrl+H shows hidden files, F1 opens the help. No binding takes a desktop-wide
// shortcut (isDesktopWide): where the original key is one, a free combination stands in
// (Downloads Ctrl+Alt+Shift+L, Show Transfers Ctrl+Alt+Shift+T, Next and Previous Track
// Ctrl+Alt+. and Ctrl+Alt+,), and the sort and group keys, which the original gives the
// Control key (Super here), are Ctrl+Alt+digit and Alt+digit.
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
    // Tabs and windows.
    newTab,
    closeTab,
    nextTab,
    previousTab,
    nextArea,
    previousArea,
    showActivity,
    showMail,
    // The menu bar: File.
    newWindow,
    newFolder,
    newTextFile,
    open,
    goToFolder,
    typePath,
    connectToServer,
    closeWindow,
    quit,
    // Edit.
    undo,
    redo,
    cut,
    copy,
    paste,
    selectAll,
    moveItemsHere,
    copyPath,
    settings,
    // View.
    viewAsList,
    viewAsTree,
    viewAsColumns,
    viewAsIcons,
    dualPane,
    sortByName,
    sortByKind,
    sortByAdded,
    sortByModified,
    sortByCreated,
    sortBySize,
    sortByTags,
    groupByNone,
    groupByName,
    groupByKind,
    groupByAdded,
    groupByModified,
    groupByCreated,
    groupBySize,
    groupByTags,
    hiddenFiles,
    showInfo,
    showTransfers,
    sidePanel,
    showShelf,
    // Go.
    goBack,
    goForward,
    goUp,
    goHome,
    goDesktop,
    goDocuments,
    goDownloads,
    goApplications,
    // Tools.
    batchRename,
    compareFolders,
    saveWorkspace,
    // AI.
    commandPalette,
    askVelto,
    organizeFolder,
    renameWithAI,
    explainSelection,
    // Music.
    playPause,
    nextTrack,
    previousTrack,
    // Help.
    help,
};

// Who binds the keys of a command.
enum class KeyOwner {
    keyHandler, // the tab's key handler (WindowKeyHandler), from key presses
    tab,        // actions of the browser tab
    window,     // actions of the top-level browser window
    scenes,     // actions that every Velto window carries
    menuBar,    // menu-bar items (MenuBar binds them in every Velto window)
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
// One key as people read it: Qt's name, except that Shift+Tab arrives as "Backtab", a key no
// keyboard has, so it reads "Shift+Tab".
QString keyText(const QKeySequence &sequence);
// Several keys, each once, joined with " / ": the Help grid's form.
QString keysText(const QList<QKeySequence> &keys);

// Whether the desktop, not the focused window, takes the key: any Super (Meta) combination;
// Alt+Tab, Alt+Esc, Alt+Space and Alt+F1 to Alt+F12 (the window manager's; Alt+F4 closes the
// window); Ctrl+Alt+T, L and D (terminal, lock, desktop); Ctrl+Alt+Delete, Backspace, Tab,
// Esc, the arrows and F1 to F12, also with Shift (log out, server kill, switchers,
// workspaces, consoles); Ctrl+Esc; Print.
bool isDesktopWide(const QKeySequence &sequence);

// The modifiers that count: Shift, Ctrl, Alt and Meta. Qt reports keypad keys with the keypad
// flag (Num Lock) and another layout group with the group switch; neither is dropped by the
// person on purpose, so neither changes what a key does. Caps Lock never reaches Qt's flags.
Qt::KeyboardModifiers significantModifiers(Qt::KeyboardModifiers modifiers);

// The key handler's command for a key press (the key as QKeyEvent::key gives it, the event's
// modifiers); none when the table binds the combination to none of the key handler's commands.
std::optional<KeyCommand> keyHandlerCommand(int key, Qt::KeyboardModifiers modifiers);

} // namespace KeyBindings
