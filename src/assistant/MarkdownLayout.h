#pragma once

#include "assistant/MarkdownBlocks.h"

#include <QFont>
#include <QPalette>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QKeyEvent;
class QPainter;
class QTextLayout;
class QWheelEvent;

// An assistant answer (the Markdown subset of MarkdownBlocks) laid out for painting: headings,
// paragraphs, lists with their markers, quotes with their bar, code boxes, tables and rules,
// the inline styles as text formats. Nothing is ever handed to a rich-text engine: raw HTML
// stays text and a link is only a format that linkAt() reports, for http, https and mailto.
//
// Paragraphs, lists, quotes and headings wrap to the width; code blocks and tables keep their
// lines and scroll sideways inside their boxes (a code line wider than maxCodeLineWidth and a
// cell wider than maxCellWidth still wrap there, so no line grows without bound).
//
// Its text can be selected: selectableText() is what the answer shows, in reading order, and
// a selection is a range of it that paint() highlights. Positions in it stay where they are
// when the answer grows at its end.
//
// Sizes follow the answer's fixed typography in pixels; `compact` is the denser variant
// (5 px between blocks, paragraphs and lists at 12.5). Main thread (it uses the GUI's fonts).
class MarkdownLayout
{
public:
    static constexpr qreal maxCodeLineWidth = 20000, maxCellWidth = 560;

    MarkdownLayout(const QString &text, bool compact, const QFont &base, const QPalette &palette);
    // Blocks already read (on a worker, or one run of a longer text): laid out as they are.
    MarkdownLayout(QList<MarkdownText::Block> blocks, bool compact, const QFont &base, const QPalette &palette);
    ~MarkdownLayout();
    MarkdownLayout(const MarkdownLayout &) = delete;
    MarkdownLayout &operator=(const MarkdownLayout &) = delete;

    // The answer grew or changed: laid out again at the next layout(); the boxes keep how far
    // they were scrolled.
    void setText(const QString &text);
    QString text() const { return m_text; }

    // Lays the blocks out `width` pixels wide; returns the height. O(text) per call.
    qreal layout(qreal width);
    qreal height() const { return m_height; }
    qreal width() const { return m_width; }
    // Paints at `origin`, the characters [selectionStart, selectionEnd) of selectableText()
    // highlighted.
    void paint(QPainter &painter, const QPointF &origin, int selectionStart = 0, int selectionEnd = 0) const;
    // The link under `point` (relative to the origin), else empty.
    QString linkAt(const QPointF &point) const;
    // The text of the blocks, inline marks taken out: what Copy puts on the clipboard.
    QString plainText() const;

    // The shown text as laid out: blocks a blank line apart, list items and table rows on
    // lines of their own, cells a tab apart, code verbatim; list markers are not part of it.
    const QString &selectableText() const { return m_selectable; }
    // The same text for blocks not laid out (as selectableText() gives it after layout()).
    static QString selectableTextOf(const QList<MarkdownText::Block> &blocks);
    // The position in selectableText() nearest to `point` (relative to the origin): before
    // the first text 0, after the last its end, between blocks the start of the next.
    int offsetAt(const QPointF &point) const;
    // Where position `offset` stands (relative to the origin): its caret's x, the middle of
    // its line, a box's scroll taken off.
    QPointF positionOf(int offset) const;

    // The scrolling boxes (code blocks and tables), numbered in reading order.
    int boxCount() const;
    int boxAt(const QPointF &point) const; // -1 outside every box
    QRectF boxRect(int box) const;
    qreal boxScroll(int box) const;
    qreal boxScrollLimit(int box) const; // 0 when what it holds fits
    // Moves the box sideways by `by` pixels within its limits; whether it moved.
    bool scrollBox(int box, qreal by);
    // Scrolls the box holding `offset` (if any) so that the position shows; whether it moved.
    bool revealOffset(int offset);

    // Left, Right, Home and End without modifiers: the keys that move a box sideways.
    static bool isBoxKey(const QKeyEvent &event);
    // Moves the box as such a key says: 40 px, or to its start or end; whether it moved.
    bool scrollBoxByKey(int box, const QKeyEvent &event);
    // How far a wheel turned sideways (Shift, or a sideways wheel) moves a box; none for a
    // turn up or down.
    static std::optional<qreal> sidewaysWheel(const QWheelEvent &event);

    // The position in `layout` nearest to `local`, its lines taken from top to bottom.
    static int cursorAt(const QTextLayout &layout, const QPointF &local);
    // The word around `offset` in `text` as [start, end); empty at a space.
    static std::pair<int, int> wordAround(const QString &text, int offset);

private:
    struct Piece;
    struct Shape;
    struct Box;
    void build(qreal width);
    const Piece *pieceHolding(int offset) const;

    QString m_text; // empty when made from blocks
    QList<MarkdownText::Block> m_blocks; // read once, laid out at every width
    bool m_compact = false;
    QFont m_base;
    QPalette m_palette;
    qreal m_width = -1;
    qreal m_height = 0;
    std::vector<std::unique_ptr<Piece>> m_pieces;
    std::vector<Shape> m_shapes;
    std::vector<Box> m_boxes;
    QString m_selectable;
};
