/*
 * Saves the tabs of a browser window as a workspace and opens a workspace again. Opening runs in
 * two halves: openWorkspace picks the target tab on the main thread and sends the folder checks to
 * a worker, then finishOpeningWorkspace rebuilds the window around that tab with the folders that
 * came back. Saving reads the live panes instead. Both reach a tab's panes through its entry in
 * VeltoApp's registry, looked up afresh at each use because tabs come and go in between.
 */
#include "app/WorkspaceWindows.h"

#include "browser/BrowserState.h"
#include "browser/FolderViewMemory.h"
#include "core/DiskPool.h"
#include "core/FutureResult.h"
#include "fileops/ActivityLog.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "shell/VeltoApp.h"
#include "shell/WorkspaceStore.h"
#include "widgets/PlainMessageBox.h"
#include "window/BrowserTab.h"
#include "window/BrowserWindow.h"
#include "browser/PaneModel.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QtConcurrentRun>

#include <sys/stat.h>

namespace {

const QString workspaceOtherPaneKey = QStringLiteral("otherPaneFolder");

// Returns a copy of the entry, so it stays usable while the registry changes. Null is turned away
// first; otherwise it could match an entry whose own window pointer has become null.
std::optional<VeltoApp::WindowEntry> registryEntryOf(const QObject *window)
{
    if (!window)
        return std::nullopt;
    for (const VeltoApp::WindowEntry &entry : VeltoApp::shared().browserWindows()) {
        if (entry.window == window)
            return entry;
    }
    return std::nullopt;
}

// The pane's own settings when its services carry some, so a pane given separate settings does not
// write into the shared ones.
Settings &workspacePaneSettings(const BrowserState &state)
{
    return state.services().settings ? *state.services().settings : Settings::shared();
}

// Asks with stat, which follows links: a link to a folder counts as one, while a dangling link or
// a path that cannot be reached does not.
bool isFolderOnDisk(const QString &path)
{
    struct stat st;
    return ::stat(FileNames::toKernel(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The workspace as it can be opened: every folder that is gone replaced by its nearest parent
// folder, and the replacements as "was → now" lines in home-relative form.
struct ResolvedWorkspaceTabs
{
    QList<Workspace::Tab> tabs;
    QStringList replaced;
};

// Runs on a worker, so it takes the tabs by value and touches no pane or window. The number and
// order of tabs stay as they were, which finishOpeningWorkspace relies on when it takes the first
// one.
ResolvedWorkspaceTabs resolveWorkspaceFolders(QList<Workspace::Tab> tabs)
{
    ResolvedWorkspaceTabs resolved;
    const auto resolve = [&resolved](QString &folder) {
        const QString shown = nearestExistingFolder(folder);
        if (shown == folder)
            return;
        // The line is written before the folder is overwritten, since it needs both the old and
        // the new path.
        resolved.replaced.append(Paths::abbreviatedWithTilde(folder) + QStringLiteral(" → ")
                                 + Paths::abbreviatedWithTilde(shown));
        folder = shown;
    };
    for (Workspace::Tab &tab : tabs) {
        resolve(tab.folder);
        if (tab.other)
            resolve(*tab.other);
    }
    resolved.tabs = std::move(tabs);
    return resolved;
}

// Stores each folder's mode under the resolved folder, not the vanished one. A raw mode that
// ViewModes does not know is skipped, and the second pane counts only when it has both a folder
// and a mode.
void rememberWorkspaceViewModes(const QList<Workspace::Tab> &tabs, Settings &settings)
{
    for (const Workspace::Tab &tab : tabs) {
        if (const std::optional<ViewMode> mode = ViewModes::fromRaw(tab.view))
            storeViewMode(*mode, tab.folder, settings);
        if (tab.other && tab.otherView) {
            if (const std::optional<ViewMode> mode = ViewModes::fromRaw(*tab.otherView))
                storeViewMode(*mode, *tab.other, settings);
        }
    }
}

// The mode comes after the move, so it is set with the pane already at the new folder. An unknown
// or empty mode leaves the pane with the one it has.
void showWorkspaceFolder(BrowserState &pane, const QString &folder, const QString &view)
{
    pane.setRemote(nullptr);
    pane.setMailAccount(std::nullopt);
    pane.goTo(folder);
    if (const std::optional<ViewMode> mode = ViewModes::fromRaw(view))
        pane.setViewMode(*mode);
}

void finishOpeningWorkspace(const Workspace &workspace, const ResolvedWorkspaceTabs &resolved, BrowserTab *target,
                   const WorkspaceOpening &hooks)
{
    // The window and the entry are looked up only now, because the tab may have moved to another
    // window or lost its entry while the worker was busy. Nothing has been changed yet when this
    // gives up with a beep.
    auto *window = qobject_cast<BrowserWindow *>(target->window());
    const std::optional<VeltoApp::WindowEntry> entry = registryEntryOf(target);
    if (!window || !entry || !entry->state) {
        hooks.beep ? hooks.beep() : QApplication::beep();
        return;
    }
    BrowserState &state = *entry->state;
    rememberWorkspaceViewModes(resolved.tabs, workspacePaneSettings(state));

    window->show();
    window->raise();
    window->activateWindow();
    for (BrowserTab *tab : window->tabs()) {
        // The index is asked for at each closing, since every closed tab shifts the ones after it.
        // The target stays, so the window is not left without tabs.
        if (tab != target)
            window->closeTab(window->tabs().indexOf(tab));
    }
    // first() needs at least one tab; openWorkspace has already turned away an empty workspace.
    applyWorkspaceTab(resolved.tabs.first(), state, target);
    // Tabs are made here at once, each with its folders, so no new tab has to find its own.
    for (qsizetype i = 1; i < resolved.tabs.size(); ++i) {
        BrowserTab *made = window->openTab(BrowserWindowRequest::forFolder(resolved.tabs.at(i).folder), false);
        applyWorkspaceTab(resolved.tabs.at(i), made->state(), made);
    }
    // Selected last, once the new tabs are in place, by looking up where the target now stands.
    window->setCurrentIndex(window->tabs().indexOf(target));

    ActivityLog &log = hooks.log ? *hooks.log : ActivityLog::shared();
    log.record(ActivityKind::workspace, QStringLiteral("Opened workspace “%1”").arg(workspace.name),
               workspaceSummary(workspace));
    if (!resolved.replaced.isEmpty()) {
        const QString text = QStringLiteral("Some folders of “%1” are no longer there. Velto opened the nearest folder "
                                            "that still is:\n%2")
                                 .arg(workspace.name, resolved.replaced.join(QLatin1Char('\n')));
        if (hooks.notify) {
            hooks.notify(window, text);
        } else {
            // open() returns at once, so the opened hook below runs without waiting for the
            // answer, and the box deletes itself when closed.
            auto *box = new PlainMessageBox(QMessageBox::Information, QStringLiteral("Workspace"), text, QMessageBox::Ok, window);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::WindowModal);
            box->open();
        }
    }
    if (hooks.opened)
        hooks.opened();
}

} // namespace

// Climbs one parent at a time: with only /home/ann on disk, /home/ann/work/old goes to
// /home/ann/work and then /home/ann. The root ends the loop without being checked, and an empty
// path starts there.
QString nearestExistingFolder(const QString &path)
{
    QString folder = standardizedPath(path.isEmpty() ? QStringLiteral("/") : path);
    while (folder != QLatin1String("/") && !isFolderOnDisk(folder))
        folder = parentFolder(folder);
    return folder;
}

void installWorkspaceHooks(WorkspaceStore &store)
{
    WorkspaceStore::Hooks hooks;
    hooks.captureTabs = [] { return captureWorkspaceTabs(VeltoApp::shared().lastKeyBrowserWindow()); };
    hooks.beep = [] { QApplication::beep(); };
    hooks.open = [](const Workspace &workspace) { openWorkspace(workspace); };
    store.setHooks(std::move(hooks));
}

QList<Workspace::Tab> captureWorkspaceTabs(QObject *window)
{
    QList<Workspace::Tab> tabs;
    auto *tab = qobject_cast<BrowserTab *>(window);
    if (!tab)
        return tabs;
    auto *holder = qobject_cast<BrowserWindow *>(tab->window());
    // A tab outside a BrowserWindow counts as a group of one, so it can still be saved.
    const QList<BrowserTab *> group = holder ? holder->tabs() : QList<BrowserTab *>{tab};
    for (BrowserTab *member : group) {
        member->state(); // a tab never shown yet is built, and so registered, here
        const std::optional<VeltoApp::WindowEntry> entry = registryEntryOf(member);
        if (!entry || !entry->state)
            continue;
        if (std::optional<Workspace::Tab> captured = workspaceTab(*entry->state, entry->panes))
            tabs.append(*captured);
    }
    return tabs;
}

QObject *fallbackBrowserWindow()
{
    const QList<VeltoApp::WindowEntry> entries = VeltoApp::shared().browserWindows();
    for (const VeltoApp::WindowEntry &entry : entries) {
        auto *tab = qobject_cast<BrowserTab *>(entry.window);
        if (tab && tab->window() && tab->window()->isVisible())
            return entry.window;
    }
    return entries.isEmpty() ? nullptr : entries.first().window.data();
}

void applyWorkspaceTab(const Workspace::Tab &tab, BrowserState &state, QObject *window)
{
    showWorkspaceFolder(state, tab.folder, tab.view);
    if (!tab.other) {
        state.setDualPane(false);
        return;
    }
    // Written before the second pane is switched on, because a pane made by that call takes its
    // folder from this setting.
    workspacePaneSettings(state).setString(workspaceOtherPaneKey, *tab.other);
    state.setDualPane(true);
    // Looked up after setDualPane, which may have made the second pane. One that exists already is
    // moved directly, as it has no reason to read the setting again.
    const std::optional<VeltoApp::WindowEntry> entry = registryEntryOf(window);
    if (BrowserState *other = entry && entry->panes ? entry->panes->other() : nullptr)
        showWorkspaceFolder(*other, *tab.other, tab.otherView.value_or(QString()));
    // Else the second pane is on its way: it opens "otherPaneFolder" in the mode remembered for it.
}

void openWorkspace(const Workspace &workspace, WorkspaceOpening hooks)
{
    // Borrows hooks by reference, so it may be used only before they are moved into the callback
    // below.
    const auto beep = [&hooks] { hooks.beep ? hooks.beep() : QApplication::beep(); };
    QObject *lastKey = VeltoApp::shared().lastKeyBrowserWindow();
    const std::optional<VeltoApp::WindowEntry> lastEntry = registryEntryOf(lastKey);
    // A last-key tab without a live pane state cannot show anything, so it gives way to the
    // fallback, whose entry is then checked in the same way.
    QObject *targetWindow = lastEntry && lastEntry->state ? lastKey : fallbackBrowserWindow();
    const std::optional<VeltoApp::WindowEntry> entry = registryEntryOf(targetWindow);
    auto *target = qobject_cast<BrowserTab *>(targetWindow);
    if (!target || !entry || !entry->state || workspace.tabs.isEmpty()) {
        beep();
        return;
    }
    QFuture<ResolvedWorkspaceTabs> resolving = QtConcurrent::run(diskQuestionPool(), resolveWorkspaceFolders, workspace.tabs);
    // The callback keeps its own copy of the workspace, as the caller's may be gone by then. The
    // plain target pointer is usable because target is also the context object of the call.
    onFutureResult(target, resolving, [workspace, target, hooks = std::move(hooks)](const ResolvedWorkspaceTabs &resolved) {
        finishOpeningWorkspace(workspace, resolved, target, hooks);
    });
}
