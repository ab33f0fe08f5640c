#include "assistant/TranscriptView.h"

#include "assistant/AssistantLinks.h"
#include "assistant/AssistantSymbols.h"
#include "assistant/MarkdownLayout.h"
#include "views/Motion.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal estimatedHeight = 44;
constexpr qreal thinkingHeight = 18;

const QColor doneGreen(52, 168, 83);
const QColor failedRed(219, 68, 55);
const QColor warningOrange(240, 140, 20);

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
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max<qreal>(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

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

} // namespace

struct TranscriptView::Targets
{
    QRectF header;                         // a steps card's header
    std::shared_ptr<MarkdownLayout> markdown; // an answer
    QPointF markdownOrigin;
};

TranscriptView::TranscriptView(PaneAgent &agent, QWidget *parent, bool compact)
    : QAbstractScrollArea(parent)
    , m_agent(&agent)
    , m_compact(compact)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(!compact);
    if (compact) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setAutoFillBackground(false);
    }
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(20);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_adjusting)
            m_stick = value >= verticalScrollBar()->maximum() - 2;
    });
    connect(&agent, &PaneAgent::entryAppended, this, [this](int index) { reload(index); });
    connect(&agent, &PaneAgent::entryChanged, this, [this](int index) { reload(index); });
    connect(&agent, &PaneAgent::transcriptReset, this, [this] {
        m_heights.clear();
        m_markdown.clear();
        m_stick = true;
        reload(std::nullopt);
    });
    for (auto changed : {&PaneAgent::runningChanged, &PaneAgent::statusChanged})
        connect(&agent, changed, this, [this] { relayout(); });
    m_folding = Motion::springAnimation(0.2, this);
    connect(m_folding, &QVariantAnimation::valueChanged, this, [this] { relayout(); });
    connect(m_folding, &QVariantAnimation::finished, this, [this] { relayout(); });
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
    connect(&m_animation, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
    m_clock.start();
    reload(std::nullopt);
}

TranscriptView::~TranscriptView() = default;

void TranscriptView::setExpanded(const QUuid &card, bool expanded)
{
    if (expanded == m_expanded.contains(card))
        return;
    const auto item = std::find_if(m_items.cbegin(), m_items.cend(), [&card](const TranscriptItem &i) { return i.id == card; });
    const int index = item == m_items.cend() ? -1 : int(item - m_items.cbegin());
    // Where the drawing starts from: the height and angle on screen now, also mid-way.
    const qreal fromHeight = index >= 0 ? (measure(index), shownHeight(index)) : 0;
    const qreal progress = m_fold.card == card ? foldProgress() : 1;
    const qreal wasAngle = m_expanded.contains(card) ? 90 : 0;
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
    m_heights.remove(card);
    relayout();
}

bool TranscriptView::isMoving() const
{
    return m_folding->state() == QAbstractAnimation::Running || m_gliding->state() == QAbstractAnimation::Running;
}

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
    return m_fold.fromHeight + (height - m_fold.fromHeight) * foldProgress();
}

bool TranscriptView::thinkingShown() const
{
    return m_agent && showsThinkingRow(m_agent->isRunning(), m_entries);
}

QList<ChatEntry> TranscriptView::entriesOf(const TranscriptItem &item) const
{
    return m_entries.mid(item.first, item.count);
}

void TranscriptView::reload(std::optional<int> changed)
{
    if (!m_agent)
        return;
    const qsizetype countBefore = m_entries.size();
    const int valueBefore = verticalScrollBar()->value();
    m_entries = m_agent->transcript();
    if (m_compact) {
        // The prompts go; a changed entry is found again among those that stay.
        if (changed) {
            const int before = int(std::count_if(m_entries.cbegin(), m_entries.cbegin() + std::min<qsizetype>(*changed, m_entries.size()),
                                                 [](const ChatEntry &entry) { return entry.kind == ChatEntry::Kind::user; }));
            const bool prompt = *changed < m_entries.size() && m_entries.at(*changed).kind == ChatEntry::Kind::user;
            changed = prompt ? std::nullopt : std::optional<int>(*changed - before);
        }
        m_entries.removeIf([](const ChatEntry &entry) { return entry.kind == ChatEntry::Kind::user; });
    }
    m_items = transcriptItems(m_entries);
    if (changed) {
        // The item holding the changed entry is measured again; the others keep their height.
        for (const TranscriptItem &item : std::as_const(m_items)) {
            if (*changed >= item.first && *changed < item.first + item.count) {
                m_heights.remove(item.id);
                m_markdown.remove(item.id);
            }
        }
    }
    relayout();
    // A new entry while the view follows the bottom: it glides there instead of jumping.
    if (m_stick && !m_compact && m_entries.size() > countBefore && isVisible() && Motion::enabled()) {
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

qreal TranscriptView::contentWidth() const
{
    return std::max<qreal>(viewport()->width() - 2 * pad(), 60);
}

qreal TranscriptView::measure(int item)
{
    const QUuid id = m_items.at(item).id;
    if (const auto found = m_heights.constFind(id); found != m_heights.constEnd())
        return *found;
    const qreal h = drawItem(item, nullptr, QPointF(pad(), 0), nullptr);
    m_heights.insert(id, h);
    return h;
}

void TranscriptView::relayout()
{
    const qreal width = contentWidth();
    if (width != m_measuredWidth) {
        m_heights.clear();
        m_measuredWidth = width;
    }
    const qreal viewHeight = viewport()->height();
    const auto heightOf = [this](int i) { return shownHeight(i); };
    const auto computeTops = [&] {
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
        for (int i = int(m_items.size()) - 1; i >= 0 && filled < viewHeight; --i)
            filled += measure(i) + spacing;
    }
    computeTops();
    for (int pass = 0; pass < 3; ++pass) {
        const qreal top = m_stick ? m_contentHeight - viewHeight : verticalScrollBar()->value();
        bool measured = false;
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
    m_adjusting = true;
    verticalScrollBar()->setPageStep(int(viewHeight));
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(m_contentHeight - viewHeight))));
    if (m_stick)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum() - int(std::lround(m_scrollLag)));
    m_adjusting = false;
    updateAnimation();
    viewport()->update();
    if (const int height = contentHeight(); height != m_reportedHeight) {
        m_reportedHeight = height;
        Q_EMIT contentHeightChanged(height);
    }
}

int TranscriptView::contentHeight() const
{
    return int(std::ceil(m_contentHeight));
}

int TranscriptView::itemAt(qreal contentY) const
{
    // The last item whose top is at or above contentY.
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), contentY);
    return int(it - m_tops.begin()) - 1;
}

QRect TranscriptView::itemRect(int item) const
{
    if (item < 0 || item >= m_items.size())
        return {};
    const qreal y = m_tops.value(item) - verticalScrollBar()->value();
    return QRectF(pad(), y, contentWidth(), shownHeight(item)).toRect();
}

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
    if (moving && !m_animation.isActive())
        m_animation.start();
    else if (!moving)
        m_animation.stop();
}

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
        f.setPixelSize(qRound(pixels));
        f.setWeight(QFont::Weight(weight));
        return f;
    };
    const qreal x = origin.x(), y0 = origin.y();

    if (item.kind == TranscriptItem::Kind::single) {
        const ChatEntry &entry = m_entries.at(item.first);
        switch (entry.kind) {
        case ChatEntry::Kind::user: {
            const qreal maxBubble = width - 40;
            QTextLayout text(entry.text, font(13));
            const qreal h = flowLines(text, maxBubble - 22) + 14;
            const qreal bubble = std::min(maxBubble, naturalWidth(text) + 22);
            const QRectF rect(x + width - bubble, y0 + 4, bubble, h);
            if (painter) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(accent);
                painter->drawRoundedRect(rect, 14, 14);
                drawLines(*painter, text, rect.topLeft() + QPointF(11, 7), pal.color(QPalette::HighlightedText));
            }
            return h + 4;
        }
        case ChatEntry::Kind::assistant: {
            std::shared_ptr<MarkdownLayout> &md = m_markdown[item.id];
            if (!md)
                md = std::make_shared<MarkdownLayout>(entry.text, m_compact, this->font(), pal);
            const qreal h = md->layout(width);
            if (painter)
                md->paint(*painter, origin);
            if (targets) {
                targets->markdown = md;
                targets->markdownOrigin = origin;
            }
            return h;
        }
        case ChatEntry::Kind::error: {
            QTextLayout text(entry.text, font(12));
            const qreal h = std::max<qreal>(flowLines(text, width - 18 - 22), 14) + 18;
            if (painter) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(cardAlpha(warningOrange, 0.10));
                painter->drawRoundedRect(QRectF(x, y0, width, h), 9, 9);
                paintAssistantSymbol(*painter, QStringLiteral("exclamationmark.triangle.fill"), QRectF(x + 9, y0 + 9, 14, 14), warningOrange);
                drawLines(*painter, text, QPointF(x + 9 + 22, y0 + 9), primary);
            }
            return h;
        }
        case ChatEntry::Kind::todos: {
            const QList<TodoItem> &todos = entry.todos;
            const int done = todoDoneCount(todos);
            qreal y = y0 + 10;
            const qreal inner = width - 20;
            if (painter) {
                paintAssistantSymbol(*painter, QStringLiteral("checklist"), QRectF(x + 10, y + 2, 12, 12), primary);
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
                const qreal h = std::max<qreal>(flowLines(text, inner - 22), 14);
                if (painter) {
                    const QString symbol = completed ? QStringLiteral("checkmark.circle.fill")
                                         : active    ? QStringLiteral("circle.dotted.circle")
                                                     : QStringLiteral("circle");
                    QColor color = completed ? doneGreen : active ? accent : cardAlpha(secondary, 0.6);
                    if (active) // pulses while shown
                        color.setAlphaF(0.55 + 0.45 * (0.5 + 0.5 * std::sin(m_clock.elapsed() / 800.0 * M_PI)));
                    const qreal ascent = text.lineCount() ? text.lineAt(0).ascent() : 12;
                    paintAssistantSymbol(*painter, symbol, QRectF(x + 11, y + ascent - 11, 12, 12), color);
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
        painter->save();
        painter->setClipRect(QRectF(x, y0, width, h), Qt::IntersectClip);
    }
    if (folded) {
        const QRectF header(x, y0, width, 8 + 18 + 3);
        if (targets)
            targets->header = header;
        if (painter) {
            const bool failed = runHasFailure(steps);
            paintAssistantSymbol(*painter, failed ? QStringLiteral("exclamationmark.circle.fill") : QStringLiteral("checkmark.circle.fill"),
                                 QRectF(x + 10, y + 3, 12, 12), failed ? warningOrange : doneGreen);
            const QFont countFont = font(12, QFont::Medium);
            const QString count = runCountText(steps);
            const qreal countWidth = QFontMetricsF(countFont).horizontalAdvance(count);
            painter->setFont(countFont);
            painter->setPen(primary);
            painter->drawText(QRectF(x + 29, y, countWidth + 2, 18), Qt::AlignLeft | Qt::AlignVCenter, count);
            const QFont previewFont = font(11);
            const qreal previewX = x + 29 + countWidth + 7;
            const qreal previewWidth = std::max<qreal>(x + width - 10 - 10 - 7 - previewX, 0);
            painter->setFont(previewFont);
            painter->setPen(secondary);
            painter->drawText(QRectF(previewX, y, previewWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                              QFontMetricsF(previewFont).elidedText(runPreview(steps), Qt::ElideRight, previewWidth));
            painter->save();
            painter->translate(x + width - 10 - 5, y + 9);
            painter->rotate(angle);
            paintAssistantSymbol(*painter, QStringLiteral("chevron.right"), QRectF(-5, -5, 10, 10), cardAlpha(secondary, 0.7));
            painter->restore();
        }
        y += 18;
        if (expanded || folding)
            y += 6;
        if (folding) // the rows fade in and out with the turn
            painter->setOpacity(painter->opacity() * std::clamp(angle / 90, 0.0, 1.0));
    }
    if (!folded || expanded || folding) {
        for (int i = 0; i < steps.size(); ++i) {
            const ChatEntry &step = steps.at(i);
            if (i > 0)
                y += 6;
            const bool isStep = step.kind == ChatEntry::Kind::step;
            const qreal textWidth = inner - 14 - 8 - (isStep ? 18 : 0);
            QTextLayout label(step.text, font(12, isStep ? QFont::Medium : QFont::Normal));
            qreal h = flowLines(label, textWidth, 2);
            QTextLayout detail(step.detail, font(11));
            qreal detailTop = h + 1;
            if (!step.detail.isEmpty())
                h += 1 + flowLines(detail, textWidth, 2);
            h = std::max<qreal>(h, 14);
            if (painter) {
                const qreal ascent = label.lineCount() ? label.lineAt(0).ascent() : 12;
                const QRectF indicator(x + 11, y + ascent - 11, 12, 12);
                if (!isStep) {
                    paintAssistantSymbol(*painter, QStringLiteral("info.circle"), indicator, secondary);
                } else if (step.state == ChatEntry::StepState::running) {
                    painter->save();
                    painter->setRenderHint(QPainter::Antialiasing);
                    painter->setPen(QPen(secondary, 1.6, Qt::SolidLine, Qt::RoundCap));
                    const int start = int(m_clock.elapsed() * 0.36 * 16) % (360 * 16);
                    painter->drawArc(indicator.adjusted(0.5, 0.5, -0.5, -0.5), -start, 270 * 16);
                    painter->restore();
                } else if (step.state == ChatEntry::StepState::done) {
                    paintAssistantSymbol(*painter, QStringLiteral("checkmark.circle.fill"), indicator, doneGreen);
                } else {
                    paintAssistantSymbol(*painter, QStringLiteral("xmark.circle.fill"), indicator, failedRed);
                }
                const bool dim = !isStep && step.state != ChatEntry::StepState::running;
                drawLines(*painter, label, QPointF(x + 10 + 22, y), dim ? secondary : primary);
                if (!step.detail.isEmpty())
                    drawLines(*painter, detail, QPointF(x + 10 + 22, y + detailTop), secondary);
                if (isStep)
                    paintAssistantSymbol(*painter, step.icon, QRectF(x + width - 10 - 10, y + ascent - 9, 10, 10),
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
        const int last = int(m_items.size()) - 1;
        if (last >= 0)
            measure(last);
        const qreal y = (last < 0 ? pad() : m_tops.last() + shownHeight(last) + spacing) - top;
        // Swells and fades over 0.8 s, back and forth, while shown.
        const qreal phase = 0.5 + 0.5 * std::sin(m_clock.elapsed() / 800.0 * M_PI);
        const qreal scale = 0.85 + 0.30 * phase;
        painter.setOpacity(0.55 + 0.45 * phase);
        const QPointF centre(pad() + 6, y + thinkingHeight / 2);
        paintAssistantSymbol(painter, QStringLiteral("sparkle"),
                             QRectF(centre - QPointF(6 * scale, 6 * scale), QSizeF(12 * scale, 12 * scale)),
                             palette().color(QPalette::Highlight));
        QFont f = font();
        f.setPixelSize(12);
        painter.setFont(f);
        painter.setPen(palette().color(QPalette::PlaceholderText));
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

void TranscriptView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const qreal top = verticalScrollBar()->value();
    const int i = itemAt(event->position().y() + top);
    if (i < 0 || i >= m_items.size())
        return;
    Targets targets;
    drawItem(i, nullptr, QPointF(pad(), m_tops.value(i) - top), &targets);
    if (targets.header.contains(event->position())) {
        setExpanded(m_items.at(i).id, !m_expanded.contains(m_items.at(i).id));
        return;
    }
    if (targets.markdown) {
        const QString link = targets.markdown->linkAt(event->position() - targets.markdownOrigin);
        if (!link.isEmpty())
            AssistantLinks::open(this, link);
    }
}

void TranscriptView::mouseMoveEvent(QMouseEvent *event)
{
    const qreal top = verticalScrollBar()->value();
    const int i = itemAt(event->position().y() + top);
    bool pointing = false;
    if (i >= 0 && i < m_items.size()) {
        Targets targets;
        drawItem(i, nullptr, QPointF(pad(), m_tops.value(i) - top), &targets);
        pointing = targets.header.contains(event->position())
                || (targets.markdown && !targets.markdown->linkAt(event->position() - targets.markdownOrigin).isEmpty());
    }
    viewport()->setCursor(pointing ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TranscriptView::contextMenuEvent(QContextMenuEvent *event)
{
    const int i = itemAt(event->pos().y() + verticalScrollBar()->value());
    if (i < 0 || i >= m_items.size() || m_items.at(i).kind != TranscriptItem::Kind::single)
        return;
    const ChatEntry &entry = m_entries.at(m_items.at(i).first);
    if (entry.kind != ChatEntry::Kind::user && entry.kind != ChatEntry::Kind::assistant && entry.kind != ChatEntry::Kind::error)
        return;
    QString text = entry.text;
    if (entry.kind == ChatEntry::Kind::assistant) {
        MarkdownLayout md(entry.text, false, font(), palette());
        text = md.plainText();
    }
    QMenu menu(this);
    menu.addAction(QStringLiteral("Copy"), this, [text] { QApplication::clipboard()->setText(text); });
    menu.exec(event->globalPos());
}
