#pragma once

#include "shell/Features.h"
#include "shell/KeyBindings.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class BrowserState;
class FileOps;
class RemoteFolderModel;
class Settings;

// The music player as the Music menu sees it. The player implements it; without one the
// menu's entries are disabled. Main thread.
class MusicControls : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isPlaying() const = 0;
    virtual bool hasCurrent() const = 0;
    virtual bool hasNext() const = 0;
    // Whether Play/Pause can act: a track is there, and it plays or can start.
    virtual bool canPlayPause() const { return hasCurrent(); }
    virtual void togglePlayPause() = 0;
    virtual void next() = 0;
    virtual void previous() = 0;

Q_SIGNALS:
    // isPlaying, hasCurrent or hasNext may have changed.
    void changed();
};

// One entry of a menu: a command, a divider, a submenu or a section heading. Titles,
// enabling, checkmarks and visibility are asked each time the entry is drawn, so they follow
// the focused pane. A command without `run` that is never enabled is an inert line of text.
struct MenuEntry
{
    enum class Kind { command, divider, submenu, section };

    Kind kind = Kind::command;
    QString id;                       // stable: "file.newFolder", "view.sortBy.size"
    std::function<QString()> title;
    std::optional<KeyCommand> key;    // the keys come from KeyBindings
    std::function<bool()> enabled;    // null: always enabled
    std::function<std::optional<bool>()> checked; // null: never carries a checkmark
    std::function<bool()> visible;    // null: always shown
    // Null for an entry that only the window can run (Close Tab, the tab keys): it is shown
    // where the window hands the menu bar its own action for the key.
    std::function<void()> run;
    QList<MenuEntry> entries;         // a submenu's fixed entries
    // A submenu whose entries are made each time it opens (saved workspaces).
    std::function<QList<MenuEntry>()> makeEntries;
    // A colour drawn beside the title (the tag colours).
    std::optional<QColor> swatch;

    static MenuEntry command(const QString &id, const QString &title, std::optional<KeyCommand> key,
                             std::function<void()> run, std::function<bool()> enabled = {});
    static MenuEntry divider();
    static MenuEntry submenu(const QString &id, const QString &title, QList<MenuEntry> entries);
    static MenuEntry section(const QString &title);
    // An inert line of text.
    static MenuEntry text(const QString &id, const QString &title);

    QString currentTitle() const { return title ? title() : QString(); }
    bool isEnabled() const { return !enabled || enabled(); }
    bool isVisible() const { return !visible || visible(); }
    std::optional<bool> isChecked() const { return checked ? checked() : std::nullopt; }
};

struct CommandMenu
{
    QString id;    // "file", "edit", "view", "go", "tools", "ai", "music", "window", "help"
    QString title; // with its mnemonic: "&File"
    QList<MenuEntry> entries;
};

// The whole menu bar as one description: File, Edit, View, Go, Tools, AI, Music, Window and
// Help, every entry with its title, keys, enabling rule and action. Every Velto window makes
// one (MenuBar draws it); the context menus, the command palette and the Help window's
// shortcut grid can look entries up by id.
//
// Almost every command acts on the focused pane: the active pane of the window's current
// tab (setPanes). Without one (Settings, Help, Activity or Mail in front) every command
// that needs a pane is disabled, and should one still run it does nothing.
//
// A pane that shows an ssh folder in place of its own (BrowserState::remote) never has its
// hidden local folder or selection touched: Select All, Copy (the items' addresses), Copy
// Path, Paste (an upload of the clipboard's local files), New Folder and Show Hidden Files
// act on the server's folder; every other command on the folder or the selection is disabled
// there, and does nothing should it still run. The pane
// switches of the window (Dual Pane, the side panel, Show Info, Show Transfers, the palette)
// act on the tab's own pane, whose flags the tab shows, also while the second pane is the
// active one.
//
// Undo goes to a web page or a text field that has the keyboard first (Hooks::undoInFocus),
// and to FileOps otherwise; Redo only ever goes to those (file operations have no redo).
//
// Main thread: drawn and run there; `changed` is emitted synchronously after any property a
// title, an enabling rule or a checkmark reads.
class VeltoCommands : public QObject
{
    Q_OBJECT

public:
    struct WorkspaceItem
    {
        QUuid id;
        QString name;
    };

    // What the commands reach outside the panes. Null hooks make their entries do nothing;
    // `has` null: the features the program installed (Features).
    struct Hooks
    {
        // A browser window: only its Edit menu has Cut, Copy, Paste and Select All; the other
        // windows leave those keys to their own fields and lists.
        bool hasPanes = false;
        FileOps *ops = nullptr;        // null: FileOps::shared()
        Settings *settings = nullptr;  // null: Settings::shared()
        std::function<void()> newWindow;
        std::function<void()> newTab;
        std::function<void()> closeWindow;
        std::function<void()> quit;
        std::function<void()> openSettings;
        // Opens the single window "help", "mail" or "activity".
        std::function<void(const QString &id)> openWindow;
        // Hands the key's standard action (undo, redo, cut, copy, paste, select all) to a text
        // field or web page that has the keyboard; false when none has it.
        std::function<bool(KeyCommand command)> editInFocus;
        std::function<void(const QString &address)> openAddress;
        std::function<bool(CommandFeature feature)> has;
        // Hides the shelf panel when it is shown, else shows it; `shelfShown` for the checkmark.
        std::function<void()> toggleShelf;
        std::function<bool()> shelfShown;
        MusicControls *music = nullptr;
        std::function<QList<WorkspaceItem>()> workspaces;
        std::function<void(const QUuid &id)> openWorkspace;
    };

    explicit VeltoCommands(Hooks hooks, QObject *parent = nullptr);
    ~VeltoCommands() override;

    // `focused`: the active pane of the current tab; `main`: that tab's own pane. Both none
    // for a window without panes.
    void setPanes(BrowserState *focused, BrowserState *main);
    BrowserState *browser() const;
    BrowserState *mainPane() const;

    const QList<CommandMenu> &menus() const { return m_menus; }
    // The entry with that id, in a menu or a fixed submenu; null when there is none.
    const MenuEntry *entry(const QString &id) const;

    // The shared operations every action uses.
    // Runs `operation` on the focused pane; nothing without one.
    void withFocusedState(const std::function<void(BrowserState &)> &operation) const;
    // Sets a Boolean flag of the focused pane to true (the setter announces only a change).
    void raiseBrowserFlag(void (BrowserState::*setter)(bool)) const;
    // Inverts a Boolean flag of `pane`; nothing without one.
    static void toggleBrowserFlag(BrowserState *pane, bool (BrowserState::*getter)() const,
                                  void (BrowserState::*setter)(bool));

    void undo();
    void redo();

    // The build's addresses behind "Questions and Answers" and "Email Support".
    static QString questionsAddress();
    static QString supportAddress();

Q_SIGNALS:
    // Something a title, an enabling rule or a checkmark reads has changed.
    void changed();

private:
    FileOps &ops() const;
    Settings &settings() const;
    bool has(CommandFeature feature) const { return m_hooks.has ? m_hooks.has(feature) : Features::has(feature); }
    bool hasPane() const { return !m_focused.isNull(); }
    bool showsFolder() const;
    // The ssh folder the focused pane shows in place of its own; null while it shows its own
    // (or a server this build cannot browse).
    RemoteFolderModel *remoteFolder() const;
    bool showsRemote() const;
    // The focused pane's own folder or selection, while it is the one on screen.
    bool showsLocalFolder() const { return showsFolder() && !showsRemote(); }
    bool hasLocalSelection() const;
    void watch(BrowserState *pane);
    // Runs `local` on the focused pane, or `remote` on the ssh folder it shows instead (nothing
    // when that command has no form there); a pane that shows a server never runs `local`.
    using RemoteOperation = std::function<void(BrowserState &, RemoteFolderModel &)>;
    void withFocusedFolder(const std::function<void(BrowserState &)> &local, const RemoteOperation &remote) const;
    void edit(KeyCommand command, const std::function<void(BrowserState &)> &onPane,
              const RemoteOperation &onRemote = {});

    QList<MenuEntry> fileMenu();
    QList<MenuEntry> editMenu();
    QList<MenuEntry> viewMenu();
    QList<MenuEntry> sortByItems();
    QList<MenuEntry> groupByItems();
    QList<MenuEntry> goMenu();
    QList<MenuEntry> toolsMenu();
    QList<MenuEntry> openWorkspaceItems() const;
    QList<MenuEntry> aiMenu();
    QList<MenuEntry> musicMenu();
    QList<MenuEntry> windowMenu();
    QList<MenuEntry> helpMenu();
    MenuEntry sendRequest(const QString &id, const QString &title, std::optional<KeyCommand> key,
                          std::function<bool()> enabled, QString (*prompt)());

    Hooks m_hooks;
    QPointer<BrowserState> m_focused;
    QPointer<BrowserState> m_main;
    QList<QMetaObject::Connection> m_paneConnections;
    QList<CommandMenu> m_menus;
};
