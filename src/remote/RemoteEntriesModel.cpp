/*
 * Mirrors the visible entries of the remote model as table rows and turns each difference between
 * the two into the matching Qt model signals. Changes flow one way: a sort or a drop is handed to
 * the remote model, its signal comes back, and refresh() compares the fresh entries with the rows
 * held here. Rows are matched by name, so the comparison needs names to be unique within a folder.
 * The row list may change only between the begin and end calls, or views lose track of their
 * selection.
 */
#include "remote/RemoteEntriesModel.h"

#include "core/Formatters.h"
#include "core/IconCache.h"
#include "platform/FileNames.h"
#include "remote/RemoteFolderModel.h"

#include <QMimeData>
#include <QPalette>
#include <QUrl>

// Reads the raw URI list line by line and falls back to Qt's parsed URLs only when no line gave a
// path, so no file is listed by both routes. Null data gives an empty list.
QStringList droppedLocalPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data)
        return paths;
    // The exact bytes of each name, also those that are not UTF-8.
    for (const QByteArray &line : data->data(QStringLiteral("text/uri-list")).split('\n')) {
        // Lines of a URI list end in CR LF; after the split at LF, trimmed() takes off the CR that
        // would otherwise end up in the file name.
        if (const std::optional<QString> path = FileNames::pathOfFileUri(line.trimmed()))
            paths.append(*path);
    }
    if (paths.isEmpty()) {
        for (const QUrl &url : data->urls()) {
            if (url.isLocalFile())
                paths.append(url.toLocalFile());
        }
    }
    return paths;
}

RemoteEntriesModel::RemoteEntriesModel(RemoteFolderModel &remote, QObject *parent)
    : QAbstractTableModel(parent)
    , m_remote(remote)
{
    // Filled without insert signals, since no view can be attached yet. The folder is kept beside
    // the rows so that refresh() can tell a new listing of it from a move elsewhere.
    m_rows = remote.visibleEntries();
    m_folder = remote.path();
    for (auto changed : {&RemoteFolderModel::listingChanged, &RemoteFolderModel::filterChanged,
                         &RemoteFolderModel::sortOrderChanged, &RemoteFolderModel::showHiddenChanged})
        connect(&remote, changed, this, &RemoteEntriesModel::refresh);
}

int RemoteEntriesModel::rowOf(const QString &name) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        if (m_rows.at(row).name == name)
            return row;
    }
    return -1;
}

// Works in a fixed order: remove, append, reorder, update. After the first two steps both lists
// hold the same names, which is what lets the later loops use one row number for both. Rows a, b,
// c, d against fresh d, a, x become a, d, then a, d, x, then d, a, x.
void RemoteEntriesModel::refresh()
{
    const QList<RemoteEntry> &fresh = m_remote.visibleEntries();
    // In another folder an equal name is another file, so selection and current row must not be
    // carried over as a row-by-row update would do.
    if (m_remote.path() != m_folder) {
        beginResetModel();
        m_rows = fresh;
        m_folder = m_remote.path();
        endResetModel();
        return;
    }
    QHash<QString, int> freshRow;
    for (int row = 0; row < fresh.size(); ++row)
        freshRow.insert(fresh.at(row).name, row);

    // Rows that went, in runs from the bottom up.
    for (int row = int(m_rows.size()) - 1; row >= 0;) {
        if (freshRow.contains(m_rows.at(row).name)) {
            --row;
            continue;
        }
        // Widens the run upwards so that neighbours go in one signal. With b and c gone from a, b,
        // c, d, row is 2 and first becomes 1; two rows are removed and the search goes on at row
        // 0. Rows above keep their numbers meanwhile.
        int first = row;
        while (first > 0 && !freshRow.contains(m_rows.at(first - 1).name))
            --first;
        beginRemoveRows({}, first, row);
        m_rows.remove(first, row - first + 1);
        endRemoveRows();
        row = first - 1;
    }
    // Rows that came: appended, then everything put in the fresh order in one move.
    QSet<QString> kept;
    for (const RemoteEntry &entry : std::as_const(m_rows))
        kept.insert(entry.name);
    QList<RemoteEntry> added;
    for (const RemoteEntry &entry : fresh) {
        if (!kept.contains(entry.name))
            added.append(entry);
    }
    if (!added.isEmpty()) {
        // The last row is inclusive: two entries added to three rows are announced as rows 3 to 4.
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + added.size()) - 1);
        m_rows.append(added);
        endInsertRows();
    }
    bool sameOrder = true;
    for (int row = 0; row < m_rows.size() && sameOrder; ++row)
        sameOrder = m_rows.at(row).name == fresh.at(row).name;
    if (!sameOrder) {
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        // Each persistent index is moved to the row its name has in the fresh order. This must
        // happen before m_rows is replaced, because the old row number finds its name only in the
        // old list.
        for (const QModelIndex &index : before)
            after.append(index.isValid() ? createIndex(freshRow.value(m_rows.at(index.row()).name), index.column()) : index);
        m_rows = fresh;
        changePersistentIndexList(before, after);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }
    // Entries whose facts changed.
    for (int row = 0; row < fresh.size(); ++row) {
        // After a reorder the rows are already the fresh ones, so this finds nothing more to
        // report.
        if (!(m_rows.at(row) == fresh.at(row))) {
            m_rows[row] = fresh.at(row);
            Q_EMIT dataChanged(index(row, 0), index(row, columnCount_ - 1));
        }
    }
}

int RemoteEntriesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RemoteEntriesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : columnCount_;
}

QVariant RemoteEntriesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const RemoteEntry &entry = m_rows.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case name: return FileNames::shown(entry.name);
        case modified: return formatDate(entry.modified);
        case size: return entry.isDirectory ? QStringLiteral("--") : byteFormatter().string(entry.size);
        case kind: return entry.kindName();
        }
    }
    if (role == Qt::DecorationRole && index.column() == name)
        return IconCache::shared().placeholderIcon(entry.isDirectory ? entry.name + QLatin1Char('/') : entry.name);
    if (role == Qt::ForegroundRole) {
        QColor color = QPalette().color(index.column() == name ? QPalette::Text : QPalette::PlaceholderText);
        // Hidden names are listed only while hidden items are shown: drawn fainter.
        if (index.column() == name && entry.name.startsWith(QLatin1Char('.')))
            color.setAlphaF(0.55f);
        return color;
    }
    if (role == Qt::ToolTipRole && index.column() == name && entry.isLink)
        return QStringLiteral("A link");
    if (role == Qt::TextAlignmentRole && index.column() == size)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant RemoteEntriesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case name: return QStringLiteral("Name");
    case modified: return QStringLiteral("Date Modified");
    case size: return QStringLiteral("Size");
    case kind: return QStringLiteral("Kind");
    }
    return {};
}

// The invalid index stands for the empty area of the table; it accepts drops too, and they go into
// the folder shown.
Qt::ItemFlags RemoteEntriesModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled | Qt::ItemNeverHasChildren;
}

// Sorts nothing itself: the new order is set on the remote model, whose signal leads to refresh().
// The keys stand in the order of the Column enum and must be changed along with it. Column -1,
// which Qt uses for no sort column, is ignored.
void RemoteEntriesModel::sort(int column, Qt::SortOrder order)
{
    static const RemoteFolderModel::SortKey keys[] = {RemoteFolderModel::SortKey::name,
                                                      RemoteFolderModel::SortKey::modified,
                                                      RemoteFolderModel::SortKey::size, RemoteFolderModel::SortKey::kind};
    if (column < 0 || column >= columnCount_)
        return;
    m_remote.setSortOrder({{keys[column], order == Qt::AscendingOrder}});
}

QStringList RemoteEntriesModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

Qt::DropActions RemoteEntriesModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

// Asked repeatedly during a drag, so it looks only for URLs; whether they are local files is found
// out in dropMimeData.
bool RemoteEntriesModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &) const
{
    return data && data->hasUrls();
}

bool RemoteEntriesModel::dropMimeData(const QMimeData *data, Qt::DropAction, int row, int, const QModelIndex &parent)
{
    const QStringList paths = droppedLocalPaths(data);
    if (paths.isEmpty())
        return false;
    // Left empty, it makes upload() use the folder shown. Qt passes row -1 for a drop right on an
    // item: on the row “docs” in /srv the target is /srv/docs, while on a file's row it stays
    // /srv.
    std::optional<QString> folder;
    // A drop onto a row names it as the parent; between rows there is no folder to go into.
    if (parent.isValid() && row < 0 && parent.row() < m_rows.size() && m_rows.at(parent.row()).isDirectory)
        folder = m_remote.childPath(m_rows.at(parent.row()).name);
    m_remote.upload(paths, folder);
    // The items go by send; nothing local is to be removed after a move drop.
    return false;
}
