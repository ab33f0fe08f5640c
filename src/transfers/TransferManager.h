#pragma once

#include "fileops/FileOps.h"
#include "transfers/CopyMoveEngine.h"
#include "transfers/TransferJob.h"
#include "transfers/TransferMeasure.h"

#include <QList>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// The one queue of transfers of the process. Whoever copies, moves, sends or downloads
// through it makes a TransferJob and hands it to enqueue(). The manager keeps the jobs
// newest first, starts queued ones oldest first with at most two preparing or running at
// once, measures each, runs its engine on a worker, samples progress four times a second
// while anything is active, and when a job ends records it: one undo group (for stopped and
// failed jobs too, so what was done can be undone), one activity entry, a generation
// increase of the file-operation engine, the job's callbacks and, after a success that
// took more than 4 seconds, the sound "complete".
//
// Main thread: the list, every job and every call here live there; the engines and the
// measuring run on the manager's own thread pool and share only each job's control. The
// main thread never waits for a worker.
class TransferManager : public QObject
{
    Q_OBJECT

public:
    // What the queue asks of the world around it; each may be empty (no beep, no sound,
    // every conflict cancelled, the system clock).
    struct Hooks
    {
        std::function<void()> beep;
        std::function<void(const QString &name)> playSound;
        std::function<std::optional<TransferJob::Conflict>(const QStringList &taken, const QString &folder)> askConflict;
        std::function<QDateTime()> now;
    };

    // The engines by kind, each called on a worker and returning what it did: copyOrMoveItems,
    // sendItems and downloadItems, and remoteDiskUsage for the size of a download. Tests put
    // their own in; a missing one fails its jobs with a sentence saying so.
    struct Engines
    {
        std::function<TransferOutcome(const QStringList &sources, const QString &destination, bool isMove,
                                      TransferJob::Conflict conflict, TransferControl &control)>
            copyOrMove;
        std::function<TransferOutcome(const QStringList &sources, const QString &host, const std::optional<QString> &dir,
                                      qint64 totalBytes, TransferControl &control)>
            send;
        std::function<TransferOutcome(const QStringList &names, const QString &host, const QString &from,
                                      const QString &destination, qint64 totalBytes, bool followLinks,
                                      TransferControl &control)>
            download;
        // Bytes of the named items in the remote folder; 0 when unknown.
        std::function<qint64(const QString &host, const QString &folder, const QStringList &names)> remoteSize;
    };

    // A queue that records into `ops` and writes its activity entries with `writer` (none:
    // no entries). The shared queue uses FileOps::shared() and the activity log.
    explicit TransferManager(FileOps &ops, FileOps::ActivityWriter writer = {}, QObject *parent = nullptr);
    // Stops every job that is still pending and waits for the engines to return.
    ~TransferManager() override;

    static TransferManager &shared();

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    const Engines &engines() const { return m_engines; }
    void setEngines(Engines engines) { m_engines = std::move(engines); }

    static constexpr int maxConcurrent = 2;
    static constexpr int keptFinished = 30;
    static constexpr int tickMs = 250;

    // --- Published ---------------------------------------------------------------------------
    // Every job not cleared or pruned, newest first.
    const QList<std::shared_ptr<TransferJob>> &jobs() const { return m_jobs; }
    // Changes on every tick, Clear, cancel of a queued job and finished job: the rows redraw.
    int uiTick() const { return m_uiTick; }

    // --- Derived -------------------------------------------------------------------------------
    // Queued, preparing or running, in list order.
    QList<std::shared_ptr<TransferJob>> pendingJobs() const;
    // Done bytes over total bytes of the pending jobs; 0 when they measured under 1 byte.
    double overallFraction() const;
    // Whether the progress timer runs (only while a job is preparing or running).
    bool isTicking() const { return m_timer.isActive(); }

    // --- Operations ----------------------------------------------------------------------------
    // Takes a queued job (with a destination unless it is a send): puts it first, drops the
    // finished jobs beyond the 30 newest and starts what may start.
    void enqueue(std::shared_ptr<TransferJob> job);
    // A queued job ends cancelled at once (onFinish only, no entry, no undo group); a
    // preparing or running one is asked to stop and ends when its engine returns.
    void cancel(TransferJob &job);
    // Removes the done, cancelled and failed jobs.
    void clearFinished();
    // Queues a copy or move of the topmost of `paths` that may go into `folder`; asks about
    // taken names (Hooks::askConflict) only when `policy` is none. False, with a beep when
    // something was given, when nothing was queued.
    bool transferItems(const QStringList &paths, const QString &folder, bool isMove,
                       std::optional<TransferJob::Conflict> policy,
                       std::function<void(const QStringList &created)> onDone = {},
                       std::function<void()> onFinish = {});

Q_SIGNALS:
    // A job was added, or jobs were cleared or pruned.
    void jobsChanged();
    void uiTickChanged();
    // Whether anything is pending may have changed (the process stays while it is).
    void pendingChanged();

private:
    void pump();
    void start(const std::shared_ptr<TransferJob> &job);
    void measured(const std::shared_ptr<TransferJob> &job, FilesAndBytes totals);
    void finish(const std::shared_ptr<TransferJob> &job, const TransferJob::Phase &phase, const TransferOutcome &outcome);
    void tick();
    void bumpTick();
    QDateTime now() const;
    int activeCount() const;

    FileOps &m_ops;
    FileOps::ActivityWriter m_writer;
    Hooks m_hooks;
    Engines m_engines;
    QList<std::shared_ptr<TransferJob>> m_jobs;
    int m_uiTick = 0;
    QTimer m_timer;
    QThreadPool m_pool;
};
