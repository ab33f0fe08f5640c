#include "platform/FileSystem.h"

#include "platform/Descriptor.h"
#include "platform/FileNames.h"
#include "platform/FileSystemKind.h"
#include "platform/FolderTrail.h"
#include "platform/Paths.h"

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace FileSystem {

static QByteArray encoded(const QString &path)
{
    return FileNames::toKernel(path);
}

SystemError errorFor(int code, const QString &path, const QString &verb)
{
    QString reason = QString::fromLocal8Bit(std::strerror(code));
    return {code, QStringLiteral("%1 couldn't be %2: %3.").arg(FileNames::shown(itemName(path)), verb, reason)};
}

std::optional<QChar> refusedCharacter(int folderFd, QStringView name)
{
    static const QString windowsRefuses = QStringLiteral("\"*:<>?\\|");
    const auto refused = std::find_if(name.begin(), name.end(), [](QChar c) {
        return c.unicode() < 0x20 || windowsRefuses.contains(c);
    });
    if (refused == name.end() || !takesOnlyWindowsNames(folderFd))
        return std::nullopt;
    return *refused;
}

std::optional<QChar> refusedCharacter(const QString &folder, QStringView name)
{
    const Descriptor fd(::open(encoded(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return fd.get() < 0 ? std::nullopt : refusedCharacter(fd.get(), name);
}

static SystemError refusedCharacterError(int code, const QString &item, QChar refused, const QString &verb)
{
    const QString character = refused.unicode() < 0x20 ? QStringLiteral("U+%1").arg(refused.unicode(), 4, 16, QLatin1Char('0'))
                                                       : QString(refused);
    return {code, QStringLiteral("%1 couldn't be %2: that disk doesn't take “%3” in names.")
                      .arg(FileNames::shown(itemName(item)), verb, character)};
}

SystemError errorForNewName(int code, const QString &item, const QString &newPath, const QString &verb)
{
    if (const std::optional<QChar> refused = refusedCharacter(parentFolder(newPath), itemName(newPath)))
        return refusedCharacterError(code, item, *refused, verb);
    return errorFor(code, item, verb);
}

SystemError errorForNewName(int code, const QString &item, int folderFd, const QString &newName, const QString &verb)
{
    if (const std::optional<QChar> refused = refusedCharacter(folderFd, newName))
        return refusedCharacterError(code, item, *refused, verb);
    return errorFor(code, item, verb);
}

int renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = encoded(from);
    const QByteArray target = encoded(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return errno;
    // EINVAL is also a folder moved into itself; the plain rename below says so again.
    struct stat st;
    if (::lstat(target.constData(), &st) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::renameat(AT_FDCWD, source.constData(), AT_FDCWD, target.constData()) == 0 ? 0 : errno;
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
    return errorForNewName(errno, path, path, QStringLiteral("created"));
}

SystemError createFile(const QString &path, const QByteArray &content, mode_t mode)
{
    const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return errorForNewName(errno, path, path, QStringLiteral("created"));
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

int readNames(int fd, std::vector<QByteArray> &names)
{
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return errno;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        for (long offset = 0; offset < n;) {
            const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer.data() + offset);
            offset += entry->d_reclen;
            const char *name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            names.emplace_back(name);
        }
    }
}

namespace {

// The kernel signals a lease holder with SIGIO when a writer comes. Nothing here waits for
// the signal (the lease's state is asked instead), and its default action ends the process.
void ignoreLeaseSignal()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (::sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            ::signal(SIGIO, SIG_IGN);
    });
}

QByteArray parkingName()
{
    return ".velto-removing-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
}

// Whether nobody has the leased file open for writing: asking for the read lease again fails
// once a writer has begun to open it, even before its open has reached the lease.
bool stillUnwritten(int fd)
{
    return ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
}

// The removals of removeBelow while `keep` guards them: what must not lose a write.
//
// Comparing a file's facts and then unlinking it leaves a gap in which a writer that opened
// it first writes into the removed file, and its write is lost. So a regular file is opened
// and given a read lease, which the kernel grants only while nobody has the file open for
// writing and breaks as soon as anyone opens it for writing or truncates it; its facts are
// compared under the lease; and it is renamed to a private name in its folder, so no later
// open finds it and exactly the file compared is removed. It is unlinked only after a grace
// time, during which a writer that had found its name just before the rename and was still
// inside its own open call has reached the lease; when one did, the file goes back under its
// name (Should that name have been taken meanwhile, it stays under the private one rather
// than replace anything). Folders are removed after the files they held, in order.
//
// Up to `capacity` files wait at once, each holding a descriptor; a folder's removal waits
// with them. Where leases are not offered (some network and FUSE file systems, files of
// another user) the facts alone decide.
class GuardedRemoval
{
public:
    static constexpr auto grace = std::chrono::milliseconds(2);
    static constexpr size_t capacity = 64;

    explicit GuardedRemoval(std::function<void(int code, const QByteArray &where)> note, bool &kept)
        : m_note(std::move(note))
        , m_kept(kept)
    {
    }
    ~GuardedRemoval() { flush(); }
    GuardedRemoval(const GuardedRemoval &) = delete;
    GuardedRemoval &operator=(const GuardedRemoval &) = delete;

    // The regular file `name` in `folderFd`, lstat'd a moment ago as `seen`.
    void removeFile(int folderFd, const QByteArray &name, const struct stat &seen,
                    const std::function<bool(const struct stat &)> &keep)
    {
        Descriptor fd(::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (!fd.isOpen()) {
            const int code = errno;
            if (code == EACCES || code == EPERM) // not readable now: the facts alone
                unlinkNow(folderFd, name);
            else if (code != ENOENT)
                m_kept = true; // a link or something else now, or another holds a lease on it
            return;
        }
        struct stat now;
        if (::fstat(fd.get(), &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != seen.st_dev
            || now.st_ino != seen.st_ino) {
            m_kept = true;
            return;
        }
        ignoreLeaseSignal();
        const bool leased = ::fcntl(fd.get(), F_SETLEASE, F_RDLCK) == 0;
        if (!leased && errno == EAGAIN) {
            m_kept = true; // open for writing somewhere: later writes would be lost
            return;
        }
        if (::fstat(fd.get(), &now) != 0 || keep(now) || (leased && !stillUnwritten(fd.get()))) {
            m_kept = true;
            return;
        }
        if (!leased) {
            unlinkNow(folderFd, name);
            return;
        }
        const QByteArray parked = parkingName();
        if (::renameat2(folderFd, name.constData(), folderFd, parked.constData(), RENAME_NOREPLACE) != 0) {
            const int code = errno;
            if (code == EINVAL && stillUnwritten(fd.get()))
                unlinkNow(folderFd, name); // the file system refuses the flag (FUSE on libfuse 2)
            else if (code == EINVAL)
                m_kept = true;
            else
                m_note(code, name);
            return;
        }
        struct stat moved;
        if (::fstatat(folderFd, parked.constData(), &moved, AT_SYMLINK_NOFOLLOW) != 0 || moved.st_ino != now.st_ino
            || moved.st_dev != now.st_dev) {
            putBack(folderFd, parked, name); // another item took the name in between
            return;
        }
        if (m_waiting.size() >= capacity)
            flush();
        m_waiting.push_back({duplicate(folderFd), name, parked, std::move(fd)});
        m_lastParked = std::chrono::steady_clock::now();
    }

    // The folder `name` in `parentFd`, once the files before it are gone.
    void removeFolder(int parentFd, const QByteArray &name)
    {
        if (m_waiting.empty()) {
            if (::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) != 0)
                m_note(errno, name);
            return;
        }
        if (m_waiting.size() >= capacity)
            flush();
        m_waiting.push_back({duplicate(parentFd), name, {}, Descriptor()});
    }

    void flush()
    {
        if (m_waiting.empty())
            return;
        const auto ready = m_lastParked + grace;
        if (std::chrono::steady_clock::now() < ready)
            std::this_thread::sleep_until(ready);
        for (Waiting &one : m_waiting) {
            if (one.parked.isEmpty()) {
                if (::unlinkat(one.folder.get(), one.name.constData(), AT_REMOVEDIR) != 0)
                    m_note(errno, one.name);
            } else if (stillUnwritten(one.file.get())) {
                if (::unlinkat(one.folder.get(), one.parked.constData(), 0) != 0)
                    m_note(errno, one.name);
            } else {
                putBack(one.folder.get(), one.parked, one.name);
            }
        }
        m_waiting.clear(); // descriptors close: the leases end
    }

private:
    struct Waiting
    {
        Descriptor folder;
        QByteArray name;
        QByteArray parked; // empty for a folder
        Descriptor file;
    };

    static Descriptor duplicate(int fd) { return Descriptor(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

    void unlinkNow(int folderFd, const QByteArray &name)
    {
        if (::unlinkat(folderFd, name.constData(), 0) != 0)
            m_note(errno, name);
    }

    void putBack(int folderFd, const QByteArray &parked, const QByteArray &name)
    {
        ::renameat2(folderFd, parked.constData(), folderFd, name.constData(), RENAME_NOREPLACE);
        m_kept = true;
    }

    std::function<void(int, const QByteArray &)> m_note;
    bool &m_kept;
    std::vector<Waiting> m_waiting;
    std::chrono::steady_clock::time_point m_lastParked;
};

bool isMountRootAt(int folderFd, const QByteArray &name)
{
    struct statx item;
    return ::statx(folderFd, name.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &item) == 0
        && (item.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (item.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

} // namespace

Removal removeBelow(int parentFd, const QByteArray &name, const std::function<bool(const struct stat &)> &keep)
{
    Removal result;
    auto note = [&result](int code, const QByteArray &where) {
        if (code == ENOTEMPTY || code == EEXIST) {
            result.kept = true;
        } else if (code != ENOENT && result.code == 0) {
            result.code = code;
            result.name = where;
        }
    };
    if (name.isEmpty() || name.contains('/') || name == "." || name == "..") {
        note(EINVAL, name);
        return result;
    }
    struct stat st;
    if (::fstatat(parentFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        note(errno, name);
        return result;
    }
    if (keep && keep(st)) {
        result.kept = true;
        return result;
    }
    // With `keep`, a regular file goes only while nobody writes it (GuardedRemoval).
    std::optional<GuardedRemoval> guarded;
    if (keep)
        guarded.emplace(note, result.kept);
    const auto removeFile = [&](int folder, const QByteArray &entry, const struct stat &status) {
        if (guarded && S_ISREG(status.st_mode))
            guarded->removeFile(folder, entry, status, keep);
        else if (::unlinkat(folder, entry.constData(), 0) != 0)
            note(errno, entry);
    };
    if (!S_ISDIR(st.st_mode)) {
        removeFile(parentFd, name, st);
        if (guarded)
            guarded->flush();
        return result;
    }
    const dev_t device = st.st_dev;
    FolderTrail trail;
    trail.start(::fcntl(parentFd, F_DUPFD_CLOEXEC, 0));
    struct Frame
    {
        QByteArray name;
        std::vector<QByteArray> names;
        size_t next = 0;
    };
    std::vector<Frame> frames;
    auto enter = [&](const QByteArray &folder, const struct stat &status) {
        const int code = trail.enter(folder, status.st_dev, status.st_ino);
        if (code != 0) {
            note(code, folder);
            return;
        }
        Frame frame{folder, {}, 0};
        if (const int listed = readNames(trail.current(), frame.names))
            note(listed, folder);
        frames.push_back(std::move(frame));
    };
    enter(name, st);
    while (!frames.empty()) {
        int code = 0;
        const int fd = trail.current(&code);
        Frame &frame = frames.back();
        if (fd < 0 || frame.next == frame.names.size()) {
            if (fd < 0)
                note(code, frame.name);
            const QByteArray folder = frame.name;
            frames.pop_back();
            trail.leave();
            const int parent = trail.current(&code);
            if (parent < 0)
                note(code, folder);
            else if (guarded)
                guarded->removeFolder(parent, folder);
            else if (::unlinkat(parent, folder.constData(), AT_REMOVEDIR) != 0)
                note(errno, folder);
            continue;
        }
        const QByteArray entry = frame.names[frame.next++];
        struct stat status;
        if (::fstatat(fd, entry.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            note(errno, entry);
            continue;
        }
        if (keep && keep(status)) {
            result.kept = true;
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            if (status.st_dev != device || isMountRootAt(fd, entry))
                result.kept = true; // another disk, or a folder bound here: never emptied
            else
                enter(entry, status);
            continue;
        }
        removeFile(fd, entry, status);
    }
    if (guarded)
        guarded->flush();
    return result;
}

SystemError removeTree(const QString &path)
{
    const Descriptor parent(::open(encoded(parentFolder(path)).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0)
        return errno == ENOENT ? SystemError() : errorFor(errno, path, QStringLiteral("removed"));
    const Removal removal = removeBelow(parent.get(), encoded(itemName(path)));
    if (removal.code != 0)
        return errorFor(removal.code, FileNames::fromKernel(removal.name), QStringLiteral("removed"));
    if (removal.kept)
        return errorFor(ENOTEMPTY, path, QStringLiteral("removed"));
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
