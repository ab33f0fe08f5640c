/*
 * Turns a plan into the sections, rows, counts and switches of a review list, and back into a plan
 * in display order. The free functions work on plain data: they sort items into keyed sections,
 * word the texts and flip `enabled` flags. PlanReviewModel keeps its own copy of the plan, has
 * layOut compute sections and rows on a worker, and takes the result over in arrive. That layout
 * then stays fixed, since sections, count line and blocked count never depend on `enabled`. Later
 * switches only change flags and end in switched, which recounts and signals.
 */
#include "assistant/PlanReview.h"

#include "core/FutureResult.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"

#include <QHash>
#include <QtConcurrentRun>

#include <numeric>

#include <algorithm>

namespace PlanReview {

namespace {

struct GroupKey
{
    QString id;
    QString title;
    QString icon;
};

// Picks the section for an operation. Of the leading digits only '9' affects sorting, in
// groupPrecedes; the others order nothing.
GroupKey keyOf(const FileOp &op, const QString &home)
{
    switch (op.kind) {
    case FileOp::Kind::createFolder:
    case FileOp::Kind::createFile:
        return {QStringLiteral("0new"), QStringLiteral("New folders"), QStringLiteral("folder-new")};
    case FileOp::Kind::rename:
        return {QStringLiteral("1rename"), QStringLiteral("Renames"), QStringLiteral("velto-rename")};
    case FileOp::Kind::move:
    case FileOp::Kind::copy: {
        // Moves and copies into one folder share a section, because the kind is not part of the
        // key. The key uses the folder before FileNames::shown is applied, so two folders whose
        // titles look alike still get separate sections.
        const QString folder = standardizedPath(op.toFolder);
        return {QStringLiteral("2to") + folder, QStringLiteral("Into ") + FileNames::shown(homeShown(folder, home)),
                QStringLiteral("velto-move")};
    }
    case FileOp::Kind::setTags:
    case FileOp::Kind::addTags: return {QStringLiteral("3tags"), QStringLiteral("Tags"), QStringLiteral("velto-tag")};
    case FileOp::Kind::trash: return {QStringLiteral("9trash"), QStringLiteral("Move to Trash"), QStringLiteral("edit-delete")};
    }
    return {};
}

// The word an item is counted by in the count line; none for what the line leaves out.
QString countWord(FileOp::Kind kind)
{
    switch (kind) {
    case FileOp::Kind::createFolder: return QStringLiteral("new folder");
    case FileOp::Kind::rename: return QStringLiteral("rename");
    case FileOp::Kind::move: return QStringLiteral("move");
    case FileOp::Kind::copy: return QStringLiteral("copy");
    case FileOp::Kind::trash: return QStringLiteral("to Trash");
    case FileOp::Kind::setTags:
    case FileOp::Kind::addTags: return QStringLiteral("tag change");
    case FileOp::Kind::createFile: return QStringLiteral("new file");
    }
    return {};
}

// An item with an issue stays out of the count even if its `enabled` flag is set.
bool applicable(const PlanItem &item)
{
    return item.enabled && !item.issue;
}

} // namespace

bool groupPrecedes(const QString &a, qsizetype aSeen, const QString &b, qsizetype bSeen)
{
    const bool aLast = a.startsWith(QLatin1Char('9'));
    const bool bLast = b.startsWith(QLatin1Char('9'));
    // When just one of the two is the Trash section, `a` comes first exactly if `b` is that one.
    // Destination keys begin with "2to", so a folder named "9lives" is not mistaken for Trash.
    if (aLast != bLast)
        return bLast;
    return aSeen < bSeen;
}

QList<PlanGroup> groups(const Plan &plan, const QString &home)
{
    QList<PlanGroup> found;
    QHash<QString, qsizetype> byKey;
    for (qsizetype i = 0; i < plan.items.size(); ++i) {
        const GroupKey key = keyOf(plan.items[i].op, home);
        auto it = byKey.constFind(key.id);
        if (it == byKey.constEnd()) {
            // The new section's position equals the size before the append, so the insert has to
            // come first.
            it = byKey.insert(key.id, found.size());
            found.append({key.id, key.title, key.icon, {}});
        }
        found[*it].indices.append(i);
    }
    // `found` is in first-seen order, so a stable sort by the rule keeps it otherwise.
    QList<qsizetype> order(found.size());
    // Sorting positions instead of sections gives the comparator the first-seen index it needs.
    // With sections first seen as Trash, Renames, Tags, `order` goes from 0, 1, 2 to 1, 2, 0.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&found](qsizetype a, qsizetype b) {
        return groupPrecedes(found[a].id, a, found[b].id, b);
    });
    QList<PlanGroup> sorted;
    sorted.reserve(found.size());
    // Sections are moved out only after the sort, because the comparator reads their ids from
    // `found`.
    for (const qsizetype i : order)
        sorted.append(std::move(found[i]));
    return sorted;
}

QString homeShown(const QString &path, const QString &home)
{
    return Paths::abbreviatedWithTilde(path, home);
}

// Only 1 takes the singular, so 0 gives "0 renames". "copy" has its own plural and "to Trash" has
// none.
QString countPhrase(qsizetype count, const QString &word)
{
    QString shown = word;
    if (count != 1) {
        if (word == QLatin1String("copy"))
            shown = QStringLiteral("copies");
        else if (word != QLatin1String("to Trash"))
            shown += QLatin1Char('s');
    }
    return QString::number(count) + QLatin1Char(' ') + shown;
}

QString countSummary(const Plan &plan)
{
    QHash<QString, qsizetype> counts;
    for (const PlanItem &item : plan.items) {
        if (!item.issue)
            ++counts[countWord(item.op.kind)];
    }
    QStringList phrases;
    // This list fixes the order of the phrases and has to spell each word exactly as countWord
    // does; a kind whose word is missing here would silently drop out of the line.
    for (const char *word : {"move", "rename", "copy", "new folder", "new file", "tag change", "to Trash"}) {
        const qsizetype count = counts.value(QLatin1String(word));
        if (count > 0)
            phrases.append(countPhrase(count, QLatin1String(word)));
    }
    return phrases.join(QStringLiteral(" \u00B7 "));
}

qsizetype blockedCount(const Plan &plan)
{
    return std::count_if(plan.items.begin(), plan.items.end(), [](const PlanItem &item) { return item.issue.has_value(); });
}

// The texts before rowTexts makes them fit for display. For the two create kinds `op.path` is read
// as the folder that receives `op.name`; for the others it is the item itself.
static PlanRowTexts exactRowTexts(const FileOp &op, const QString &home)
{
    switch (op.kind) {
    case FileOp::Kind::createFolder:
    case FileOp::Kind::createFile:
        return {op.name, QStringLiteral("in ") + homeShown(standardizedPath(op.path), home)};
    case FileOp::Kind::rename: return {itemName(op.path), op.name};
    case FileOp::Kind::move:
    case FileOp::Kind::copy: return {itemName(op.path), itemName(standardizedPath(op.toFolder)) + QLatin1Char('/')};
    case FileOp::Kind::trash: return {homeShown(op.path, home), std::nullopt};
    case FileOp::Kind::setTags:
    case FileOp::Kind::addTags: return {itemName(op.path), op.tags.join(QStringLiteral(", "))};
    }
    return {};
}

PlanRowTexts rowTexts(const FileOp &op, const QString &home)
{
    // Names as people must see them: a control or format character shows, never acts.
    PlanRowTexts texts = exactRowTexts(op, home);
    texts.primary = FileNames::shown(texts.primary);
    if (texts.secondary)
        texts.secondary = FileNames::shown(*texts.secondary);
    return texts;
}

bool groupOn(const Plan &plan, const PlanGroup &group)
{
    return std::any_of(group.indices.begin(), group.indices.end(),
                       [&plan](qsizetype i) { return plan.items[i].enabled; });
}

void setGroup(Plan &plan, const PlanGroup &group, bool on)
{
    for (const qsizetype i : group.indices) {
        if (!plan.items[i].issue)
            plan.items[i].enabled = on;
    }
}

void selectAll(Plan &plan)
{
    for (PlanItem &item : plan.items) {
        if (!item.issue)
            item.enabled = true;
    }
}

void selectNone(Plan &plan)
{
    for (PlanItem &item : plan.items)
        item.enabled = false;
}

qsizetype applicableCount(const Plan &plan)
{
    return std::count_if(plan.items.begin(), plan.items.end(), applicable);
}

Plan inShownOrder(const Plan &plan, const QList<PlanGroup> &groups)
{
    Plan shown{plan.id, plan.summary, {}};
    shown.items.reserve(plan.items.size());
    for (const PlanGroup &group : groups) {
        // Items are copied with their flags, and none is dropped for being switched off or
        // blocked.
        for (const qsizetype i : group.indices)
            shown.items.append(plan.items[i]);
    }
    return shown;
}

QString applyTitle(qsizetype count, bool applying)
{
    if (applying)
        return QStringLiteral("Applying\u2026");
    return QStringLiteral("Apply %1 Change%2").arg(count).arg(count == 1 ? "" : "s");
}

} // namespace PlanReview

PlanReviewModel::PlanReviewModel(const Plan &plan, const QString &home, QObject *parent)
    : QAbstractListModel(parent)
    , m_plan(plan)
    , m_home(home)
    , m_applicable(PlanReview::applicableCount(plan))
{
    // The lambda captures copies, so the worker never reads m_plan, which switches may change on
    // the main thread meanwhile. layOut is static and so cannot reach the members either.
    onFutureResult(this, QtConcurrent::run([plan, home] { return layOut(plan, home); }),
                   [this](const Layout &layout) { arrive(layout); });
}

// Flattens the sections into rows, each header followed by its items. Sections of 2 and 3 items
// give 7 rows, with headerRows holding 0 and 3.
PlanReviewModel::Layout PlanReviewModel::layOut(const Plan &plan, const QString &home)
{
    Layout layout;
    layout.groups = PlanReview::groups(plan, home);
    layout.rows.reserve(plan.items.size() + layout.groups.size());
    for (int g = 0; g < layout.groups.size(); ++g) {
        layout.headerRows.append(int(layout.rows.size()));
        layout.rows.append({g, -1});
        for (const qsizetype i : layout.groups[g].indices)
            layout.rows.append({g, i});
    }
    layout.countSummary = PlanReview::countSummary(plan);
    layout.blocked = PlanReview::blockedCount(plan);
    return layout;
}

void PlanReviewModel::arrive(const Layout &layout)
{
    // beginInsertRows needs a last row that is not before the first, so an empty plan skips the
    // pair. For 7 rows it announces 0 to 6. The members change between begin and end, so views see
    // the new rows only once they are complete.
    if (!layout.rows.isEmpty())
        beginInsertRows({}, 0, int(layout.rows.size()) - 1);
    m_groups = layout.groups;
    m_rows = layout.rows;
    m_headerRows = layout.headerRows;
    m_countSummary = layout.countSummary;
    m_blocked = layout.blocked;
    m_ready = true;
    if (!layout.rows.isEmpty())
        endInsertRows();
    // Sent for an empty plan too; otherwise a listener would wait forever.
    Q_EMIT ready();
}

int PlanReviewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PlanReviewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    const PlanGroup &group = m_groups[row.group];
    if (role == IsHeaderRole)
        return row.item < 0;
    if (role == GroupIdRole)
        return group.id;
    if (row.item < 0) {
        switch (role) {
        case Qt::DisplayRole: return group.title;
        // Worked out from the items at each read, so a header stores no check state that could
        // fall out of step.
        case Qt::CheckStateRole: return PlanReview::groupOn(m_plan, group) ? Qt::Checked : Qt::Unchecked;
        case IconRole: return group.icon;
        case ItemCountRole: return qlonglong(group.indices.size());
        default: return {};
        }
    }
    const PlanItem &item = m_plan.items[row.item];
    switch (role) {
    case Qt::DisplayRole: return PlanReview::rowTexts(item.op, m_home).primary;
    case SecondaryRole: {
        const std::optional<QString> secondary = PlanReview::rowTexts(item.op, m_home).secondary;
        return secondary ? QVariant(*secondary) : QVariant();
    }
    case Qt::CheckStateRole: return item.enabled ? Qt::Checked : Qt::Unchecked;
    case IssueRole: return item.issue ? QVariant(*item.issue) : QVariant();
    case VerbRole: return item.op.label();
    case OpKindRole: return int(item.op.kind);
    default: return {};
    }
}

// A blocked row lacks the enabled and checkable flags, which also makes PlanRowDelegate ignore
// clicks and keys on it.
Qt::ItemFlags PlanReviewModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return Qt::NoItemFlags;
    const Row &row = m_rows[index.row()];
    if (row.item >= 0 && m_plan.items[row.item].issue)
        return Qt::ItemIsSelectable; // blocked: its checkbox is off limits
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

bool PlanReviewModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= m_rows.size())
        return false;
    // Anything but Checked means off, Qt::PartiallyChecked included.
    const bool on = value.toInt() == Qt::Checked;
    const Row &row = m_rows[index.row()];
    const PlanGroup &group = m_groups[row.group];
    const int header = m_headerRows[row.group];
    if (row.item < 0) {
        PlanReview::setGroup(m_plan, group, on);
        // A header at row 3 with 3 items reports rows 3 to 6: itself and its whole section.
        switched(header, header + int(group.indices.size()));
        return true;
    }
    PlanItem &item = m_plan.items[row.item];
    if (item.issue)
        return false;
    item.enabled = on;
    // The header's check state depends on its items, so the range starts there: item row 5 under
    // header row 3 reports 3 to 5.
    switched(header, index.row());
    return true;
}

void PlanReviewModel::selectAll()
{
    PlanReview::selectAll(m_plan);
    if (!m_rows.isEmpty())
        switched(0, int(m_rows.size()) - 1);
}

void PlanReviewModel::selectNone()
{
    PlanReview::selectNone(m_plan);
    if (!m_rows.isEmpty())
        switched(0, int(m_rows.size()) - 1);
}

void PlanReviewModel::switched(int firstRow, int lastRow)
{
    // The recount comes first, because slots on either signal may read applicableCount.
    m_applicable = PlanReview::applicableCount(m_plan);
    Q_EMIT dataChanged(index(firstRow), index(lastRow), {Qt::CheckStateRole});
    Q_EMIT switchesChanged();
}
