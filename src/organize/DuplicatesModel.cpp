/*
 * Turns groups of identical files into a flat list that can be shown, marked and trashed. Groups
 * are stamped and laid out as slots, and the model answers for a row by going from its slot to the
 * group and file. Marks are kept as paths, apart from the rows, so they survive when groups are
 * renumbered. m_groups, m_slots and m_groupOf describe one layout and have to stay in step. For a
 * trash, trashOperations and trashRules read the marks, and removeFiles then takes out what was
 * moved.
 */
#include "organize/DuplicatesModel.h"

#include "core/Formatters.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "widgets/PlainToolTip.h"

#include <QSet>

#include <sys/stat.h>

QList<StampedGroup> stampGroups(const QList<DuplicateGroup> &groups)
{
    QList<StampedGroup> stamped;
    stamped.reserve(groups.size());
    for (const DuplicateGroup &group : groups) {
        StampedGroup kept;
        // Device and inode together identify a file, since inode numbers repeat across devices.
        // The set starts afresh for each group.
        QSet<std::pair<dev_t, ino_t>> inodes;
        for (qsizetype i = 0; i < group.size(); ++i) {
            const FileItem item = group.at(i);
            const std::optional<FileStamp> stamp = fileStamp(item.path());
            // A size or date the item lacks is not compared. The stamp's nanoseconds are cut to
            // milliseconds first, the item's precision: 5'123'456 ns becomes 5 ms. A file that
            // yields no stamp is dropped here too.
            if (!stamp || (item.size && *item.size != stamp->size)
                || (item.modified && item.modified->toMSecsSinceEpoch() != stamp->modifiedNs / 1'000'000))
                continue; // changed since it was read
            if (inodes.contains({stamp->device, stamp->inode}))
                continue; // another name of a file already in the group
            inodes.insert({stamp->device, stamp->inode});
            // Files and stamps are appended as a pair, so index i means the same file in both
            // lists; trashRules and removeFiles rely on that.
            kept.files.append(group, i);
            kept.stamps.append(*stamp);
        }
        if (kept.files.size() >= 2)
            stamped.append(kept);
    }
    return stamped;
}

int DuplicatesModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: only the invisible root has rows, so a valid parent reports none.
    return parent.isValid() ? 0 : int(m_slots.size());
}

QString DuplicatesModel::headerText(const StampedGroup &group)
{
    // The copies are identical, so the first file's size stands for each of them.
    const qint64 size = group.files.isEmpty() ? 0 : group.files.fileSize(0);
    return QStringLiteral("%1 copies \u00B7 %2 each").arg(group.files.size()).arg(byteFormatter().string(size));
}

QVariant DuplicatesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_slots.size())
        return {};
    const Slot slot = m_slots[size_t(index.row())];
    const StampedGroup &group = m_groups.at(slot.group);
    // A header answers just these two roles. Its empty PathRole is what makes setData refuse it.
    if (slot.file < 0) {
        switch (role) {
        case IsHeaderRole: return true;
        case Qt::DisplayRole: return headerText(group);
        default: return {};
        }
    }
    const FileItem &item = group.files.at(slot.file);
    switch (role) {
    case IsHeaderRole: return false;
    case PathRole: return item.path();
    case Qt::DisplayRole:
    case NameRole: return FileNames::shown(item.name);
    case FolderRole: return FileNames::shown(Paths::abbreviatedWithTilde(parentFolder(item.path())));
    case DateRole: return formatDate(item.modified);
    case Qt::ToolTipRole: return plainToolTip(FileNames::shown(item.path()));
    case Qt::CheckStateRole: return m_marked.contains(item.path()) ? Qt::Checked : Qt::Unchecked;
    // A marked file may always be unmarked; an unmarked one needs a second unmarked file beside
    // it. With three copies and two marked, unmarkedCount is 1, so the third answers false.
    case CanMarkRole: return m_marked.contains(item.path()) || unmarkedCount(slot.group) > 1;
    default: return {};
    }
}

Qt::ItemFlags DuplicatesModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || size_t(index.row()) >= m_slots.size())
        return Qt::NoItemFlags;
    if (m_slots[size_t(index.row())].file < 0)
        return Qt::ItemIsEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The item delegate toggles a check box only when this flag is set, so the last unmarked copy
    // does not react to a click.
    if (index.data(CanMarkRole).toBool())
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool DuplicatesModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid())
        return false;
    const QString path = index.data(PathRole).toString();
    // Any value other than Qt::Checked unmarks. The result is true as well when the file already
    // had the wanted state.
    return !path.isEmpty() && setMarked(path, value.toInt() == Qt::Checked);
}

int DuplicatesModel::unmarkedCount(int group) const
{
    int count = 0;
    const DuplicateGroup &files = m_groups.at(group).files;
    for (qsizetype i = 0; i < files.size(); ++i)
        count += m_marked.contains(files.path(i)) ? 0 : 1;
    return count;
}

// Lays out each header directly before its files, so a group's rows are contiguous, which
// setMarked depends on. Groups of 3 and 2 files give 7 slots: {0,-1} {0,0} {0,1} {0,2} {1,-1}
// {1,0} {1,1}, with 5 paths in groupOf.
DuplicateRows DuplicateRows::of(const QList<StampedGroup> &groups)
{
    DuplicateRows rows;
    rows.groups = groups;
    qsizetype files = 0;
    for (const StampedGroup &group : groups)
        files += group.files.size();
    rows.slots.reserve(size_t(groups.size() + files));
    rows.groupOf.reserve(files);
    for (int g = 0; g < groups.size(); ++g) {
        rows.slots.push_back({g, -1});
        for (int f = 0; f < groups.at(g).files.size(); ++f) {
            rows.slots.push_back({g, f});
            rows.groupOf.insert(groups.at(g).files.path(f), g);
        }
    }
    return rows;
}

// Derives the slots and the path lookup again from m_groups, which must be up to date by then. It
// announces nothing to views, so the row count has to come out the same as before the call.
void DuplicatesModel::rebuildSlots()
{
    DuplicateRows rows = DuplicateRows::of(m_groups);
    m_slots = std::move(rows.slots);
    m_groupOf = std::move(rows.groupOf);
}

void DuplicatesModel::setGroups(const QList<StampedGroup> &groups)
{
    setRows(DuplicateRows::of(groups));
}

void DuplicatesModel::setRows(DuplicateRows rows)
{
    // A row range needs last >= first, and an empty list would give 0 to -1, so both halves are
    // skipped when they have no rows. The members change between the begin and end calls, so
    // rowCount agrees with what views have been told.
    if (!m_slots.empty()) {
        beginRemoveRows({}, 0, int(m_slots.size()) - 1);
        m_groups.clear();
        m_slots.clear();
        m_groupOf.clear();
        endRemoveRows();
    }
    // Marks belong to the old list and never carry over, even to a path that is listed again.
    m_marked.clear();
    if (!rows.slots.empty()) {
        beginInsertRows({}, 0, int(rows.slots.size()) - 1);
        m_groups = std::move(rows.groups);
        m_slots = std::move(rows.slots);
        m_groupOf = std::move(rows.groupOf);
        endInsertRows();
    }
    Q_EMIT marksChanged();
}

bool DuplicatesModel::setMarked(const QString &path, bool on)
{
    const auto found = m_groupOf.constFind(path);
    if (found == m_groupOf.constEnd())
        return false;
    if (on == m_marked.contains(path))
        return true;
    // Only marking can be refused. The count still includes this file, so 1 means that it is the
    // last unmarked one.
    if (on && unmarkedCount(*found) <= 1)
        return false; // one copy always stays
    if (on)
        m_marked.insert(path);
    else
        m_marked.remove(path);
    // The group's rows: the mark, and whether its other files may still be marked.
    int first = -1, last = -1;
    // A group's rows are adjacent, so the search ends at the first row past them. With groups of 3
    // and 2 files, a mark in the second gives first = 4 and last = 6, header included.
    for (int row = 0; row < int(m_slots.size()); ++row) {
        if (m_slots[size_t(row)].group == *found) {
            if (first < 0)
                first = row;
            last = row;
        } else if (first >= 0) {
            break;
        }
    }
    Q_EMIT dataChanged(index(first), index(last));
    Q_EMIT marksChanged();
    return true;
}

void DuplicatesModel::markAllButOldest()
{
    QSet<QString> marked;
    for (const StampedGroup &group : std::as_const(m_groups)) {
        // The sort works on a copy: m_groups keeps its order, which the slots and stamps index
        // into.
        DuplicateGroup sorted = group.files;
        sorted.sortByCreated();
        // Starting at 1 leaves the first sorted file unmarked. This keeps one copy per group
        // without going through setMarked.
        for (qsizetype i = 1; i < sorted.size(); ++i)
            marked.insert(sorted.path(i));
    }
    m_marked = marked;
    if (!m_slots.empty())
        Q_EMIT dataChanged(index(0), index(int(m_slots.size()) - 1));
    Q_EMIT marksChanged();
}

void DuplicatesModel::clearMarks()
{
    m_marked.clear();
    if (!m_slots.empty())
        Q_EMIT dataChanged(index(0), index(int(m_slots.size()) - 1));
    Q_EMIT marksChanged();
}

qint64 DuplicatesModel::reclaimableBytes() const
{
    qint64 total = 0;
    // Three copies of 4096 bytes count as 2 × 4096 = 8192. The marks play no part, so the figure
    // is what the list could free, not what a trash would free now.
    for (const StampedGroup &group : m_groups)
        total += qint64(group.files.size() - 1) * group.files.fileSize(0);
    return total;
}

QString DuplicatesModel::summary() const
{
    if (m_groups.isEmpty())
        return QStringLiteral("No duplicate files found.");
    return formatCounted(m_groups.size(), QStringLiteral("group"), QStringLiteral("groups")) + QStringLiteral(" \u00B7 ")
           + byteFormatter().string(reclaimableBytes()) + QStringLiteral(" could be freed");
}

QList<FileOp> DuplicatesModel::trashOperations() const
{
    QList<FileOp> ops;
    for (const StampedGroup &group : m_groups) {
        QList<FileOp> trashes;
        for (qsizetype i = 0; i < group.files.size(); ++i) {
            const QString path = group.files.path(i);
            if (m_marked.contains(path))
                trashes.append(FileOp::trash(path));
        }
        // Never every copy of a group, whatever the marks say.
        if (trashes.size() == group.files.size())
            trashes.removeFirst();
        ops += trashes;
    }
    return ops;
}

// Copies the stamps and the marks as they are now into facts, which the returned check shares
// ownership of. Marks changed later, or the model going away, do not affect a batch that is under
// way.
FileOps::BatchRules DuplicatesModel::trashRules() const
{
    // Plain values for the batch's worker: each file's stamp, and the copies each group keeps.
    struct Facts
    {
        QHash<QString, FileStamp> stamps;
        QHash<QString, QList<std::pair<QString, FileStamp>>> keepers; // path → its group's kept copies
    };
    auto facts = std::make_shared<Facts>();
    for (const StampedGroup &group : m_groups) {
        QList<std::pair<QString, FileStamp>> kept;
        for (qsizetype i = 0; i < group.files.size(); ++i) {
            const QString path = group.files.path(i);
            facts->stamps.insert(path, group.stamps.at(i));
            if (!m_marked.contains(path))
                kept.append({path, group.stamps.at(i)});
        }
        // With every file marked, the first one is named as keeper, to match trashOperations.
        if (kept.isEmpty() && !group.files.isEmpty())
            kept.append({group.files.path(0), group.stamps.first()});
        for (qsizetype i = 0; i < group.files.size(); ++i)
            facts->keepers.insert(group.files.path(i), kept);
    }
    FileOps::BatchRules rules;
    rules.check = [facts](const FileOp &op) -> std::optional<FileOpError> {
        if (op.kind != FileOp::Kind::trash)
            return std::nullopt;
        const QString name = QStringLiteral("\u201C") + FileNames::shown(itemName(op.path)) + QStringLiteral("\u201D");
        const auto stamp = facts->stamps.constFind(op.path);
        // fileStamp is read again at this moment. A file that has vanished gives no value, which
        // also compares unequal to the stored stamp.
        if (stamp == facts->stamps.constEnd() || fileStamp(op.path) != *stamp)
            return FileOpError{name + QStringLiteral(" changed after the scan, so it was left alone")};
        const QList<std::pair<QString, FileStamp>> keepers = facts->keepers.value(op.path);
        // One intact keeper is enough, and a file never counts as its own keeper. If A is kept and
        // B and C are marked, a change to A makes both B and C refuse.
        const bool copyStays = std::any_of(keepers.begin(), keepers.end(), [&](const std::pair<QString, FileStamp> &keeper) {
            return keeper.first != op.path && fileStamp(keeper.first) == keeper.second;
        });
        if (!copyStays)
            return FileOpError{name + QStringLiteral(" was kept: no unchanged copy of it would be left")};
        return std::nullopt;
    };
    return rules;
}

void DuplicatesModel::removeFiles(const QSet<QString> &paths)
{
    if (paths.isEmpty())
        return;
    // Rows that go, last first, in ranges: the files moved, and whole groups left with one file.
    std::vector<int> left(size_t(m_groups.size()), 0);
    for (int g = 0; g < m_groups.size(); ++g) {
        const DuplicateGroup &files = m_groups.at(g).files;
        for (qsizetype i = 0; i < files.size(); ++i)
            left[size_t(g)] += paths.contains(files.path(i)) ? 0 : 1;
    }
    // One pass over the rows: a pass per group would be quadratic over ten thousand groups.
    std::vector<bool> goes(m_slots.size(), false);
    for (size_t row = 0; row < m_slots.size(); ++row) {
        const Slot slot = m_slots[row];
        // The first test takes the header and the survivor of a group left with one file; the
        // second takes single files out of groups that stay.
        goes[row] = left[size_t(slot.group)] < 2
                    || (slot.file >= 0 && paths.contains(m_groups.at(slot.group).files.path(slot.file)));
    }
    // Apply the removals range by range, keeping the model's rows and slots in step.
    QList<StampedGroup> after;
    for (int g = 0; g < m_groups.size(); ++g) {
        StampedGroup kept;
        const StampedGroup &group = m_groups.at(g);
        for (qsizetype i = 0; i < group.files.size(); ++i) {
            if (!paths.contains(group.files.path(i))) {
                kept.files.append(group.files, i);
                kept.stamps.append(group.stamps.at(i));
            }
        }
        if (kept.files.size() >= 2)
            after.append(kept);
    }
    // Going from the end keeps the row numbers of earlier ranges valid. With groups of 3 and 2
    // files, moving row 2 and row 5 leaves counts of 2 and 1, so rows 4 to 6 go first and then row
    // 2.
    for (size_t end = goes.size(); end > 0;) {
        if (!goes[end - 1]) {
            --end;
            continue;
        }
        size_t begin = end - 1;
        while (begin > 0 && goes[begin - 1])
            --begin;
        // The range is half-open here and in erase, but beginRemoveRows wants the last row itself,
        // hence end - 1. m_groups is still the old list, so slots read by views during these calls
        // resolve correctly.
        beginRemoveRows({}, int(begin), int(end - 1));
        m_slots.erase(m_slots.begin() + qsizetype(begin), m_slots.begin() + qsizetype(end));
        endRemoveRows();
        end = begin;
    }
    // The slots that stay now point into the new groups.
    m_groups = after;
    for (const QString &path : paths)
        m_marked.remove(path);
    const size_t remaining = m_slots.size();
    // Dropped groups shift the numbers of later ones, so slots and lookup are derived again. The
    // assertion holds because both passes keep exactly the groups with two or more files left.
    rebuildSlots();
    Q_ASSERT(m_slots.size() == remaining);
    Q_UNUSED(remaining);
    if (!m_slots.empty())
        Q_EMIT dataChanged(index(0), index(int(m_slots.size()) - 1));
    Q_EMIT marksChanged();
}
