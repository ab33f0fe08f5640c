#include "window/EmptyFolderView.h"

#include "browser/BrowserState.h"
#include "browser/FileClipboard.h"
#include "views/ContextMenu.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>

namespace {

// Only local files, by their exact bytes (QUrl would carry a name that is not UTF-8 as
// another one); nothing when anything else is dropped.
QStringList localPaths(const QMimeData *data)
{
    return FileClipboard::parse(data).paths;
}

} // namespace

EmptyFolderView::EmptyFolderView(BrowserState &state, QWidget *parent)
    : ContentUnavailableView(parent)
    , m_state(state)
{
    setFocusPolicy(Qt::StrongFocus);
    // The list's own background, so an empty folder looks like an empty list.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setAcceptDrops(true);
    refresh();
}

void EmptyFolderView::refresh()
{
    if (m_state.filter().isEmpty())
        setContent(QStringLiteral("Empty"), {QStringLiteral("folder"), QStringLiteral("folder-symbolic")});
    else
        setContent(QStringLiteral("No matches"), {QStringLiteral("edit-find-symbolic"), QStringLiteral("edit-find"),
                                            QStringLiteral("system-search-symbolic")});
}

void EmptyFolderView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    ContentUnavailableView::mousePressEvent(event);
}

void EmptyFolderView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    ContextMenu::exec(m_state, {}, event->globalPos(), this);
}

bool EmptyFolderView::acceptsDrop(const QMimeData *data) const
{
    return m_state.location().isFolder() && data && !localPaths(data).isEmpty();
}

void EmptyFolderView::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptsDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void EmptyFolderView::dragMoveEvent(QDragMoveEvent *event)
{
    if (acceptsDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void EmptyFolderView::dropEvent(QDropEvent *event)
{
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    // The keys held at the moment of the drop decide, not those at the start of the drag.
    const bool copy = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    m_state.drop(localPaths(event->mimeData()), m_state.location().folderPath(), copy);
    event->acceptProposedAction();
}
