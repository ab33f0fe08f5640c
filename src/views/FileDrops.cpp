/*
 * Decides where dragged files may land and hands accepted drops to the pane. A view first works
 * out a destination with destinationFor() or shownFolder(), then passes it to accept() on every
 * drag event; accept() asks refusal() and sets the action the cursor shows. drop() does no
 * checking of its own, so a view calls it only after accept() returned true.
 */
#include "views/FileDrops.h"

#include "browser/BrowserState.h"
#include "browser/FileClipboard.h"
#include "browser/BrowserCommands.h"
#include "core/IconCache.h"
#include "core/Volumes.h"
#include "widgets/PlainToolTip.h"

#include <QDrag>
#include <QDropEvent>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QToolTip>

namespace FileDrops {

QString destinationFor(const FileItem &item)
{
    if (opensAsFolder(item))
        return item.path();
    return QFileInfo(item.path()).path();
}

std::optional<QString> shownFolder(const BrowserState &state)
{
    if (state.location().isResults())
        return std::nullopt;
    return state.location().folderPath();
}

bool carriesFiles(const QMimeData *data)
{
    return !FileClipboard::filePaths(data).isEmpty();
}

namespace {

// The sentence beside the cursor while a drag hovers where it can't go; hidden elsewhere.
void sayWhy(const QString &why)
{
    // Drag moves arrive in quick succession; remembering the last text means the tip is touched
    // only when the reason changes.
    static QString shown;
    if (why == shown)
        return;
    shown = why;
    const QPoint beside(16, 16); // below and right of the pointer, clear of its drag image
    if (why.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(QCursor::pos() + beside, plainToolTip(why));
}

} // namespace

QString refusal(const QMimeData *data, const QString &destination)
{
    // The Trash's items folder is let through although it takes no ordinary new items, since a
    // drop there means moving to the Trash.
    if (!takesNewItems(destination) && !isTrashItemsFolder(destination))
        return trashTakesNoItems();
    return dropRefusalByPath(FileClipboard::parse(data).paths, destination, locationDisplayName(QDir::cleanPath(destination)));
}

bool accept(QDropEvent *event, const std::optional<QString> &destination)
{
    if (!destination || !FileClipboard::parse(event->mimeData()).valid) {
        // Clears a reason left over from the folder the drag hovered over before.
        sayWhy({});
        event->ignore();
        return false;
    }
    const QString why = refusal(event->mimeData(), *destination);
    sayWhy(why);
    if (!why.isEmpty()) {
        event->ignore();
        return false;
    }
    // Onto the Trash a drop is always a move to the Trash.
    const bool copy = (event->modifiers() & Qt::ControlModifier) && !isTrashItemsFolder(*destination);
    event->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
    // The source may not offer the chosen action: one that offers only copying, dragged without
    // Ctrl, gets Move first and then falls back to Copy here.
    if (!(event->possibleActions() & event->dropAction()))
        event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void drop(BrowserState &state, QDropEvent *event, const QString &destination)
{
    const FileClipboard::Contents contents = FileClipboard::parse(event->mimeData());
    // Only the Ctrl key is passed on, not the event's drop action.
    state.drop(contents.paths, destination, event->modifiers() & Qt::ControlModifier);
}

void startDrag(QWidget *source, const QStringList &paths, const QString &pressedPath)
{
    if (paths.isEmpty())
        return;
    auto *drag = new QDrag(source);
    drag->setMimeData(FileClipboard::makeMimeData(paths, false, QString()));
    drag->setPixmap(IconCache::shared().icon(pressedPath).pixmap(32, 32));
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

} // namespace FileDrops
