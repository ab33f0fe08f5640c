#pragma once

#include "remote/RemoteListing.h"

#include <QCollatorSortKey>
#include <QList>

#include <vector>

// The columns a remote listing sorts by, and one rule of its order.
enum class RemoteSortKey { name, modified, size, kind };
struct RemoteSortRule
{
    RemoteSortKey key = RemoteSortKey::name;
    bool ascending = true;
    friend bool operator==(const RemoteSortRule &, const RemoteSortRule &) = default;
};

// What the entries of one listing sort by, made once per listing: a sort then compares bytes
// and numbers and never calls the collator, so a new order or filter costs no collation.
// Made on a worker (with that thread's own collator); read-only afterwards, so any thread may
// sort with it.
class RemoteListingOrder
{
public:
    RemoteListingOrder() = default;
    // O(n) collations, n = entries.
    explicit RemoteListingOrder(const QList<RemoteEntry> &entries);

    // The indices of `entries` (the ones these keys were made for) in order: folders first,
    // then by the rules, ties by name as people read it, then by the name's code units, then by
    // index, so the order is the same on every run. O(n log n) cheap comparisons.
    QList<int> sorted(const QList<RemoteEntry> &entries, const QList<RemoteSortRule> &rules) const;

private:
    int compare(int a, int b, const QList<RemoteEntry> &entries, RemoteSortKey key) const;

    std::vector<QCollatorSortKey> m_names;
    std::vector<qint64> m_modified; // milliseconds since 1970
    std::vector<int> m_kinds;       // the rank of the kind's name among the listing's kinds
};
