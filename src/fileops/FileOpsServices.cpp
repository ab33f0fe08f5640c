// The file-system services FileOps shares with other subsystems: who an object is, the
// fingerprint of what Velto made, and a folder to put things in. Any thread; blocking.
#include "fileops/FileOps.h"

#include "platform/FileSystem.h"
#include "platform/Paths.h"

#include <QFile>

#include <vector>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct StatxResult
{
    bool ok = false;
    struct statx sx;
};

StatxResult statxNoFollow(const QString &path)
{
    StatxResult result;
    result.ok = ::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW,
                        STATX_BASIC_STATS | STATX_BTIME, &result.sx)
        == 0;
    return result;
}

FileIdentity identityOf(const struct statx &sx)
{
    FileIdentity identity;
    identity.device = (quint64(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    identity.inode = sx.stx_ino;
    if (sx.stx_mask & STATX_BTIME)
        identity.created = double(sx.stx_btime.tv_sec) + double(sx.stx_btime.tv_nsec) / 1e9;
    return identity;
}

std::optional<TreeManifest::Item> manifestItem(const QByteArray &path)
{
    StatxResult st;
    st.ok = ::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st.sx) == 0;
    if (!st.ok)
        return std::nullopt;
    TreeManifest::Item item;
    item.isDirectory = S_ISDIR(st.sx.stx_mode);
    item.identity = identityOf(st.sx);
    if (!item.isDirectory) {
        item.size = qint64(st.sx.stx_size);
        item.modified = double(st.sx.stx_mtime.tv_sec) + double(st.sx.stx_mtime.tv_nsec) / 1e9;
    }
    return item;
}

// Adds everything below `folder`: hidden items included, links recorded as themselves and
// never descended into, unreadable folders skipped. Names stay bytes on the way down, so
// an item whose name is not valid UTF-8 is still seen.
void addBelow(TreeManifest &manifest, const QByteArray &folder, const QString &keyPrefix)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    const QByteArray base = folder.endsWith('/') ? folder : folder + '/';
    for (const QByteArray &name : names) {
        const QByteArray path = base + name;
        const std::optional<TreeManifest::Item> item = manifestItem(path);
        if (!item)
            continue; // vanished meanwhile
        const QString key = keyPrefix + QFile::decodeName(name);
        manifest.items.insert(key, *item);
        if (item->isDirectory)
            addBelow(manifest, path, key + QLatin1Char('/'));
    }
}

} // namespace

std::optional<FileIdentity> FileOps::fileIdentity(const QString &path)
{
    const StatxResult st = statxNoFollow(path);
    if (!st.ok)
        return std::nullopt;
    return identityOf(st.sx);
}

TreeManifest FileOps::treeManifest(const QString &path)
{
    TreeManifest manifest;
    const QString root = standardizedPath(path);
    const std::optional<TreeManifest::Item> rootItem = manifestItem(QFile::encodeName(root));
    if (!rootItem)
        return manifest;
    manifest.items.insert(QString(), *rootItem);
    if (!rootItem->isDirectory)
        return manifest;
    addBelow(manifest, QFile::encodeName(root), QString());
    return manifest;
}

std::optional<FileOpError> FileOps::ensureFolder(const QString &path)
{
    const QString clean = standardizedPath(path);
    struct stat st;
    if (::stat(QFile::encodeName(clean).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return std::nullopt;
        return FileOpError{itemName(clean) + QStringLiteral(" is a file, not a folder"), ENOTDIR};
    }
    if (clean != QLatin1String("/")) {
        if (std::optional<FileOpError> error = ensureFolder(parentFolder(clean)))
            return error;
    }
    if (::mkdir(QFile::encodeName(clean).constData(), 0777) == 0)
        return std::nullopt;
    const int code = errno;
    if (code == EEXIST && ::stat(QFile::encodeName(clean).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return std::nullopt; // made by someone else meanwhile
    const SystemError error = FileSystem::errorFor(code, clean, QStringLiteral("created"));
    return FileOpError{error.message, error.code};
}

bool isCaseOnlyRename(const QString &a, const QString &b)
{
    if (parentFolder(a) != parentFolder(b))
        return false;
    if (itemName(a).compare(itemName(b), Qt::CaseInsensitive) != 0)
        return false;
    const std::optional<FileIdentity> first = FileOps::fileIdentity(a);
    const std::optional<FileIdentity> second = FileOps::fileIdentity(b);
    return first && second && first->device == second->device && first->inode == second->inode;
}
