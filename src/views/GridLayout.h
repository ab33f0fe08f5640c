#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

// Where everything of the icon grid lies, as plain arithmetic over counts (no items, no
// widgets), so a folder of 100,000 items costs nothing to lay out and every question is
// answered in O(log g + visible cells), g = the number of groups.
//
//   12 inset on every side; cells at least size + 24 wide, 8 apart, widened to fill the row;
//   10 between rows; a grouped listing has a header above each group's rows.
//
// Item indices are positions in the pane's `items` (a grouped listing holds the groups'
// items one group after the other), so index i of section s is sections[s].first + j.
namespace GridLayout {

constexpr int inset = 12;
constexpr int columnGap = 8;
constexpr int rowGap = 10;
constexpr int minSize = 48;
constexpr int maxSize = 220;
constexpr int defaultSize = 96;

// max(1, ⌊(max(width − 24, 1) + 8) / (size + 32)⌋): the columns that fit at this width.
int columnsPerRow(double width, double size);

// The selection's new place after an arrow key: Up and Down move by `columns`, Left and
// Right by one, clamped to the list; with nothing selected (`first` none) every arrow goes
// to the first item. None for an empty list or another key (Qt::Key values).
std::optional<int> moveTarget(int count, std::optional<int> first, int columns, int key);

struct Section
{
    QString title; // empty for the one section of an ungrouped listing, which has no header
    int first = 0; // index of its first item
    int count = 0;
};

class Geometry
{
public:
    Geometry() = default;
    // `headerHeight` is used only for titled sections.
    Geometry(int width, int size, int cellHeight, int headerHeight, QList<Section> sections);

    int columns() const { return m_columns; }
    int cellWidth() const { return m_cellWidth; }
    int cellHeight() const { return m_cellHeight; }
    int contentHeight() const { return m_height; }
    int itemCount() const;
    const QList<Section> &sections() const { return m_sections; }

    // The cell of item `index` in content coordinates; an empty rect when out of range.
    QRect cellRect(int index) const;
    // The header band of section `s` where it lies in the content (not pinned).
    QRect headerRect(int section) const;
    // The header to draw at the top of a view scrolled to `top`: the section under the top
    // edge, its header pinned there until the next section's header pushes it up. None when
    // that section has no header.
    std::optional<std::pair<int, QRect>> pinnedHeader(int top) const;
    // The item whose cell holds `point` (blank parts of a cell included), else none.
    std::optional<int> indexAt(const QPoint &point) const;
    // Every item whose cell meets `rect`, in index order.
    QList<int> indicesIn(const QRect &rect) const;
    int sectionOf(int index) const;

private:
    int rowsOf(const Section &section) const;
    int itemsTop(int section) const;

    int m_width = 0;
    int m_columns = 1;
    int m_cellWidth = 0;
    int m_cellHeight = 0;
    int m_headerHeight = 0;
    int m_height = 0;
    QList<Section> m_sections;
    QList<int> m_tops; // each section's top, header included
};

} // namespace GridLayout
