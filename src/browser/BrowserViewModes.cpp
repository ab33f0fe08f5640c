// View modes and the per-folder view memory, as far as the pane's own state goes.
#include "browser/BrowserState.h"

#include "browser/FolderViewMemory.h"
#include "platform/Settings.h"

#include <QFileInfo>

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
    m_dirs->invalidateAll();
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
    QList<FileItem> rows;
    QHash<QString, int> depths;
    QSet<QString> visited;
    appendTreeRows(m_items, 0, rows, depths, visited);
    setTreeDepth(depths);
    setTreeRows(rows);
}

// Children of expanded folders whose listing is cached, sorted as the pane sorts; a folder
// reached again through a link loop is not entered twice.
void BrowserState::appendTreeRows(const QList<FileItem> &items, int depth, QList<FileItem> &rows,
                                  QHash<QString, int> &depths, QSet<QString> &visited) const
{
    for (const FileItem &item : items) {
        rows.append(item);
        depths.insert(item.path, depth);
        if (!item.isDirectory || item.isPackage || !m_expanded.contains(item.path) || visited.contains(item.path))
            continue;
        const auto listing = m_dirs->contents().constFind(item.path);
        if (listing == m_dirs->contents().constEnd())
            continue;
        visited.insert(item.path);
        appendTreeRows(sorted(*listing), depth + 1, rows, depths, visited);
    }
}

void BrowserState::pruneColumnTrail()
{
    if (m_viewMode != ViewMode::columns)
        return;
    for (qsizetype i = 0; i < m_columnTrail.size(); ++i) {
        if (!QFileInfo::exists(m_columnTrail.at(i))) {
            setColumnTrail(m_columnTrail.mid(0, i));
            if (m_columnFocus > i)
                setColumnFocus(int(i));
            return;
        }
    }
}

void BrowserState::resetColumnsAndTree()
{
    setColumnTrail({});
    if (m_columnFocus != 0)
        setColumnFocus(0);
    if (!m_expanded.isEmpty())
        setExpanded({});
    m_dirs->invalidateAll();
}
