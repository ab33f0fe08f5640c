/*
 * Does the icon grid's arithmetic in content coordinates. The constructor fixes the column count
 * and cell width, then stacks the sections and records where each one starts; later calls only
 * read these, so a new width, size or grouping needs a new Geometry. Lookups find a section by
 * binary search, then its rows and columns by division. Sections must be in index order, with no
 * gaps between their items.
 */
#include "views/GridLayout.h"

#include <Qt>

#include <algorithm>
#include <cmath>

namespace GridLayout {

int columnsPerRow(double width, double size)
{
    // The last column has no gap after it, so one gap is added before dividing by cell plus gap:
    // width 500 and size 96 give 484 / 128, so 3 columns.
    const double fits = std::floor((std::max(width - 2 * inset, 1.0) + columnGap) / (size + 24 + columnGap));
    return std::max(1, int(fits));
}

std::optional<int> moveTarget(int count, std::optional<int> first, int columns, int key)
{
    if (count <= 0)
        return std::nullopt;
    if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Left && key != Qt::Key_Right)
        return std::nullopt;
    if (!first)
        return 0;
    switch (key) {
    case Qt::Key_Up: return std::max(*first - columns, 0);
    // With 10 items in 4 columns, Down from 7 gives min(11, 9) = 9. Group boundaries play no part
    // here.
    case Qt::Key_Down: return std::min(*first + columns, count - 1);
    case Qt::Key_Left: return std::max(*first - 1, 0);
    default: return std::min(*first + 1, count - 1);
    }
}

Geometry::Geometry(int width, int size, int cellHeight, int headerHeight, QList<Section> sections)
    : m_width(width)
    , m_columns(columnsPerRow(width, size))
    , m_cellHeight(cellHeight)
    , m_headerHeight(headerHeight)
    , m_sections(std::move(sections))
{
    const int available = std::max(width - 2 * inset, 1);
    // At width 500 and size 96, three columns share 476 - 16 = 460, so each gets 153 and the
    // remainder stays at the right. The minimum wins when the view is narrower than one cell.
    m_cellWidth = std::max(size + 24, (available - (m_columns - 1) * columnGap) / m_columns);
    int y = inset;
    m_tops.reserve(m_sections.size());
    for (const Section &section : std::as_const(m_sections)) {
        m_tops.append(y);
        const int rows = rowsOf(section);
        y += (section.title.isEmpty() ? 0 : m_headerHeight) + rows * m_cellHeight + std::max(rows - 1, 0) * rowGap;
        y += rowGap;
    }
    // Every section added a gap below itself; the last one's gives way to the bottom inset.
    m_height = y - (m_sections.isEmpty() ? 0 : rowGap) + inset;
}

int Geometry::itemCount() const
{
    return m_sections.isEmpty() ? 0 : m_sections.last().first + m_sections.last().count;
}

int Geometry::rowsOf(const Section &section) const
{
    // Rounds up: 7 items in 3 columns take 3 rows, an empty section takes 0.
    return (section.count + m_columns - 1) / m_columns;
}

int Geometry::itemsTop(int section) const
{
    return m_tops.at(section) + (m_sections.at(section).title.isEmpty() ? 0 : m_headerHeight);
}

int Geometry::sectionOf(int index) const
{
    // The last section whose first item is at or before `index`.
    const auto after = std::upper_bound(m_sections.cbegin(), m_sections.cend(), index,
                                        [](int wanted, const Section &section) { return wanted < section.first; });
    // When empty sections share a first index with a filled one, the last of them wins, which is
    // the one holding the item.
    return int(after - m_sections.cbegin()) - 1;
}

QRect Geometry::cellRect(int index) const
{
    if (index < 0 || index >= itemCount())
        return {};
    const int section = sectionOf(index);
    // Counted from the section's start, so each section begins on a new row.
    const int at = index - m_sections.at(section).first;
    const int row = at / m_columns;
    const int column = at % m_columns;
    return QRect(inset + column * (m_cellWidth + columnGap), itemsTop(section) + row * (m_cellHeight + rowGap),
                 m_cellWidth, m_cellHeight);
}

QRect Geometry::headerRect(int section) const
{
    if (section < 0 || section >= m_sections.size() || m_sections.at(section).title.isEmpty())
        return {};
    return QRect(0, m_tops.at(section), m_width, m_headerHeight);
}

std::optional<std::pair<int, QRect>> Geometry::pinnedHeader(int top) const
{
    if (m_sections.isEmpty())
        return std::nullopt;
    const auto after = std::upper_bound(m_tops.cbegin(), m_tops.cend(), top);
    const int section = std::max(0, int(after - m_tops.cbegin()) - 1);
    if (m_sections.at(section).title.isEmpty())
        return std::nullopt;
    // With the next section at 300, a header height of 30 and top 280, y becomes 270: 10 pixels
    // are already pushed out.
    int y = std::max(top, m_tops.at(section));
    if (section + 1 < m_tops.size())
        y = std::min(y, m_tops.at(section + 1) - m_headerHeight);
    return std::pair<int, QRect>(section, QRect(0, y, m_width, m_headerHeight));
}

std::optional<int> Geometry::indexAt(const QPoint &point) const
{
    const QList<int> hits = indicesIn(QRect(point, QSize(1, 1)));
    if (hits.isEmpty())
        return std::nullopt;
    return hits.first();
}

QList<int> Geometry::indicesIn(const QRect &rect) const
{
    QList<int> found;
    if (rect.isEmpty() || m_sections.isEmpty())
        return found;
    const int stride = m_cellWidth + columnGap;
    // The extra column on either side makes up for rounding in the division; the intersects test
    // below drops cells that miss the rect.
    const int left = std::clamp((rect.left() - inset) / stride - 1, 0, m_columns - 1);
    const int right = std::clamp((rect.right() - inset) / stride + 1, 0, m_columns - 1);
    const auto after = std::upper_bound(m_tops.cbegin(), m_tops.cend(), rect.top());
    for (int s = std::max(0, int(after - m_tops.cbegin()) - 1); s < m_sections.size(); ++s) {
        if (m_tops.at(s) > rect.bottom())
            break;
        const Section &section = m_sections.at(s);
        const int top = itemsTop(s);
        const int rowStride = m_cellHeight + rowGap;
        const int rows = rowsOf(section);
        // For an empty section the inner max keeps the clamp's bounds in order.
        const int firstRow = std::clamp((rect.top() - top) / rowStride - 1, 0, std::max(rows - 1, 0));
        const int lastRow = std::clamp((rect.bottom() - top) / rowStride + 1, 0, std::max(rows - 1, 0));
        for (int row = firstRow; row <= lastRow && rows > 0; ++row) {
            for (int column = left; column <= right; ++column) {
                const int at = row * m_columns + column;
                if (at >= section.count)
                    break;
                const QRect cell(inset + column * stride, top + row * rowStride, m_cellWidth, m_cellHeight);
                if (cell.intersects(rect))
                    found.append(section.first + at);
            }
        }
    }
    return found;
}

} // namespace GridLayout
