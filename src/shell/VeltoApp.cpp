/*
 * Holds what tabs hand to one another: folders and selections wait here until a tab takes them,
 * once, while the window list keeps weak pointers that are pruned on registration and skipped when
 * read.
 */
#include "shell/VeltoApp.h"

#include "browser/BrowserState.h"
#include "browser/PaneModel.h"

VeltoApp &VeltoApp::shared()
{
    static VeltoApp *app = new VeltoApp; // never destroyed: tabs may outlive static destruction order
    return *app;
}

std::optional<QString> VeltoApp::takePendingFolder()
{
    if (m_pendingFolders.isEmpty())
        return std::nullopt;
    return m_pendingFolders.takeFirst();
}

void VeltoApp::setPendingSelection(const QString &folder, const QString &item)
{
    m_pendingSelections.insert(standardizedPath(folder), item);
}

std::optional<QString> VeltoApp::takePendingSelection(const QString &folder)
{
    // Standardized as on insertion, so another spelling of the same folder still matches; a later
    // selection for that folder has replaced the earlier one.
    const auto it = m_pendingSelections.find(standardizedPath(folder));
    if (it == m_pendingSelections.end())
        return std::nullopt;
    const QString item = *it;
    m_pendingSelections.erase(it);
    return item;
}

void VeltoApp::registerBrowserWindow(QObject *window, BrowserState *state, PaneModel *panes)
{
    // Registering a known window again moves it to the end of the order.
    m_windows.removeIf([window](const WindowEntry &entry) { return !entry.window || entry.window == window; });
    m_windows.append({window, state, panes});
}

QList<VeltoApp::WindowEntry> VeltoApp::browserWindows() const
{
    QList<WindowEntry> live;
    for (const WindowEntry &entry : m_windows) {
        if (entry.window)
            live.append(entry);
    }
    return live;
}

bool VeltoApp::keepsRunning() const
{
    for (const KeepAlive &busy : m_keepAlives) {
        if (busy && busy())
            return true;
    }
    return false;
}
