#include "platform/FileSystem.h"

#include "platform/FileCopier.h"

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

QString nameOf(const QString &path)
{
    if (path == QLatin1String("/"))
        return path;
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

SystemError errorFor(int code, const QString &path, const QString &verb)
{
    QString reason = QString::fromLocal8Bit(std::strerror(code));
    return {code, QStringLiteral("%1 couldn't be %2: %3.").arg(nameOf(path), verb, reason)};
}

int renameNoReplace(const QString &from, const QString &to)
{
    if (::renameat2(AT_FDCWD, encoded(from).constData(), AT_FDCWD, encoded(to).constData(), RENAME_NOREPLACE) == 0)
        return 0;
    return errno;
}

SystemError moveItem(const QString &from, const QString &to)
{
    return moveItem(from, to, CopyOptions());
}

static bool sameAsCopied(const struct stat &now, const struct stat &read)
{
    if (now.st_dev != read.st_dev || now.st_ino != read.st_ino || (now.st_mode & S_IFMT) != (read.st_mode & S_IFMT))
        return false;
    if (S_ISDIR(now.st_mode))
        return true; // a folder's own changes show as items added or removed inside it
    if (now.st_size != read.st_size || now.st_mtim.tv_sec != read.st_mtim.tv_sec
        || now.st_mtim.tv_nsec != read.st_mtim.tv_nsec)
        return false;
    // The change time also catches new modes and attributes, but removing another name of
    // a hard-linked file changes it too.
    return read.st_nlink > 1
        || (now.st_ctim.tv_sec == read.st_ctim.tv_sec && now.st_ctim.tv_nsec == read.st_ctim.tv_nsec);
}

static bool isMountTop(const QString &path)
{
    struct statx item;
    if (::statx(AT_FDCWD, encoded(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &item) != 0
        || !S_ISDIR(item.stx_mode))
        return false;
    if (item.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        return item.stx_attributes & STATX_ATTR_MOUNT_ROOT;
    // Older kernels: another device than the folder above.
    struct stat self, parent;
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString parentPath = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    return ::lstat(encoded(path).constData(), &self) == 0 && ::stat(encoded(parentPath).constData(), &parent) == 0
        && parent.st_dev != self.st_dev;
}

// Removes the originals of a finished copy, contents before their folder. An item that
// changed after it was read, anything that appeared meanwhile (its folder is then not
// empty) and anything on another volume mounted inside stay where they are.
static SystemError removeCopied(const QString &from, const std::vector<CopiedSource> &copied)
{
    if (copied.empty())
        return {};
    const dev_t device = copied.back().status.st_dev; // the item itself comes last
    // Folders mounted or bound inside belong to another place: nothing in them goes.
    QStringList mountTops;
    for (const CopiedSource &item : copied) {
        if (S_ISDIR(item.status.st_mode) && &item != &copied.back() && isMountTop(item.path))
            mountTops.append(item.path + QLatin1Char('/'));
    }
    auto inMountTop = [&](const QString &path) {
        const QString withSlash = path + QLatin1Char('/');
        return std::any_of(mountTops.cbegin(), mountTops.cend(),
                           [&](const QString &top) { return withSlash.startsWith(top); });
    };
    SystemError failure;
    bool kept = false;
    for (const CopiedSource &item : copied) {
        if (!mountTops.isEmpty() && inMountTop(item.path)) {
            kept = true;
            continue;
        }
        const QByteArray name = encoded(item.path);
        struct stat now;
        if (::lstat(name.constData(), &now) != 0) {
            if (errno != ENOENT && !failure.failed())
                failure = errorFor(errno, item.path, QStringLiteral("removed"));
            continue;
        }
        if (item.status.st_dev != device || !sameAsCopied(now, item.status)) {
            kept = true;
            continue;
        }
        if ((S_ISDIR(now.st_mode) ? ::rmdir(name.constData()) : ::unlink(name.constData())) == 0)
            continue;
        if (errno == ENOTEMPTY || errno == EEXIST)
            kept = true;
        else if (!failure.failed())
            failure = errorFor(errno, item.path, QStringLiteral("removed"));
    }
    if (failure.failed())
        return {failure.code, QStringLiteral("%1 was copied to its new place, but the original couldn't be removed: %2")
                                  .arg(nameOf(from), failure.message)};
    if (kept)
        return {ENOTEMPTY, QStringLiteral("%1 was copied to its new place, but part of the original changed meanwhile "
                                          "or lies on another disk, so it was kept.")
                               .arg(nameOf(from))};
    return {};
}

SystemError moveItem(const QString &from, const QString &to, const CopyOptions &options, bool *copiedWhole)
{
    if (copiedWhole)
        *copiedWhole = false;
    const int code = renameNoReplace(from, to);
    if (code == 0)
        return {};
    if (code != EXDEV)
        return errorFor(code, from, QStringLiteral("moved"));
    // The top folder of a mounted disk (or of a bound folder) can never leave its place:
    // copying it across and then removing what was copied would only empty it.
    if (isMountTop(from))
        return {EBUSY, QStringLiteral("%1 is a mounted disk and can't be moved.").arg(nameOf(from))};
    // Another volume: copy, then remove only what was copied and is still as it was read.
    std::vector<CopiedSource> copied;
    CopyOptions recording = options;
    recording.copied = &copied;
    if (SystemError error = FileCopier::copyItem(from, to, recording); error.failed())
        return error;
    if (copiedWhole)
        *copiedWhole = true;
    return removeCopied(from, copied);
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
        const int slash = current.lastIndexOf(QLatin1Char('/'));
        const QString parent = slash <= 0 ? QStringLiteral("/") : current.left(slash);
        if (::stat(encoded(parent).constData(), &st) != 0 || st.st_dev != device)
            break;
        current = parent;
    }
    return current;
}

} // namespace FileSystem
