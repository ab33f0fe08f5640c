/*
 * Turns dated activity entries into one flat list of day headers and entry rows, and draws them.
 * The model keeps both sorts of row in m_rows and counts the entries alone in m_entryCount;
 * changes to m_rows sit between Qt's begin and end calls, and both removing methods go through
 * removeRange(). The delegate reads whole rows through row() rather than through roles. sizeHint()
 * and paint() lay the detail out with the same function, font and width, so the lines drawn are
 * those that height was reserved for.
 */
#include "fileops/ActivityList.h"

#include "fileops/ActivityGlyphs.h"
#include "widgets/SymbolIcon.h"

#include <QApplication>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {

// Logical pixels.
constexpr int inset = 8;          // the list's inset on both sides
constexpr int padding = 6;        // inside a row, left and right
constexpr int rowMargin = 5;      // above and below an entry
constexpr int symbolColumn = 22;
constexpr int symbolSize = 15;
constexpr int columnGap = 10;
constexpr int lineGap = 2;
constexpr int headerTop = 10;
constexpr int headerBottom = 4;
constexpr int maxDetailLines = 4;

QFont titleFont(const QFont &base)
{
    QFont font(base);
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    return font;
}

QFont smallFont(const QFont &base)
{
    QFont font(base);
    font.setPixelSize(11);
    return font;
}

QFont headerFont(const QFont &base)
{
    QFont font(base);
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

QString timeText(const QDateTime &date)
{
    return QLocale().toString(date.toLocalTime().time(), QLocale::ShortFormat);
}

// The detail laid out in at most four lines of `width`; the last one elided when more follows.
struct DetailLines
{
    QList<QString> lines;
};

// Lines are cut one at a time until the text runs out or maxDetailLines is reached. Empty text or
// a width of zero or less gives no lines, and sizeHint() then leaves out the gap below the title
// too.
DetailLines layoutDetail(const QString &detail, const QFont &font, int width)
{
    DetailLines result;
    if (detail.isEmpty() || width <= 0)
        return result;
    QString text = detail;
    // QTextLayout breaks a line at a line separator, not at a newline. The swap is one character
    // for one, so the offsets of the layout's lines fit this text.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (result.lines.size() < maxDetailLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before the line's length is read: setting it decides how much text
        // the line takes.
        line.setLineWidth(width);
        QString shown = text.mid(line.textStart(), line.textLength());
        if (result.lines.size() == maxDetailLines - 1 && line.textStart() + line.textLength() < text.size()) {
            // Last allowed line with more to come: the rest of this paragraph, elided.
            QString rest = text.mid(line.textStart());
            rest = rest.left(rest.indexOf(QChar::LineSeparator) >= 0 ? rest.indexOf(QChar::LineSeparator) : rest.size());
            // The appended ellipsis leaves a mark even when the rest of the paragraph fits: a
            // fourth line "done" with another paragraph below it becomes "done …". When the rest
            // is too wide, elidedText() cuts it and puts in its own ellipsis.
            shown = QFontMetrics(font).elidedText(rest + QStringLiteral(" …"), Qt::ElideRight, width);
        }
        // The separator that ended the line would otherwise be drawn. A blank paragraph becomes an
        // empty string here and still takes up one of the four lines.
        while (shown.endsWith(QChar::LineSeparator) || shown.endsWith(QLatin1Char(' ')))
            shown.chop(1);
        result.lines.append(shown);
    }
    layout.endLayout();
    return result;
}

} // namespace

// ---- ActivityListModel ------------------------------------------------------------------

void ActivityListModel::setSections(const QList<ActivitySection> &sections)
{
    beginResetModel();
    m_rows.clear();
    m_entryCount = 0;
    // A section without entries still gets its header row.
    for (const ActivitySection &section : sections) {
        m_rows.append(Row{true, section.title, {}});
        for (const ActivityEntry &entry : section.entries)
            m_rows.append(Row{false, QString(), entry});
        m_entryCount += int(section.entries.size());
    }
    endResetModel();
}

void ActivityListModel::insertAtTop(const ActivityEntry &entry, const QString &dayTitle)
{
    if (!m_rows.isEmpty() && m_rows.first().isHeader && m_rows.first().header == dayTitle) {
        beginInsertRows(QModelIndex(), 1, 1);
        m_rows.insert(1, Row{false, QString(), entry});
    } else {
        beginInsertRows(QModelIndex(), 0, 1);
        // The entry goes in first and the header then pushes it down, which leaves the header in
        // row 0 and the entry in row 1, the range announced above.
        m_rows.insert(0, Row{false, QString(), entry});
        m_rows.insert(0, Row{true, dayTitle, {}});
    }
    ++m_entryCount;
    endInsertRows();
}

// Needs a range inside the list with `first` not above `last`. The entries are counted off while
// their rows still exist, and before endRemoveRows(), so a view told of the removal sees a
// matching entryCount().
void ActivityListModel::removeRange(int first, int last)
{
    beginRemoveRows(QModelIndex(), first, last);
    for (int i = first; i <= last; ++i) {
        if (!m_rows.at(i).isHeader)
            --m_entryCount;
    }
    m_rows.remove(first, last - first + 1);
    endRemoveRows();
}

void ActivityListModel::keepNewest(int maxEntries)
{
    if (m_entryCount <= maxEntries)
        return;
    // Entries are newest first: the cut falls after the maxEntries-th entry row.
    int kept = 0;
    // Counts down from the top over headers and entries. With rows header, a, b, header, c and a
    // limit of 2, the walk stops at cut 3, right behind b, and rows 3 to 4 go, the second header
    // included. A limit of 0 leaves cut at 0 and empties the list.
    int cut = 0;
    while (cut < m_rows.size() && kept < maxEntries) {
        if (!m_rows.at(cut).isHeader)
            ++kept;
        ++cut;
    }
    // A header whose entries all go, goes with them.
    while (cut > 0 && m_rows.at(cut - 1).isHeader)
        --cut;
    removeRange(cut, int(m_rows.size()) - 1);
}

void ActivityListModel::removeEntries(const QSet<QUuid> &ids)
{
    // From the end, so earlier row numbers stay valid; a header goes when its section empties.
    int row = int(m_rows.size()) - 1;
    while (row >= 0) {
        if (m_rows.at(row).isHeader || !ids.contains(m_rows.at(row).entry.id)) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !m_rows.at(first - 1).isHeader && ids.contains(m_rows.at(first - 1).entry.id))
            --first;
        // Only a run that reaches the end of its section can empty it. With rows header, a, b,
        // header, c and a and b to go, the run is 1 to 2, with a header on either side, so rows 0
        // to 2 go. If a alone goes, b follows it and the header stays.
        const bool sectionEnds = row + 1 >= m_rows.size() || m_rows.at(row + 1).isHeader;
        if (first > 0 && m_rows.at(first - 1).isHeader && sectionEnds)
            --first;
        removeRange(first, row);
        row = first - 1;
    }
}

int ActivityListModel::rowOf(const QUuid &id) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!m_rows.at(i).isHeader && m_rows.at(i).entry.id == id)
            return i;
    }
    return -1;
}

// In a flat list only the invisible root has children, so a valid parent gets 0.
int ActivityListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ActivityListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.isHeader ? row.header : row.entry.title;
    case Qt::AccessibleDescriptionRole:
        return row.isHeader ? QVariant() : QVariant(row.entry.detail);
    default:
        return {};
    }
}

Qt::ItemFlags ActivityListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return Qt::NoItemFlags;
    return m_rows.at(index.row()).isHeader ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// ---- ActivityRowDelegate ----------------------------------------------------------------

ActivityRowDelegate::ActivityRowDelegate(QListView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
    registerActivityGlyphs();
}

bool ActivityRowDelegate::isProblem(const ActivityEntry &entry)
{
    return entry.kind == ActivityKind::error || entry.kind == ActivityKind::transferFailed;
}

// Takes both insets, both paddings, the symbol column and the gap off the viewport: 400 pixels
// leave 400 - 16 - 12 - 22 - 10 = 340. Without a view 400 is assumed, and a very narrow one still
// gives 40.
int ActivityRowDelegate::textWidth() const
{
    const int width = m_view ? m_view->viewport()->width() : 400;
    return std::max(40, width - 2 * inset - 2 * padding - symbolColumn - columnGap);
}

QSize ActivityRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const ActivityListModel *>(index.model());
    if (!model)
        return QStyledItemDelegate::sizeHint(option, index);
    const int width = m_view ? m_view->viewport()->width() : 400;
    const ActivityListModel::Row &row = model->row(index.row());
    if (row.isHeader)
        return QSize(width, headerTop + QFontMetrics(headerFont(option.font)).height() + headerBottom);

    // Must add up to what paint() uses: a title line between two margins, then, if there is
    // detail, lineGap and one line spacing per line. Three lines with a spacing of 14 add 2 + 42 =
    // 44 pixels.
    int height = rowMargin + QFontMetrics(titleFont(option.font)).height() + rowMargin;
    const QFont detailFont = smallFont(option.font);
    const DetailLines detail = layoutDetail(row.entry.detail, detailFont, textWidth());
    if (!detail.lines.isEmpty())
        height += lineGap + int(detail.lines.size()) * QFontMetrics(detailFont).lineSpacing();
    return QSize(width, height);
}

void ActivityRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = qobject_cast<const ActivityListModel *>(index.model());
    if (!model)
        return QStyledItemDelegate::paint(painter, option, index);
    const ActivityListModel::Row &row = model->row(index.row());
    const QPalette &palette = option.palette;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    if (row.isHeader) {
        const QFont font = headerFont(option.font);
        painter->setFont(font);
        painter->setPen(palette.color(QPalette::PlaceholderText));
        const QRect text = option.rect.adjusted(inset + padding, headerTop, -inset - padding, -headerBottom);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(row.header, Qt::ElideRight, text.width()));
        painter->restore();
        return;
    }

    const bool selected = option.state & QStyle::State_Selected;
    const QRect card = option.rect.adjusted(inset, 1, -inset, -1);
    if (selected) {
        QPainterPath path;
        path.addRoundedRect(card, 6, 6);
        painter->fillPath(path, palette.color(QPalette::Highlight));
    }
    const QColor primary = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    QColor secondary = primary;
    if (!selected)
        secondary = palette.color(QPalette::PlaceholderText);
    QColor symbol = isProblem(row.entry) ? QColor(0xd0, 0x2b, 0x2b) : palette.color(QPalette::Highlight);
    if (selected)
        symbol = primary;

    const QFont title = titleFont(option.font);
    const QFont small = smallFont(option.font);
    const QFontMetrics titleMetrics(title);
    const QFontMetrics smallMetrics(small);
    const int left = card.left() + padding;
    // The card starts one pixel below the row's top; taking that off again makes the margin count
    // from the row itself, as in sizeHint().
    const int top = card.top() - 1 + rowMargin;

    const QRect symbolBox(left, top + (titleMetrics.height() - symbolSize) / 2, symbolColumn, symbolSize);
    paintSymbol(*painter, row.entry.icon(),
                        QRectF(symbolBox.center().x() - symbolSize / 2.0 + 0.5, symbolBox.top(), symbolSize, symbolSize),
                        symbol);

    const int textLeft = left + symbolColumn + columnGap;
    const int textRight = card.right() - padding;
    const QString time = timeText(row.entry.date);
    const int timeWidth = smallMetrics.horizontalAdvance(time);

    painter->setFont(small);
    painter->setPen(secondary);
    painter->drawText(QRect(textRight - timeWidth, top, timeWidth, titleMetrics.height()),
                      Qt::AlignRight | Qt::AlignVCenter, time);

    painter->setFont(title);
    painter->setPen(primary);
    // The time keeps its full width and the title gets what is left, less a gap of 8. In a row 400
    // wide starting at 0, the text runs from 46 to 385, so a time 50 wide leaves 385 - 50 - 8 - 46
    // = 281.
    const int titleWidth = std::max(0, textRight - timeWidth - 8 - textLeft);
    painter->drawText(QRect(textLeft, top, titleWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(row.entry.title, Qt::ElideRight, titleWidth));

    const DetailLines detail = layoutDetail(row.entry.detail, small, textWidth());
    painter->setFont(small);
    painter->setPen(secondary);
    int y = top + titleMetrics.height() + lineGap;
    for (const QString &line : detail.lines) {
        painter->drawText(QRect(textLeft, y, textRight - textLeft, smallMetrics.lineSpacing()),
                          Qt::AlignLeft | Qt::AlignVCenter, line);
        y += smallMetrics.lineSpacing();
    }
    painter->restore();
}
