#pragma once

#include "fileops/FileOp.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

struct statx;

// The engine through which Velto changes files on the person's behalf. A batch of
// operations runs in one background task; back on the main thread the engine pushes one
// undo group, reports failures in `lastError`, writes the activity log and increases
// `generation`, which every pane watches. Undo works on the same stack, one group at a
// time. All members are used on the main thread unless a comment says otherwise.
// Nothing the engine does, and nothing undo does, ever overwrites an existing item.
class FileOps : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString lastError READ lastError WRITE setLastError NOTIFY lastErrorChanged)
    Q_PROPERTY(QString busy READ busy WRITE setBusy NOTIFY busyChanged)
    Q_PROPERTY(qint64 generation READ generation NOTIFY generationChanged)
    Q_PROPERTY(QString undoTitle READ undoTitle NOTIFY undoStackChanged)

public:
    // Writes one activity entry (kind, title, detail, paths, undoable).
    using ActivityWriter = std::function<void(const QString &kind, const QString &title, const QString &detail,
                                              const QStringList &paths, bool undoable)>;

    // One item of a trash done by the desktop's file service after a refusal.
    struct DesktopTrashResult
    {
        std::optional<FileOpError> error;
        std::optional<QString> place; // where it went, when the service says
    };
    // Trashes the items together; one result per item, in order. Runs on a worker.
    using DesktopTrash = std::function<QList<DesktopTrashResult>(const QStringList &paths)>;

    // The shared engine writes to the shared activity log and falls back to `gio trash`.
    // Private engines (tests, the self test) may pass their own writer and fallback.
    explicit FileOps(ActivityWriter writer = {}, DesktopTrash desktopTrash = {}, QObject *parent = nullptr);
    ~FileOps() override;

    static FileOps &shared();
    // Writes to ActivityLog::shared(); for private engines whose batches belong in the
    // process's history too.
    static ActivityWriter sharedActivityWriter();

    // --- Published state ---------------------------------------------------------------
    // The failure text of the last batch with failures or of the last incomplete undo;
    // empty when none. The window's alert shows it and clears it when dismissed.
    QString lastError() const { return m_lastError; }
    void setLastError(const QString &text);
    void clearLastError() { setLastError({}); }
    // The title of the batch started last of those still running, else "Undo " and the label
    // of the undo group in progress; empty when idle. Ends when the last batch ends, not the first.
    QString busy() const { return m_busy; }
    void setBusy(const QString &text);
    // Increased by one after every batch and undo group; other writers call bumpGeneration.
    qint64 generation() const { return m_generation; }
    void bumpGeneration();
    // Oldest first; at most 100 groups after any push.
    const QList<UndoGroup> &undoStack() const { return m_undoStack; }
    // "Undo" when the stack is empty, else "Undo " and the newest group's label.
    QString undoTitle() const;
    bool isUndoing() const { return m_undoing; }
    // Whether the undo group next in line is held until the running batches that touch its
    // items have ended.
    bool undoWaitsForBatches() const { return m_undoWaits; }
    const QList<UndoGroup> &undoQueue() const { return m_undoQueue; }

    static constexpr int maxUndoGroups = 100;

    // --- Batches ------------------------------------------------------------------------
    // What a batch does beyond performing its operations in order.
    struct BatchRules
    {
        // Asked on the batch's worker right before each operation runs, with the operation
        // as it will run (paths rewritten through the batch's earlier steps). An error keeps
        // the operation from running: it fails with that message.
        std::function<std::optional<FileOpError>(const FileOp &op)> check;
        // The first failure stops the batch and puts back what it did, newest first, so
        // either every operation is done or none is. A refused trash fails at once (no
        // retry through the desktop). What cannot be put back stays, with its undo steps.
        bool allOrNothing = false;
    };

    // Performs the batch in a background task. The future finishes on the main thread
    // once the undo group, lastError, the activity entries and the generation increase
    // are all in place; failures are already reported when it finishes. Batches started
    // close together run at the same time.
    QFuture<OpOutcome> run(const QList<FileOp> &ops, const QString &title);
    QFuture<OpOutcome> run(const QList<FileOp> &ops, const QString &title, BatchRules rules);
    // How many batches are running now.
    int runningBatches() const { return int(m_running.size()); }
    // Pushes a group made elsewhere (transfers, archives, new text file). With `log`, first
    // writes its "change" entry: the label as title, `detail` as its line below ("Photos →
    // Photos.zip"; empty for none), the items the steps would remove as paths. Leaves
    // generation, busy and lastError alone.
    void recordUndo(const QString &label, const QList<UndoStep> &steps, bool log, const QString &detail = {});

    struct Performed
    {
        OpOutcome outcome;
        QList<UndoStep> steps;
        // An all-or-nothing batch: why some of its steps could not be put back.
        QStringList unreversed;
    };
    // Performs a batch on the calling worker thread: covered operations skipped, paths
    // rebased through earlier renames, moves and trashes, refused trashes retried once
    // through `desktopTrash` after all other operations. O(n · depth · log n) besides the
    // file work, n = operations (see BatchIndex).
    static Performed perform(const QList<FileOp> &ops, const DesktopTrash &desktopTrash);
    static Performed perform(const QList<FileOp> &ops, const DesktopTrash &desktopTrash, const BatchRules &rules);

    // The item's path now, after the (old path, new path) pairs learnt so far in a batch.
    static QString rebasePath(const QString &path, const QList<std::pair<QString, QString>> &rebases);
    // Whether another operation of the batch on a folder above this item covers it.
    static bool isCoveredByAncestorOp(const FileOp &op, const QList<FileOp> &batch);
    // The items a batch touches: each operation's item and where its result lands.
    static QStringList touchedPaths(const QList<FileOp> &ops);

    // --- Single operations (any thread; blocking) -----------------------------------------
    struct Applied
    {
        std::optional<QString> path;   // where the item is now
        std::optional<UndoStep> step;  // what reverses the change
        std::optional<FileOpError> error;
    };
    static Applied apply(const FileOp &op);
    // The name a new folder or a rename really gets: "/" becomes "-", then blanks and line
    // breaks go from both ends. ":" stays: a disk that refuses it says so when asked.
    static QString cleanName(const QString &name);
    // What keeps a cleaned name from being given to an item: nothing left, "." or "..", a
    // NUL character, more than 255 bytes as the kernel sees them. None when nothing does.
    enum class NameFault { empty, reserved, nulCharacter, tooLong };
    static std::optional<NameFault> nameFault(const QString &clean);
    // Reverses one step; the error says why it could not.
    static std::optional<FileOpError> undoStep(const UndoStep &step);

    struct UndoneSteps
    {
        QStringList messages;        // the failure of the step that stopped the group
        QList<UndoStep> remaining;   // that step and every step before it, in group order
    };
    // Reverses the steps last first and stops at the first failure. Blocking.
    static UndoneSteps undoSteps(const QList<UndoStep> &steps);

    // --- Services shared with other subsystems (any thread) ------------------------------
    static std::optional<FileIdentity> fileIdentity(const QString &path);
    // Empty when nothing is at `path`; never descends into a link.
    static TreeManifest treeManifest(const QString &path);
    // The manifest entry of an item from one statx of it (basic facts and birth time), as
    // treeManifest records it: for callers that made the item and saw its facts already.
    static TreeManifest::Item manifestItem(const struct statx &facts);
    // Makes sure a folder is at `path` (links followed), creating missing parents.
    static std::optional<FileOpError> ensureFolder(const QString &path);

    // --- Undo ---------------------------------------------------------------------------
    // Takes the newest group off the stack and queues it; the queued groups are undone
    // one at a time, in the order asked for. A group whose items a running batch touches
    // waits until those batches have ended. With an empty stack emits nothingToUndo.
    void undo();

    // `gio trash -- PATH…` once for all items (600 s); it reports no place in the Trash.
    static QList<DesktopTrashResult> trashWithDesktop(const QStringList &paths);

Q_SIGNALS:
    void lastErrorChanged();
    void busyChanged();
    void generationChanged();
    void undoStackChanged();
    // Undo was asked for with nothing to undo; the window beeps.
    void nothingToUndo();

private:
    // An all-or-nothing batch that failed: its steps undone newest first, what could not be
    // put back kept with its steps.
    static void putBack(Performed &performed, const std::vector<qsizetype> &stepOfDone);
    void pushGroup(const UndoGroup &group);
    void finishBatch(const QString &title, const Performed &performed);
    void runUndoQueue();
    bool touchesRunningBatch(const UndoGroup &group) const;
    void showBusy();
    void writeActivity(const QString &kind, const QString &title, const QString &detail, const QStringList &paths,
                       bool undoable);

    ActivityWriter m_writer;
    DesktopTrash m_desktopTrash;
    QString m_lastError;
    QString m_busy;
    qint64 m_generation = 0;
    QList<UndoGroup> m_undoStack;
    QList<UndoGroup> m_undoQueue;
    bool m_undoing = false;
    // The batches running now by start number, with their titles and the items they touch.
    struct Running
    {
        QString title;
        QStringList paths;
    };
    QMap<int, Running> m_running;
    int m_batchCounter = 0;
    QString m_undoLabel; // the group being undone now, else empty
    bool m_undoWaits = false; // the next group waits for a running batch
};

// Whether `a` and `b` name the same object under names that differ at most in letter
// case: same parent folder, names equal ignoring case, and the same device and inode.
// On a case-sensitive file system readme.txt and README.txt are two files and this is
// false for them. Any thread.
bool isCaseOnlyRename(const QString &a, const QString &b);
