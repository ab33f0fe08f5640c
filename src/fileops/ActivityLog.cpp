/*
 * Keeps the activity history in memory, newest first, and mirrors it in a file of JSON lines,
 * oldest first. The log object changes m_entries and emits the signals, while file work is queued
 * to a pool with one thread, where it runs in order on the Store. load() puts the stored history
 * behind what was recorded meanwhile, record() appends a line, compact() rewrites the file from
 * memory and clear() deletes it. File locks order the work of several processes on the same file.
 * When the file can't be used, entries stay in memory.
 */
#include "fileops/ActivityLog.h"

#include "core/DebugTrace.h"
#include "core/FutureResult.h"
#include "core/WorkPools.h"
#include "platform/Descriptor.h"
#include "platform/FileNames.h"
#include "platform/OwnFiles.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrentRun>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- JSON lines -------------------------------------------------------------------------

// A JSON string literal with the escaping of the file format: quotes, backslashes, control
// characters and "/" escaped, everything else as UTF-8.
void appendJsonString(QByteArray &out, const QString &text)
{
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
                out += buffer;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

QString isoDate(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

std::optional<QDateTime> parseIsoDate(const QString &text)
{
    // The internet date-time form with whole seconds: "2026-01-02T03:04:05Z" or with an offset.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    // The form alone lets impossible dates through, such as February 30; isValid() stops them. An
    // offset is folded into UTC: "2026-01-02T03:04:05+02:00" becomes 01:04:05 UTC.
    QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

std::optional<QUuid> parseUuid(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

// ---- File access (the log's worker only) -----------------------------------------------

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Takes the lock `operation` (LOCK_SH or LOCK_EX) on the own file at `path`. Another Velto
// may replace the file while we wait (compaction renames a new file into place), so the lock
// counts only when the descriptor still names the file at `path`. Waits at most about two
// seconds for another process. `problem` says why there is no descriptor.
Descriptor openLocked(const QString &path, int flags, int operation, QString &problem, int &code)
{
    const QByteArray name = FileNames::toKernel(path);
    for (int attempt = 0; attempt < 5; ++attempt) {
        OwnFileOpen file = openOwnFile(path, flags);
        if (!file.isOpen()) {
            problem = file.problem;
            code = file.code;
            return Descriptor();
        }
        bool locked = false;
        // LOCK_NB turns the wait into 200 tries 10 ms apart, which gives the two seconds; a plain
        // flock() could block the worker without end. Errors other than a held lock or an
        // interrupted call end the wait at once.
        for (int wait = 0; wait < 200; ++wait) {
            if (::flock(file.fd.get(), operation | LOCK_NB) == 0) {
                locked = true;
                break;
            }
            if (errno != EWOULDBLOCK && errno != EINTR)
                break;
            QThread::msleep(10);
        }
        if (!locked) {
            code = errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
            problem = QStringLiteral("%1 stayed locked by another program: %2.").arg(itemName(path), errnoText(code));
            return Descriptor();
        }
        // Device and inode together identify a file, and a mismatch means another round with the
        // new file. lstat() looks at the name itself, so a symbolic link there does not match. The
        // lock lasts while the returned descriptor is open, so the caller must keep it for the
        // whole of its work.
        struct stat opened {};
        struct stat current {};
        if (::fstat(file.fd.get(), &opened) == 0 && ::lstat(name.constData(), &current) == 0
            && opened.st_dev == current.st_dev && opened.st_ino == current.st_ino)
            return std::move(file.fd);
    }
    code = EAGAIN;
    problem = QStringLiteral("%1 kept being replaced.").arg(itemName(path));
    return Descriptor();
}

// write() may take fewer bytes than asked, so the loop goes on from `done`. On false, errno holds
// the reason and part of the bytes may already be in the file.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

QString selfTestFile()
{
    // Private (0700) and unpredictable; removed when the process ends.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/velto-selftest-activity-")
                                + QString::number(QCoreApplication::applicationPid())
                                + QStringLiteral("-XXXXXX"));
    if (!folder.isValid()) {
        debugTrace(QStringLiteral("activity log: no temporary folder for the self test (%1); "
                                  "the history stays in memory")
                       .arg(folder.errorString()));
        return QString();
    }
    return folder.filePath(QStringLiteral("activity.jsonl"));
}

bool isSelfTestProcess()
{
    if (!QCoreApplication::instance())
        return false;
    return QCoreApplication::arguments().mid(1).contains(QStringLiteral("--selftest"));
}

} // namespace

// ---- ActivityEntry ----------------------------------------------------------------------

QString ActivityEntry::icon() const
{
    if (kind == ActivityKind::transfer)
        return QStringLiteral("velto-transfers");
    if (kind == ActivityKind::transferFailed || kind == ActivityKind::error)
        return QStringLiteral("velto-warning");
    if (kind == ActivityKind::undo)
        return QStringLiteral("velto-undo-circle");
    if (kind == ActivityKind::remote)
        return QStringLiteral("network-server");
    if (kind == ActivityKind::mail)
        return QStringLiteral("velto-envelope");
    // The remaining kinds are told apart by words in the title, and the first match wins: "Moved 3
    // items to Trash" holds both "trash" and "move" and gets the delete symbol because trash is
    // asked first.
    const QString lower = title.toLower();
    if (lower.contains(QLatin1String("trash")))
        return QStringLiteral("edit-delete");
    if (lower.contains(QLatin1String("rename")))
        return QStringLiteral("velto-rename");
    if (lower.contains(QLatin1String("folder")))
        return QStringLiteral("folder-new");
    if (lower.contains(QLatin1String("tag")))
        return QStringLiteral("velto-tag");
    if (lower.contains(QLatin1String("compress")) || lower.contains(QLatin1String("extract")))
        return QStringLiteral("package-x-generic");
    if (lower.contains(QLatin1String("move")))
        return QStringLiteral("velto-move");
    return QStringLiteral("edit-copy");
}

// Writes one line without its newline; record() and rewrite() add that. decode() needs all seven
// keys with these types, so the two must change together.
QByteArray ActivityEntry::encode() const
{
    QByteArray out;
    out.reserve(160 + title.size() + detail.size() + paths.size() * 48);
    out += "{\"id\":";
    appendJsonString(out, id.toString(QUuid::WithoutBraces).toUpper());
    out += ",\"date\":";
    appendJsonString(out, isoDate(date));
    out += ",\"kind\":";
    appendJsonString(out, kind);
    out += ",\"title\":";
    appendJsonString(out, title);
    out += ",\"detail\":";
    appendJsonString(out, detail);
    out += ",\"paths\":[";
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (i > 0)
            out += ',';
        appendJsonString(out, paths.at(i));
    }
    out += "],\"undoable\":";
    out += undoable ? "true" : "false";
    out += '}';
    return out;
}

std::optional<ActivityEntry> ActivityEntry::decode(const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue id = object.value(QLatin1String("id"));
    const QJsonValue date = object.value(QLatin1String("date"));
    const QJsonValue kind = object.value(QLatin1String("kind"));
    const QJsonValue title = object.value(QLatin1String("title"));
    const QJsonValue detail = object.value(QLatin1String("detail"));
    const QJsonValue paths = object.value(QLatin1String("paths"));
    const QJsonValue undoable = object.value(QLatin1String("undoable"));
    // A missing key yields an undefined value, which fails its type test just as a wrong type
    // does. Extra keys are ignored.
    if (!id.isString() || !date.isString() || !kind.isString() || !title.isString()
        || !detail.isString() || !paths.isArray() || !undoable.isBool())
        return std::nullopt;

    ActivityEntry entry;
    const std::optional<QUuid> uuid = parseUuid(id.toString());
    const std::optional<QDateTime> when = parseIsoDate(date.toString());
    if (!uuid || !when)
        return std::nullopt;
    entry.id = *uuid;
    entry.date = *when;
    entry.kind = kind.toString();
    entry.title = title.toString();
    entry.detail = detail.toString();
    const QJsonArray array = paths.toArray();
    entry.paths.reserve(array.size());
    for (const QJsonValue &path : array) {
        if (!path.isString())
            return std::nullopt;
        entry.paths.append(path.toString());
    }
    entry.undoable = undoable.toBool();
    return entry;
}

size_t qHash(const ActivityEntry &entry, size_t seed)
{
    return qHashMulti(seed, entry.id, entry.date, entry.kind, entry.title, entry.detail, entry.paths,
                      entry.undoable);
}

// ---- ActivityLog ------------------------------------------------------------------------

// The file's side of the log. Only the worker touches it, one task at a time.
struct ActivityLog::Store
{
    QString file;
    // The file exists but could not be read: its history is unknown, so it is never replaced.
    bool unreadable = false;
    // A refused file is told once in the trace, not once per entry.
    bool toldRefusal = false;

    void tell(const QString &problem)
    {
        if (toldRefusal)
            return;
        toldRefusal = true;
        debugTrace(QStringLiteral("activity log: %1 The history is kept in memory.").arg(problem));
    }

    bool append(const QByteArray &line)
    {
        if (file.isEmpty())
            return false;
        Paths::ensurePrivateFolder(QFileInfo(file).absolutePath());

        // O_APPEND and no O_TRUNC: a file we cannot open is left as it is, never replaced.
        // Read access only serves the check of the last byte below.
        QString problem;
        int code = 0;
        Descriptor fd = openLocked(file, O_RDWR | O_APPEND | O_CREAT, LOCK_EX, problem, code);
        // A file that may be written but not read is still appended to; the last byte then can't
        // be read and its check is left out.
        if (!fd.isOpen() && code == EACCES)
            fd = openLocked(file, O_WRONLY | O_APPEND | O_CREAT, LOCK_EX, problem, code);
        if (!fd.isOpen()) {
            tell(problem);
            return false;
        }
        makeOwnFilePrivate(fd.get());

        // A line cut short earlier (a full disk, a crash) must not swallow this one.
        QByteArray bytes = line;
        const off_t size = ::lseek(fd.get(), 0, SEEK_END);
        if (size > 0) {
            // `last` starts as a newline so that a failed read adds nothing. If the file ends in a
            // half line, the new entry gets a newline in front: the half stays a line of its own,
            // which readHistory() skips, and the entry stays readable.
            char last = '\n';
            if (::pread(fd.get(), &last, 1, size - 1) == 1 && last != '\n')
                bytes.prepend('\n');
        }
        if (!writeAll(fd.get(), bytes)) {
            debugTrace(QStringLiteral("activity log: couldn't write %1: %2").arg(file, errnoText(errno)));
            return false;
        }
        return true;
    }

    bool rewrite(const QList<ActivityEntry> &newestFirst)
    {
        if (file.isEmpty() || unreadable)
            return false;
        const QString folder = QFileInfo(file).absolutePath();
        Paths::ensurePrivateFolder(folder);

        // Hold the lock on the old file until the new one has replaced it, so another process
        // appends either before the rewrite (and is dropped with the old lines) or after it.
        QString problem;
        int code = 0;
        // O_CREAT gives the lock a file to sit on when there is none yet. `current` stays open to
        // the end of the function; a process waiting for it then sees in openLocked() that the
        // inode changed, and opens the new file.
        const Descriptor current = openLocked(file, O_WRONLY | O_CREAT, LOCK_EX, problem, code);
        if (!current.isOpen()) {
            tell(problem);
            return false;
        }

        QByteArray contents;
        contents.reserve(newestFirst.size() * 256);
        for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it) {
            contents += it->encode();
            contents += '\n';
        }
        // The new file lies in the same folder because rename() works only within one file system.
        // mkostemp() writes the chosen name into `name`, so rename() and unlink() below use the
        // real one.
        QByteArray name = FileNames::toKernel(folder + QStringLiteral("/.activity.jsonl-XXXXXX"));
        Descriptor fd(::mkostemp(name.data(), O_CLOEXEC)); // mode 0600
        if (!fd.isOpen()) {
            debugTrace(QStringLiteral("activity log: couldn't create a file in %1: %2").arg(folder, errnoText(errno)));
            return false;
        }
        // fsync() comes before the rename: otherwise a crash could leave the name pointing at a
        // file whose data never reached the disk. errno is saved next because close() may change
        // it.
        const bool written = writeAll(fd.get(), contents) && ::fsync(fd.get()) == 0;
        const int writeError = errno;
        fd.close();
        if (!written || ::rename(name.constData(), FileNames::toKernel(file).constData()) != 0) {
            debugTrace(QStringLiteral("activity log: couldn't replace %1: %2")
                           .arg(file, errnoText(written ? errno : writeError)));
            ::unlink(name.constData());
            return false;
        }
        return true;
    }

    void remove()
    {
        if (file.isEmpty())
            return;
        // A file already gone counts as deleted. With it goes the history that couldn't be read,
        // so rewrite() may work again.
        if (::unlink(FileNames::toKernel(file).constData()) == 0 || errno == ENOENT)
            unreadable = false;
        else
            debugTrace(QStringLiteral("activity log: couldn't delete %1: %2").arg(file, errnoText(errno)));
    }
};

ActivityLog &ActivityLog::shared()
{
    // The lambda below runs once, on the first call. m_file belongs to the log and `file` to the
    // worker's Store, so the second is changed by queued work, ahead of the reads and writes
    // callers ask for later.
    static ActivityLog log;
    // Set apart so that a self test without a temporary folder keeps its history in memory
    // rather than falling back to the user's file.
    [[maybe_unused]] static const bool placed = [] {
        if (isSelfTestProcess()) {
            log.m_file = selfTestFile();
            log.queue([file = log.m_file](Store &store) { store.file = file; });
        }
        return true;
    }();
    return log;
}

// An empty `file` picks the default one; if that is empty too, the log lives in memory only. The
// Store is filled in directly here because no work has been queued yet.
ActivityLog::ActivityLog(const QString &file, QObject *parent)
    : QObject(parent)
    , m_file(file.isEmpty() ? defaultFile() : file)
    , m_store(std::make_shared<Store>())
    , m_worker(new QThreadPool)
{
    m_store->file = m_file;
    // One thread runs the work in the order queued, which is why Store needs no mutex and a read
    // sees the appends queued before it.
    m_worker->setMaxThreadCount(1);
    // The thread stays: a log is written in bursts, one line at a time.
    m_worker->setExpiryTimeout(-1);
    addWorkPool(m_worker);
}

ActivityLog::~ActivityLog()
{
    // Queued work shares ownership of the Store, so a stuck task can go on using it after the log
    // is gone.
    if (m_worker->waitForDone(5000))
        delete m_worker;
    // else: work stuck on a dead disk keeps its pool; waiting would hang quitting.
}

QString ActivityLog::defaultFile()
{
    if (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).isEmpty())
        return QString();
    return Paths::dataFolder() + QStringLiteral("/activity.jsonl");
}

// `work` runs later on the worker, perhaps after the log's end: it must capture copies, not
// `this`, and reach the file only through the Store it is handed.
void ActivityLog::queue(std::function<void(Store &)> work)
{
    // No future per write: whenWritten() runs behind every write queued before it on the one
    // thread, and the destructor waits for the pool.
    m_worker->start([store = m_store, work = std::move(work)] { work(*store); });
}

// The future tells only that earlier work has run, not that it succeeded; failed writes show up in
// the trace.
QFuture<void> ActivityLog::whenWritten()
{
    return QtConcurrent::run(m_worker, [] {});
}

void ActivityLog::record(const QString &kind, const QString &title, const QString &detail,
                         const QStringList &paths, bool undoable)
{
    // Queues the read of the stored history before this entry's append. The other way round, the
    // read would find the new line in the file and the entry would be listed twice.
    load();

    ActivityEntry entry;
    entry.id = QUuid::createUuid();
    entry.date = QDateTime::currentDateTimeUtc();
    entry.kind = kind;
    entry.title = title;
    entry.detail = detail;
    entry.paths = paths.mid(0, maxPaths);
    entry.undoable = undoable;

    m_entries.prepend(entry);
    Q_EMIT entriesInserted(0, 1);
    Q_EMIT entriesChanged();

    QByteArray line = entry.encode() + '\n';
    queue([line = std::move(line), title](Store &store) {
        if (!store.append(line))
            debugTrace(QStringLiteral("activity log: “%1” is kept in memory only").arg(title));
    });

    // Before the stored history has arrived the list is not the whole history.
    if (m_historyRead && m_entries.size() > maxInMemory)
        compact();
}

void ActivityLog::load()
{
    if (m_loaded)
        return;
    // Set before the read ends, so further calls queue no second read; m_historyRead is the flag
    // that says the history has arrived.
    m_loaded = true;
    Q_EMIT loadedChanged();
    if (m_file.isEmpty()) {
        m_historyRead = true;
        Q_EMIT historyRead();
        return;
    }
    // clear() raises m_generation. A read started at 0 whose result comes in at 1 is dropped, or
    // it would bring back entries just cleared.
    const int generation = m_generation;
    auto read = QtConcurrent::run(m_worker, [store = m_store] {
        ActivityHistory history = readHistory(store->file);
        if (history.unreadable) {
            // From here on rewrite() refuses, so the stored history isn't replaced by the shorter
            // one in memory.
            store->unreadable = true;
            store->tell(history.problem);
        }
        return history;
    });
    onFutureResult(this, read, [this, generation](const ActivityHistory &history) {
        if (generation != m_generation)
            return; // cleared meanwhile: the history is gone
        m_historyRead = true;
        if (!history.newestFirst.isEmpty()) {
            // Entries recorded while the read ran are newer and stay in front. With 2 of them and
            // 100 read, the signal is entriesInserted(2, 100).
            const int first = int(m_entries.size());
            m_entries.append(history.newestFirst);
            Q_EMIT entriesInserted(first, int(history.newestFirst.size()));
            Q_EMIT entriesChanged();
        }
        Q_EMIT historyRead();
        if (m_entries.size() > maxInMemory)
            compact();
    });
}

ActivityHistory ActivityLog::readHistory(const QString &file)
{
    ActivityHistory history;
    if (file.isEmpty())
        return history;
    QString problem;
    int code = 0;
    // A shared lock lets several readers in together and keeps append() and rewrite() in other
    // processes out while the size and the contents are read.
    const Descriptor fd = openLocked(file, O_RDONLY, LOCK_SH, problem, code);
    if (!fd.isOpen()) {
        // An open that fails without a problem text counts as an empty history, not as an
        // unreadable one.
        if (!problem.isEmpty()) {
            history.unreadable = true;
            history.problem = problem;
        }
        return history;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        history.unreadable = true;
        history.problem = QStringLiteral("couldn't read %1: %2.").arg(file, errnoText(errno));
        return history;
    }

    // Oldest first on disk: read backwards in chunks and decode only the newest lines.
    constexpr qint64 chunkBytes = 1024 * 1024;
    QList<ActivityEntry> &newest = history.newestFirst;
    auto take = [&](const QByteArray &line) {
        if (line.isEmpty())
            return;
        if (std::optional<ActivityEntry> entry = ActivityEntry::decode(line))
            newest.append(std::move(*entry));
        else
            debugTrace(QStringLiteral("activity log: skipped a line that is not an entry"));
    };
    QByteArray partial;     // the end of a line whose start lies further back
    bool overlong = false;  // the line being gathered passed maxLineBytes: it is skipped
    qint64 position = st.st_size;
    qint64 scanned = 0;
    QByteArray chunk;
    // Three things end the walk: the start of the file, enough entries, or maxReadBytes scanned.
    // The limit is checked between chunks, and a line left half gathered by it is not decoded.
    while (position > 0 && newest.size() < keptOnLoad && scanned < maxReadBytes) {
        const qint64 length = qMin(chunkBytes, position);
        position -= length;
        scanned += length;
        chunk.resize(length);
        qint64 got = 0;
        while (got < length) {
            const ssize_t n = ::pread(fd.get(), chunk.data() + got, size_t(length - got), off_t(position + got));
            if (n < 0 && errno == EINTR)
                continue;
            // Zero means the file is shorter than its size said: what was decoded so far is
            // returned as it is. An error returns it as well, but marks the history unreadable.
            if (n <= 0) {
                if (n < 0) {
                    history.unreadable = true;
                    history.problem = QStringLiteral("couldn't read %1: %2.").arg(file, errnoText(errno));
                }
                return history;
            }
            got += n;
        }
        qsizetype end = chunk.size();
        // Walks the newlines from back to front. For "A\nB\n" the first one found is the last byte
        // and yields an empty line, which take() ignores; then "B" is taken; then no newline is
        // left and "A" waits in `partial`, to be taken after the loop as the file's first line.
        while (newest.size() < keptOnLoad) {
            // lastIndexOf() counts a negative start from the end, so an `end` of 0 needs its own
            // -1, or the chunk would be searched again.
            const qsizetype newline = end > 0 ? chunk.lastIndexOf('\n', end - 1) : -1;
            const qsizetype start = newline + 1;
            // A line may span chunks, so each piece goes in front of the later ones. Past
            // maxLineBytes the gathered text is thrown away and further pieces are skipped until
            // the newline before the line is met, which keeps `partial` bounded.
            if (!overlong) {
                partial.prepend(chunk.constData() + start, end - start);
                if (partial.size() > maxLineBytes) {
                    overlong = true;
                    partial.clear();
                }
            }
            if (newline < 0)
                break;
            if (!overlong)
                take(partial);
            partial.clear();
            overlong = false;
            end = newline;
        }
    }
    // The first line of the file, when the read got that far.
    if (position == 0 && !overlong && newest.size() < keptOnLoad)
        take(partial);
    return history;
}

// Raising the generation drops the result of a read still under way. The deletion is queued, so
// appends queued earlier reach the file first and go with it, and later ones start a new file.
void ActivityLog::clear()
{
    ++m_generation;
    m_historyRead = true;
    if (!m_entries.isEmpty()) {
        const int count = int(m_entries.size());
        m_entries.clear();
        Q_EMIT entriesRemoved(0, count);
        Q_EMIT entriesChanged();
    }
    queue([](Store &store) { store.remove(); });
}

// Callers must have m_historyRead set: the file is rewritten from m_entries, so stored lines not
// yet in the list would be lost.
void ActivityLog::compact()
{
    if (m_entries.size() > keptOnLoad) {
        const int removed = int(m_entries.size()) - keptOnLoad;
        // Cuts the oldest entries, which are at the end. Were keptOnLoad 1000 and the list 1200
        // long, the signal would be entriesRemoved(1000, 200).
        m_entries.resize(keptOnLoad);
        Q_EMIT entriesRemoved(keptOnLoad, removed);
        Q_EMIT entriesChanged();
    }
    // The task holds its own copy of the list, so later changes to m_entries don't reach it. An
    // entry recorded after this is appended behind the rewritten lines; one whose append was
    // queued before goes with the old file but is in the copy.
    queue([entries = m_entries, file = m_file](Store &store) {
        if (!store.rewrite(entries))
            debugTrace(QStringLiteral("activity log: couldn't rewrite %1; it keeps its older lines").arg(file));
    });
}
