/*
 * Builds the application's menus as data and routes their commands to the browser panes. The
 * constructor fills the menu tree once; state-dependent titles, enabling tests and checkmarks are
 * closures that read the panes, hooks and file operations when asked. setPanes() names the focused
 * and the main pane and connects their signals to changed(), which tells listeners to ask again.
 * Pane commands go through withFocusedFolder(), which picks the local or the ssh form, through
 * withFocusedState(), which makes no such choice, or straight to the main pane. Undo, Redo and the
 * clipboard keys are offered to focused text first.
 */
#include "shell/VeltoCommands.h"

#include "ai/ActionPrompts.h"
#include "browser/BrowserState.h"
#include "browser/FileClipboard.h"
#include "fileops/FileOps.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "remotebrowser/RemoteFolderModel.h"
#include "shell/SortGroupItems.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace {

// A namespace-level object that the menu builders append to titles, so a VeltoCommands must not be
// constructed during the static initialization of another source file, when this string may not be
// set up yet.
const QString ellipsis = QStringLiteral("\u2026");

MenuEntry divider()
{
    return MenuEntry::divider();
}

MenuEntry command(const QString &id, const QString &title, std::optional<KeyCommand> key, std::function<void()> run,
                  std::function<bool()> enabled = {})
{
    return MenuEntry::command(id, title, key, std::move(run), std::move(enabled));
}

// Gives the folder the desktop reports, or `fallbackName` under the home folder. With home /home/u
// and no desktop folder configured, the location comes back as /home/u and the result is
// /home/u/Desktop. A folder deliberately configured as the home folder itself takes the same path.
// Nothing here checks that the result exists.
QString userFolder(QStandardPaths::StandardLocation location, const QString &fallbackName)
{
    const QString home = Paths::homeFolder();
    const QString place = QStandardPaths::writableLocation(location);
    // An unset XDG folder comes back as the home folder itself.
    return place.isEmpty() || place == home ? childPath(home, fallbackName) : place;
}

// Both the Go command and its visibility test call this, so the entry appears exactly for the
// folder it would open.
QString applicationsFolder()
{
    return childPath(Paths::homeFolder(), QStringLiteral("Applications"));
}

// The hook is optional: a pane without one stays silent.
void beep(const BrowserState &pane)
{
    if (const std::function<void()> &sound = pane.handOffs().beep)
        sound();
}

// --- The commands' forms on an ssh folder ---------------------------------------------------

QStringList sortedSelection(const RemoteFolderModel &remote)
{
    // A set yields its values in no fixed order, so the names are sorted to make the copied text
    // the same every time. The comparison goes by character code: "B" comes before "a".
    QStringList names = remote.selection().values();
    std::sort(names.begin(), names.end());
    return names;
}

// What the list shows: names the filter or the hidden-name choice leave out stay unselected.
void selectAllOnServer(BrowserState &, RemoteFolderModel &remote)
{
    // Collected into a new set that replaces the old selection, so names selected earlier but no
    // longer visible drop out as well.
    QSet<QString> names;
    for (const RemoteEntry &entry : remote.visibleEntries())
        names.insert(entry.name);
    remote.setSelection(names);
}

// The items' addresses ("host:/path"), as the folder's own Copy Path writes them: a file on the
// server is not a local file another program could paste.
void copyOnServer(BrowserState &, RemoteFolderModel &remote)
{
    // An empty selection has to stop here: copyPaths() takes an empty list to mean the folder
    // itself, which is what Copy Path wants but Copy does not. The clipboard then keeps what it
    // had.
    const QStringList names = sortedSelection(remote);
    if (!names.isEmpty())
        remote.copyPaths(names);
}

// The selection's addresses, or the folder's with nothing selected.
void copyPathsOnServer(BrowserState &, RemoteFolderModel &remote)
{
    remote.copyPaths(sortedSelection(remote));
}

// The clipboard's local files are uploaded into the folder shown. A cut is copied: its files
// stay where they are and the cut stays on the clipboard.
void pasteOnServer(BrowserState &pane, RemoteFolderModel &remote)
{
    // Read once, so the validity test and the upload see the same contents even if the clipboard
    // changes meanwhile.
    const FileClipboard::Contents contents = FileClipboard::read();
    // Before the first listing the folder is not known yet: nothing goes anywhere.
    if (!contents.valid || remote.path().isEmpty()) {
        beep(pane);
        return;
    }
    remote.upload(contents.paths);
    pane.setShowTransfers(true);
}

} // namespace

// Wraps the fixed title in a function because titles are asked for again whenever a menu is
// refreshed; a caller that needs a changing title replaces `title` afterwards, as Undo, Dual Pane
// and Play do. `run` and `enabled` may both be empty, so whoever uses an entry has to test them
// before calling: calling an empty std::function throws.
MenuEntry MenuEntry::command(const QString &id, const QString &title, std::optional<KeyCommand> key,
                             std::function<void()> run, std::function<bool()> enabled)
{
    MenuEntry entry;
    entry.id = id;
    entry.title = [title] { return title; };
    entry.key = key;
    entry.run = std::move(run);
    entry.enabled = std::move(enabled);
    return entry;
}

MenuEntry MenuEntry::divider()
{
    MenuEntry entry;
    entry.kind = Kind::divider;
    return entry;
}

// For a submenu whose entries are known in advance. It takes no enabling test and no maker of
// entries, so the submenus that need either fill in a MenuEntry by hand.
MenuEntry MenuEntry::submenu(const QString &id, const QString &title, QList<MenuEntry> entries)
{
    MenuEntry entry;
    entry.kind = Kind::submenu;
    entry.id = id;
    entry.title = [title] { return title; };
    entry.entries = std::move(entries);
    return entry;
}

MenuEntry MenuEntry::section(const QString &title)
{
    MenuEntry entry;
    entry.kind = Kind::section;
    entry.title = [title] { return title; };
    return entry;
}

// A line that can be read but not chosen: a command without key or action whose enabling test
// answers false. Unlike a section, it has an id, so entry() can find it.
MenuEntry MenuEntry::text(const QString &id, const QString &title)
{
    MenuEntry entry = command(id, title, std::nullopt, {}, [] { return false; });
    return entry;
}

// `hooks` is moved into the member before the body runs, and the menu builders must read them from
// `m_hooks`: the parameter is left moved-from. Some hooks are copied into the entries while the
// menus are built, so changing `m_hooks` later would not reach those entries.
VeltoCommands::VeltoCommands(Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
    m_menus = {
        {QStringLiteral("file"), QStringLiteral("&File"), fileMenu()},
        {QStringLiteral("edit"), QStringLiteral("&Edit"), editMenu()},
        {QStringLiteral("view"), QStringLiteral("&View"), viewMenu()},
        {QStringLiteral("go"), QStringLiteral("&Go"), goMenu()},
        {QStringLiteral("tools"), QStringLiteral("&Tools"), toolsMenu()},
        {QStringLiteral("ai"), QStringLiteral("&AI"), aiMenu()},
        {QStringLiteral("music"), QStringLiteral("&Music"), musicMenu()},
        {QStringLiteral("window"), QStringLiteral("&Window"), windowMenu()},
        {QStringLiteral("help"), QStringLiteral("&Help"), helpMenu()},
    };
    // The Undo title comes from the file operations, not from a pane, so it needs its own
    // connection; without it the menu would go on naming an operation that is already undone.
    connect(&ops(), &FileOps::undoStackChanged, this, &VeltoCommands::changed);
    if (m_hooks.music)
        connect(m_hooks.music, &MusicControls::changed, this, &VeltoCommands::changed);
}

VeltoCommands::~VeltoCommands() = default;

// An instance passed in the hooks takes precedence over the shared one. Code in this class should
// go through here, so that the undo title, the undo itself and the change signal all concern the
// same object.
FileOps &VeltoCommands::ops() const
{
    return m_hooks.ops ? *m_hooks.ops : FileOps::shared();
}

// Works as ops() does: the hooks' instance if there is one, else the shared settings.
Settings &VeltoCommands::settings() const
{
    return m_hooks.settings ? *m_hooks.settings : Settings::shared();
}

QString VeltoCommands::questionsAddress()
{
    // The address is a string literal defined as a macro outside this source, so it is fixed when
    // the program is compiled.
    return QStringLiteral(VELTO_QUESTIONS_URL);
}

QString VeltoCommands::supportAddress()
{
    return QStringLiteral(VELTO_SUPPORT_EMAIL);
}

// Moves the menus to other panes. The same pair again is ignored, which spares listeners a
// needless refresh. Otherwise the old connections go first, or panes left behind would keep
// triggering changed(). Either pane may be null; the signal is sent then too, so that entries can
// turn themselves off.
void VeltoCommands::setPanes(BrowserState *focused, BrowserState *main)
{
    if (focused == m_focused && main == m_main)
        return;
    for (const QMetaObject::Connection &connection : std::as_const(m_paneConnections))
        disconnect(connection);
    m_paneConnections.clear();
    m_focused = focused;
    m_main = main;
    watch(focused);
    // With a single pane, focused and main are the same object. Watching it twice would connect
    // every signal twice and emit changed() twice for one change.
    if (main != focused)
        watch(main);
    Q_EMIT changed();
}

BrowserState *VeltoCommands::browser() const
{
    return m_focused;
}

BrowserState *VeltoCommands::mainPane() const
{
    return m_main;
}

// Connects a pane's signals to changed() and records each connection, so that setPanes() can cut
// exactly these. An entry that starts to depend on another property needs that property's signal
// in the list, or its title or checkmark goes stale. The braced list compiles only while all
// signals have the same type; one with a different signature needs its own connect.
void VeltoCommands::watch(BrowserState *pane)
{
    if (!pane)
        return;
    // Every property an entry's title, enabling or checkmark reads.
    for (auto signal : {&BrowserState::locationChanged, &BrowserState::selectionChanged, &BrowserState::hasSelectionChanged,
                        &BrowserState::backChanged,
                        &BrowserState::forwardChanged, &BrowserState::dualPaneChanged, &BrowserState::showHiddenChanged,
                        &BrowserState::sortOrderChanged, &BrowserState::groupByChanged, &BrowserState::viewModeChanged,
                        &BrowserState::showSidePanelChanged, &BrowserState::sidePanelChanged,
                        &BrowserState::showTransfersChanged, &BrowserState::showPaletteChanged,
                        &BrowserState::columnFocusChanged, &BrowserState::mailAccountChanged,
                        &BrowserState::remoteChanged})
        m_paneConnections.append(connect(pane, signal, this, &VeltoCommands::changed));
    // A pane can go away without setPanes() being called, and the entries then have to be asked
    // again.
    m_paneConnections.append(connect(pane, &QObject::destroyed, this, &VeltoCommands::changed));
}

// Searches depth first, menu by menu, and returns the first match or null. The pointer refers into
// `m_menus` and holds as long as that list is not rebuilt. Entries created on demand by
// `makeEntries`, such as the saved workspaces, are not stored in the tree and so are not found.
const MenuEntry *VeltoCommands::entry(const QString &id) const
{
    // Held in a std::function because a lambda cannot call itself by name; the capture by
    // reference lets the body reach `find` once it is initialized.
    const std::function<const MenuEntry *(const QList<MenuEntry> &)> find = [&](const QList<MenuEntry> &entries) -> const MenuEntry * {
        for (const MenuEntry &candidate : entries) {
            if (candidate.id == id)
                return &candidate;
            if (const MenuEntry *inner = find(candidate.entries))
                return inner;
        }
        return nullptr;
    };
    for (const CommandMenu &menu : m_menus) {
        if (const MenuEntry *found = find(menu.entries))
            return found;
    }
    return nullptr;
}

bool VeltoCommands::showsFolder() const
{
    return m_focused && m_focused->location().isFolder();
}

// Null in three cases: no focused pane, a pane showing a local place, and a pane whose remote
// model is of another type. In the last case showsRemote() is still true, so callers must not
// treat a null result as "local".
RemoteFolderModel *VeltoCommands::remoteFolder() const
{
    return m_focused ? dynamic_cast<RemoteFolderModel *>(m_focused->remote().get()) : nullptr;
}

bool VeltoCommands::showsRemote() const
{
    return m_focused && m_focused->remote();
}

// The remote test matters because the pane object goes on existing behind a server listing:
// commands enabled by this act on local paths and must stay off there, whatever hasSelection()
// answers.
bool VeltoCommands::hasLocalSelection() const
{
    return m_focused && !m_focused->remote() && m_focused->hasSelection();
}

// Runs the form of a command that fits what the focused pane shows. Local: `local` runs. An ssh
// folder: `remote` runs if given. Passing {} therefore means "does nothing on a server", and the
// same holds for a remote model of another type. `local` is called without a test, so it must not
// be empty.
void VeltoCommands::withFocusedFolder(const std::function<void(BrowserState &)> &local, const RemoteOperation &remote) const
{
    if (!m_focused)
        return;
    if (m_focused->remote()) {
        if (RemoteFolderModel *folder = remoteFolder(); folder && remote)
            remote(*m_focused, *folder);
        // Returns even if nothing ran: falling through would apply the local form to a folder the
        // user is not looking at.
        return;
    }
    local(*m_focused);
}

// For operations on the pane itself, such as its view mode, history or sheets, which apply whether
// it shows a local folder or a server.
void VeltoCommands::withFocusedState(const std::function<void(BrowserState &)> &operation) const
{
    if (m_focused)
        operation(*m_focused);
}

// Sets the flag and does not toggle it, so repeating the command while the flag is up does not
// lower it.
void VeltoCommands::raiseBrowserFlag(void (BrowserState::*setter)(bool)) const
{
    withFocusedState([setter](BrowserState &pane) { (pane.*setter)(true); });
}

// Takes the pane as a pointer and accepts null, because callers pass `m_main` directly. The getter
// and setter must belong to the same property for the result to be a toggle.
void VeltoCommands::toggleBrowserFlag(BrowserState *pane, bool (BrowserState::*getter)() const,
                                      void (BrowserState::*setter)(bool))
{
    if (pane)
        (pane->*setter)(!(pane->*getter)());
}

void VeltoCommands::undo()
{
    // Typing is undone where it was typed; files are never touched meanwhile.
    if (m_hooks.editInFocus && m_hooks.editInFocus(KeyCommand::undo))
        return;
    // Reached if there is no text hook or the hook declines the key. This undoes a file operation
    // whichever pane has the focus, since the undo stack belongs to the file operations.
    ops().undo();
}

// Redo exists for text alone: the hook's answer is not looked at because there is no file
// operation to fall back on. Without focused text the command does nothing.
void VeltoCommands::redo()
{
    if (m_hooks.editInFocus)
        m_hooks.editInFocus(KeyCommand::redo);
}

// The common route of Cut, Copy, Paste and Select All. The text hook is asked first, and its true
// answer ends the command; otherwise Copy in a focused text field would replace the clipboard with
// the selected files. After that the choice between local and server is left to
// withFocusedFolder().
void VeltoCommands::edit(KeyCommand key, const std::function<void(BrowserState &)> &onPane, const RemoteOperation &onRemote)
{
    if (m_hooks.editInFocus && m_hooks.editInFocus(key))
        return;
    withFocusedFolder(onPane, onRemote);
}

// --- File ---------------------------------------------------------------------------------

QList<MenuEntry> VeltoCommands::fileMenu()
{
    // Copies the hook and tests it when the command runs, so an entry has a callable action even
    // if the hook was not provided.
    const auto hook = [](const std::function<void()> &run) {
        return [run] {
            if (run)
                run();
        };
    };
    // The empty action is intended: like the tab entries of the Window menu, this one supplies the
    // title and the key, and the browser window carries the command out.
    MenuEntry closeTab = command(QStringLiteral("file.closeTab"), QStringLiteral("Close Tab"), KeyCommand::closeTab, {});
    // New Folder has a server form and is enabled on any ssh folder, while New Text File, Open and
    // Extract Here pass {} and do nothing there; their enabling tests agree with that and should
    // be changed together with the action. In the Extract Here test hasLocalSelection() has to
    // stay first: it is false without a pane, which keeps the null `m_focused` from being used.
    return {
        command(QStringLiteral("file.newWindow"), QStringLiteral("New Window"), KeyCommand::newWindow, hook(m_hooks.newWindow)),
        command(QStringLiteral("file.newTab"), QStringLiteral("New Tab"), KeyCommand::newTab, hook(m_hooks.newTab)),
        command(QStringLiteral("file.newFolder"), QStringLiteral("New Folder"), KeyCommand::newFolder,
                [this] {
                    withFocusedFolder([](BrowserState &p) { p.newFolder(); },
                                      [](BrowserState &, RemoteFolderModel &remote) { remote.newFolder(); });
                },
                [this] { return (showsLocalFolder() && m_focused->canMakeItemsHere()) || remoteFolder(); }),
        command(QStringLiteral("file.newTextFile"), QStringLiteral("New Text File"), KeyCommand::newTextFile,
                [this] { withFocusedFolder([](BrowserState &p) { p.newTextFile(); }, {}); },
                [this] { return showsLocalFolder() && m_focused->canMakeItemsHere(); }),
        divider(),
        command(QStringLiteral("file.open"), QStringLiteral("Open"), KeyCommand::open,
                [this] { withFocusedFolder([](BrowserState &p) { p.openSelection(); }, {}); },
                [this] { return hasLocalSelection(); }),
        command(QStringLiteral("file.goToFolder"), QStringLiteral("Go to Folder") + ellipsis, KeyCommand::goToFolder,
                [this] { raiseBrowserFlag(&BrowserState::setShowGoTo); },
                [this] { return hasPane() && has(CommandFeature::goToSheet); }),
        command(QStringLiteral("file.typePath"), QStringLiteral("Type a Path"), KeyCommand::typePath,
                [this] { raiseBrowserFlag(&BrowserState::setEditingPath); },
                [this] { return hasPane() && has(CommandFeature::typedPath); }),
        command(QStringLiteral("file.connectToServer"), QStringLiteral("Connect to Server") + ellipsis,
                KeyCommand::connectToServer, [this] { raiseBrowserFlag(&BrowserState::setShowConnect); },
                [this] { return hasPane() && has(CommandFeature::connectSheet); }),
        divider(),
        command(QStringLiteral("file.extractHere"), QStringLiteral("Extract Here"), std::nullopt,
                [this] { withFocusedFolder([](BrowserState &p) { p.extractHere(); }, {}); },
                [this] { return hasLocalSelection() && m_focused->canExtractSelection(); }),
        divider(),
        closeTab,
        command(QStringLiteral("file.closeWindow"), QStringLiteral("Close Window"), KeyCommand::closeWindow,
                hook(m_hooks.closeWindow)),
        divider(),
        command(QStringLiteral("file.quit"), QStringLiteral("Quit"), KeyCommand::quit, hook(m_hooks.quit)),
    };
}

// --- Edit ---------------------------------------------------------------------------------

QList<MenuEntry> VeltoCommands::editMenu()
{
    MenuEntry undoEntry = command(QStringLiteral("edit.undo"), QString(), KeyCommand::undo, [this] { undo(); });
    // Replaces the empty title given above with one read from the file operations each time, since
    // it depends on what would be undone next.
    undoEntry.title = [this] { return ops().undoTitle(); };
    QList<MenuEntry> pasteboard;
    // Decided once, while the menus are built. Without panes the whole group is left out, its
    // divider included, and entry() returns null for "edit.cut" and its neighbours; Undo and Redo
    // remain.
    if (m_hooks.hasPanes) {
        pasteboard = {
            divider(),
            // Text fields and web pages take these first; otherwise they act on the focused pane.
            // Items on a server cannot be cut: nothing there moves through the clipboard.
            command(QStringLiteral("edit.cut"), QStringLiteral("Cut"), KeyCommand::cut,
                    [this] { edit(KeyCommand::cut, [](BrowserState &p) { p.copySelection(true); }); },
                    [this] { return !showsRemote(); }),
            command(QStringLiteral("edit.copy"), QStringLiteral("Copy"), KeyCommand::copy,
                    [this] { edit(KeyCommand::copy, [](BrowserState &p) { p.copySelection(false); }, copyOnServer); }),
            command(QStringLiteral("edit.paste"), QStringLiteral("Paste"), KeyCommand::paste,
                    [this] { edit(KeyCommand::paste, [](BrowserState &p) { p.paste(); }, pasteOnServer); }),
            command(QStringLiteral("edit.selectAll"), QStringLiteral("Select All"), KeyCommand::selectAll,
                    [this] { edit(KeyCommand::selectAll, [](BrowserState &p) { p.selectAll(); }, selectAllOnServer); }),
        };
    }
    // The menu is put together in three parts so that the optional group can sit between Undo/Redo
    // and the rest. Each later part begins with its own divider, so leaving out the middle one
    // does not produce two dividers in a row.
    QList<MenuEntry> entries{
        undoEntry,
        command(QStringLiteral("edit.redo"), QStringLiteral("Redo"), KeyCommand::redo, [this] { redo(); }),
    };
    entries += pasteboard;
    // Move Items Here uses the same paste() as Paste, told apart by the second argument, but skips
    // the text hook: it concerns files even while a text field has the focus. Copy Path has a
    // server form and so needs no more than a pane to be enabled.
    entries += QList<MenuEntry>{
        divider(),
        command(QStringLiteral("edit.moveItemsHere"), QStringLiteral("Move Items Here"), KeyCommand::moveItemsHere,
                [this] { withFocusedFolder([](BrowserState &p) { p.paste(std::nullopt, true); }, {}); },
                [this] { return m_focused && !showsRemote() && m_focused->canMakeItemsHere(); }),
        command(QStringLiteral("edit.copyPath"), QStringLiteral("Copy Path"), KeyCommand::copyPath,
                [this] { withFocusedFolder([](BrowserState &p) { p.copyPaths(); }, copyPathsOnServer); },
                [this] { return hasPane(); }),
        divider(),
        command(QStringLiteral("edit.settings"), QStringLiteral("Settings") + ellipsis, KeyCommand::settings, [this] {
            if (m_hooks.openSettings)
                m_hooks.openSettings();
        }),
        command(QStringLiteral("edit.defaultFileBrowser"), QStringLiteral("Default File Browser") + ellipsis, std::nullopt,
                [this] {
                    // The default-browser buttons are on the General tab.
                    settings().setString(QStringLiteral("settingsTab"), QStringLiteral("general"));
                    // Comes after the setting is stored, so the tab choice is already in place
                    // when the settings window opens.
                    if (m_hooks.openSettings)
                        m_hooks.openSettings();
                }),
    };
    return entries;
}

// --- View ---------------------------------------------------------------------------------

QList<MenuEntry> VeltoCommands::viewMenu()
{
    const auto pane = [this] { return hasPane(); };
    // Makes the four view entries alike. `mode` is captured by value because the lambda outlives
    // this call, and the mode goes to the focused pane, so two panes can be shown differently.
    const auto viewAs = [this, pane](const QString &id, const QString &title, KeyCommand key, ViewMode mode) {
        return command(id, title, key, [this, mode] { withFocusedState([mode](BrowserState &p) { p.setViewMode(mode); }); },
                       pane);
    };

    // Dual pane, side panel, info, transfers and the command palette are kept on the main pane,
    // not the focused one: they concern the window as a whole. Their enabling test still asks for
    // a focused pane, so the actions have to cope with a null `m_main` themselves.
    MenuEntry dual = command(QStringLiteral("view.dualPane"), QString(), KeyCommand::dualPane, [this] {
        // setDualPane stores the new value under "dualPane" as well.
        toggleBrowserFlag(m_main, &BrowserState::dualPane, &BrowserState::setDualPane);
    }, pane);
    // The title names what the command will do, not the present state: with two panes shown it
    // reads "Single Pane".
    dual.title = [this] { return m_main && m_main->dualPane() ? QStringLiteral("Single Pane") : QStringLiteral("Dual Pane"); };

    // Filled in by hand because MenuEntry::submenu() has no parameter for the enabling test.
    MenuEntry sortBy;
    sortBy.kind = MenuEntry::Kind::submenu;
    sortBy.id = QStringLiteral("view.sortBy");
    sortBy.title = [] { return QStringLiteral("Sort By"); };
    sortBy.enabled = pane;
    sortBy.entries = sortByItems();

    MenuEntry groupBy;
    groupBy.kind = MenuEntry::Kind::submenu;
    groupBy.id = QStringLiteral("view.groupBy");
    groupBy.title = [] { return QStringLiteral("Group By"); };
    groupBy.enabled = pane;
    groupBy.entries = groupByItems();

    MenuEntry shelf = command(QStringLiteral("view.showShelf"), QStringLiteral("Show Shelf"), KeyCommand::showShelf, [this] {
        if (m_hooks.toggleShelf)
            m_hooks.toggleShelf();
    }, [this] { return has(CommandFeature::shelf) && m_hooks.toggleShelf; });
    // No value means that the entry has no checkmark state at all, which differs from false, an
    // unchecked entry. That is the case when the hook is missing and the shelf's state cannot be
    // known.
    shelf.checked = [this]() -> std::optional<bool> {
        return m_hooks.shelfShown ? std::optional<bool>(m_hooks.shelfShown()) : std::nullopt;
    };
    // A server listing has its own hidden-files choice, separate from the pane's, so the command
    // switches the one that governs what is on screen and leaves the other as it was.
    MenuEntry hidden = command(QStringLiteral("view.hiddenFiles"), QString(), KeyCommand::hiddenFiles, [this] {
        withFocusedFolder([](BrowserState &p) { toggleBrowserFlag(&p, &BrowserState::showHidden, &BrowserState::setShowHidden); },
                          [](BrowserState &, RemoteFolderModel &remote) { remote.setShowHidden(!remote.showHidden()); });
    }, pane);
    hidden.title = [this] {
        const RemoteFolderModel *remote = remoteFolder();
        // Must follow the same choice as the action, or the title would describe the wrong flag.
        // The conditional binds last: with no ssh folder the answer is the pane's flag, and false
        // without a pane, giving "Show Hidden Files".
        const bool shown = remote ? remote->showHidden() : m_focused && m_focused->showHidden();
        return shown ? QStringLiteral("Hide Hidden Files") : QStringLiteral("Show Hidden Files");
    };

    return {
        viewAs(QStringLiteral("view.asList"), QStringLiteral("as List"), KeyCommand::viewAsList, ViewMode::list),
        viewAs(QStringLiteral("view.asTree"), QStringLiteral("as Tree"), KeyCommand::viewAsTree, ViewMode::tree),
        viewAs(QStringLiteral("view.asColumns"), QStringLiteral("as Columns"), KeyCommand::viewAsColumns, ViewMode::columns),
        viewAs(QStringLiteral("view.asIcons"), QStringLiteral("as Icons"), KeyCommand::viewAsIcons, ViewMode::grid),
        dual,
        divider(),
        sortBy,
        groupBy,
        divider(),
        hidden,
        command(QStringLiteral("view.showInfo"), QStringLiteral("Show Info"), KeyCommand::showInfo, [this] {
            if (!m_main)
                return;
            // Opens the panel and selects the info page. Neither step toggles, so using the
            // command again keeps the info in view, unlike Toggle Side Panel.
            m_main->setShowSidePanel(true);
            m_main->setSidePanel(SidePanel::info);
        }, pane),
        command(QStringLiteral("view.showTransfers"), QStringLiteral("Show Transfers"), KeyCommand::showTransfers,
                [this] { toggleBrowserFlag(m_main, &BrowserState::showTransfers, &BrowserState::setShowTransfers); },
                [this] { return hasPane() && has(CommandFeature::transfersPanel); }),
        command(QStringLiteral("view.sidePanel"), QStringLiteral("Toggle Side Panel"), KeyCommand::sidePanel,
                [this] { toggleBrowserFlag(m_main, &BrowserState::showSidePanel, &BrowserState::setShowSidePanel); }, pane),
        shelf,
    };
}

QList<MenuEntry> VeltoCommands::sortByItems()
{
    // A getter and not a pointer: the entries are built once, in the constructor, before
    // setPanes() can have been called, and must follow the focus from then on. It returns null
    // while no pane has the focus.
    const SortGroupItems::PaneGetter pane = [this] { return m_focused.data(); };
    QList<MenuEntry> entries = SortGroupItems::sortKeyEntries(QStringLiteral("view.sortBy"), pane);
    entries.append(divider());
    entries += SortGroupItems::directionEntries(QStringLiteral("view.sortBy"), pane);
    return entries;
}

QList<MenuEntry> VeltoCommands::groupByItems()
{
    // Looks the pane up at each use, for the same reason as in sortByItems().
    return SortGroupItems::groupKeyEntries(QStringLiteral("view.groupBy"), [this] { return m_focused.data(); });
}

// --- Go -----------------------------------------------------------------------------------

QList<MenuEntry> VeltoCommands::goMenu()
{
    const auto pane = [this] { return hasPane(); };
    // Takes a function that returns the folder, so the path is worked out when the command runs
    // and a changed user folder is picked up without rebuilding the menu.
    const auto goTo = [this, pane](const QString &id, const QString &title, KeyCommand key, std::function<QString()> folder) {
        return command(id, title, key, [this, folder] { withFocusedState([folder](BrowserState &p) { p.goTo(folder()); }); },
                       pane);
    };
    MenuEntry applications = goTo(QStringLiteral("go.applications"), QStringLiteral("Applications"),
                                  KeyCommand::goApplications, applicationsFolder);
    // There is no system-wide folder of applications here; a personal one is shown when it exists.
    applications.visible = [] { return QFileInfo(applicationsFolder()).isDir(); };
    // These entries use withFocusedState(), so they also run while the pane shows a server and can
    // lead away from it. Back and Forward ask the pane's history, while the others need just a
    // pane.
    return {
        command(QStringLiteral("go.back"), QStringLiteral("Back"), KeyCommand::goBack,
                [this] { withFocusedState([](BrowserState &p) { p.goBack(); }); },
                [this] { return m_focused && m_focused->canGoBack(); }),
        command(QStringLiteral("go.forward"), QStringLiteral("Forward"), KeyCommand::goForward,
                [this] { withFocusedState([](BrowserState &p) { p.goForward(); }); },
                [this] { return m_focused && !m_focused->forward().isEmpty(); }),
        command(QStringLiteral("go.enclosingFolder"), QStringLiteral("Enclosing Folder"), KeyCommand::goUp,
                [this] { withFocusedState([](BrowserState &p) { p.goUp(); }); }, pane),
        divider(),
        goTo(QStringLiteral("go.home"), QStringLiteral("Home"), KeyCommand::goHome, [] { return Paths::homeFolder(); }),
        goTo(QStringLiteral("go.desktop"), QStringLiteral("Desktop"), KeyCommand::goDesktop,
             [] { return userFolder(QStandardPaths::DesktopLocation, QStringLiteral("Desktop")); }),
        goTo(QStringLiteral("go.documents"), QStringLiteral("Documents"), KeyCommand::goDocuments,
             [] { return userFolder(QStandardPaths::DocumentsLocation, QStringLiteral("Documents")); }),
        goTo(QStringLiteral("go.downloads"), QStringLiteral("Downloads"), KeyCommand::goDownloads,
             [] { return userFolder(QStandardPaths::DownloadLocation, QStringLiteral("Downloads")); }),
        applications,
    };
}

// --- Tools --------------------------------------------------------------------------------

QList<MenuEntry> VeltoCommands::toolsMenu()
{
    MenuEntry openWorkspace;
    openWorkspace.kind = MenuEntry::Kind::submenu;
    openWorkspace.id = QStringLiteral("tools.openWorkspace");
    openWorkspace.title = [] { return QStringLiteral("Open Workspace"); };
    // Asks for the list afresh each time: the submenu is off without the hook and while no
    // workspace is saved.
    openWorkspace.enabled = [this] { return m_hooks.workspaces && !m_hooks.workspaces().isEmpty(); };
    // The entries are made on demand because workspaces come and go while the rest of the menu
    // tree stays as built.
    openWorkspace.makeEntries = [this] { return openWorkspaceItems(); };
    const auto openWindow = [this](const QString &id) {
        return [this, id] {
            if (m_hooks.openWindow)
                m_hooks.openWindow(id);
        };
    };
    // Batch Rename and Compare Folders work on local files and do nothing on a server. Shelf, Mail
    // and Activity repeat commands of the View and Window menus under ids of their own and without
    // a key: the key stays with the other entry, since Qt treats a shortcut held by two active
    // actions as ambiguous and triggers neither.
    return {
        command(QStringLiteral("tools.batchRename"), QStringLiteral("Batch Rename") + ellipsis, KeyCommand::batchRename,
                [this] { withFocusedFolder([](BrowserState &p) { p.setShowBatchRename(true); }, {}); },
                [this] { return hasLocalSelection() && has(CommandFeature::batchRenameSheet); }),
        command(QStringLiteral("tools.compareFolders"), QStringLiteral("Compare Folders") + ellipsis,
                KeyCommand::compareFolders, [this] { withFocusedFolder([](BrowserState &p) { p.setShowCompare(true); }, {}); },
                [this] { return showsLocalFolder() && has(CommandFeature::compareSheet); }),
        divider(),
        command(QStringLiteral("tools.saveWorkspace"), QStringLiteral("Save Workspace") + ellipsis, KeyCommand::saveWorkspace,
                [this] { raiseBrowserFlag(&BrowserState::setShowSaveWorkspace); },
                [this] { return showsFolder() && has(CommandFeature::saveWorkspaceSheet); }),
        openWorkspace,
        divider(),
        command(QStringLiteral("tools.shelf"), QStringLiteral("Shelf"), std::nullopt, [this] {
            if (m_hooks.toggleShelf)
                m_hooks.toggleShelf();
        }, [this] { return has(CommandFeature::shelf) && m_hooks.toggleShelf; }),
        command(QStringLiteral("tools.mail"), QStringLiteral("Mail"), std::nullopt, openWindow(QStringLiteral("mail")),
                [this] { return has(CommandFeature::mail); }),
        command(QStringLiteral("tools.activity"), QStringLiteral("Activity"), std::nullopt, openWindow(QStringLiteral("activity"))),
    };
}

QList<MenuEntry> VeltoCommands::openWorkspaceItems() const
{
    QList<MenuEntry> entries;
    if (!m_hooks.workspaces)
        return entries;
    for (const WorkspaceItem &workspace : m_hooks.workspaces()) {
        // Copied because `workspace` refers into a list that lives no longer than this loop,
        // whereas the entry's action runs later. The id, not the name, also forms the entry's id,
        // so two workspaces with the same name stay distinct.
        const QUuid id = workspace.id;
        // The name is shown as typed, never looked up as a translation.
        entries.append(command(QStringLiteral("tools.openWorkspace.") + id.toString(QUuid::WithoutBraces), workspace.name,
                               std::nullopt, [open = m_hooks.openWorkspace, id] {
                                   if (open)
                                       open(id);
                               }));
    }
    return entries;
}

// --- AI -----------------------------------------------------------------------------------

MenuEntry VeltoCommands::sendRequest(const QString &id, const QString &title, std::optional<KeyCommand> key,
                                     std::function<bool()> enabled, QString (*prompt)())
{
    // Two separate steps: first the assistant gets the focus, then the prompt is sent. The second
    // step looks up the focused pane again instead of keeping a reference, so a pane change caused
    // by the first cannot leave it with a stale one. `prompt` is a plain function called when the
    // command runs. On a server both steps do nothing.
    return command(id, title, key, [this, prompt] {
        withFocusedFolder([](BrowserState &p) { p.focusAssistant(); }, {});
        withFocusedFolder([prompt](BrowserState &p) { p.agent().send(prompt()); }, {});
    }, std::move(enabled));
}

QList<MenuEntry> VeltoCommands::aiMenu()
{
    const auto pane = [this] { return hasPane(); };
    // The requests about "this folder" and the selection read the pane's own folder.
    const auto folder = [this] { return showsLocalFolder(); };
    const auto selection = [this] { return hasLocalSelection(); };
    // Requests about files are tied to a local folder or a local selection. Ask Velto and New
    // Conversation concern the conversation alone, so they go through withFocusedState() and also
    // work on a server; New Conversation has no enabling test and does nothing without a pane.
    return {
        command(QStringLiteral("ai.commandPalette"), QStringLiteral("Command Palette") + ellipsis, KeyCommand::commandPalette,
                [this] { toggleBrowserFlag(m_main, &BrowserState::showPalette, &BrowserState::setShowPalette); },
                [this] { return hasPane() && has(CommandFeature::palette); }),
        command(QStringLiteral("ai.askVelto"), QStringLiteral("Ask Velto") + ellipsis, KeyCommand::askVelto,
                [this] { withFocusedState([](BrowserState &p) { p.focusAssistant(); }); }, pane),
        divider(),
        sendRequest(QStringLiteral("ai.organizeFolder"), QStringLiteral("Organize This Folder"), KeyCommand::organizeFolder,
                    folder, &ActionPrompts::organizeFolder),
        sendRequest(QStringLiteral("ai.renameSelection"), QStringLiteral("Rename Selection with AI"), KeyCommand::renameWithAI,
                    selection, &ActionPrompts::renameSelection),
        sendRequest(QStringLiteral("ai.suggestTags"), QStringLiteral("Suggest Tags for Selection"), std::nullopt, selection,
                    &ActionPrompts::suggestTags),
        command(QStringLiteral("ai.explainSelection"), QStringLiteral("Explain Selection"), KeyCommand::explainSelection,
                [this] {
                    withFocusedFolder([](BrowserState &p) { p.focusAssistant(); }, {});
                    // Passes the selected paths themselves, where the other requests send a fixed
                    // prompt. They are read at this point, after the assistant has the focus, from
                    // whichever pane is focused by then.
                    withFocusedFolder([](BrowserState &p) { p.agent().explainSelection(p.selectedPaths()); }, {});
                }, selection),
        sendRequest(QStringLiteral("ai.cleanUpFolder"), QStringLiteral("Clean Up This Folder"), std::nullopt, folder,
                    &ActionPrompts::cleanUpFolder),
        divider(),
        command(QStringLiteral("ai.findDuplicates"), QStringLiteral("Find Duplicates") + ellipsis, std::nullopt,
                [this] { withFocusedFolder([](BrowserState &p) { p.setShowDuplicates(true); }, {}); },
                [this] { return showsLocalFolder() && has(CommandFeature::duplicatesSheet); }),
        command(QStringLiteral("ai.newConversation"), QStringLiteral("New Conversation"), std::nullopt,
                [this] { withFocusedState([](BrowserState &p) { p.agent().reset(); }); }),
    };
}

// --- Music --------------------------------------------------------------------------------

QList<MenuEntry> VeltoCommands::musicMenu()
{
    // The closures below keep this raw pointer and not `this`, so the controls have to outlive the
    // menu entries. Null is allowed: the enabling tests then answer false and the actions do
    // nothing.
    MusicControls *music = m_hooks.music;
    const auto current = [music] { return music && music->hasCurrent(); };
    MenuEntry playPause = command(QStringLiteral("music.playPause"), QString(), KeyCommand::playPause, [music] {
        if (music)
            music->togglePlayPause();
    }, [music] { return music && music->canPlayPause(); });
    // Names the action to come: "Pause" while playing, otherwise "Play", also without any music
    // controls.
    playPause.title = [music] { return music && music->isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play"); };
    // Next Track needs a following track, but Previous Track needs just a current one, so it stays
    // enabled on the first track.
    return {
        playPause,
        command(QStringLiteral("music.nextTrack"), QStringLiteral("Next Track"), KeyCommand::nextTrack, [music] {
            if (music)
                music->next();
        }, [music] { return music && music->hasNext(); }),
        command(QStringLiteral("music.previousTrack"), QStringLiteral("Previous Track"), KeyCommand::previousTrack, [music] {
            if (music)
                music->previous();
        }, current),
    };
}

// --- Window and Help ----------------------------------------------------------------------

QList<MenuEntry> VeltoCommands::windowMenu()
{
    // Returns an action that opens the window with this id. The hook is read from `m_hooks` when
    // the command runs, and a missing one makes the action do nothing. The four tab and area
    // entries below are given no action, because they merely show the title and key of commands
    // handled elsewhere.
    const auto openWindow = [this](const QString &id) {
        return [this, id] {
            if (m_hooks.openWindow)
                m_hooks.openWindow(id);
        };
    };
    // The tab keys are the browser window's own actions; the scene keys are on every window.
    return {
        command(QStringLiteral("window.nextTab"), QStringLiteral("Show Next Tab"), KeyCommand::nextTab, {}),
        command(QStringLiteral("window.previousTab"), QStringLiteral("Show Previous Tab"), KeyCommand::previousTab, {}),
        command(QStringLiteral("window.nextArea"), QStringLiteral("Next Area"), KeyCommand::nextArea, {}),
        command(QStringLiteral("window.previousArea"), QStringLiteral("Previous Area"), KeyCommand::previousArea, {}),
        divider(),
        command(QStringLiteral("window.activity"), QStringLiteral("Activity"), KeyCommand::showActivity,
                openWindow(QStringLiteral("activity"))),
        command(QStringLiteral("window.mail"), QStringLiteral("Mail"), KeyCommand::showMail, openWindow(QStringLiteral("mail")),
                [this] { return has(CommandFeature::mail); }),
    };
}

QList<MenuEntry> VeltoCommands::helpMenu()
{
    // The address is captured by value: the strings passed in below are temporaries that are gone
    // by the time the entry is chosen.
    const auto open = [this](const QString &address) {
        return [this, address] {
            if (m_hooks.openAddress)
                m_hooks.openAddress(address);
        };
    };
    const auto help = [this] {
        if (m_hooks.openWindow)
            m_hooks.openWindow(QStringLiteral("help"));
    };
    // The support entry joins three pieces into one mailto address, with the subject after the
    // question mark. Its space is written as %20 because a space may not stand in an address; a
    // new subject has to be encoded in the same way.
    return {
        command(QStringLiteral("help.veltoHelp"), QStringLiteral("Velto Help"), KeyCommand::help, help),
        // The shortcut grid is part of the Help window, which opens at it.
        command(QStringLiteral("help.keyboardShortcuts"), QStringLiteral("Keyboard Shortcuts"), std::nullopt, [this] {
            if (m_hooks.openWindow)
                m_hooks.openWindow(QStringLiteral("help.shortcuts"));
        }),
        divider(),
        command(QStringLiteral("help.questions"), QStringLiteral("Questions and Answers"), std::nullopt,
                open(questionsAddress())),
        command(QStringLiteral("help.emailSupport"), QStringLiteral("Email Support"), std::nullopt,
                open(QStringLiteral("mailto:") + supportAddress() + QStringLiteral("?subject=Velto%20help"))),
    };
}
