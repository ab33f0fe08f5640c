#pragma once

#include "core/FileItem.h"
#include "core/Grouping.h"
#include "core/SortKey.h"
#include "core/Storage.h"

#include <QCollatorSortKey>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// How many items of a result list lie on one storage place.
struct StorageGroup
{
    Storage storage;
    int count = 0;

    friend bool operator==(const StorageGroup &, const StorageGroup &) = default;
};

// The inputs of one arrangement of a listing.
struct ArrangementInput
{
    QString filter;                       // the pane's filter text, untrimmed
    bool isResults = false;               // result lists get the storage breakdown
    std::optional<QString> storageFilter; // a place's id
    SortOrder sortOrder;
    bool foldersFirst = true;
    GroupKey groupBy = GroupKey::none;
    bool grouped = false;                 // list and grid views show groups; tree and columns none
    QDateTime now;
    Calendar calendar;
};

// Where an arrangement's items come from: the listing (a number no other listing of any
// arranger takes) and each item's index in it. Two arrangements of one listing compare by
// index alone, with no paths made or hashed.
struct ArrangedOrder
{
    quint64 listing = 0; // 0: not known
    int listingSize = 0;
    std::shared_ptr<const std::vector<int>> indices;

    bool known() const { return listing != 0 && indices; }
    bool sameListing(const ArrangedOrder &other) const { return known() && listing == other.listing && other.indices; }
};

struct ArrangementOutput
{
    QList<StorageGroup> storageGroups;
    int storageTotal = 0;
    // The storage filter names no counted place; the caller clears it. Items are then unfiltered.
    bool storageFilterGone = false;
    QList<FileGroup> groups;
    QList<FileItem> items;
    // Of `items` when they are not grouped; not known for grouped items.
    ArrangedOrder order;
};

// Derives what a pane shows from its loaded items: text filter, storage breakdown and
// filter, sort with folders first, grouping. Everything that depends only on the listing is
// made once per listing and kept: collation keys of names and kinds, each item's storage
// place, and the sorted order for the last sort order used, so a keystroke in the filter
// costs one pass over the items plus the grouping. Main thread (the storage classifier is).
class ListingArranger
{
public:
    using Classifier = std::function<Storage(const QString &path)>;
    using KeysPtr = std::shared_ptr<const std::vector<QCollatorSortKey>>;

    // A new listing: forgets every cached key and order (a large listing's on a worker).
    void setItems(const QList<FileItem> &items);
    static constexpr qsizetype releaseOffThreadFrom = 4096;

    // The per-listing work done ahead, on a worker: name keys, folded names and the order for
    // one sort order. Any thread.
    struct Prepared
    {
        QList<FileItem> items;
        std::vector<QCollatorSortKey> nameKeys;
        std::vector<QString> foldedNames;
        SortOrder order;
        bool foldersFirst = true;
        std::vector<int> sorted;
        // The items in that order: the whole listing shown unfiltered, copied off the main thread.
        QList<FileItem> sortedItems;
    };
    static Prepared prepare(const QList<FileItem> &items, const SortOrder &order, bool foldersFirst);
    // Takes a prepared listing as the new listing, keeping its keys and order. Main thread.
    void adopt(Prepared prepared);
    const QList<FileItem> &allItems() const { return m_items; }
    quint64 listing() const { return m_listing; }

    // A new sort order of this listing, made on a worker from the listing's shared items and
    // keys: the order, the keys it made, and the items in that order.
    struct Resorted
    {
        quint64 listing = 0;
        SortOrder order;
        bool foldersFirst = true;
        std::vector<int> sorted;
        KeysPtr nameKeys;
        KeysPtr kindKeys;
        QList<FileItem> sortedItems;
    };
    // The sort order the arranger holds now, if any.
    std::optional<std::pair<SortOrder, bool>> sortedFor() const { return m_sortedFor; }
    // Whether arranging in `order` has to sort the listing first.
    bool needsSort(const SortOrder &order, bool foldersFirst) const
    {
        return !m_sortedFor || m_sortedFor->first != order || m_sortedFor->second != foldersFirst;
    }
    // The work of sorting the listing in `order`, to run on any thread: it holds shared copies
    // of what it reads. The same columns in the other direction reverse the current order.
    std::function<Resorted()> resortWork(const SortOrder &order, bool foldersFirst) const;
    // Takes a re-sort made of this listing; false (and nothing changes) when it is of another.
    bool adoptResort(Resorted &&resorted);
    // From this many items a re-sort is made on a worker.
    static constexpr qsizetype resortOffThreadFrom = 4096;

    // O(n) for a new filter text; O(n log n) once after a new listing or sort order.
    ArrangementOutput arrange(const ArrangementInput &input, const Classifier &classify);

    // `items` in the pane's sort order, folders first when asked. Stable: equal items keep
    // their order. Collation keys made once per call; for other lists than the listing.
    static QList<FileItem> sorted(const QList<FileItem> &items, const SortOrder &order, bool foldersFirst);

    // Trims spaces and tabs (not line breaks) from both ends.
    static QString trimmedFilter(const QString &filter);
    // Whether the trimmed text filters at all: not empty, no leading "?", no question.
    static bool filters(const QString &trimmed);

private:
    void groupKept(const std::vector<int> &kept, const ArrangementInput &input, ArrangementOutput &out) const;
    const std::vector<int> &sortedIndices(const SortOrder &order, bool foldersFirst);
    const std::vector<QCollatorSortKey> &collationKeys(FileItemKeyPath path);

    QList<FileItem> m_items;
    quint64 m_listing = 0;
    // Shared with re-sorts running on workers.
    KeysPtr m_nameKeys;
    KeysPtr m_kindKeys;
    std::optional<std::vector<QString>> m_foldedNames;
    std::vector<int> m_storageOf; // place index of each item, result lists only
    QList<Storage> m_places;
    bool m_classified = false;
    std::vector<int> m_sorted;
    std::optional<std::pair<SortOrder, bool>> m_sortedFor;

    // What the last arrangement showed, by item index in display order.
    struct LastOutput
    {
        std::shared_ptr<const std::vector<int>> kept;
        bool grouping = false;
        GroupKey groupBy = GroupKey::none;
        std::optional<QDate> day;
        QList<FileGroup> groups;
        QList<FileItem> items;
    };
    std::optional<LastOutput> m_last;
    std::optional<LastOutput> m_full; // the last arrangement that showed every item

    // The last filter word, case-folded, and the items whose names hold it, in sorted order.
    struct TextFiltered
    {
        QString needle;
        std::vector<int> kept;
    };
    std::optional<TextFiltered> m_textFiltered;
};
