#include "platform/OwnFiles.h"

#include "platform/Descriptor.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString reason(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

OwnFileRead readOwnFile(const QString &path, qint64 maxBytes)
{
    const QString name = itemName(path);
    Descriptor fd(::open(FileNames::toKernel(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        const int code = errno;
        if (code == ENOENT)
            return {};
        if (code == ELOOP)
            return {std::nullopt, QStringLiteral("%1 is a symbolic link; it was not read.").arg(name)};
        return {std::nullopt, QStringLiteral("%1 couldn't be read: %2.").arg(name, reason(code))};
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return {std::nullopt, QStringLiteral("%1 couldn't be read: %2.").arg(name, reason(errno))};
    if (!S_ISREG(st.st_mode))
        return {std::nullopt, QStringLiteral("%1 is not a regular file; it was not read.").arg(name)};
    if (st.st_uid != ::geteuid())
        return {std::nullopt, QStringLiteral("%1 belongs to another user; it was not read.").arg(name)};
    if (st.st_size > maxBytes)
        return {std::nullopt, QStringLiteral("%1 is larger than %2 bytes; it was not read.").arg(name).arg(maxBytes)};

    // The size may change while we read: read until the end, but never past the bound.
    QByteArray contents;
    contents.reserve(qsizetype(st.st_size));
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {std::nullopt, QStringLiteral("%1 couldn't be read: %2.").arg(name, reason(errno))};
        if (n == 0)
            break;
        if (contents.size() + n > maxBytes)
            return {std::nullopt, QStringLiteral("%1 is larger than %2 bytes; it was not read.").arg(name).arg(maxBytes)};
        contents.append(buffer, n);
    }
    return {contents, {}};
}

SystemError replaceOwnFile(const QString &path, const QByteArray &contents, const QString &temporaryName)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    const QString temporary = folder + QLatin1Char('/') + temporaryName;
    const QByteArray temporaryBytes = FileNames::toKernel(temporary);

    Descriptor fd(::open(temporaryBytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return FileSystem::errorFor(errno, path, QStringLiteral("saved"));
    // The mode passed to open() is what the umask leaves of it; set it outright, before the
    // file gets its final name.
    bool written = ::fchmod(fd.get(), 0600) == 0 && writeAll(fd.get(), contents) && ::fsync(fd.get()) == 0;
    int code = errno;
    if (!fd.close() && written) {
        written = false;
        code = errno;
    }
    if (written && ::rename(temporaryBytes.constData(), FileNames::toKernel(path).constData()) != 0) {
        written = false;
        code = errno;
    }
    if (!written) {
        ::unlink(temporaryBytes.constData());
        return FileSystem::errorFor(code ? code : EIO, path, QStringLiteral("saved"));
    }
    // The rename lives in the folder: without this a crash can bring the old file back.
    Descriptor dir(::open(FileNames::toKernel(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return {};
}
