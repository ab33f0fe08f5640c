#include "core/FolderStats.h"

#include "core/TreeWalk.h"
#include "platform/FileNames.h"

#include <QDeadlineTimer>
#include <QSet>
#include <QtConcurrentRun>
#include <QPromise>

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {

// Counted on each worker with byte-string keys; turned into the QString table once at the end.
struct WorkerTotals
{
    qint64 bytes = 0;
    qint64 files = 0;
    qint64 folders = 0;
    std::unordered_map<std::string, FolderStats::ExtensionTotal> byExt;
};

std::string_view extensionOf(std::string_view name)
{
    const size_t dot = name.rfind('.');
    // A leading dot makes a hidden name, not an extension (".bashrc" has none).
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return {};
    return name.substr(dot + 1);
}

// Hard links seen so far, shared by the workers; only files with several links go here.
class InodeSet
{
public:
    bool insert(dev_t device, ino_t inode)
    {
        std::lock_guard guard(m_mutex);
        const auto key = qMakePair(quint64(device), quint64(inode));
        if (m_seen.contains(key))
            return false;
        m_seen.insert(key);
        return true;
    }

private:
    std::mutex m_mutex;
    QSet<QPair<quint64, quint64>> m_seen;
};

} // namespace

FolderStats folderStats(const QString &path, const CancellationFlag &flag, qint64 maxEntries, double timeLimit)
{
    FolderStats stats;
    TreeWalk::Options options;
    const int workers = TreeWalk::workerCount(options);
    std::vector<WorkerTotals> totals(static_cast<size_t>(workers));
    std::atomic<qint64> claimed{0};
    std::atomic<bool> truncated{false};
    InodeSet links;

    const qint64 limitMs = qint64(timeLimit * 1000.0);
    const QDeadlineTimer deadline(limitMs < 0 ? 0 : limitMs);
    const bool expiredFromStart = timeLimit < 0;

    const TreeWalk::Outcome outcome = TreeWalk::walk(path, options, flag, [&](const TreeWalk::Folder &folder, int worker) {
        WorkerTotals &mine = totals[size_t(worker)];
        // Claim this folder's entries at once: entry i of the whole walk is the i-th claimed.
        const qint64 first = claimed.fetch_add(qint64(folder.entries.size()), std::memory_order_relaxed);
        qint64 index = first;
        for (const TreeWalk::Entry &entry : folder.entries) {
            const qint64 n = index++;
            if (flag.isCancelled() || n >= maxEntries
                || (n % 4096 == 0 && (expiredFromStart || deadline.hasExpired()))) {
                truncated.store(true, std::memory_order_relaxed);
                return false;
            }
            if (entry.type == DT_DIR) {
                ++mine.folders;
                continue;
            }
            qint64 size = 0;
            struct stat st;
            if (fstatat(folder.fd, entry.name.data(), &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) == 0) {
                if (S_ISREG(st.st_mode) && st.st_nlink > 1 && !links.insert(st.st_dev, st.st_ino))
                    continue; // another name of a file already counted
                // The allocated size; file systems that report no blocks (some FUSE and
                // network ones) fall back to the logical size.
                size = st.st_blocks > 0 ? qint64(st.st_blocks) * 512 : qint64(st.st_size);
            }
            ++mine.files;
            mine.bytes += size;
            std::string key(extensionOf(entry.name));
            for (char &c : key) {
                if (c >= 'A' && c <= 'Z')
                    c = char(c + 32);
            }
            FolderStats::ExtensionTotal &total = mine.byExt[key];
            ++total.count;
            total.bytes += size;
        }
        return true;
    });
    if (outcome == TreeWalk::Outcome::notOpened) {
        stats.error = errno;
        if (stats.error == 0) {
            // Learn why once more rather than report an unreadable folder as empty.
            const int fd = ::open(FileNames::toKernel(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            stats.error = fd < 0 ? errno : EIO;
            if (fd >= 0)
                ::close(fd);
        }
        return stats;
    }

    for (const WorkerTotals &mine : totals) {
        stats.bytes += mine.bytes;
        stats.files += mine.files;
        stats.folders += mine.folders;
        for (const auto &[raw, total] : mine.byExt) {
            // Non-ASCII extensions are lower-cased here, after decoding.
            const QString key = raw.empty() ? QStringLiteral("(none)")
                                            : FileNames::fromKernel(QByteArray(raw.data(), qsizetype(raw.size()))).toLower();
            FolderStats::ExtensionTotal &sum = stats.byExt[key];
            sum.count += total.count;
            sum.bytes += total.bytes;
        }
    }
    stats.truncated = truncated.load() || outcome == TreeWalk::Outcome::stopped;
    return stats;
}

QFuture<FolderStats> measureFolder(const QString &path, qint64 maxEntries, double timeLimit)
{
    return QtConcurrent::run([path, maxEntries, timeLimit](QPromise<FolderStats> &promise) {
        CancellationFlag flag;
        flag.follow(QFuture<void>(promise.future()));
        promise.addResult(folderStats(path, flag, maxEntries, timeLimit));
    });
}
