#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QUuid>

#include <optional>

class MusicPlayer;

// The player's queue as a list model, one row per entry in list order (not play order), for
// the queue list. Rows follow the queue without a reset where the change allows: the same
// entries only repaint the rows whose mark changed, removed entries are removed rows, added
// ones inserted rows, a reordering a layout change that keeps the rows' identities; only a new
// queue resets. Main thread.
class MusicQueueModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        // bool: the row is the queue's current entry.
        CurrentRole = Qt::UserRole + 1,
        // QString: the entry's file.
        PathRole,
    };

    explicit MusicQueueModel(MusicPlayer &player, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    // Display: the file name without its extension; ToolTip: the file's path.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Rows can be dragged (the queue list moves them through the player).
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

    // The row of the current entry; none without one.
    std::optional<int> currentRow() const { return m_current; }

private:
    void follow();

    QPointer<MusicPlayer> m_player;
    QList<QUuid> m_ids;
    QList<QString> m_paths;
    std::optional<int> m_current;
};
