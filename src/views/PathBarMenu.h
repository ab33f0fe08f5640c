#pragma once

#include "views/PathCopy.h"

#include <QPointer>
#include <QString>

#include <optional>

class BrowserState;
class QMenu;
class QMimeData;
class QWidget;

// The context menu of a path-bar crumb: open the item (here, in a new tab, with another
// application), show it in its folder, get info, preview, copy its path in nine formats,
// open its folder in the terminal, put it on the shelf (once there is one), show it in a
// folder of its own tab. Built afresh at every pop-up; every action
// acts on the crumb it was built for, even if the bar has been rebuilt meanwhile, and does
// nothing once the pane is gone. Main thread.
struct CrumbMenuTarget
{
    QString path;
    bool isDirectory = false;      // a folder crumb: it navigates and takes drops
    bool isSelectionCrumb = false; // the selected item itself, the last crumb of the row
    // Whether the path is a directory on disk (a package is one, yet not a folder crumb);
    // none: asked of the disk when a format needs it.
    std::optional<bool> directoryOnDisk;
    QPointer<BrowserState> state;
    // The browser tab that opens "Open in New Tab" beside itself; none: the key tab.
    QPointer<QObject> tab;
};

// The whole menu, owned by `parent`.
QMenu *buildCrumbMenu(const CrumbMenuTarget &target, QWidget *parent);
// "Copy Path As": every format but the plain path, each with the exact text as its tooltip.
QMenu *buildCopyPathMenu(const CrumbMenuTarget &target, QWidget *parent);
// The text of one format for the crumb.
QString crumbCopyString(const CrumbMenuTarget &target, PathCopyKind kind);
// What the crumb hands to other programs (a drag out of the bar): the item as a file URL
// and its path as text. The caller owns it.
QMimeData *crumbMimeData(const CrumbMenuTarget &target);
