/*
 * Turns Markdown text into positioned text layouts and shapes for one width, paints them, and maps
 * between points and offsets in the selectable text. Text is parsed into blocks at once, but
 * geometry is made only when layout() sees a new width and runs build(), which refills the pieces,
 * shapes, boxes and selectable text together. Painting and hit testing work on that state, so
 * layout() has to come before them and again after setText(). Code blocks and tables sit in boxes
 * that scroll sideways; their contents are stored unscrolled and each user of them applies the
 * scroll, so scrolling needs no rebuild.
 */
#include "assistant/MarkdownLayout.h"

#include "widgets/SymbolIcon.h"
#include "assistant/MarkdownBlocks.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>

using namespace MarkdownText;

// A stretch of text shaped on its own: a heading, paragraph, quote, code block, list item, list
// number or table cell. `pos` and `area` are in the layout's own coordinates, before any scroll.
// Pieces live on the heap behind unique pointers, so references and raw pointers to them stay good
// while the list grows.
struct MarkdownLayout::Piece
{
    QTextLayout layout;
    QPointF pos;
    QColor color;
    int offset = -1; // where its text starts in the selectable text; -1: not selectable
    int box = -1;    // the box it scrolls with
    QRectF area;     // where a press means this piece (in a box: before it is scrolled)
};

// Shapes are painted in list order and before any text, so a later one covers an earlier one. With
// `box` at -1 a shape neither scrolls nor is clipped, which is how the backgrounds of the boxes
// themselves stand still.
struct MarkdownLayout::Shape
{
    enum class Kind { fill, border, line, dot, symbol };
    Kind kind = Kind::fill;
    QRectF rect;
    QColor color;
    qreal radius = 0;
    QString symbol;
    int box = -1;
};

// `scroll` stays between 0 and boxScrollLimit(); build() and scrollBox() both clamp it.
struct MarkdownLayout::Box
{
    QRectF rect;       // what shows
    qreal content = 0; // how wide what it holds is, its insets included
    qreal scroll = 0;
};

namespace {

QColor markdownAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QFont sizedFont(const QFont &base, qreal pixels, int weight = QFont::Normal)
{
    // Pixel sizes are whole numbers, so halves round up: 14.5 gives a 15 pixel font and 13.5 one
    // of 14.
    QFont font = base;
    font.setPixelSize(qRound(pixels));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Lays the lines out `width` wide; returns the height.
qreal flowMarkdown(QTextLayout &layout, qreal width, qreal extraSpacing = 0)
{
    layout.beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Insets can leave a width of zero or less in a narrow view; at least 1 keeps the line
        // breaking well defined.
        line.setLineWidth(std::max<qreal>(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height() + extraSpacing;
    }
    layout.endLayout();
    // The spacing is added after every line, so the last one is taken off again: three lines of 18
    // with a spacing of 2 reach 60 and return 58.
    return std::max<qreal>(y - extraSpacing, 0);
}

// How far the first baseline lies below the top of the layout; list markers are placed from it so
// that they line up with the first line of a wrapped item.
qreal firstBaseline(const QTextLayout &layout)
{
    return layout.lineCount() > 0 ? layout.lineAt(0).ascent() : 0;
}

// Uses the natural width of the text, not the width the lines were given, so a short cell laid out
// at the maximum cell width still reports its real size.
qreal widestLine(const QTextLayout &layout)
{
    qreal w = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        w = std::max(w, layout.lineAt(i).naturalTextWidth());
    return w;
}

// The bottom of the last line itself, so the extra spacing of flowMarkdown() counts between lines
// but not after the last.
qreal bottomOf(const QTextLayout &layout)
{
    return layout.lineCount() ? layout.lineAt(layout.lineCount() - 1).rect().bottom() : 0.0;
}

} // namespace

MarkdownLayout::MarkdownLayout(const QString &text, bool compact, const QFont &base, const QPalette &palette)
    : MarkdownLayout(parseBlocks(text), compact, base, palette)
{
    // Kept so that setText() with the same text returns early without parsing.
    m_text = text;
}

MarkdownLayout::MarkdownLayout(QList<Block> blocks, bool compact, const QFont &base, const QPalette &palette)
    : m_blocks(std::move(blocks))
    , m_compact(compact)
    , m_base(base)
    , m_palette(palette)
{
}

// Defined here because destroying the lists needs the complete Piece, Shape and Box types.
MarkdownLayout::~MarkdownLayout() = default;

void MarkdownLayout::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_blocks = parseBlocks(text);
    // No real width equals -1, so the next layout() rebuilds even at the old width. Until then
    // pieces and boxes still describe the old text, and the old boxes are what build() reads the
    // scroll positions from.
    m_width = -1;
}

qreal MarkdownLayout::layout(qreal width)
{
    // A repeated call with the same width costs nothing and returns the stored height.
    if (width != m_width)
        build(width);
    return m_height;
}

void MarkdownLayout::build(qreal width)
{
    // The scroll positions are saved before the boxes are cleared and given back at the end by
    // index: the second box gets what the second box had, whatever it now holds.
    std::vector<qreal> scrolled;
    for (const Box &box : m_boxes)
        scrolled.push_back(box.scroll);
    m_width = width;
    m_pieces.clear();
    m_shapes.clear();
    m_boxes.clear();
    m_selectable.clear();
    const QColor primary = m_palette.color(QPalette::Text);
    const QColor secondary = m_palette.color(QPalette::PlaceholderText);
    const QColor accent = m_palette.color(QPalette::Highlight);
    const QFont mono = [&] {
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPixelSize(12);
        return f;
    }();
    const qreal body = m_compact ? 12.5 : 13;
    // What goes into the selectable text before the next piece's own text.
    QString separator;
    // The separator is written only when a following piece arrives, and the offset is taken after
    // it. Paragraphs "Hi" and "Yo" give "Hi\n\nYo" with offsets 0 and 4, and nothing is left
    // trailing after the last piece.
    const auto selectable = [&](Piece &piece, const QString &text) {
        m_selectable += separator;
        separator.clear();
        piece.offset = int(m_selectable.size());
        m_selectable += text;
    };

    // One block's inline text as a piece of its own, laid out `w` wide at (x, y).
    const auto addInline = [&](const QString &markdown, const QFont &font, const QColor &color, qreal x, qreal y, qreal w,
                               bool struck = false, qreal spacing = 0) -> Piece & {
        auto piece = std::make_unique<Piece>();
        QString plain;
        QList<QTextLayout::FormatRange> formats;
        // Each format range starts at the length of the plain text so far, so ranges count
        // characters without markup: "a **b**" gives the text "a b" with one range of 2 characters
        // at 0 and one of 1 at 2.
        for (const InlineRun &run : parseInline(markdown)) {
            QTextCharFormat format;
            if (run.style & InlineRun::strong)
                format.setFontWeight(QFont::DemiBold);
            if (run.style & InlineRun::emphasis)
                format.setFontItalic(true);
            if ((run.style & InlineRun::strike) || struck)
                format.setFontStrikeOut(true);
            if (run.style & InlineRun::code) {
                format.setFontFamilies(mono.families());
                format.setBackground(markdownAlpha(primary, 0.08));
            }
            // The anchor stored here is what linkAt() later looks for and returns.
            if (!run.link.isEmpty()) {
                format.setAnchor(true);
                format.setAnchorHref(run.link);
                format.setForeground(m_palette.color(QPalette::Link));
                format.setFontUnderline(true);
            } else {
                format.setForeground(color);
            }
            formats.append({int(plain.size()), int(run.text.size()), format});
            plain += run.text;
        }
        piece->layout.setText(plain);
        piece->layout.setFont(font);
        piece->layout.setFormats(formats);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        piece->layout.setTextOption(option);
        const qreal h = flowMarkdown(piece->layout, w, spacing);
        piece->pos = QPointF(x, y);
        // The area runs over the full layout width, not just the `w` given to the text, so a press
        // in the indent or on a list marker still means this piece. Tables replace it once their
        // columns are known.
        piece->area = QRectF(0, y, width, h);
        piece->color = color;
        // The same string goes into the layout and the selectable text, so an offset minus the
        // piece's own offset is a position in its layout.
        selectable(*piece, plain);
        m_pieces.push_back(std::move(piece));
        return *m_pieces.back();
    };
    const auto pieceHeight = [](const Piece &piece) { return bottomOf(piece.layout); };
    const auto shape = [&](Shape::Kind kind, const QRectF &rect, const QColor &color, qreal radius = 0,
                           const QString &symbol = {}, int box = -1) { m_shapes.push_back({kind, rect, color, radius, symbol, box}); };

    qreal y = 0;
    bool first = true;
    for (const Block &block : std::as_const(m_blocks)) {
        if (!first)
            y += m_compact ? 5 : 8;
        first = false;
        // Tests the selectable text rather than `first`, so a rule at the top, which adds no text,
        // does not cause leading line breaks.
        separator = m_selectable.isEmpty() ? QString() : QStringLiteral("\n\n");
        switch (block.kind) {
        case Block::Kind::heading: {
            if (!m_compact)
                y += 2;
            const qreal size = block.level == 1 ? 16 : block.level == 2 ? 14.5 : 13.5;
            y += pieceHeight(addInline(block.text, sizedFont(m_base, size, QFont::DemiBold), primary, 0, y, width));
            break;
        }
        case Block::Kind::paragraph:
            y += pieceHeight(addInline(block.text, sizedFont(m_base, body), primary, 0, y, width, false, 2));
            break;
        case Block::Kind::quote: {
            Piece &piece = addInline(block.text, sizedFont(m_base, body), secondary, 11, y, width - 11);
            // The minimum keeps the bar at the side visible when the text is very low; the area
            // takes the same height so that presses match what is drawn.
            const qreal h = std::max<qreal>(pieceHeight(piece), 14);
            piece.area.setHeight(h);
            shape(Shape::Kind::fill, QRectF(0, y, 3, h), markdownAlpha(accent, 0.6), 1.5);
            y += h;
            break;
        }
        case Block::Kind::code: {
            // Lines as written, a line break being a line separator of the same length, so
            // positions in the layout are positions in the code.
            const int box = int(m_boxes.size());
            auto piece = std::make_unique<Piece>();
            QString shown = block.text;
            shown.replace(u'\n', QChar::LineSeparator);
            piece->layout.setText(shown);
            piece->layout.setFont(mono);
            QTextOption option;
            // Breaks may fall at any character, but only beyond maxCodeLineWidth; the view's width
            // plays no part, since longer lines are reached by scrolling.
            option.setWrapMode(QTextOption::WrapAnywhere);
            piece->layout.setTextOption(option);
            const qreal h = std::max(flowMarkdown(piece->layout, maxCodeLineWidth), QFontMetricsF(mono).height());
            piece->pos = QPointF(8, y + 8);
            piece->color = primary;
            piece->box = box;
            const QRectF rect(0, y, width, h + 16);
            // The 8 pixel inset on both sides belongs to the content: a widest line of 300 gives
            // 316.
            const qreal content = widestLine(piece->layout) + 16;
            // At least as wide as the box, so a press right of short code still lands in it, and
            // wider when the code has to scroll.
            piece->area = QRectF(0, y, std::max(width, content), h + 16);
            // The selectable text gets the original line breaks, not the line separators shown;
            // both are one character, so offsets agree.
            selectable(*piece, block.text);
            m_boxes.push_back({rect, content, 0});
            shape(Shape::Kind::fill, rect, markdownAlpha(primary, 0.06), 7);
            m_pieces.push_back(std::move(piece));
            y += h + 16;
            break;
        }
        case Block::Kind::rule:
            // A rule adds no piece and therefore nothing to the selectable text.
            shape(Shape::Kind::line, QRectF(0, y, width, 0), markdownAlpha(primary, 0.18));
            y += 1;
            break;
        case Block::Kind::list: {
            bool firstItem = true;
            for (const ListItem &item : block.items) {
                if (!firstItem) {
                    y += 4;
                    separator = QStringLiteral("\n");
                }
                firstItem = false;
                // Each level moves the item 14 to the right, but never past half the width, so
                // deeply nested items keep room for their text.
                const qreal x = std::min<qreal>(14.0 * item.indent, width / 2);
                const QFont font = sizedFont(m_base, body);
                qreal slot = 12;
                QString number;
                if (const auto *n = std::get_if<Number>(&item.kind)) {
                    number = QString::number(n->value) + u'.';
                    // Numbers share a slot of at least 16, which lines up the texts of
                    // neighbouring items; a wider number widens its own slot instead of running
                    // into the text.
                    slot = std::max<qreal>(16, QFontMetricsF(font).horizontalAdvance(number));
                } else if (std::holds_alternative<Task>(item.kind)) {
                    slot = 14;
                }
                const auto *task = std::get_if<Task>(&item.kind);
                const bool ticked = task && task->ticked;
                const Piece &text = addInline(item.text, font, ticked ? secondary : primary, x + slot + 6, y,
                                              width - x - slot - 6, ticked);
                const qreal baseline = y + firstBaseline(text.layout);
                if (!number.isEmpty()) {
                    // The number keeps offset -1: it is painted but stays out of the selection and
                    // the selectable text.
                    auto marker = std::make_unique<Piece>();
                    marker->layout.setText(number);
                    marker->layout.setFont(font);
                    flowMarkdown(marker->layout, slot);
                    const qreal advance = marker->layout.lineAt(0).naturalTextWidth();
                    // Right-aligned in the slot: a number 12 wide in a slot of 16 starts 4 in, so
                    // the dots of short and longer numbers line up.
                    marker->pos = QPointF(x + slot - advance, y);
                    marker->color = secondary;
                    m_pieces.push_back(std::move(marker));
                } else if (task) {
                    shape(Shape::Kind::symbol, QRectF(x + 1, baseline - 10.5, 12, 12), ticked ? QColor(52, 168, 83) : secondary,
                          0, ticked ? QStringLiteral("emblem-ok") : QStringLiteral("velto-circle"));
                } else {
                    // Centred in the slot of 12 (3.75 + 4.5 + 3.75), with its lower edge 3.5 above
                    // the baseline.
                    shape(Shape::Kind::dot, QRectF(x + 3.75, baseline - 3.5 - 4.5, 4.5, 4.5), secondary);
                }
                y += std::max<qreal>(pieceHeight(text), 12);
            }
            break;
        }
        case Block::Kind::table: {
            qsizetype columns = 0;
            for (const QStringList &row : block.rows)
                columns = std::max(columns, row.size());
            const QFont cell = sizedFont(m_base, 12);
            const QFont header = sizedFont(m_base, 12, QFont::DemiBold);
            const int box = int(m_boxes.size());
            // The background can only be made once the height is known, but has to be painted
            // under the divider; this is the place where it is inserted afterwards.
            const size_t shapesBefore = m_shapes.size();
            // Every cell on its own line up to maxCellWidth; a column is as wide as its widest
            // cell, and the grid scrolls when the columns are wider than the answer.
            struct Cell
            {
                Piece *piece;
                qsizetype row, column;
            };
            QList<Cell> cells;
            QList<qreal> widths(columns, 0);
            for (qsizetype r = 0; r < block.rows.size(); ++r) {
                if (r > 0)
                    separator = QStringLiteral("\n");
                for (qsizetype c = 0; c < columns; ++c) {
                    // Tabs pile up over empty cells, as those add no piece: "a", "", "c" gives
                    // "a\t\tc". The next row sets the separator anew, so tabs after a row's last
                    // filled cell are dropped.
                    if (c > 0)
                        separator += u'\t';
                    // value() returns an empty string past the end of a row, so short rows need no
                    // padding.
                    const QString text = block.rows[r].value(c);
                    if (text.isEmpty())
                        continue;
                    // Laid out at (0, 0) for now: the real place depends on the widths of all
                    // columns and heights of all rows, which the loops below work out.
                    Piece &piece = addInline(text, r == 0 ? header : cell, r == 0 ? secondary : primary, 0, 0, maxCellWidth);
                    piece.box = box;
                    widths[c] = std::max(widths[c], std::ceil(widestLine(piece.layout)));
                    cells.append({&piece, r, c});
                }
            }
            // Columns start after an inset of 9 and are 14 apart. Widths of 50 and 30 give lefts
            // of 9 and 73, a right edge of 103 and a content width of 112.
            QList<qreal> lefts(columns, 9);
            for (qsizetype c = 1; c < columns; ++c)
                lefts[c] = lefts[c - 1] + widths[c - 1] + 14;
            const qreal gridRight = columns ? lefts.last() + widths.last() : 9;
            const qreal content = gridRight + 9;
            const qreal top = y;
            y += 9;
            qsizetype next = 0;
            for (qsizetype r = 0; r < block.rows.size(); ++r) {
                qreal rowHeight = QFontMetricsF(cell).height();
                // The cells were collected row by row, so `next` only moves forward and firstCell
                // to next is exactly this row. A row without text gets the height of one line.
                const qsizetype firstCell = next;
                for (; next < cells.size() && cells[next].row == r; ++next)
                    rowHeight = std::max(rowHeight, pieceHeight(*cells[next].piece));
                for (qsizetype i = firstCell; i < next; ++i) {
                    Piece &piece = *cells[i].piece;
                    const qreal x = lefts[cells[i].column];
                    piece.pos = QPointF(x, y);
                    // Grown by half of each gap, 7 to the sides and 2.5 up and down, so
                    // neighbouring areas meet: with a first column 50 wide, both areas touch at
                    // 66.
                    piece.area = QRectF(x - 7, y - 2.5, widths[cells[i].column] + 14, rowHeight + 5);
                }
                y += rowHeight;
                // Drawn in the middle of the gap below the header row; as part of the box it
                // scrolls with the columns.
                if (r == 0)
                    shape(Shape::Kind::line, QRectF(9, y + 2.5, gridRight - 9, 0), markdownAlpha(primary, 0.15), 0, {}, box);
                if (r + 1 < block.rows.size())
                    y += 5;
            }
            y += 9;
            const QRectF rect(0, top, width, y - top);
            m_boxes.push_back({rect, content, 0});
            // Under the divider.
            m_shapes.insert(m_shapes.begin() + qsizetype(shapesBefore),
                            {Shape{Shape::Kind::fill, rect, markdownAlpha(primary, 0.04), 8, {}, -1},
                             Shape{Shape::Kind::border, rect, markdownAlpha(primary, 0.08), 8, {}, -1}});
            break;
        }
        }
    }
    m_height = y;
    // Clamped because the content may have shrunk or the box grown: a saved 120 becomes 80 if that
    // is the new limit. Positions of boxes that no longer exist are dropped.
    for (size_t i = 0; i < m_boxes.size() && i < scrolled.size(); ++i)
        m_boxes[i].scroll = std::clamp<qreal>(scrolled[i], 0, boxScrollLimit(int(i)));
}

// `selectionStart` and `selectionEnd` are offsets in the selectable text, the end not included; if
// the start is not below the end, no selection is drawn.
void MarkdownLayout::paint(QPainter &painter, const QPointF &origin, int selectionStart, int selectionEnd) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(origin);
    // What a box holds is clipped to it and moved by its scroll.
    const auto inBox = [&](int box, const auto &draw) {
        if (box < 0)
            return draw();
        painter.save();
        // The clip is set before the translation because the box's rect is in unscrolled
        // coordinates; the other way round the window would move along with its content.
        // Intersecting keeps any clip the caller has set.
        painter.setClipRect(m_boxes[size_t(box)].rect, Qt::IntersectClip);
        painter.translate(-m_boxes[size_t(box)].scroll, 0);
        draw();
        painter.restore();
    };
    for (const Shape &s : m_shapes) {
        inBox(s.box, [&] {
            switch (s.kind) {
            case Shape::Kind::fill:
                painter.setPen(Qt::NoPen);
                painter.setBrush(s.color);
                painter.drawRoundedRect(s.rect, s.radius, s.radius);
                break;
            case Shape::Kind::border:
                painter.setPen(QPen(s.color, 1));
                painter.setBrush(Qt::NoBrush);
                // Half a pixel inwards, so a pen 1 wide covers whole pixels and stays inside the
                // rect.
                painter.drawRoundedRect(s.rect.adjusted(0.5, 0.5, -0.5, -0.5), s.radius, s.radius);
                break;
            case Shape::Kind::line:
                painter.setPen(QPen(s.color, 1));
                painter.drawLine(QPointF(s.rect.left(), s.rect.top() + 0.5), QPointF(s.rect.right(), s.rect.top() + 0.5));
                break;
            case Shape::Kind::dot:
                painter.setPen(Qt::NoPen);
                painter.setBrush(s.color);
                painter.drawEllipse(s.rect);
                break;
            case Shape::Kind::symbol:
                paintSymbol(painter, s.symbol, s.rect, s.color);
                break;
            }
        });
    }
    QTextCharFormat selected;
    selected.setBackground(m_palette.color(QPalette::Highlight));
    selected.setForeground(m_palette.color(QPalette::HighlightedText));
    for (const auto &piece : m_pieces) {
        QList<QTextLayout::FormatRange> selection;
        if (piece->offset >= 0 && selectionStart < selectionEnd) {
            // Cuts the selection down to this piece: for a piece of 5 characters at offset 4, the
            // selection 2 to 7 becomes 0 to 3. One that only touches a separator gives no range.
            const int from = std::max(selectionStart - piece->offset, 0);
            const int to = std::min(selectionEnd - piece->offset, int(piece->layout.text().size()));
            if (from < to)
                selection.append({from, to - from, selected});
        }
        inBox(piece->box, [&] {
            // Colours text without a foreground format of its own, such as code blocks and list
            // numbers.
            painter.setPen(piece->color);
            piece->layout.draw(&painter, piece->pos, selection);
        });
    }
    painter.restore();
}

QString MarkdownLayout::linkAt(const QPointF &point) const
{
    for (const auto &piece : m_pieces) {
        QPointF local = point - piece->pos;
        if (piece->box >= 0) {
            const Box &box = m_boxes[size_t(piece->box)];
            // Tests the point as shown, before the scroll is added, so content scrolled out of the
            // box does not react.
            if (!box.rect.contains(point))
                continue;
            local.rx() += box.scroll;
        }
        const QTextLayout &layout = piece->layout;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            if (local.y() < line.y() || local.y() >= line.y() + line.height())
                continue;
            if (local.x() < 0 || local.x() > line.naturalTextWidth())
                return {};
            // Takes the character under the point, unlike cursorAt(), which looks for the nearest
            // gap between characters.
            const int cursor = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
            for (const QTextLayout::FormatRange &range : layout.formats()) {
                if (cursor >= range.start && cursor < range.start + range.length && range.format.isAnchor())
                    return range.format.anchorHref();
            }
            return {};
        }
    }
    return {};
}

// Points above the first line use the first and points below the last use the last, so a drag
// beyond the text still gives a position. The result is a gap between characters, as a selection
// edge needs.
int MarkdownLayout::cursorAt(const QTextLayout &layout, const QPointF &local)
{
    if (layout.lineCount() == 0)
        return 0;
    int i = 0;
    while (i + 1 < layout.lineCount() && local.y() >= layout.lineAt(i + 1).y())
        ++i;
    return layout.lineAt(i).xToCursor(local.x(), QTextLine::CursorBetweenCharacters);
}

int MarkdownLayout::offsetAt(const QPointF &point) const
{
    // The piece under the point; else the nearest one on its height; else, between or
    // beside the blocks, the start of the next piece down.
    const Piece *best = nullptr;
    qreal bestDistance = 0;
    QPointF bestPoint;
    for (const auto &piece : m_pieces) {
        if (piece->offset < 0)
            continue;
        QPointF p = point;
        // Areas are stored unscrolled, so the scroll is added to the point instead; bestPoint
        // keeps this shifted point for cursorAt().
        if (piece->box >= 0)
            p.rx() += m_boxes[size_t(piece->box)].scroll;
        const QRectF &area = piece->area;
        if (p.y() < area.top() || p.y() >= area.bottom())
            continue;
        const qreal distance = p.x() < area.left() ? area.left() - p.x() : p.x() > area.right() ? p.x() - area.right() : 0;
        // Only a strictly smaller distance replaces the best, so on a tie the earlier piece wins.
        // In a table this sends a press on an empty cell to the closest filled one in its row.
        if (!best || distance < bestDistance) {
            best = piece.get();
            bestDistance = distance;
            bestPoint = p;
        }
        if (distance == 0)
            break;
    }
    if (best)
        return best->offset + cursorAt(best->layout, bestPoint - best->pos);
    // Pieces are stored from top to bottom, so the first one starting below the point is the next
    // one down; below everything the end of the text is returned.
    for (const auto &piece : m_pieces) {
        if (piece->offset >= 0 && piece->area.top() > point.y())
            return piece->offset;
    }
    return int(m_selectable.size());
}

int MarkdownLayout::boxCount() const
{
    return int(m_boxes.size());
}

int MarkdownLayout::boxAt(const QPointF &point) const
{
    for (size_t i = 0; i < m_boxes.size(); ++i) {
        if (m_boxes[i].rect.contains(point))
            return int(i);
    }
    return -1;
}

QRectF MarkdownLayout::boxRect(int box) const
{
    // An index out of range, such as the -1 of boxAt(), gives an empty rect.
    return box >= 0 && box < boxCount() ? m_boxes[size_t(box)].rect : QRectF();
}

qreal MarkdownLayout::boxScroll(int box) const
{
    return box >= 0 && box < boxCount() ? m_boxes[size_t(box)].scroll : 0;
}

qreal MarkdownLayout::boxScrollLimit(int box) const
{
    if (box < 0 || box >= boxCount())
        return 0;
    const Box &b = m_boxes[size_t(box)];
    // Rounded up so that the last fraction of a pixel can be reached: content of 316 in a box 200
    // wide gives 116, and content that fits gives 0.
    return std::max<qreal>(std::ceil(b.content - b.rect.width()), 0);
}

// Returns whether anything moved. With a limit of 116 and a scroll of 100, a step of 40 stops at
// 116 and returns true; the same step again returns false.
bool MarkdownLayout::scrollBox(int box, qreal by)
{
    if (box < 0 || box >= boxCount())
        return false;
    qreal &scroll = m_boxes[size_t(box)].scroll;
    const qreal moved = std::clamp<qreal>(scroll + by, 0, boxScrollLimit(box));
    if (moved == scroll)
        return false;
    scroll = moved;
    return true;
}

const MarkdownLayout::Piece *MarkdownLayout::pieceHolding(int offset) const
{
    // A position between two pieces (in a separator) counts as the start of the next one.
    for (const auto &piece : m_pieces) {
        // The end of a piece still belongs to it. With "Hi" at 0 and the next piece at 4, offset 2
        // finds the first and 3 the second; past the last piece nothing is found.
        if (piece->offset >= 0 && offset <= piece->offset + piece->layout.text().size())
            return piece.get();
    }
    return nullptr;
}

// The point as shown, with the box's scroll taken off, at half the height of the line, so it falls
// inside the line rather than on its edge.
QPointF MarkdownLayout::positionOf(int offset) const
{
    const Piece *piece = pieceHolding(offset);
    if (!piece)
        return QPointF(0, m_height);
    // An offset inside the separator lies before the piece it was given to, so it is raised to
    // that piece's start.
    const int local = std::max(offset - piece->offset, 0);
    const QTextLine line = piece->layout.lineForTextPosition(local);
    if (!line.isValid())
        return piece->pos;
    const qreal scroll = piece->box >= 0 ? m_boxes[size_t(piece->box)].scroll : 0;
    return piece->pos + QPointF(line.cursorToX(local) - scroll, line.y() + line.height() / 2);
}

// Scrolls only sideways and only as far as needed; returns whether the box moved, so false also
// when the offset is already well in view or not in a box.
bool MarkdownLayout::revealOffset(int offset)
{
    const Piece *piece = pieceHolding(offset);
    if (!piece || piece->box < 0)
        return false;
    const Box &box = m_boxes[size_t(piece->box)];
    const qreal x = positionOf(offset).x(); // as shown, the box's scroll taken off
    // Keeps some text visible beyond the offset; the cap of a quarter stops the two margins from
    // meeting in a narrow box.
    const qreal margin = std::min<qreal>(16, box.rect.width() / 4);
    if (x < margin)
        return scrollBox(piece->box, x - margin);
    // Boxes start at x = 0, so x compares directly with the width: in a box 200 wide, x = 250
    // scrolls by 66 and ends at 184.
    if (x > box.rect.width() - margin)
        return scrollBox(piece->box, x - (box.rect.width() - margin));
    return false;
}

bool MarkdownLayout::isBoxKey(const QKeyEvent &event)
{
    // The keypad flag is ignored because arrow keys can carry it without the user holding a
    // modifier; with Shift, Ctrl or Alt the key is not a box key.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::NoModifier
        && (event.key() == Qt::Key_Left || event.key() == Qt::Key_Right || event.key() == Qt::Key_Home
            || event.key() == Qt::Key_End);
}

// Any key but Left, Right and Home acts as End, so callers have to ask isBoxKey() first.
bool MarkdownLayout::scrollBoxByKey(int box, const QKeyEvent &event)
{
    const qreal limit = boxScrollLimit(box);
    switch (event.key()) {
    case Qt::Key_Left: return scrollBox(box, -40);
    case Qt::Key_Right: return scrollBox(box, 40);
    // The scroll is never above the limit, so moving by the whole limit is enough to reach either
    // end; scrollBox() clamps the rest.
    case Qt::Key_Home: return scrollBox(box, -limit);
    default: return scrollBox(box, limit);
    }
}

// The result is in pixels and signed for use as scrollBox()'s step; nullopt means the turn is not
// sideways.
std::optional<qreal> MarkdownLayout::sidewaysWheel(const QWheelEvent &event)
{
    const QPoint angle = event.angleDelta();
    const QPoint pixels = event.pixelDelta();
    // Without Shift the horizontal part has to be strictly larger, so an even diagonal counts as
    // vertical. With Shift a plain vertical turn is taken too, which is why y is used below when x
    // is 0.
    if (!(event.modifiers() & Qt::ShiftModifier) && std::abs(angle.x()) <= std::abs(angle.y()))
        return std::nullopt;
    // Content follows the wheel: a turn away (negative) moves it on to the right.
    if (!pixels.isNull())
        return -(pixels.x() != 0 ? pixels.x() : pixels.y());
    // A full notch is 120 units and moves 48 pixels: an angle of -120 gives +48, and finer wheels
    // give a matching fraction.
    return -(angle.x() != 0 ? angle.x() : angle.y()) / 120.0 * 48;
}

// Returns the word as start and end, the end not included. Letters, digits, combining marks and
// underscores make up words.
std::pair<int, int> MarkdownLayout::wordAround(const QString &text, int offset)
{
    const auto wordy = [&](qsizetype i) {
        const QChar c = text.at(i);
        return c.isLetterOrNumber() || c.isMark() || c == u'_';
    };
    offset = std::clamp(offset, 0, int(text.size()));
    // Prefers the character after the offset, then the one before, so the end of a word still
    // finds it: in "ab cd", offset 2 gives 0 to 2 and offset 5 gives 3 to 5. With no word on
    // either side the result is an empty range at the offset.
    qsizetype at = offset < text.size() && wordy(offset) ? offset : offset > 0 && wordy(offset - 1) ? offset - 1 : -1;
    if (at < 0)
        return {offset, offset};
    qsizetype start = at, end = at + 1;
    while (start > 0 && wordy(start - 1))
        --start;
    while (end < text.size() && wordy(end))
        ++end;
    return {int(start), int(end)};
}

// Has to give the same characters as m_selectable after build(), separators included, or offsets
// taken from one will not fit the other; change both together.
QString MarkdownLayout::selectableTextOf(const QList<Block> &blocks)
{
    // Mirrors what build() hands to its pieces, without shaping anything.
    QString out;
    QString separator;
    const auto add = [&](const QString &text) {
        out += separator;
        separator.clear();
        out += text;
    };
    const auto flat = [](const QString &markdown) {
        QString plain;
        for (const InlineRun &run : parseInline(markdown))
            plain += run.text;
        return plain;
    };
    for (const Block &block : blocks) {
        separator = out.isEmpty() ? QString() : QStringLiteral("\n\n");
        switch (block.kind) {
        case Block::Kind::code: add(block.text); break;
        case Block::Kind::rule: break;
        case Block::Kind::list:
            for (qsizetype i = 0; i < block.items.size(); ++i) {
                if (i > 0)
                    separator = QStringLiteral("\n");
                add(flat(block.items[i].text));
            }
            break;
        case Block::Kind::table: {
            qsizetype columns = 0;
            for (const QStringList &row : block.rows)
                columns = std::max(columns, row.size());
            for (qsizetype r = 0; r < block.rows.size(); ++r) {
                if (r > 0)
                    separator = QStringLiteral("\n");
                for (qsizetype c = 0; c < columns; ++c) {
                    // Tabs pile up over empty cells here as in build(), and the new row resets
                    // them.
                    if (c > 0)
                        separator += u'\t';
                    if (const QString text = block.rows[r].value(c); !text.isEmpty())
                        add(flat(text));
                }
            }
            break;
        }
        default: add(flat(block.text)); break;
        }
    }
    return out;
}

// Made from the blocks alone, so it needs no layout() first. It is not the selectable text: rules
// appear as "---", list items get an indent and "- ", and offsets do not carry over.
QString MarkdownLayout::plainText() const
{
    QStringList parts;
    for (const Block &block : std::as_const(m_blocks)) {
        const auto flat = [](const QString &markdown) {
            QString out;
            for (const InlineRun &run : parseInline(markdown))
                out += run.text;
            return out;
        };
        switch (block.kind) {
        case Block::Kind::code: parts << block.text; break;
        case Block::Kind::rule: parts << QStringLiteral("---"); break;
        case Block::Kind::list: {
            QStringList lines;
            // Numbered and task items get the same dash; an item at indent 2 starts with four
            // spaces.
            for (const ListItem &item : block.items)
                lines << QString(item.indent * 2, u' ') + u"- " + flat(item.text);
            parts << lines.join(u'\n');
            break;
        }
        case Block::Kind::table: {
            QStringList lines;
            for (const QStringList &row : block.rows) {
                QStringList cells;
                // Each row keeps its own cells, empty ones at the end included, so their tabs
                // stay, unlike in the selectable text.
                for (const QString &cell : row)
                    cells << flat(cell);
                lines << cells.join(u'\t');
            }
            parts << lines.join(u'\n');
            break;
        }
        default: parts << flat(block.text); break;
        }
    }
    return parts.join(QStringLiteral("\n\n"));
}
