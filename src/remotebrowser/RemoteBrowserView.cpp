/*
 * Shows a server's folder as a table with toolbar, path crumbs, error banner and status line, on
 * top of a shared RemoteFolderModel that holds the listing, selection, filter and history. User
 * actions become calls on that model, and its changed signal leads to redraw(), which reads the
 * model again and brings the widgets in line. RemoteEntriesModel turns a new listing into row
 * removals, moves and insertions, so the table's indexes survive. The selection travels both ways
 * between table and model, with m_syncing marking the table changes that must not be written back.
 * The pane's BrowserState serves previews, transfers and disconnecting.
 */
#include "remotebrowser/RemoteBrowserView.h"

#include "core/FutureResult.h"
#include "widgets/FlatToolButton.h"
#include "widgets/PlainLabel.h"
#include "widgets/PlainToolTip.h"

#include "browser/BrowserState.h"
#include "core/Formatters.h"
#include "core/Volumes.h"
#include "platform/IconTheme.h"
#include "platform/Paths.h"
#include "remotebrowser/FileAndFolderDialog.h"
#include "widgets/ActivityIndicator.h"
#include "widgets/ContentUnavailableView.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace {

// The order is a contract: the table of sort keys in the view's constructor is indexed by these
// values, and the last one gives the number of columns, 4. Inside the table model the method
// columnCount() hides that last name, hence the spelling Column::columnCount.
enum Column { nameColumn, dateColumn, sizeColumn, kindColumn, columnCount };

QIcon entryIcon(const RemoteEntry &entry)
{
    if (entry.isDirectory)
        return IconTheme::icon({QStringLiteral("folder")});
    static const QMimeDatabase types;
    // The file is on the server, so the type comes from the name's extension and no content is
    // read. The icon names go from the exact type to the general one to plain text.
    const QMimeType type = types.mimeTypeForFile(entry.name, QMimeDatabase::MatchExtension);
    return IconTheme::icon({type.iconName(), type.genericIconName(), QStringLiteral("text-x-generic")});
}

QToolButton *symbolButton(const QStringList &icons, const QString &help, const QString &name)
{
    auto *button = new FlatToolButton(icons, help, FlatToolButton::Keyboard::tab);
    button->setObjectName(name);
    return button;
}

QWidget *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Compares by character code and not by locale, so "Zoo" comes before "apple". The selection is a
// set without an order of its own; sorting its names gives the same list for the same selection.
QStringList plainSorted(QStringList names)
{
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return a < b; });
    return names;
}

} // namespace

// --- Rows -----------------------------------------------------------------------------------

RemoteEntriesModel::RemoteEntriesModel(std::shared_ptr<RemoteFolderModel> remote, QObject *parent)
    : QAbstractTableModel(parent)
    , m_remote(std::move(remote))
{
    // Rows and revision are taken together, so the first refresh() returns at once unless the
    // listing has changed in between.
    m_rows = m_remote->visibleEntries();
    m_revision = m_remote->visibleRevision();
    indexNames();
}

// The hash answers rowOf() without a scan. It holds row numbers, so it must be rebuilt whenever
// rows are added, removed or moved; refresh() does so on both of its paths that change rows.
void RemoteEntriesModel::indexNames()
{
    m_rowOf.clear();
    m_rowOf.reserve(m_rows.size());
    for (int row = 0; row < m_rows.size(); ++row)
        m_rowOf.insert(m_rows.at(row).name, row);
}

int RemoteEntriesModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RemoteEntriesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(Column::columnCount);
}

QVariant RemoteEntriesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const RemoteEntry &entry = m_rows.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case nameColumn: return entry.name;
        case dateColumn: return formatDate(entry.modified);
        case sizeColumn: return entry.isDirectory ? QStringLiteral("--") : byteFormatter().string(entry.size);
        case kindColumn: return entry.kindName();
        default: return {};
        }
    }
    if (role == Qt::DecorationRole && index.column() == nameColumn) {
        QIcon icon = entryIcon(entry);
        if (!entry.isLink)
            return icon;
        // A link carries the link emblem over its icon.
        QPixmap drawn = icon.pixmap(18, 18);
        // The emblem is 10 pixels wide and starts at 8, so it ends at 18, flush with the lower
        // right corner of the icon.
        QPainter painter(&drawn);
        IconTheme::icon({QStringLiteral("emblem-symbolic-link")}).paint(&painter, QRect(8, 8, 10, 10));
        return QIcon(drawn);
    }
    if (role == Qt::ForegroundRole) {
        // The palette is read at each call, so a change of the desktop's colours shows at the next
        // paint. Names that begin with a dot are drawn at 55 percent opacity to set hidden entries
        // apart.
        const QPalette palette = QApplication::palette();
        QColor color = index.column() == nameColumn ? palette.color(QPalette::Text)
                                                    : palette.color(QPalette::PlaceholderText);
        if (index.column() == nameColumn && entry.name.startsWith(QLatin1Char('.')))
            color.setAlphaF(0.55);
        return color;
    }
    if (role == Qt::TextAlignmentRole && index.column() == sizeColumn)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole && index.column() == nameColumn && entry.isLink)
        return QStringLiteral("Alias");
    return {};
}

QVariant RemoteEntriesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case nameColumn: return QStringLiteral("Name");
    case dateColumn: return QStringLiteral("Date Modified");
    case sizeColumn: return QStringLiteral("Size");
    case kindColumn: return QStringLiteral("Kind");
    default: return {};
    }
}

Qt::ItemFlags RemoteEntriesModel::flags(const QModelIndex &index) const
{
    // The invalid index stands for the area below the rows. Without the drop flag there, files
    // could not be dropped on an empty folder's list.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
}

QStringList RemoteEntriesModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

Qt::DropActions RemoteEntriesModel::supportedDropActions() const
{
    // All three are accepted so that a drag is not refused for the action its source proposes. The
    // choice makes no difference here, since dropMimeData() ignores the action and uploads.
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

bool RemoteEntriesModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &) const
{
    return data && data->hasUrls();
}

bool RemoteEntriesModel::dropMimeData(const QMimeData *data, Qt::DropAction, int row, int, const QModelIndex &parent)
{
    if (!data || !data->hasUrls())
        return false;
    QStringList paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    // Stays empty for a drop on a file's row, between rows or below them, which leaves the choice
    // of folder to upload(). A drop on row 3 arrives with a parent of row 3 and a row of -1;
    // between rows, row is 0 or more.
    std::optional<QString> folder;
    // Dropped on a folder row (not between rows): into that folder.
    if (parent.isValid() && row < 0 && parent.row() < m_rows.size() && m_rows.at(parent.row()).isDirectory)
        folder = m_remote->childPath(m_rows.at(parent.row()).name);
    m_remote->upload(paths, folder);
    return false; // nothing to insert here: the listing follows the upload
}

int RemoteEntriesModel::rowOf(const QString &name) const
{
    // The answer -1 covers a name the filter hides as well as one that is gone. The selection code
    // of the view relies on this to tell shown names from hidden ones.
    return m_rowOf.value(name, -1);
}

// Changes the rows step by step, matched by name, so the view's persistent indexes follow their
// entries. For old rows a b c d and a new listing d b e, first c and a are removed, then b d is
// reordered to d b, then e is inserted at row 2. The order of the three steps matters: reordering
// needs the rows gone, and the insert positions are those of the final listing.
void RemoteEntriesModel::refresh()
{
    // A change of the selection, the status or the error leaves the rows as they are.
    if (m_revision == m_remote->visibleRevision())
        return;
    // Stored before the lists are compared, so a new revision with equal content is compared once
    // and not at each redraw.
    m_revision = m_remote->visibleRevision();
    const QList<RemoteEntry> fresh = m_remote->visibleEntries();
    if (fresh == m_rows)
        return;
    // Names are unique within a listing.
    QHash<QString, int> freshRow;
    freshRow.reserve(fresh.size());
    for (int row = 0; row < fresh.size(); ++row)
        freshRow.insert(fresh.at(row).name, row);
    QSet<QString> oldNames;
    oldNames.reserve(m_rows.size());
    for (const RemoteEntry &entry : std::as_const(m_rows))
        oldNames.insert(entry.name);
    // Both lists of runs are worked out before any row changes. The numbers in the first refer to
    // the old rows, those in the second to the new listing.
    const QList<std::pair<int, int>> gone =
        rowRuns(int(m_rows.size()), [&](int row) { return !freshRow.contains(m_rows.at(row).name); });
    const QList<std::pair<int, int>> coming =
        rowRuns(int(fresh.size()), [&](int row) { return !oldNames.contains(fresh.at(row).name); });
    // Each run moves the rows below it: past a few, one replacement of all rows is cheaper.
    if (gone.size() + coming.size() > 64) {
        // Runs count here, not rows: 1000 new entries in one block are one run, while 40 runs gone
        // and 30 coming make 70 and end up here. The table loses its selection on this path;
        // redraw() puts it back by name right after.
        replaceRows(fresh);
        indexNames();
        return;
    }
    // Goes from the last run to the first, so the row numbers of the runs still to be removed stay
    // right. With runs 1 to 2 and 5 to 5, removing row 5 first leaves rows 1 and 2 where they
    // were; the other way round, row 5 would have become row 3.
    for (auto run = gone.crbegin(); run != gone.crend(); ++run) {
        beginRemoveRows({}, run->first, run->second);
        m_rows.remove(run->first, run->second - run->first + 1);
        endRemoveRows();
    }
    reorderRows(freshRow);
    // The rows kept are now `fresh` without the new ones, in its order.
    for (const auto &[first, last] : coming) {
        // Runs come in ascending order, so when one is inserted, the rows above it are already
        // those of the new listing and its first row is a valid position. Empty entries make the
        // room and are filled before endInsertRows(), when views may read them.
        beginInsertRows({}, first, last);
        m_rows.insert(first, last - first + 1, RemoteEntry());
        std::copy(fresh.cbegin() + first, fresh.cbegin() + last + 1, m_rows.begin() + first);
        endInsertRows();
    }
    // A kept entry's size or date may have changed as well.
    m_rows = fresh;
    // The hash is moved only now because reorderRows() still reads it. Until here rowOf() answers
    // for the old listing; the selection slot, which would ask it, is held off by m_syncing while
    // redraw() calls refresh().
    m_rowOf = std::move(freshRow);
    // One signal covers the whole table, as it is not tracked which kept entries changed. An empty
    // table has no valid corner indexes to send.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, columnCount() - 1));
}

// Joins neighbouring picked rows into pairs of first and last row, both inclusive and in ascending
// order. Picked rows 1, 2 and 5 give (1, 2) and (5, 5); no picked row gives an empty list.
QList<std::pair<int, int>> RemoteEntriesModel::rowRuns(int count, const std::function<bool(int)> &picked)
{
    QList<std::pair<int, int>> runs;
    for (int row = 0; row < count; ++row) {
        if (!picked(row))
            continue;
        if (!runs.isEmpty() && runs.last().second == row - 1)
            runs.last().second = row;
        else
            runs.append({row, row});
    }
    return runs;
}

// Sorts the current rows into the order of the new listing and carries the persistent indexes
// along. Each current name must be in freshRow: a missing one would get rank 0 and land at the
// top. refresh() ensures this by removing the rows gone beforehand.
void RemoteEntriesModel::reorderRows(const QHash<QString, int> &freshRow)
{
    QList<int> rank(m_rows.size());
    for (int row = 0; row < m_rows.size(); ++row)
        rank[row] = freshRow.value(m_rows.at(row).name);
    // The ranks may have gaps where new rows are still to come, so 0, 2, 5 is in order already and
    // no layout signals are sent.
    if (std::is_sorted(rank.cbegin(), rank.cend()))
        return;
    // Must come before the persistent indexes are listed: on this signal, views and selection
    // models store their positions as persistent indexes, which then have to be in that list.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QList<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&rank](int a, int b) { return rank.at(a) < rank.at(b); });
    // The inverse of `order`, from old row to new row. Ranks 2, 0, 1 give the order 1, 2, 0, and
    // from it newRow becomes 2, 0, 1: the old row 0 moves to row 2.
    QList<int> newRow(m_rows.size());
    QList<RemoteEntry> reordered;
    reordered.reserve(m_rows.size());
    for (int position = 0; position < order.size(); ++position) {
        newRow[order.at(position)] = position;
        reordered.append(m_rows.at(order.at(position)));
    }
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    // An index is only a row and a column here, so the new ones can be made before the rows are
    // swapped; the number of rows is the same on both sides.
    for (const QModelIndex &old : before)
        after.append(index(newRow.at(old.row()), old.column()));
    m_rows = std::move(reordered);
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Removes all rows and inserts the new ones, which invalidates the persistent indexes. The name
// hash is left to the caller. Each half is skipped when its list is empty, since the range from 0
// to -1 is no valid one to announce.
void RemoteEntriesModel::replaceRows(const QList<RemoteEntry> &fresh)
{
    if (!m_rows.isEmpty()) {
        beginRemoveRows({}, 0, int(m_rows.size()) - 1);
        m_rows.clear();
        endRemoveRows();
    }
    if (!fresh.isEmpty()) {
        beginInsertRows({}, 0, int(fresh.size()) - 1);
        m_rows = fresh;
        endInsertRows();
    }
}

// --- The view -------------------------------------------------------------------------------

RemoteBrowserView::RemoteBrowserView(std::shared_ptr<RemoteFolderModel> remote, BrowserState &state, QWidget *parent)
    : QWidget(parent)
    , m_remote(std::move(remote))
    , m_state(&state)
{
    setObjectName(QStringLiteral("remoteBrowser"));
    // The toolbar row.
    auto *toolbar = new QWidget;
    toolbar->setFixedHeight(34);
    auto *bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(10, 0, 10, 0);
    bar->setSpacing(6);
    m_back = symbolButton({QStringLiteral("go-previous-symbolic"), QStringLiteral("go-previous")}, QStringLiteral("Back"),
                          QStringLiteral("remoteBack"));
    m_forward = symbolButton({QStringLiteral("go-next-symbolic"), QStringLiteral("go-next")}, QStringLiteral("Forward"),
                             QStringLiteral("remoteForward"));
    m_up = symbolButton({QStringLiteral("go-up-symbolic"), QStringLiteral("go-up")}, QStringLiteral("Enclosing folder"),
                        QStringLiteral("remoteUp"));
    connect(m_back, &QToolButton::clicked, this, [this] { stepHistory(RemoteFolderModel::HistoryAction::back); });
    connect(m_forward, &QToolButton::clicked, this, [this] { stepHistory(RemoteFolderModel::HistoryAction::forward); });
    connect(m_up, &QToolButton::clicked, this, [this] { m_remote->goUp(); });
    bar->addWidget(m_back);
    bar->addWidget(m_forward);
    bar->addWidget(m_up);
    bar->addSpacing(4);
    auto *server = new PlainLabel;
    server->setPixmap(IconTheme::icon({QStringLiteral("network-server-symbolic"), QStringLiteral("network-server")})
                          .pixmap(16, 16));
    bar->addWidget(server);
    m_host = new PlainLabel(m_remote->displayHost());
    m_host->setObjectName(QStringLiteral("remoteHost"));
    QFont hostFont = m_host->font();
    hostFont.setWeight(QFont::DemiBold);
    m_host->setFont(hostFont);
    bar->addWidget(m_host);
    // The crumbs sit in a scroll area without bars that takes the width left over. A long path is
    // cut off there and does not force the window to grow.
    auto *crumbScroll = new QScrollArea;
    crumbScroll->setFrameShape(QFrame::NoFrame);
    crumbScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    crumbScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    crumbScroll->setWidgetResizable(true);
    crumbScroll->setFixedHeight(30);
    m_crumbs = new QWidget;
    m_crumbs->setObjectName(QStringLiteral("remoteCrumbs"));
    m_crumbRow = new QHBoxLayout(m_crumbs);
    m_crumbRow->setContentsMargins(0, 0, 0, 0);
    m_crumbRow->setSpacing(2);
    crumbScroll->setWidget(m_crumbs);
    bar->addWidget(crumbScroll, 1);
    bar->addSpacing(6);
    m_filter = new QLineEdit;
    m_filter->setObjectName(QStringLiteral("remoteFilter"));
    m_filter->setPlaceholderText(QStringLiteral("Filter"));
    m_filter->setFixedWidth(140);
    m_filter->setClearButtonEnabled(true);
    // Set before the connection below, so taking over the model's filter does not send it back as
    // a new one.
    m_filter->setText(m_remote->filter());
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString &text) { m_remote->setFilter(text); });
    bar->addWidget(m_filter);
    auto *newFolder = symbolButton({QStringLiteral("folder-new-symbolic"), QStringLiteral("folder-new")},
                                   QStringLiteral("New folder on the server"), QStringLiteral("remoteNewFolder"));
    connect(newFolder, &QToolButton::clicked, this, [this] { m_remote->newFolder(); });
    auto *upload = symbolButton({QStringLiteral("send-to-symbolic"), QStringLiteral("go-up-symbolic")},
                                QStringLiteral("Upload files here (or drop them on the list)"), QStringLiteral("remoteUpload"));
    connect(upload, &QToolButton::clicked, this, &RemoteBrowserView::chooseAndUpload);
    m_download = symbolButton({QStringLiteral("folder-download-symbolic"), QStringLiteral("document-save-symbolic")},
                              QStringLiteral("Download the selection to Downloads"), QStringLiteral("remoteDownload"));
    // No names means the selection as it is at the click, not as it is now.
    connect(m_download, &QToolButton::clicked, this,
            [this] { downloadItems(std::nullopt, m_remote->downloadsFolder()); });
    auto *refresh = symbolButton({QStringLiteral("view-refresh-symbolic"), QStringLiteral("view-refresh")},
                                 QStringLiteral("Refresh"), QStringLiteral("remoteRefresh"));
    connect(refresh, &QToolButton::clicked, this, &RemoteBrowserView::reload);
    m_disconnect = symbolButton({QStringLiteral("window-close-symbolic"), QStringLiteral("process-stop-symbolic")},
                                QStringLiteral("Disconnect"), QStringLiteral("remoteDisconnect"));
    connect(m_disconnect, &QToolButton::clicked, this, &RemoteBrowserView::disconnect);
    for (QToolButton *button : {newFolder, upload, m_download, refresh, m_disconnect})
        bar->addWidget(button);

    // The content area: the table, or the connecting indicator, or the failed first listing.
    m_rows = new RemoteEntriesModel(m_remote, this);
    m_table = new QTreeView;
    m_table->setObjectName(QStringLiteral("remoteTable"));
    m_table->setModel(m_rows);
    m_table->setRootIsDecorated(false);
    m_table->setItemsExpandable(false);
    m_table->setUniformRowHeights(true);
    m_table->setAlternatingRowColors(false);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setIconSize(QSize(18, 18));
    m_table->setTextElideMode(Qt::ElideMiddle);
    m_table->setAcceptDrops(true);
    m_table->setDragDropMode(QAbstractItemView::DropOnly);
    m_table->setDropIndicatorShown(false);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView *header = m_table->header();
    // The header only reports clicks; the table's own sorting stays off, because the remote model
    // orders the entries and the rows follow through refresh(). The indicator gets its first state
    // before the signal is connected, so setting up the view does not change the sort order.
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(nameColumn, Qt::AscendingOrder);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(60);
    header->resizeSection(nameColumn, 360);
    header->resizeSection(dateColumn, 160);
    header->resizeSection(sizeColumn, 80);
    header->resizeSection(kindColumn, 110);
    header->setSectionResizeMode(nameColumn, QHeaderView::Stretch);
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this](int section, Qt::SortOrder order) {
        static const RemoteFolderModel::SortKey keys[] = {RemoteFolderModel::SortKey::name,
                                                          RemoteFolderModel::SortKey::modified,
                                                          RemoteFolderModel::SortKey::size, RemoteFolderModel::SortKey::kind};
        // Column number and place in `keys` must match: a click that sorts the third column
        // ascending gives section 2, hence size and true. The range check also covers section -1,
        // which a header uses for no sorted column.
        if (section >= 0 && section < int(Column::columnCount))
            m_remote->setSortOrder({{keys[section], order == Qt::AscendingOrder}});
    });
    // The table gets its selection model from setModel(), so this connection has to come after it.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RemoteBrowserView::pullSelectionFromTable);
    connect(m_table, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            openSelection({m_rows->entryAt(index.row()).name});
    });
    // A click on a selected row takes the whole selection, a click on another row selects that row
    // first, and a click below the rows gives no names and so the folder's own menu. With a and b
    // selected, a click on b acts on both, a click on c on c alone.
    connect(m_table, &QTreeView::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = m_table->indexAt(at);
        QStringList names;
        if (index.isValid()) {
            const QString name = m_rows->entryAt(index.row()).name;
            if (m_remote->selection().contains(name)) {
                names = m_remote->selection().values();
            } else {
                m_remote->setSelection({name});
                names = {name};
            }
        }
        QMenu *menu = contextMenu(names, this);
        // popup() returns at once and the menu outlives this function, so it deletes itself on
        // closing. Otherwise each one would stay until the view is gone.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_table->viewport()->mapToGlobal(at));
    });
    // The filter sees keys before the table does, which lets Space and Return act on entries in
    // place of the table's own handling.
    m_table->installEventFilter(this);

    // The connecting indicator: a small spinner and its label, centred.
    m_connectingPage = new QWidget;
    auto *connectingRow = new QHBoxLayout(m_connectingPage);
    connectingRow->setSpacing(6);
    connectingRow->addStretch();
    m_connectingSpinner = new ActivityIndicator;
    m_connectingSpinner->setObjectName(QStringLiteral("remoteConnectingSpinner"));
    connectingRow->addWidget(m_connectingSpinner, 0, Qt::AlignVCenter);
    m_connecting = new PlainLabel;
    m_connecting->setObjectName(QStringLiteral("remoteConnecting"));
    connectingRow->addWidget(m_connecting, 0, Qt::AlignVCenter);
    connectingRow->addStretch();
    m_failedPage = new QWidget;
    auto *failedLayout = new QVBoxLayout(m_failedPage);
    m_failed = new ContentUnavailableView;
    failedLayout->addStretch();
    failedLayout->addWidget(m_failed);
    auto *tryAgain = new QPushButton(QStringLiteral("Try Again"));
    tryAgain->setObjectName(QStringLiteral("remoteTryAgain"));
    connect(tryAgain, &QPushButton::clicked, this, &RemoteBrowserView::reload);
    failedLayout->addWidget(tryAgain, 0, Qt::AlignHCenter);
    failedLayout->addStretch();
    m_content = new QStackedWidget;
    m_content->addWidget(m_table);
    m_content->addWidget(m_connectingPage);
    m_content->addWidget(m_failedPage);

    // The banner of an error that came while entries are listed.
    m_banner = new QWidget;
    m_banner->setObjectName(QStringLiteral("remoteBanner"));
    // A plain child widget does not paint its background by itself; without this the orange would
    // not show.
    m_banner->setAutoFillBackground(true);
    QPalette bannerPalette = m_banner->palette();
    QColor orange(255, 149, 0);
    orange.setAlphaF(0.12);
    bannerPalette.setColor(QPalette::Window, orange);
    m_banner->setPalette(bannerPalette);
    auto *bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(10, 6, 10, 6);
    auto *warning = new PlainLabel;
    warning->setPixmap(IconTheme::icon({QStringLiteral("dialog-warning-symbolic"), QStringLiteral("dialog-warning")})
                           .pixmap(16, 16));
    bannerRow->addWidget(warning);
    m_bannerText = new PlainLabel;
    m_bannerText->setObjectName(QStringLiteral("remoteBannerText"));
    m_bannerText->setWordWrap(true);
    m_bannerText->setTextFormat(Qt::PlainText);
    m_bannerText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bannerRow->addWidget(m_bannerText, 1);
    auto *dismiss = symbolButton({QStringLiteral("window-close-symbolic"), QStringLiteral("window-close")},
                                 QStringLiteral("Dismiss"), QStringLiteral("remoteDismissError"));
    connect(dismiss, &QToolButton::clicked, this, &RemoteBrowserView::dismissError);
    bannerRow->addWidget(dismiss);

    // The note of a folder not read whole: it stays while that listing is shown.
    m_note = new PlainLabel;
    m_note->setObjectName(QStringLiteral("remoteNote"));
    m_note->setWordWrap(true);
    m_note->setTextFormat(Qt::PlainText);
    m_note->setContentsMargins(10, 4, 10, 4);
    m_note->setForegroundRole(QPalette::PlaceholderText);
    m_note->hide();

    // The status line.
    auto *statusLine = new QWidget;
    statusLine->setFixedHeight(26);
    auto *statusRow = new QHBoxLayout(statusLine);
    statusRow->setContentsMargins(10, 0, 10, 0);
    statusRow->setSpacing(6);
    auto *lock = new PlainLabel;
    lock->setPixmap(IconTheme::icon({QStringLiteral("changes-prevent-symbolic"), QStringLiteral("system-lock-screen")})
                        .pixmap(12, 12));
    statusRow->addWidget(lock);
    m_system = new PlainLabel;
    m_system->setObjectName(QStringLiteral("remoteSystem"));
    // Turns while the model lists or runs an operation on the server.
    m_spinner = new ActivityIndicator;
    m_spinner->setObjectName(QStringLiteral("remoteSpinner"));
    m_status = new PlainLabel;
    m_status->setObjectName(QStringLiteral("remoteStatus"));
    m_count = new PlainLabel;
    m_count->setObjectName(QStringLiteral("remoteCount"));
    for (QLabel *label : {m_system, m_status, m_count}) {
        QFont small = label->font();
        // Scales the font in the ratio 11 to 13, so 13 points become 11 and a larger desktop font
        // stays larger in proportion.
        small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
        label->setFont(small);
        label->setForegroundRole(QPalette::PlaceholderText);
        label->setTextFormat(Qt::PlainText);
    }
    statusRow->addWidget(m_system);
    statusRow->addWidget(m_spinner, 0, Qt::AlignVCenter);
    statusRow->addWidget(m_status);
    statusRow->addStretch();
    statusRow->addWidget(m_count);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(divider());
    layout->addWidget(m_content, 1);
    layout->addWidget(m_note);
    layout->addWidget(m_banner);
    layout->addWidget(divider());
    layout->addWidget(statusLine);

    // The view is the receiver, so the connection ends with it even when others still hold the
    // shared model. The call after it fills the widgets for the first time without waiting for a
    // change.
    connect(m_remote.get(), &RemoteFolderModel::changed, this, &RemoteBrowserView::redraw);
    redraw();
}

RemoteBrowserView::~RemoteBrowserView() = default;

// Sets the widgets from the model's present state and keeps no record of what changed, so it may
// run at any time and more than once. The rows must be refreshed before the selection is pushed,
// because the push looks up row numbers by name.
void RemoteBrowserView::redraw()
{
    const RemoteFolderModel &model = *m_remote;
    const QString host = model.displayHost();
    m_back->setEnabled(!model.back().isEmpty());
    m_forward->setEnabled(!model.forward().isEmpty());
    m_up->setEnabled(model.path() != u"/");
    m_download->setEnabled(!model.selection().isEmpty());
    if (m_state) {
        const Location &location = m_state->location();
        m_disconnect->setToolTip(QStringLiteral("Disconnect and go back to ")
                                 + (location.isResults() ? location.title() : locationDisplayName(location.folderPath())));
    }
    // The crumbs are rebuilt when the folder changed, not at each selection or status change. The
    // count covers the first call, when both paths may be empty and compare equal; after that the
    // row holds at least its stretch.
    if (m_crumbPath != model.path() || m_crumbRow->count() == 0)
        rebuildCrumbs();
    // Writing the same text again would move the cursor to the end while the person types.
    if (m_filter->text() != model.filter())
        m_filter->setText(model.filter());

    // Removing or replacing rows makes the table report a changed selection. Without the flag,
    // that report would be taken for the person's choice and overwrite the model's selection
    // before it is pushed back.
    m_syncing = true;
    m_rows->refresh();
    m_syncing = false;
    pushSelectionToTable();

    // Looks at the unfiltered entries, so a filter that hides them all leaves the table in place
    // and does not look like a first listing.
    const bool empty = model.all().isEmpty();
    // An error wins over loading, and loading over the table, but the first two take the page only
    // while nothing is listed. With entries present, an error appears in the banner and loading in
    // the spinner, and the table stays usable.
    if (model.error() && empty) {
        m_failed->setContent(QStringLiteral("Can't open ") + host,
                             {QStringLiteral("network-server"), QStringLiteral("network-server-symbolic")}, *model.error());
        m_content->setCurrentWidget(m_failedPage);
    } else if (model.loading() && empty) {
        m_connecting->setText(QStringLiteral("Connecting to ") + host + QChar(0x2026));
        m_content->setCurrentWidget(m_connectingPage);
    } else {
        m_content->setCurrentWidget(m_table);
    }
    m_banner->setVisible(model.error().has_value() && !empty);
    if (model.error())
        m_bannerText->setText(*model.error());

    // Before the first listing there is no folder to show; after a failed one no "connecting".
    const bool neverConnected = model.path().isEmpty();
    m_crumbs->setVisible(!neverConnected);
    // Once the system is known, its name is shown. Before that, "not connected" needs an error, no
    // folder yet and no listing under way, so trying again after a failure shows "connecting" once
    // more.
    QString system = model.os();
    if (system.isEmpty())
        system = neverConnected && model.error() && !model.loading() ? QStringLiteral("not connected")
                                                                     : QStringLiteral("connecting");
    m_system->setText(QStringLiteral("ssh \u00B7 ") + system);
    // A spinner with the operation's text, else a spinner alone while a listing runs.
    m_spinner->setVisible(model.status().has_value() || model.loading());
    m_status->setText(model.status().value_or(QString()));
    m_status->setVisible(model.status().has_value());
    // The first number counts the entries the filter lets through, while the second counts the
    // whole selection and may include hidden names.
    m_count->setText(countText(int(model.visibleCount()), int(model.selection().size())));
    m_note->setVisible(model.note().has_value());
    if (model.note())
        m_note->setText(*model.note());
}

// The second part appears only with a selection: 3 selected adds ", 3 selected", none adds
// nothing.
QString RemoteBrowserView::countText(int visible, int selected)
{
    QString text = formatCounted(visible, QStringLiteral("item"), QStringLiteral("items"));
    if (selected > 0)
        text += QStringLiteral(", ") + QString::number(selected) + QStringLiteral(" selected");
    return text;
}

void RemoteBrowserView::rebuildCrumbs()
{
    // takeAt() hands over the layout item but not its widget, so both are deleted here. The
    // stretch at the end has no widget, and deleting null does nothing.
    while (QLayoutItem *item = m_crumbRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_crumbPath = m_remote->path();
    const QList<std::pair<QString, QString>> crumbs = m_remote->crumbs();
    for (int position = 0; position < crumbs.size(); ++position) {
        // No chevron stands between the first two crumbs: four crumbs get two, before the third
        // and the fourth.
        if (position >= 2) {
            auto *chevron = new PlainLabel(QStringLiteral("\u203A"));
            chevron->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            chevron->setForegroundRole(QPalette::PlaceholderText);
            m_crumbRow->addWidget(chevron);
        }
        const auto &[name, path] = crumbs.at(position);
        auto *crumb = new QToolButton;
        crumb->setText(name);
        crumb->setAutoRaise(true);
        crumb->setToolButtonStyle(Qt::ToolButtonTextOnly);
        crumb->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        QFont small = crumb->font();
        small.setPointSizeF(small.pointSizeF() * 11.5 / 13.0);
        crumb->setFont(small);
        crumb->setObjectName(QStringLiteral("remoteCrumb"));
        crumb->setToolTip(plainToolTip(path));
        crumb->setForegroundRole(position == crumbs.size() - 1 ? QPalette::WindowText : QPalette::PlaceholderText);
        // Files dropped on a crumb go into its folder.
        crumb->setAcceptDrops(true);
        // The property both marks the button as a crumb for eventFilter() and carries the folder a
        // drop goes to.
        crumb->setProperty("crumbPath", path);
        crumb->installEventFilter(this);
        // The path is copied into the lambda, since the list it comes from ends with this
        // function.
        connect(crumb, &QToolButton::clicked, this, [this, path = path] { m_remote->load(path, true); });
        m_crumbRow->addWidget(crumb);
    }
    m_crumbRow->addStretch();
}

// Makes the table's selection equal to the model's. Names without a row are passed over here but
// stay in the model. The flag keeps the resulting signal from being read back as a choice of the
// person.
void RemoteBrowserView::pushSelectionToTable()
{
    QItemSelection wanted;
    for (const QString &name : m_remote->selection()) {
        const int row = m_rows->rowOf(name);
        if (row >= 0)
            wanted.select(m_rows->index(row, 0), m_rows->index(row, nameColumn + int(Column::columnCount) - 1));
    }
    QItemSelectionModel *selection = m_table->selectionModel();
    m_syncing = true;
    selection->select(wanted, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_syncing = false;
}

// Takes the person's choice in the table over into the model. With a picked in the table, b
// selected but hidden and c selected before and shown, the result is a and b: c has a row and was
// deselected there.
void RemoteBrowserView::pullSelectionFromTable()
{
    if (m_syncing)
        return;
    QSet<QString> names;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        names.insert(m_rows->entryAt(index.row()).name);
    // Names the filter hides stay selected.
    for (const QString &name : m_remote->selection()) {
        if (m_rows->rowOf(name) < 0)
            names.insert(name);
    }
    m_remote->setSelection(names);
}

QStringList RemoteBrowserView::sortedSelection() const
{
    return plainSorted(m_remote->selection().values());
}

// Serves two kinds of watched widgets: crumbs, known by their property, for drops, and the table
// for keys. Returning true ends the event here; everything else goes on to the base class.
bool RemoteBrowserView::eventFilter(QObject *watched, QEvent *event)
{
    if (const QVariant crumbPath = watched->property("crumbPath"); crumbPath.isValid()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // Enter and move events are derived from the drop event, so one cast serves both. They
            // must be accepted for the drop itself to arrive; a drag without URLs is left to the
            // button.
            auto *drag = static_cast<QDropEvent *>(event);
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            QStringList paths;
            for (const QUrl &url : drop->mimeData()->urls()) {
                if (url.isLocalFile())
                    paths.append(url.toLocalFile());
            }
            m_remote->upload(paths, crumbPath.toString());
            drop->acceptProposedAction();
            return true;
        }
    }
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keys with Shift, Ctrl or another modifier keep the table's own meaning, such as
        // extending the selection. The keypad flag is masked out because the keypad's Enter
        // carries it and should open an entry as well.
        if (key->modifiers() & ~Qt::KeypadModifier)
            return QWidget::eventFilter(watched, event);
        switch (key->key()) {
        // Space goes on to the table when there was nothing to preview or close. Return and Delete
        // are consumed in any case.
        case Qt::Key_Space: return handleSpace();
        case Qt::Key_Return:
        case Qt::Key_Enter: openSelection(m_remote->selection().values()); return true;
        case Qt::Key_Delete: trashSelection(); return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// --- Actions --------------------------------------------------------------------------------

void RemoteBrowserView::reload()
{
    m_remote->reload();
}

void RemoteBrowserView::stepHistory(RemoteFolderModel::HistoryAction action)
{
    m_remote->stepHistory(action);
}

void RemoteBrowserView::openEntry(const RemoteEntry &entry)
{
    if (entry.isDirectory)
        m_remote->load(m_remote->childPath(entry.name), true);
    else
        m_remote->open(entry.name);
}

// Exactly one name is needed, so Return with several rows selected opens nothing. The entry is
// looked up again by name and may no longer be listed; then nothing happens either.
void RemoteBrowserView::openSelection(const QStringList &names)
{
    if (names.size() != 1)
        return;
    if (const std::optional<RemoteEntry> entry = m_remote->entry(names.first()))
        openEntry(*entry);
}

// The preview needs a local copy, which arrives later. The pane's state is tested when it arrives,
// not at the start, as it may be gone by then; an empty result shows nothing.
void RemoteBrowserView::previewEntry(const RemoteEntry &entry)
{
    onFutureResult(this, m_remote->fetch(entry.name), [this](const std::optional<QString> &local) {
        if (local && m_state)
            m_state->setPreview(*local);
    });
}

// Space works as a switch: the first press opens the preview, the next one closes it. Closing is
// tried first and so works whatever is selected. The result tells eventFilter() whether the key
// was used; a folder or an empty selection gives false.
bool RemoteBrowserView::handleSpace()
{
    if (m_state && m_state->preview()) {
        m_state->setPreview(std::nullopt);
        return true;
    }
    if (m_remote->selection().isEmpty())
        return false;
    // A set has no order, so with several names selected this is one of them and not necessarily
    // the topmost row.
    const std::optional<RemoteEntry> entry = m_remote->entry(*m_remote->selection().cbegin());
    if (!entry || entry->isDirectory)
        return false;
    previewEntry(*entry);
    return true;
}

void RemoteBrowserView::trashSelection()
{
    m_remote->trash(sortedSelection());
}

// No list means the current selection, while an empty list means nothing to do. The menu passes
// the names it was opened for, so a selection that changes meanwhile does not change what is
// downloaded.
void RemoteBrowserView::downloadItems(const std::optional<QStringList> &names, const QString &folder)
{
    const QStringList chosen = names ? *names : sortedSelection();
    if (chosen.isEmpty())
        return;
    m_remote->download(chosen, folder);
    if (m_state)
        m_state->setShowTransfers(true);
}

void RemoteBrowserView::chooseAndUpload()
{
    FileAndFolderDialog dialog(QStringLiteral("Upload to ") + m_remote->displayHost() + QLatin1Char(':') + m_remote->path(),
                               QStringLiteral("Upload"), this);
    dialog.setObjectName(QStringLiteral("remoteUploadChooser"));
    // It opens on the local folder the pane showed before it connected.
    if (m_state && m_state->location().isFolder())
        dialog.setDirectory(m_state->location().folderPath());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    m_remote->upload(dialog.selectedFiles());
    if (m_state)
        m_state->setShowTransfers(true);
}

void RemoteBrowserView::chooseDownloadFolder(const QStringList &names)
{
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Download Here"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    downloadItems(names, dialog.selectedFiles().constFirst());
}

// The view does not close itself; it asks the pane's state to drop the remote. Its own share of
// the model keeps m_remote valid as long as the view exists. The name hides QObject::disconnect()
// within this class.
void RemoteBrowserView::disconnect()
{
    if (m_state)
        m_state->setRemote(nullptr);
}

void RemoteBrowserView::dismissError()
{
    // The banner is not hidden here: redraw() does that once the model reports the error gone.
    m_remote->setError(std::nullopt);
}

// Builds the menu without showing it; an empty list gives the actions for the open folder. The
// actions hold copies of the names and entries, so a listing that is refreshed while the menu is
// open does not change what they act on.
QMenu *RemoteBrowserView::contextMenu(QStringList names, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("remoteContextMenu"));
    names = plainSorted(names);
    if (names.isEmpty()) {
        menu->addAction(QStringLiteral("New Folder"), this, [this] { m_remote->newFolder(); });
        menu->addAction(QStringLiteral("Upload Files\u2026"), this, &RemoteBrowserView::chooseAndUpload);
        menu->addAction(QStringLiteral("Refresh"), this, &RemoteBrowserView::reload);
        menu->addAction(QStringLiteral("Copy Path"), this, [this] { m_remote->copyPaths({}); });
        return menu;
    }
    // Empty for several names and also for one name that is no longer listed. In that last case
    // Open and Preview are left out and the actions that work by name remain.
    const std::optional<RemoteEntry> single = names.size() == 1 ? m_remote->entry(names.first()) : std::nullopt;
    if (single) {
        menu->addAction(QStringLiteral("Open"), this, [this, entry = *single] { openEntry(entry); });
        if (!single->isDirectory)
            menu->addAction(QStringLiteral("Preview"), this, [this, entry = *single] { previewEntry(entry); });
        menu->addSeparator();
    }
    const QString downloads = m_remote->downloadsFolder();
    menu->addAction(QStringLiteral("Download to Downloads"), this, [this, names, downloads] { downloadItems(names, downloads); });
    if (m_state && m_state->location().isFolder()) {
        const QString here = m_state->location().folderPath();
        // Cleaned paths compare equal despite a trailing slash or a doubled one, so a pane already
        // showing the downloads folder does not offer it twice.
        if (QDir::cleanPath(here) != QDir::cleanPath(downloads))
            menu->addAction(QStringLiteral("Download to \u201C") + locationDisplayName(here) + QStringLiteral("\u201D"), this,
                            [this, names, here] { downloadItems(names, here); });
    }
    menu->addAction(QStringLiteral("Download To\u2026"), this, [this, names] { chooseDownloadFolder(names); });
    menu->addSeparator();
    QAction *rename = menu->addAction(QStringLiteral("Rename\u2026"), this, [this, names] { m_remote->rename(names.first()); });
    // The list is not empty at this point, and the action can be triggered only with exactly one
    // name, so taking the first is enough.
    rename->setEnabled(names.size() == 1);
    // Only the label depends on the system, Darwin being the name macOS reports; both labels lead
    // to the same trash() call.
    menu->addAction(m_remote->os() == u"Darwin" ? QStringLiteral("Move to Trash") : QStringLiteral("Delete\u2026"), this,
                    [this, names] { m_remote->trash(names); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Copy Path"), this, [this, names] { m_remote->copyPaths(names); });
    return menu;
}
