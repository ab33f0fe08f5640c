#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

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

    // The symbol name that stands for the entry ("trash", "pencil", "doc.on.doc" …); the
    // Activity window maps it to what it draws.
    QString icon() const;

    // One compact JSON object without a line feed, keys in field order, the date in UTC
    // whole seconds ("2026-01-02T03:04:05Z"), the id in upper case.
    QByteArray encode() const;
    // Reads one line of the file. Keys in any order, slashes escaped or not; nothing when a
    // key is missing, a value has the wrong type, or the id or date does not parse.
    static std::optional<ActivityEntry> decode(const QByteArray &line);
};

size_t qHash(const ActivityEntry &entry, size_t seed = 0);

// The persistent history of what Velto did: newest first in memory, oldest first on disk as
// one JSON object a line. Recording appends one line; the file is rewritten only when the
// list passes maxInMemory entries. The log never reports an error to its writer: a file that
// cannot be written leaves the entry in memory and says so in the debug trace.
//
// Called on the main thread only. Writes to the file are serialised across processes with an
// advisory lock (flock) on the file itself.
class ActivityLog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<ActivityEntry> entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY loadedChanged)

public:
    static constexpr int maxPaths = 200;
    static constexpr int keptOnLoad = 5000;
    static constexpr int maxInMemory = 5500;

    // The process's log: on the default file, or, when "--selftest" is among the program's
    // arguments, on "activity.jsonl" in a private temporary folder removed at exit, so the
    // self test never touches the user's history. First use after the application object
    // exists (the arguments are read then).
    static ActivityLog &shared();

    // A log on `file`; with an empty `file` on defaultFile(). Nothing is read until load().
    explicit ActivityLog(const QString &file = QString(), QObject *parent = nullptr);

    // $XDG_DATA_HOME/Velto/activity.jsonl, or empty when there is no data folder (the log
    // then lives in memory only).
    static QString defaultFile();

    // Newest first; at most maxInMemory entries.
    const QList<ActivityEntry> &entries() const { return m_entries; }
    QString file() const { return m_file; }
    bool isLoaded() const { return m_loaded; }

    // Adds one entry dated now with a fresh id, on top of the stored history (loads it
    // first) and appended to the file. Paths past maxPaths are dropped, the first ones kept.
    void record(const QString &kind, const QString &title, const QString &detail = QString(),
                const QStringList &paths = QStringList(), bool undoable = false);

    // Reads the newest keptOnLoad entries of the file, the first time only; a failed read is
    // not retried. Lines that do not decode are skipped.
    void load();

    // Forgets the whole history and deletes the file. The deleted history is not read again
    // by this instance; the next recorded entry starts a new file.
    void clear();

    // Keeps the newest keptOnLoad entries and replaces the file with them in one rename.
    // Called by record() when the list passes maxInMemory.
    void compact();

Q_SIGNALS:
    // After every change of entries() (record, load, compact, clear); one signal per change.
    void entriesChanged();
    void loadedChanged();

private:
    bool appendLine(const QByteArray &line);
    bool rewrite(const QByteArray &contents);

    QString m_file;
    QList<ActivityEntry> m_entries;
    bool m_loaded = false;
    // The file exists but could not be read: its history is unknown, so it is never replaced.
    bool m_unreadable = false;
};
