#pragma once

#include "remote/ServerAddress.h"

#include <QPointer>
#include <QUuid>
#include <QTreeWidget>

#include <QFuture>
#include <QHash>

#include <functional>
#include <optional>

class BrowserState;
class MailSidebarSection;
class MountWatcher;
class Settings;
class WorkspaceStore;

// What a drag over one point of the sidebar would do.
struct SidebarDrop
{
    QString rowId;                          // the row that takes it; empty: refused
    Qt::DropAction action = Qt::IgnoreAction; // move (also onto the Trash row) or copy
    QString refusal;                        // why a row that takes drops can't take these
};

// One built-in smart folder: a stored query of Velto's search shown as a result list.
struct SidebarSmart
{
    QString title;       // the row's label
    QString resultTitle; // the result list's title, and the row's id after "smart:"
    QStringList icon;    // theme icon names, first found wins
    QString query;
};

// "Recents", "Large Files", "Screenshots", "PDFs This Month", in display order.
const QList<SidebarSmart> &sidebarSmarts();

// Where the sidebar's rows come from. The lists are read on a worker (a home folder or a
// mount on the network may hang); the process uses system().
struct SidebarSources
{
    std::function<QStringList()> favourites; // folders that exist, in order
    std::function<QStringList()> volumes;    // mount roots, "/" first
    std::function<QStringList()> clouds;
    std::function<QStringList()> servers;    // ssh host names
    QString mountInfoPath;                   // watched: a change refreshes the lists
    QString trashFolder;                     // the home trash's "files" folder
    std::function<bool(const QString &path)> isEjectable; // main thread; cheap
    // Returns at once; the future carries why it failed (empty when the volume went).
    std::function<QFuture<QString>(const QString &path)> eject;
    // Whether items may be put into `folder` (a worker; null: every folder may).
    std::function<bool(const QString &folder)> isWritable;
    WorkspaceStore *workspaces = nullptr;                 // observed; null: no Workspaces section
    MailSidebarSection *mail = nullptr;                   // observed; null: no Mail section

    // The home folder, Desktop, Documents, Downloads, ~/Applications, Pictures, Videos and
    // Music; the mounted volumes; the sync folders; the hosts of ~/.ssh/config;
    // /proc/self/mountinfo; $XDG_DATA_HOME/Trash/files; `gio mount -e` to eject; write access
    // and a read-only mount for isWritable; the shared
    // workspace store; the program's mail section when it installed one.
    static SidebarSources system();
};

// The left column of a browser tab: favourites with the Trash, smart folders, cloud folders,
// mounted volumes, ssh hosts, saved workspaces, the tag colours and the mail accounts. Choosing a row acts on the tab's main pane;
// the highlighted row is computed from what the pane shows (selectionID), so it follows
// back and forward, the path bar and the palette alike. Location rows and the Trash row take
// dropped files; the Trash row's drop is an undoable trash through the pane's engine.
//
// Row ids: a folder's or volume's standardized path (the Trash row: the trash's "files"
// folder); "smart:" + a smart folder's result title; "smart:Tagged " + a tag colour's name;
// "ssh:" + a host; "ws:" + a workspace's id; "mail:" + a mail account's id (the all-zero id:
// "Set Up Mail"). An account row's badge is its unread count (badgeRole). Main thread; the
// state outlives it.
class SidebarView : public QTreeWidget
{
    Q_OBJECT

public:
    explicit SidebarView(BrowserState *state, SidebarSources sources = SidebarSources::system(),
                         QWidget *parent = nullptr);
    ~SidebarView() override;

    // The id of the row that stands for what the pane shows; empty when none does.
    QString selectionID() const;
    // Chooses the row `id`: opens its folder, runs its smart folder or tag query, or browses
    // its host. Nothing for an empty id, the id already shown, or an id naming nothing.
    void activate(const QString &id);
    // Drops `paths` onto the row `id`: onto the Trash row an undoable trash, onto a location
    // row a move or copy (`copy` forces a copy), onto a host a send to its Downloads folder
    // through the transfer queue (whose panel opens), onto a mail account a new message with
    // the files attached; nothing onto other rows. False when nothing was taken.
    bool dropOnRow(const QString &id, const QStringList &paths, bool copy);
    // What dropping `paths` at `position` (viewport coordinates) would do, `copy` being Ctrl
    // held. Only a point inside a row's own band counts: its top and bottom edge, a section
    // header and rows that take no files refuse.
    SidebarDrop dropAt(const QPoint &position, const QStringList &paths, bool copy) const;
    // The row lit as the target of the drag over the sidebar; empty when none.
    QString dropHighlight() const { return m_dropRow; }
    // The row the keyboard is on (Up and Down move it, Return chooses it); drawn in the
    // focus colour while the sidebar has the focus.
    QString keyRow() const { return m_keyRow; }

    // The unread count an account row shows as its badge (an int; 0 or none: no badge).
    static constexpr int badgeRole = Qt::UserRole + 2;

    // The ids of the rows under the section titled `header`, in order; all rows for empty.
    QStringList rowIds(const QString &header = {}) const;
    // The section headers shown, in order.
    QStringList sections() const;
    QTreeWidgetItem *row(const QString &id) const;
    QString trashRowId() const;

    // Reads the volumes, cloud folders and hosts again (on a worker); `refreshed` follows.
    void refresh();

    // Opens a folder in a new tab of this window and returns that tab's pane (null when none
    // opened). Set by the tab; without it "Open in New Tab" is not offered.
    std::function<BrowserState *(const QString &folder)> openNewTab;
    // Asks for a workspace's new name (the current one shown); none when cancelled. Null: a
    // text prompt over the window.
    std::function<std::optional<QString>(const QString &current)> askWorkspaceName;

    // The workspace row's menu entries, run on the workspace `id` ("ws:" + its id).
    void renameWorkspace(const QString &id);
    void deleteWorkspace(const QString &id);
    // A volume's or share's "Eject": its failure is said over the window, in the system's words.
    void eject(const QString &id);

Q_SIGNALS:
    // The volumes, cloud folders and hosts are in after refresh().
    void refreshed();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct Lists
    {
        QStringList volumes;
        QStringList clouds;
        QStringList servers;
    };
    void build();
    void applyLists(const Lists &lists);
    QTreeWidgetItem *section(const QString &header);
    void fillLocations(QTreeWidgetItem *section, const QStringList &paths, bool volumes);
    QTreeWidgetItem *addRow(QTreeWidgetItem *section, const QString &id, const QString &title, const QIcon &icon);
    void highlightCurrent();
    // What the disk says of a drag's items against one row's folder, read on a worker when
    // the drag enters.
    struct RowDropFacts
    {
        QString refusedMove; // empty: some item may move there
        QString refusedCopy;
        bool sameVolume = false;
    };
    void readDropFacts(const QStringList &paths);
    void setDropRow(const QString &id);
    void showRefusal(const QString &text, const QPoint &position);
    QStringList navigableRows() const;
    void moveKeyRow(int step);
    void setKeyRow(const QString &id);
    void openServer(const QString &host, bool newTab);
    void sendToServer(const QStringList &paths, const QString &host);
    std::optional<QUuid> workspaceOf(const QString &id) const;
    Settings &settings() const;

    QPointer<BrowserState> m_state;
    SidebarSources m_sources;
    QStringList m_favourites;
    Lists m_lists;
    MountWatcher *m_mounts = nullptr;
    int m_refreshGeneration = 0;
    bool m_highlighting = false;
    QString m_dropRow;
    QString m_shownRefusal;
    QStringList m_dragPaths;
    QHash<QString, RowDropFacts> m_dropFacts;
    int m_dragGeneration = 0;
    QString m_keyRow;
    bool m_keyRowChosen = false; // moved there by the person, not following the pane
};
