#pragma once

#include <QObject>

class BrowserTab;

// The tab's sheets and its alert: Go to Folder, Connect to Server, Batch Rename, Save
// Workspace, Compare, Duplicates, and the file-operation error alert, each shown while its
// flag on the main pane's state is true and setting it back to false when closed. None is
// built yet: the sheets fill this class. Main thread; made by BrowserTab, a child of it.
class BrowserSheets : public QObject
{
    Q_OBJECT

public:
    explicit BrowserSheets(BrowserTab &tab);

private:
    BrowserTab &m_tab;
};
