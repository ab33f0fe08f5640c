#include "platform/FileSystem.h"

#include "platform/Descriptor.h"
#include "platform/FileNames.h"
#include "platform/FileSystemKind.h"
#include "platform/FolderTrail.h"
#include "platform/Paths.h"

#include <QStringList>

#include <algorithm>

#include <cerrno>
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
    if (!S_ISDIR(st.st_mode)) {
        if (::unlinkat(parentFd, name.constData(), 0) != 0)
            note(errno, name);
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
        if (::unlinkat(fd, entry.constData(), 0) != 0)
            note(errno, entry);
    }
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
