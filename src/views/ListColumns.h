#pragma once

#include "core/Grouping.h"
#include "core/SortKey.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class Settings;

// The seven columns of the file list, in table order; a column's index here is its column
// in ArrangedItemsModel. Widths in pixels; no column has a maximum.
struct ListColumn
{
    QString id;    // the customization id: "name", "modified", "created", "added", "size", "kind", "tags"
    QString title; // "Name", "Date Modified" …
    SortKey sortKey;
    int minWidth = 0;
    int idealWidth = 0;
    bool canHide = true;
    bool shownByDefault = true;
    // How far a wide list lets the column grow past its ideal width; Name grows without end.
    int comfortableWidth = 0;
};

namespace ListColumns {
const QList<ListColumn> &all();
// The index of the column with customization id `id`, else -1.
int indexOf(const QString &id);
// The column that sorts by `key`, the way the header and the Sort menu name one comparator.
int columnOf(SortKey key);
// The column a date grouping shows: "added", "modified" or "created"; none for other keys.
std::optional<QString> revealedBy(GroupKey key);
} // namespace ListColumns

// How the person arranged the list's columns: per column (in ListColumns order) whether it
// is shown, its place from the left and its width. Stored as JSON under "listColumns";
// list and tree share it.
struct ColumnCustomization
{
    struct Column
    {
        bool visible = true;
        int position = 0;
        int width = 0;
        friend bool operator==(const Column &, const Column &) = default;
    };
    QList<Column> columns; // one per ListColumns::all(), same order

    // Every column at its defaults, in table order, at its ideal width.
    static ColumnCustomization defaults();
    // {"columns": [{"id": "name", "visible": true, "position": 0, "width": 360}, …]}.
    QJsonObject toJson() const;
    // None when the object is not that shape: an entry that is not an object, an unknown or
    // repeated id, a field of the wrong type, positions that are not a permutation. A column
    // the data does not name keeps its defaults, placed after the named ones. "Name" is
    // always shown and no width is below its column's minimum.
    static std::optional<ColumnCustomization> fromJson(const QJsonObject &object);

    // Column indexes from left to right.
    QList<int> order() const;
    // Shows the column; whether anything changed.
    bool reveal(int column);

    // The widths the columns are shown at in `available` pixels, one per column (0 for a
    // hidden one): Name takes what the others leave at their stored widths. When Name would
    // fall below its minimum, the others first give up what they have above theirs, in
    // proportion; then Name goes on shrinking down to `nameFloor`, so that a narrow window
    // still shows every column; only below that does the list scroll. Once Name has its
    // ideal width, half of what is left goes to the columns at their ideal width (one the
    // person sized by hand keeps its width), in proportion to it and up to their comfortable
    // width, and the rest to Name. The stored widths stay as the person set them.
    // `floors` (by column, optional) raises a column's minimum to what its widest value needs
    // in the font shown, so a size is never cut to "504 b…" while Name still has room to give.
    QList<int> fittedWidths(int available, const QList<int> &floors = {}) const;
    // Whether the person gave the column a width of their own (one other than its ideal).
    bool sizedByHand(int column) const;
    static constexpr int nameFloor = 120;

    friend bool operator==(const ColumnCustomization &, const ColumnCustomization &) = default;
};

// "listColumns" read and decoded; the defaults when it is absent or not decodable.
ColumnCustomization loadColumnCustomization(const Settings &settings);
// Writes "listColumns"; never removes it.
void saveColumnCustomization(Settings &settings, const ColumnCustomization &columns);
