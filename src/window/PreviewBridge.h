#pragma once

#include <QObject>

class BrowserTab;

// Connects the tab's panes to the shared preview panel: it shows the item of a pane's
// `preview` and clears it when the panel closes. No panel exists yet:
// the preview panel fills this class. Main thread; made by BrowserTab, a child of it.
class PreviewBridge : public QObject
{
    Q_OBJECT

public:
    explicit PreviewBridge(BrowserTab &tab);

private:
    BrowserTab &m_tab;
};
