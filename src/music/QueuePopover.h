#pragma once

#include <QFrame>
#include <QListView>
#include <QPointer>

class MusicPlayer;
class MusicQueueModel;
class QToolButton;

// The queue's rows as a list: a click plays the row, a drag moves the selected rows, Delete
// and the context menu's "Remove" remove them. Every gesture goes to the player, which keeps
// the current entry and the play order (the list follows the player's queue).
class QueueList : public QListView
{
    Q_OBJECT

public:
    static constexpr int rowHeight = 28;

    explicit QueueList(MusicPlayer &player, QWidget *parent = nullptr);
    MusicQueueModel *queueModel() const { return m_model; }

    // The destination offset of a drop at `point` (viewport coordinates): before the row under
    // the point's upper half, after it for the lower half, at the end below the rows.
    int dropOffset(const QPoint &point) const;
    // The rows a drag or a removal takes: the selected ones, else the current one.
    QList<qint64> chosenRows() const;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<MusicPlayer> m_player;
    MusicQueueModel *m_model = nullptr;
    int m_dropLine = -1; // the offset a drop would go to while a drag is over the list
};

// The queue list in a small window over the mini player's queue button: "Queue", "Clear
// Queue" (stops playback and empties the queue, then closes; disabled while the queue is
// empty) and the rows, the playing one marked with a speaker and a tint. A click outside
// closes it. 320 × 380. Main thread.
class QueuePopover : public QFrame
{
    Q_OBJECT

public:
    static constexpr int popoverWidth = 320;
    static constexpr int popoverHeight = 380;

    explicit QueuePopover(MusicPlayer &player, QWidget *parent = nullptr);

    // Shows it above `anchor` (centred on it, kept on the screen) and gives it the keyboard.
    void showAbove(QWidget *anchor);
    QueueList *list() const { return m_list; }
    QToolButton *clearButton() const { return m_clear; }
    // Stops playback, empties the queue and closes.
    void clearQueue();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateClear();

    QPointer<MusicPlayer> m_player;
    QueueList *m_list = nullptr;
    QToolButton *m_clear = nullptr;
};
