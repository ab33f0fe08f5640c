/*
 * Builds the sidebar's tree of sections and rows and turns clicks, keys, menu choices and dropped
 * files into calls on the pane's BrowserState. A row is known by the id text under idRole, whose
 * prefix, or a leading slash for a folder, picks the branch in activate, dropOnRow and
 * contextMenuEvent. The lists of mounts, hosts and folders and the facts for a drag are read on a
 * worker, and a generation counter drops answers that a newer request has overtaken. build clears
 * the whole tree, so state is kept as ids rather than item pointers, and highlightCurrent then
 * selects the row of what the pane shows.
 */
#include "views/SidebarView.h"

#include "browser/BrowserCommands.h"
#include "browser/BrowserState.h"
#include "core/FileItem.h"
#include "core/FutureResult.h"
#include "core/Storage.h"
#include "core/Volumes.h"
#include "mail/MailSidebarSection.h"
#include "platform/FileNames.h"
#include "platform/IconTheme.h"
#include "platform/MountWatcher.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "platform/Settings.h"
#include "platform/Terminals.h"
#include "platform/Trash.h"
#include "remote/RemoteShell.h"
#include "remotebrowser/ServerConnect.h"
#include "remote/SshConfigHosts.h"
#include "shell/WorkspaceStore.h"
#include "transfers/TransferChecks.h"
#include "widgets/PlainMessageBox.h"
#include "widgets/PlainToolTip.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QtConcurrentRun>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Holds a row's id. Section headers leave it unset, so an empty id is how the handlers tell a
// header from a row.
constexpr int idRole = Qt::UserRole + 1;
constexpr int sidebarRowHeight = 22;
constexpr int sidebarHeaderHeight = 28; // a section's header, with the gap above it

// The header texts double as keys: build and the expansion handlers compare a header's text with
// serversHeader, and rowIds finds a section by its text, so two sections must not share one.
const QString favoritesHeader = QStringLiteral("Favorites");
const QString smartHeader = QStringLiteral("Smart");
const QString cloudHeader = QStringLiteral("Cloud");
const QString locationsHeader = QStringLiteral("Locations");
const QString serversHeader = QStringLiteral("Servers");
const QString workspacesHeader = QStringLiteral("Workspaces");
const QString tagsHeader = QStringLiteral("Tags");
const QString serversExpandedKey = QStringLiteral("sidebarServers");
// An id is a prefix plus a payload. A tag's row is "smart:" plus "Tagged " plus the tag's raw
// value, so it takes the smart branch in activate and is told apart there by the second prefix.
const QString smartPrefix = QStringLiteral("smart:");
const QString taggedPrefix = QStringLiteral("Tagged ");
const QString sshPrefix = QStringLiteral("ssh:");
const QString workspacePrefix = QStringLiteral("ws:");

// Keeps the candidates that exist as folders, in the order listed, home first. It touches the disk
// for the candidates, which is why refresh reaches it through the worker.
QStringList favouriteFolders()
{
    const QString home = Paths::homeFolder();
    auto location = [](QStandardPaths::StandardLocation where) {
        return standardizedPath(QStandardPaths::writableLocation(where));
    };
    const QStringList candidates = {home,
                                    location(QStandardPaths::DesktopLocation),
                                    location(QStandardPaths::DocumentsLocation),
                                    location(QStandardPaths::DownloadLocation),
                                    home + QStringLiteral("/Applications"),
                                    location(QStandardPaths::PicturesLocation),
                                    location(QStandardPaths::MoviesLocation),
                                    location(QStandardPaths::MusicLocation)};
    QStringList folders;
    for (const QString &path : candidates) {
        // Two standard locations can be configured to one folder, for example both to home. The
        // second is dropped, since two rows with the same id could not be told apart by row() or
        // the highlight.
        if (!path.isEmpty() && !folders.contains(path) && QFileInfo(path).isDir())
            folders.append(path);
    }
    return folders;
}

// Compares path text with the standard locations, so the path must be standardized already. Home
// is tested first: a standard location that is set to the home folder still gets the home icon.
QIcon folderIcon(const QString &path)
{
    const QString home = Paths::homeFolder();
    if (path == home)
        return IconTheme::icon({QStringLiteral("user-home"), QStringLiteral("go-home")});
    const struct
    {
        QStandardPaths::StandardLocation location;
        const char *icon;
    } known[] = {
        {QStandardPaths::DesktopLocation, "user-desktop"},     {QStandardPaths::DocumentsLocation, "folder-documents"},
        {QStandardPaths::DownloadLocation, "folder-download"}, {QStandardPaths::MusicLocation, "folder-music"},
        {QStandardPaths::PicturesLocation, "folder-pictures"}, {QStandardPaths::MoviesLocation, "folder-videos"},
    };
    for (const auto &folder : known) {
        if (standardizedPath(QStandardPaths::writableLocation(folder.location)) == path)
            return IconTheme::icon({QString::fromLatin1(folder.icon), QStringLiteral("folder")});
    }
    return IconTheme::icon({QStringLiteral("folder")});
}

// Paints a dot 10 wide with a margin of 3 on each side, which fills the 16 by 16 icon size the
// tree uses.
QIcon tagIcon(TagColor tag)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(TagColors::color(tag));
    painter.drawEllipse(QRectF(3, 3, 10, 10));
    return QIcon(pixmap);
}

// Keeps the file URLs and skips the others, so a mixed drag yields its local part. A null or
// URL-less drag gives an empty list, which the drag handlers read as nothing to take.
QStringList localPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths.append(standardizedPath(url.toLocalFile()));
    }
    return paths;
}

// Draws a row as usual and, where the row has one, its count in a capsule at the right edge.
// Draws the drop target filled and the keyboard's row framed, both in the highlight colour:
// the style's own focus rectangle is a dotted line few people notice.
class BadgeDelegate : public QStyledItemDelegate
{
public:
    explicit BadgeDelegate(SidebarView *view)
        : QStyledItemDelegate(view)
        , m_view(view)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &given, const QModelIndex &index) const override
    {
        QStyleOptionViewItem option = given;
        option.state &= ~QStyle::State_HasFocus;
        const QString id = index.data(idRole).toString();
        // Headers carry no id. Without the empty test they would match an unset drop row or key
        // row and be painted as one.
        const bool dropTarget = !id.isEmpty() && id == m_view->dropHighlight();
        const bool keyed = !id.isEmpty() && id == m_view->keyRow() && m_view->hasFocus();
        const QColor highlight = option.palette.color(QPalette::Active, QPalette::Highlight);
        if (dropTarget) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(highlight);
            painter->drawRoundedRect(QRectF(option.rect).adjusted(1, 1, -1, -1), 4, 4);
            painter->restore();
            // With Selected left on, the style would paint its own selection over the fill just
            // drawn. The text colour is swapped as well, so that the title and the count stay
            // readable on the highlight.
            option.state &= ~QStyle::State_Selected;
            option.palette.setColor(QPalette::Text, option.palette.color(QPalette::Active, QPalette::HighlightedText));
        }
        paintRow(painter, option, index);
        if (keyed) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            // On a row already filled with the highlight the frame takes the text's colour.
            const bool filled = dropTarget || given.state.testFlag(QStyle::State_Selected);
            painter->setPen(QPen(filled ? option.palette.color(QPalette::Active, QPalette::HighlightedText) : highlight, 2));
            painter->setBrush(Qt::NoBrush);
            // The pen is 2 wide and centred on its path, so an inset of 1.5 puts the stroke
            // between 0.5 and 2.5 from the row's edge and none of it is cut off.
            painter->drawRoundedRect(QRectF(option.rect).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
            painter->restore();
        }
    }

private:
    // A row without badge data reads as 0 and is painted the standard way. With a count, the title
    // is painted first into a narrowed rectangle, so a long one is cut short before it reaches the
    // capsule.
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        const int count = index.data(SidebarView::badgeRole).toInt();
        if (count <= 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QString text = QString::number(count);
        QFont font = option.font;
        font.setPointSizeF(font.pointSizeF() * 0.85);
        font.setBold(true);
        const QFontMetrics metrics(font);
        const int width = metrics.horizontalAdvance(text) + 10;
        const int height = metrics.height() + 2;
        QStyleOptionViewItem rest = option;
        // With a capsule 24 wide and a row whose right edge is 199, the title's rectangle ends at
        // 169 and the capsule covers 171 to 194, which leaves 5 pixels free at the right.
        rest.rect.setRight(option.rect.right() - width - 6);
        QStyledItemDelegate::paint(painter, rest, index);
        const QRect capsule(option.rect.right() - width - 4, option.rect.center().y() - height / 2, width, height);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        // Taken from the option's text colour, so on a drop target the capsule follows the swapped
        // colour too.
        QColor fill = option.palette.color(QPalette::Text);
        fill.setAlphaF(0.18);
        painter->setBrush(fill);
        painter->drawRoundedRect(capsule, height / 2.0, height / 2.0);
        painter->setFont(font);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(capsule, Qt::AlignCenter, text);
        painter->restore();
    }

    SidebarView *m_view;
};

} // namespace

// Built on the first call and kept, so the reference stays valid. resultTitle is the key that ties
// things together: build makes the row's id from it, activate finds the query by it, and
// selectionID rebuilds the id from the title the pane reports. Two entries must therefore not
// share one.
const QList<SidebarSmart> &sidebarSmarts()
{
    static const QList<SidebarSmart> smarts = {
        {QStringLiteral("Recents"), QStringLiteral("Recents"),
         {QStringLiteral("document-open-recent"), QStringLiteral("appointment-soon")},
         QStringLiteral("kMDItemLastUsedDate >= $time.today(-7) && kMDItemContentTypeTree != public.folder")},
        {QStringLiteral("Large Files"), QStringLiteral("Large Files (> 500 MB)"),
         {QStringLiteral("drive-harddisk"), QStringLiteral("dialog-warning")},
         QStringLiteral("kMDItemFSSize > 500000000")},
        {QStringLiteral("Screenshots"), QStringLiteral("Screenshots"),
         {QStringLiteral("camera-photo"), QStringLiteral("image-x-generic")},
         QStringLiteral("kMDItemIsScreenCapture == 1")},
        {QStringLiteral("PDFs This Month"), QStringLiteral("PDFs This Month"),
         {QStringLiteral("application-pdf"), QStringLiteral("x-office-document")},
         QStringLiteral("kMDItemContentType == com.adobe.pdf && kMDItemFSContentChangeDate >= $time.today(-30)")},
    };
    return smarts;
}

// Fills in the sources that read the real system. refresh calls volumes, clouds, servers and
// favourites on a worker thread, and readDropFacts does the same with isWritable, so none of these
// may touch a widget. isEjectable and eject are called on the main thread.
SidebarSources SidebarSources::system()
{
    SidebarSources sources;
    sources.workspaces = &WorkspaceStore::shared();
    sources.favourites = [] {
        // Once per process: a favourite folder made later shows after the next start.
        static const QStringList folders = favouriteFolders();
        return folders;
    };
    sources.mountInfoPath = QString::fromLatin1(MountWatcher::systemTable);
    // The path is copied into the callable, because sources is a local that the callable outlives.
    sources.volumes = [path = sources.mountInfoPath] {
        // Read afresh: the shared table may be up to a second old when a mount just changed.
        PlaceEnvironment env{Paths::homeFolder(), [path] { return MountTable::read(path); }};
        return mountedVolumes(env);
    };
    sources.clouds = [] { return cloudStorageRoots(); };
    sources.servers = [] { return sshConfigHosts(); };
    sources.trashFolder = Trash::homeTrash() + QStringLiteral("/files");
    // Putting a file into a folder needs both write and search permission, hence the two flags for
    // access. A read-only mount is ruled out first. A failed statvfs is no verdict and leaves the
    // answer to access, which also refuses a missing folder.
    sources.isWritable = [](const QString &folder) {
        const QByteArray path = FileNames::toKernel(folder);
        struct statvfs facts = {};
        if (::statvfs(path.constData(), &facts) == 0 && (facts.f_flag & ST_RDONLY))
            return false;
        return ::access(path.constData(), W_OK | X_OK) == 0;
    };
    // The root is ruled out by name, since it is a volume root as well. Other paths must be the
    // root of a mounted volume in the shared table; a folder inside a volume is not enough.
    sources.isEjectable = [](const QString &path) {
        return path != u"/" && MountTable::current().isVolumeRoot(path);
    };
    // The future carries the result as text: empty when the eject worked, else the sentence that
    // SidebarView::eject shows.
    sources.eject = [](const QString &path) -> QFuture<QString> {
        const QString gvfs = MountTable::current().gvfsFolder();
        // The slash belongs to the test. Without it a sibling folder whose name merely begins with
        // the gvfs folder's name would be taken for a share.
        if (!gvfs.isEmpty() && path.startsWith(gvfs + u'/'))
            // A share: gvfs unmounts it, and the sidebar hears of it from ShareMounts.
            return ServerConnect::unmount(path);
        return QtConcurrent::run([path] {
            const QString gio = findTool(QStringLiteral("gio"));
            if (gio.isEmpty())
                return QStringLiteral("Velto couldn't eject “%1”: the gio tool isn't installed.").arg(path);
            ProcessRequest run;
            run.program = gio;
            // The "--" ends the options, so the path is read as a path whatever it begins with.
            // The run may last up to the 60 seconds set below, which is why it happens on a
            // worker.
            run.arguments = {QStringLiteral("mount"), QStringLiteral("-e"), QStringLiteral("--"), path};
            run.timeoutMs = 60'000;
            const ProcessResult done = runProcess(run);
            if (done.ok())
                return QString();
            return QStringLiteral("Velto couldn't eject “%1”: %2").arg(path, done.message.trimmed());
        });
    };
    sources.mail = MailSidebarSection::shared();
    return sources;
}

// The pane and several sources may be missing. Without a pane the rows are shown but activate and
// dropOnRow do nothing; without a mount table path no watcher is made; without a workspace store
// or a mail source their sections are left out.
SidebarView::SidebarView(BrowserState *state, SidebarSources sources, QWidget *parent)
    : QTreeWidget(parent)
    , m_state(state)
    , m_sources(std::move(sources))
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setIndentation(10);
    setFrameShape(QFrame::NoFrame);
    setIconSize(QSize(16, 16));
    // Tab, F6 and a click reach it; the arrows walk its rows (keyPressEvent).
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DropOnly);
    setSelectionMode(QAbstractItemView::SingleSelection);
    viewport()->setAcceptDrops(true);
    // A view does not own its delegate. The delegate is a child of this view through the parent it
    // passes on, and is deleted with it.
    setItemDelegate(new BadgeDelegate(this));

    // A click on a row activates it. Headers have no branch arrow here, so a click on Servers or
    // on the mail header is what folds that section; the other headers do not react. The id is
    // copied out first and the item is not used after activate, since a rebuild during that call
    // would delete it.
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        const QString id = item->data(0, idRole).toString();
        if (!id.isEmpty()) {
            setKeyRow(id);
            m_keyRowChosen = true;
            activate(id);
        } else if (item->text(0) == serversHeader
                   || (m_sources.mail && !item->parent() && item->text(0) == MailSidebarSection::header())) {
            item->setExpanded(!item->isExpanded());
        }
        // The highlight follows the pane, not the click (a workspace or a failed host keeps it).
        highlightCurrent();
    });
    // Remembers the person's choice for the two sections that fold. build and highlightCurrent
    // raise m_highlighting, so an expansion they cause is not written back as if the person had
    // asked for it.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        if (m_highlighting || item->parent())
            return;
        if (item->text(0) == serversHeader)
            settings().setBool(serversExpandedKey, true);
        else if (m_sources.mail && item->text(0) == MailSidebarSection::header())
            m_sources.mail->setExpanded(true);
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) {
        if (m_highlighting || item->parent())
            return;
        if (item->text(0) == serversHeader)
            settings().setBool(serversExpandedKey, false);
        else if (m_sources.mail && item->text(0) == MailSidebarSection::header())
            m_sources.mail->setExpanded(false);
    });
    if (state) {
        // There is one signal for each value that selectionID looks at: the folder, the search
        // title, the server and the mail account. A new kind of place in selectionID needs its
        // signal here, or the highlight goes stale.
        for (auto changed : {&BrowserState::locationChanged, &BrowserState::searchingTitleChanged,
                             &BrowserState::remoteChanged, &BrowserState::mailAccountChanged})
            connect(state, changed, this, &SidebarView::highlightCurrent);
    }
    if (!m_sources.mountInfoPath.isEmpty()) {
        m_mounts = new MountWatcher(m_sources.mountInfoPath, this);
        connect(m_mounts, &MountWatcher::changed, this, &SidebarView::refresh);
        // Shares live inside gvfs's one folder: mounting one leaves the mount table as it was.
        connect(&ShareMounts::shared(), &ShareMounts::changed, this, &SidebarView::refresh);
        // The share's folder is gone with it: the pane goes home rather than keep its old list.
        connect(&ShareMounts::shared(), &ShareMounts::unmounted, this, [this](const QString &folder) {
            // A pane that shows a server's files does not stand in the share, so it is left where
            // it is.
            if (!m_state || m_state->remote())
                return;
            const QString shown = m_state->location().folderPath();
            if (!shown.isEmpty() && isPathInside(shown, folder))
                m_state->goTo(Paths::homeFolder());
        });
    }
    // build reads workspaces and mail rows straight from their stores, so a change there needs a
    // rebuild and no new round of disk reads. The rebuild reuses m_favourites and m_lists as last
    // read.
    if (m_sources.workspaces)
        connect(m_sources.workspaces, &WorkspaceStore::changed, this, &SidebarView::build);
    if (m_sources.mail)
        connect(m_sources.mail, &MailSidebarSection::changed, this, &SidebarView::build);
    // The first build shows what needs no worker, such as Trash, the smart rows and the tags. The
    // favourites, volumes, clouds and servers join when the answer to refresh arrives.
    build();
    refresh();
}

SidebarView::~SidebarView() = default;

// The pane's own settings come first and the shared ones are the fallback, so the remembered
// Servers folding is read from and written to the same place the pane uses.
Settings &SidebarView::settings() const
{
    return m_state && m_state->services().settings ? *m_state->services().settings : Settings::shared();
}

// Standardized like the folder in selectionID, so comparing text is enough to recognise the Trash
// row throughout this class.
QString SidebarView::trashRowId() const
{
    return standardizedPath(m_sources.trashFolder);
}

// Reads the lists on a worker and applies the newest answer only. If two mounts follow each other
// closely, runs 1 and 2 are started; should run 1 finish last, its number no longer matches and
// its older lists are dropped.
void SidebarView::refresh()
{
    const int generation = ++m_refreshGeneration;
    // The favourites are asked for until a list with something in it has come back. Later runs
    // return an empty one on purpose, and the test below keeps that from wiping the rows in hand.
    const bool first = m_favourites.isEmpty();
    // The worker gets its own copy of the callables, so it reads no member of a view that may
    // change or end meanwhile.
    const SidebarSources sources = m_sources;
    onFutureResult(this, QtConcurrent::run([sources, first] {
                       Lists lists;
                       lists.volumes = sources.volumes ? sources.volumes() : QStringList();
                       lists.clouds = sources.clouds ? sources.clouds() : QStringList();
                       lists.servers = sources.servers ? sources.servers() : QStringList();
                       QStringList favourites = first && sources.favourites ? sources.favourites() : QStringList();
                       return std::make_pair(favourites, lists);
                   }),
                   [this, generation](const std::pair<QStringList, Lists> &read) {
                       if (generation != m_refreshGeneration)
                           return;
                       if (!read.first.isEmpty())
                           m_favourites = read.first;
                       applyLists(read.second);
                   });
}

// The signal comes after the rebuild, so whoever waits for it finds the new rows in the tree.
void SidebarView::applyLists(const Lists &lists)
{
    m_lists = lists;
    build();
    Q_EMIT refreshed();
}

// Adds a header as a top-level item. Its flags leave out selecting and dropping and it gets no id,
// and the rest of the class relies on both to pass headers over.
QTreeWidgetItem *SidebarView::section(const QString &header)
{
    auto *item = new QTreeWidgetItem(this, {header});
    item->setFlags(Qt::ItemIsEnabled);
    QFont font = item->font(0);
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 0.9);
    item->setFont(0, font);
    item->setForeground(0, palette().brush(QPalette::Disabled, QPalette::Text));
    item->setTextAlignment(0, Qt::AlignLeft | Qt::AlignBottom);
    item->setSizeHint(0, QSize(0, sidebarHeaderHeight));
    return item;
}

// A new row accepts drops unless the caller says otherwise. build takes that flag off the smart,
// tag and workspace rows and off mail rows that take no drops, and dropAt tests it before anything
// else about the row.
QTreeWidgetItem *SidebarView::addRow(QTreeWidgetItem *parent, const QString &id, const QString &title, const QIcon &icon)
{
    auto *row = new QTreeWidgetItem(parent, {title});
    row->setIcon(0, icon);
    row->setData(0, idRole, id);
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled);
    row->setSizeHint(0, QSize(0, sidebarRowHeight));
    return row;
}

// The flag for volumes changes only how the icon is picked. The id is the standardized path, the
// form selectionID produces, so a folder shown by the pane finds its row.
void SidebarView::fillLocations(QTreeWidgetItem *parent, const QStringList &paths, bool volumes)
{
    for (const QString &path : paths) {
        const QString id = standardizedPath(path);
        QIcon icon;
        if (!volumes)
            icon = folderIcon(id);
        else if (id == u"/")
            icon = IconTheme::icon({QStringLiteral("drive-harddisk"), QStringLiteral("computer")});
        else
            icon = IconTheme::icon({QStringLiteral("drive-removable-media"), QStringLiteral("drive-harddisk")});
        QTreeWidgetItem *row = addRow(parent, id, locationDisplayName(id), icon);
        row->setToolTip(0, plainToolTip(id));
    }
}

// Deletes the tree and makes it anew from the lists in memory and the stores, so item pointers
// held from before are dead afterwards. The guard flag stays up meanwhile, so that folding caused
// here is not saved. Cloud, Servers and Workspaces are left out when they have no rows; Favorites,
// Smart, Locations and Tags are there even when empty.
void SidebarView::build()
{
    m_highlighting = true;
    clear();
    QTreeWidgetItem *favourites = section(favoritesHeader);
    fillLocations(favourites, m_favourites, false);
    QTreeWidgetItem *trash = addRow(favourites, trashRowId(), QStringLiteral("Trash"),
                                    IconTheme::icon({QStringLiteral("user-trash"), QStringLiteral("edit-delete")}));
    trash->setToolTip(0, QStringLiteral("Drop items here to move them to the Trash."));

    QTreeWidgetItem *smart = section(smartHeader);
    for (const SidebarSmart &entry : sidebarSmarts())
        addRow(smart, smartPrefix + entry.resultTitle, entry.title, IconTheme::icon(entry.icon))
            ->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);

    if (!m_lists.clouds.isEmpty())
        fillLocations(section(cloudHeader), m_lists.clouds, false);
    fillLocations(section(locationsHeader), m_lists.volumes, true);

    if (!m_lists.servers.isEmpty()) {
        QTreeWidgetItem *servers = section(serversHeader);
        for (const QString &host : m_lists.servers) {
            const QString lower = host.toLower();
            // Decides the icon and nothing else. The name is matched in lower case and anywhere in
            // it, so "Studio-Mac" gets the computer and "web1" the server.
            const bool computer = lower.contains(QLatin1String("mini")) || lower.contains(QLatin1String("mac"));
            QTreeWidgetItem *row = addRow(servers, sshPrefix + host, host,
                                          IconTheme::icon({computer ? QStringLiteral("computer")
                                                                    : QStringLiteral("network-server"),
                                                           QStringLiteral("network-workgroup")}));
            row->setToolTip(0, plainToolTip(QStringLiteral("Browse ") + host
                                                + QStringLiteral(" over ssh. Drop files here to send them to its Downloads folder.")));
        }
    }

    if (m_sources.workspaces && !m_sources.workspaces->all().isEmpty()) {
        QTreeWidgetItem *workspaces = section(workspacesHeader);
        // Stacked windows: a workspace is a window's tabs.
        const QIcon icon = IconTheme::icon({QStringLiteral("preferences-desktop-multitasking-symbolic"),
                                            QStringLiteral("view-dual-symbolic"), QStringLiteral("window-duplicate")});
        for (const Workspace &workspace : m_sources.workspaces->all()) {
            // workspaceOf builds the same text to find the workspace again, so the prefix and the
            // form without braces must change in both places together.
            QTreeWidgetItem *row = addRow(workspaces, workspacePrefix + workspace.id.toString(QUuid::WithoutBraces),
                                          workspace.name, icon);
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            row->setToolTip(0, plainToolTip(workspaceSummary(workspace)));
        }
    }

    QTreeWidgetItem *tags = section(tagsHeader);
    for (TagColor tag : TagColors::allCases)
        addRow(tags, smartPrefix + taggedPrefix + TagColors::rawValue(tag), TagColors::rawValue(tag), tagIcon(tag))
            ->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);

    QTreeWidgetItem *mail = nullptr;
    if (m_sources.mail) {
        mail = section(MailSidebarSection::header());
        for (const MailSidebarSection::Row &entry : m_sources.mail->rows()) {
            QTreeWidgetItem *row = addRow(mail, entry.tag, entry.title, entry.icon);
            row->setToolTip(0, plainToolTip(entry.toolTip));
            row->setData(0, badgeRole, entry.unread);
            if (!entry.takesDrops)
                row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
    }

    // New items start out folded, so the headers are opened here. Mail follows the state its own
    // source keeps, Servers follows the setting and is open when none was saved, and the other
    // sections are opened each time.
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *header = topLevelItem(i);
        if (header == mail)
            header->setExpanded(m_sources.mail->expanded());
        else
            header->setExpanded(header->text(0) != serversHeader || settings().boolValue(serversExpandedKey, true));
    }
    m_highlighting = false;
    highlightCurrent();
}

QStringList SidebarView::sections() const
{
    QStringList headers;
    for (int i = 0; i < topLevelItemCount(); ++i)
        headers.append(topLevelItem(i)->text(0));
    return headers;
}

// An empty header asks for the rows of every section, in the order shown. Folded sections count
// too, unlike in navigableRows.
QStringList SidebarView::rowIds(const QString &header) const
{
    QStringList ids;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem *section = topLevelItem(i);
        if (!header.isEmpty() && section->text(0) != header)
            continue;
        for (int j = 0; j < section->childCount(); ++j)
            ids.append(section->child(j)->data(0, idRole).toString());
    }
    return ids;
}

// Returns the first match from the top, so a folder listed both as a favourite and as a volume
// resolves to its Favorites row. The pointer holds only until the next build.
QTreeWidgetItem *SidebarView::row(const QString &id) const
{
    if (id.isEmpty())
        return nullptr;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *section = topLevelItem(i);
        for (int j = 0; j < section->childCount(); ++j) {
            if (section->child(j)->data(0, idRole).toString() == id)
                return section->child(j);
        }
    }
    return nullptr;
}

// Translates what the pane shows into the id of the row that stands for it. The order is a
// ranking: a search title wins over a mail account, that over a server, and that over the folder.
// The id need not have a row: a folder deep inside home gives its path, row() finds nothing, and
// highlightCurrent then clears the selection.
QString SidebarView::selectionID() const
{
    if (!m_state)
        return {};
    if (const std::optional<QString> &title = m_state->searchingTitle())
        return smartPrefix + *title;
    if (const std::optional<QUuid> &account = m_state->mailAccount())
        return QStringLiteral("mail:") + account->toString(QUuid::WithoutBraces);
    if (const std::shared_ptr<RemoteModel> &remote = m_state->remote())
        return sshPrefix + remote->host();
    const Location &location = m_state->location();
    if (location.isResults())
        return smartPrefix + location.title();
    return standardizedPath(location.folderPath());
}

// Opens what a row stands for. The id of what the pane already shows is turned away at once, so a
// second click on the current row does not load it again.
void SidebarView::activate(const QString &id)
{
    if (!m_state || id.isEmpty() || id == selectionID())
        return;
    if (id.startsWith(QLatin1String("mail:"))) {
        // Skips the five characters of "mail:".
        const QUuid account = QUuid::fromString(id.mid(5));
        m_state->openMailAccount(account);
        return;
    }
    if (id.startsWith(sshPrefix)) {
        openServer(id.mid(sshPrefix.size()), false);
        return;
    }
    if (id.startsWith(workspacePrefix)) {
        // The workspace opens its own tabs; this pane stays as it is, and so does the highlight.
        if (const std::optional<QUuid> workspace = workspaceOf(id))
            m_sources.workspaces->open(*workspace);
        return;
    }
    if (id.startsWith(smartPrefix)) {
        const QString name = id.mid(smartPrefix.size());
        const QString home = Paths::homeFolder();
        for (const SidebarSmart &smart : sidebarSmarts()) {
            if (smart.resultTitle == name) {
                m_state->setRemote(nullptr);
                m_state->openSmartFolder(smart.query, smart.resultTitle, home);
                return;
            }
        }
        // The name must be a known tag before it goes between the quotes of the query; with an
        // unknown one nothing opens. For a tag Red, "smart:Tagged Red" leaves the name "Tagged
        // Red", which gives the query kMDItemUserTags == 'Red'.
        if (name.startsWith(taggedPrefix) && TagColors::fromRaw(name.mid(taggedPrefix.size()))) {
            m_state->setRemote(nullptr);
            m_state->openSmartFolder(QStringLiteral("kMDItemUserTags == '") + name.mid(taggedPrefix.size())
                                         + QStringLiteral("'"),
                                     name, home);
        }
        return;
    }
    if (!id.startsWith(u'/'))
        return;
    // selectionID ranks a search title and a server above the folder, so both are cleared before
    // the new folder is opened. Otherwise the highlight would stay on the old row.
    m_state->setRemote(nullptr);
    m_state->cancelSearch();
    if (id == trashRowId()) {
        // The home trash has no "files" folder until something is trashed: made first, off
        // the main thread like every other disk call.
        QPointer<BrowserState> state = m_state;
        // The pane may end while the worker runs, hence the guarded pointer. The outcome of mkpath
        // is not looked at: the pane goes to the folder either way.
        onFutureResult(this, QtConcurrent::run([id] { return QDir().mkpath(id); }), [state, id](bool) {
            if (state)
                state->goTo(id);
        });
        return;
    }
    m_state->goTo(id);
}

// Hands an ssh request for the host to this pane or, with newTab, to the pane that openNewTab
// returns. The new tab starts in this pane's folder if it shows one, else in home. Without a
// target pane nothing happens.
void SidebarView::openServer(const QString &host, bool newTab)
{
    ServerRequest request;
    request.kind = ServerRequest::Kind::ssh;
    request.target = host;
    request.address = QStringLiteral("sftp://") + host;
    request.newTab = newTab;
    BrowserState *target = m_state;
    if (newTab) {
        // The new tab is named here and handed the request: never looked up later among
        // whichever windows happen to be active.
        target = openNewTab ? openNewTab(m_state && m_state->location().isFolder() ? m_state->location().folderPath()
                                                                                    : Paths::homeFolder())
                            : nullptr;
    }
    if (!target)
        return;
    // A refused request is told in a tip below the host's row, or at the sidebar's top left corner
    // if a rebuild has removed that row.
    if (!ServerHandOffs::shared()->openRemote(*target, request)) {
        const QTreeWidgetItem *item = row(sshPrefix + host);
        const QPoint at = item ? viewport()->mapToGlobal(visualItemRect(item).bottomLeft()) : mapToGlobal(QPoint());
        QToolTip::showText(at, plainToolTip(QStringLiteral("Velto couldn't open ") + displayHost(host) + QLatin1Char('.')), this);
    }
}

// Gives no value for another kind of row, for a workspace deleted since the row was made, and
// without a store. A value therefore proves that the store is set, which is why the callers use it
// without a test.
std::optional<QUuid> SidebarView::workspaceOf(const QString &id) const
{
    if (!m_sources.workspaces || !id.startsWith(workspacePrefix))
        return std::nullopt;
    // Compared as the row's id text, so an id that is no UUID matches nothing.
    for (const Workspace &workspace : m_sources.workspaces->all()) {
        if (workspacePrefix + workspace.id.toString(QUuid::WithoutBraces) == id)
            return workspace.id;
    }
    return std::nullopt;
}

// An empty message means success and stays silent. The box is opened without waiting for it, so it
// lives on the heap and deletes itself when closed.
void SidebarView::eject(const QString &id)
{
    if (!m_sources.eject)
        return;
    onFutureResult(this, m_sources.eject(id), [this](const QString &message) {
        if (message.isEmpty())
            return;
        auto *box = new PlainMessageBox(QMessageBox::Warning, QStringLiteral("Velto"), message, QMessageBox::Ok, window());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::WindowModal);
        box->open();
    });
}

void SidebarView::renameWorkspace(const QString &id)
{
    const std::optional<QUuid> workspace = workspaceOf(id);
    if (!workspace)
        return;
    const QString current = m_sources.workspaces->find(*workspace)->name;
    std::optional<QString> name;
    const QPointer<SidebarView> self(this);
    // askWorkspaceName, when set, takes the place of the dialog. Either way a name without a value
    // means the person cancelled, and the workspace keeps the one it has.
    if (askWorkspaceName) {
        name = askWorkspaceName(current);
    } else {
        QInputDialog prompt(window());
        prompt.setWindowTitle(QStringLiteral("Rename workspace"));
        prompt.setLabelText(QStringLiteral("Rename workspace"));
        prompt.setTextValue(current);
        prompt.setOkButtonText(QStringLiteral("Rename"));
        if (prompt.exec() == QDialog::Accepted)
            name = prompt.textValue();
    }
    // The prompt may have outlived the sidebar (its window closed) or the workspace (deleted
    // from another window meanwhile).
    if (name && self && m_sources.workspaces->find(*workspace))
        m_sources.workspaces->rename(*workspace, *name);
}

void SidebarView::deleteWorkspace(const QString &id)
{
    if (const std::optional<QUuid> workspace = workspaceOf(id))
        m_sources.workspaces->remove(*workspace);
}

// Selects the row of what the pane shows, or nothing when no row stands for it. The flag gets its
// earlier value back rather than false, so a call made while it is raised leaves it raised.
void SidebarView::highlightCurrent()
{
    const bool was = m_highlighting;
    m_highlighting = true;
    // Until the person moves it, the keyboard's row is the row of what the pane shows.
    if ((!hasFocus() || !m_keyRowChosen) && row(selectionID()))
        setKeyRow(selectionID());
    QTreeWidgetItem *current = row(selectionID());
    if (current) {
        setCurrentItem(current);
    } else {
        setCurrentItem(nullptr);
        clearSelection();
    }
    m_highlighting = was;
}

namespace {

// The first item's name, for a sentence about the drag.
QString quotedName(const QStringList &paths)
{
    // The list must not be empty. It comes from dragEnterEvent, which turns away a drag without
    // local files before the facts are read.
    return QStringLiteral("\u201C") + itemName(paths.constFirst()) + QStringLiteral("\u201D");
}

} // namespace

// Asks the disk about the folder rows once, when a drag enters, so that dropAt can answer the many
// mouse moves from m_dropFacts. The rows are first copied into plain values, because tree items
// belong to the main thread. Server and mail rows have no path and are skipped. The old facts are
// cleared at once, so those of an earlier drag are not applied to this one.
void SidebarView::readDropFacts(const QStringList &paths)
{
    const int generation = ++m_dragGeneration;
    m_dragPaths = paths;
    m_dropFacts.clear();
    struct Target
    {
        QString id;
        QString name;
        bool trash;
    };
    QList<Target> targets;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem *section = topLevelItem(i);
        for (int j = 0; j < section->childCount(); ++j) {
            const QString id = section->child(j)->data(0, idRole).toString();
            if (id.startsWith(u'/'))
                targets.append({id, section->child(j)->text(0), id == trashRowId()});
        }
    }
    const auto writable = m_sources.isWritable;
    onFutureResult(this, QtConcurrent::run([targets, paths, writable] {
                       QHash<QString, RowDropFacts> facts;
                       // An item as it is (a link stays a link); a row's folder where it leads.
                       auto device = [](const QString &path, bool follow = false) -> std::optional<dev_t> {
                           struct stat info = {};
                           const QByteArray name = FileNames::toKernel(path);
                           if ((follow ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info)) != 0)
                               return std::nullopt;
                           return info.st_dev;
                       };
                       for (const Target &target : targets) {
                           RowDropFacts row;
                           const QString shown = QStringLiteral("\u201C") + target.name + QStringLiteral("\u201D");
                           if (target.trash) {
                               // The Trash row trashes: what already lies in a trash stays where it is.
                               const bool any = std::any_of(paths.begin(), paths.end(),
                                                            [](const QString &path) { return !Trash::isInsideTrash(path); });
                               // One item outside a trash is enough for the row to take the drag;
                               // it is refused when all of them lie in one.
                               if (!any)
                                   row.refusedMove = row.refusedCopy = quotedName(paths) + QStringLiteral(" is already in the Trash.");
                               row.sameVolume = true;
                               facts.insert(target.id, row);
                               continue;
                           }
                           // A refused row needs no answer about volumes, since dropAt returns on
                           // a refusal before it looks at sameVolume.
                           if (writable && !writable(target.id)) {
                               row.refusedMove = row.refusedCopy =
                                   shown + QStringLiteral(" is read-only: nothing can be put into it.");
                               facts.insert(target.id, row);
                               continue;
                           }
                           // True when at least one of the dragged items can go. A mixed drag is
                           // thus accepted, and a refusal means that none of them can.
                           const auto mayGo = [&](bool move) {
                               return std::any_of(paths.begin(), paths.end(),
                                                  [&](const QString &path) { return canTransferInto(path, target.id, move); });
                           };
                           const QString inside = dropRefusalByPath(paths, target.id, target.name);
                           if (!mayGo(false))
                               row.refusedCopy = inside.isEmpty() ? quotedName(paths) + QStringLiteral(" can't go into ") + shown
                                                                        + QStringLiteral(", a folder inside it.")
                                                                  : inside;
                           // Copying is judged first because its refusal holds for moving too, and
                           // the same sentence then serves both. If only the move is refused, the
                           // items already lie in that folder, and the sentence offers the copy
                           // that would still work.
                           if (!mayGo(true))
                               row.refusedMove = !row.refusedCopy.isEmpty()
                                                     ? row.refusedCopy
                                                     : quotedName(paths) + QStringLiteral(" is already in ") + shown
                                                           + QStringLiteral(". Hold Ctrl to make a copy there.");
                           const std::optional<dev_t> into = device(target.id, true);
                           // Needs a readable target and every item on its device. An item that
                           // cannot be read has no device, so it does not match, and dropAt then
                           // offers a copy instead of a move.
                           row.sameVolume = into && std::all_of(paths.begin(), paths.end(), [&](const QString &path) {
                               return device(path) == into;
                           });
                           facts.insert(target.id, row);
                       }
                       return facts;
                   }),
                   [this, generation](const QHash<QString, RowDropFacts> &facts) {
                       // A newer drag or a finished drop has raised the number, and this answer is
                       // then about a drag that is over.
                       if (generation == m_dragGeneration)
                           m_dropFacts = facts;
                   });
}

// Decides what a drop at this point would do and changes nothing, so dragMoveEvent and dropEvent
// can both ask it. There are three outcomes: a row id with its action, a refusal sentence without
// a row id, or neither when the point is no target. The row id is filled in last, so an early
// return reads as no drop.
SidebarDrop SidebarView::dropAt(const QPoint &position, const QStringList &paths, bool copy) const
{
    SidebarDrop drop;
    if (paths.isEmpty())
        return drop;
    QTreeWidgetItem *item = itemAt(position);
    if (!item || !item->parent())
        return drop; // a section header, or below the last row
    // The row's edges are the gap between two rows: a drop there would land "near" a row.
    constexpr int edge = 3;
    // A row 22 high that starts at y = 100 ends at 121, and its band takes 103 to 118. The 3
    // pixels left at either edge belong to the gap.
    const QRect band = visualItemRect(item).adjusted(0, edge, 0, -edge);
    if (!band.contains(position))
        return drop;
    const QString id = item->data(0, idRole).toString();
    if (!item->flags().testFlag(Qt::ItemIsDropEnabled))
        return drop;
    if (id.startsWith(sshPrefix) || id.startsWith(MailSidebarSection::tagPrefix())) {
        // Sent or attached: the items stay where they are.
        drop.rowId = id;
        drop.action = Qt::CopyAction;
        return drop;
    }
    if (!id.startsWith(u'/'))
        return drop;
    // Ctrl makes no difference on the Trash row: what is dropped there is moved.
    if (id == trashRowId()) {
        drop.action = Qt::MoveAction;
    } else {
        drop.refusal = dropRefusalByPath(paths, id, item->text(0));
        if (!drop.refusal.isEmpty())
            return drop;
        drop.action = copy ? Qt::CopyAction : Qt::MoveAction;
    }
    // What the disk said, once it has (until then the path text alone decides).
    if (paths == m_dragPaths) {
        // The facts hold only for the paths they were read for. A row that a rebuild added during
        // the drag has none and is judged by its path text.
        const auto facts = m_dropFacts.constFind(id);
        if (facts != m_dropFacts.constEnd()) {
            drop.refusal = drop.action == Qt::MoveAction ? facts->refusedMove : facts->refusedCopy;
            if (!drop.refusal.isEmpty()) {
                drop.action = Qt::IgnoreAction;
                return drop;
            }
            if (id != trashRowId() && !facts->sameVolume)
                drop.action = Qt::CopyAction; // onto another volume a drop copies
        }
    }
    drop.rowId = id;
    return drop;
}

// A drag sends many moves over the same row, so the repaint is asked for only when the target
// changes.
void SidebarView::setDropRow(const QString &id)
{
    if (id == m_dropRow)
        return;
    m_dropRow = id;
    viewport()->update();
}

// The text shown last is remembered, so moving within a refused row does not show the tip again
// and again. An empty text hides the tip and forgets it, and the same refusal can then appear in
// the next drag.
void SidebarView::showRefusal(const QString &text, const QPoint &position)
{
    if (text == m_shownRefusal)
        return;
    m_shownRefusal = text;
    const QPoint beside(16, 16); // below and right of the pointer, clear of its drag image
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(viewport()->mapToGlobal(position) + beside, plainToolTip(text), viewport());
}

void SidebarView::dragEnterEvent(QDragEnterEvent *event)
{
    const QStringList paths = localPaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    readDropFacts(paths);
    // Taken for the whole sidebar, so that every move over it is asked row by row.
    event->accept();
    // This call lights the row under the pointer at once, but it ignores the event when the drag
    // enters over a header. Qt sends no moves after an ignored enter, so the event is accepted
    // once more below.
    dragMoveEvent(event);
    event->accept();
}

void SidebarView::dragMoveEvent(QDragMoveEvent *event)
{
    const QPoint position = event->position().toPoint();
    const SidebarDrop drop =
        dropAt(position, localPaths(event->mimeData()), event->modifiers().testFlag(Qt::ControlModifier));
    setDropRow(drop.rowId);
    showRefusal(drop.refusal, position);
    if (drop.rowId.isEmpty()) {
        event->ignore();
        return;
    }
    Qt::DropAction action = drop.action;
    if (!(event->possibleActions() & action))
        action = (event->possibleActions() & Qt::CopyAction) ? Qt::CopyAction : Qt::IgnoreAction;
    if (action == Qt::IgnoreAction) {
        // The row was lit above, before the source's offered actions were compared. It is taken
        // back so that a refused drag shows no target.
        setDropRow({});
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

// The facts are left as they are: the next drag that enters clears them and reads its own.
void SidebarView::dragLeaveEvent(QDragLeaveEvent *event)
{
    setDropRow({});
    showRefusal({}, {});
    event->accept();
}

void SidebarView::dropEvent(QDropEvent *event)
{
    const QStringList paths = localPaths(event->mimeData());
    const bool copy = event->modifiers().testFlag(Qt::ControlModifier);
    // Asked before the clearing below, since the answer depends on the drag's paths and facts.
    const SidebarDrop drop = dropAt(event->position().toPoint(), paths, copy);
    setDropRow({});
    showRefusal({}, {});
    // Facts may still be on their way from the worker. The raised number makes them stale, so they
    // cannot fill m_dropFacts again after it was cleared.
    ++m_dragGeneration;
    m_dragPaths.clear();
    m_dropFacts.clear();
    if (drop.rowId.isEmpty()) {
        event->ignore();
        return;
    }
    // The copy flag is set by Ctrl and also when dropAt chose a copy itself, as for a folder on
    // another volume.
    if (dropOnRow(drop.rowId, paths, copy || drop.action == Qt::CopyAction)) {
        event->setDropAction(drop.action);
        event->accept();
    } else {
        event->ignore();
    }
}

// The rows the arrow keys can reach, from top to bottom. Rows in a folded section are left out, so
// the keyboard's frame does not land where it cannot be seen.
QStringList SidebarView::navigableRows() const
{
    QStringList ids;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem *section = topLevelItem(i);
        if (section->isHidden() || !section->isExpanded())
            continue;
        for (int j = 0; j < section->childCount(); ++j) {
            const QTreeWidgetItem *item = section->child(j);
            const QString id = item->data(0, idRole).toString();
            if (!item->isHidden() && !id.isEmpty())
                ids.append(id);
        }
    }
    return ids;
}

// Keeps the id and not the item, so the keyboard's row survives a rebuild. It is scrolled into
// view only while the sidebar has the focus.
void SidebarView::setKeyRow(const QString &id)
{
    if (id == m_keyRow)
        return;
    m_keyRow = id;
    QTreeWidgetItem *item = row(id);
    if (item && hasFocus())
        scrollToItem(item);
    viewport()->update();
}

// Moves the keyboard's row and stops at both ends. With 5 rows and the frame at index 3, a step of
// 1 gives 4 and another stays at 4; Home passes -5, which is clamped to 0. If the row is not among
// the reachable ones, Down starts at the first and Up at the last. Marking the row as chosen keeps
// highlightCurrent from pulling it back to the pane's row while the focus stays here.
void SidebarView::moveKeyRow(int step)
{
    m_keyRowChosen = true;
    const QStringList ids = navigableRows();
    if (ids.isEmpty())
        return;
    const qsizetype at = ids.indexOf(m_keyRow);
    qsizetype next = 0;
    if (at < 0)
        next = step > 0 ? 0 : ids.size() - 1;
    else
        next = std::clamp<qsizetype>(at + step, 0, ids.size() - 1);
    setKeyRow(ids.at(next));
}

// The arrows move only the framed row; the pane changes when Return, Enter or Space activates it.
void SidebarView::keyPressEvent(QKeyEvent *event)
{
    // Keys on the number pad carry a modifier of their own. It is masked out so that they count as
    // plain keys and not as a combination for the tree.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier) {
        QTreeWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
        moveKeyRow(-1);
        return;
    case Qt::Key_Down:
        moveKeyRow(1);
        return;
    case Qt::Key_Home:
        moveKeyRow(-int(navigableRows().size()));
        return;
    case Qt::Key_End:
        moveKeyRow(int(navigableRows().size()));
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!m_keyRow.isEmpty()) {
            activate(m_keyRow);
            highlightCurrent();
        }
        return;
    default:
        // Tab and the window's keys go on; the tree's own keys would move the pane's highlight.
        event->ignore();
    }
}

void SidebarView::focusInEvent(QFocusEvent *event)
{
    QTreeWidget::focusInEvent(event);
    // Since the last focus the row may have been removed or its section folded. The pane's own row
    // takes over if it can be reached, else the first one. With no rows at all, value(0) gives an
    // empty id instead of reading past the end.
    if (!navigableRows().contains(m_keyRow)) {
        const QString shown = selectionID();
        const QStringList ids = navigableRows();
        setKeyRow(ids.contains(shown) ? shown : ids.value(0));
    }
    viewport()->update();
}

// Forgetting the choice lets the keyboard's row follow the pane again until the person next moves
// it.
void SidebarView::focusOutEvent(QFocusEvent *event)
{
    QTreeWidget::focusOutEvent(event);
    m_keyRowChosen = false;
    viewport()->update();
}

// Carries out a drop that dropAt has allowed and returns whether it was taken, which decides if
// dropEvent accepts the event. The copy flag counts for folder rows alone; servers, mail and the
// Trash have one way to take files.
bool SidebarView::dropOnRow(const QString &id, const QStringList &paths, bool copy)
{
    if (!m_state)
        return false;
    if (id.startsWith(sshPrefix)) {
        sendToServer(paths, id.mid(sshPrefix.size()));
        return true;
    }
    if (id.startsWith(MailSidebarSection::tagPrefix()))
        return m_sources.mail && m_sources.mail->dropFiles(*m_state, id, paths);
    if (paths.isEmpty() || !id.startsWith(u'/'))
        return false;
    if (id == trashRowId()) {
        // One undoable Move to Trash, each item with its record.
        m_state->trashDrop(paths);
        return true;
    }
    m_state->drop(paths, id, copy);
    return true;
}

// Needs a pane, which dropOnRow has tested.
void SidebarView::sendToServer(const QStringList &paths, const QString &host)
{
    if (!paths.isEmpty() && m_state->handOffs().enqueueTransfer) {
        const QString shownHost = host.startsWith(QLatin1String("ssh://")) ? host.mid(6) : host;
        m_state->handOffs().enqueueTransfer(std::make_shared<TransferJob>(TransferJob::Kind::sendTo(host, std::nullopt),
                                                                          paths, std::nullopt, shownHost));
    }
    // The panel opens either way, so the person sees what (if anything) was queued.
    m_state->setShowTransfers(true);
}

// Fills the menu by the kind of id, along the same prefixes as activate. Headers and a sidebar
// without a pane get no menu. The actions hold ids and hosts as copies, because the menu runs its
// own event loop and a rebuild in that time deletes the item under the pointer.
void SidebarView::contextMenuEvent(QContextMenuEvent *event)
{
    const QTreeWidgetItem *item = itemAt(viewport()->mapFromGlobal(event->globalPos()));
    const QString id = item ? item->data(0, idRole).toString() : QString();
    if (id.isEmpty() || !m_state)
        return;
    QMenu menu(this);
    if (id.startsWith(MailSidebarSection::tagPrefix())) {
        if (m_sources.mail)
            m_sources.mail->fillMenu(menu, *m_state, id, window());
    } else if (id.startsWith(sshPrefix)) {
        const QString host = id.mid(sshPrefix.size());
        menu.addAction(QStringLiteral("Browse"), this, [this, host] { openServer(host, false); });
        if (openNewTab)
            menu.addAction(QStringLiteral("Open in New Tab"), this, [this, host] { openServer(host, true); });
        menu.addAction(QStringLiteral("Open in ") + terminalAppName(settings()), this, [this, host] {
            // A terminal that ends at once is said, in its own words.
            onFutureResult(this, sshInTerminalWatched(host, settings()), [this](const QString &failure) {
                if (failure.isEmpty())
                    return;
                auto *box = new PlainMessageBox(QMessageBox::Warning, QStringLiteral("Velto"), failure, QMessageBox::Ok,
                                                window());
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->setWindowModality(Qt::WindowModal);
                box->open();
            });
        });
    } else if (const std::optional<QUuid> workspace = workspaceOf(id)) {
        WorkspaceStore *store = m_sources.workspaces;
        const QUuid key = *workspace;
        menu.addAction(QStringLiteral("Open"), this, [store, key] { store->open(key); });
        menu.addAction(QStringLiteral("Update with Current Tabs"), this, [store, key] { store->update(key); });
        menu.addAction(QStringLiteral("Rename…"), this, [this, id] { renameWorkspace(id); });
        menu.addSeparator();
        menu.addAction(QStringLiteral("Delete"), this, [this, id] { deleteWorkspace(id); });
    } else if (id.startsWith(u'/')) {
        if (openNewTab)
            menu.addAction(QStringLiteral("Open in New Tab"), this, [this, id] { openNewTab(id); });
        // The root has no parent folder in which it could be shown.
        if (id != u"/") {
            menu.addAction(QStringLiteral("Show in Folder"), this, [this, id] {
                if (!m_state)
                    return;
                m_state->setRemote(nullptr);
                m_state->goTo(parentFolder(id), id);
            });
        }
        // Asked on the main thread while the menu is being made, so isEjectable must answer
        // quickly. Both callables have to be set for the entry to appear.
        if (m_sources.isEjectable && m_sources.isEjectable(id) && m_sources.eject)
            menu.addAction(QStringLiteral("Eject"), this, [this, id] { eject(id); });
    }
    if (!menu.isEmpty())
        menu.exec(event->globalPos());
    // The right click selected the row; the highlight belongs to what the pane shows.
    highlightCurrent();
}
