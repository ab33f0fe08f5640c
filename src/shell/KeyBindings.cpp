/*
 * Builds one constant table of commands, titles, keys and owners, and answers questions about it.
 * The table is made on the first call of all(); of(), keys() and shortcutText() each narrow a
 * lookup down to one row of it. A key press goes the other way: its modifiers are reduced to the
 * ones that count, then compared with the rows whose owner is the key handler. The text functions
 * turn sequences into readable names, and isDesktopWide() tests a sequence by fixed rules without
 * looking at the table.
 */
#include "shell/KeyBindings.h"

#include <QStringList>

namespace {

// Takes a bare key as well as a key with modifiers, because Qt::Key converts to QKeyCombination
// implicitly. The result holds exactly one combination, the only kind of sequence that
// keyHandlerCommand() matches.
QKeySequence keyOf(QKeyCombination combination)
{
    return QKeySequence(combination);
}

// The order of the keys within a row matters: the first becomes the row's shortcutText(). Return
// and Enter are separate keys in Qt (Enter is the keypad's), so opening lists both. Previous Tab
// lists Tab and Backtab with Ctrl+Shift, because Shift+Tab can be reported as Backtab; keysText()
// shows the pair once.
QList<KeyBinding> makeKeyBindingTable()
{
    using K = KeyCommand;
    using O = KeyOwner;
    // Typed as single flags, so that ctrl | shift makes a set of modifiers and a further | with a
    // key makes the QKeyCombination that keyOf() takes.
    const Qt::KeyboardModifier ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier;
    // Sort and group rows share their digits: Ctrl+Alt+4 sorts by Date Added and Alt+4 groups by
    // it, so a digit changed in one set needs the same change in the other to keep them parallel.
    // A combination must not appear in two key handler rows: keyHandlerCommand() returns the first
    // match and would never reach the later row.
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

        {K::newTab, QStringLiteral("New Tab"), {keyOf(ctrl | Qt::Key_T)}, O::window},
        {K::closeTab, QStringLiteral("Close Tab"), {keyOf(ctrl | Qt::Key_W)}, O::window},
        {K::nextTab, QStringLiteral("Show Next Tab"), {keyOf(ctrl | Qt::Key_Tab), keyOf(ctrl | Qt::Key_PageDown)}, O::window},
        {K::previousTab, QStringLiteral("Show Previous Tab"),
         {keyOf(ctrl | shift | Qt::Key_Tab), keyOf(ctrl | shift | Qt::Key_Backtab), keyOf(ctrl | Qt::Key_PageUp)}, O::window},
        // F6 alone moves the selection to the other pane, so the jump between the window's areas
        // that other desktop programs give F6 takes Ctrl.
        {K::nextArea, QStringLiteral("Move to the next area of the window"), {keyOf(ctrl | Qt::Key_F6)}, O::window},
        {K::previousArea, QStringLiteral("Move to the previous area of the window"), {keyOf(ctrl | shift | Qt::Key_F6)},
         O::window},
        {K::showActivity, QStringLiteral("Activity"), {keyOf(ctrl | shift | Qt::Key_L)}, O::scenes},
        {K::showMail, QStringLiteral("Mail"), {keyOf(ctrl | shift | Qt::Key_M)}, O::scenes},

        {K::newWindow, QStringLiteral("New Window"), {keyOf(ctrl | Qt::Key_N)}, O::menuBar},
        {K::newFolder, QStringLiteral("New Folder"), {keyOf(ctrl | shift | Qt::Key_N)}, O::menuBar},
        {K::newTextFile, QStringLiteral("New Text File"), {keyOf(ctrl | alt | Qt::Key_N)}, O::menuBar},
        {K::open, QStringLiteral("Open"), {keyOf(ctrl | Qt::Key_O)}, O::menuBar},
        {K::goToFolder, QStringLiteral("Go to Folder"), {keyOf(ctrl | shift | Qt::Key_G)}, O::menuBar},
        {K::typePath, QStringLiteral("Type a Path"), {keyOf(ctrl | Qt::Key_L)}, O::menuBar},
        {K::connectToServer, QStringLiteral("Connect to Server"), {keyOf(ctrl | alt | Qt::Key_K)}, O::menuBar},
        {K::closeWindow, QStringLiteral("Close Window"), {keyOf(ctrl | shift | Qt::Key_W)}, O::menuBar},
        {K::quit, QStringLiteral("Quit"), {keyOf(ctrl | Qt::Key_Q)}, O::menuBar},

        {K::undo, QStringLiteral("Undo"), {keyOf(ctrl | Qt::Key_Z)}, O::menuBar},
        {K::redo, QStringLiteral("Redo"), {keyOf(ctrl | shift | Qt::Key_Z)}, O::menuBar},
        {K::cut, QStringLiteral("Cut"), {keyOf(ctrl | Qt::Key_X)}, O::menuBar},
        {K::copy, QStringLiteral("Copy"), {keyOf(ctrl | Qt::Key_C)}, O::menuBar},
        {K::paste, QStringLiteral("Paste"), {keyOf(ctrl | Qt::Key_V)}, O::menuBar},
        {K::selectAll, QStringLiteral("Select All"), {keyOf(ctrl | Qt::Key_A)}, O::menuBar},
        {K::moveItemsHere, QStringLiteral("Move Items Here"), {keyOf(ctrl | alt | Qt::Key_V)}, O::menuBar},
        {K::copyPath, QStringLiteral("Copy Path"), {keyOf(ctrl | alt | Qt::Key_C)}, O::menuBar},
        {K::settings, QStringLiteral("Settings"), {keyOf(ctrl | Qt::Key_Comma)}, O::menuBar},

        {K::viewAsList, QStringLiteral("as List"), {keyOf(ctrl | Qt::Key_1)}, O::menuBar},
        {K::viewAsTree, QStringLiteral("as Tree"), {keyOf(ctrl | Qt::Key_2)}, O::menuBar},
        {K::viewAsColumns, QStringLiteral("as Columns"), {keyOf(ctrl | Qt::Key_3)}, O::menuBar},
        {K::viewAsIcons, QStringLiteral("as Icons"), {keyOf(ctrl | Qt::Key_4)}, O::menuBar},
        {K::dualPane, QStringLiteral("Single Pane / Dual Pane"), {keyOf(ctrl | Qt::Key_U)}, O::menuBar},
        // "3" is left out on purpose; Date Created takes "8".
        {K::sortByName, QStringLiteral("Sort by Name"), {keyOf(ctrl | alt | Qt::Key_1)}, O::menuBar},
        {K::sortByKind, QStringLiteral("Sort by Kind"), {keyOf(ctrl | alt | Qt::Key_2)}, O::menuBar},
        {K::sortByAdded, QStringLiteral("Sort by Date Added"), {keyOf(ctrl | alt | Qt::Key_4)}, O::menuBar},
        {K::sortByModified, QStringLiteral("Sort by Date Modified"), {keyOf(ctrl | alt | Qt::Key_5)}, O::menuBar},
        {K::sortByCreated, QStringLiteral("Sort by Date Created"), {keyOf(ctrl | alt | Qt::Key_8)}, O::menuBar},
        {K::sortBySize, QStringLiteral("Sort by Size"), {keyOf(ctrl | alt | Qt::Key_6)}, O::menuBar},
        {K::sortByTags, QStringLiteral("Sort by Tags"), {keyOf(ctrl | alt | Qt::Key_7)}, O::menuBar},
        {K::groupByNone, QStringLiteral("No Groups"), {keyOf(alt | Qt::Key_0)}, O::menuBar},
        {K::groupByName, QStringLiteral("Group by Name"), {keyOf(alt | Qt::Key_1)}, O::menuBar},
        {K::groupByKind, QStringLiteral("Group by Kind"), {keyOf(alt | Qt::Key_2)}, O::menuBar},
        {K::groupByAdded, QStringLiteral("Group by Date Added"), {keyOf(alt | Qt::Key_4)}, O::menuBar},
        {K::groupByModified, QStringLiteral("Group by Date Modified"), {keyOf(alt | Qt::Key_5)}, O::menuBar},
        {K::groupByCreated, QStringLiteral("Group by Date Created"), {keyOf(alt | Qt::Key_8)}, O::menuBar},
        {K::groupBySize, QStringLiteral("Group by Size"), {keyOf(alt | Qt::Key_6)}, O::menuBar},
        {K::groupByTags, QStringLiteral("Group by Tags"), {keyOf(alt | Qt::Key_7)}, O::menuBar},
        {K::hiddenFiles, QStringLiteral("Show or Hide Hidden Files"),
         {keyOf(ctrl | Qt::Key_H), keyOf(ctrl | shift | Qt::Key_Period)}, O::menuBar},
        {K::showInfo, QStringLiteral("Show Info"), {keyOf(ctrl | Qt::Key_I)}, O::menuBar},
        {K::showTransfers, QStringLiteral("Show Transfers"), {keyOf(ctrl | alt | shift | Qt::Key_T)}, O::menuBar},
        {K::sidePanel, QStringLiteral("Info and Assistant panel"), {keyOf(ctrl | alt | Qt::Key_I)}, O::menuBar},
        {K::showShelf, QStringLiteral("Show Shelf"), {keyOf(ctrl | alt | Qt::Key_S)}, O::menuBar},

        {K::goBack, QStringLiteral("Back"), {keyOf(alt | Qt::Key_Left), keyOf(ctrl | Qt::Key_BracketLeft)}, O::menuBar},
        {K::goForward, QStringLiteral("Forward"), {keyOf(alt | Qt::Key_Right), keyOf(ctrl | Qt::Key_BracketRight)}, O::menuBar},
        {K::goUp, QStringLiteral("Enclosing Folder"), {keyOf(alt | Qt::Key_Up), keyOf(ctrl | Qt::Key_Up)}, O::menuBar},
        {K::goHome, QStringLiteral("Home"), {keyOf(ctrl | shift | Qt::Key_H)}, O::menuBar},
        {K::goDesktop, QStringLiteral("Desktop"), {keyOf(ctrl | shift | Qt::Key_D)}, O::menuBar},
        {K::goDocuments, QStringLiteral("Documents"), {keyOf(ctrl | shift | Qt::Key_O)}, O::menuBar},
        {K::goDownloads, QStringLiteral("Downloads"), {keyOf(ctrl | alt | shift | Qt::Key_L)}, O::menuBar},
        {K::goApplications, QStringLiteral("Applications"), {keyOf(ctrl | shift | Qt::Key_A)}, O::menuBar},

        {K::batchRename, QStringLiteral("Batch Rename"), {keyOf(ctrl | shift | Qt::Key_R)}, O::menuBar},
        {K::compareFolders, QStringLiteral("Compare Folders"), {keyOf(ctrl | alt | shift | Qt::Key_C)}, O::menuBar},
        {K::saveWorkspace, QStringLiteral("Save Workspace"), {keyOf(ctrl | shift | Qt::Key_S)}, O::menuBar},

        {K::commandPalette, QStringLiteral("Command Palette"), {keyOf(ctrl | Qt::Key_K)}, O::menuBar},
        {K::askVelto, QStringLiteral("Ask Velto"), {keyOf(ctrl | shift | Qt::Key_K)}, O::menuBar},
        {K::organizeFolder, QStringLiteral("Organize This Folder"), {keyOf(ctrl | alt | Qt::Key_O)}, O::menuBar},
        {K::renameWithAI, QStringLiteral("Rename Selection with AI"), {keyOf(ctrl | alt | Qt::Key_R)}, O::menuBar},
        {K::explainSelection, QStringLiteral("Explain Selection"), {keyOf(ctrl | alt | Qt::Key_E)}, O::menuBar},

        {K::playPause, QStringLiteral("Play or Pause"), {keyOf(ctrl | alt | Qt::Key_P)}, O::menuBar},
        {K::nextTrack, QStringLiteral("Next Track"), {keyOf(ctrl | alt | Qt::Key_Period)}, O::menuBar},
        {K::previousTrack, QStringLiteral("Previous Track"), {keyOf(ctrl | alt | Qt::Key_Comma)}, O::menuBar},

        {K::help, QStringLiteral("Velto Help"), {keyOf(Qt::Key_F1), keyOf(ctrl | Qt::Key_Question)}, O::menuBar},
    };
}

} // namespace

namespace KeyBindings {

// The table is not changed after it is built and lives until the program ends, so the references
// that all() and of() hand out can be kept.
const QList<KeyBinding> &all()
{
    // A function-local static is built on the first call, and C++ runs its initialiser just once
    // even if several threads arrive together.
    static const QList<KeyBinding> table = makeKeyBindingTable();
    return table;
}

// Walks the rows from the top and returns a reference into the table, not a copy. If a command had
// two rows, the first would win.
const KeyBinding &of(KeyCommand command)
{
    for (const KeyBinding &binding : all()) {
        if (binding.command == command)
            return binding;
    }
    // In a release build, getting here is undefined behaviour and not a reported error. A new
    // KeyCommand therefore needs its row in makeKeyBindingTable() before anything asks for it.
    Q_UNREACHABLE(); // every command has its row
}

QList<QKeySequence> keys(KeyCommand command)
{
    // The returned list shares its data with the row until someone changes it, so a caller can
    // edit its own list without touching the table.
    return of(command).keys;
}

QString shortcutText(KeyCommand command)
{
    const QList<QKeySequence> bound = keys(command);
    // first() must not be called on an empty list, so a row without keys gives a null string. For
    // goBack, bound to Alt+Left and Ctrl+[, the result names Alt+Left alone.
    return bound.isEmpty() ? QString() : keyText(bound.first());
}

QString keyText(const QKeySequence &sequence)
{
    QStringList names;
    // A QKeySequence can hold up to four combinations pressed one after another. Each gets its own
    // name, and an empty sequence gives an empty text.
    for (int i = 0; i < sequence.count(); ++i) {
        QKeyCombination combination = sequence[i];
        // Only the local copy is rewritten, so the table keeps its Backtab for matching. The other
        // modifiers stay: Ctrl+Shift+Backtab becomes Ctrl+Shift+Tab, and a Backtab stored without
        // Shift gains it.
        if (combination.key() == Qt::Key_Backtab)
            combination = QKeyCombination(combination.keyboardModifiers() | Qt::ShiftModifier, Qt::Key_Tab);
        // NativeText follows the platform and may be translated, so the result is for display, not
        // for storing or parsing back.
        names.append(QKeySequence(combination).toString(QKeySequence::NativeText));
    }
    return names.join(QStringLiteral(", "));
}

QString keysText(const QList<QKeySequence> &keys)
{
    QStringList texts;
    for (const QKeySequence &sequence : keys) {
        const QString text = keyText(sequence);
        // Compares the texts, not the sequences, because two different sequences can read alike.
        // The Previous Tab row holds three sequences but yields two texts: one for both Tab and
        // Backtab, then the one for Ctrl+PageUp.
        if (!texts.contains(text))
            texts.append(text);
    }
    return texts.join(QStringLiteral(" / "));
}

// makeKeyBindingTable() does not call this, so a new row is not held against these rules when the
// table is built.
bool isDesktopWide(const QKeySequence &sequence)
{
    // One matching combination claims the whole sequence, so the loop returns at the first hit. An
    // empty sequence gives false.
    for (int i = 0; i < sequence.count(); ++i) {
        const QKeyCombination combination = sequence[i];
        const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
        const Qt::Key key = combination.key();
        // A bit test, unlike the equality tests below: Super counts whatever other modifiers and
        // key come with it.
        if (modifiers & Qt::MetaModifier)
            return true;
        const bool isFunctionKey = key >= Qt::Key_F1 && key <= Qt::Key_F12;
        const bool isArrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
        // Shift is masked out so that reversed forms count as well: Alt+Shift+Tab, which may
        // arrive as Backtab, is left with Alt alone and caught by the next test.
        const Qt::KeyboardModifiers withoutShift = modifiers & ~Qt::ShiftModifier;
        // Equality keeps Ctrl out: Ctrl+Alt+Space is not matched here, nor by the Ctrl+Alt tests
        // below.
        if (withoutShift == Qt::AltModifier
            && (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Escape || key == Qt::Key_Space || isFunctionKey))
            return true;
        const Qt::KeyboardModifiers ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
        // Compares the modifiers with Shift still in them, so Ctrl+Alt+L is desktop-wide and
        // Ctrl+Alt+Shift+L is not. The rows for Downloads (Ctrl+Alt+Shift+L) and Show Transfers
        // (Ctrl+Alt+Shift+T) depend on that difference.
        if (modifiers == ctrlAlt && (key == Qt::Key_T || key == Qt::Key_L || key == Qt::Key_D))
            return true;
        // Here Shift is ignored again: Ctrl+Alt+Shift+Left counts just like Ctrl+Alt+Left. Digits
        // are not in the list, which leaves Ctrl+Alt+1 and its neighbours free for the sort rows.
        if (withoutShift == ctrlAlt
            && (key == Qt::Key_Delete || key == Qt::Key_Backspace || key == Qt::Key_Tab || key == Qt::Key_Backtab
                || key == Qt::Key_Escape || isArrow || isFunctionKey))
            return true;
        // An exact match: Ctrl+Shift+Esc falls through.
        if (modifiers == Qt::ControlModifier && key == Qt::Key_Escape)
            return true;
        // Modifiers are not looked at, so Print counts alone and in combination.
        if (key == Qt::Key_Print)
            return true;
    }
    return false;
}

Qt::KeyboardModifiers significantModifiers(Qt::KeyboardModifiers modifiers)
{
    // Keeps four known bits and clears whatever else is set.
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

std::optional<KeyCommand> keyHandlerCommand(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad's Enter arrives as Key_Enter with the keypad flag. Masking leaves plain
    // Key_Enter, which equals a key of the openSelection row; with the flag still set, the
    // comparison below would fail.
    const QKeyCombination pressed(significantModifiers(modifiers), Qt::Key(key));
    for (const KeyBinding &binding : all()) {
        // Ctrl+T is in the table too, but the window owns it. Without this skip the key handler
        // would also be given newTab for it, and one key would have two owners.
        if (binding.owner != KeyOwner::keyHandler)
            continue;
        for (const QKeySequence &sequence : binding.keys) {
            // One press cannot decide a sequence of several combinations, so only single ones are
            // compared. The match is exact: Space gives preview, Shift+Space gives none, and
            // Shift+Left matches only because its row lists it.
            if (sequence.count() == 1 && sequence[0] == pressed)
                return binding.command;
        }
    }
    return std::nullopt;
}

} // namespace KeyBindings
