#include "core/FileFacts.h"

#include "platform/ExtendedAttributes.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "platform/Tags.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <QMimeDatabase>
#include <QMimeType>

#include <cerrno>
#include <shared_mutex>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct KindFacts
{
    QString kind;
    QString contentType;
    const FileItem::KindRecord *record = nullptr; // the pair as items share it
};

QString capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

// The freedesktop comments are lower case ("plain text document"); shown beside "Folder"
// in a Kind column they read better with a capital.
KindFacts factsForMime(const QMimeType &type)
{
    KindFacts facts{QStringLiteral("Document"), QStringLiteral("application/octet-stream")};
    if (type.isValid() && !type.isDefault()) {
        const QString comment = type.comment();
        facts = {comment.isEmpty() ? facts.kind : capitalised(comment), type.name()};
    }
    facts.record = FileItem::kindRecord(facts.kind, facts.contentType);
    return facts;
}

// The part of the name the MIME guess depends on: the extension, with the piece before it
// when that is a short word ("tar.gz", "user.js"); the whole name when there is no
// extension ("Makefile", ".bashrc"). Keys keep their case: a few globs are case-sensitive.
QString mimeKey(const QString &name)
{
    const qsizetype last = name.lastIndexOf(QLatin1Char('.'));
    if (last <= 0 || last == name.size() - 1)
        return name;
    const qsizetype before = name.lastIndexOf(QLatin1Char('.'), last - 1);
    if (before > 0) {
        const qsizetype length = last - before - 1;
        bool word = length >= 1 && length <= 4;
        for (qsizetype i = before + 1; word && i < last; ++i) {
            const QChar c = name.at(i);
            word = c.isLetter() && c.unicode() < 128;
        }
        if (word)
            return name.mid(before);
    }
    return name.mid(last);
}

// The globs of the shared MIME database that could match a name without a dot: literal
// names ("Makefile"), prefixes ("README*") and other wildcards ("*~"); "*.ext" never can.
// Read from the same folders QMimeDatabase reads. Names none of them can match get no type
// by name, so one guess serves them all.
class DotlessNames
{
public:
    DotlessNames()
    {
        const QStringList files = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("mime/globs2"));
        for (const QString &path : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return; // unknown globs: every name goes to QMimeDatabase
            while (!file.atEnd()) {
                QByteArray line = file.readLine().trimmed();
                if (line.isEmpty() || line.startsWith('#'))
                    continue;
                const qsizetype first = line.indexOf(':');
                const qsizetype second = first < 0 ? -1 : line.indexOf(':', first + 1);
                if (second < 0)
                    continue;
                QByteArray pattern = line.mid(second + 1);
                if (pattern.endsWith(":cs"))
                    pattern.chop(3);
                const bool wild = pattern.contains('*') || pattern.contains('?') || pattern.contains('[');
                if (!wild) {
                    m_literals.insert(pattern.toLower());
                } else if (!(pattern.startsWith("*.") && !pattern.mid(1).contains('*') && !pattern.contains('?')
                             && !pattern.contains('['))) {
                    m_wildcards.push_back(pattern);
                }
            }
        }
        m_usable = !files.isEmpty();
    }

    // True only when no glob can match `name` (ASCII, no dot); case is ignored everywhere,
    // so a doubt always goes to QMimeDatabase.
    bool unmatched(const QString &name) const
    {
        if (!m_usable || name.isEmpty())
            return false;
        QByteArray lower;
        lower.reserve(name.size());
        for (const QChar c : name) {
            if (c.unicode() >= 0x80 || c == QLatin1Char('.') || c.unicode() == 0)
                return false;
            lower.append(char(c.toLower().unicode()));
        }
        if (m_literals.contains(lower))
            return false;
        for (const QByteArray &pattern : m_wildcards) {
            if (fnmatch(pattern.constData(), lower.constData(), FNM_CASEFOLD) == 0)
                return false;
        }
        return true;
    }

private:
    bool m_usable = false;
    QSet<QByteArray> m_literals;
    std::vector<QByteArray> m_wildcards;
};

// A guess by the name, kept per thread first, so listing workers never wait on each other;
// then in one table for the process, because a guess is costly (Qt compiles its wildcard
// globs on every call, and reads the type's description from its XML) and names without an
// extension, keyed whole, would otherwise be guessed once per thread. Both bounded because
// such names are keyed by the whole name. One pair of tables for each kind of Value.
template <typename Value, Value (*make)(const QMimeType &)>
const Value &guessByName(const QString &name)
{
    thread_local QHash<QString, Value> cache;
    static const DotlessNames dotless;
    QString key = mimeKey(name);
    if (key.size() == name.size() && dotless.unmatched(name))
        key = QStringLiteral("/"); // no name holds a slash
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    if (cache.size() > 8192)
        cache.clear();
    static std::shared_mutex sharedMutex;
    static QHash<QString, Value> shared;
    {
        std::shared_lock lock(sharedMutex);
        const auto found = shared.constFind(key);
        if (found != shared.constEnd())
            return *cache.insert(key, *found);
    }
    static const QMimeDatabase database;
    const QString probe = key.startsWith(QLatin1Char('.')) && key != name ? QLatin1Char('x') + key : name;
    const Value value = make(database.mimeTypeForFile(probe, QMimeDatabase::MatchExtension));
    {
        std::unique_lock lock(sharedMutex);
        if (shared.size() > 65536)
            shared.clear();
        shared.insert(key, value);
    }
    return *cache.insert(key, value);
}

const KindFacts &kindForFileName(const QString &name)
{
    return guessByName<KindFacts, factsForMime>(name);
}

// The type's name alone, as factsForMime gives it, without reading its description.
QString contentTypeForMime(const QMimeType &type)
{
    return type.isValid() && !type.isDefault() ? type.name() : QStringLiteral("application/octet-stream");
}

const KindFacts &kindForSpecial(const QString &mimeName)
{
    thread_local QHash<QString, KindFacts> cache;
    auto it = cache.constFind(mimeName);
    if (it != cache.constEnd())
        return *it;
    static const QMimeDatabase database;
    KindFacts facts = factsForMime(database.mimeTypeForName(mimeName));
    facts.contentType = mimeName;
    if (mimeName == QLatin1String("inode/directory"))
        facts.kind = QStringLiteral("Folder");
    facts.record = FileItem::kindRecord(facts.kind, facts.contentType);
    return *cache.insert(mimeName, facts);
}

QDateTime dateOf(const statx_timestamp &t)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000, Qt::UTC);
}

QString folderOf(const QString &path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'), end - 1);
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QSet<QString> readHiddenList(int dirFd, const QString &folder)
{
    QSet<QString> names;
    // O_NONBLOCK: a FIFO in its place would otherwise keep open() waiting for a writer.
    constexpr int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    const int fd = dirFd >= 0 ? ::openat(dirFd, ".hidden", flags)
                              : ::open(FileNames::toKernel(folder + QStringLiteral("/.hidden")).constData(), flags);
    if (fd < 0)
        return names;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return names;
    }
    // A ".hidden" list is a few lines; anything past 1 MB is not one.
    QByteArray content;
    char buffer[16384];
    ssize_t n;
    while (content.size() < (1 << 20) && (n = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, n);
    ::close(fd);
    for (const QByteArray &line : content.split('\n')) {
        const QString name = FileNames::fromKernel(line.endsWith('\r') ? line.chopped(1) : line);
        if (!name.isEmpty())
            names.insert(name);
    }
    return names;
}

// Fills in the item, whose path is set, from one statx answer (`ok` false: nothing could be
// read).
void fillFromStat(FileItem &item, bool ok, const struct statx &st, bool listedHidden)
{
    const QString &name = item.name;
    item.isHidden = name.startsWith(QLatin1Char('.')) || listedHidden;
    if (!ok) {
        item.isHidden = name.startsWith(QLatin1Char('.'));
        item.size = 0;
        item.setKind(QStringLiteral("Document"));
        item.tags = Tags::read(item.path());
        return;
    }
    const mode_t type = st.stx_mode & S_IFMT;
    item.isDirectory = (st.stx_mask & STATX_TYPE) && type == S_IFDIR;
    item.isSymlink = (st.stx_mask & STATX_TYPE) && type == S_IFLNK;
    item.isPackage = item.isDirectory && isPackageName(name);
    if (!item.isDirectory || item.isPackage) {
        if (st.stx_mask & STATX_SIZE)
            item.size = qint64(st.stx_size);
        else if (st.stx_mask & STATX_BLOCKS)
            item.size = qint64(st.stx_blocks) * 512;
        else
            item.size = 0;
    }
    if (st.stx_mask & STATX_MTIME)
        item.modified = dateOf(st.stx_mtime);
    if (st.stx_mask & STATX_BTIME)
        item.created = dateOf(st.stx_btime);

    const KindFacts *facts = nullptr;
    if (item.isDirectory) {
        facts = &kindForSpecial(QStringLiteral("inode/directory"));
        if (item.isPackage) {
            const KindFacts &byName = kindForFileName(name);
            if (byName.contentType != QLatin1String("application/octet-stream"))
                facts = &byName;
        }
    } else if (type == S_IFREG || !(st.stx_mask & STATX_TYPE)) {
        facts = &kindForFileName(name);
    } else if (type == S_IFLNK) {
        facts = &kindForSpecial(QStringLiteral("inode/symlink"));
    } else if (type == S_IFIFO) {
        facts = &kindForSpecial(QStringLiteral("inode/fifo"));
    } else if (type == S_IFSOCK) {
        facts = &kindForSpecial(QStringLiteral("inode/socket"));
    } else if (type == S_IFCHR) {
        facts = &kindForSpecial(QStringLiteral("inode/chardevice"));
    } else {
        facts = &kindForSpecial(QStringLiteral("inode/blockdevice"));
    }
    item.setKindRecord(facts->record);
    item.tags = Tags::read(item.path());
}

constexpr unsigned statxMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_BLOCKS | STATX_MTIME | STATX_BTIME;

} // namespace

bool isPackageName(const QString &name)
{
    static const QStringList extensions = {
        QStringLiteral("app"),      QStringLiteral("bundle"),        QStringLiteral("framework"),
        QStringLiteral("plugin"),   QStringLiteral("kext"),          QStringLiteral("rtfd"),
        QStringLiteral("pkg"),      QStringLiteral("photoslibrary"), QStringLiteral("xcodeproj"),
        QStringLiteral("xcworkspace"),
    };
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return false;
    const QStringView extension = QStringView(name).mid(dot + 1);
    for (const QString &candidate : extensions) {
        if (extension.compare(candidate, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString mimeTypeNameForFileName(const QString &name)
{
    return guessByName<QString, contentTypeForMime>(name);
}

std::optional<QString> downloadSource(const QString &path)
{
    const std::optional<QByteArray> value = ExtendedAttributes::read(path, "user.xdg.origin.url");
    if (!value)
        return std::nullopt;
    const QString source = QString::fromUtf8(*value).trimmed();
    return source.isEmpty() ? std::nullopt : std::optional<QString>(source);
}

FileItem makeFileItem(const QString &path)
{
    const QString name = itemName(path);
    struct statx st = {};
    const bool ok = ::statx(AT_FDCWD, FileNames::toKernel(path).constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                            statxMask, &st) == 0;
    bool listedHidden = false;
    if (ok && !name.startsWith(QLatin1Char('.')) && name != QLatin1String("/"))
        listedHidden = readHiddenList(-1, folderOf(path)).contains(name);
    FileItem item;
    item.setPath(path);
    fillFromStat(item, ok, st, listedHidden);
    return item;
}

FolderFacts::FolderFacts(const QString &folderPath)
{
    qsizetype end = folderPath.size();
    while (end > 1 && folderPath.at(end - 1) == QLatin1Char('/'))
        --end;
    m_folder = folderPath.left(end);
    m_prefix = m_folder == QLatin1String("/") ? m_folder : m_folder + QLatin1Char('/');
    m_fd = ::open(FileNames::toKernel(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        m_error = errno;
    m_hiddenNames = readHiddenList(m_fd, m_folder);
}

FolderFacts::~FolderFacts()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FileItem FolderFacts::item(const QString &name) const
{
    return build(FileNames::toKernel(name), name);
}

FileItem FolderFacts::item(const QByteArray &encodedName) const
{
    return build(encodedName, FileNames::fromKernel(encodedName));
}

FileItem FolderFacts::build(const QByteArray &encodedName, const QString &name) const
{
    FileItem item;
    item.setPath(m_prefix, name);
    struct statx st = {};
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;
    const bool ok = m_fd >= 0 ? ::statx(m_fd, encodedName.constData(), flags, statxMask, &st) == 0
                              : ::statx(AT_FDCWD, FileNames::toKernel(item.path()).constData(), flags, statxMask, &st) == 0;
    const bool listedHidden = !m_hiddenNames.isEmpty() && m_hiddenNames.contains(name);
    fillFromStat(item, ok, st, listedHidden);
    return item;
}
