/*
 * Runs batches of file operations on worker threads, keeps the undo stack and reports to the
 * activity writer. run() registers a batch and hands copies to perform(), which applies the
 * operations one after another; finishBatch() turns the result into an undo group, an error text
 * and activity entries. undo() moves a group from the stack to a queue that runUndoQueue() works
 * through one group at a time, holding back a group whose paths a running batch touches.
 */
#include "fileops/FileOps.h"

#include "core/DebugTrace.h"
#include "core/FutureResult.h"
#include "fileops/ActivityLog.h"
#include "fileops/BatchIndex.h"

#include <QRegularExpression>
#include <QtConcurrent/QtConcurrent>

// An empty `desktopTrash` is replaced by trashWithDesktop(), so run() has a function to pass on.
// An empty `writer` stays empty, and writeActivity() checks for it.
FileOps::FileOps(ActivityWriter writer, DesktopTrash desktopTrash, QObject *parent)
    : QObject(parent)
    , m_writer(std::move(writer))
    , m_desktopTrash(desktopTrash ? std::move(desktopTrash) : DesktopTrash(&FileOps::trashWithDesktop))
{
}

FileOps::~FileOps() = default;

FileOps &FileOps::shared()
{
    // Made on first use on the main thread and kept for the life of the process.
    static FileOps *const instance = new FileOps(sharedActivityWriter());
    return *instance;
}

FileOps::ActivityWriter FileOps::sharedActivityWriter()
{
    return [](const QString &kind, const QString &title, const QString &detail, const QStringList &paths,
              bool undoable) { ActivityLog::shared().record(kind, title, detail, paths, undoable); };
}

void FileOps::setLastError(const QString &text)
{
    if (m_lastError == text)
        return;
    m_lastError = text;
    Q_EMIT lastErrorChanged();
}

void FileOps::setBusy(const QString &text)
{
    if (m_busy == text)
        return;
    m_busy = text;
    Q_EMIT busyChanged();
}

void FileOps::bumpGeneration()
{
    ++m_generation;
    Q_EMIT generationChanged();
}

QString FileOps::undoTitle() const
{
    if (m_undoStack.isEmpty())
        return QStringLiteral("Undo");
    return QStringLiteral("Undo ") + m_undoStack.constLast().label;
}

// Beyond maxUndoGroups the oldest groups go first, and their changes can no longer be undone from
// here.
void FileOps::pushGroup(const UndoGroup &group)
{
    m_undoStack.append(group);
    while (m_undoStack.size() > maxUndoGroups)
        m_undoStack.removeFirst();
    Q_EMIT undoStackChanged();
}

void FileOps::writeActivity(const QString &kind, const QString &title, const QString &detail, const QStringList &paths,
                            bool undoable)
{
    if (m_writer)
        m_writer(kind, title, detail, paths, undoable);
}

// --- Batches ------------------------------------------------------------------------------

QFuture<OpOutcome> FileOps::run(const QList<FileOp> &ops, const QString &title)
{
    return run(ops, title, BatchRules());
}

QFuture<OpOutcome> FileOps::run(const QList<FileOp> &ops, const QString &title, BatchRules rules)
{
    if (ops.isEmpty())
        return QtFuture::makeReadyFuture(OpOutcome());
    const int batch = ++m_batchCounter;
    // From here until the result arrives, an undo that touches these paths waits.
    m_running.insert(batch, Running{title, touchedPaths(ops)});
    showBusy();
    debugTrace(QStringLiteral("FileOps.run %1 (%2 operations)").arg(title).arg(ops.size()));
    const DesktopTrash desktopTrash = m_desktopTrash;
    return onFutureResult(this,
                          QtConcurrent::run([ops, desktopTrash, rules = std::move(rules)] {
                              return perform(ops, desktopTrash, rules);
                          }),
                          [this, title, batch](const Performed &performed) {
                              // Removed before anything else: finishBatch() shows the busy text of
                              // what still runs, and the check below must not find this batch.
                              m_running.remove(batch);
                              finishBatch(title, performed);
                              // Only the first waiting group is tested, since groups are undone in
                              // queue order. The flag is cleared first because runUndoQueue() may
                              // set it again for the next group.
                              if (m_undoWaits && !m_undoQueue.isEmpty() && !touchesRunningBatch(m_undoQueue.first())) {
                                  m_undoWaits = false;
                                  runUndoQueue();
                              }
                              return performed.outcome;
                          });
}

// A running batch takes precedence over an undo; batch numbers grow, so the last entry is the one
// started most recently. With neither, the text is empty.
void FileOps::showBusy()
{
    if (!m_running.isEmpty())
        setBusy(m_running.last().title);
    else
        // Said as an undo: the bare label would read as the change being made again.
        setBusy(m_undoLabel.isEmpty() ? QString() : QStringLiteral("Undo ") + m_undoLabel);
}

// Lists where each item is and where it is asked to go, so an undo is held back from either place.
// A move of /a/x to /b gives /a/x and /b/x.
QStringList FileOps::touchedPaths(const QList<FileOp> &ops)
{
    QStringList paths;
    paths.reserve(ops.size() * 2);
    for (const FileOp &op : ops) {
        switch (op.kind) {
        case FileOp::Kind::createFolder:
        case FileOp::Kind::createFile: paths.append(childPath(op.path, op.name)); break;
        case FileOp::Kind::rename:
            paths.append(op.path);
            paths.append(childPath(parentFolder(op.path), op.name));
            break;
        case FileOp::Kind::move:
        case FileOp::Kind::copy:
            paths.append(op.path);
            paths.append(childPath(op.toFolder, itemName(op.path)));
            break;
        case FileOp::Kind::trash:
        case FileOp::Kind::setTags:
        case FileOp::Kind::addTags: paths.append(op.path); break;
        }
    }
    return paths;
}

// PathFamily matches in both directions: a batch working on /a/x holds back a step on /a, on /a/x
// itself or on /a/x/y.
bool FileOps::touchesRunningBatch(const UndoGroup &group) const
{
    if (m_running.isEmpty())
        return false;
    PathFamily running;
    for (const Running &batch : m_running)
        for (const QString &path : batch.paths)
            running.add(path);
    for (const UndoStep &step : group.steps) {
        if (running.touches(step.path) || (!step.original.isEmpty() && running.touches(step.original)))
            return true;
    }
    return false;
}

void FileOps::finishBatch(const QString &title, const Performed &performed)
{
    const OpOutcome &outcome = performed.outcome;
    // An all-or-nothing batch that was fully put back has no steps left and adds no group; one
    // with leftover steps does, which is how Undo can try them again.
    if (!performed.steps.isEmpty())
        pushGroup(UndoGroup{title, performed.steps});

    if (!outcome.failed.isEmpty()) {
        QStringList lines;
        for (const auto &[op, message] : outcome.failed)
            lines.append(op.label() + QLatin1Char(' ') + op.describe() + QStringLiteral(": ") + message);
        if (outcome.reversed && performed.unreversed.isEmpty())
            lines.append(QStringLiteral("Nothing was changed: the steps already done were put back."));
        else if (outcome.reversed)
            lines.append(QStringLiteral("These steps could not be put back (Undo tries again):\n")
                         + performed.unreversed.join(QLatin1Char('\n')));
        setLastError(lines.join(QLatin1Char('\n')));
    }

    if (!outcome.done.isEmpty()) {
        // Two-step renames: the hop to the temporary name is hidden, the second hop
        // shows as old name → new name. Only the six lines shown are written out: a batch
        // of thousands costs a count, not thousands of descriptions.
        static const QRegularExpression temporaryName(QStringLiteral("\\.velto-rename-[0-9A-Fa-f]{8}-"));
        static const QString temporaryPrefix = QStringLiteral(".velto-rename-");
        QStringList descriptions;
        qsizetype described = 0;
        QStringList paths;
        paths.reserve(outcome.done.size());
        for (const auto &[op, path] : outcome.done) {
            // The hop is left out of the lines and the count, yet its path still joins `paths`.
            const bool hop = op.kind == FileOp::Kind::rename && op.name.startsWith(temporaryPrefix);
            // The counter goes on past six to feed the closing line: eight described operations
            // give six lines and "…and 2 more". Removing the pattern turns
            // ".velto-rename-1a2b3c4d-a.txt → b.txt" into "a.txt → b.txt".
            if (!hop && described++ < 6)
                descriptions.append(op.describe().remove(temporaryName));
            if (path)
                paths.append(*path);
            else if (std::optional<QString> source = op.source())
                paths.append(*source);
        }
        QString detail = descriptions.join(QLatin1Char('\n'));
        if (described > 6)
            detail += QStringLiteral("\n\u2026and %1 more").arg(described - 6);
        writeActivity(QStringLiteral("change"), title, detail, paths, !performed.steps.isEmpty());
    }

    // A partly failed batch writes two entries, the "change" above and this "error", which holds
    // at most six failures while the last error lists them all.
    if (!outcome.failed.isEmpty()) {
        QStringList lines;
        QStringList paths;
        for (const auto &[op, message] : outcome.failed) {
            if (lines.size() < 6)
                lines.append(op.describe() + QStringLiteral(": ") + message);
            if (std::optional<QString> source = op.source())
                paths.append(*source);
        }
        writeActivity(QStringLiteral("error"), title + QStringLiteral(" failed"), lines.join(QLatin1Char('\n')), paths,
                      false);
    }

    bumpGeneration();
    showBusy();
}

// Pushes a group from ready-made steps without running anything. The entry names only items that
// undoing would remove; moveBack and restoreTags steps add no path.
void FileOps::recordUndo(const QString &label, const QList<UndoStep> &steps, bool log, const QString &detail)
{
    if (log) {
        QStringList paths;
        for (const UndoStep &step : steps) {
            if (step.kind == UndoStep::Kind::removeCreated || step.kind == UndoStep::Kind::removeIfUnchanged)
                paths.append(step.path);
        }
        writeActivity(QStringLiteral("change"), label, detail, paths, true);
    }
    pushGroup(UndoGroup{label, steps});
}

FileOps::Performed FileOps::perform(const QList<FileOp> &ops, const DesktopTrash &desktopTrash)
{
    return perform(ops, desktopTrash, BatchRules());
}

// Applies the operations in order on the calling thread. A failure is recorded and the rest goes
// on, unless the rules say all or nothing: then the first failure puts back what was done and ends
// the batch.
FileOps::Performed FileOps::perform(const QList<FileOp> &ops, const DesktopTrash &desktopTrash, const BatchRules &rules)
{
    Performed performed;
    const CoverIndex covered(ops);
    RebaseIndex rebases;
    QList<FileOp> refused; // trashes the system refused for lack of permission
    // All or nothing: the undo step of each done operation, -1 for none, to put back.
    std::vector<qsizetype> stepOfDone;
    performed.outcome.done.reserve(ops.size());
    performed.steps.reserve(ops.size());
    if (rules.allOrNothing)
        stepOfDone.reserve(size_t(ops.size()));

    for (const FileOp &original : ops) {
        // A covered operation is left to the one on the folder above and appears in neither `done`
        // nor `failed`. The test uses the paths as asked for, like the index.
        if (covered.covers(original))
            continue;
        FileOp op = original;
        op.path = rebases.rebase(op.path);
        if (op.kind == FileOp::Kind::move || op.kind == FileOp::Kind::copy)
            op.toFolder = rebases.rebase(op.toFolder);

        std::optional<FileOpError> checkError;
        if (rules.check)
            checkError = rules.check(op);
        Applied applied = checkError ? Applied{std::nullopt, std::nullopt, checkError} : apply(op);
        if (applied.error) {
            // Only a refusal by the system is set aside for the desktop. A failed check is final,
            // and in an all-or-nothing batch the refusal counts as the failure that stops it.
            if (!rules.allOrNothing && !checkError && op.kind == FileOp::Kind::trash && isPermissionError(*applied.error)) {
                refused.append(op);
                continue;
            }
            performed.outcome.failed.append({op, applied.error->description()});
            if (rules.allOrNothing) {
                putBack(performed, stepOfDone);
                return performed;
            }
            continue;
        }
        // A copy leaves its source in place, so later operations keep using that path.
        const bool relocates =
            op.kind == FileOp::Kind::rename || op.kind == FileOp::Kind::move || op.kind == FileOp::Kind::trash;
        if (relocates && applied.path)
            rebases.learn(standardizedPath(op.path), standardizedPath(*applied.path));
        // The size before the append is the index the step is about to get, so this must come
        // first. Three operations of which the second has no step give 0, -1, 1.
        if (rules.allOrNothing)
            stepOfDone.push_back(applied.step ? performed.steps.size() : -1);
        if (applied.step)
            performed.steps.append(std::move(*applied.step));
        performed.outcome.done.append({std::move(op), std::move(applied.path)});
    }

    // Refused trashes go to the desktop in one call after the rest, so they end the result lists
    // whatever their position in the batch.
    if (!refused.isEmpty()) {
        QStringList paths;
        for (const FileOp &op : refused)
            paths.append(op.path);
        const QList<DesktopTrashResult> results = desktopTrash(paths);
        for (qsizetype i = 0; i < refused.size(); ++i) {
            const FileOp &op = refused.at(i);
            // Results are matched by position; where the list is too short, the item counts as
            // failed.
            const DesktopTrashResult result =
                i < results.size() ? results.at(i)
                                   : DesktopTrashResult{FileOpError{QStringLiteral("The desktop's file service didn't answer")}, {}};
            if (result.error) {
                performed.outcome.failed.append({op, result.error->description()});
            } else {
                performed.outcome.done.append({op, result.place});
                if (result.place)
                    performed.steps.append(UndoStep::moveBack(*result.place, op.path));
            }
        }
    }
    return performed;
}

// Undoes the steps collected so far and keeps only those that could not be put back. Needs one
// `stepOfDone` entry for each done operation, in the same order.
void FileOps::putBack(Performed &performed, const std::vector<qsizetype> &stepOfDone)
{
    performed.outcome.reversed = true;
    const UndoneSteps undone = undoSteps(performed.steps);
    performed.unreversed = undone.messages;
    performed.steps = undone.remaining;
    // What stays done is what the remaining steps would still undo.
    QList<std::pair<FileOp, std::optional<QString>>> kept;
    for (qsizetype i = 0; i < performed.outcome.done.size(); ++i) {
        // Treats the remaining steps as the front of the former list: with indices 0, -1, 1 and
        // one step remaining, only the first operation stays. Operations without a step drop out.
        if (stepOfDone[size_t(i)] >= 0 && stepOfDone[size_t(i)] < undone.remaining.size())
            kept.append(performed.outcome.done.at(i));
    }
    performed.outcome.done = kept;
}

QString FileOps::rebasePath(const QString &path, const QList<std::pair<QString, QString>> &rebases)
{
    RebaseIndex index;
    for (const auto &[oldPath, newPath] : rebases)
        index.learn(standardizedPath(oldPath), standardizedPath(newPath));
    return index.rebase(path);
}

bool FileOps::isCoveredByAncestorOp(const FileOp &op, const QList<FileOp> &batch)
{
    return CoverIndex(batch).covers(op);
}

// --- Undo ---------------------------------------------------------------------------------

void FileOps::undo()
{
    if (m_undoStack.isEmpty()) {
        Q_EMIT nothingToUndo();
        return;
    }
    // Taken off the stack at once, so undoTitle() already names the group below it and a second
    // call takes that one.
    m_undoQueue.append(m_undoStack.takeLast());
    Q_EMIT undoStackChanged();
    if (m_undoing)
        return; // the working runner takes it
    m_undoing = true;
    // Queued, so undo() returns before any step starts; the runner begins from the event loop.
    QMetaObject::invokeMethod(this, &FileOps::runUndoQueue, Qt::QueuedConnection);
}

// Calls itself again after each finished group, so groups are undone one at a time in the order
// they were asked for.
void FileOps::runUndoQueue()
{
    if (m_undoQueue.isEmpty()) {
        m_undoLabel.clear();
        showBusy();
        m_undoing = false;
        return;
    }
    // A group whose items a running batch still changes waits for it; the batch's end
    // starts it (see run()).
    if (touchesRunningBatch(m_undoQueue.first())) {
        // The group stays at the head of the queue and m_undoing stays true, so further undo()
        // calls only add to the queue.
        m_undoWaits = true;
        debugTrace(QStringLiteral("FileOps.undo %1 waits for a running batch").arg(m_undoQueue.first().label));
        return;
    }
    const UndoGroup group = m_undoQueue.takeFirst();
    m_undoLabel = group.label;
    showBusy();
    debugTrace(QStringLiteral("FileOps.undo %1 (%2 steps)").arg(group.label).arg(group.steps.size()));
    const QList<UndoStep> steps = group.steps;
    onFutureResult(this, QtConcurrent::run([steps] { return undoSteps(steps); }), [this, label = group.label](const UndoneSteps &undone) {
        const QString messages = undone.messages.join(QLatin1Char('\n'));
        writeActivity(QStringLiteral("undo"), QStringLiteral("Undo ") + label, messages, {}, false);
        if (!undone.remaining.isEmpty()) {
            // The groups still waiting go back below the remainder, in their former order.
            for (qsizetype i = m_undoQueue.size() - 1; i >= 0; --i)
                m_undoStack.append(m_undoQueue.at(i));
            // An incomplete undo stops the queue. With C undone in part and B and A waiting, the
            // stack gets A, B, then the rest of C, which the next undo() takes up again.
            m_undoQueue.clear();
            m_undoStack.append(UndoGroup{label, undone.remaining});
            Q_EMIT undoStackChanged();
            setLastError(QStringLiteral("Undo was incomplete:\n") + messages);
        }
        bumpGeneration();
        runUndoQueue();
    });
}
