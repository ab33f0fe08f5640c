/*
 * Opens, checks, reads and replaces files, accepting an existing one for use only when it is a
 * regular file of the effective user. openOwnFile is the gate: it judges the path, opens it, then
 * judges the descriptor, and checkOwnFile and readOwnFile work on the descriptor it hands back.
 * replaceOwnFile goes another way, writing a new file beside the old one and renaming it into
 * place. Nothing is remembered between calls, and failures come back as sentences or a
 * SystemError.
 */
#include "platform/OwnFiles.h"

#include "platform/FileNames.h"
#include "platform/Paths.h"


#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString reason(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// write() may take only part of the buffer, so each round continues at `done`. Empty input
// succeeds without a call. On false, errno still holds what the last write() left there, which
// replaceOwnFile picks up.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too: `done` would not move and the loop could spin forever.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Why a file of this kind and owner is not Velto's to use; empty when it is.
QString refusal(const QString &name, const struct stat &st)
{
    // Matches only for the lstat() result, which describes the link itself; an fstat() result
    // describes what was opened.
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("%1 is a symbolic link; Velto leaves it alone.").arg(name);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("%1 is not a regular file; Velto leaves it alone.").arg(name);
    if (st.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user; Velto leaves it alone.").arg(name);
    return {};
}

QString tooLarge(const QString &name, qint64 maxBytes)
{
    return QStringLiteral("%1 is larger than %2 bytes; it was not read.").arg(name).arg(maxBytes);
}

} // namespace

OwnFileOpen openOwnFile(const QString &path, int flags, mode_t mode)
{
    OwnFileOpen result;
    const QString name = itemName(path);
    const QByteArray native = FileNames::toKernel(path);
    const bool create = flags & O_CREAT;
    // O_CREAT and O_EXCL are taken out so that the plain open below can never make a file; the
    // creating branch adds them back together. O_TRUNC must stay out because it would empty a file
    // before fstat() has judged it. For example, O_WRONLY|O_CREAT|O_APPEND leaves
    // O_WRONLY|O_APPEND plus the four fixed flags.
    const int base = (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

    // A device or FIFO is refused before it is opened: opening some devices does things.
    struct stat st {};
    // The file can appear or vanish between lstat() and open(). Each such change costs one round,
    // and the bound keeps a path that flips constantly from holding the caller here.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (::lstat(native.constData(), &st) != 0) {
            if (errno != ENOENT) {
                result.code = errno;
                result.problem = QStringLiteral("%1 couldn't be opened: %2.").arg(name, reason(errno));
                return result;
            }
            // No descriptor and no problem: this is the combination isAbsent() recognizes.
            if (!create)
                return result;
            Descriptor made(::open(native.constData(), base | O_CREAT | O_EXCL, mode));
            if (made.isOpen()) {
                result.fd = std::move(made);
                result.created = true;
                return result;
            }
            if (errno == EEXIST)
                continue; // made by someone else meanwhile: look at it again
            result.code = errno;
            result.problem = QStringLiteral("%1 couldn't be made: %2.").arg(name, reason(errno));
            return result;
        }
        if (const QString refused = refusal(name, st); !refused.isEmpty()) {
            result.problem = refused;
            return result;
        }
        Descriptor opened(::open(native.constData(), base));
        if (!opened.isOpen()) {
            const int code = errno;
            if (code == ENOENT)
                continue; // removed meanwhile
            result.code = code;
            // O_NOFOLLOW yields ELOOP when a link took the file's place after lstat(), so the
            // sentence matches the one from refusal(), though here `code` is set.
            result.problem = code == ELOOP ? QStringLiteral("%1 is a symbolic link; Velto leaves it alone.").arg(name)
                                           : QStringLiteral("%1 couldn't be opened: %2.").arg(name, reason(code));
            return result;
        }
        // What was opened, not what was looked at: it may have been replaced in between.
        if (::fstat(opened.get(), &st) != 0) {
            result.code = errno;
            result.problem = QStringLiteral("%1 couldn't be opened: %2.").arg(name, reason(errno));
            return result;
        }
        if (const QString refused = refusal(name, st); !refused.isEmpty()) {
            result.problem = refused;
            return result;
        }
        result.fd = std::move(opened);
        return result;
    }
    // Reached only when all three rounds ended in `continue`; `code` stays 0 because no single
    // system call is to blame.
    result.problem = QStringLiteral("%1 keeps changing; Velto leaves it alone.").arg(name);
    return result;
}

OwnFileCheck checkOwnFile(const QString &path, std::optional<qint64> maxBytes)
{
    const OwnFileOpen opened = openOwnFile(path, O_RDONLY);
    struct stat st {};
    // A file of exactly `maxBytes` is still usable; only a longer one is turned down.
    if (maxBytes && opened.isOpen() && ::fstat(opened.fd.get(), &st) == 0 && st.st_size > *maxBytes)
        return {false, tooLarge(itemName(path), *maxBytes)};
    return {opened.isOpen(), opened.problem};
}

OwnFileRead readOwnFile(const QString &path, qint64 maxBytes)
{
    const QString name = itemName(path);
    OwnFileOpen opened = openOwnFile(path, O_RDONLY);
    // A missing file passes through here with an empty problem, so the caller can tell it from a
    // refused one.
    if (!opened.isOpen())
        return {std::nullopt, opened.problem};
    const int fd = opened.fd.get();
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return {std::nullopt, QStringLiteral("%1 couldn't be read: %2.").arg(name, reason(errno))};
    // Turns down a file already too long before memory is reserved for it.
    if (st.st_size > maxBytes)
        return {std::nullopt, tooLarge(name, maxBytes)};

    // The size may change while we read: read until the end, but never past the bound.
    QByteArray contents;
    contents.reserve(qsizetype(st.st_size));
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {std::nullopt, QStringLiteral("%1 couldn't be read: %2.").arg(name, reason(errno))};
        if (n == 0)
            break;
        // Checked before appending, so `contents` never exceeds the bound even if the file grew
        // after fstat(). With a bound of 20000, a first chunk of 16384 fits, but a second of 5000
        // would make 21384 and ends the read.
        if (contents.size() + n > maxBytes)
            return {std::nullopt, tooLarge(name, maxBytes)};
        contents.append(buffer, n);
    }
    // An empty file gives a present but empty array, unlike the nullopt of a missing one.
    return {contents, {}};
}

SystemError replaceOwnFile(const QString &path, const QByteArray &contents, const QString &temporaryName)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // For "/x" the slash is at 0, and left(0) would give an empty folder that could not be opened
    // for the final fsync.
    const QString folder = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    const QString temporary = folder + QLatin1Char('/') + temporaryName;
    const QByteArray temporaryBytes = FileNames::toKernel(temporary);

    // The temporary shares the folder because rename() cannot cross file systems. If its name is
    // already taken, O_EXCL fails and the return below skips the unlink, leaving that other file
    // alone.
    Descriptor fd(::open(temporaryBytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return FileSystem::errorFor(errno, path, QStringLiteral("saved"));
    // The mode passed to open() is what the umask leaves of it; set it outright, before the
    // file gets its final name.
    bool written = ::fchmod(fd.get(), 0600) == 0 && writeAll(fd.get(), contents) && ::fsync(fd.get()) == 0;
    // Taken at once, before close() can overwrite errno. It means something only when `written` is
    // false, since the chain above stops at the first failing call.
    int code = errno;
    // A failed close counts only if all went well so far; otherwise the earlier error is the one
    // to report.
    if (!fd.close() && written) {
        written = false;
        code = errno;
    }
    // The rename must come after the fsync, or a crash could leave the final name on incomplete
    // data.
    if (written && ::rename(temporaryBytes.constData(), FileNames::toKernel(path).constData()) != 0) {
        written = false;
        code = errno;
    }
    if (!written) {
        ::unlink(temporaryBytes.constData());
        // A write() that returned 0 may leave errno at 0, so EIO stands in to keep the result an
        // error.
        return FileSystem::errorFor(code ? code : EIO, path, QStringLiteral("saved"));
    }
    // The rename lives in the folder: without this a crash can bring the old file back.
    Descriptor dir(::open(FileNames::toKernel(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The new file is already in place here, so a folder that cannot be opened or synced does not
    // turn the save into a failure.
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return {};
}

void makeOwnFilePrivate(int fd)
{
    struct stat st {};
    // Only group and other bits trigger the change: 0644 & 077 is 044, so the mode becomes 0600,
    // while 0400 gives 0 and stays as it is.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        ::fchmod(fd, 0600);
}
