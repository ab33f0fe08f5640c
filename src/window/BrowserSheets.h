#pragma once

#include <QObject>
#include <QPointer>

class BrowserState;
class BrowserTab;
class SaveWorkspaceSheet;

// The tab's sheets and its alert: Go to Folder, Connect to Server, Batch Rename, Save
// Workspace, Compare, Duplicates, and the file-operation error alert, each shown while its
// flag on the main pane's state is true and setting it back to false when closed. The
// sheets not built yet fill this class as they come. Main thread; made by BrowserTab, a
// child of it.
class BrowserSheets : public QObject
{
    Q_OBJECT

public:
    explicit BrowserSheets(BrowserTab &tab);

    // The Save Workspace sheet while it is shown.
    SaveWorkspaceSheet *saveWorkspaceSheet() const;

private:
    // The menu raises the flag on the focused pane, which may be the second one.
    void followSaveWorkspace(BrowserState *pane);
    void showSaveWorkspace(BrowserState *pane);

    BrowserTab &m_tab;
    QPointer<SaveWorkspaceSheet> m_saveWorkspace;
};
