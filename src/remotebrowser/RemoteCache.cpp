/*
 * Provides a local copy of one file from an ssh host, reusing the copy on disk when its size and
 * time still fit the listing and downloading it otherwise. The folder for the copy is reached one
 * path component at a time, with each step opened relative to the descriptor of the step before.
 * The last descriptor then serves both the freshness check and the download, so the two work on
 * the same folder even if a path above it is swapped meanwhile. A failure comes back as a sentence
 * in the result.
 */
#include "remotebrowser/RemoteCache.h"

#include "platform/Descriptor.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "transfers/SshDownload.h"
#include "transfers/TransferControl.h"

#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace RemoteCache {
namespace {

// A fetched file may have grown since it was listed, but not without bound.
constexpr qint64 growthAllowance = qint64(64) << 20;

// Shared by the failures that end a fetch before the server is asked.
QString noCopy(const QString &name)
{
    return QStringLiteral("Velto can't keep a copy of \u201C") + FileNames::shown(name)
        + QStringLiteral("\u201D on this computer.");
}

// Opens `name` in `parentFd` as a folder, never through a link; makes it when missing and
// replaces what else stands there (a link, a file: the cache's own).
Descriptor openOrMake(int parentFd, const QByteArray &name)
{
    // With these flags a link or a plain file makes the open fail instead of being followed or
    // accepted.
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    Descriptor folder(::openat(parentFd, name.constData(), flags));
    if (folder.isOpen())
        return folder;
    // A link fails with ELOOP or ENOTDIR depending on the system, a plain file with ENOTDIR; only
    // these are cleared away. ENOENT goes straight on to mkdirat, and another error, such as
    // EACCES, gives up without removing a thing.
    if (errno == ELOOP || errno == ENOTDIR) {
        if (FileSystem::removeBelow(parentFd, name).code != 0)
            return Descriptor();
    } else if (errno != ENOENT) {
        return Descriptor();
    }
    // EEXIST is accepted because another worker may have made the same folder since the first
    // open. The open below uses the same strict flags, so it still refuses a link.
    if (::mkdirat(parentFd, name.constData(), 0700) != 0 && errno != EEXIST)
        return Descriptor();
    return Descriptor(::openat(parentFd, name.constData(), flags));
}

} // namespace

Fetched fetch(const Request &request, TransferControl &control)
{
    Fetched fetched;
    const QString root = QDir::cleanPath(request.root);
    const std::optional<QString> folder = remoteCacheFolder(root, request.target, request.folder);
    const std::optional<QString> local = remoteCacheFile(root, request.target, request.folder, request.name);
    // The prefix test also makes the mid() below valid: with root "/c" and folder "/c/host/etc"
    // the steps are "host" and "etc".
    if (!folder || !local || !folder->startsWith(root + QLatin1Char('/'))) {
        fetched.error = noCopy(request.name);
        return fetched;
    }
    // The root is Velto's own folder (reached through links the person made, if any); below
    // it, nothing is followed.
    if (!QDir().mkpath(root)) {
        fetched.error = noCopy(request.name);
        return fetched;
    }
    Descriptor current(::open(FileNames::toKernel(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const QString &step : folder->mid(root.size() + 1).split(QLatin1Char('/'))) {
        if (step.isEmpty())
            continue;
        // Covers a root that did not open as well as a failed step; the check after the loop
        // reports both.
        if (!current.isOpen())
            break;
        current = openOrMake(current.get(), FileNames::toKernel(step));
    }
    if (!current.isOpen()) {
        fetched.error = noCopy(request.name);
        return fetched;
    }

    const QByteArray name = FileNames::toKernel(request.name);
    const std::optional<RemoteEntry> &known = request.known;
    if (known && !known->isLink && known->modified) {
        struct stat copy;
        // A 500-byte entry modified at second 1000 is served by a regular file of 500 bytes dated
        // 1000 or later; one of 499 bytes or dated 999 is fetched again.
        if (::fstatat(current.get(), name.constData(), &copy, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(copy.st_mode)
            && qint64(copy.st_size) == known->size && qint64(copy.st_mtime) >= known->modified->toSecsSinceEpoch()) {
            fetched.path = local;
            fetched.reused = true;
            return fetched;
        }
    }
    const qint64 total = known ? known->size : 0;
    std::optional<qint64> maxBytes;
    // The limit is twice the listed size, or that size plus 64 MiB if larger: 10 MiB listed allows
    // 74 MiB, 100 MiB allows 200 MiB. For a link, a folder or an unlisted name no limit is passed.
    if (known && !known->isLink && !known->isDirectory)
        maxBytes = known->size + std::max(known->size, growthAllowance);
    const TransferOutcome outcome =
        fetchItem(request.name, request.folder, request.target, current.get(), *folder, total, maxBytes, control);
    if (outcome.error) {
        fetched.error = outcome.error;
        return fetched;
    }
    fetched.path = local;
    return fetched;
}

} // namespace RemoteCache
