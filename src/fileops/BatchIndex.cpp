/*
 * Turns a batch's paths into hash sets and index lists, so that questions about the folders above
 * an item become a few lookups per path level. CoverIndex is filled once and then only asked;
 * RebaseIndex and PathFamily can be filled and asked in turn. RebaseIndex::learn() expects
 * standardized paths from its caller, while the other entry points standardize what they are
 * given.
 */
#include "fileops/BatchIndex.h"

#include "platform/Paths.h"

#include <algorithm>

namespace {

// Folder and item share one key, so a single lookup tests both.
QString destinationKey(const QString &folder, const QString &item)
{
    return folder + QLatin1Char('\n') + item;
}

} // namespace

CoverIndex::CoverIndex(const QList<FileOp> &batch)
{
    for (const FileOp &op : batch) {
        const QString path = standardizedPath(op.path);
        if (op.kind == FileOp::Kind::trash)
            m_trashed.insert(path);
        else if (op.kind == FileOp::Kind::move)
            m_moved.insert(destinationKey(standardizedPath(op.toFolder), path));
        else if (op.kind == FileOp::Kind::copy)
            m_copied.insert(destinationKey(standardizedPath(op.toFolder), path));
    }
}

// The walk starts at the parent, so an operation covers neither itself nor a duplicate of itself.
// With /a and /a/b/c both moved to /x, the second walks /a/b, then /a, and finds the key of the
// first.
bool CoverIndex::covers(const FileOp &op) const
{
    const QString path = standardizedPath(op.path);
    bool covered = false;
    if (op.kind == FileOp::Kind::trash) {
        if (m_trashed.isEmpty())
            return false;
        forEachAncestor(path, false, [&](const QString &folder) { return covered = m_trashed.contains(folder); });
    } else if (op.kind == FileOp::Kind::move || op.kind == FileOp::Kind::copy) {
        const QSet<QString> &same = op.kind == FileOp::Kind::move ? m_moved : m_copied;
        if (same.isEmpty())
            return false;
        const QString folder = standardizedPath(op.toFolder);
        forEachAncestor(path, false, [&](const QString &above) {
            return covered = same.contains(destinationKey(folder, above));
        });
    }
    return covered;
}

void RebaseIndex::learn(const QString &oldPath, const QString &newPath)
{
    // The index is the number of changes so far, which keeps each list ascending for the binary
    // search in rebase().
    m_byOld[oldPath].push_back(int(m_changes.size()));
    m_oldHashes.insert(qHash(QStringView(oldPath)));
    m_changes.emplace_back(oldPath, newPath);
}

QString RebaseIndex::rebase(const QString &path) const
{
    QString current = standardizedPath(path);
    if (m_changes.empty())
        return current;
    // The earliest change after the last one applied whose old path is the item or holds it;
    // then again from there, until none is left.
    int applied = -1;
    for (;;) {
        int next = int(m_changes.size());
        // The item and each folder above it; a path is looked up only when its hash is that
        // of an old path, so most of them cost no string of their own.
        for (qsizetype end = current.size(); end > 0;) {
            const QStringView candidate = QStringView(current).left(end);
            if (m_oldHashes.contains(qHash(candidate))) {
                const auto found = m_byOld.constFind(candidate.toString());
                if (found != m_byOld.constEnd()) {
                    // The first change after `applied`. Going only forward ends the loop even for
                    // a swap: with /a → /b and then /b → /a, the item at /a goes to /b, back to
                    // /a, and stops.
                    const auto later = std::upper_bound(found->begin(), found->end(), applied);
                    if (later != found->end())
                        next = std::min(next, *later);
                }
            }
            if (end == 1)
                break;
            const qsizetype slash = candidate.lastIndexOf(QLatin1Char('/'));
            end = slash <= 0 ? 1 : slash;
        }
        if (next == int(m_changes.size()))
            return current;
        const auto &[oldPath, newPath] = m_changes.at(size_t(next));
        current = current == oldPath ? newPath : newPath + current.mid(oldPath.size());
        applied = next;
    }
}

void PathFamily::add(const QString &path)
{
    const QString clean = standardizedPath(path);
    if (!m_paths.contains(clean)) {
        m_paths.insert(clean);
        m_sortedReady = false;
    }
}

bool PathFamily::touches(const QString &path) const
{
    if (m_paths.isEmpty())
        return false;
    const QString clean = standardizedPath(path);
    bool found = false;
    forEachAncestor(clean, true, [&](const QString &folder) { return found = m_paths.contains(folder); });
    if (found)
        return true;
    // Sorted at the first question that needs it after an addition, so a run of add() calls costs
    // one sort.
    if (!m_sortedReady) {
        m_sorted.assign(m_paths.begin(), m_paths.end());
        std::sort(m_sorted.begin(), m_sorted.end());
        m_sortedReady = true;
    }
    // Anything inside `clean` sorts right after clean + "/".
    const QString below = clean == QLatin1String("/") ? clean : clean + QLatin1Char('/');
    // The slash keeps siblings out: for /a, the search for "/a/" passes /a-b, which sorts earlier,
    // and /ab fails the prefix test.
    const auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), below);
    return it != m_sorted.end() && it->startsWith(below);
}
