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

    const QList<TranscriptItem> &items() const { return m_items; }
    bool isExpanded(const QUuid &card) const { return m_expanded.contains(card); }
    // Opens or folds a steps card. The state is the new one at once; with motion on the card's
    // box, its chevron and the rows below follow on a short spring (views/Motion.h).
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

Q_SIGNALS:
    // The content's height moved (compact hosts follow it). Emitted from a layout pass.
    void contentHeightChanged(int height);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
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
    QHash<QUuid, std::shared_ptr<MarkdownLayout>> m_markdown;
    QList<qreal> m_tops;
    qreal m_contentHeight = 0;
    qreal m_measuredWidth = -1;
    QSet<QUuid> m_expanded;
    bool m_stick = true;
    bool m_adjusting = false;
    QTimer m_animation;
    QElapsedTimer m_clock;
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
