#include "fileops/ActivityLog.h"

#include "core/DebugTrace.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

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

// ---- File access ------------------------------------------------------------------------

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// An open descriptor holding an advisory lock; closing releases both.
class LockedFile
{
public:
    LockedFile() = default;
    LockedFile(const LockedFile &) = delete;
    LockedFile &operator=(const LockedFile &) = delete;
    ~LockedFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
    int error = 0;
};

// Opens `path` and takes the lock `operation` (LOCK_SH or LOCK_EX) on it. Another Velto
// may replace the file while we wait (compaction renames a new file into place), so the
// lock counts only when the descriptor still names the file at `path`. Waits at most about
// two seconds for another process, so a stuck peer cannot freeze the main thread.
void openLocked(LockedFile &file, const QString &path, int flags, int operation)
{
    const QByteArray name = FileNames::toKernel(path);
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = ::open(name.constData(), flags | O_CLOEXEC, 0600);
        if (fd < 0) {
            file.error = errno;
            return;
        }
        bool locked = false;
        for (int wait = 0; wait < 200; ++wait) {
            if (::flock(fd, operation | LOCK_NB) == 0) {
                locked = true;
                break;
            }
            if (errno != EWOULDBLOCK && errno != EINTR)
                break;
            QThread::msleep(10);
        }
        if (!locked) {
            file.error = errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
            ::close(fd);
            return;
        }
        struct stat opened {};
        struct stat current {};
        if (::fstat(fd, &opened) == 0 && ::stat(name.constData(), &current) == 0
            && opened.st_dev == current.st_dev && opened.st_ino == current.st_ino) {
            file.fd = fd;
            return;
        }
        ::close(fd);
    }
    file.error = EAGAIN;
}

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

// The history names private files: nobody but the owner reads it, whatever made it before.
void makePrivate(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) == 0 && (info.st_mode & 077) != 0)
        ::fchmod(fd, 0600);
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
        return QStringLiteral("arrow.up.arrow.down.circle");
    if (kind == ActivityKind::transferFailed || kind == ActivityKind::error)
        return QStringLiteral("exclamationmark.triangle");
    if (kind == ActivityKind::undo)
        return QStringLiteral("arrow.uturn.backward.circle");
    if (kind == ActivityKind::remote)
        return QStringLiteral("server.rack");
    if (kind == ActivityKind::mail)
        return QStringLiteral("envelope");
    const QString lower = title.toLower();
    if (lower.contains(QLatin1String("trash")))
        return QStringLiteral("trash");
    if (lower.contains(QLatin1String("rename")))
        return QStringLiteral("pencil");
    if (lower.contains(QLatin1String("folder")))
        return QStringLiteral("folder.badge.plus");
    if (lower.contains(QLatin1String("tag")))
        return QStringLiteral("tag");
    if (lower.contains(QLatin1String("compress")) || lower.contains(QLatin1String("extract")))
        return QStringLiteral("doc.zipper");
    if (lower.contains(QLatin1String("move")))
        return QStringLiteral("arrow.right.doc.on.clipboard");
    return QStringLiteral("doc.on.doc");
}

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

ActivityLog &ActivityLog::shared()
{
    static ActivityLog log;
    // Set apart so that a self test without a temporary folder keeps its history in memory
    // rather than falling back to the user's file.
    [[maybe_unused]] static const bool placed = [] {
        if (isSelfTestProcess())
            log.m_file = selfTestFile();
        return true;
    }();
    return log;
}

ActivityLog::ActivityLog(const QString &file, QObject *parent)
    : QObject(parent)
    , m_file(file.isEmpty() ? defaultFile() : file)
{
}

QString ActivityLog::defaultFile()
{
    if (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).isEmpty())
        return QString();
    return Paths::dataFolder() + QStringLiteral("/activity.jsonl");
}

void ActivityLog::record(const QString &kind, const QString &title, const QString &detail,
                         const QStringList &paths, bool undoable)
{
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
    Q_EMIT entriesChanged();

    if (!appendLine(entry.encode() + '\n'))
        debugTrace(QStringLiteral("activity log: “%1” is kept in memory only").arg(entry.title));

    if (m_entries.size() > maxInMemory)
        compact();
}

bool ActivityLog::appendLine(const QByteArray &line)
{
    if (m_file.isEmpty())
        return false;
    Paths::ensurePrivateFolder(QFileInfo(m_file).absolutePath());

    // O_APPEND and no O_TRUNC: a file we cannot open is left as it is, never replaced.
    // Read access only serves the check of the last byte below.
    LockedFile file;
    openLocked(file, m_file, O_RDWR | O_APPEND | O_CREAT, LOCK_EX);
    if (file.fd < 0 && file.error == EACCES) {
        file.error = 0;
        openLocked(file, m_file, O_WRONLY | O_APPEND | O_CREAT, LOCK_EX);
    }
    if (file.fd < 0) {
        debugTrace(QStringLiteral("activity log: couldn't open %1: %2").arg(m_file, errnoText(file.error)));
        return false;
    }
    makePrivate(file.fd);

    // A line cut short earlier (a full disk, a crash) must not swallow this one.
    QByteArray bytes = line;
    const off_t size = ::lseek(file.fd, 0, SEEK_END);
    if (size > 0) {
        char last = '\n';
        if (::pread(file.fd, &last, 1, size - 1) == 1 && last != '\n')
            bytes.prepend('\n');
    }
    if (!writeAll(file.fd, bytes)) {
        debugTrace(QStringLiteral("activity log: couldn't write %1: %2").arg(m_file, errnoText(errno)));
        return false;
    }
    return true;
}

void ActivityLog::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    Q_EMIT loadedChanged();
    if (m_file.isEmpty())
        return;

    LockedFile file;
    openLocked(file, m_file, O_RDONLY, LOCK_SH);
    if (file.fd < 0) {
        if (file.error != ENOENT) {
            m_unreadable = true;
            debugTrace(QStringLiteral("activity log: couldn't read %1: %2").arg(m_file, errnoText(file.error)));
        }
        return;
    }
    QByteArray contents;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            m_unreadable = true;
            debugTrace(QStringLiteral("activity log: couldn't read %1: %2").arg(m_file, errnoText(errno)));
            return;
        }
        if (n == 0)
            break;
        contents.append(buffer, n);
    }

    // Oldest first on disk; walk from the end so only the newest lines are decoded.
    QList<ActivityEntry> newestFirst;
    qsizetype end = contents.size();
    while (end > 0 && newestFirst.size() < keptOnLoad) {
        const qsizetype newline = contents.lastIndexOf('\n', end - 1);
        const qsizetype start = newline + 1;
        if (end > start) {
            const QByteArray line = contents.mid(start, end - start);
            if (std::optional<ActivityEntry> entry = ActivityEntry::decode(line))
                newestFirst.append(std::move(*entry));
            else
                debugTrace(QStringLiteral("activity log: skipped a line that is not an entry"));
        }
        end = newline < 0 ? 0 : newline;
    }
    if (newestFirst.isEmpty())
        return;
    m_entries = std::move(newestFirst);
    Q_EMIT entriesChanged();
}

void ActivityLog::clear()
{
    if (!m_entries.isEmpty()) {
        m_entries.clear();
        Q_EMIT entriesChanged();
    }
    if (m_file.isEmpty())
        return;
    if (::unlink(FileNames::toKernel(m_file).constData()) == 0 || errno == ENOENT)
        m_unreadable = false;
    else
        debugTrace(QStringLiteral("activity log: couldn't delete %1: %2").arg(m_file, errnoText(errno)));
}

void ActivityLog::compact()
{
    if (m_entries.size() > keptOnLoad) {
        m_entries.resize(keptOnLoad);
        Q_EMIT entriesChanged();
    }
    QByteArray contents;
    contents.reserve(m_entries.size() * 256);
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) {
        contents += it->encode();
        contents += '\n';
    }
    if (!rewrite(contents))
        debugTrace(QStringLiteral("activity log: couldn't rewrite %1; it keeps its older lines").arg(m_file));
}

bool ActivityLog::rewrite(const QByteArray &contents)
{
    if (m_file.isEmpty() || m_unreadable)
        return false;
    const QString folder = QFileInfo(m_file).absolutePath();
    Paths::ensurePrivateFolder(folder);

    // Hold the lock on the old file until the new one has replaced it, so another process
    // appends either before the rewrite (and is dropped with the old lines) or after it.
    LockedFile current;
    openLocked(current, m_file, O_WRONLY | O_CREAT, LOCK_EX);
    if (current.fd < 0) {
        debugTrace(QStringLiteral("activity log: couldn't lock %1: %2").arg(m_file, errnoText(current.error)));
        return false;
    }

    QByteArray name = FileNames::toKernel(folder + QStringLiteral("/.activity.jsonl-XXXXXX"));
    const int fd = ::mkostemp(name.data(), O_CLOEXEC); // mode 0600
    if (fd < 0) {
        debugTrace(QStringLiteral("activity log: couldn't create a file in %1: %2").arg(folder, errnoText(errno)));
        return false;
    }
    const bool written = writeAll(fd, contents) && ::fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    if (!written || ::rename(name.constData(), FileNames::toKernel(m_file).constData()) != 0) {
        debugTrace(QStringLiteral("activity log: couldn't replace %1: %2")
                       .arg(m_file, errnoText(written ? errno : writeError)));
        ::unlink(name.constData());
        return false;
    }
    return true;
}
