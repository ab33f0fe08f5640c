#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

// The box one transfer shares with the engine that carries it out: pause and cancel go in,
// progress comes out. Every field is read and written under one lock, held only for the
// read or write itself, never across a file operation or a wait. Any thread.
//
// The main thread writes `paused` (the job's Pause and Resume) and `cancelled` (the
// manager's Stop); the engine writes the counters and reads the flags. Counters only grow
// during a run, except `current`, which goes back to 0 between items.
class TransferControl
{
public:
    TransferControl() = default;
    TransferControl(const TransferControl &) = delete;
    TransferControl &operator=(const TransferControl &) = delete;

    // The counters read in one locked section, so a sample never mixes two moments.
    struct Snapshot
    {
        qint64 bytes = 0; // completed + current
        int files = 0;
        QString name;
    };
    Snapshot snapshot() const;

    // --- The flags ------------------------------------------------------------------------
    bool isPaused() const;
    void setPaused(bool paused);
    bool isCancelled() const;
    // Sets `cancelled`, then, in a second locked section, clears `paused` so that a paused
    // engine wakes up and sees the cancel.
    void cancel();
    // Blocks the calling engine while `paused` is set and nothing cancelled it: woken at
    // once by Resume or Stop, and looking again every 100 ms in any case. Returns whether
    // the transfer is cancelled.
    bool waitWhilePaused() const;
    // Whether an engine is held in waitWhilePaused right now: a paused transfer has really
    // reached its pause.
    bool isHolding() const;

    // --- The counters, written by the engine -----------------------------------------------
    // Starts an item: its name, and `current` back to 0.
    void beginItem(const QString &name);
    void setName(const QString &name);
    // Bytes done so far of the item in progress.
    void setCurrent(qint64 bytes);
    // In one locked section: `current`, `files` more finished files and, when given, the name.
    void update(qint64 current, int files, const QString *name);
    // Ends an item: `bytes` move into `completed`, `current` goes back to 0.
    void finishItem(qint64 bytes, int files);
    void addFiles(int files);
    qint64 completed() const;
    qint64 current() const;
    int files() const;
    QString name() const;

    // --- The maker's check, set before the job is queued ------------------------------------
    // Called by the copy and move engine on its worker right before each item is placed,
    // and again right before the item a replace takes over goes to the Trash, with the
    // source and the path its name takes in the destination. A phrase ("changed since the
    // compare") leaves that item alone: nothing of it is placed or replaced, and the job's
    // note names it with the phrase. Unset: every item goes on. The check runs outside the
    // lock and may read the disk.
    using ItemCheck = std::function<std::optional<QString>(const QString &source, const QString &target)>;
    void setItemCheck(ItemCheck check);
    std::optional<QString> checkItem(const QString &source, const QString &target) const;

    // The last failure text an engine noted while copying; none at first.
    std::optional<QString> error() const;
    void setError(const QString &text);

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_wake;
    bool m_paused = false;
    bool m_cancelled = false;
    mutable int m_holding = 0;
    qint64 m_completed = 0;
    qint64 m_current = 0;
    int m_files = 0;
    QString m_name;
    std::optional<QString> m_error;
    ItemCheck m_itemCheck;
};
