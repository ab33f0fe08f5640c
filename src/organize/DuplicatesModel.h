#pragma once

#include "core/DuplicateScan.h"
#include "fileops/FileOps.h"
#include "organize/FileStamp.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>

// One duplicate group as the sheet keeps it: its files (oldest first, as the scan gives
// them) and each file's stamp.
struct StampedGroup
{
    DuplicateGroup files;
    QList<FileStamp> stamps;
};

// Stamps the scan's groups: each file's stamp is read now, a file whose size or date no
// longer match the scan's item leaves its group, and names of one file (hard links) count
// once. Groups left with fewer than two files go. Blocking; call it on the scan's worker.
QList<StampedGroup> stampGroups(const QList<DuplicateGroup> &groups);

// The sheet's rows for a list of groups: one header slot per group, then one per file; and
// which group holds each path. Made where the groups were stamped (a worker), so listing
// ten thousand groups hands them over instead of laying them out on the main thread.
struct DuplicateRows
{
    struct Slot
    {
        int group;
        int file; // -1 for the group's header
    };
    QList<StampedGroup> groups;
    std::vector<Slot> slots;
    QHash<QString, int> groupOf; // path → group

    // Any thread.
    static DuplicateRows of(const QList<StampedGroup> &groups);
};

// The duplicates sheet's list: one header row per group ("3 copies · 12 KB each"), then one
// row per file, in the scan's order; and the marks. Every group keeps at least one unmarked
// file: marking its last unmarked file is refused. Removing files after a trash removes their
// rows (and groups left with one file) in ranges, never resetting the list. Main thread.
class DuplicatesModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        IsHeaderRole = Qt::UserRole + 1,
        PathRole,      // a file row's path
        NameRole,      // a file row's name, for people
        FolderRole,    // the folder holding it, home as "~", for people
        DateRole,      // its modification date as dates are written ("--" when none)
        CanMarkRole,   // whether its mark may change now (the last unmarked file of a group may not be marked)
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setGroups(const QList<StampedGroup> &groups);
    // The same with the rows already laid out (DuplicateRows::of on a worker).
    void setRows(DuplicateRows rows);
    const QList<StampedGroup> &groups() const { return m_groups; }
    const QSet<QString> &marked() const { return m_marked; }

    // Marks or unmarks a file; false when refused (the last unmarked file of its group, or
    // no such file).
    bool setMarked(const QString &path, bool on);
    // In each group every file but the oldest (missing creation dates first, ties in group
    // order); earlier marks go.
    void markAllButOldest();
    void clearMarks();

    // (files − 1) × the first file's size, over all groups.
    qint64 reclaimableBytes() const;
    // "2 groups · 8 KB could be freed", or "No duplicate files found.".
    QString summary() const;
    static QString headerText(const StampedGroup &group);

    // The trash batch for the marks, in group order, and the check the engine makes right
    // before each trash: the file is still as scanned, and its group still has an unchanged
    // copy that stays.
    QList<FileOp> trashOperations() const;
    FileOps::BatchRules trashRules() const;
    // Takes the outcome of that batch: the files it moved leave their groups and the marks.
    void removeFiles(const QSet<QString> &paths);

Q_SIGNALS:
    void marksChanged();

private:
    using Slot = DuplicateRows::Slot;
    void rebuildSlots();
    int unmarkedCount(int group) const;

    QList<StampedGroup> m_groups;
    std::vector<Slot> m_slots;
    QHash<QString, int> m_groupOf; // path → group
    QSet<QString> m_marked;
};
