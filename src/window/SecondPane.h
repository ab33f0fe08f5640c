#pragma once

#include <QWidget>

class BrowserTab;

// The second pane of dual-pane mode, beside the main PaneColumn (at least 300 px wide). It
// follows the tab's PaneModel: shown while `other` is set. Dual-pane mode itself (making the
// second state when `dualPane` turns on, "otherPaneFolder", the close action) is not built
// yet; it fills this class. Main thread; made by BrowserTab.
class SecondPane : public QWidget
{
    Q_OBJECT

public:
    explicit SecondPane(BrowserTab &tab, QWidget *parent = nullptr);

    static constexpr int minimumWidth = 300;

private:
    BrowserTab &m_tab;
};
