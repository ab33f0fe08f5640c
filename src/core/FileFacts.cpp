#include "core/FileFacts.h"

#include "platform/ExtendedAttributes.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "platform/Tags.h"

#include <QHash>
#include <QMimeDatabase>
#include <QMimeType>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct KindFacts
{
    QString kind;
    QString contentType;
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
    if (!type.isValid() || type.isDefault())
        return {QStringLiteral("Document"), QStringLiteral("application/octet-stream")};
    const QString comment = type.comment();
    return {comment.isEmpty() ? QStringLiteral("Document") : capitalised(comment), type.name()};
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

// Per thread, so listing workers never wait on each other; bounded because names without
// an extension are keyed by the whole name.
const KindFacts &kindForFileName(const QString &name)
{
    thread_local QHash<QString, KindFacts> cache;
    const QString key = mimeKey(name);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    if (cache.size() > 8192)
        cache.clear();
    static const QMimeDatabase database;
    const QString probe = key.startsWith(QLatin1Char('.')) && key != name ? QLatin1Char('x') + key : name;
    return *cache.insert(key, factsForMime(database.mimeTypeForFile(probe, QMimeDatabase::MatchExtension)));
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

// Builds the item from one statx answer (`ok` false: nothing could be read).
FileItem itemFromStat(const QString &path, const QString &name, bool ok, const struct statx &st, bool listedHidden)
{
    FileItem item;
    item.path = path;
    item.name = name;
    item.isHidden = name.startsWith(QLatin1Char('.')) || listedHidden;
    if (!ok) {
        item.isHidden = name.startsWith(QLatin1Char('.'));
        item.size = 0;
        item.kind = QStringLiteral("Document");
        item.tags = Tags::read(path);
        return item;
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
    item.kind = item.isDirectory && facts->contentType == QLatin1String("inode/directory") ? QStringLiteral("Folder")
                                                                                           : facts->kind;
    item.contentType = facts->contentType;
    item.tags = Tags::read(path);
    return item;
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
    return kindForFileName(name).contentType;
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
    return itemFromStat(path, name, ok, st, listedHidden);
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
    const QString path = m_prefix + name;
    struct statx st = {};
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;
    const bool ok = m_fd >= 0 ? ::statx(m_fd, encodedName.constData(), flags, statxMask, &st) == 0
                              : ::statx(AT_FDCWD, FileNames::toKernel(path).constData(), flags, statxMask, &st) == 0;
    const bool listedHidden = !m_hiddenNames.isEmpty() && m_hiddenNames.contains(name);
    return itemFromStat(path, name, ok, st, listedHidden);
}
