/*
 * Draws the queue's rows and turns clicks, keys, drags and menu choices into calls on the player.
 * The list does not edit its model: the model follows the player, and the view follows the model.
 * A drag carries row numbers as text from startDrag to dropEvent, while m_dropLine links the drag
 * events to paintEvent, which draws the insertion line; -1 means no line. QueuePopover sets the
 * list under a header with a clear button, and showAbove places the window, focuses the list and
 * scrolls to the playing row.
 */
#include "music/QueuePopover.h"

#include "music/MusicPlayer.h"
#include "music/MusicQueueModel.h"
#include "widgets/SymbolIcon.h"
#include "widgets/PlainLabel.h"

#include <QApplication>
#include <QDrag>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

const QString queueRowsMime = QStringLiteral("application/x-velto-queue-rows");

// A row: a 14-wide symbol (a speaker in the accent colour for the playing entry, a note
// otherwise), 8 apart from the name shortened in its middle; the playing row tinted.
class QueueRowDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), QueueList::rowHeight};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool current = index.data(MusicQueueModel::CurrentRole).toBool();
        const QPalette &palette = option.palette;
        const QColor accent = palette.color(QPalette::Highlight);
        painter->save();
        // Selection comes before the playing tint, so a selected playing row shows the stronger
        // fill and is still told apart by its speaker.
        if (option.state & QStyle::State_Selected) {
            QColor selected = accent;
            selected.setAlphaF(0.3);
            painter->fillRect(option.rect, selected);
        } else if (current) {
            QColor tint = accent;
            tint.setAlphaF(0.12);
            painter->fillRect(option.rect, tint);
        }
        const QRect box = option.rect.adjusted(10, 0, -10, 0);
        const QRect iconRect(box.left(), box.center().y() - 7, 14, 14);
        if (current)
            paintSymbol(*painter, QStringLiteral("audio-volume-high"), iconRect, accent);
        else
            paintSymbol(*painter, QStringLiteral("audio-x-generic"), iconRect, palette.color(QPalette::PlaceholderText));
        // QRect::right() is the last pixel inside, hence the + 1. In a row 320 wide starting at 0,
        // the box spans 10 to 309 and the icon 10 to 23; the text starts at 32 and is 278 wide,
        // ending at 309.
        const QRect textRect(iconRect.right() + 1 + 8, box.top(), box.right() - iconRect.right() - 8, box.height());
        const QString name = index.data(Qt::DisplayRole).toString();
        painter->setPen(palette.color(QPalette::Text));
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          option.fontMetrics.elidedText(name, Qt::ElideMiddle, textRect.width()));
        painter->restore();
    }
};

} // namespace

// --- The list ------------------------------------------------------------------------------

QueueList::QueueList(MusicPlayer &player, QWidget *parent)
    : QListView(parent)
    , m_player(&player)
{
    m_model = new MusicQueueModel(player, this);
    setModel(m_model);
    setItemDelegate(new QueueRowDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false); // the line is drawn here, between rows
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // Lets the view measure one row and use that size for the rest, which holds because the
    // delegate gives each row the same height.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Shift and Ctrl clicks extend or toggle the selection, so they must not start playback.
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (m_player && index.isValid() && !(QApplication::keyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
            m_player->playQueueEntry(index.row());
    });
    connect(this, &QListView::activated, this, [this](const QModelIndex &index) {
        if (m_player && index.isValid())
            m_player->playQueueEntry(index.row());
    });
    // The playing row stays in sight as tracks advance.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] {
        if (const std::optional<int> row = m_model->currentRow())
            scrollTo(m_model->index(*row));
    });
}

QList<qint64> QueueList::chosenRows() const
{
    QList<qint64> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows.append(index.row());
    if (rows.isEmpty() && currentIndex().isValid())
        rows.append(currentIndex().row());
    // The selection model promises no order; startDrag relies on the first entry being the topmost
    // row.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int QueueList::dropOffset(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return m_model->rowCount();
    const QRect rect = visualRect(index);
    // With the list scrolled to the top, row 2 covers y 56 to 83 and its centre is 69: a drop at
    // 60 gives 2, one at 75 gives 3.
    return point.y() < rect.center().y() ? index.row() : index.row() + 1;
}

// Replaces the base version, which would remove the selected rows from the model itself after a
// move.
void QueueList::startDrag(Qt::DropActions)
{
    const QList<qint64> rows = chosenRows();
    if (rows.isEmpty())
        return;
    QByteArray encoded;
    // Rows 1 and 3 become "1,3,"; dropEvent reads this back.
    for (qint64 row : rows)
        encoded += QByteArray::number(row) + ',';
    auto *mime = new QMimeData;
    mime->setData(queueRowsMime, encoded);
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    const QRect first = visualRect(m_model->index(int(rows.first())));
    // Sized in device pixels and given the ratio, so the picture is sharp on scaled screens. It
    // shows the topmost dragged row alone.
    QPixmap picture(first.size() * devicePixelRatioF());
    picture.setDevicePixelRatio(devicePixelRatioF());
    picture.fill(Qt::transparent);
    viewport()->render(&picture, QPoint(), QRegion(first));
    drag->setPixmap(picture);
    drag->setHotSpot(QPoint(20, first.height() / 2));
    // The rows move when dropped here; nothing is removed when the drag ends elsewhere.
    drag->exec(Qt::MoveAction);
    // exec() returns when the drag is over, so the line goes away however it ended.
    m_dropLine = -1;
    viewport()->update();
}

void QueueList::dragEnterEvent(QDragEnterEvent *event)
{
    // Row numbers mean something just in the list they came from, so drags from other widgets are
    // refused even with the same format.
    if (event->source() != this || !event->mimeData()->hasFormat(queueRowsMime)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void QueueList::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->source() != this || !event->mimeData()->hasFormat(queueRowsMime)) {
        event->ignore();
        return;
    }
    m_dropLine = dropOffset(event->position().toPoint());
    viewport()->update();
    event->acceptProposedAction();
}

void QueueList::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_dropLine = -1;
    viewport()->update();
    QListView::dragLeaveEvent(event);
}

void QueueList::dropEvent(QDropEvent *event)
{
    // Cleared ahead of the checks, so a refused drop leaves no line behind.
    m_dropLine = -1;
    viewport()->update();
    if (event->source() != this || !event->mimeData()->hasFormat(queueRowsMime) || !m_player) {
        event->ignore();
        return;
    }
    QList<qint64> rows;
    // The trailing comma yields an empty last part, which fails to parse and is skipped: "1,3,"
    // gives rows 1 and 3.
    for (const QByteArray &part : event->mimeData()->data(queueRowsMime).split(',')) {
        bool ok = false;
        const qint64 row = part.toLongLong(&ok);
        if (ok)
            rows.append(row);
    }
    // An offset between the rows as they stand now, from 0 to the row count.
    const int destination = dropOffset(event->position().toPoint());
    event->setDropAction(Qt::MoveAction);
    event->accept();
    m_player->moveInQueue(rows, destination);
}

void QueueList::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && m_player) {
        const QList<qint64> rows = chosenRows();
        // With nothing to remove, the key goes on to the base class.
        if (!rows.isEmpty()) {
            m_player->removeFromQueue(rows);
            return;
        }
    }
    QListView::keyPressEvent(event);
}

void QueueList::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid() || !m_player)
        return;
    QMenu menu(this);
    const qint64 row = index.row();
    // The menu runs its own event loop, in which the player could be destroyed; the guarded
    // pointer then reads null.
    QPointer<MusicPlayer> player = m_player;
    menu.addAction(QStringLiteral("Remove"), this, [player, row] {
        if (player)
            player->removeFromQueue({row});
    });
    menu.exec(event->globalPos());
}

void QueueList::paintEvent(QPaintEvent *event)
{
    // The rows are painted first, so the line lies on top of them.
    QListView::paintEvent(event);
    if (m_dropLine < 0)
        return;
    int y = 0;
    // An offset inside the queue draws at that row's top edge. The offset after the last row has
    // no row of its own, so the line goes just under the last one, and an empty list draws it at
    // 0.
    if (m_dropLine < m_model->rowCount())
        y = visualRect(m_model->index(m_dropLine)).top();
    else if (m_model->rowCount() > 0)
        y = visualRect(m_model->index(m_model->rowCount() - 1)).bottom() + 1;
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawLine(8, y, viewport()->width() - 8, y);
}

// --- The window ----------------------------------------------------------------------------

QueuePopover::QueuePopover(MusicPlayer &player, QWidget *parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint)
    , m_player(&player)
{
    setWindowTitle(QStringLiteral("Queue"));
    setFrameShape(QFrame::StyledPanel);
    setFixedSize(popoverWidth, popoverHeight);

    auto *title = new PlainLabel(QStringLiteral("Queue"));
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    m_clear = new QToolButton;
    m_clear->setAutoRaise(true);
    m_clear->setText(QStringLiteral("Clear Queue"));
    m_clear->setToolTip(QStringLiteral("Stop playback and clear the queue"));
    m_clear->setFocusPolicy(Qt::NoFocus);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(14, 10, 14, 10);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_clear);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    divider->setForegroundRole(QPalette::Mid);
    m_list = new QueueList(player);

    auto *layout = new QVBoxLayout(this);
    // One pixel on each side leaves the frame's border uncovered.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(divider);
    layout->addWidget(m_list, 1);

    connect(m_clear, &QToolButton::clicked, this, &QueuePopover::clearQueue);
    connect(&player, &MusicPlayer::queueChanged, this, &QueuePopover::updateClear);
    // The signal reports later changes, so the button's first state is set here.
    updateClear();
    // A click anywhere else in Velto closes it, as a popover does.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Its own menu (Remove) is a popup of its own and keeps it open.
        if (now && now->window() != this && now->window()->windowType() != Qt::Popup && isVisible())
            close();
    });
}

void QueuePopover::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

void QueuePopover::updateClear()
{
    m_clear->setEnabled(m_player && !m_player->queue().isEmpty());
}

void QueuePopover::clearQueue()
{
    if (m_player)
        m_player->closePlayer();
    close();
}

void QueuePopover::showAbove(QWidget *anchor)
{
    if (anchor) {
        // windowHandle() is null until the native window exists, and the transient parent should
        // be set before the window is shown.
        if (!windowHandle())
            create();
        if (anchor->window()->windowHandle())
            windowHandle()->setTransientParent(anchor->window()->windowHandle());
        const QPoint top = anchor->mapToGlobal(QPoint(anchor->width() / 2, 0));
        // An anchor whose top centre is at (500, 900) puts the window at (340, 516): half its
        // width to the left, and its height plus a gap of 4 up.
        QPoint at(top.x() - popoverWidth / 2, top.y() - popoverHeight - 4);
        if (const QScreen *screen = anchor->screen()) {
            const QRect area = screen->availableGeometry();
            // std::clamp needs its upper bound to be no less than the lower. On a screen narrower
            // than the window, the inner max makes both the left edge.
            at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - popoverWidth)));
            at.setY(std::max(at.y(), area.top()));
        }
        move(at);
    }
    show();
    raise();
    activateWindow();
    // Keys such as Delete then reach the list at once, without a click first.
    m_list->setFocus();
    if (const std::optional<int> row = m_list->queueModel()->currentRow())
        m_list->scrollTo(m_list->queueModel()->index(*row));
}
