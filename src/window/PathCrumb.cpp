#include "window/PathCrumb.h"

#include "browser/BrowserCommands.h"
#include "browser/BrowserState.h"
#include "browser/FileClipboard.h"
#include "core/IconCache.h"
#include "core/Volumes.h"
#include "platform/FileNames.h"
#include "widgets/FocusRing.h"
#include "widgets/PlainToolTip.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>

#include <cmath>

namespace {

constexpr int crumbPadding = 3;
constexpr int crumbGap = 3;

// Ctrl held right now, not when the drag began.
bool copyHeld()
{
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

} // namespace

PathCrumb::PathCrumb(BrowserState &state, const CrumbMenuTarget &target, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_target(target)
    , m_text(FileNames::shown(locationDisplayName(target.path)))
    , m_icon(IconCache::shared().icon(target.path, target.isDirectory))
{
    setToolTip(plainToolTip(FileNames::shown(target.path)));
    // An icon that needs the file's contents comes later.
    connect(&IconCache::shared(), &IconCache::iconReady, this, [this](const QString &path) {
        if (path != m_target.path)
            return;
        m_icon = IconCache::shared().icon(path);
        update();
    });
    setAcceptDrops(target.isDirectory);
    setAttribute(Qt::WA_Hover);
    // Reached with Tab; a click goes to the folder and leaves the keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (target.isDirectory)
        setCursor(Qt::PointingHandCursor);
    if (target.isSelectionCrumb || !target.isDirectory)
        setMaximumWidth(selectionMaxWidth);
}

QSize PathCrumb::sizeHint() const
{
    // Rounded up, with a pixel to spare: eliding measures the text unrounded.
    const int textWidth = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_text))) + 1;
    return {crumbPadding + iconSize + crumbGap + textWidth + crumbPadding, std::max(iconSize, fontMetrics().height()) + 4};
}

QSize PathCrumb::minimumSizeHint() const
{
    // Crumbs keep their names: the row scrolls instead (a selected item's name is cut at
    // its maximum width).
    const QSize full = sizeHint();
    return {std::min(full.width(), maximumWidth()), full.height()};
}

void PathCrumb::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovered && m_target.isDirectory) {
        QColor shade = palette().color(QPalette::Text);
        shade.setAlphaF(0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawRoundedRect(rect(), 4, 4);
    }
    if (hasFocus())
        paintFocusRing(painter, rect(), palette());
    const int iconTop = (height() - iconSize) / 2;
    m_icon.paint(&painter, QRect(crumbPadding, iconTop, iconSize, iconSize));
    const QRect textRect(crumbPadding + iconSize + crumbGap, 0, std::max(0, width() - crumbPadding * 2 - iconSize - crumbGap), height());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(m_text, Qt::ElideMiddle, textRect.width()));
}

void PathCrumb::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void PathCrumb::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void PathCrumb::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressedAt = event->position().toPoint();
    event->accept();
}

void PathCrumb::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressedAt || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - *m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        return;
    m_pressedAt.reset();
    auto *drag = new QDrag(this);
    drag->setMimeData(crumbMimeData(m_target));
    drag->setPixmap(m_icon.pixmap(iconSize * 2));
    drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
}

void PathCrumb::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressedAt && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressedAt.reset();
    if (!click) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    if (m_target.isDirectory)
        m_state.goTo(m_target.path); // the bar rebuilds its row: nothing of this crumb is used after
}

void PathCrumb::keyPressEvent(QKeyEvent *event)
{
    // Return, Enter and Space do what a click does on a folder and a double-click on a file.
    const bool press = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (!press || (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter && event->key() != Qt::Key_Space)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (m_target.isDirectory)
        m_state.goTo(m_target.path); // the bar rebuilds its row and gives the keyboard to the new last crumb
    else
        m_state.open(m_state.item(m_target.path));
}

void PathCrumb::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // A file crumb opens its item; a folder crumb took the first click already. Neither
    // passes the double-click on to the bar, which would start typing a path.
    event->accept();
    if (!m_target.isDirectory)
        m_state.open(m_state.item(m_target.path));
}

QMenu *PathCrumb::makeMenu()
{
    CrumbMenuTarget target = m_target;
    for (QWidget *up = parentWidget(); up && !target.tab; up = up->parentWidget())
        if (up->inherits("BrowserTab"))
            target.tab = up;
    return buildCrumbMenu(target, this);
}

void PathCrumb::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = makeMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

QStringList PathCrumb::acceptedDrop(const QMimeData *data, bool copy) const
{
    if (!m_target.isDirectory)
        return {};
    const FileClipboard::Contents contents = FileClipboard::parse(data);
    if (!contents.valid)
        return {};
    return transferablePaths(contents.paths, m_target.path, !copy);
}

void PathCrumb::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptedDrop(event->mimeData(), copyHeld()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void PathCrumb::dragMoveEvent(QDragMoveEvent *event)
{
    if (acceptedDrop(event->mimeData(), copyHeld()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

bool PathCrumb::takeDrop(const QMimeData *data, bool copy)
{
    const QStringList paths = acceptedDrop(data, copy);
    if (paths.isEmpty())
        return false;
    m_state.drop(paths, m_target.path, copy);
    return true;
}

void PathCrumb::dropEvent(QDropEvent *event)
{
    if (takeDrop(event->mimeData(), copyHeld()))
        event->acceptProposedAction();
    else
        event->ignore();
}
