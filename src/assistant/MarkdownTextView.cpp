#include "assistant/MarkdownTextView.h"

#include "assistant/AssistantLinks.h"
#include "assistant/MarkdownLayout.h"
#include "core/FutureResult.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QtConcurrent>

#include <cmath>

using namespace MarkdownText;

struct MarkdownTextView::Run
{
    QList<Block> blocks;
    qsizetype weight = 0;
    std::unique_ptr<MarkdownLayout> layout; // made when the run first comes into view
    qreal measuredWidth = -1;
};

MarkdownTextView::MarkdownTextView(bool compact, QWidget *parent, Reading reading)
    : QWidget(parent)
    , m_compact(compact)
    , m_readingMode(reading)
{
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

MarkdownTextView::~MarkdownTextView() = default;

void MarkdownTextView::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    const int generation = ++m_generation;
    m_runs.clear();
    m_characters = 0;
    m_readOnWorker = text.size() >= workerCharacters;
    if (!m_readOnWorker) {
        take(readBounded(text, m_readingMode));
        return;
    }
    // A long text (an answer of megabytes) is cut and read off the main thread.
    m_reading = true;
    auto read = QtConcurrent::run([text, reading = m_readingMode] { return readBounded(text, reading); });
    onFutureResult(this, read, [this, generation](const BoundedText &bounded) {
        if (generation == m_generation)
            take(bounded);
    });
    updateGeometry();
    update();
}

void MarkdownTextView::take(BoundedText bounded)
{
    m_reading = false;
    m_characters = bounded.characters;
    m_runs.clear();
    for (QList<Block> &blocks : bounded.runs) {
        auto run = std::make_unique<Run>();
        for (const Block &block : blocks)
            run->weight += weightOf(block);
        run->blocks = std::move(blocks);
        m_runs.push_back(std::move(run));
    }
    updateGeometry();
    update();
    Q_EMIT textRead();
}

qsizetype MarkdownTextView::laidOutWeight() const
{
    qsizetype weight = 0;
    for (const auto &run : m_runs)
        weight += run->layout ? run->weight : 0;
    return weight;
}

QString MarkdownTextView::plainText() const
{
    QStringList parts;
    for (const auto &run : m_runs)
        parts.append(MarkdownLayout(run->blocks, m_compact, font(), palette()).plainText());
    return parts.join(QStringLiteral("\n\n"));
}

qreal MarkdownTextView::gap() const
{
    return m_compact ? 5 : 8; // as between the blocks of one layout
}

qreal MarkdownTextView::estimate(const Run &run, qreal width) const
{
    QFont body = font();
    body.setPixelSize(m_compact ? 12 : 13);
    const QFontMetricsF metrics(body);
    const qreal perLine = std::max<qreal>(1, width / std::max<qreal>(metrics.averageCharWidth(), 1));
    const auto lines = [perLine](qsizetype characters) { return std::max<qreal>(1, std::ceil(characters / perLine)); };
    qreal total = 0;
    for (const Block &block : run.blocks) {
        total += block.items.isEmpty() && block.rows.isEmpty() ? lines(block.text.size()) : 0;
        for (const ListItem &item : block.items)
            total += lines(item.text.size());
        total += block.rows.size();
    }
    return total * (metrics.height() + 2) + std::max<qsizetype>(run.blocks.size() - 1, 0) * gap();
}

qreal MarkdownTextView::heightOf(const Run &run, qreal width) const
{
    return run.layout && run.measuredWidth == width ? run.layout->height() : estimate(run, width);
}

MarkdownLayout &MarkdownTextView::laidOut(Run &run, qreal width)
{
    if (!run.layout)
        run.layout = std::make_unique<MarkdownLayout>(run.blocks, m_compact, font(), palette());
    run.layout->layout(width);
    run.measuredWidth = width;
    return *run.layout;
}

int MarkdownTextView::heightForWidth(int width) const
{
    qreal total = 0;
    for (const auto &run : m_runs)
        total += heightOf(*run, width);
    total += std::max<qreal>(qreal(m_runs.size()) - 1, 0) * gap();
    return int(std::ceil(total));
}

QSize MarkdownTextView::sizeHint() const
{
    const int w = width() > 0 ? width() : 300;
    return QSize(w, heightForWidth(w));
}

void MarkdownTextView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    const qreal w = width();
    bool moved = false;
    qreal y = 0;
    for (const auto &run : m_runs) {
        if (y > area.bottom())
            break;
        const qreal before = heightOf(*run, w);
        if (y + before < area.top()) {
            y += before + gap();
            continue;
        }
        // In view: laid out now, at its true height from here on.
        const MarkdownLayout &layout = laidOut(*run, w);
        moved = moved || layout.height() != before;
        layout.paint(painter, QPointF(0, y));
        y += layout.height() + gap();
    }
    if (moved)
        updateGeometry();
}

std::pair<MarkdownTextView::Run *, qreal> MarkdownTextView::runAt(qreal y)
{
    const qreal w = width();
    qreal top = 0;
    for (const auto &run : m_runs) {
        const qreal h = heightOf(*run, w);
        if (y < top + h) {
            laidOut(*run, w);
            return {run.get(), top};
        }
        top += h + gap();
    }
    return {nullptr, 0};
}

void MarkdownTextView::mousePressEvent(QMouseEvent *event)
{
    const auto [run, top] = runAt(event->position().y());
    const QString link = run ? run->layout->linkAt(event->position() - QPointF(0, top)) : QString();
    if (event->button() == Qt::LeftButton && !link.isEmpty())
        AssistantLinks::open(this, link);
    else
        QWidget::mousePressEvent(event);
}

void MarkdownTextView::mouseMoveEvent(QMouseEvent *event)
{
    const auto [run, top] = runAt(event->position().y());
    const bool link = run && !run->layout->linkAt(event->position() - QPointF(0, top)).isEmpty();
    setCursor(link ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void MarkdownTextView::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_runs.empty())
        return;
    QMenu menu(this);
    menu.addAction(QStringLiteral("Copy"), this, [this] { QApplication::clipboard()->setText(plainText()); });
    menu.exec(event->globalPos());
}

void MarkdownTextView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        for (const auto &run : m_runs)
            run->layout.reset();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}
