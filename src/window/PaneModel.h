#pragma once

#include <QObject>
#include <QPointer>

class BrowserState;

// The dual-pane state of one browser tab: the second pane's BrowserState (none with one
// pane) and whether the second pane is the active one. The tab owns it; the second pane's
// state is a child of this object and lives until setOther replaces it. Main thread only.
class PaneModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool activeOther READ activeOther WRITE setActiveOther NOTIFY activeOtherChanged)

public:
    using QObject::QObject;

    BrowserState *other() const;
    // Takes `state` (may be null); the former second pane is deleted later, after the views
    // that show it have let go of it.
    void setOther(BrowserState *state);

    bool activeOther() const { return m_activeOther; }
    void setActiveOther(bool value);

    // The pane the keyboard, the menus and the focused commands act on: the second pane
    // while it exists and is active, else `main`.
    BrowserState *activeState(BrowserState *main) const;

Q_SIGNALS:
    void otherChanged();
    void activeOtherChanged();

private:
    QPointer<BrowserState> m_other;
    bool m_activeOther = false;
};
