#pragma once

#include "fileops/FileOp.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <vector>

// Lookups a batch of n operations needs about the folders above its items, made once so the
// batch costs O(n · depth · log n) rather than comparing every operation with every other.
// Paths are standardized here. Plain values: any thread, one thread at a time.

// Which operations another operation of the same batch covers (a trash of a folder covers
// a trash of anything inside it; a move or copy of a folder covers a move or copy of an item
// inside it to the same destination folder).
class CoverIndex
{
public:
    explicit CoverIndex(const QList<FileOp> &batch);
    bool covers(const FileOp &op) const;

private:
    QSet<QString> m_trashed;
    QSet<QString> m_moved;  // destination folder, '\n', item
    QSet<QString> m_copied; // destination folder, '\n', item
};

// Where items are after the renames, moves and trashes learnt so far in a batch, applied in
// the order they were learnt (a later change applies to where an earlier one left the item).
class RebaseIndex
{
public:
    void learn(const QString &oldPath, const QString &newPath);
    QString rebase(const QString &path) const;
    bool isEmpty() const { return m_changes.empty(); }

private:
    std::vector<std::pair<QString, QString>> m_changes;
    QHash<QString, std::vector<int>> m_byOld; // old path → indices into m_changes, ascending
    QSet<size_t> m_oldHashes;                 // qHash of each old path
};

// A set of paths that answers whether a path is one of them, lies inside one of them or
// holds one of them: O(depth + log n) per question.
class PathFamily
{
public:
    void add(const QString &path);
    bool touches(const QString &path) const;

private:
    QSet<QString> m_paths;
    mutable std::vector<QString> m_sorted;
    mutable bool m_sortedReady = true;
};

// `path` and each folder above it up to "/", nearest first; `path` itself first when `self`.
// The path must be standardized and absolute.
template <typename Visit>
void forEachAncestor(const QString &path, bool self, Visit visit)
{
    QString current = path;
    if (self && visit(current))
        return;
    while (current != QLatin1String("/")) {
        const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
        current = slash <= 0 ? QStringLiteral("/") : current.left(slash);
        if (visit(current))
            return;
    }
}
