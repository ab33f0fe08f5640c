#pragma once

#include <QObject>

class BrowserTab;

// The tab's own keys, acting on the active pane. For now Alt+Left, Alt+Right and Alt+Up go
// back, forward and up; the key handler with its one table of bindings replaces this class.
// Main thread; made by BrowserTab, a child of it.
class WindowKeyHandler : public QObject
{
    Q_OBJECT

public:
    explicit WindowKeyHandler(BrowserTab &tab);

private:
    BrowserTab &m_tab;
};
