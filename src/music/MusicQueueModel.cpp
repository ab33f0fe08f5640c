/*
 * Presents the player's queue as list rows with a title, a tool tip, a path and a mark on the
 * current one. The model holds its own copy of the ids, paths and current row, because views must
 * hear of a change around the moment the rows change, and the queue has already changed when
 * queueChanged arrives. The handler compares copy and queue, then brings the copy up to date
 * inside the matching announcement. data reads only the copy.
 */
#include "music/MusicQueueModel.h"

#include "music/MusicPlayer.h"
#include "widgets/PlainToolTip.h"

#include <QHash>
#include <QSet>

MusicQueueModel::MusicQueueModel(MusicPlayer &player, QObject *parent)
    : QAbstractListModel(parent)
    , m_player(&player)
{
    connect(&player, &MusicPlayer::queueChanged, this, &MusicQueueModel::follow);
    // The first copy needs no row signals, since no view can be attached during construction.
    for (const MusicQueueEntry &entry : player.queue().entries) {
        m_ids.append(entry.id);
        m_paths.append(entry.path);
    }
    m_current = player.queue().index ? std::optional<int>(int(*player.queue().index)) : std::nullopt;
}

int MusicQueueModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant MusicQueueModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_ids.size())
        return {};
    const QString &path = m_paths.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return trackTitleFromPath(path);
    case Qt::ToolTipRole: return plainToolTip(path);
    case PathRole: return path;
    // An empty optional equals no row, so without a current entry nothing is marked.
    case CurrentRole: return m_current == index.row();
    default: return {};
    }
}

Qt::ItemFlags MusicQueueModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    if (index.isValid())
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QHash<int, QByteArray> MusicQueueModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(CurrentRole, "current");
    names.insert(PathRole, "path");
    return names;
}

// Compares ids to tell apart an unchanged list, rows only removed, rows only added and the same
// rows reordered. Anything else, such as a replaced queue with new ids, becomes a reset.
void MusicQueueModel::follow()
{
    if (!m_player)
        return;
    const MusicQueue &queue = m_player->queue();
    QList<QUuid> ids;
    QList<QString> paths;
    ids.reserve(queue.entries.size());
    paths.reserve(queue.entries.size());
    for (const MusicQueueEntry &entry : queue.entries) {
        ids.append(entry.id);
        paths.append(entry.path);
    }
    const std::optional<int> current = queue.index ? std::optional<int>(int(*queue.index)) : std::nullopt;
    const std::optional<int> oldCurrent = m_current;

    const auto markChanged = [this](std::optional<int> a, std::optional<int> b) {
        for (const std::optional<int> &row : {a, b}) {
            // After a removal the old current row may lie beyond the end of the list.
            if (row && *row < m_ids.size())
                Q_EMIT dataChanged(index(*row), index(*row), {CurrentRole});
        }
    };

    if (ids == m_ids) {
        m_current = current;
        if (oldCurrent != current)
            markChanged(oldCurrent, current);
        return;
    }

    const QSet<QUuid> oldSet(m_ids.begin(), m_ids.end());
    const QSet<QUuid> newSet(ids.begin(), ids.end());
    // True if `part` results from leaving ids out of `whole` without reordering: A C passes
    // against A B C, C A does not.
    const auto isSubsequence = [](const QList<QUuid> &part, const QList<QUuid> &whole) {
        qsizetype at = 0;
        for (const QUuid &id : whole) {
            if (at < part.size() && part.at(at) == id)
                ++at;
        }
        return at == part.size();
    };

    if (ids.size() < m_ids.size() && isSubsequence(ids, m_ids)) {
        // Rows went away: remove each run of them, from the bottom up.
        for (qsizetype row = m_ids.size() - 1; row >= 0;) {
            if (newSet.contains(m_ids.at(row))) {
                --row;
                continue;
            }
            // Working upwards keeps the row numbers still to be visited valid. When A B C D E
            // shrinks to A D, row 4 goes first, then rows 1 to 2 as one run.
            qsizetype first = row;
            while (first > 0 && !newSet.contains(m_ids.at(first - 1)))
                --first;
            beginRemoveRows({}, int(first), int(row));
            m_ids.remove(first, row - first + 1);
            m_paths.remove(first, row - first + 1);
            endRemoveRows();
            row = first - 1;
        }
    } else if (ids.size() > m_ids.size() && isSubsequence(m_ids, ids)) {
        // Rows came in: insert each run of them, from the top down.
        for (qsizetype row = 0; row < ids.size();) {
            if (row < m_ids.size() && m_ids.at(row) == ids.at(row)) {
                ++row;
                continue;
            }
            // Everything above `row` already matches the target, so a row number in `ids` is also
            // the place to insert at. From A D to A B C D, rows 1 to 2 come in together.
            qsizetype last = row;
            while (last + 1 < ids.size() && !oldSet.contains(ids.at(last + 1)))
                ++last;
            beginInsertRows({}, int(row), int(last));
            // The blank places are filled before endInsertRows, after which views may read them.
            m_ids.insert(row, last - row + 1, QUuid());
            m_paths.insert(row, last - row + 1, QString());
            for (qsizetype i = row; i <= last; ++i) {
                m_ids[i] = ids.at(i);
                m_paths[i] = paths.at(i);
            }
            endInsertRows();
            row = last + 1;
        }
    } else if (newSet == oldSet && ids.size() == m_ids.size()) {
        // The same entries in another order: the views keep each row's identity.
        Q_EMIT layoutAboutToBeChanged();
        QHash<QUuid, int> newRow;
        for (int i = 0; i < ids.size(); ++i)
            newRow.insert(ids.at(i), i);
        // Worked out while m_ids still has the old order, which turns an old row into its id;
        // newRow then gives the row where that entry ends up.
        const QModelIndexList persistent = persistentIndexList();
        QModelIndexList moved;
        for (const QModelIndex &old : persistent)
            moved.append(index(newRow.value(m_ids.at(old.row()))));
        m_ids = ids;
        m_paths = paths;
        changePersistentIndexList(persistent, moved);
        Q_EMIT layoutChanged();
    } else {
        beginResetModel();
        m_ids = ids;
        m_paths = paths;
        // Set within the reset, after which views read everything anew, so the mark needs no
        // dataChanged.
        m_current = current;
        endResetModel();
        return;
    }
    m_ids = ids;
    m_paths = paths;
    m_current = current;
    // Comes last because a view may call data as soon as the signal arrives and must find the new
    // current row.
    markChanged(oldCurrent, current);
}
