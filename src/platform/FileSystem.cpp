#include "platform/FileSystem.h"

#include "platform/Paths.h"

#include <QFile>
#include <QStringList>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileSystem {

static QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

SystemError errorFor(int code, const QString &path, const QString &verb)
{
    QString reason = QString::fromLocal8Bit(std::strerror(code));
    return {code, QStringLiteral("%1 couldn't be %2: %3.").arg(itemName(path), verb, reason)};
}

int renameNoReplace(const QString &from, const QString &to)
{
    if (::renameat2(AT_FDCWD, encoded(from).constData(), AT_FDCWD, encoded(to).constData(), RENAME_NOREPLACE) == 0)
        return 0;
    return errno;
}

bool isMountTop(const QString &path)
{
    struct statx item;
    if (::statx(AT_FDCWD, encoded(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &item) != 0
        || !S_ISDIR(item.stx_mode))
        return false;
    if (item.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        return item.stx_attributes & STATX_ATTR_MOUNT_ROOT;
    // Older kernels: another device than the folder above.
    struct stat self, parent;
    return ::lstat(encoded(path).constData(), &self) == 0
        && ::stat(encoded(parentFolder(path)).constData(), &parent) == 0 && parent.st_dev != self.st_dev;
}

SystemError makeFolder(const QString &path, mode_t mode)
{
    if (::mkdir(encoded(path).constData(), mode) == 0)
        return {};
    return errorFor(errno, path, QStringLiteral("created"));
}

SystemError createFile(const QString &path, const QByteArray &content, mode_t mode)
{
    const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return errorFor(errno, path, QStringLiteral("created"));
    qint64 written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + written, size_t(content.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(encoded(path).constData());
            return errorFor(code, path, QStringLiteral("written"));
        }
        written += n;
    }
    if (::close(fd) != 0)
        return errorFor(errno, path, QStringLiteral("written"));
    return {};
}

static int removeEntry(const char *path, const struct stat *, int type, struct FTW *)
{
    const int result = (type == FTW_DP) ? ::rmdir(path) : ::unlink(path);
    return result == 0 ? 0 : errno;
}

SystemError removeTree(const QString &path)
{
    struct stat st;
    const QByteArray name = encoded(path);
    if (::lstat(name.constData(), &st) != 0)
        return errno == ENOENT ? SystemError() : errorFor(errno, path, QStringLiteral("removed"));
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(name.constData()) != 0)
            return errorFor(errno, path, QStringLiteral("removed"));
        return {};
    }
    // FTW_PHYS: links are removed, never followed; FTW_DEPTH: contents before their folder.
    const int code = ::nftw(name.constData(), removeEntry, 32, FTW_PHYS | FTW_DEPTH | FTW_MOUNT);
    if (code != 0)
        return errorFor(code > 0 ? code : errno, path, QStringLiteral("removed"));
    return {};
}

QString volumeTop(const QString &path)
{
    struct stat st;
    QString current = path;
    if (::lstat(encoded(current).constData(), &st) != 0)
        return {};
    const dev_t device = st.st_dev;
    // A mount's top ends the walk even on the same device: a folder bound elsewhere is a
    // volume of its own, and renames never cross into the mount above it.
    while (current != QLatin1String("/") && !isMountTop(current)) {
        const QString parent = parentFolder(current);
        if (::stat(encoded(parent).constData(), &st) != 0 || st.st_dev != device)
            break;
        current = parent;
    }
    return current;
}

} // namespace FileSystem
