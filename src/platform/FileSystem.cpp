#include "platform/FileSystem.h"

#include "platform/FileCopier.h"

#include <QFile>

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
    const int code = renameNoReplace(from, to);
    if (code == 0)
        return {};
    if (code != EXDEV)
        return errorFor(code, from, QStringLiteral("moved"));
    // Another volume: copy, then remove the original only once the copy is whole.
    if (SystemError error = FileCopier::copyItem(from, to); error.failed())
        return error;
    if (SystemError error = removeTree(from); error.failed())
        return {error.code, QStringLiteral("%1 was copied to its new place, but the original couldn't be removed: %2")
                                .arg(nameOf(from), error.message)};
    return {};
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
    while (current != QLatin1String("/")) {
        const int slash = current.lastIndexOf(QLatin1Char('/'));
        const QString parent = slash <= 0 ? QStringLiteral("/") : current.left(slash);
        if (::stat(encoded(parent).constData(), &st) != 0 || st.st_dev != device)
            break;
        current = parent;
    }
    return current;
}

} // namespace FileSystem
