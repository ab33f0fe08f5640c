// View modes and the per-folder view memory, as far as the pane's own state goes.
#include "browser/BrowserState.h"

#include "browser/FolderViewMemory.h"
#include "platform/Settings.h"

void BrowserState::viewModeReaction(ViewMode previous)
{
    if (m_viewMode != previous) {
        setColumnTrail({});
        if (m_columnFocus != 0)
            setColumnFocus(0);
        // Groups exist only in the list and grid views.
        if (m_groupBy == GroupKey::none)
            rebuildTreeRows();
        else
            rebuildArrangement();
    }
    if (!m_restoringView) {
        m_settings.setString(QStringLiteral("viewMode"), ViewModes::rawValue(m_viewMode));
        if (m_location.isFolder())
            storeViewMode(m_viewMode, m_location.folderPath(), m_settings);
    }
}

void BrowserState::restoreFolderViewMode()
{
    if (m_location.isResults())
        return;
    const ViewMode mode = storedViewMode(m_location.folderPath(), m_settings)
                              .value_or(ViewModes::fromRaw(m_settings.stringValue(QStringLiteral("viewMode"),
                                                                                  QStringLiteral("list")))
                                            .value_or(ViewMode::list));
    if (mode == m_viewMode)
        return;
    m_restoringView = true;
    setViewMode(mode);
    m_restoringView = false;
}

void BrowserState::showHiddenReaction()
{
    m_settings.setBool(QStringLiteral("showHidden"), m_showHidden);
    reload(std::nullopt, false);
}

void BrowserState::rebuildTreeRows()
{
    if (m_viewMode != ViewMode::tree) {
        if (!m_treeRows.isEmpty()) {
            setTreeRows({});
            setTreeDepth({});
        }
        return;
    }
    // The rows of the folder itself; the children of expanded folders come from the folder
    // cache of the tree view.
    QHash<QString, int> depth;
    for (const FileItem &item : std::as_const(m_items))
        depth.insert(item.path, 0);
    setTreeDepth(depth);
    setTreeRows(m_items);
}

void BrowserState::resetColumnsAndTree()
{
    setColumnTrail({});
    if (m_columnFocus != 0)
        setColumnFocus(0);
    if (!m_expanded.isEmpty())
        setExpanded({});
}
