/*
 * Keeps the key bindings in one table and answers lookups on it. makeKeyBindingTable() lists the
 * rows, all() builds them once, and of(), keys() and shortcutText() narrow the table to one
 * command's row, its keys and the text of its first key. keyHandlerCommand() goes the other way,
 * from a pressed key to a command, after significantModifiers() has reduced the modifiers. The
 * table does not change once built, so references into it stay valid.
 */
#include "app/KeyBindings.h"

namespace {

// Takes a bare Qt::Key as well as modifiers and a key joined with "|", and gives a sequence of one
// chord, the only length keyHandlerCommand() matches.
QKeySequence keyOf(QKeyCombination combination)
{
    return QKeySequence(combination);
}

// Row order is the order all() hands out, and the first key of a row is the one shortcutText()
// names, so moving either changes what people see. A new KeyCommand needs a row here, because of()
// has no answer for a command without one. Ctrl+Shift+Tab stands under both Backtab and Tab
// because Qt can report Tab with Shift held as Key_Backtab.
QList<KeyBinding> makeKeyBindingTable()
{
    using K = KeyCommand;
    using O = KeyOwner;
    const Qt::KeyboardModifier ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier;
    return {
        {K::openSelection, QStringLiteral("Open the selection"),
         {keyOf(Qt::Key_Return), keyOf(Qt::Key_Enter), keyOf(ctrl | Qt::Key_Down)}, O::keyHandler},
        {K::rename, QStringLiteral("Rename the selected item"), {keyOf(Qt::Key_F2)}, O::keyHandler},
        {K::preview, QStringLiteral("Preview the selection, or close the preview"), {keyOf(Qt::Key_Space)}, O::keyHandler},
        {K::moveToTrash, QStringLiteral("Move the selection to the Trash"),
         {keyOf(Qt::Key_Delete), keyOf(ctrl | Qt::Key_Backspace)}, O::keyHandler},
        {K::copyToOtherPane, QStringLiteral("Copy the selection to the other pane"), {keyOf(Qt::Key_F5)}, O::keyHandler},
        {K::moveToOtherPane, QStringLiteral("Move the selection to the other pane"), {keyOf(Qt::Key_F6)}, O::keyHandler},
        {K::switchPane, QStringLiteral("Switch between the two panes"), {keyOf(Qt::Key_Tab)}, O::keyHandler},
        // Shift on Left and Right opens or closes every folder inside too, as tree views of
        // this desktop do; Alt with the arrows belongs to Back, Forward and Enclosing Folder.
        {K::treeAndColumnArrows, QStringLiteral("Move through the tree and the columns (Shift: every folder inside)"),
         {keyOf(Qt::Key_Left), keyOf(Qt::Key_Right), keyOf(Qt::Key_Up), keyOf(Qt::Key_Down), keyOf(shift | Qt::Key_Left),
          keyOf(shift | Qt::Key_Right), keyOf(shift | Qt::Key_Up), keyOf(shift | Qt::Key_Down)},
         O::keyHandler},

        {K::goBack, QStringLiteral("Back"), {keyOf(alt | Qt::Key_Left), keyOf(ctrl | Qt::Key_BracketLeft)}, O::tab},
        {K::goForward, QStringLiteral("Forward"), {keyOf(alt | Qt::Key_Right), keyOf(ctrl | Qt::Key_BracketRight)}, O::tab},
        {K::goUp, QStringLiteral("Enclosing Folder"), {keyOf(alt | Qt::Key_Up), keyOf(ctrl | Qt::Key_Up)}, O::tab},

        {K::newTab, QStringLiteral("New Tab"), {keyOf(ctrl | Qt::Key_T)}, O::window},
        {K::closeTab, QStringLiteral("Close Tab"), {keyOf(ctrl | Qt::Key_W)}, O::window},
        {K::nextTab, QStringLiteral("Show Next Tab"), {keyOf(ctrl | Qt::Key_Tab), keyOf(ctrl | Qt::Key_PageDown)}, O::window},
        {K::previousTab, QStringLiteral("Show Previous Tab"),
         {keyOf(ctrl | shift | Qt::Key_Backtab), keyOf(ctrl | shift | Qt::Key_Tab), keyOf(ctrl | Qt::Key_PageUp)}, O::window},
        {K::newWindow, QStringLiteral("New Window"), {keyOf(ctrl | Qt::Key_N)}, O::menuBar},
        {K::closeWindow, QStringLiteral("Close Window"), {keyOf(ctrl | shift | Qt::Key_W)}, O::menuBar},
        {K::quit, QStringLiteral("Quit"), {keyOf(ctrl | Qt::Key_Q)}, O::menuBar},
        {K::showActivity, QStringLiteral("Activity"), {keyOf(ctrl | shift | Qt::Key_L)}, O::scenes},
        {K::showMail, QStringLiteral("Mail"), {keyOf(ctrl | shift | Qt::Key_M)}, O::scenes},

        {K::newFolder, QStringLiteral("New Folder"), {keyOf(ctrl | shift | Qt::Key_N)}, O::menuBar},
        {K::viewAsList, QStringLiteral("as List"), {keyOf(ctrl | Qt::Key_1)}, O::menuBar},
        {K::viewAsTree, QStringLiteral("as Tree"), {keyOf(ctrl | Qt::Key_2)}, O::menuBar},
        {K::viewAsColumns, QStringLiteral("as Columns"), {keyOf(ctrl | Qt::Key_3)}, O::menuBar},
        {K::viewAsIcons, QStringLiteral("as Icons"), {keyOf(ctrl | Qt::Key_4)}, O::menuBar},
        {K::dualPane, QStringLiteral("Single Pane / Dual Pane"), {keyOf(ctrl | Qt::Key_U)}, O::menuBar},
        {K::sidePanel, QStringLiteral("Info and Assistant panel"), {keyOf(ctrl | alt | Qt::Key_I)}, O::menuBar},
        {K::commandPalette, QStringLiteral("Command Palette"), {keyOf(ctrl | Qt::Key_K)}, O::menuBar},
        {K::askVelto, QStringLiteral("Ask Velto"), {keyOf(ctrl | shift | Qt::Key_K)}, O::menuBar},
    };
}

} // namespace

namespace KeyBindings {

const QList<KeyBinding> &all()
{
    // Built at the first call and kept until the program ends; C++ runs this initialisation once
    // even when several threads arrive together.
    static const QList<KeyBinding> table = makeKeyBindingTable();
    return table;
}

const KeyBinding &of(KeyCommand command)
{
    for (const KeyBinding &binding : all()) {
        if (binding.command == command)
            return binding;
    }
    Q_UNREACHABLE(); // every command has its row
}

QList<QKeySequence> keys(KeyCommand command)
{
    return of(command).keys;
}

QString shortcutText(KeyCommand command)
{
    const QList<QKeySequence> bound = keys(command);
    // first() may not be called on an empty list, so a row without keys gives an empty text. For
    // openSelection the text names Return, not Enter or Ctrl+Down.
    return bound.isEmpty() ? QString() : bound.first().toString(QKeySequence::NativeText);
}

Qt::KeyboardModifiers significantModifiers(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

std::optional<KeyCommand> keyHandlerCommand(int key, Qt::KeyboardModifiers modifiers)
{
    // The comparison below is exact, so the modifiers are reduced first: keypad Enter arrives with
    // the keypad flag, becomes plain Key_Enter and matches the second key of openSelection, while
    // Shift+Return keeps its Shift and matches nothing.
    const QKeyCombination pressed(significantModifiers(modifiers), Qt::Key(key));
    for (const KeyBinding &binding : all()) {
        // Actions and menus bind the keys of the other owners, so Ctrl+T gives no command here
        // although newTab has it; matching it here too would give one key press two handlers.
        if (binding.owner != KeyOwner::keyHandler)
            continue;
        for (const QKeySequence &sequence : binding.keys) {
            // The count is tested before the index, so an empty sequence is never read and one of
            // several chords never matches a single press.
            if (sequence.count() == 1 && sequence[0] == pressed)
                return binding.command;
        }
    }
    return std::nullopt;
}

} // namespace KeyBindings
