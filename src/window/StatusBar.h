#pragma once

#include <QWidget>

class ActivityIndicator;
class BrowserState;
class FileOps;
class PathBar;
class QLabel;

// The thin bar at the foot of a pane, 26 px high, left to right: the PathBar, a flexible
// gap, the activity (a spinner with the engine's busy text while a batch of file operations
// runs in any window, else a spinner alone while the pane loads), and the pane's status text
// ("12 items — 3.2 GB available"), which never shrinks: the path bar gives way first.
// The active pane of two is tinted with the accent colour and has a 2 px accent line along
// its top. Keeps no state; redraws on the pane's and the engine's signals. Main thread.
class StatusBar : public QWidget
{
    Q_OBJECT

public:
    StatusBar(BrowserState &state, FileOps &ops, QWidget *parent = nullptr);

    static constexpr int barHeight = 26;

    void setActive(bool active);
    bool isActive() const { return m_active; }

    PathBar *pathBar() const { return m_pathBar; }
    QString statusText() const;
    // The busy text shown, empty when none.
    QString busyText() const;
    bool showsActivity() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateActivity();
    void updateStatus();

    BrowserState &m_state;
    FileOps &m_ops;
    bool m_active = false;
    PathBar *m_pathBar = nullptr;
    ActivityIndicator *m_spinner = nullptr;
    QLabel *m_busy = nullptr;
    QLabel *m_status = nullptr;
};
