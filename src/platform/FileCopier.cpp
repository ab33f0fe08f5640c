#include "platform/FileCopier.h"

#include "platform/Descriptor.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/FolderTrail.h"
#include "platform/Paths.h"

#include <QByteArrayList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace FileCopier {
namespace {

QString shownName(const QByteArray &name)
{
    return FileNames::shown(FileNames::fromKernel(name));
}

QString reasonFor(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

SystemError failure(int code, const QByteArray &name, const char *verb)
{
    return FileSystem::errorFor(code, FileNames::fromKernel(name), QString::fromLatin1(verb));
}

// A target that cannot hold this (FAT, exFAT, some shares) rather than a failing disk.
bool isRefusal(int code)
{
    return code == EPERM || code == ENOTSUP || code == EOPNOTSUPP || code == EINVAL;
}

struct Run
{
    const CopyOptions &options;
    QString topName;                          // the item being copied, for sentences
    std::vector<struct stat> *read = nullptr; // moveItem: every original as the copy read it
    qint64 done = 0;
    // The folder entry being copied and the names of that folder copied before it, so that
    // a clash can name both items; none for the top item.
    const std::vector<QByteArray> *siblings = nullptr;
    size_t siblingsBefore = 0;
    // With `options.placed`: the path below `to` of the item being copied ("" for the top).
    QByteArray path;

    bool cancelled() const { return options.isCancelled && options.isCancelled(); }
    void record(const struct stat &status)
    {
        if (read)
            read->push_back(status);
    }
    void advance(qint64 bytes)
    {
        done += bytes;
        if (options.progress)
            options.progress(done);
    }
    // Tells `options.placed` that the item `name` in `folderFd` (with AT_EMPTY_PATH: the
    // open item itself) is complete at `path`.
    void placed(int folderFd, const char *name, int flags, const QByteArray &at) const
    {
        if (!options.placed)
            return;
        struct statx facts;
        if (::statx(folderFd, name, flags | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &facts) == 0)
            options.placed(at, facts);
    }
    void trace(const QString &line) const
    {
        if (options.trace)
            options.trace(line);
    }

    // Making `name` in `folderFd` failed with `code`. Inside the tree a clash is never
    // EEXIST, which callers read as "something is at the place itself" and choose again.
    SystemError createFailed(int code, int folderFd, const QByteArray &name) const
    {
        const QString text = FileNames::fromKernel(name);
        if (code == EEXIST && siblings) {
            const QByteArray partner = clashPartner(folderFd, name);
            if (partner.isEmpty())
                return {namesMeet, FileSystem::errorFor(code, text, QStringLiteral("created")).message};
            return {namesMeet, QStringLiteral("%1 couldn't be copied: “%2” and “%3” inside it would be one item on that disk.")
                                   .arg(FileNames::shown(topName), shownName(partner), shownName(name))};
        }
        return FileSystem::errorForNewName(code, text, folderFd, text, QStringLiteral("created"));
    }

    // The name copied earlier into the same folder that `name` met on the target: the same
    // object there, else the same name but for letter case (FUSE disks give one file
    // another inode number under each spelling).
    QByteArray clashPartner(int folderFd, const QByteArray &name) const
    {
        struct stat met;
        const bool known = ::fstatat(folderFd, name.constData(), &met, AT_SYMLINK_NOFOLLOW) == 0;
        for (size_t i = 0; known && i < siblingsBefore; ++i) {
            struct stat st;
            const QByteArray &other = (*siblings)[i];
            if (::fstatat(folderFd, other.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == met.st_dev
                && st.st_ino == met.st_ino)
                return other;
        }
        const QString text = FileNames::fromKernel(name);
        for (size_t i = 0; i < siblingsBefore; ++i) {
            if (FileNames::fromKernel((*siblings)[i]).compare(text, Qt::CaseInsensitive) == 0)
                return (*siblings)[i];
        }
        return {};
    }
};

// Copies the user.* attributes from one open descriptor to another. Other namespaces
// (security.*, trusted.*, system.*) belong to the system and are left alone.
void copyUserAttributes(Run &run, int from, int to, const QByteArray &name)
{
    ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size <= 0)
        return;
    QByteArray names(size, Qt::Uninitialized);
    size = ::flistxattr(from, names.data(), size_t(names.size()));
    if (size <= 0)
        return;
    QByteArrayList dropped;
    int reason = 0;
    for (const QByteArray &attribute : names.left(size).split('\0')) {
        if (!attribute.startsWith("user."))
            continue;
        const ssize_t length = ::fgetxattr(from, attribute.constData(), nullptr, 0);
        if (length < 0)
            continue;
        QByteArray value(length, Qt::Uninitialized);
        const ssize_t got = ::fgetxattr(from, attribute.constData(), value.data(), size_t(value.size()));
        if (got < 0)
            continue;
        if (::fsetxattr(to, attribute.constData(), value.constData(), size_t(got), 0) != 0) {
            reason = errno;
            dropped.append(attribute);
        }
    }
    if (!dropped.isEmpty())
        run.trace(QStringLiteral("copy left off %1 of “%2”: %3")
                      .arg(QString::fromLatin1(dropped.join(", ")), shownName(name), reasonFor(reason)));
}

// Gives `fd` the mode and times of `st`; what the target refuses is left off.
SystemError keepModeAndTimes(Run &run, int fd, const struct stat &st, const QByteArray &name)
{
    const mode_t mode = st.st_mode & 07777;
    if (::fchmod(fd, mode) != 0) {
        const int code = errno;
        if (!isRefusal(code))
            return failure(code, name, "copied");
        // Set-id and sticky bits are what most disks refuse; the permissions may still hold.
        const bool plain = (mode & 07000) && ::fchmod(fd, mode & 0777) == 0;
        run.trace(QStringLiteral("copy left off the %1 of “%2”: %3")
                      .arg(plain ? QStringLiteral("set-id and sticky bits") : QStringLiteral("mode"), shownName(name),
                           reasonFor(code)));
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(fd, times) != 0) {
        const int code = errno;
        if (!isRefusal(code))
            return failure(code, name, "copied");
        run.trace(QStringLiteral("copy left off the times of “%1”: %2").arg(shownName(name), reasonFor(code)));
    }
    return {};
}

SystemError copyContents(Run &run, int in, int out, const QByteArray &name)
{
    bool kernelCopy = true;
    std::unique_ptr<char[]> buffer;
    constexpr size_t bufferSize = 1 << 20;
    for (;;) {
        if (run.cancelled())
            return failure(ECANCELED, name, "copied");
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
                return failure(errno, name, "copied");
            kernelCopy = false;
            buffer.reset(new char[bufferSize]);
        }
        const ssize_t n = ::read(in, buffer.get(), bufferSize);
        if (n == 0)
            return {};
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failure(errno, name, "read");
        }
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::write(out, buffer.get() + written, size_t(n - written));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return failure(w < 0 ? errno : EIO, name, "copied");
            written += w;
        }
        run.advance(n);
    }
}

// The item `name` in `from` is no longer the one examined a moment ago.
SystemError changedMeanwhile(const QByteArray &name)
{
    return {ESTALE, QStringLiteral("%1 changed while it was being copied.").arg(shownName(name))};
}

SystemError copyFile(Run &run, int fromFolder, int toFolder, const QByteArray &name, const QByteArray &newName,
                     const struct stat &st)
{
    if (run.options.fileStarted)
        run.options.fileStarted(FileNames::fromKernel(name));
    const Descriptor in(::openat(fromFolder, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (in.get() < 0)
        return failure(errno, name, "read");
    struct stat opened;
    // The item could have been swapped for a FIFO or device since it was examined.
    if (::fstat(in.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != st.st_ino
        || opened.st_dev != st.st_dev)
        return changedMeanwhile(name);
    ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) & ~O_NONBLOCK);
    Descriptor out(::openat(toFolder, newName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0)
        return run.createFailed(errno, toFolder, newName);
    SystemError error = copyContents(run, in.get(), out.get(), name);
    if (!error.failed()) {
        copyUserAttributes(run, in.get(), out.get(), name);
        error = keepModeAndTimes(run, out.get(), opened, name);
        if (!error.failed())
            run.placed(out.get(), "", AT_EMPTY_PATH, run.path);
    }
    if (!out.close() && !error.failed())
        error = failure(errno, name, "written");
    if (error.failed())
        ::unlinkat(toFolder, newName.constData(), 0);
    else
        run.record(opened);
    return error;
}

SystemError copyLink(Run &run, int fromFolder, int toFolder, const QByteArray &name, const QByteArray &newName,
                     const struct stat &st)
{
    QByteArray target(st.st_size > 0 ? st.st_size + 1 : 4096, Qt::Uninitialized);
    ssize_t n;
    while ((n = ::readlinkat(fromFolder, name.constData(), target.data(), size_t(target.size()))) >= target.size())
        target.resize(target.size() * 2);
    if (n < 0)
        return errno == EINVAL ? changedMeanwhile(name) : failure(errno, name, "read");
    target.truncate(n);
    if (::symlinkat(target.constData(), toFolder, newName.constData()) != 0)
        return run.createFailed(errno, toFolder, newName);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::utimensat(toFolder, newName.constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        run.trace(QStringLiteral("copy left off the times of the link “%1”: %2").arg(shownName(name), reasonFor(errno)));
    run.placed(toFolder, newName.constData(), 0, run.path);
    run.record(st);
    return {};
}

SystemError copyOther(const QByteArray &name)
{
    return {EINVAL, QStringLiteral("%1 is a FIFO, socket or device and can't be copied.").arg(shownName(name))};
}

// One folder being copied: its entries, the next to copy, and its own facts for last.
struct Frame
{
    std::vector<QByteArray> names;
    size_t next = 0;
    struct stat status;
    QByteArray path; // below the top, with CopyOptions::placed only
};

// Copies the folder `name` in `fromFolder` as `newName` in `toFolder`, depth first by
// descriptors. `made` tells whether `newName` was made: on failure the caller removes it.
SystemError copyFolder(Run &run, int fromFolder, int toFolder, const QByteArray &name, const QByteArray &newName,
                       const struct stat &st, bool &made)
{
    // Private until complete: nobody sees a half-copied folder with its final mode.
    if (::mkdirat(toFolder, newName.constData(), 0700) != 0)
        return run.createFailed(errno, toFolder, newName);
    made = true;
    FolderTrail source;
    FolderTrail target;
    source.start(::fcntl(fromFolder, F_DUPFD_CLOEXEC, 0));
    target.start(::fcntl(toFolder, F_DUPFD_CLOEXEC, 0));
    std::vector<Frame> frames;
    // Enters the folder `entry` on both sides (just made on the target) and lists it.
    auto enter = [&](const QByteArray &entry, const QByteArray &made, const struct stat &status) -> SystemError {
        if (const int code = source.enter(entry, status.st_dev, status.st_ino))
            return code == ESTALE || code == ELOOP || code == ENOTDIR ? changedMeanwhile(entry) : failure(code, entry, "read");
        if (const int code = target.enter(made))
            return failure(code, made, "copied");
        Frame frame;
        frame.status = status;
        frame.path = run.path;
        if (const int code = FileSystem::readNames(source.current(), frame.names))
            return failure(code, entry, "read");
        frames.push_back(std::move(frame));
        return {};
    };
    if (SystemError error = enter(name, newName, st); error.failed())
        return error;
    while (!frames.empty()) {
        if (run.cancelled())
            return failure(ECANCELED, name, "copied");
        int code = 0;
        const int from = source.current(&code);
        if (from < 0)
            return code == ESTALE ? changedMeanwhile(name) : failure(code, name, "read");
        const int to = target.current(&code);
        if (to < 0)
            return failure(code, newName, "copied");
        Frame &frame = frames.back();
        if (frame.next == frame.names.size()) {
            copyUserAttributes(run, from, to, name);
            // Mode and times last: adding the children changed the folder's own.
            if (SystemError error = keepModeAndTimes(run, to, frame.status, name); error.failed())
                return error;
            run.placed(to, "", AT_EMPTY_PATH, frame.path);
            run.record(frame.status);
            frames.pop_back();
            source.leave();
            target.leave();
            continue;
        }
        const size_t index = frame.next++;
        const QByteArray entry = frame.names[index];
        run.siblings = &frame.names;
        run.siblingsBefore = index;
        if (run.options.placed)
            run.path = frame.path.isEmpty() ? entry : QByteArray(frame.path + '/' + entry);
        struct stat status;
        if (::fstatat(from, entry.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return failure(errno, entry, "copied");
        SystemError error;
        if (S_ISDIR(status.st_mode)) {
            if (::mkdirat(to, entry.constData(), 0700) != 0)
                return run.createFailed(errno, to, entry);
            error = enter(entry, entry, status); // invalidates `frame`
        } else if (S_ISREG(status.st_mode)) {
            error = copyFile(run, from, to, entry, entry, status);
        } else if (S_ISLNK(status.st_mode)) {
            error = copyLink(run, from, to, entry, entry, status);
        } else {
            error = copyOther(entry);
        }
        if (error.failed())
            return error;
    }
    return {};
}

// Both ends of a copy: the folders holding `from` and `to`, and the two names. O_PATH: a
// folder one may enter and write but not list (a drop box) still takes a copy.
struct Ends
{
    Ends(const QString &from, const QString &to)
        : fromFolder(::open(FileNames::toKernel(parentFolder(from)).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC))
        , fromError(fromFolder.get() < 0 ? errno : 0)
        , toFolder(::open(FileNames::toKernel(parentFolder(to)).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC))
        , toError(toFolder.get() < 0 ? errno : 0)
        , fromName(FileNames::toKernel(itemName(from)))
        , toName(FileNames::toKernel(itemName(to)))
    {
    }
    Descriptor fromFolder;
    int fromError;
    Descriptor toFolder;
    int toError;
    QByteArray fromName;
    QByteArray toName;
};

SystemError copyBetween(Run &run, const QString &from, const QString &to, const Ends &ends)
{
    if (ends.fromError)
        return FileSystem::errorFor(ends.fromError, from, QStringLiteral("copied"));
    if (ends.toError)
        return FileSystem::errorFor(ends.toError, to, QStringLiteral("created"));
    struct stat st;
    if (::fstatat(ends.fromFolder.get(), ends.fromName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return FileSystem::errorFor(errno, from, QStringLiteral("copied"));
    run.topName = itemName(from);
    const int fromFolder = ends.fromFolder.get();
    const int toFolder = ends.toFolder.get();
    if (S_ISLNK(st.st_mode))
        return copyLink(run, fromFolder, toFolder, ends.fromName, ends.toName, st);
    if (S_ISREG(st.st_mode))
        return copyFile(run, fromFolder, toFolder, ends.fromName, ends.toName, st);
    if (!S_ISDIR(st.st_mode))
        return copyOther(ends.fromName);
    bool made = false;
    SystemError error = copyFolder(run, fromFolder, toFolder, ends.fromName, ends.toName, st, made);
    if (error.failed() && made)
        FileSystem::removeBelow(toFolder, ends.toName);
    return error;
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
// changed after it was read, a file open for writing or opened for writing while it was
// being removed, anything that appeared meanwhile (its folder is then not empty) and
// anything on another volume mounted inside stay where they are.
SystemError removeCopied(const QString &from, const Ends &ends, const std::vector<struct stat> &read)
{
    if (read.empty())
        return {};
    const dev_t device = read.back().st_dev; // the item itself comes last
    std::map<std::pair<dev_t, ino_t>, const struct stat *> byIdentity;
    for (const struct stat &status : read)
        byIdentity.emplace(std::pair(status.st_dev, status.st_ino), &status);
    auto keep = [&](const struct stat &now) {
        const auto found = byIdentity.find({now.st_dev, now.st_ino});
        return found == byIdentity.end() || found->second->st_dev != device || !sameAsCopied(now, *found->second);
    };
    const FileSystem::Removal removal = FileSystem::removeBelow(ends.fromFolder.get(), ends.fromName, keep);
    if (removal.code != 0) {
        const SystemError why = failure(removal.code, removal.name, "removed");
        return {removal.code, QStringLiteral("%1 was copied to its new place, but the original couldn't be removed: %2")
                                  .arg(FileNames::shown(itemName(from)), why.message)};
    }
    if (removal.kept)
        return {ENOTEMPTY, QStringLiteral("%1 was copied to its new place, but part of the original changed meanwhile, "
                                          "was open for writing or lies on another disk, so it was kept.")
                               .arg(FileNames::shown(itemName(from)))};
    return {};
}

} // namespace

SystemError copyItem(const QString &from, const QString &to, const CopyOptions &options)
{
    Run run{options, {}};
    const Ends ends(from, to);
    return copyBetween(run, from, to, ends);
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
        return FileSystem::errorForNewName(code, from, to, QStringLiteral("moved"));
    // The top folder of a mounted disk (or of a bound folder) can never leave its place:
    // copying it across and then removing what was copied would only empty it.
    if (FileSystem::isMountTop(from))
        return {EBUSY, QStringLiteral("%1 is a mounted disk and can't be moved.").arg(FileNames::shown(itemName(from)))};
    // Another volume: copy, then remove only what was copied and is still as it was read.
    std::vector<struct stat> read;
    Run run{options, {}};
    run.read = &read;
    const Ends ends(from, to);
    if (SystemError error = copyBetween(run, from, to, ends); error.failed())
        return error;
    if (copiedWhole)
        *copiedWhole = true;
    return removeCopied(from, ends, read);
}

} // namespace FileCopier
