#include "assistant/MarkdownTextView.h"

#include "assistant/AssistantLinks.h"
#include "assistant/MarkdownLayout.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>
#include <utility>

MarkdownTextView::MarkdownTextView(bool compact, QWidget *parent)
    : QWidget(parent)
    , m_compact(compact)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

MarkdownTextView::~MarkdownTextView() = default;

void MarkdownTextView::setText(const QString &text)
{
    if (text == m_text)
        return;
    // An answer that grows keeps its selection and its boxes' scroll; another one starts afresh.
    if (!text.startsWith(m_text)) {
        m_layout.reset();
        m_anchor = m_focus = 0;
        m_box = -1;
    } else if (m_layout) {
        m_layout->setText(text);
    }
    m_text = text;
    updateGeometry();
    update();
}

QString MarkdownTextView::plainText() const
{
    return layoutFor(std::max(width(), 100)).plainText();
}

QString MarkdownTextView::selectedText() const
{
    const QString &text = layoutFor(width()).selectableText();
    const int start = std::clamp(std::min(m_anchor, m_focus), 0, int(text.size()));
    const int end = std::clamp(std::max(m_anchor, m_focus), 0, int(text.size()));
    return text.mid(start, end - start);
}

void MarkdownTextView::selectAll()
{
    m_anchor = 0;
    m_focus = int(layoutFor(width()).selectableText().size());
    update();
}

void MarkdownTextView::copySelection() const
{
    if (const QString text = selectedText(); !text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void MarkdownTextView::selectionToPrimary() const
{
    QClipboard *clipboard = QApplication::clipboard();
    if (const QString text = selectedText(); !text.isEmpty() && clipboard->supportsSelection())
        clipboard->setText(text, QClipboard::Selection);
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
    layoutFor(width()).paint(painter, QPointF(0, 0), std::min(m_anchor, m_focus), std::max(m_anchor, m_focus));
}

void MarkdownTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    MarkdownLayout &md = layoutFor(width());
    const int offset = md.offsetAt(event->position());
    m_focus = offset;
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = offset;
    m_dragging = true;
    m_dragged = false;
    m_pressPoint = event->position();
    // A link opens on release, unless the press became a drag.
    m_pressLink = md.linkAt(event->position());
    m_box = md.boxAt(event->position());
    update();
}

void MarkdownTextView::mouseMoveEvent(QMouseEvent *event)
{
    MarkdownLayout &md = layoutFor(width());
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        if (!m_dragged && (event->position() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragged = true;
        m_focus = md.offsetAt(event->position());
        md.revealOffset(m_focus);
        update();
        return;
    }
    setCursor(!md.linkAt(event->position()).isEmpty() ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void MarkdownTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const bool click = m_dragging && !m_dragged;
    m_dragging = false;
    const QString link = std::exchange(m_pressLink, QString());
    if (click && !link.isEmpty() && !(event->modifiers() & Qt::ShiftModifier)) {
        AssistantLinks::open(this, link);
        return;
    }
    selectionToPrimary();
}

void MarkdownTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    const MarkdownLayout &md = layoutFor(width());
    std::tie(m_anchor, m_focus) = MarkdownLayout::wordAround(md.selectableText(), md.offsetAt(event->position()));
    m_dragging = false;
    m_pressLink.clear();
    update();
    selectionToPrimary();
}

void MarkdownTextView::wheelEvent(QWheelEvent *event)
{
    // Turned sideways over a code block or a table: that box scrolls.
    MarkdownLayout &md = layoutFor(width());
    const int box = md.boxAt(event->position());
    if (const std::optional<qreal> by = MarkdownLayout::sidewaysWheel(*event); by && box >= 0) {
        if (md.scrollBox(box, *by))
            update();
        event->accept();
        return;
    }
    QWidget::wheelEvent(event);
}

bool MarkdownTextView::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Copy, Select All and a box's keys belong to the answer while it has the keys.
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->matches(QKeySequence::Copy) && m_anchor != m_focus) || key->matches(QKeySequence::SelectAll)
            || (MarkdownLayout::isBoxKey(*key) && m_box >= 0)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void MarkdownTextView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    MarkdownLayout &md = layoutFor(width());
    if (MarkdownLayout::isBoxKey(*event) && m_box >= 0 && m_box < md.boxCount()) {
        if (md.scrollBoxByKey(m_box, *event))
            update();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MarkdownTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copy = menu.addAction(QStringLiteral("Copy"), this, &MarkdownTextView::copySelection);
    copy->setEnabled(m_anchor != m_focus);
    menu.addAction(QStringLiteral("Select All"), this, &MarkdownTextView::selectAll);
    menu.exec(event->globalPos());
}

void MarkdownTextView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        m_layout.reset();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}
