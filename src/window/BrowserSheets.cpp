#include "window/BrowserSheets.h"

#include "app/WorkspaceStore.h"
#include "browser/BrowserState.h"
#include "window/BrowserTab.h"
#include "window/PaneModel.h"
#include "window/SaveWorkspaceSheet.h"

BrowserSheets::BrowserSheets(BrowserTab &tab)
    : QObject(&tab)
    , m_tab(tab)
{
    followSaveWorkspace(&tab.state());
    // Each second pane is a new state: it is followed once, from when it comes.
    connect(&tab.panes(), &PaneModel::otherChanged, this, [this] { followSaveWorkspace(m_tab.panes().other()); });
}

SaveWorkspaceSheet *BrowserSheets::saveWorkspaceSheet() const
{
    return m_saveWorkspace;
}

void BrowserSheets::followSaveWorkspace(BrowserState *pane)
{
    if (!pane)
        return;
    connect(pane, &BrowserState::showSaveWorkspaceChanged, this, [this, pane] { showSaveWorkspace(pane); });
    showSaveWorkspace(pane);
}

void BrowserSheets::showSaveWorkspace(BrowserState *pane)
{
    if (!pane->showSaveWorkspace() || m_saveWorkspace)
        return;
    m_saveWorkspace = new SaveWorkspaceSheet(WorkspaceStore::shared(), m_tab.window());
    m_saveWorkspace->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<BrowserState> raised(pane);
    connect(m_saveWorkspace, &QDialog::finished, this, [raised] {
        if (raised)
            raised->setShowSaveWorkspace(false);
    });
    m_saveWorkspace->open();
}
