#pragma once

#include <QListWidget>
#include <QPointer>

class BrowserState;

// The window's sidebar. For now the places of this computer: the home folder, the XDG user
// folders that differ from it and exist, and the root file system; a click goes there in the
// main pane, and the row of the folder shown is highlighted. The sidebar with its sections
// (favourites, smart folders, volumes, servers, tags, mail) replaces this class.
// Main thread; the state outlives it.
class SidebarView : public QListWidget
{
    Q_OBJECT

public:
    explicit SidebarView(BrowserState *state, QWidget *parent = nullptr);

    // The folder of each row, in order (hidden rows too).
    QStringList places() const;

private:
    void highlightCurrent();

    QPointer<BrowserState> m_state;
};
