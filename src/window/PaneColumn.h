#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class AnswerBar;
class BrowserState;
class ContentArea;
class PaneModel;
class StatusBar;
class StorageFilterBar;

// One pane's column, top down: the storage filter bar (a result list with storage groups
// only, never for a remote or mail pane), the ContentArea with the answer card over its
// bottom (main pane only), the mini player (main pane only, when the music player is
// installed), a divider and the StatusBar.
//
// The main pane and the second pane each have one; `role` says which, for the status bar's
// active tint: the main pane is active while a second pane exists and is not active, the
// second pane while it is. Focus entering the column, or a click anywhere in it (also one on
// the view that already has the keyboard), makes its pane the active one.
// Main thread; the state and pane model outlive the column.
class PaneColumn : public QWidget
{
    Q_OBJECT

public:
    enum class Role { main, second };

    PaneColumn(BrowserState &state, PaneModel &panes, Role role, QWidget *parent = nullptr);

    BrowserState &state() const { return m_state; }
    ContentArea *contentArea() const { return m_content; }
    StatusBar *statusBar() const { return m_statusBar; }
    StorageFilterBar *storageFilterBar() const { return m_storageBar; }
    // The answer card over the content; the main pane's column only, else null.
    AnswerBar *answerBar() const { return m_answerBar; }
    // Where the mini player goes: the bar the start-up installed (setMiniPlayerMaker), which
    // shows and hides itself, in the main pane's column; else empty and hidden.
    QWidget *miniPlayerSlot() const { return m_miniPlayer; }
    // Makes the mini player of each main pane's column made from now on.
    static void setMiniPlayerMaker(std::function<QWidget *(QWidget *parent)> make);

    // Whether this pane is the active one of two (false with one pane).
    bool isActivePane() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateStorageBar();
    void updateActive();
    void focusMoved(QWidget *now);

    BrowserState &m_state;
    PaneModel &m_panes;
    Role m_role;
    StorageFilterBar *m_storageBar = nullptr;
    ContentArea *m_content = nullptr;
    AnswerBar *m_answerBar = nullptr;
    QWidget *m_miniPlayer = nullptr;
    StatusBar *m_statusBar = nullptr;
};
