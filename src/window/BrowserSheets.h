#pragma once

#include "window/GoToFolderSheet.h"

#include <QObject>
#include <QPointer>

class BrowserState;
class BrowserTab;

// The tab's sheets and its alert: Go to Folder, Connect to Server, Batch Rename, Save
// Workspace, Compare, Duplicates, and the file-operation error alert, each shown while its
// flag on a pane's state is true and setting it back to false when closed. Go to Folder is
// built; the others fill this class as they come. Go to Folder serves the pane that asked
// (the main pane or the second one). Main thread; made by BrowserTab, a child of it.
class BrowserSheets : public QObject
{
    Q_OBJECT

public:
    explicit BrowserSheets(BrowserTab &tab);

    // The open Go to Folder sheet, if any.
    GoToFolderSheet *goToFolderSheet() const { return m_goTo; }

private:
    void watch(BrowserState *state);
    void updateGoTo(BrowserState *state);

    BrowserTab &m_tab;
    QPointer<GoToFolderSheet> m_goTo;
    QPointer<BrowserState> m_goToState;
    QPointer<BrowserState> m_watchedOther;
};
