#pragma once

#include "assistant/TranscriptItems.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <memory>
#include <optional>

class MarkdownLayout;
class PaneAgent;
class QVariantAnimation;

// The conversation of one agent, painted: the person's prompts as bubbles at the right, the
// answers as Markdown, errors as tinted boxes, every run of tool steps as one steps card (a
// finished run of four or more folds to its header, which a click opens), the to-do card,
// then the thinking row while the agent works and no step runs.
//
// Only what is in view is laid out: an item's height is measured when it first comes into
// view (an estimate stands for the others), so a conversation of hundreds of entries costs
// no more than the screenful shown. While the view is at its bottom it stays there as text
// arrives; once the person scrolls up it stays where they put it until they scroll back down.
// Links in answers open through AssistantLinks (shown first).
//
// The text of answers, prompts and error boxes can be selected within one entry: by dragging
// (the view scrolls when the pointer leaves it), Shift+click, a double click for a word, Select
// All; Ctrl+C copies it. A selection is kept as positions in its entry's text, so it outlasts
// layout (an entry not in view is not laid out) and new text arriving in the answer. Code
// blocks and tables scroll sideways inside their boxes: Shift+wheel or a sideways wheel over
// them, and Left, Right, Home and End for the box last clicked.
//
// Compact (the answer card): no prompts (the question stands above it), denser answers, no
// margin and no background of its own; its host sizes it to `contentHeight` and scrolls it.
// Main thread; the agent outlives it.
class TranscriptView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit TranscriptView(PaneAgent &agent, QWidget *parent = nullptr, bool compact = false);
    ~TranscriptView() override;

    static constexpr int padding = 12, spacing = 10;
    // An answer is laid out cut to maxMessageCharacters (ai/CharacterLimit.h), a compact one
    // (the answer card's, for short answers; Continue in Chat shows it whole) to this many.
    static constexpr int compactAnswerCharacters = 2000;

    const QList<TranscriptItem> &items() const { return m_items; }
    bool isExpanded(const QUuid &card) const { return m_expanded.contains(card); }
    // Opens or folds a steps card. The state is the new one at once; with motion on the card's
    // box, its chevron and the rows below follow on a short spring (widgets/Motion.h).
    void setExpanded(const QUuid &card, bool expanded);
    // Whether a card is still folding or the view still gliding to the newest entry.
    bool isMoving() const;
    bool sticksToBottom() const { return m_stick; }
    bool thinkingShown() const;
    // How many items have been measured so far: the rest were never in view.
    int measuredCount() const { return int(m_heights.size()); }
    // The item's rectangle in viewport coordinates, for tests and clicks.
    QRect itemRect(int item) const;
    // The height of everything laid out, items not yet measured at an estimate.
    int contentHeight() const;
    bool isCompact() const { return m_compact; }

    // The selected text (empty without a selection) and the entry holding it.
    QString selectedText() const;
    QUuid selectedEntry() const { return m_selection.entry; }
    // Selects the whole of the entry holding the selection (else of the last answer).
    void selectAll();
    void copySelection() const;
    // Where position `offset` of the entry's text stands in the viewport (the middle of its
    // line); null when the entry shows no text.
    QPointF positionOf(const QUuid &entry, int offset);
    // The answer's layout, once it has been in view (null otherwise): its boxes and text.
    const MarkdownLayout *answerLayout(const QUuid &entry) const;

Q_SIGNALS:
    // The content's height moved (compact hosts follow it). Emitted from a layout pass.
    void contentHeightChanged(int height);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct Targets;
    void reload(std::optional<int> changed);
    void relayout();
    qreal contentWidth() const;
    qreal measure(int item);
    // Lays out (and with a painter, paints) one item at `origin`; returns its height.
    qreal drawItem(int item, QPainter *painter, const QPointF &origin, Targets *targets);
    qreal itemTop(int item) const { return m_tops.value(item); }
    int itemAt(qreal contentY) const;
    QList<ChatEntry> entriesOf(const TranscriptItem &item) const;
    void updateAnimation();
    // Selection: the item showing `entry`, the text that can be selected in an item (empty
    // for cards), and the position in it nearest to a point of the viewport.
    int itemOf(const QUuid &entry) const;
    bool isSelectable(int item) const;
    QString selectableText(int item) const;
    std::shared_ptr<MarkdownLayout> markdownOf(int item) const; // null but for answers
    int offsetAt(int item, const QPointF &point);
    void selectWhole(int item);
    void dragTo(const QPointF &point);
    void scrollWhileDragging();
    qreal pad() const { return m_compact ? 0 : padding; }
    // The height an item takes on screen: its measured height, or on its way there while it folds.
    qreal shownHeight(int item) const;
    qreal foldProgress() const;

    QPointer<PaneAgent> m_agent;
    bool m_compact = false;
    int m_reportedHeight = -1;
    QList<ChatEntry> m_entries;
    QList<TranscriptItem> m_items;
    QHash<QUuid, qreal> m_heights; // measured at m_measuredWidth
    mutable QHash<QUuid, std::shared_ptr<MarkdownLayout>> m_markdown; // made when first needed
    QList<qreal> m_tops;
    qreal m_contentHeight = 0;
    qreal m_measuredWidth = -1;
    QSet<QUuid> m_expanded;
    bool m_stick = true;
    bool m_adjusting = false;
    QTimer m_animation;
    QElapsedTimer m_clock;

    struct Selection
    {
        QUuid entry; // none: nothing selected
        int anchor = 0, focus = 0;
    };
    Selection m_selection;
    bool m_dragging = false, m_dragged = false;
    QPointF m_pressPoint, m_dragPoint;
    QString m_pressLink;
    QTimer m_dragScroll;
    // The box the keys scroll: an answer's entry and the box's number in it.
    QUuid m_boxEntry;
    int m_box = -1;
    // The card that folds or opens: its height and chevron angle when it started.
    struct Fold
    {
        QUuid card;
        qreal fromHeight = 0;
        qreal fromAngle = 0;
    } m_fold;
    QVariantAnimation *m_folding = nullptr;
    // How far the view still lags behind the bottom while it glides to a new entry.
    qreal m_scrollLag = 0;
    QVariantAnimation *m_gliding = nullptr;
};
