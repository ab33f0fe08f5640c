#include "assistant/MarkdownLayout.h"

#include "assistant/AssistantSymbols.h"
#include "assistant/MarkdownBlocks.h"

#include <QFontDatabase>
#include <QPainter>
#include <QTextLayout>

using namespace MarkdownText;

struct MarkdownLayout::Piece
{
    QTextLayout layout;
    QPointF pos;
    QColor color;
    bool struck = false;
};

struct MarkdownLayout::Shape
{
    enum class Kind { fill, border, line, dot, symbol };
    Kind kind = Kind::fill;
    QRectF rect;
    QColor color;
    qreal radius = 0;
    QString symbol;
};

namespace {

QColor markdownAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

QFont sizedFont(const QFont &base, qreal pixels, int weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(qRound(pixels));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Lays the lines out `width` wide (unbounded lines when `wrap` is false); returns the height.
qreal flowMarkdown(QTextLayout &layout, qreal width, qreal extraSpacing = 0)
{
    layout.beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max<qreal>(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height() + extraSpacing;
    }
    layout.endLayout();
    return std::max<qreal>(y - extraSpacing, 0);
}

qreal firstBaseline(const QTextLayout &layout)
{
    return layout.lineCount() > 0 ? layout.lineAt(0).ascent() : 0;
}

} // namespace

MarkdownLayout::MarkdownLayout(const QString &text, bool compact, const QFont &base, const QPalette &palette)
    : MarkdownLayout(parseBlocks(text), compact, base, palette)
{
}

MarkdownLayout::MarkdownLayout(QList<Block> blocks, bool compact, const QFont &base, const QPalette &palette)
    : m_blocks(std::move(blocks))
    , m_compact(compact)
    , m_base(base)
    , m_palette(palette)
{
}

MarkdownLayout::~MarkdownLayout() = default;

qreal MarkdownLayout::layout(qreal width)
{
    if (width != m_width)
        build(width);
    return m_height;
}

void MarkdownLayout::build(qreal width)
{
    m_width = width;
    m_pieces.clear();
    m_shapes.clear();
    const QColor primary = m_palette.color(QPalette::Text);
    const QColor secondary = m_palette.color(QPalette::PlaceholderText);
    const QColor accent = m_palette.color(QPalette::Highlight);
    const QFont mono = [&] {
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPixelSize(12);
        return f;
    }();
    const qreal body = m_compact ? 12.5 : 13;

    // One block's inline text as a piece of its own, laid out `w` wide at (x, y).
    const auto addInline = [&](const QString &markdown, const QFont &font, const QColor &color, qreal x, qreal y, qreal w,
                               bool struck = false, qreal spacing = 0) -> Piece & {
        auto piece = std::make_unique<Piece>();
        QString plain;
        QList<QTextLayout::FormatRange> formats;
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
        flowMarkdown(piece->layout, w, spacing);
        piece->pos = QPointF(x, y);
        piece->color = color;
        m_pieces.push_back(std::move(piece));
        return *m_pieces.back();
    };
    const auto pieceHeight = [](const Piece &piece) {
        const QTextLayout &l = piece.layout;
        return l.lineCount() ? l.lineAt(l.lineCount() - 1).rect().bottom() : 0.0;
    };
    const auto shape = [&](Shape::Kind kind, const QRectF &rect, const QColor &color, qreal radius = 0,
                           const QString &symbol = {}) { m_shapes.push_back({kind, rect, color, radius, symbol}); };

    qreal y = 0;
    bool first = true;
    for (const Block &block : std::as_const(m_blocks)) {
        if (!first)
            y += m_compact ? 5 : 8;
        first = false;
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
            const Piece &piece = addInline(block.text, sizedFont(m_base, body), secondary, 11, y, width - 11);
            const qreal h = std::max<qreal>(pieceHeight(piece), 14);
            shape(Shape::Kind::fill, QRectF(0, y, 3, h), markdownAlpha(accent, 0.6), 1.5);
            y += h;
            break;
        }
        case Block::Kind::code: {
            auto piece = std::make_unique<Piece>();
            piece->layout.setText(block.text);
            piece->layout.setFont(mono);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            piece->layout.setTextOption(option);
            const qreal h = std::max(flowMarkdown(piece->layout, width - 16), QFontMetricsF(mono).height());
            piece->pos = QPointF(8, y + 8);
            piece->color = primary;
            shape(Shape::Kind::fill, QRectF(0, y, width, h + 16), markdownAlpha(primary, 0.06), 7);
            m_pieces.push_back(std::move(piece));
            y += h + 16;
            break;
        }
        case Block::Kind::rule:
            shape(Shape::Kind::line, QRectF(0, y, width, 0), markdownAlpha(primary, 0.18));
            y += 1;
            break;
        case Block::Kind::list: {
            bool firstItem = true;
            for (const ListItem &item : block.items) {
                if (!firstItem)
                    y += 4;
                firstItem = false;
                const qreal x = std::min<qreal>(14.0 * item.indent, width / 2);
                const QFont font = sizedFont(m_base, body);
                qreal slot = 12;
                QString number;
                if (const auto *n = std::get_if<Number>(&item.kind)) {
                    number = QString::number(n->value) + u'.';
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
                    auto marker = std::make_unique<Piece>();
                    marker->layout.setText(number);
                    marker->layout.setFont(font);
                    flowMarkdown(marker->layout, slot);
                    const qreal advance = marker->layout.lineAt(0).naturalTextWidth();
                    marker->pos = QPointF(x + slot - advance, y);
                    marker->color = secondary;
                    m_pieces.push_back(std::move(marker));
                } else if (task) {
                    shape(Shape::Kind::symbol, QRectF(x + 1, baseline - 10.5, 12, 12), ticked ? QColor(52, 168, 83) : secondary,
                          0, ticked ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
                } else {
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
            // Natural widths, then shared out when the table is wider than the answer: cells wrap.
            QList<qreal> natural(columns, 0);
            for (qsizetype r = 0; r < block.rows.size(); ++r) {
                const QFontMetricsF metrics(r == 0 ? header : cell);
                for (qsizetype c = 0; c < block.rows[r].size(); ++c)
                    natural[c] = std::max(natural[c], metrics.horizontalAdvance(block.rows[r][c]) + 1);
            }
            const qreal room = std::max<qreal>(width - 18 - 14.0 * (columns - 1), columns * 24.0);
            qreal total = 0;
            for (qreal w : natural)
                total += w;
            QList<qreal> widths = natural;
            if (total > room) {
                for (qreal &w : widths)
                    w = std::max<qreal>(24, room * w / total);
            }
            const qreal top = y;
            y += 9;
            for (qsizetype r = 0; r < block.rows.size(); ++r) {
                qreal x = 9, rowHeight = QFontMetricsF(cell).height();
                for (qsizetype c = 0; c < columns; ++c) {
                    const QString text = block.rows[r].value(c);
                    if (!text.isEmpty()) {
                        const Piece &piece = addInline(text, r == 0 ? header : cell, r == 0 ? secondary : primary, x, y,
                                                       widths[c]);
                        rowHeight = std::max(rowHeight, pieceHeight(piece));
                    }
                    x += widths[c] + 14;
                }
                y += rowHeight;
                if (r == 0) {
                    shape(Shape::Kind::line, QRectF(9, y + 2.5, x - 14 - 9, 0), markdownAlpha(primary, 0.15));
                }
                if (r + 1 < block.rows.size())
                    y += 5;
            }
            y += 9;
            const QRectF box(0, top, width, y - top);
            shape(Shape::Kind::fill, box, markdownAlpha(primary, 0.04), 8);
            shape(Shape::Kind::border, box, markdownAlpha(primary, 0.08), 8);
            break;
        }
        }
    }
    m_height = y;
}

void MarkdownLayout::paint(QPainter &painter, const QPointF &origin) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(origin);
    for (const Shape &s : m_shapes) {
        switch (s.kind) {
        case Shape::Kind::fill:
            painter.setPen(Qt::NoPen);
            painter.setBrush(s.color);
            painter.drawRoundedRect(s.rect, s.radius, s.radius);
            break;
        case Shape::Kind::border:
            painter.setPen(QPen(s.color, 1));
            painter.setBrush(Qt::NoBrush);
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
            paintAssistantSymbol(painter, s.symbol, s.rect, s.color);
            break;
        }
    }
    for (const auto &piece : m_pieces) {
        painter.setPen(piece->color);
        piece->layout.draw(&painter, piece->pos);
    }
    painter.restore();
}

QString MarkdownLayout::linkAt(const QPointF &point) const
{
    for (const auto &piece : m_pieces) {
        const QPointF local = point - piece->pos;
        const QTextLayout &layout = piece->layout;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            if (local.y() < line.y() || local.y() >= line.y() + line.height())
                continue;
            if (local.x() < 0 || local.x() > line.naturalTextWidth())
                return {};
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
            for (const ListItem &item : block.items)
                lines << QString(item.indent * 2, u' ') + u"- " + flat(item.text);
            parts << lines.join(u'\n');
            break;
        }
        case Block::Kind::table: {
            QStringList lines;
            for (const QStringList &row : block.rows) {
                QStringList cells;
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
