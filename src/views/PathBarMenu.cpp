/*
 * Builds the context menu for one crumb of the path bar, its submenu of path formats, and the data
 * for dragging or copying a crumb. Menu actions reach the pane through a pointer that is tested
 * again when they run, because the pane can go away while the menu is open. Texts for the
 * clipboard are worked out while the menu is built, so they match what was shown.
 */
#include "views/PathBarMenu.h"

#include "browser/BrowserState.h"
#include "browser/FileClipboard.h"
#include "core/Volumes.h"
#include "platform/FileNames.h"
#include "platform/Settings.h"
#include "platform/Terminals.h"
#include "shell/VeltoApp.h"
#include "views/ContextMenu.h"
#include "shell/ContextMenuHooks.h"
#include "shell/OpenWithMenu.h"
#include "widgets/PlainToolTip.h"

#include <QMenu>
#include <QMimeData>

namespace {

// Runs `run` on the crumb's pane, if it is still there.
template <typename Run>
QAction *addPaneAction(QMenu *menu, const QString &title, const CrumbMenuTarget &target, Run run)
{
    QAction *action = menu->addAction(title);
    // The menu is the context object, so the connection ends with it. The pane pointer and run are
    // copied into the lambda, which lets target go out of scope.
    QObject::connect(action, &QAction::triggered, menu, [state = target.state, run] {
        if (state)
            run(*state);
    });
    return action;
}

} // namespace

QString crumbCopyString(const CrumbMenuTarget &target, PathCopyKind kind)
{
    return pathCopyString(target.path, kind, target.directoryOnDisk);
}

QMenu *buildCopyPathMenu(const CrumbMenuTarget &target, QWidget *parent)
{
    auto *menu = new QMenu(QStringLiteral("Copy Path As"), parent);
    menu->setToolTipsVisible(true);
    for (PathCopyKind kind : PathCopyKinds::allCases()) {
        // The plain pathname has an entry of its own in the crumb menu.
        if (kind == PathCopyKind::pathname)
            continue;
        const QString text = crumbCopyString(target, kind);
        QAction *action = menu->addAction(PathCopyKinds::title(kind));
        // Only the tooltip gets the converted text; the clipboard receives the string as it is.
        action->setToolTip(plainToolTip(text));
        QObject::connect(action, &QAction::triggered, menu, [text] { FileClipboard::writeText(text); });
    }
    return menu;
}

QMenu *buildCrumbMenu(const CrumbMenuTarget &target, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const QString path = target.path;
    // The root has no enclosing folder, so the two entries that go to the parent are disabled for
    // it.
    const bool belowRoot = path != QLatin1String("/");

    addPaneAction(menu, QStringLiteral("Open"), target, [target](BrowserState &state) {
        if (target.isDirectory)
            state.goTo(target.path);
        else
            state.open(state.item(target.path));
    });
    if (target.isDirectory) {
        menu->addAction(QStringLiteral("Open in New Tab"), menu,
                        [path, tab = target.tab] { Q_EMIT VeltoApp::shared().veltoNewTab(path, tab.data()); });
    }
    const std::shared_ptr<ContextMenuHooks> hooks = ContextMenuHooks::shared();
    // What is known from disk takes precedence, and the crumb's own flag is used only when
    // directoryOnDisk is empty.
    if (std::optional<MenuEntry> openWith = OpenWithMenu::entry({path}, target.directoryOnDisk.value_or(target.isDirectory), hooks))
        ContextMenu::fill(*menu, {*openWith});
    addPaneAction(menu, QStringLiteral("Show in Enclosing Folder"), target, [path](BrowserState &state) {
        state.goTo(parentFolder(path), path);
    })->setEnabled(belowRoot);
    menu->addSeparator();
    addPaneAction(menu, QStringLiteral("Get Info"), target, [target](BrowserState &state) {
        // Any crumb but the selection's first takes the pane to its parent folder, with the
        // crumb's path passed along, before the info panel is opened.
        if (!target.isSelectionCrumb)
            state.goTo(parentFolder(target.path), target.path);
        state.setShowSidePanel(true);
        state.setSidePanel(SidePanel::info);
    })->setEnabled(belowRoot);
    addPaneAction(menu, QStringLiteral("Preview"), target, [path](BrowserState &state) { state.setPreview(path); });
    menu->addSeparator();
    const QString pathname = crumbCopyString(target, PathCopyKind::pathname);
    menu->addAction(QStringLiteral("Copy \u201C%1\u201D as Pathname").arg(FileNames::shown(locationDisplayName(path))), menu,
                    [pathname] { FileClipboard::writeText(pathname); });
    // The crumb menu is the submenu's parent and deletes it along with itself.
    menu->addMenu(buildCopyPathMenu(target, menu));
    menu->addSeparator();
    // The entry's title needs the pane's settings right now, so it is left out when the pane is
    // already gone. For a file, the terminal opens in the folder that holds it.
    if (target.state) {
        const QString folder = target.isDirectory ? path : parentFolder(path);
        const BrowserServices &services = target.state->services();
        addPaneAction(menu, QStringLiteral("Open in ") + terminalAppName(services.settings ? *services.settings : Settings::shared()),
                      target,
                      [folder](BrowserState &state) {
                          if (const auto &open = state.handOffs().openTerminal)
                              open(folder);
                      });
    }
    // The hook is tested while building, and the captured shared pointer keeps it callable later.
    if (hooks->addToShelf)
        menu->addAction(QStringLiteral("Add to Shelf"), menu, [hooks, path] { hooks->addToShelf({path}); });
    // Velto shows the item itself: in a tab of its own, selected in its folder.
    addPaneAction(menu, QStringLiteral("Show in Folder"), target, [path](BrowserState &state) {
        if (const auto &show = state.handOffs().showInFolder)
            show({path});
    });
    return menu;
}

QMimeData *crumbMimeData(const CrumbMenuTarget &target)
{
    // Has no parent, so the caller owns it until it is handed to a QDrag or the clipboard, which
    // take ownership.
    auto *data = new QMimeData;
    // Written by hand, not with setUrls: the URL keeps the name's bytes as they are on disk.
    const bool folder = target.directoryOnDisk.value_or(target.isDirectory);
    // The text/uri-list format ends each line with CR LF. The same folder answer goes into the URL
    // and the plain text, so the two agree on whether this is a directory.
    data->setData(QStringLiteral("text/uri-list"), fileUrlString(target.path, folder).toLatin1() + "\r\n");
    data->setText(pathCopyString(target.path, PathCopyKind::pathname, folder));
    return data;
}
