/*
 * Draws a conversation as a scrolling column and handles selection, links and folding in it. An
 * agent signal leads to reload, which copies the transcript and cuts it into items; relayout then
 * measures the items in sight, places their tops, sets the scroll range and asks for a repaint.
 * One routine, drawItem, serves measuring, painting and hit testing, so the three agree on
 * geometry. Heights and answer layouts are cached by item id and must be dropped when their
 * content changes. The flag m_stick says whether the view follows the bottom, and m_adjusting
 * marks scroll bar changes made by the view itself.
 */
#include "assistant/TranscriptView.h"

#include "ai/CharacterLimit.h"
#include "assistant/AssistantLinks.h"
#include "assistant/AssistantGlyphs.h"
#include "widgets/SymbolIcon.h"
#include "assistant/MarkdownLayout.h"
#include "widgets/Motion.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The height assumed for an item not yet measured. It places the tops and sizes the scroll range
// until the item comes into view and relayout takes its true height.
constexpr qreal estimatedHeight = 44;
constexpr qreal thinkingHeight = 18;

const QColor doneGreen(52, 168, 83);
const QColor failedRed(219, 68, 55);
const QColor warningOrange(240, 140, 20);

// The colour comes in by value, so the shared constants and palette colours passed here keep their
// own alpha.
QColor cardAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// Lays out at most `maxLines` lines (0: all) `width` wide; returns their height.
qreal flowLines(QTextLayout &layout, qreal width, int maxLines = 0)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (int n = 0; maxLines == 0 || n < maxLines; ++n) {
        // An invalid line means the text is used up, which ends the loop when maxLines is 0. With
        // a limit, text beyond the last line gets no line at all and so is neither measured nor
        // drawn.
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Callers subtract paddings and icon columns from the width, so it can arrive at zero or
        // below in a very narrow view.
        line.setLineWidth(std::max<qreal>(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

// The width of the widest line as broken. It has a meaning only after flowLines, since a layout
// without lines gives 0.
qreal naturalWidth(const QTextLayout &layout)
{
    qreal w = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        w = std::max(w, layout.lineAt(i).naturalTextWidth());
    return w;
}

void drawLines(QPainter &painter, const QTextLayout &layout, const QPointF &at, const QColor &color)
{
    painter.setPen(color);
    for (int i = 0; i < layout.lineCount(); ++i)
        layout.lineAt(i).draw(&painter, at);
}

// A prompt's or an error's text as laid out: a line break stays one character (a line
// separator), so positions in the layout are positions in the entry's text.
std::shared_ptr<QTextLayout> plainLayout(const QString &text, const QFont &font)
{
    QString shown = text;
    shown.replace(u'\n', QChar::LineSeparator);
    return std::make_shared<QTextLayout>(shown, font);
}

// The part of [start, end) that falls in a text of `length` characters, as a highlight.
QList<QTextLayout::FormatRange> highlight(int start, int end, int length, const QColor &background, const QColor &text)
{
    // Clamping both ends lets a caller pass offsets from a longer, earlier text. The range 5 to 20
    // in a text of 12 characters becomes start 5, length 7; the range 15 to 20 collapses to 12, 12
    // and gives no highlight.
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    if (start >= end)
        return {};
    QTextCharFormat format;
    format.setBackground(background);
    format.setForeground(text);
    return {{start, end - start, format}};
}

} // namespace

// What drawItem reports for hit tests, in the same coordinates as the origin it was given. Only
// the fields that suit the item are filled: a to-do card leaves them all empty, and a steps card
// sets the header only when it has one. An empty rectangle contains no point, so callers may test
// the header without asking for the kind.
struct TranscriptView::Targets
{
    QRectF header;                         // a steps card's header
    std::shared_ptr<MarkdownLayout> markdown; // an answer
    QPointF markdownOrigin;
    std::shared_ptr<QTextLayout> plain;    // a prompt's or an error's text
    QPointF plainOrigin;
};

TranscriptView::TranscriptView(PaneAgent &agent, QWidget *parent, bool compact)
    : QAbstractScrollArea(parent)
    , m_agent(&agent)
    , m_compact(compact)
{
    registerAssistantGlyphs();
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(!compact);
    if (compact) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setAutoFillBackground(false);
    }
    viewport()->setMouseTracking(true);
    // A click gives it the keys (copy, select all, a box's sideways scroll); Tab passes it by.
    setFocusPolicy(Qt::ClickFocus);
    verticalScrollBar()->setSingleStep(20);
    m_dragScroll.setInterval(40);
    connect(&m_dragScroll, &QTimer::timeout, this, &TranscriptView::scrollWhileDragging);
    // Changes made inside relayout must not count as the person's scrolling, or a range that grows
    // under a view at the bottom would switch following off. The 2 pixels of slack still count as
    // being at the bottom.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_adjusting)
            m_stick = value >= verticalScrollBar()->maximum() - 2;
    });
    connect(&agent, &PaneAgent::entryAppended, this, [this](int index) { reload(index); });
    connect(&agent, &PaneAgent::entryChanged, this, [this](int index) { reload(index); });
    // A reset may bring wholly different entries, so both caches are emptied before the reload and
    // the view follows the bottom again.
    connect(&agent, &PaneAgent::transcriptReset, this, [this] {
        m_heights.clear();
        m_markdown.clear();
        m_stick = true;
        reload(std::nullopt);
    });
    for (auto changed : {&PaneAgent::runningChanged, &PaneAgent::statusChanged})
        connect(&agent, changed, this, [this] { relayout(); });
    // The handlers only ask for a relayout, since shownHeight and drawItem read the animation's
    // current value themselves. The finished handler is needed for a last layout at the true
    // height, once the animation no longer counts as running.
    m_folding = Motion::springAnimation(0.2, this);
    connect(m_folding, &QVariantAnimation::valueChanged, this, [this] { relayout(); });
    connect(m_folding, &QVariantAnimation::finished, this, [this] { relayout(); });
    // The animated value is the distance still missing to the bottom, not a scroll position. The
    // glide therefore stays right when content grows under way and the bottom moves.
    m_gliding = Motion::springAnimation(0.5, this);
    connect(m_gliding, &QVariantAnimation::valueChanged, this, [this](const QVariant &lag) {
        m_scrollLag = lag.toReal();
        relayout();
    });
    connect(m_gliding, &QVariantAnimation::finished, this, [this] {
        m_scrollLag = 0;
        relayout();
    });
    m_animation.setInterval(50);
    // Painting happens on the viewport, so that is the widget the timer repaints.
    connect(&m_animation, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
    m_clock.start();
    reload(std::nullopt);
}

TranscriptView::~TranscriptView() = default;

void TranscriptView::setExpanded(const QUuid &card, bool expanded)
{
    // Nothing to do when the card is already in the wanted state, which also keeps a repeated call
    // from restarting a fold in progress.
    if (expanded == m_expanded.contains(card))
        return;
    const auto item = std::find_if(m_items.cbegin(), m_items.cend(), [&card](const TranscriptItem &i) { return i.id == card; });
    const int index = item == m_items.cend() ? -1 : int(item - m_items.cbegin());
    // Where the drawing starts from: the height and angle on screen now, also mid-way.
    const qreal fromHeight = index >= 0 ? (measure(index), shownHeight(index)) : 0;
    const qreal progress = m_fold.card == card ? foldProgress() : 1;
    const qreal wasAngle = m_expanded.contains(card) ? 90 : 0;
    // A card caught half-way turns back from its present angle. If it was opening from 0 towards
    // 90 and progress is 0.5, the new turn starts at 45 rather than jumping to 90.
    const qreal fromAngle = m_fold.card == card ? m_fold.fromAngle + (wasAngle - m_fold.fromAngle) * progress : wasAngle;
    m_folding->stop();
    m_fold = {};
    if (index >= 0 && Motion::enabled()) {
        m_fold = {card, fromHeight, fromAngle};
        m_folding->start();
    }
    if (expanded)
        m_expanded.insert(card);
    else
        m_expanded.remove(card);
    // The cached height belongs to the former state. Dropping it after m_expanded has changed lets
    // relayout measure the new state, whose height becomes the end point of the fold.
    m_heights.remove(card);
    relayout();
}

bool TranscriptView::isMoving() const
{
    return m_folding->state() == QAbstractAnimation::Running || m_gliding->state() == QAbstractAnimation::Running;
}

// A finished or stopped animation counts as complete, so callers get end values without asking
// whether anything moves.
qreal TranscriptView::foldProgress() const
{
    return m_folding->state() == QAbstractAnimation::Running ? m_folding->currentValue().toReal() : 1;
}

qreal TranscriptView::shownHeight(int item) const
{
    const QUuid id = m_items.at(item).id;
    const qreal height = m_heights.value(id, estimatedHeight);
    if (id != m_fold.card || m_folding->state() != QAbstractAnimation::Running)
        return height;
    // The height slides from where the fold began to the measured one. From 40 to 160 at progress
    // 0.25 it is 40 + 120 * 0.25 = 70. The cache itself keeps the final height throughout.
    return m_fold.fromHeight + (height - m_fold.fromHeight) * foldProgress();
}

// The row takes up space in relayout and is drawn in paintEvent; both ask here, so that the
// reserved place and the drawing agree.
bool TranscriptView::thinkingShown() const
{
    return m_agent && showsThinkingRow(m_agent->isRunning(), m_entries);
}

QList<ChatEntry> TranscriptView::entriesOf(const TranscriptItem &item) const
{
    return m_entries.mid(item.first, item.count);
}

// Takes the agent's transcript afresh and drops only what the changed entry made stale. Given no
// index, it keeps the caches as they are, which is why the reset handler clears them beforehand.
void TranscriptView::reload(std::optional<int> changed)
{
    if (!m_agent)
        return;
    // Both values are read before the entries are replaced and the column laid out again; the
    // glide below needs the former count and the former scroll position.
    const qsizetype countBefore = m_entries.size();
    const int valueBefore = verticalScrollBar()->value();
    m_entries = m_agent->transcript();
    if (m_compact) {
        // The prompts go; a changed entry is found again among those that stay.
        if (changed) {
            // The index came from the full transcript, so it moves down by the number of prompts
            // before it. With user, assistant, step and a change at 2, one prompt precedes it and
            // the index becomes 1. The bound keeps the count inside the list should the index lie
            // past its end.
            const int before = int(std::count_if(m_entries.cbegin(), m_entries.cbegin() + std::min<qsizetype>(*changed, m_entries.size()),
                                                 [](const ChatEntry &entry) { return entry.kind == ChatEntry::Kind::user; }));
            const bool prompt = *changed < m_entries.size() && m_entries.at(*changed).kind == ChatEntry::Kind::user;
            // A changed prompt is not shown in the compact form, so no item has to be measured
            // again.
            changed = prompt ? std::nullopt : std::optional<int>(*changed - before);
        }
        m_entries.removeIf([](const ChatEntry &entry) { return entry.kind == ChatEntry::Kind::user; });
    }
    m_items = transcriptItems(m_entries);
    if (changed) {
        // The item holding the changed entry is measured again; the others keep their height.
        for (const TranscriptItem &item : std::as_const(m_items)) {
            // An item covers the entries from first up to, but not including, first + count. A
            // step joining an existing card therefore makes that whole card stale, although the
            // card's id stays the same.
            if (*changed >= item.first && *changed < item.first + item.count) {
                m_heights.remove(item.id);
                // An answer that grows keeps its layout object: the boxes stay scrolled.
                const auto md = m_markdown.constFind(item.id);
                if (md != m_markdown.constEnd() && item.kind == TranscriptItem::Kind::single
                    && m_entries.at(item.first).kind == ChatEntry::Kind::assistant)
                    (*md)->setText(m_entries.at(item.first).text);
                else
                    m_markdown.remove(item.id);
            }
        }
    }
    // A selection goes with its entry; it stays while the entry does.
    if (!m_selection.entry.isNull() && itemOf(m_selection.entry) < 0) {
        m_selection = {};
        m_dragging = false;
    }
    if (!m_boxEntry.isNull() && itemOf(m_boxEntry) < 0)
        m_boxEntry = {};
    // This pass settles the new content height and scroll range, which the glide's distance is
    // worked out from.
    relayout();
    // A new entry while the view follows the bottom: it glides there instead of jumping.
    if (m_stick && !m_compact && m_entries.size() > countBefore && isVisible() && Motion::enabled()) {
        // If the view stood at 300 and the new maximum is 420, the lag is 120. The relayout below
        // puts the view at 420 - 120 = 300, so nothing jumps, and the animation takes the lag to
        // 0. When an earlier glide is still going, the former position already includes its lag,
        // so the new glide starts from what is on screen.
        const qreal lag = verticalScrollBar()->maximum() - valueBefore;
        if (lag > 0) {
            m_gliding->stop();
            m_gliding->setStartValue(lag);
            m_gliding->setEndValue(0.0);
            m_scrollLag = lag;
            m_gliding->start();
            relayout();
        }
    }
}

// The floor of 60 keeps the cards drawable in a very narrow view. Sums built on it can still go
// below zero: a prompt's text gets 60 - 40 - 22 = -2, which flowLines raises to 1.
qreal TranscriptView::contentWidth() const
{
    return std::max<qreal>(viewport()->width() - 2 * pad(), 60);
}

// Returns the cached height or finds it by running drawItem without a painter. The origin does not
// affect the result, because drawItem returns a height relative to it. A change to an item's text,
// its folding or the width must remove the cached value, or the old height stays in use.
qreal TranscriptView::measure(int item)
{
    const QUuid id = m_items.at(item).id;
    if (const auto found = m_heights.constFind(id); found != m_heights.constEnd())
        return *found;
    const qreal h = drawItem(item, nullptr, QPointF(pad(), 0), nullptr);
    m_heights.insert(id, h);
    return h;
}

// Brings tops, scroll range and content height in line with the items, measuring only those in
// sight. Call it after any change to entries, folding, size or the thinking row. It is guarded by
// m_adjusting where it moves the scroll bar, so it does not call itself through scrollContentsBy.
void TranscriptView::relayout()
{
    const qreal width = contentWidth();
    // Text wraps differently at another width, so all cached heights go. A change of the view's
    // height alone keeps them.
    if (width != m_measuredWidth) {
        m_heights.clear();
        m_measuredWidth = width;
    }
    const qreal viewHeight = viewport()->height();
    const auto heightOf = [this](int i) { return shownHeight(i); };
    const auto computeTops = [&] {
        // Tops are in content coordinates, with 0 at the top of the column. Items not measured yet
        // count with the estimated height, so the sum is provisional until they have been in view.
        m_tops.resize(m_items.size());
        qreal y = pad();
        for (int i = 0; i < m_items.size(); ++i) {
            m_tops[i] = y;
            y += heightOf(i) + spacing;
        }
        if (thinkingShown())
            y += thinkingHeight + spacing;
        // The one-pixel bottom row ends the column; a compact one ends with its last item.
        m_contentHeight = m_compact ? std::max<qreal>(y - spacing, 0) : y + 1 + pad();
    };
    if (m_stick) {
        // The bottom is in view: measure from the last item up until the view is full.
        qreal filled = 0;
        // Measuring before the tops are placed means the items at the bottom have true heights
        // from the start, and the loop stops once they fill the view. A long transcript above them
        // stays unmeasured.
        for (int i = int(m_items.size()) - 1; i >= 0 && filled < viewHeight; --i)
            filled += measure(i) + spacing;
    }
    computeTops();
    // Measuring an item shifts the ones below it and, when following the bottom, the top of the
    // view as well, which can bring further unmeasured items into sight. Passes repeat until one
    // finds nothing new, with three as the limit.
    for (int pass = 0; pass < 3; ++pass) {
        const qreal top = m_stick ? m_contentHeight - viewHeight : verticalScrollBar()->value();
        bool measured = false;
        // While following the bottom, content shorter than the view gives a negative top and
        // itemAt gives -1, so the walk starts at 0.
        for (int i = std::max(0, itemAt(top)); i < m_items.size() && m_tops[i] < top + viewHeight; ++i) {
            if (!m_heights.contains(m_items.at(i).id)) {
                measure(i);
                measured = true;
            }
        }
        if (!measured)
            break;
        computeTops();
    }
    // Setting the range or the value can make the scroll area report a move. The flag keeps that
    // report from ending a glide, changing m_stick or starting another relayout.
    m_adjusting = true;
    verticalScrollBar()->setPageStep(int(viewHeight));
    // The range is set before the value, since the scroll bar clamps a value to the range it has.
    // Rounding up keeps a last fraction of a pixel reachable, and content shorter than the view
    // gives the range 0 to 0.
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(m_contentHeight - viewHeight))));
    if (m_stick)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum() - int(std::lround(m_scrollLag)));
    m_adjusting = false;
    updateAnimation();
    viewport()->update();
    // The new height is stored before the signal goes out. A receiver that resizes the view, and
    // so enters relayout again, is then not told the same height twice.
    if (const int height = contentHeight(); height != m_reportedHeight) {
        m_reportedHeight = height;
        Q_EMIT contentHeightChanged(height);
    }
}

int TranscriptView::contentHeight() const
{
    return int(std::ceil(m_contentHeight));
}

// Tops ascend, which the binary search relies on. With tops 10, 64 and 120, a position of 70 gives
// item 1 and a position of 5 gives -1. The gap under an item counts as that item, and a position
// below the column gives the last one, so callers that need an exact hit must also check itemRect.
int TranscriptView::itemAt(qreal contentY) const
{
    // The last item whose top is at or above contentY.
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), contentY);
    return int(it - m_tops.begin()) - 1;
}

// Gives the item's place in viewport coordinates at its height on screen, also in the middle of a
// fold, or an empty rectangle for an index out of range.
QRect TranscriptView::itemRect(int item) const
{
    if (item < 0 || item >= m_items.size())
        return {};
    const qreal y = m_tops.value(item) - verticalScrollBar()->value();
    return QRectF(pad(), y, contentWidth(), shownHeight(item)).toRect();
}

// Looks for anything that pulses or turns: the thinking row, a running step or a to-do in
// progress. Without one of them the timer stops, so an idle transcript causes no repaints.
void TranscriptView::updateAnimation()
{
    bool moving = thinkingShown();
    for (const ChatEntry &entry : std::as_const(m_entries)) {
        if (entry.kind == ChatEntry::Kind::step && entry.state == ChatEntry::StepState::running)
            moving = true;
        if (entry.kind == ChatEntry::Kind::todos) {
            for (const TodoItem &todo : entry.todos)
                moving = moving || todo.status == TodoItem::Status::inProgress;
        }
    }
    // Starting an active timer would begin its 50 ms anew. As relayout comes here often, frequent
    // calls could then hold back the next frame.
    if (moving && !m_animation.isActive())
        m_animation.start();
    else if (!moving)
        m_animation.stop();
}

// Lays out one item at the origin and returns its height. A null painter makes it a pure
// measurement, and non-null targets are filled for hit testing. Everything that moves y or adds to
// h must stay outside the painter blocks, or the measured height and the drawn one would drift
// apart.
qreal TranscriptView::drawItem(int index, QPainter *painter, const QPointF &origin, Targets *targets)
{
    const TranscriptItem &item = m_items.at(index);
    const qreal width = contentWidth();
    const QPalette &pal = palette();
    const QColor primary = pal.color(QPalette::Text);
    const QColor secondary = pal.color(QPalette::PlaceholderText);
    const QColor accent = pal.color(QPalette::Highlight);
    const auto font = [this](qreal pixels, int weight = QFont::Normal) {
        QFont f = this->font();
        // Pixel sizes are whole numbers, so the 12.5 asked for by the to-do titles becomes 13.
        f.setPixelSize(qRound(pixels));
        f.setWeight(QFont::Weight(weight));
        return f;
    };
    const qreal x = origin.x(), y0 = origin.y();
    // A selection dragged backwards has its focus before its anchor, so the two are put in order
    // here. Entries other than the selected one get an empty list and are drawn plain.
    const auto selectionIn = [this](const ChatEntry &entry, const QColor &background, const QColor &text) {
        if (m_selection.entry != entry.id)
            return QList<QTextLayout::FormatRange>();
        return highlight(std::min(m_selection.anchor, m_selection.focus), std::max(m_selection.anchor, m_selection.focus),
                         int(entry.text.size()), background, text);
    };

    if (item.kind == TranscriptItem::Kind::single) {
        const ChatEntry &entry = m_entries.at(item.first);
        switch (entry.kind) {
        case ChatEntry::Kind::user: {
            // The bubble leaves at least 40 pixels free on the left and pads its text by 11 on
            // each side and 7 above and below. At a width of 300 the text wraps at 260 - 22 = 238;
            // a text 50 wide gets a bubble of 72, starting 228 from the left edge.
            const qreal maxBubble = width - 40;
            const std::shared_ptr<QTextLayout> text = plainLayout(entry.text, font(13));
            const qreal h = flowLines(*text, maxBubble - 22) + 14;
            const qreal bubble = std::min(maxBubble, naturalWidth(*text) + 22);
            const QRectF rect(x + width - bubble, y0 + 4, bubble, h);
            const QPointF at = rect.topLeft() + QPointF(11, 7);
            if (painter) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(accent);
                painter->drawRoundedRect(rect, 14, 14);
                const QColor white = pal.color(QPalette::HighlightedText);
                painter->setPen(white);
                // On the accent, a selection is a lighter band under the same white text.
                text->draw(painter, at, selectionIn(entry, cardAlpha(white, 0.32), white));
            }
            if (targets) {
                targets->plain = text;
                targets->plainOrigin = at;
            }
            // Includes the 4 pixels left free above the bubble.
            return h + 4;
        }
        case ChatEntry::Kind::assistant: {
            // A reference into the cache, so a layout made here is kept for later calls.
            // Measuring, painting and hit testing thus use the same object, and with it the same
            // sideways scroll positions.
            std::shared_ptr<MarkdownLayout> &md = m_markdown[item.id];
            if (!md)
                md = std::make_shared<MarkdownLayout>(
                    shortenedText(entry.text, m_compact ? compactAnswerCharacters : maxMessageCharacters), m_compact,
                    this->font(), pal);
            const qreal h = md->layout(width);
            if (painter) {
                const bool selected = m_selection.entry == entry.id;
                // Without a selection here, the range 0 to 0 is passed, which covers no
                // characters.
                md->paint(*painter, origin, selected ? std::min(m_selection.anchor, m_selection.focus) : 0,
                          selected ? std::max(m_selection.anchor, m_selection.focus) : 0);
            }
            if (targets) {
                targets->markdown = md;
                targets->markdownOrigin = origin;
            }
            return h;
        }
        case ChatEntry::Kind::error: {
            const std::shared_ptr<QTextLayout> text = plainLayout(entry.text, font(12));
            // The text loses 9 pixels of padding on each side and 22 for the symbol's column. The
            // 14-pixel symbol sets the least height, so the smallest card is 14 + 18 = 32 high.
            const qreal h = std::max<qreal>(flowLines(*text, width - 18 - 22), 14) + 18;
            const QPointF at(x + 9 + 22, y0 + 9);
            if (painter) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(cardAlpha(warningOrange, 0.10));
                painter->drawRoundedRect(QRectF(x, y0, width, h), 9, 9);
                paintSymbol(*painter, QStringLiteral("dialog-warning"), QRectF(x + 9, y0 + 9, 14, 14), warningOrange);
                painter->setPen(primary);
                text->draw(painter, at, selectionIn(entry, accent, pal.color(QPalette::HighlightedText)));
            }
            if (targets) {
                targets->plain = text;
                targets->plainOrigin = at;
            }
            return h;
        }
        case ChatEntry::Kind::todos: {
            const QList<TodoItem> &todos = entry.todos;
            const int done = todoDoneCount(todos);
            qreal y = y0 + 10;
            const qreal inner = width - 20;
            if (painter) {
                paintSymbol(*painter, QStringLiteral("velto-checklist"), QRectF(x + 10, y + 2, 12, 12), primary);
                painter->setFont(font(12, QFont::DemiBold));
                painter->setPen(primary);
                painter->drawText(QRectF(x + 28, y, inner, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("To-do"));
                painter->setFont(font(11));
                painter->setPen(secondary);
                painter->drawText(QRectF(x + 10, y, inner, 16), Qt::AlignRight | Qt::AlignVCenter,
                                  QStringLiteral("%1 of %2").arg(done).arg(todos.size()));
            }
            y += 16 + 7;
            if (painter) {
                const QRectF bar(x + 10, y, inner, 4);
                painter->setPen(Qt::NoPen);
                painter->setBrush(cardAlpha(primary, 0.10));
                painter->drawRoundedRect(bar, 2, 2);
                // An empty list would divide by zero, so its bar stays empty. With 2 of 5 done the
                // bar fills to 0.4 of its width.
                const qreal fraction = todos.isEmpty() ? 0 : qreal(done) / todos.size();
                painter->setBrush(doneGreen);
                painter->drawRoundedRect(QRectF(bar.topLeft(), QSizeF(bar.width() * fraction, 4)), 2, 2);
            }
            y += 4;
            for (const TodoItem &todo : todos) {
                y += 7;
                const bool completed = todo.status == TodoItem::Status::completed;
                const bool active = todo.status == TodoItem::Status::inProgress;
                QFont f = font(12.5, active ? QFont::DemiBold : QFont::Normal);
                f.setStrikeOut(completed);
                QTextLayout text(todo.title, f);
                // A title that wraps makes its row taller, while a short one still leaves room for
                // the status symbol.
                const qreal h = std::max<qreal>(flowLines(text, inner - 22), 14);
                if (painter) {
                    const QString symbol = completed ? QStringLiteral("emblem-ok")
                                         : active    ? QStringLiteral("velto-circle-active")
                                                     : QStringLiteral("velto-circle");
                    QColor color = completed ? doneGreen : active ? accent : cardAlpha(secondary, 0.6);
                    if (active) // pulses while shown
                        color.setAlphaF(0.55 + 0.45 * (0.5 + 0.5 * std::sin(m_clock.elapsed() / 800.0 * M_PI)));
                    // Places the 12-pixel symbol by the baseline of the title's first line, from
                    // 11 above it to 1 below. It therefore stays beside the first line when the
                    // title wraps.
                    const qreal ascent = text.lineCount() ? text.lineAt(0).ascent() : 12;
                    paintSymbol(*painter, symbol, QRectF(x + 11, y + ascent - 11, 12, 12), color);
                    drawLines(*painter, text, QPointF(x + 10 + 22, y), completed ? secondary : primary);
                }
                y += h;
            }
            y += 10;
            const qreal h = y - y0;
            if (painter) {
                const QRectF box(x, y0, width, h);
                painter->setBrush(cardAlpha(accent, 0.06));
                painter->setPen(QPen(cardAlpha(accent, 0.15), 1));
                painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            }
            return h;
        }
        case ChatEntry::Kind::step:
        case ChatEntry::Kind::activity:
            break; // always grouped into steps items
        }
        return 0;
    }

    // A steps card.
    const QList<ChatEntry> steps = entriesOf(item);
    // True means the card has a header, not that its rows are hidden. Rows are hidden only when it
    // is also neither expanded nor in the middle of a fold; a run without a header shows them
    // whatever m_expanded holds.
    const bool folded = isLongRun(steps);
    const bool expanded = m_expanded.contains(item.id);
    // While it folds or opens, the box grows or shrinks over rows laid out as if open.
    const bool folding = painter && m_fold.card == item.id && m_folding->state() == QAbstractAnimation::Running;
    const qreal progress = folding ? foldProgress() : 1;
    const qreal angle = folding ? m_fold.fromAngle + ((expanded ? 90 : 0) - m_fold.fromAngle) * progress : (expanded ? 90 : 0);
    const qreal inner = width - 20;
    qreal y = y0 + 8;
    if (painter) {
        // The box goes under the rows; its height is known once they are laid out, so it is
        // drawn from a first pass without a painter.
        const qreal full = drawItem(index, nullptr, origin, nullptr);
        const qreal h = folding ? m_fold.fromHeight + (full - m_fold.fromHeight) * progress : full;
        painter->setBrush(cardAlpha(primary, 0.045));
        painter->setPen(QPen(cardAlpha(primary, 0.06), 1));
        painter->drawRoundedRect(QRectF(x, y0, width, h).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        // While a card folds, its rows are laid out in full but the box is shorter, and the clip
        // cuts off what reaches past it. The restore at the end undoes the clip and the opacity
        // set for the rows.
        painter->save();
        painter->setClipRect(QRectF(x, y0, width, h), Qt::IntersectClip);
    }
    if (folded) {
        // The clickable strip is 29 high: 8 of padding above, the 18 of the text row and 3 below.
        // A closed card is 8 + 18 + 8 = 34 high, so its lowest 5 pixels do not toggle it.
        const QRectF header(x, y0, width, 8 + 18 + 3);
        if (targets)
            targets->header = header;
        if (painter) {
            const bool failed = runHasFailure(steps);
            paintSymbol(*painter, failed ? QStringLiteral("dialog-error") : QStringLiteral("emblem-ok"),
                                 QRectF(x + 10, y + 3, 12, 12), failed ? warningOrange : doneGreen);
            const QFont countFont = font(12, QFont::Medium);
            const QString count = runCountText(steps);
            const qreal countWidth = QFontMetricsF(countFont).horizontalAdvance(count);
            painter->setFont(countFont);
            painter->setPen(primary);
            painter->drawText(QRectF(x + 29, y, countWidth + 2, 18), Qt::AlignLeft | Qt::AlignVCenter, count);
            const QFont previewFont = font(11);
            const qreal previewX = x + 29 + countWidth + 7;
            // The preview gets what remains between the count and the arrow. In a narrow card this
            // could fall below zero, hence the floor.
            const qreal previewWidth = std::max<qreal>(x + width - 10 - 10 - 7 - previewX, 0);
            painter->setFont(previewFont);
            painter->setPen(secondary);
            painter->drawText(QRectF(previewX, y, previewWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetricsF(previewFont).elidedText(runPreview(steps), Qt::ElideRight, previewWidth));
            painter->save();
            // The origin moves to the arrow's centre so that it turns in place: at 0 it points
            // right, at 90 down.
            painter->translate(x + width - 10 - 5, y + 9);
            painter->rotate(angle);
            paintSymbol(*painter, QStringLiteral("go-next"), QRectF(-5, -5, 10, 10), cardAlpha(secondary, 0.7));
            painter->restore();
        }
        y += 18;
        if (expanded || folding)
            y += 6;
        // Half-way through the turn, at 45 degrees, the rows have half their opacity. The clamp
        // keeps the factor between 0 and 1 even if an angle passes either end.
        if (folding) // the rows fade in and out with the turn
            painter->setOpacity(painter->opacity() * std::clamp(angle / 90, 0.0, 1.0));
    }
    if (!folded || expanded || folding) {
        for (int i = 0; i < steps.size(); ++i) {
            const ChatEntry &step = steps.at(i);
            if (i > 0)
                y += 6;
            const bool isStep = step.kind == ChatEntry::Kind::step;
            // 14 and 8 are the indicator's column and its gap. Only a step has an icon at the
            // right, which takes 18 more: at an inner width of 280 a step's text gets 240 and a
            // note's 258.
            const qreal textWidth = inner - 14 - 8 - (isStep ? 18 : 0);
            QTextLayout label(step.text, font(12, isStep ? QFont::Medium : QFont::Normal));
            qreal h = flowLines(label, textWidth, 2);
            QTextLayout detail(step.detail, font(11));
            // Taken before h grows by the detail's own height. With a label 15 high and a detail
            // 13 high, the detail starts at 16 and the row is 29 high.
            qreal detailTop = h + 1;
            if (!step.detail.isEmpty())
                h += 1 + flowLines(detail, textWidth, 2);
            h = std::max<qreal>(h, 14);
            if (painter) {
                const qreal ascent = label.lineCount() ? label.lineAt(0).ascent() : 12;
                const QRectF indicator(x + 11, y + ascent - 11, 12, 12);
                if (!isStep) {
                    paintSymbol(*painter, QStringLiteral("dialog-information"), indicator, secondary);
                } else if (step.state == ChatEntry::StepState::running) {
                    painter->save();
                    painter->setRenderHint(QPainter::Antialiasing);
                    painter->setPen(QPen(secondary, 1.6, Qt::SolidLine, Qt::RoundCap));
                    // Qt measures arcs in sixteenths of a degree. At 0.36 degrees per millisecond
                    // a turn takes one second: after 250 ms the value is 1440, which is 90
                    // degrees. Positive angles run counter-clockwise in Qt, so the minus sign
                    // makes the spinner turn clockwise.
                    const int start = int(m_clock.elapsed() * 0.36 * 16) % (360 * 16);
                    painter->drawArc(indicator.adjusted(0.5, 0.5, -0.5, -0.5), -start, 270 * 16);
                    painter->restore();
                } else if (step.state == ChatEntry::StepState::done) {
                    paintSymbol(*painter, QStringLiteral("emblem-ok"), indicator, doneGreen);
                } else {
                    paintSymbol(*painter, QStringLiteral("process-stop"), indicator, failedRed);
                }
                const bool dim = !isStep && step.state != ChatEntry::StepState::running;
                drawLines(*painter, label, QPointF(x + 10 + 22, y), dim ? secondary : primary);
                if (!step.detail.isEmpty())
                    drawLines(*painter, detail, QPointF(x + 10 + 22, y + detailTop), secondary);
                if (isStep)
                    paintSymbol(*painter, step.icon, QRectF(x + width - 10 - 10, y + ascent - 9, 10, 10),
                                         cardAlpha(secondary, 0.7));
            }
            y += h;
        }
    }
    if (painter)
        painter->restore();
    y += 8;
    return y - y0;
}

// Draws the items that touch the viewport and then the thinking row below the last one. It relies
// on relayout having placed the tops, and turns content coordinates into viewport ones by
// subtracting the scroll value.
void TranscriptView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const qreal top = verticalScrollBar()->value();
    const qreal bottom = top + viewport()->height();
    for (int i = std::max(0, itemAt(top)); i < m_items.size() && m_tops.value(i) < bottom; ++i)
        drawItem(i, &painter, QPointF(pad(), m_tops.value(i) - top), nullptr);
    if (thinkingShown()) {
        // The row hangs from the last item's bottom edge, so that item needs its measured height
        // here even if it has not been in view. Without items the row starts at the padding.
        const int last = int(m_items.size()) - 1;
        if (last >= 0)
            measure(last);
        const qreal y = (last < 0 ? pad() : m_tops.last() + shownHeight(last) + spacing) - top;
        // Swells and fades over 0.8 s, back and forth, while shown.
        const qreal phase = 0.5 + 0.5 * std::sin(m_clock.elapsed() / 800.0 * M_PI);
        const qreal scale = 0.85 + 0.30 * phase;
        painter.setOpacity(0.55 + 0.45 * phase);
        const QPointF centre(pad() + 6, y + thinkingHeight / 2);
        paintSymbol(painter, QStringLiteral("velto-sparkle"),
                             QRectF(centre - QPointF(6 * scale, 6 * scale), QSizeF(12 * scale, 12 * scale)),
                             palette().color(QPalette::Highlight));
        QFont f = font();
        f.setPixelSize(12);
        painter.setFont(f);
        painter.setPen(palette().color(QPalette::PlaceholderText));
        // The agent's status text takes the place of the default wording when it has one.
        const QString text = m_agent ? m_agent->status().value_or(QStringLiteral("Thinking\u2026")) : QString();
        painter.drawText(QRectF(pad() + 12 + 7, y, contentWidth() - 19, thinkingHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(f).elidedText(text, Qt::ElideRight, contentWidth() - 19));
        painter.setOpacity(1);
    }
}

void TranscriptView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

// Runs when the scroll bar moves. The contents are not shifted by the given distance, because
// relayout repaints the whole viewport.
void TranscriptView::scrollContentsBy(int, int)
{
    if (m_adjusting)
        return;
    // The person's own move ends any glide at once.
    m_gliding->stop();
    m_scrollLag = 0;
    // The person moved the view: it sticks to the bottom only when they brought it there.
    // (The scroll area handles the move before any other receiver of valueChanged.)
    m_stick = verticalScrollBar()->value() >= verticalScrollBar()->maximum() - 2;
    // Items coming into view are measured now; the range follows their true heights.
    relayout();
}

// Finds the item that stands alone for this entry, or -1. A steps card also carries its first
// entry's id, but it is passed over because nothing in it can be selected. A null id, as an empty
// selection has, matches nothing.
int TranscriptView::itemOf(const QUuid &entry) const
{
    if (entry.isNull())
        return -1;
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).id == entry && m_items.at(i).kind == TranscriptItem::Kind::single)
            return i;
    }
    return -1;
}

// Takes any index, also the -1 that itemAt and itemOf return, so callers can pass their results
// straight in.
bool TranscriptView::isSelectable(int item) const
{
    if (item < 0 || item >= m_items.size() || m_items.at(item).kind != TranscriptItem::Kind::single)
        return false;
    const ChatEntry::Kind kind = m_entries.at(m_items.at(item).first).kind;
    return kind == ChatEntry::Kind::user || kind == ChatEntry::Kind::assistant || kind == ChatEntry::Kind::error;
}

// Gives an answer's layout at the present width, or null for any other item. The layout call comes
// first on purpose: offsets and boxes are asked for right after this returns.
std::shared_ptr<MarkdownLayout> TranscriptView::markdownOf(int item) const
{
    if (!isSelectable(item) || m_entries.at(m_items.at(item).first).kind != ChatEntry::Kind::assistant)
        return {};
    std::shared_ptr<MarkdownLayout> &md = m_markdown[m_items.at(item).id];
    if (!md)
        md = std::make_shared<MarkdownLayout>(m_entries.at(m_items.at(item).first).text, m_compact, font(), palette());
    md->layout(contentWidth());
    return md;
}

// The text that selection offsets count in. For an answer this is the layout's own text rather
// than its Markdown source, so offsets must not be applied to entry.text there.
QString TranscriptView::selectableText(int item) const
{
    if (!isSelectable(item))
        return {};
    if (const std::shared_ptr<MarkdownLayout> md = markdownOf(item))
        return md->selectableText();
    return m_entries.at(m_items.at(item).first).text;
}

// Turns a viewport point into a character offset in the given item, even when the point lies
// outside it. That lets a drag go on past the entry's edges. An item without text gives 0.
int TranscriptView::offsetAt(int item, const QPointF &point)
{
    const qreal top = verticalScrollBar()->value();
    Targets targets;
    drawItem(item, nullptr, QPointF(pad(), m_tops.value(item) - top), &targets);
    if (targets.markdown)
        return targets.markdown->offsetAt(point - targets.markdownOrigin);
    if (!targets.plain)
        return 0;
    // Above the entry its start, below it its end; on it the nearest position on its lines.
    const QRect rect = itemRect(item);
    if (point.y() < rect.top())
        return 0;
    if (point.y() > rect.bottom())
        return int(targets.plain->text().size());
    return MarkdownLayout::cursorAt(*targets.plain, point - targets.plainOrigin);
}

QString TranscriptView::selectedText() const
{
    const int i = itemOf(m_selection.entry);
    if (i < 0)
        return {};
    const QString text = selectableText(i);
    // The entry's text may have changed since the offsets were set, so both are held within its
    // present length.
    const int start = std::clamp(std::min(m_selection.anchor, m_selection.focus), 0, int(text.size()));
    const int end = std::clamp(std::max(m_selection.anchor, m_selection.focus), 0, int(text.size()));
    return text.mid(start, end - start);
}

void TranscriptView::selectWhole(int item)
{
    if (!isSelectable(item))
        return;
    m_selection = {m_items.at(item).id, 0, int(selectableText(item).size())};
    viewport()->update();
}

// Stays with the entry that already has the selection. Otherwise it takes the last answer,
// searching from the end, and with no answer either the index stays -1 and selectWhole does
// nothing.
void TranscriptView::selectAll()
{
    int i = itemOf(m_selection.entry);
    for (int j = int(m_items.size()) - 1; i < 0 && j >= 0; --j) {
        if (isSelectable(j) && m_entries.at(m_items.at(j).first).kind == ChatEntry::Kind::assistant)
            i = j;
    }
    selectWhole(i);
}

void TranscriptView::copySelection() const
{
    if (const QString text = selectedText(); !text.isEmpty())
        QApplication::clipboard()->setText(text);
}

// The counterpart of offsetAt: the point of an offset in viewport coordinates, half-way down its
// line for plain text. An entry that is gone or cannot be selected gives the zero point.
QPointF TranscriptView::positionOf(const QUuid &entry, int offset)
{
    const int i = itemOf(entry);
    if (!isSelectable(i))
        return {};
    Targets targets;
    drawItem(i, nullptr, QPointF(pad(), m_tops.value(i) - verticalScrollBar()->value()), &targets);
    if (targets.markdown)
        return targets.markdownOrigin + targets.markdown->positionOf(offset);
    const QTextLine line = targets.plain->lineForTextPosition(std::clamp(offset, 0, int(targets.plain->text().size())));
    if (!line.isValid())
        return targets.plainOrigin;
    return targets.plainOrigin + QPointF(line.cursorToX(offset), line.y() + line.height() / 2);
}

// Null until the answer has been laid out for measuring, painting or a hit test. The view keeps
// the ownership, and a transcript reset drops the layout, so the pointer must not be held for
// long.
const MarkdownLayout *TranscriptView::answerLayout(const QUuid &entry) const
{
    const auto found = m_markdown.constFind(entry);
    return found == m_markdown.constEnd() ? nullptr : found->get();
}

void TranscriptView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const QPointF point = event->position();
    const qreal top = verticalScrollBar()->value();
    const int i = itemAt(point.y() + top);
    // Left over from an earlier press, these would let the coming release open a link or a move
    // extend a selection that this press did not start.
    m_pressLink.clear();
    m_dragging = false;
    if (i < 0 || i >= m_items.size())
        return;
    Targets targets;
    drawItem(i, nullptr, QPointF(pad(), m_tops.value(i) - top), &targets);
    // The header is tested first and ends the handling there, so opening or closing a card leaves
    // the selection as it was.
    if (targets.header.contains(point)) {
        setExpanded(m_items.at(i).id, !m_expanded.contains(m_items.at(i).id));
        return;
    }
    m_boxEntry = {};
    m_box = -1;
    if (!isSelectable(i)) {
        m_selection = {};
        viewport()->update();
        return;
    }
    const QUuid id = m_items.at(i).id;
    const int offset = offsetAt(i, point);
    // Shift keeps the anchor and moves only the other end, but just within the same entry. In
    // another entry a new, empty selection begins at the point pressed.
    if ((event->modifiers() & Qt::ShiftModifier) && m_selection.entry == id)
        m_selection.focus = offset;
    else
        m_selection = {id, offset, offset};
    m_dragging = true;
    m_dragged = false;
    m_pressPoint = m_dragPoint = point;
    if (targets.markdown) {
        // A link opens on release, unless the press became a drag.
        m_pressLink = targets.markdown->linkAt(point - targets.markdownOrigin);
        m_box = targets.markdown->boxAt(point - targets.markdownOrigin);
        // The box is remembered by entry and number, so that later key presses can scroll it.
        if (m_box >= 0)
            m_boxEntry = id;
    }
    viewport()->update();
}

void TranscriptView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        // Small movements of the hand stay a click, so a link still opens. Once the distance has
        // been passed, m_dragged stays set and coming back to the start does not make it a click
        // again.
        if (!m_dragged && (event->position() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragged = true;
        dragTo(event->position());
        // Beyond the top or bottom edge the view scrolls on its own, the selection following.
        const qreal y = event->position().y();
        if (y < 0 || y > viewport()->height()) {
            if (!m_dragScroll.isActive())
                m_dragScroll.start();
        } else {
            m_dragScroll.stop();
        }
        return;
    }
    const qreal top = verticalScrollBar()->value();
    const int i = itemAt(event->position().y() + top);
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (i >= 0 && i < m_items.size()) {
        Targets targets;
        // The item is laid out without a painter to find the header or link under the pointer. The
        // hand is chosen before the text cursor, because links lie inside selectable text.
        drawItem(i, nullptr, QPointF(pad(), m_tops.value(i) - top), &targets);
        if (targets.header.contains(event->position())
            || (targets.markdown && !targets.markdown->linkAt(event->position() - targets.markdownOrigin).isEmpty()))
            shape = Qt::PointingHandCursor;
        else if (isSelectable(i) && itemRect(i).contains(event->position().toPoint()))
            shape = Qt::IBeamCursor;
    }
    viewport()->setCursor(shape);
}

void TranscriptView::dragTo(const QPointF &point)
{
    m_dragPoint = point;
    // The selection's own entry is extended, not the item under the pointer, so a selection stays
    // within one entry.
    const int i = itemOf(m_selection.entry);
    if (i < 0) {
        m_dragging = false;
        return;
    }
    m_selection.focus = offsetAt(i, point);
    if (const std::shared_ptr<MarkdownLayout> md = markdownOf(i))
        md->revealOffset(m_selection.focus);
    viewport()->update();
}

void TranscriptView::scrollWhileDragging()
{
    const qreal y = m_dragPoint.y();
    const qreal bottom = viewport()->height();
    // The speed grows with the distance from the edge. At 10 pixels outside the step is 5 + 4 = 9
    // per tick, and from 72 pixels on it is the limit of 40. Inside the view it is 0, which stops
    // the timer.
    const int step = y < 0 ? -std::min(40, int(-y / 2) + 4) : y > bottom ? std::min(40, int((y - bottom) / 2) + 4) : 0;
    if (!m_dragging || step == 0) {
        m_dragScroll.stop();
        return;
    }
    // The pointer rests while the text moves under it, so the same point is looked up again after
    // the scroll and the selection grows with it.
    verticalScrollBar()->setValue(verticalScrollBar()->value() + step);
    dragTo(m_dragPoint);
}

void TranscriptView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    m_dragScroll.stop();
    // Read before m_dragging is cleared in the next line. A press that became a drag, or one that
    // never began on selectable text, is no click.
    const bool click = m_dragging && !m_dragged;
    m_dragging = false;
    const QString link = std::exchange(m_pressLink, QString());
    // With Shift the click was meant to extend the selection, so a link under it stays closed.
    if (click && !link.isEmpty() && !(event->modifiers() & Qt::ShiftModifier)) {
        AssistantLinks::open(this, link);
        return;
    }
    // As X applications do, the selection is also the primary selection.
    QClipboard *clipboard = QApplication::clipboard();
    if (const QString text = selectedText(); !text.isEmpty() && clipboard->supportsSelection())
        clipboard->setText(text, QClipboard::Selection);
}

void TranscriptView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const qreal top = verticalScrollBar()->value();
    const int i = itemAt(event->position().y() + top);
    if (event->button() != Qt::LeftButton || !isSelectable(i))
        return QAbstractScrollArea::mouseDoubleClickEvent(event);
    const auto [start, end] = MarkdownLayout::wordAround(selectableText(i), offsetAt(i, event->position()));
    m_selection = {m_items.at(i).id, start, end};
    // With dragging off, a slight move before the button comes up does not shrink the selected
    // word, and the release that follows does not count as a click on a link.
    m_dragging = false;
    m_pressLink.clear();
    viewport()->update();
    QClipboard *clipboard = QApplication::clipboard();
    if (const QString text = selectedText(); !text.isEmpty() && clipboard->supportsSelection())
        clipboard->setText(text, QClipboard::Selection);
}

void TranscriptView::wheelEvent(QWheelEvent *event)
{
    // Turned sideways over a code block or a table: that box scrolls, the transcript stays.
    if (const std::optional<qreal> by = MarkdownLayout::sidewaysWheel(*event)) {
        const qreal top = verticalScrollBar()->value();
        const int i = itemAt(event->position().y() + top);
        if (i >= 0 && i < m_items.size()) {
            Targets targets;
            drawItem(i, nullptr, QPointF(pad(), m_tops.value(i) - top), &targets);
            const int box = targets.markdown ? targets.markdown->boxAt(event->position() - targets.markdownOrigin) : -1;
            if (box >= 0) {
                // A repaint is needed only if the box moved, but the event is accepted either way.
                // At the end of a box the transcript therefore does not take over the wheel.
                if (targets.markdown->scrollBox(box, *by))
                    viewport()->update();
                event->accept();
                return;
            }
        }
    }
    QAbstractScrollArea::wheelEvent(event);
}

bool TranscriptView::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Copy, Select All and a box's keys belong to the transcript while it has the keys.
        const auto *key = static_cast<QKeyEvent *>(event);
        // Accepting this event makes Qt deliver the key as an ordinary press, which keyPressEvent
        // handles, instead of firing a shortcut. Copy is claimed only when something is selected,
        // so otherwise a Copy shortcut elsewhere in the window still works.
        if ((key->matches(QKeySequence::Copy) && !selectedText().isEmpty()) || key->matches(QKeySequence::SelectAll)
            || (MarkdownLayout::isBoxKey(*key) && itemOf(m_boxEntry) >= 0)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TranscriptView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    // When the box's entry is gone, itemOf gives -1 and markdownOf a null layout, so the key goes
    // on to the scroll area. The check against boxCount covers an answer whose boxes have changed
    // since the press.
    const std::shared_ptr<MarkdownLayout> md = MarkdownLayout::isBoxKey(*event) ? markdownOf(itemOf(m_boxEntry)) : nullptr;
    if (md && m_box >= 0 && m_box < md->boxCount()) {
        if (md->scrollBoxByKey(m_box, *event))
            viewport()->update();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TranscriptView::contextMenuEvent(QContextMenuEvent *event)
{
    const int i = itemAt(event->pos().y() + verticalScrollBar()->value());
    if (!isSelectable(i))
        return;
    const ChatEntry &entry = m_entries.at(m_items.at(i).first);
    QString text = entry.text;
    if (entry.kind == ChatEntry::Kind::assistant) {
        // A separate layout, made only to turn the Markdown into plain text; the one on screen is
        // not touched.
        MarkdownLayout md(cappedMessageText(entry.text), false, font(), palette());
        text = md.plainText();
    }
    const QString selected = m_selection.entry == entry.id ? selectedText() : QString();
    QMenu menu(this);
    // The actions hold copies of the texts, because the transcript may change while the menu is
    // open and the entry reference would then no longer hold.
    menu.addAction(QStringLiteral("Copy"), this, [text] { QApplication::clipboard()->setText(text); });
    if (!selected.isEmpty())
        menu.addAction(QStringLiteral("Copy Selection"), this, [selected] { QApplication::clipboard()->setText(selected); });
    // The item is looked up by id when the action is chosen, since its index may have moved by
    // then. If it is gone, selectWhole gets -1 and does nothing.
    menu.addAction(QStringLiteral("Select All"), this, [this, id = entry.id] { selectWhole(itemOf(id)); });
    menu.exec(event->globalPos());
}
