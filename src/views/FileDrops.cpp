#include "views/FileDrops.h"

#include "browser/BrowserState.h"
#include "browser/FileClipboard.h"
#include "core/IconCache.h"

#include <QDrag>
#include <QDropEvent>
#include <QFileInfo>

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

bool accept(QDropEvent *event, const std::optional<QString> &destination)
{
    if (!destination || !FileClipboard::parse(event->mimeData()).valid) {
        event->ignore();
        return false;
    }
    event->setDropAction((event->modifiers() & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction);
    if (!(event->possibleActions() & event->dropAction()))
        event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void drop(BrowserState &state, QDropEvent *event, const QString &destination)
{
    const FileClipboard::Contents contents = FileClipboard::parse(event->mimeData());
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
