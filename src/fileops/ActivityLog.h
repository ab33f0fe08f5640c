#pragma once

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

// The kinds of history entries every writer uses. Compared exactly and case-sensitively.
namespace ActivityKind {
inline const QString change = QStringLiteral("change");
inline const QString undo = QStringLiteral("undo");
inline const QString error = QStringLiteral("error");
inline const QString transfer = QStringLiteral("transfer");
inline const QString transferFailed = QStringLiteral("transfer-failed");
inline const QString remote = QStringLiteral("remote");
inline const QString download = QStringLiteral("download");
inline const QString mail = QStringLiteral("mail");
inline const QString workspace = QStringLiteral("workspace");
} // namespace ActivityKind

// One record of the history. Two entries are equal when all seven fields are equal.
struct ActivityEntry
{
    QUuid id;
    QDateTime date;
    QString kind;
    QString title;
    QString detail;     // may hold several lines joined by "\n"; empty when there is nothing to add
    QStringList paths;  // absolute paths, at most ActivityLog::maxPaths
    bool undoable = false;

    bool operator==(const ActivityEntry &other) const = default;

    // The symbol name that stands for the entry ("edit-delete", "velto-rename", "edit-copy" …),
    // drawn by the Activity window's glyphs (ActivityGlyphs).
    QString icon() const;

    // One compact JSON object without a line feed, keys in field order, the date in UTC
    // whole seconds ("2026-01-02T03:04:05Z"), the id in upper case.
    QByteArray encode() const;
    // Reads one line of the file. Keys in any order, slashes escaped or not; nothing when a
    // key is missing, a value has the wrong type, or the id or date does not parse.
    static std::optional<ActivityEntry> decode(const QByteArray &line);
};

size_t qHash(const ActivityEntry &entry, size_t seed = 0);

// What a read of the log file found: the newest entries, newest first, and why the file
// was not read when it was not (it is then never replaced).
struct ActivityHistory
{
    QList<ActivityEntry> newestFirst;
    bool unreadable = false;
    QString problem;
};

// The persistent history of what Velto did: newest first in memory, oldest first on disk as
// one JSON object a line. Recording appends one line; the file is rewritten only when the
// list passes maxInMemory entries. The log never reports an error to its writer: a file that
// cannot be written leaves the entry in memory and says so in the debug trace.
//
// The list lives on the main thread and every member is called there; the file is touched
// only by the log's one worker thread, in the order the work was asked for (a lock held by
// another Velto, a slow disk or an fsync never stalls the window). Writes to the file are
// serialised across processes with an advisory lock (flock) on the file itself. The file is
// used only when it is a regular file of the user's own (platform/OwnFiles): a link, a FIFO,
// a device or another user's file in its place is left alone and the history stays in memory.
class ActivityLog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<ActivityEntry> entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY loadedChanged)

public:
    static constexpr int maxPaths = 200;
    static constexpr int keptOnLoad = 5000;
    static constexpr int maxInMemory = 5500;
    // A read looks at no more than this much of the file's end, and skips longer lines.
    static constexpr qint64 maxReadBytes = 64 * 1024 * 1024;
    static constexpr qint64 maxLineBytes = 4 * 1024 * 1024;

    // The process's log: on the default file, or, when "--selftest" is among the program's
    // arguments, on "activity.jsonl" in a private temporary folder removed at exit, so the
    // self test never touches the user's history. First use after the application object
    // exists (the arguments are read then).
    static ActivityLog &shared();

    // A log on `file`; with an empty `file` on defaultFile(). Nothing is read until load().
    explicit ActivityLog(const QString &file = QString(), QObject *parent = nullptr);
    // Waits a few seconds for the file work still queued; work stuck on a dead disk is left.
    ~ActivityLog() override;

    // $XDG_DATA_HOME/Velto/activity.jsonl, or empty when there is no data folder (the log
    // then lives in memory only).
    static QString defaultFile();

    // Newest first; at most maxInMemory entries.
    const QList<ActivityEntry> &entries() const { return m_entries; }
    QString file() const { return m_file; }
    // Whether load() was asked for (the read itself may still be on its way).
    bool isLoaded() const { return m_loaded; }
    // Whether the stored history has arrived (or turned out unreadable, or was cleared).
    bool hasReadHistory() const { return m_historyRead; }

    // Adds one entry dated now with a fresh id on top of the list (observers see it at once)
    // and queues its line for the file. Loads the stored history first, which lands below
    // it. Paths past maxPaths are dropped, the first ones kept.
    void record(const QString &kind, const QString &title, const QString &detail = QString(),
                const QStringList &paths = QStringList(), bool undoable = false);

    // Reads the newest keptOnLoad entries of the file on the worker, the first time only; a
    // failed read is not retried. Lines that do not decode are skipped. Entries recorded
    // before the read arrives stay on top of it.
    void load();

    // Forgets the whole history and deletes the file. The deleted history is not read again
    // by this instance (a read on its way is dropped); the next entry starts a new file.
    void clear();

    // Keeps the newest keptOnLoad entries and replaces the file with them in one rename.
    // Called by record() when the list passes maxInMemory.
    void compact();

    // Finishes once the file work asked for so far is done (for tests and the self test).
    QFuture<void> whenWritten();

    // The newest keptOnLoad entries of `file`, read from its end: at most maxReadBytes of it,
    // lines longer than maxLineBytes skipped. Blocking; on the log's worker (or a test).
    static ActivityHistory readHistory(const QString &file);

Q_SIGNALS:
    // Entries [first, first + count) of entries() are new: a recorded entry at 0, the
    // stored history below the entries recorded before it arrived. Followed by entriesChanged.
    void entriesInserted(int first, int count);
    // Entries [first, first + count) of the former list are gone (compaction at the end,
    // clear all of them). Followed by entriesChanged.
    void entriesRemoved(int first, int count);
    // After every change of entries() (record, load, compact, clear); one signal per change.
    void entriesChanged();
    void loadedChanged();
    // The read that load() started has been applied, found nothing or failed.
    void historyRead();

private:
    struct Store;
    void queue(std::function<void(Store &)> work);

    QString m_file;
    QList<ActivityEntry> m_entries;
    bool m_loaded = false;
    bool m_historyRead = false;
    // Increased by clear(): a read started before it is dropped.
    int m_generation = 0;
    // The file's side, touched only on the worker.
    std::shared_ptr<Store> m_store;
    QThreadPool *m_worker; // one thread, so the file work keeps its order
};
