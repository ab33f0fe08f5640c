#pragma once

#include "core/CancellationFlag.h"
#include "core/CompactOptional.h"
#include "core/FileItem.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>

// Files with identical contents: at least two items of the same size and SHA-256.
//
// Compact: a scan of a large tree finds hundreds of thousands of copies, so a file is its
// folder's number, its name's place in bytes shared by the groups of one scan, its size and
// two dates; its item is made when asked for. Reads like a list of items.
class DuplicateGroup
{
public:
    // The folders and names a scan's groups share; never changed once shared.
    struct Storage;
    struct Member
    {
        quint32 folder;
        quint32 nameAt; // its NUL-terminated name in its folder's block of names
        qint64 size;
        CompactOptional<QDateTime> modified;
        CompactOptional<QDateTime> created;
    };

    DuplicateGroup() = default;
    DuplicateGroup(std::initializer_list<FileItem> items);
    DuplicateGroup(std::shared_ptr<const Storage> storage, QList<Member> members);

    qsizetype size() const { return m_members.size(); }
    bool isEmpty() const { return m_members.isEmpty(); }
    // The item of file `i`: its path, name, size and dates (no kind, no tags).
    FileItem at(qsizetype i) const;
    FileItem first() const { return at(0); }
    QString path(qsizetype i) const;
    qint64 fileSize(qsizetype i) const { return m_members.at(i).size; }

    void append(const FileItem &item);
    // File `i` of `other`, sharing its storage where it can.
    void append(const DuplicateGroup &other, qsizetype i);
    // Oldest first; a missing creation date counts as the distant past, ties keep their order.
    void sortByCreated();

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = FileItem;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = FileItem;
        const_iterator() = default;
        const_iterator(const DuplicateGroup *group, qsizetype i) : m_group(group), m_i(i) {}
        FileItem operator*() const { return m_group->at(m_i); }
        const_iterator &operator++()
        {
            ++m_i;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++m_i;
            return was;
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a.m_i == b.m_i; }

    private:
        const DuplicateGroup *m_group = nullptr;
        qsizetype m_i = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    QString folderPrefix(const Member &member) const;
    QString nameOf(const Member &member) const;

    std::shared_ptr<const Storage> m_storage;
    QList<Member> m_members;
};

Q_DECLARE_TYPEINFO(DuplicateGroup::Member, Q_RELOCATABLE_TYPE);

// Receives the scan's progress texts ("Scanned 500 files", "Comparing 50 candidates"), on
// the scan's threads, one call at a time, in rising order. A caller that shows them moves
// each to the main thread itself.
using DuplicateProgress = std::function<void(const QString &text)>;

// Finds duplicate files below `root` (blocking; call it off the main thread). Hidden
// entries and bundle contents are never considered, nor links, empty files or anything
// that is not a regular file; a file reached through several hard links counts once.
// Only files that share their size are read; a file that cannot be read whole drops out.
// Groups come heaviest first (the bytes that keeping one copy would free), each group
// oldest first. Cancelling the flag at any point gives an empty result, never a partial one.
QList<DuplicateGroup> duplicateScan(const QString &root, const CancellationFlag &flag, const DuplicateProgress &progress);

// The same scan on the thread pool; cancelling the future stops it (and it carries no result).
QFuture<QList<DuplicateGroup>> findDuplicates(const QString &root, DuplicateProgress progress = {});
