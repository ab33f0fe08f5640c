/*
 * Sorts a remote listing without moving its entries: the constructor turns them into sort keys,
 * and sorted() orders row numbers by those keys. The key vectors run in step with the entries, so
 * one index means the same row everywhere. Sizes, folder flags and raw names are not kept here, so
 * sorted() must be given the same list again.
 */
#include "remotebrowser/RemoteListingOrder.h"

#include "core/SortKey.h"

#include <QHash>

#include <algorithm>
#include <numeric>

RemoteListingOrder::RemoteListingOrder(const QList<RemoteEntry> &entries)
{
    const QCollator &collator = SortKeys::standardCollator();
    m_names.reserve(size_t(entries.size()));
    m_modified.reserve(size_t(entries.size()));
    m_kinds.reserve(size_t(entries.size()));
    // Kinds compare plainly, and a listing has few of them: each is ranked once.
    QHash<QString, int> kindRanks;
    QStringList kindNames;
    for (const RemoteEntry &entry : entries) {
        m_names.push_back(collator.sortKey(entry.name));
        m_modified.push_back(entry.modifiedSortDate().toMSecsSinceEpoch());
        const QString kind = entry.kindName();
        auto rank = kindRanks.find(kind);
        if (rank == kindRanks.end()) {
            rank = kindRanks.insert(kind, int(kindNames.size()));
            kindNames.append(kind);
        }
        m_kinds.push_back(*rank);
    }
    // So far each kind is numbered by first appearance. byName lists those numbers alphabetically
    // and rankOf inverts it: kinds met as Text, Folder, Image are 0, 1, 2; byName becomes 1, 2, 0
    // and rankOf 2, 0, 1, so Text ends with rank 2.
    std::vector<int> byName(size_t(kindNames.size()));
    std::iota(byName.begin(), byName.end(), 0);
    std::sort(byName.begin(), byName.end(), [&kindNames](int a, int b) { return kindNames.at(a).compare(kindNames.at(b)) < 0; });
    std::vector<int> rankOf(byName.size());
    for (size_t position = 0; position < byName.size(); ++position)
        rankOf[size_t(byName[position])] = int(position);
    for (int &kind : m_kinds)
        kind = rankOf[size_t(kind)];
}

int RemoteListingOrder::compare(int a, int b, const QList<RemoteEntry> &entries, RemoteSortKey key) const
{
    auto order = [](auto x, auto y) { return x < y ? -1 : y < x ? 1 : 0; };
    switch (key) {
    case RemoteSortKey::name:
        return m_names[size_t(a)].compare(m_names[size_t(b)]);
    case RemoteSortKey::modified:
        return order(m_modified[size_t(a)], m_modified[size_t(b)]);
    case RemoteSortKey::size:
        return order(entries.at(a).sortSize(), entries.at(b).sortSize());
    case RemoteSortKey::kind:
        return order(m_kinds[size_t(a)], m_kinds[size_t(b)]);
    }
    return 0;
}

QList<int> RemoteListingOrder::sorted(const QList<RemoteEntry> &entries, const QList<RemoteSortRule> &rules) const
{
    QList<int> indices(entries.size());
    std::iota(indices.begin(), indices.end(), 0);
    // A default-made object has no keys to index, so the listing's own order is returned.
    if (m_names.size() != size_t(entries.size()))
        return indices;
    std::sort(indices.begin(), indices.end(), [&](int a, int b) {
        const RemoteEntry &x = entries.at(a), &y = entries.at(b);
        // Decided before the rules, so a descending sort still keeps folders on top.
        if (x.isDirectory != y.isDirectory)
            return x.isDirectory;
        for (const RemoteSortRule &rule : rules) {
            const int c = compare(a, b, entries, rule.key);
            // Descending flips this rule's result alone; the tie-breaks below stay ascending.
            if (c != 0)
                return rule.ascending ? c < 0 : c > 0;
        }
        if (const int c = m_names[size_t(a)].compare(m_names[size_t(b)]); c != 0)
            return c < 0;
        if (const int c = x.name.compare(y.name); c != 0)
            return c < 0;
        // std::sort isn't stable, so the index settles full ties.
        return a < b;
    });
    return indices;
}
