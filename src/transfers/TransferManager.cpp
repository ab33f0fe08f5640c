/*
 * Moves each job along a chain of main-thread steps: enqueue() calls pump(), pump() calls start()
 * for queued jobs, the measured totals come back in measured(), and the engine's result comes back
 * in finish(), which calls pump() again for the slot it freed. The blocking work in between runs
 * on the pool, in lambdas that hold copies of the job's values and share only its control. A job's
 * phase is the only record of where it stands, so each step must set it before the next one counts
 * or picks jobs.
 */
#include "transfers/TransferManager.h"

#include "core/FutureResult.h"
#include "core/Volumes.h"
#include "core/WorkPools.h"
#include "platform/Paths.h"
#include "remote/RemoteListing.h"
#include "transfers/SshDownload.h"
#include "transfers/SshSend.h"
#include "transfers/TransferChecks.h"

#include <QPointer>
#include <QtConcurrentRun>

namespace {

TransferManager::Engines defaultEngines()
{
    TransferManager::Engines engines;
    engines.copyOrMove = [](const QStringList &sources, const QString &destination, bool isMove,
                            TransferJob::Conflict conflict, TransferControl &control) {
        return copyOrMoveItems(sources, destination, isMove, conflict, control);
    };
    engines.send = [](const QStringList &sources, const QString &host, const std::optional<QString> &dir,
                      qint64 totalBytes, TransferControl &control) {
        return sendItems(sources, host, dir, totalBytes, control);
    };
    engines.download = [](const QStringList &names, const QString &host, const QString &from, const QString &destination,
                          qint64 totalBytes, bool followLinks, TransferControl &control) {
        // downloadItems() takes the remote folder before the host, the reverse of this engine's
        // signature. Both are strings, so a swap would still compile.
        return downloadItems(names, from, host, destination, totalBytes, followLinks, control);
    };
    engines.remoteSize = [](const QString &host, const QString &folder, const QStringList &names) {
        return remoteDiskUsage(host, folder, names);
    };
    return engines;
}

TransferOutcome unavailable(const QString &sentence)
{
    TransferOutcome outcome;
    outcome.error = sentence;
    return outcome;
}

// What the engine of `kind` returns; called on a worker with copies of the job's values.
TransferOutcome runEngine(const TransferManager::Engines &engines, const TransferJob::Kind &kind,
                          const QStringList &sources, const QString &destination, TransferJob::Conflict conflict,
                          qint64 totalBytes, TransferControl &control)
{
    switch (kind.which) {
    case TransferJob::Kind::copy:
    case TransferJob::Kind::move:
        return engines.copyOrMove(sources, destination, kind.which == TransferJob::Kind::move, conflict, control);
    case TransferJob::Kind::send:
        if (!engines.send)
            return unavailable(QStringLiteral("This build of Velto can't send to ssh hosts."));
        return engines.send(sources, kind.host, kind.dir, totalBytes, control);
    case TransferJob::Kind::download: {
        if (!engines.download)
            return unavailable(QStringLiteral("This build of Velto can't download from ssh hosts."));
        // The remote folder travels separately in kind.from, so the sources are cut down to their
        // names.
        QStringList names;
        for (const QString &source : sources)
            names.append(itemName(source));
        return engines.download(names, kind.host, kind.from, destination, totalBytes, false, control);
    }
    }
    return {};
}

QString undoLabel(const TransferJob::Kind &kind)
{
    switch (kind.which) {
    case TransferJob::Kind::send: return QStringLiteral("Send");
    case TransferJob::Kind::download: return QStringLiteral("Download");
    case TransferJob::Kind::move: return QStringLiteral("Move");
    // Leaves the switch for the shared return below, which also serves as the label for a value no
    // case names.
    case TransferJob::Kind::copy: break;
    }
    return QStringLiteral("Copy");
}

} // namespace

TransferManager::TransferManager(FileOps &ops, FileOps::ActivityWriter writer, QObject *parent)
    : QObject(parent)
    , m_ops(ops)
    , m_writer(std::move(writer))
    , m_engines(defaultEngines())
{
    m_timer.setInterval(tickMs);
    connect(&m_timer, &QTimer::timeout, this, &TransferManager::tick);
    // Two engines and their measuring at most; the shared pool stays free for listings.
    m_pool.setMaxThreadCount(2 * maxConcurrent);
    addWorkPool(&m_pool);
}

TransferManager::~TransferManager()
{
    // Cancel before waiting: the workers look at the control, and without this waitForDone() would
    // last as long as the transfers themselves. A remote size query is not given the control, so
    // one that is running is waited for in full.
    for (const std::shared_ptr<TransferJob> &job : std::as_const(m_jobs)) {
        if (job->isPending())
            job->control()->cancel();
    }
    m_pool.waitForDone();
}

TransferManager &TransferManager::shared()
{
    // Created on the first call and never deleted, so the destructor's cancel and wait do not run
    // for the shared queue at exit.
    static TransferManager *manager = new TransferManager(FileOps::shared(), FileOps::sharedActivityWriter());
    return *manager;
}

QList<std::shared_ptr<TransferJob>> TransferManager::pendingJobs() const
{
    QList<std::shared_ptr<TransferJob>> pending;
    for (const std::shared_ptr<TransferJob> &job : m_jobs) {
        if (job->isPending())
            pending.append(job);
    }
    return pending;
}

// Adds up bytes instead of averaging the jobs' fractions, so a large job weighs more: 50 of 100
// bytes and 0 of 300 give 50 / 400 = 0.125. A job that ends leaves both sums, so the value can
// fall: with 90 of 100 and 10 of 100 it is 0.5, and 0.1 once the first has ended.
double TransferManager::overallFraction() const
{
    qint64 done = 0;
    qint64 total = 0;
    for (const std::shared_ptr<TransferJob> &job : m_jobs) {
        if (!job->isPending())
            continue;
        done += job->doneBytes();
        total += job->totalBytes();
    }
    return total < 1 ? 0 : double(done) / double(total);
}

void TransferManager::enqueue(std::shared_ptr<TransferJob> job)
{
    if (!job)
        return;
    m_jobs.prepend(std::move(job));
    int finished = 0;
    // The list is newest first, so the finished jobs past the 30th met here are the oldest. The
    // counter rises only for finished jobs, and waiting or active ones are never dropped. The
    // index stays put after a removal because the next job has moved into its place.
    for (qsizetype i = 0; i < m_jobs.size();) {
        if (m_jobs.at(i)->isFinished() && ++finished > keptFinished)
            m_jobs.removeAt(i);
        else
            ++i;
    }
    // Sent before pump(), so directly connected listeners learn of the new job while it is still
    // queued.
    Q_EMIT jobsChanged();
    pump();
    Q_EMIT pendingChanged();
}

// Counted afresh from the phases each time, so there is no separate counter to keep in step when a
// job ends.
int TransferManager::activeCount() const
{
    return int(std::count_if(m_jobs.cbegin(), m_jobs.cend(), [](const auto &job) { return job->isActive(); }));
}

void TransferManager::pump()
{
    while (activeCount() < maxConcurrent) {
        // Searches from the back, where the oldest jobs are. With A, B and C queued in that order
        // the list reads C, B, A; two free slots go to A and B, and C waits for a finish().
        const auto oldest = std::find_if(m_jobs.crbegin(), m_jobs.crend(),
                                         [](const auto &job) { return job->phase() == TransferJob::Phase::queued; });
        if (oldest == m_jobs.crend())
            break;
        start(*oldest);
    }
    // Starting a running QTimer would restart its interval, and frequent calls could then hold
    // back the next tick.
    if (!m_timer.isActive() && activeCount() > 0)
        m_timer.start();
}

void TransferManager::start(const std::shared_ptr<TransferJob> &job)
{
    // Must come before control returns to pump(), whose loop would otherwise find the same job
    // still queued and start it again.
    job->markPreparing(now());
    QFuture<FilesAndBytes> totals;
    if (job->kind().which == TransferJob::Kind::download) {
        // Copied here so that the worker never reads m_engines, which setEngines() can replace on
        // the main thread.
        const std::function<qint64(const QString &, const QString &, const QStringList &)> size = m_engines.remoteSize;
        QStringList names;
        for (const QString &source : job->sources())
            names.append(itemName(source));
        totals = QtConcurrent::run(&m_pool, [size, kind = job->kind(), names] {
            // The file count is the number of chosen names, not of the files inside them: two
            // remote folders count as 2.
            return FilesAndBytes{size ? size(kind.host, kind.from, names) : 0, int(names.size())};
        });
    } else {
        totals = measureSources(job->sources(), job->control(), &m_pool);
    }
    // The callback holds its own shared pointer, which keeps the job alive until the totals
    // arrive.
    onFutureResult(this, totals, [this, job](FilesAndBytes measuredTotals) { measured(job, measuredTotals); });
}

void TransferManager::measured(const std::shared_ptr<TransferJob> &job, FilesAndBytes totals)
{
    // A cancel during measuring ends the job here, before any engine starts. The empty outcome
    // means no undo group and no created paths.
    if (job->control()->isCancelled()) {
        finish(job, TransferJob::Phase::cancelled, {});
        return;
    }
    job->markRunning(totals.bytes, totals.files);
    // Everything the worker needs is copied into the lambda, including the shared pointer that
    // keeps the control alive for the whole run. A send may have no destination, which becomes an
    // empty string that its engine is not passed.
    auto ran = QtConcurrent::run(&m_pool,
                                 [engines = m_engines, kind = job->kind(), sources = job->sources(),
                                  destination = job->destination().value_or(QString()), conflict = job->conflict,
                                  total = totals.bytes, control = job->control()] {
                                     return runEngine(engines, kind, sources, destination, conflict, total, *control);
                                 });
    onFutureResult(this, ran, [this, job](const TransferOutcome &outcome) {
        TransferJob::Phase phase = TransferJob::Phase::done;
        // Cancellation is looked at before the error, so a stopped job is reported as cancelled
        // even when its engine also returned an error or had already completed. The outcome is
        // handed on in every case, with whatever was done.
        if (job->control()->isCancelled())
            phase = TransferJob::Phase::cancelled;
        else if (outcome.error)
            phase = TransferJob::Phase::failure(*outcome.error);
        finish(job, phase, outcome);
    });
}

void TransferManager::finish(const std::shared_ptr<TransferJob> &job, const TransferJob::Phase &phase,
                             const TransferOutcome &outcome)
{
    // The last tick may be up to 250 ms old, so progress is sampled once more before the phase
    // changes.
    job->sample();
    // One time serves the end mark, the status text and the duration test below, so they cannot
    // disagree.
    const QDateTime ended = now();
    job->markEnded(phase, ended, outcome.created, outcome.note);
    if (!outcome.undo.isEmpty())
        m_ops.recordUndo(undoLabel(job->kind()), outcome.undo, false);
    bumpTick();
    if (m_writer) {
        QStringList paths = outcome.created;
        // Created paths go first and in full, followed by at most 20 sources: 3 created and 50
        // sources give 23 paths.
        paths.append(job->sources().mid(0, 20));
        const bool done = phase == TransferJob::Phase::done;
        const bool cancelled = phase == TransferJob::Phase::cancelled;
        // Stopped and failed jobs share one entry type; only the text tells them apart.
        m_writer(done ? QStringLiteral("transfer") : QStringLiteral("transfer-failed"), job->title(),
                 cancelled ? QStringLiteral("Stopped") : job->statusText(ended), paths, false);
    }
    m_ops.bumpGeneration();
    if (phase == TransferJob::Phase::done) {
        if (job->onDone)
            job->onDone(outcome.created);
        // A job without a start time counts as 0 ms long and stays silent, as does one of exactly
        // 4000 ms.
        const QDateTime began = job->started().value_or(ended);
        if (began.msecsTo(ended) > 4000 && m_hooks.playSound)
            m_hooks.playSound(QStringLiteral("complete"));
    }
    if (job->onFinish)
        job->onFinish();
    // The slot has been free since markEnded(), so this starts the next queued job unless a
    // callback above has already filled it through enqueue().
    pump();
    Q_EMIT pendingChanged();
}

void TransferManager::tick()
{
    // One instant for all running jobs, so their samples from the same tick are comparable.
    const auto sampled = std::chrono::steady_clock::now();
    for (const std::shared_ptr<TransferJob> &job : std::as_const(m_jobs)) {
        if (job->phase() == TransferJob::Phase::running)
            job->sample(sampled);
    }
    bumpTick();
    // Checked after the redraw, so the last tick is still shown. pump() starts the timer again
    // with the next active job.
    if (activeCount() == 0)
        m_timer.stop();
}

void TransferManager::bumpTick()
{
    ++m_uiTick;
    Q_EMIT uiTickChanged();
}

QDateTime TransferManager::now() const
{
    return m_hooks.now ? m_hooks.now() : QDateTime::currentDateTime();
}

void TransferManager::cancel(TransferJob &job)
{
    // No worker will report back for a queued job, so it is ended here instead of in finish(). It
    // held no slot, so pump() is not needed.
    if (job.phase() == TransferJob::Phase::queued) {
        job.markEnded(TransferJob::Phase::cancelled, std::nullopt, {}, std::nullopt);
        bumpTick();
        if (job.onFinish)
            job.onFinish();
        Q_EMIT pendingChanged();
        return;
    }
    job.control()->cancel();
}

void TransferManager::clearFinished()
{
    m_jobs.removeIf([](const auto &job) { return job->isFinished(); });
    bumpTick();
    Q_EMIT jobsChanged();
}

bool TransferManager::transferItems(const QStringList &paths, const QString &folder, bool isMove,
                                    std::optional<TransferJob::Conflict> policy,
                                    std::function<void(const QStringList &)> onDone, std::function<void()> onFinish)
{
    QStringList kept;
    for (const QString &item : topmostPaths(paths)) {
        if (canTransferInto(item, folder, isMove))
            kept.append(item);
    }
    if (kept.isEmpty()) {
        // An empty request is refused silently; the beep is for items that were given but cannot
        // go into the folder.
        if (!paths.isEmpty() && m_hooks.beep)
            m_hooks.beep();
        return false;
    }
    QStringList taken;
    for (const QString &item : std::as_const(kept)) {
        if (nameExistsInFolder(item, folder))
            taken.append(item);
    }
    auto job = std::make_shared<TransferJob>(isMove ? TransferJob::Kind::move : TransferJob::Kind::copy, kept, folder,
                                             locationDisplayName(standardizedPath(folder)));
    // Both callbacks and the conflict choice must be set before enqueue(), which may start the job
    // at once.
    job->onDone = std::move(onDone);
    job->onFinish = std::move(onFinish);
    if (policy) {
        job->conflict = *policy;
    } else if (!taken.isEmpty()) {
        // Without a hook, taken names count as a declined question. Nothing is queued then, and
        // neither callback runs.
        const std::optional<TransferJob::Conflict> choice =
            m_hooks.askConflict ? m_hooks.askConflict(taken, folder) : std::nullopt;
        if (!choice)
            return false;
        job->conflict = *choice;
    }
    enqueue(std::move(job));
    return true;
}
