#include "platform/FileCopier.h"

#include "platform/FileSystem.h"
#include "platform/Paths.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace FileCopier {
namespace {

struct FdCloser
{
    int fd = -1;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct Run
{
    const CopyOptions &options;
    qint64 done = 0;

    bool cancelled() const { return options.isCancelled && options.isCancelled(); }
    void record(const QString &path, const struct stat &status)
    {
        if (options.copied)
            options.copied->push_back({path, status});
    }
    void advance(qint64 bytes)
    {
        done += bytes;
        if (options.progress)
            options.progress(done);
    }
};

SystemError failure(int code, const QString &path, const char *verb)
{
    return FileSystem::errorFor(code, path, QString::fromLatin1(verb));
}

// Copies the user.* attributes from one open descriptor to another. Other namespaces
// (security.*, trusted.*, system.*) belong to the system and are left alone; a target
// file system without user attributes is no failure of the copy.
void copyUserAttributes(int from, int to)
{
    ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size <= 0)
        return;
    QByteArray names(size, Qt::Uninitialized);
    size = ::flistxattr(from, names.data(), size_t(names.size()));
    if (size <= 0)
        return;
    for (const QByteArray &name : names.left(size).split('\0')) {
        if (!name.startsWith("user."))
            continue;
        const ssize_t length = ::fgetxattr(from, name.constData(), nullptr, 0);
        if (length < 0)
            continue;
        QByteArray value(length, Qt::Uninitialized);
        const ssize_t got = ::fgetxattr(from, name.constData(), value.data(), size_t(value.size()));
        if (got < 0)
            continue;
        if (::fsetxattr(to, name.constData(), value.constData(), size_t(got), 0) != 0 && errno == ENOTSUP)
            return;
    }
}

SystemError copyPath(Run &run, const QString &from, const QString &to);

SystemError copyContents(Run &run, int in, int out, const QString &from)
{
    bool kernelCopy = true;
    std::unique_ptr<char[]> buffer;
    constexpr size_t bufferSize = 1 << 20;
    for (;;) {
        if (run.cancelled())
            return failure(ECANCELED, from, "copied");
        if (kernelCopy) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(chunkSize), 0);
            if (n > 0) {
                run.advance(n);
                continue;
            }
            if (n == 0)
                return {};
            if (errno == EINTR)
                continue;
            // Not offered between these two file systems: plain reads and writes from here.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EPERM
                && errno != ETXTBSY)
                return failure(errno, from, "copied");
            kernelCopy = false;
            buffer.reset(new char[bufferSize]);
        }
        const ssize_t n = ::read(in, buffer.get(), bufferSize);
        if (n == 0)
            return {};
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failure(errno, from, "read");
        }
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::write(out, buffer.get() + written, size_t(n - written));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return failure(w < 0 ? errno : EIO, from, "copied");
            written += w;
        }
        run.advance(n);
    }
}

SystemError copyFile(Run &run, const QString &from, const QString &to, const struct stat &st)
{
    if (run.options.fileStarted)
        run.options.fileStarted(itemName(from));
    FdCloser in{::open(QFile::encodeName(from).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)};
    if (in.fd < 0)
        return failure(errno, from, "read");
    struct stat opened;
    // The item could have been swapped for a FIFO or device since the lstat.
    if (::fstat(in.fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != st.st_ino)
        return failure(EINVAL, from, "copied");
    ::fcntl(in.fd, F_SETFL, ::fcntl(in.fd, F_GETFL) & ~O_NONBLOCK);
    const QByteArray target = QFile::encodeName(to);
    FdCloser out{::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (out.fd < 0)
        return failure(errno, to, "created");
    SystemError error = copyContents(run, in.fd, out.fd, from);
    if (!error.failed()) {
        copyUserAttributes(in.fd, out.fd);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::fchmod(out.fd, st.st_mode & 07777) != 0 || ::futimens(out.fd, times) != 0)
            error = failure(errno, to, "copied");
    }
    if (::close(out.fd) != 0 && !error.failed())
        error = failure(errno, to, "written");
    out.fd = -1;
    if (error.failed())
        ::unlink(target.constData());
    else
        run.record(from, opened);
    return error;
}

SystemError copyLink(Run &run, const QString &from, const QString &to, const struct stat &st)
{
    const QByteArray source = QFile::encodeName(from);
    QByteArray destination(st.st_size > 0 ? st.st_size + 1 : 4096, Qt::Uninitialized);
    ssize_t n;
    while ((n = ::readlink(source.constData(), destination.data(), size_t(destination.size()))) >= destination.size())
        destination.resize(destination.size() * 2);
    if (n < 0)
        return failure(errno, from, "read");
    destination.truncate(n);
    const QByteArray target = QFile::encodeName(to);
    if (::symlink(destination.constData(), target.constData()) != 0)
        return failure(errno, to, "created");
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, target.constData(), times, AT_SYMLINK_NOFOLLOW);
    run.record(from, st);
    return {};
}

SystemError copyFolder(Run &run, const QString &from, const QString &to, const struct stat &st)
{
    const QByteArray target = QFile::encodeName(to);
    // Private until complete: nobody sees a half-copied folder with its final mode.
    if (::mkdir(target.constData(), 0700) != 0)
        return failure(errno, to, "created");
    auto fail = [&](SystemError error) {
        FileSystem::removeTree(to);
        return error;
    };
    FdCloser source{::open(QFile::encodeName(from).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (source.fd < 0)
        return fail(failure(errno, from, "read"));
    std::vector<QString> names;
    {
        const int listing = ::dup(source.fd);
        DIR *dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
        if (!dir) {
            const int code = errno;
            if (listing >= 0)
                ::close(listing);
            return fail(failure(code, from, "read"));
        }
        errno = 0;
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.push_back(QFile::decodeName(name));
        }
        const int code = errno;
        ::closedir(dir);
        if (code != 0)
            return fail(failure(code, from, "read"));
    }
    for (const QString &name : names) {
        if (run.cancelled())
            return fail(failure(ECANCELED, from, "copied"));
        SystemError error = copyPath(run, from + QLatin1Char('/') + name, to + QLatin1Char('/') + name);
        if (error.failed())
            return fail(error);
    }
    FdCloser made{::open(target.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (made.fd < 0)
        return fail(failure(errno, to, "copied"));
    copyUserAttributes(source.fd, made.fd);
    // Times last: adding the children changed the folder's own.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::fchmod(made.fd, st.st_mode & 07777) != 0 || ::futimens(made.fd, times) != 0)
        return fail(failure(errno, to, "copied"));
    run.record(from, st);
    return {};
}

SystemError copyPath(Run &run, const QString &from, const QString &to)
{
    struct stat st;
    if (::lstat(QFile::encodeName(from).constData(), &st) != 0)
        return failure(errno, from, "copied");
    if (S_ISLNK(st.st_mode))
        return copyLink(run, from, to, st);
    if (S_ISDIR(st.st_mode))
        return copyFolder(run, from, to, st);
    if (S_ISREG(st.st_mode))
        return copyFile(run, from, to, st);
    return {EINVAL, QStringLiteral("%1 is a FIFO, socket or device and can't be copied.").arg(itemName(from))};
}

bool sameAsCopied(const struct stat &now, const struct stat &read)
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

// Removes the originals of a finished copy, contents before their folder. An item that
// changed after it was read, anything that appeared meanwhile (its folder is then not
// empty) and anything on another volume mounted inside stay where they are.
SystemError removeCopied(const QString &from, const std::vector<CopiedSource> &copied)
{
    if (copied.empty())
        return {};
    const dev_t device = copied.back().status.st_dev; // the item itself comes last
    // Folders mounted or bound inside belong to another place: nothing in them goes.
    QStringList mountTops;
    for (const CopiedSource &item : copied) {
        if (S_ISDIR(item.status.st_mode) && &item != &copied.back() && FileSystem::isMountTop(item.path))
            mountTops.append(item.path);
    }
    auto inMountTop = [&](const QString &path) {
        return std::any_of(mountTops.cbegin(), mountTops.cend(),
                           [&](const QString &top) { return isPathInside(path, top); });
    };
    SystemError failure;
    bool kept = false;
    for (const CopiedSource &item : copied) {
        if (!mountTops.isEmpty() && inMountTop(item.path)) {
            kept = true;
            continue;
        }
        const QByteArray name = QFile::encodeName(item.path);
        struct stat now;
        if (::lstat(name.constData(), &now) != 0) {
            if (errno != ENOENT && !failure.failed())
                failure = FileSystem::errorFor(errno, item.path, QStringLiteral("removed"));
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
            failure = FileSystem::errorFor(errno, item.path, QStringLiteral("removed"));
    }
    if (failure.failed())
        return {failure.code, QStringLiteral("%1 was copied to its new place, but the original couldn't be removed: %2")
                                  .arg(itemName(from), failure.message)};
    if (kept)
        return {ENOTEMPTY, QStringLiteral("%1 was copied to its new place, but part of the original changed meanwhile "
                                          "or lies on another disk, so it was kept.")
                               .arg(itemName(from))};
    return {};
}

} // namespace

SystemError copyItem(const QString &from, const QString &to, const CopyOptions &options)
{
    Run run{options};
    return copyPath(run, from, to);
}

SystemError moveItem(const QString &from, const QString &to)
{
    return moveItem(from, to, CopyOptions());
}

SystemError moveItem(const QString &from, const QString &to, const CopyOptions &options, bool *copiedWhole)
{
    if (copiedWhole)
        *copiedWhole = false;
    const int code = FileSystem::renameNoReplace(from, to);
    if (code == 0)
        return {};
    if (code != EXDEV)
        return FileSystem::errorFor(code, from, QStringLiteral("moved"));
    // The top folder of a mounted disk (or of a bound folder) can never leave its place:
    // copying it across and then removing what was copied would only empty it.
    if (FileSystem::isMountTop(from))
        return {EBUSY, QStringLiteral("%1 is a mounted disk and can't be moved.").arg(itemName(from))};
    // Another volume: copy, then remove only what was copied and is still as it was read.
    std::vector<CopiedSource> copied;
    CopyOptions recording = options;
    recording.copied = &copied;
    if (SystemError error = copyItem(from, to, recording); error.failed())
        return error;
    if (copiedWhole)
        *copiedWhole = true;
    return removeCopied(from, copied);
}

} // namespace FileCopier
