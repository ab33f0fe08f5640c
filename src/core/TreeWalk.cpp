#include "core/TreeWalk.h"

#include "core/FileFacts.h"
#include "platform/FileNames.h"
#include "platform/FileSystemKind.h"

#include <QDir>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <linux/openat2.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace TreeWalk {

namespace {

// Pending folders hold an open descriptor while few are waiting; past this many they wait
// as paths relative to the root, so a very wide tree cannot run out of descriptors.
constexpr size_t maxOpenPending = 256;
// A folder with more entries than this is visited in batches of this many, on several
// threads at once: one folder of 300,000 files is otherwise one thread's work (the default of
// Options::batchSize).
constexpr size_t batchSize = 2048;
// Bytes of directory entries read at once.
constexpr size_t listingBufferSize = 64 * 1024;

// One wide folder's listing, shared by its batches; the last batch done closes the folder.
struct SharedListing
{
    int fd = -1;
    QByteArray path;
    dev_t device = 0;
    std::string names;
    std::vector<Entry> entries;

    ~SharedListing()
    {
        if (fd >= 0)
            close(fd);
    }
};

struct Pending
{
    Pending(int fd, QByteArray relative, dev_t parentDevice)
        : fd(fd), relative(std::move(relative)), parentDevice(parentDevice)
    {
    }
    Pending(std::shared_ptr<const SharedListing> listing, size_t begin, size_t end)
        : listing(std::move(listing)), begin(begin), end(end)
    {
    }

    int fd = -1;           // open folder, or -1: open `relative` beneath the root
    QByteArray relative;   // path below the root, "" for the root
    dev_t parentDevice = 0;
    // Set for a batch of a wide folder already listed: entries [begin, end) of `listing`.
    std::shared_ptr<const SharedListing> listing;
    size_t begin = 0;
    size_t end = 0;
};

unsigned char typeFromMode(mode_t mode)
{
    if (S_ISREG(mode)) return DT_REG;
    if (S_ISDIR(mode)) return DT_DIR;
    if (S_ISLNK(mode)) return DT_LNK;
    if (S_ISFIFO(mode)) return DT_FIFO;
    if (S_ISSOCK(mode)) return DT_SOCK;
    if (S_ISCHR(mode)) return DT_CHR;
    if (S_ISBLK(mode)) return DT_BLK;
    return DT_UNKNOWN;
}

// The names a folder's ".hidden" file lists, one a line.
QSet<QByteArray> readHiddenList(int dirFd)
{
    QSet<QByteArray> names;
    const int fd = openat(dirFd, ".hidden", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return names;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= 1 << 20) {
        QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
        const ssize_t got = read(fd, data.data(), size_t(data.size()));
        if (got > 0) {
            data.truncate(got);
            for (const QByteArray &line : data.split('\n')) {
                const QByteArray name = line.trimmed();
                if (!name.isEmpty())
                    names.insert(name);
            }
        }
    }
    close(fd);
    return names;
}

class Walk
{
public:
    Walk(const Options &options, const CancellationFlag &flag, const Visitor &visitor)
        : m_options(options), m_flag(flag), m_visitor(visitor), m_maxWorkers(workerCount(options))
    {
    }

    Outcome run(const QString &root)
    {
        QString clean = QDir::cleanPath(root);
        m_rootPath = FileNames::toKernel(clean);
        m_rootFd = open(m_rootPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_rootFd < 0)
            return Outcome::notOpened;
        struct stat st;
        if (fstat(m_rootFd, &st) != 0) {
            close(m_rootFd);
            return Outcome::notOpened;
        }
        m_stack.emplace_back(dup(m_rootFd), QByteArray(), st.st_dev);
        m_busy = 0;
        work(0);
        // No thread is started once the walk has finished, so the list is final here.
        for (std::thread &thread : m_threads)
            thread.join();
        for (const Pending &pending : m_stack) {
            if (pending.fd >= 0)
                close(pending.fd);
        }
        m_stack.clear();
        close(m_rootFd);
        return m_stopped ? Outcome::stopped : Outcome::completed;
    }

private:
    void work(int worker)
    {
        // Listing space, never cleared: getdents64 writes what it returns.
        const auto buffer = std::make_unique_for_overwrite<char[]>(listingBufferSize);
        std::string names;
        std::vector<std::pair<size_t, unsigned char>> found; // offset into `names`, type
        Folder folder;
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (m_finished)
                return;
            if (m_stack.empty()) {
                if (m_busy == 0) {
                    m_finished = true;
                    m_wake.notify_all();
                    return;
                }
                m_wake.wait(lock);
                continue;
            }
            Pending pending = std::move(m_stack.back());
            m_stack.pop_back();
            ++m_busy;
            lock.unlock();

            std::vector<Pending> children;
            const bool goOn = pending.listing ? visitBatch(pending, worker, folder)
                                              : visit(pending, worker, buffer.get(), names, found, folder, children);

            lock.lock();
            --m_busy;
            if (!goOn || m_finished) {
                // Stopped here or by another thread meanwhile: nothing more starts.
                m_finished = true;
                m_stopped = true;
                for (Pending &child : children) {
                    if (child.fd >= 0)
                        close(child.fd);
                }
                children.clear();
                m_wake.notify_all();
                return;
            }
            pushLocked(children);
        }
    }

    // Queues work and starts threads for it while the queue is longer than the idle threads.
    // Called with m_mutex held.
    void pushLocked(std::vector<Pending> &items)
    {
        if (items.empty())
            return;
        for (Pending &item : items)
            m_stack.push_back(std::move(item));
        while (m_stack.size() > size_t(idleThreads()) && int(m_threads.size()) + 1 < m_maxWorkers) {
            const int index = int(m_threads.size()) + 1;
            m_threads.emplace_back([this, index] { work(index); });
        }
        m_wake.notify_all();
    }

    bool visitBatch(const Pending &pending, int worker, Folder &folder)
    {
        if (m_flag.isCancelled())
            return false;
        const SharedListing &listing = *pending.listing;
        folder.fd = listing.fd;
        folder.path = listing.path;
        folder.device = listing.device;
        folder.entries.assign(listing.entries.begin() + qsizetype(pending.begin), listing.entries.begin() + qsizetype(pending.end));
        return m_visitor(folder, worker);
    }

    void report(const QByteArray &relative, int error) const
    {
        if (m_options.unreadable)
            m_options.unreadable(relative.isEmpty() ? m_rootPath : joined(m_rootPath, relative), error);
    }

    size_t batchEntries() const { return m_options.batchSize > 0 ? size_t(m_options.batchSize) : batchSize; }

    // Threads waiting for work: those started minus those busy, the caller counted.
    int idleThreads() const { return int(m_threads.size()) + 1 - m_busy; }

    bool visit(Pending &pending, int worker, char *buffer, std::string &names,
               std::vector<std::pair<size_t, unsigned char>> &found, Folder &folder,
               std::vector<Pending> &children)
    {
        if (pending.fd >= 0)
            m_openPending.fetch_sub(1, std::memory_order_relaxed);
        if (m_flag.isCancelled()) {
            if (pending.fd >= 0)
                close(pending.fd);
            return false;
        }
        int fd = pending.fd;
        if (fd < 0) {
            fd = openBeneath(m_rootFd, pending.relative.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) {
                report(pending.relative, errno);
                return true;
            }
            if (!acceptMount(fd, pending.parentDevice)) {
                close(fd);
                report(pending.relative, EXDEV);
                return true;
            }
        }
        struct stat st;
        if (fstat(fd, &st) != 0) {
            report(pending.relative, errno);
            close(fd);
            return true;
        }

        names.clear();
        found.clear();
        bool hasHiddenList = false;
        for (;;) {
            // A folder of hundreds of thousands of entries takes long to list: Stop is looked
            // at between reads, not only once it is listed.
            if (m_flag.isCancelled()) {
                close(fd);
                return false;
            }
            const long n = syscall(SYS_getdents64, fd, buffer, listingBufferSize);
            if (n < 0)
                report(pending.relative, errno);
            if (n <= 0)
                break; // the end, or a read error: keep what was listed
            for (long offset = 0; offset < n;) {
                const auto *d = reinterpret_cast<const struct dirent64 *>(buffer + offset);
                offset += d->d_reclen;
                const char *name = d->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                    continue;
                if (name[0] == '.' && m_options.skipHidden) {
                    hasHiddenList = hasHiddenList || std::strcmp(name, ".hidden") == 0;
                    continue;
                }
                unsigned char type = d->d_type;
                if (type == DT_UNKNOWN) {
                    struct stat entry;
                    if (fstatat(fd, name, &entry, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0)
                        continue;
                    type = typeFromMode(entry.st_mode);
                }
                if (type == DT_DIR && name[0] == '.' && m_options.skipHiddenFolders)
                    continue;
                found.emplace_back(names.size(), type);
                names.append(name, std::strlen(name) + 1);
            }
        }

        QSet<QByteArray> hiddenList;
        if (hasHiddenList)
            hiddenList = readHiddenList(fd);

        folder.fd = fd;
        folder.device = st.st_dev;
        folder.path = pending.relative.isEmpty() ? m_rootPath : joined(m_rootPath, pending.relative);
        folder.entries.clear();
        folder.entries.reserve(found.size());
        for (const auto &[offset, type] : found) {
            const std::string_view name(names.data() + offset);
            if (!hiddenList.isEmpty() && hiddenList.contains(QByteArray::fromRawData(name.data(), qsizetype(name.size()))))
                continue;
            folder.entries.push_back({name, type});
        }

        const bool deepest = m_options.maxDepth >= 0
            && (pending.relative.isEmpty() ? 0 : pending.relative.count('/') + 1) >= m_options.maxDepth;
        for (const Entry &entry : folder.entries) {
            if (entry.type != DT_DIR || deepest)
                continue;
            if (m_options.skipPackageContents
                && isPackageName(FileNames::fromKernel(QByteArray::fromRawData(entry.name.data(), qsizetype(entry.name.size())))))
                continue;
            QByteArray relative = pending.relative.isEmpty()
                ? QByteArray(entry.name.data(), qsizetype(entry.name.size()))
                : joined(pending.relative, QByteArray::fromRawData(entry.name.data(), qsizetype(entry.name.size())));
            if (m_openPending.load(std::memory_order_relaxed) >= maxOpenPending) {
                children.emplace_back(-1, std::move(relative), st.st_dev); // opened when its turn comes
                continue;
            }
            const int childFd = openat(fd, entry.name.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (childFd < 0) {
                report(relative, errno); // unreadable, or replaced by a link since the listing
                continue;
            }
            if (!acceptMount(childFd, st.st_dev)) {
                close(childFd);
                report(relative, EXDEV);
                continue;
            }
            m_openPending.fetch_add(1, std::memory_order_relaxed);
            children.emplace_back(childFd, std::move(relative), st.st_dev);
        }

        // The subfolders wait for idle threads while this folder's entries are visited: a
        // visitor that reads every file would otherwise keep them to itself until it is done.
        if (m_options.subfoldersFirst && !children.empty()) {
            std::lock_guard lock(m_mutex);
            if (!m_finished) {
                pushLocked(children);
                children.clear();
            }
        }
        if (folder.entries.size() > batchEntries())
            return visitInBatches(fd, folder, names, worker);
        const bool goOn = m_visitor(folder, worker);
        close(fd);
        return goOn;
    }

    // Hands all batches but the first to the queue, where idle threads take them, and visits
    // the first here. The listing moves into shared memory that the last batch frees.
    bool visitInBatches(int fd, Folder &folder, std::string &names, int worker)
    {
        auto listing = std::make_shared<SharedListing>();
        listing->fd = fd;
        listing->path = folder.path;
        listing->device = folder.device;
        listing->entries.reserve(folder.entries.size());
        const char *oldBase = names.data();
        listing->names = std::move(names);
        names = std::string();
        for (const Entry &entry : folder.entries)
            listing->entries.push_back({std::string_view(listing->names.data() + (entry.name.data() - oldBase), entry.name.size()),
                                        entry.type});
        const size_t size = batchEntries();
        std::vector<Pending> batches;
        for (size_t begin = size; begin < listing->entries.size(); begin += size)
            batches.emplace_back(listing, begin, std::min(begin + size, listing->entries.size()));
        {
            std::lock_guard lock(m_mutex);
            if (m_finished)
                return false;
            pushLocked(batches);
        }
        const Pending first(std::move(listing), 0, size);
        return visitBatch(first, worker, folder);
    }

    // A folder on another device than its parent is a mount point: walk it only when it is
    // neither a pseudo nor a network file system.
    static bool acceptMount(int fd, dev_t parentDevice)
    {
        struct stat st;
        if (fstat(fd, &st) != 0)
            return false;
        if (st.st_dev == parentDevice)
            return true;
        return fileSystemKindOf(fd) == FileSystemKind::local;
    }

    static QByteArray joined(const QByteArray &a, const QByteArray &b)
    {
        if (a.endsWith('/'))
            return a + b;
        return a + '/' + b;
    }

    const Options &m_options;
    const CancellationFlag &m_flag;
    const Visitor &m_visitor;
    const int m_maxWorkers;
    QByteArray m_rootPath;
    int m_rootFd = -1;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Pending> m_stack;
    std::atomic<size_t> m_openPending{1}; // descriptors held by pending folders
    int m_busy = 0;
    bool m_finished = false;
    bool m_stopped = false;
    std::vector<std::thread> m_threads;
};

} // namespace

int openBeneath(int rootFd, const char *relative, int flags)
{
    static std::atomic<bool> haveOpenat2{true};
    if (haveOpenat2.load(std::memory_order_relaxed)) {
        open_how how{};
        how.flags = quint64(flags | O_NOFOLLOW);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const int fd = int(syscall(SYS_openat2, rootFd, relative, &how, sizeof how));
        if (fd >= 0 || (errno != ENOSYS && errno != E2BIG && errno != EPERM))
            return fd;
        haveOpenat2.store(false, std::memory_order_relaxed);
    }
    // Older kernels: only the last component is guarded against links.
    return openat(rootFd, relative, flags | O_NOFOLLOW);
}

QByteArray Folder::pathOf(std::string_view name) const
{
    QByteArray result;
    result.reserve(path.size() + qsizetype(name.size()) + 1);
    result += path;
    if (!path.endsWith('/'))
        result += '/';
    result.append(name.data(), qsizetype(name.size()));
    return result;
}

int workerCount(const Options &options)
{
    if (options.threads > 0)
        return options.threads;
    return std::clamp(QThread::idealThreadCount(), 2, 16);
}

Outcome walk(const QString &root, const Options &options, const CancellationFlag &flag, const Visitor &visitor)
{
    Walk walk(options, flag, visitor);
    return walk.run(root);
}

} // namespace TreeWalk
