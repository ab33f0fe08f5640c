#pragma once

#include "transfers/TransferControl.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// One queued copy, move, send to an ssh host or download from one. Made by whoever wants
// something transferred (paste and drop, the shelf, folder compare, the remote browser),
// handed to TransferManager::enqueue, and from then on driven by the manager alone.
//
// A job lives on the main thread: its fields are read and changed there only, and
// `changed()` is emitted there after any of the published fields changed (setters skip
// unchanged values). The one object it shares with the engine's thread is its control.
class TransferJob : public QObject
{
    Q_OBJECT

public:
    // What to do with an item whose name is taken in the destination. Only the local copy
    // and move engine receives it; send and download deal with taken names their own way.
    enum class Conflict { keepBoth, replace, skip };

    // What the job does. Implicitly made from its case, so `Kind::copy` reads as a kind.
    // Equal when the case and every payload field are equal.
    struct Kind
    {
        enum Case { send, download, copy, move };

        Case which = copy;
        QString host;               // send and download: the ssh target as given
        std::optional<QString> dir; // send: the remote folder; none: the host's default
        QString from;               // download: the remote folder the names are in

        Kind(Case which = copy)
            : which(which)
        {
        }
        static Kind sendTo(const QString &host, const std::optional<QString> &dir);
        static Kind downloadFrom(const QString &host, const QString &from);

        friend bool operator==(const Kind &, const Kind &) = default;
    };

    // The state of a job. Finished: done, cancelled or failed; active: preparing or
    // running; pending: queued, preparing or running. Done, cancelled and failed are final.
    struct Phase
    {
        enum Case { failed, queued, preparing, running, done, cancelled };

        Case which = queued;
        QString message; // failed only: a complete sentence for the person

        Phase(Case which = queued)
            : which(which)
        {
        }
        static Phase failure(const QString &message);

        friend bool operator==(const Phase &, const Phase &) = default;
    };

    // A queued job with a fresh id, `conflict` keepBoth, no callbacks and zero counters.
    // `destination` is the local folder the items go into: always set for copy, move and
    // download, none for a send. For a download the last component of each source is the
    // remote item's name.
    TransferJob(Kind kind, QStringList sources, std::optional<QString> destination, QString destName,
                QObject *parent = nullptr);
    ~TransferJob() override;

    // --- Constant ----------------------------------------------------------------------------
    QUuid id() const { return m_id; }
    const Kind &kind() const { return m_kind; }
    const QStringList &sources() const { return m_sources; }
    const std::optional<QString> &destination() const { return m_destination; }
    // How the destination is shown in the title: a folder's display name, or host and folder.
    const QString &destName() const { return m_destName; }
    // The box shared with the engine; outlives the job while an engine still holds it.
    const std::shared_ptr<TransferControl> &control() const { return m_control; }

    // --- Set by the maker before the job is enqueued --------------------------------------------
    Conflict conflict = Conflict::keepBoth;
    // Called once, on the main thread, with the created items when the job ends done.
    std::function<void(const QStringList &created)> onDone;
    // Called once, on the main thread, when the job ends in any way (also when a queued job
    // is cancelled).
    std::function<void()> onFinish;

    // --- Published ------------------------------------------------------------------------------
    const Phase &phase() const { return m_phase; }
    bool isPaused() const { return m_paused; }
    qint64 totalBytes() const { return m_totalBytes; }
    int totalFiles() const { return m_totalFiles; }
    qint64 doneBytes() const { return m_doneBytes; }
    int doneFiles() const { return m_doneFiles; }
    const QString &currentName() const { return m_currentName; }
    double speed() const { return m_speed; } // smoothed bytes per second
    // The items the job placed at the destination, set when it ends.
    const QStringList &created() const { return m_created; }
    // The engine's remark after the summary ("skipped 2"), set when it ends.
    const std::optional<QString> &note() const { return m_note; }
    // When the job left the queue and when it ended; none for a job cancelled while queued.
    const std::optional<QDateTime> &started() const { return m_started; }
    const std::optional<QDateTime> &finished() const { return m_finished; }

    // --- Derived --------------------------------------------------------------------------------
    bool isFinished() const;
    bool isActive() const;
    bool isPending() const;
    // 0 to 1: 1.0 once done; below 0.995 while running; 0 without a measured total.
    double fraction() const;
    // Only while running, not paused, faster than 1 byte/s and short of the total.
    std::optional<double> secondsLeft() const;
    // "Copying" while not finished, "Copied" once done, "Stopped copying" once stopped, "Could
    // not copy" after a failure (and so for the other kinds).
    QString verb() const;
    // Copying “Report.pdf” to Documents; Moved 3 items to Archive.
    QString title() const;
    // The status line of the current phase ("Waiting", "Preparing…", progress with speed and
    // time left, the summary with duration and note, "Stopped", or the failure message).
    // `now` stands in for a missing finish date.
    QString statusText() const;
    QString statusText(const QDateTime &now) const;

    // --- Operations -------------------------------------------------------------------------------
    // Pause or Resume: flips `paused`, hands it to the control and forgets the last speed
    // sample, so that the speed is measured afresh. A queued job can be paused too.
    void togglePause();
    // Copies the control's counters into the published fields and updates the speed: the
    // first sample only notes the moment; later ones, at least 0.5 s apart, smooth the rate
    // 0.7 old + 0.3 new (a speed of 0 takes the new rate as it is).
    void sample();
    void sample(std::chrono::steady_clock::time_point now);

    // --- The manager's steps (TransferManager only) --------------------------------------------
    void markPreparing(const QDateTime &now);
    void markRunning(qint64 totalBytes, int totalFiles);
    // Ends the job: phase, finish date (none for a queued job), created items, note; speed 0.
    void markEnded(const Phase &phase, const std::optional<QDateTime> &finished, const QStringList &created,
                   const std::optional<QString> &note);
    // For tests and the self test's fixed clocks.
    void setDates(const std::optional<QDateTime> &started, const std::optional<QDateTime> &finished);

Q_SIGNALS:
    void changed();

private:
    template<typename T>
    void assign(T &field, const T &value);

    QUuid m_id;
    Kind m_kind;
    QStringList m_sources;
    std::optional<QString> m_destination;
    QString m_destName;
    std::shared_ptr<TransferControl> m_control;

    Phase m_phase;
    bool m_paused = false;
    qint64 m_totalBytes = 0;
    int m_totalFiles = 0;
    qint64 m_doneBytes = 0;
    int m_doneFiles = 0;
    QString m_currentName;
    double m_speed = 0;
    QStringList m_created;
    std::optional<QString> m_note;
    std::optional<QDateTime> m_started;
    std::optional<QDateTime> m_finished;
    std::optional<std::pair<std::chrono::steady_clock::time_point, qint64>> m_lastSample;
    bool m_dirty = false;
};

// A number of seconds as people read it: "under a second", "42 s", "3 min 5 s", "2 h 7 min".
QString formatDuration(double seconds);
