#include "assistant/MarkdownTextView.h"

#include "assistant/AssistantLinks.h"
#include "assistant/MarkdownLayout.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

MarkdownTextView::MarkdownTextView(bool compact, QWidget *parent)
    : QWidget(parent)
    , m_compact(compact)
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
    m_layout.reset();
    updateGeometry();
    update();
}

QString MarkdownTextView::plainText() const
{
    return layoutFor(std::max(width(), 100)).plainText();
}

MarkdownLayout &MarkdownTextView::layoutFor(int width) const
{
    if (!m_layout)
        m_layout = std::make_unique<MarkdownLayout>(m_text, m_compact, font(), palette());
    m_layout->layout(width);
    return *m_layout;
}

int MarkdownTextView::heightForWidth(int width) const
{
    return int(std::ceil(layoutFor(width).height()));
}

QSize MarkdownTextView::sizeHint() const
{
    const int w = width() > 0 ? width() : 300;
    return QSize(w, heightForWidth(w));
}

void MarkdownTextView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    layoutFor(width()).paint(painter, QPointF(0, 0));
}

void MarkdownTextView::mousePressEvent(QMouseEvent *event)
{
    const QString link = layoutFor(width()).linkAt(event->position());
    if (event->button() == Qt::LeftButton && !link.isEmpty())
        AssistantLinks::open(this, link);
    else
        QWidget::mousePressEvent(event);
}

void MarkdownTextView::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(layoutFor(width()).linkAt(event->position()).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void MarkdownTextView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        m_layout.reset();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}
