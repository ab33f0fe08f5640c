/*
 * Turns the rows of a folder comparison into copy pairs and into the questions asked before a copy
 * starts, without copying anything itself. copyRows handles chosen rows in one direction and
 * syncNewer handles rows both ways; both build pairs through rowPair, which records what the
 * comparison saw on disk. Those recorded stamps come back in the check that itemCheck returns: it
 * stats source and target again and vetoes an item that no longer matches. Vetoed sources gather
 * in a ChangedItems shared between threads, and leftAloneReport words them for the person
 * afterwards.
 */
#include "organize/CompareCopy.h"

#include "platform/FileNames.h"
#include "platform/Paths.h"

#include <QHash>

namespace CompareCopy {

namespace {

const QString ok = QStringLiteral("OK");

QString parentOf(const QString &path)
{
    // "a/b/c.txt" gives "a/b". A name without a slash gives an empty string, which under() then
    // maps to the root itself.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

QString under(const QString &root, const QString &relative)
{
    return relative.isEmpty() ? root : childPath(root, relative);
}

// Why one side cannot be synced; none when it was read whole.
std::optional<QString> incompleteness(const FolderCompare::Side &side, const QString &name)
{
    // A side that was not listed at all returns here, since the counts below only add detail to a
    // side that was at least partly read.
    if (!side.listed)
        return QStringLiteral("Velto couldn't read the %1 folder.").arg(name);
    QStringList reasons;
    if (side.unreadableCount > 0) {
        QStringList shown;
        // An empty entry is shown as a dot, so the quotation marks don't stand around nothing.
        for (const QString &folder : side.unreadable)
            shown.append(QStringLiteral("\u201C") + (folder.isEmpty() ? QStringLiteral(".") : folder) + QStringLiteral("\u201D"));
        QString list = shown.join(QStringLiteral(", "));
        // The count can exceed the folders named: with 5 unreadable and 3 named, the list ends in
        // "and 2 more".
        if (side.unreadableCount > side.unreadable.size())
            list += QStringLiteral(" and %1 more").arg(side.unreadableCount - side.unreadable.size());
        // The three texts go in through one arg call, so a "%1" inside a folder name is not taken
        // for a placeholder, as it could be with chained calls.
        reasons.append(QStringLiteral("Velto couldn't read %1 on the %2 (%3).")
                           .arg(side.unreadableCount == 1 ? QStringLiteral("1 folder") : QStringLiteral("%1 folders").arg(side.unreadableCount),
                                name, list));
    }
    if (side.capped)
        reasons.append(QStringLiteral("The %1 folder holds more than %2 items; only that many were compared.")
                           .arg(name)
                           .arg(FolderCompare::entryCap));
    if (reasons.isEmpty())
        return std::nullopt;
    return reasons.join(QLatin1Char(' '));
}

} // namespace

QString items(int count)
{
    return QStringLiteral("%1 item%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

Pair copyPair(const QString &path, Direction direction, const Roots &roots)
{
    // For "a/b.txt" copied to the right, the source is that path under the left root and the
    // destination folder is "a" under the right root. The item's own name is not part of the
    // destination.
    const QString &source = direction == Direction::toRight ? roots.left : roots.right;
    const QString &destination = direction == Direction::toRight ? roots.right : roots.left;
    return {under(source, path), under(destination, parentOf(path))};
}

namespace {

// The row's pair with what the comparison saw of both of its items.
Pair rowPair(const FolderCompare::Row &row, Direction direction, const Roots &roots)
{
    Pair pair = copyPair(row.path, direction, roots);
    const std::optional<FolderCompare::Entry> &source = direction == Direction::toRight ? row.left : row.right;
    const std::optional<FolderCompare::Entry> &destination = direction == Direction::toRight ? row.right : row.left;
    // The stamp stays empty when the row has no entry on that side or the entry carries none. For
    // the source, unchangedSinceCompare later treats that as changed, so the item is not copied.
    pair.expected.source = source ? source->stamp : std::nullopt;
    pair.expected.destination = destination ? destination->stamp : std::nullopt;
    return pair;
}

} // namespace

QList<std::pair<QString, QList<Pair>>> groupSourcesByFolder(const QList<Pair> &pairs)
{
    QList<std::pair<QString, QList<Pair>>> groups;
    QHash<QString, qsizetype> index;
    for (const Pair &pair : pairs) {
        // Grouping goes by the standardized path, so two spellings of one folder share a group and
        // later a copy job.
        const QString folder = standardizedPath(pair.destinationFolder);
        auto found = index.constFind(folder);
        if (found == index.constEnd()) {
            // The size is read before the append, so it is the index the new group is about to
            // get. The hash keeps indices rather than pointers because appending may move the
            // groups.
            found = index.insert(folder, groups.size());
            groups.append({folder, {}});
        }
        groups[*found].second.append(pair);
    }
    return groups;
}

RowCopy copyRows(const QList<FolderCompare::Row> &rows, Direction direction, const Roots &roots)
{
    RowCopy copy;
    const bool toRight = direction == Direction::toRight;
    for (const FolderCompare::Row &row : rows) {
        const bool hasSource = toRight ? row.left.has_value() : row.right.has_value();
        if (!hasSource)
            continue;
        // Only rows that passed the source test count here. Of three rows where one has no source
        // and one has both sides, two pairs result and `replacing` is 1.
        if (toRight ? row.right.has_value() : row.left.has_value())
            ++copy.replacing;
        copy.pairs.append(rowPair(row, direction, roots));
    }
    if (copy.replacing > 0) {
        // The accepting button has to stay first: the sheet goes ahead on answer 0 and drops the
        // copy on any other.
        copy.question = Question{QStringLiteral("Replace %1 on the %2?")
                                     .arg(items(copy.replacing), toRight ? QStringLiteral("right") : QStringLiteral("left")),
                                 QStringLiteral("The current copies go to the Trash, and Undo puts them back."),
                                 {QStringLiteral("Replace"), QStringLiteral("Cancel")}};
    }
    return copy;
}

Sync syncNewer(const QList<FolderCompare::Row> &rows, const Roots &roots, const FolderCompare::Side &left,
               const FolderCompare::Side &right)
{
    using FolderCompare::Status;
    Sync sync;
    for (const FolderCompare::Row &row : rows) {
        switch (row.status) {
        case Status::leftOnly: sync.pairs.append(rowPair(row, Direction::toRight, roots)); break;
        case Status::rightOnly: sync.pairs.append(rowPair(row, Direction::toLeft, roots)); break;
        case Status::different:
            // An empty newerSide() means neither date wins; the row is counted but gets no pair.
            if (!row.newerSide()) {
                ++sync.undecided;
            } else if (row.left && row.right && !row.left->isDir && !row.right->isDir) {
                // newerSide() holds true when the left is the newer one, so true copies to the
                // right. A row with a folder on either side doesn't get here, so a folder is
                // neither replaced nor put over a file.
                sync.pairs.append(rowPair(row, *row.newerSide() ? Direction::toRight : Direction::toLeft, roots));
            }
            break;
        case Status::same: break;
        }
    }
    const std::optional<QString> leftProblem = incompleteness(left, QStringLiteral("left"));
    const std::optional<QString> rightProblem = incompleteness(right, QStringLiteral("right"));
    // A partly read side matters only when there is something to copy or decide; otherwise the
    // sync ends without a refusal.
    if ((leftProblem || rightProblem) && (!sync.pairs.isEmpty() || sync.undecided > 0)) {
        QStringList lines;
        if (leftProblem)
            lines.append(*leftProblem);
        if (rightProblem)
            lines.append(*rightProblem);
        lines.append(QStringLiteral("Items there would look missing when they were only not read, so nothing was copied."));
        // `pairs` is still filled when a refusal is returned, so a caller must look at `refusal`
        // before it uses them.
        sync.refusal = Question{QStringLiteral("Sync needs both folders read in full"), lines.join(QLatin1Char(' ')), {ok}};
        return sync;
    }
    if (!sync.pairs.isEmpty()) {
        QString informative = QStringLiteral("Nothing is deleted. Older copies that get replaced go to the Trash.");
        if (sync.undecided > 0)
            informative += QStringLiteral("\n\n%1 need a side chosen. They will be left unchanged.").arg(items(sync.undecided));
        sync.question = Question{QStringLiteral("Copy %1 so both folders have the newest of everything?").arg(items(int(sync.pairs.size()))),
                                 informative, {QStringLiteral("Sync"), QStringLiteral("Cancel")}};
    } else if (sync.undecided > 0) {
        // With no pairs this question only informs. Its single button is also answer 0, so the
        // caller has to test `pairs` as well as the answer.
        sync.question = Question{QStringLiteral("Choose a side for %1").arg(items(sync.undecided)),
                                 QStringLiteral("Their dates are too close to tell which copy is newer. Select a row, then use "
                                                "Copy to Right or Copy to Left."),
                                 {ok}};
    }
    return sync;
}

bool unchangedSinceCompare(const Pair &pair, const QString &target)
{
    // The source stamp must be known first: two empty optionals compare equal, so an unknown stamp
    // could otherwise match a source that is gone.
    if (!pair.expected.source || fileStamp(pair.source) != pair.expected.source)
        return false;
    return fileStamp(target) == pair.expected.destination;
}

void ChangedItems::add(const QString &source)
{
    std::lock_guard guard(m_lock);
    // The check can run more than once for the same item, so a source already listed is not added
    // again.
    if (!m_sources.contains(source))
        m_sources.append(source);
}

QStringList ChangedItems::sources() const
{
    std::lock_guard guard(m_lock);
    // The copy is made while the lock is held, so the caller can read its list while workers go on
    // adding to their own.
    return m_sources;
}

QString changedPhrase()
{
    return QStringLiteral("changed since the compare");
}

std::function<std::optional<QString>(const QString &source, const QString &target)>
itemCheck(const QList<Pair> &pairs, std::shared_ptr<ChangedItems> changed)
{
    // Copies of the returned function share this one table. After the loop it is only read,
    // through constFind, so concurrent checks don't modify it. If two pairs have the same
    // standardized source, the later one wins.
    auto bySource = std::make_shared<QHash<QString, Pair>>();
    for (const Pair &pair : pairs)
        bySource->insert(standardizedPath(pair.source), pair);
    return [bySource, changed](const QString &source, const QString &target) -> std::optional<QString> {
        const QString key = standardizedPath(source);
        const auto found = bySource->constFind(key);
        // A source without a pair falls through to the refusal below, the same way as one that
        // changed.
        if (found != bySource->constEnd() && unchangedSinceCompare(*found, target))
            return std::nullopt;
        // `changed` may be null; the item is then refused without being recorded.
        if (changed)
            changed->add(key);
        return changedPhrase();
    };
}

// Sources are expected in standardized form, as itemCheck records them, because they are matched
// against standardized roots. With 12 sources, 10 are named and the text ends in "and 2 more".
Question leftAloneReport(const QStringList &sources, const Roots &roots)
{
    constexpr qsizetype named = 10;
    QStringList shown;
    for (const QString &source : sources.mid(0, named)) {
        QString path = source;
        for (const auto &[root, side] : {std::pair{roots.left, QStringLiteral("left")}, std::pair{roots.right, QStringLiteral("right")}}) {
            const QString base = standardizedPath(root);
            if (isPathInside(source, base)) {
                // Skips the root and the slash after it: "/L/a.txt" under "/L" is cut at 3 and
                // leaves "a.txt". A root of "/" already ends in the slash, so nothing extra is
                // skipped.
                path = QStringLiteral("\u201C") + FileNames::shown(source.mid(base.size() + (base.endsWith(QLatin1Char('/')) ? 0 : 1)))
                    + QStringLiteral("\u201D from the ") + side;
                // The first root that holds the source wins, left before right. A source under
                // neither keeps its full path.
                break;
            }
        }
        shown.append(path);
    }
    QString list = shown.join(QStringLiteral(", "));
    if (sources.size() > named)
        list += QStringLiteral(" and %1 more").arg(sources.size() - named);
    const bool one = sources.size() == 1;
    const QString message = one ? QStringLiteral("1 item was left alone")
                                : QStringLiteral("%1 were left alone").arg(items(int(sources.size())));
    const QString informative =
        (one ? QStringLiteral("It changed after the comparison, or something took its place on the other side, so it was "
                              "not copied and nothing was replaced with it: %1.")
             : QStringLiteral("They changed after the comparison, or something took their place on the other side, so "
                              "they were not copied and nothing was replaced with them: %1."))
            .arg(list)
        + QStringLiteral(" The list shows the folders as they are now.");
    return Question{message, informative, {ok}};
}

} // namespace CompareCopy
