#pragma once

#include "assistant/MarkdownBlocks.h"

#include <QFont>
#include <QPalette>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class QPainter;
class QTextLayout;

// An assistant answer (the Markdown subset of MarkdownBlocks) laid out for painting: headings,
// paragraphs, lists with their markers, quotes with their bar, code boxes, tables and rules,
// the inline styles as text formats. Nothing is ever handed to a rich-text engine: raw HTML
// stays text and a link is only a format that linkAt() reports, for http, https and mailto.
//
// Sizes follow the answer's fixed typography in pixels; `compact` is the denser variant
// (5 px between blocks, paragraphs and lists at 12.5). Main thread (it uses the GUI's fonts).
class MarkdownLayout
{
public:
    MarkdownLayout(const QString &text, bool compact, const QFont &base, const QPalette &palette);
    // Blocks already read (on a worker, or one run of a longer text): laid out as they are.
    MarkdownLayout(QList<MarkdownText::Block> blocks, bool compact, const QFont &base, const QPalette &palette);
    ~MarkdownLayout();
    MarkdownLayout(const MarkdownLayout &) = delete;
    MarkdownLayout &operator=(const MarkdownLayout &) = delete;

    // Lays the blocks out `width` pixels wide; returns the height. O(text) per call.
    qreal layout(qreal width);
    qreal height() const { return m_height; }
    qreal width() const { return m_width; }
    void paint(QPainter &painter, const QPointF &origin) const;
    // The link under `point` (relative to the origin), else empty.
    QString linkAt(const QPointF &point) const;
    // The text of the blocks, inline marks taken out: what Copy puts on the clipboard.
    QString plainText() const;

private:
    struct Piece;
    struct Shape;
    void build(qreal width);

    QList<MarkdownText::Block> m_blocks; // read once, laid out at every width
    bool m_compact = false;
    QFont m_base;
    QPalette m_palette;
    qreal m_width = -1;
    qreal m_height = 0;
    std::vector<std::unique_ptr<Piece>> m_pieces;
    std::vector<Shape> m_shapes;
};
