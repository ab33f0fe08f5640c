#include "core/DuplicateScan.h"

#include "core/FileHashing.h"
#include "core/ProgressMilestones.h"
#include "core/TreeWalk.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QHash>
#include <QtConcurrentRun>
#include <QPromise>

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <span>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

struct DuplicateGroup::Storage
{
    // Before every folder's bytes: the scanned root and "/", or nothing.
    QString prefix;
    struct Folder
    {
        QByteArray bytes; // file-system bytes after the prefix; "" for the prefix itself
        quint32 block;    // where its files' names are
    };
    std::vector<Folder> folders;
    std::vector<std::string> blocks; // names, each NUL-terminated
};

namespace {

QString joined(const QString &prefix, const QByteArray &folder)
{
    if (folder.isEmpty())
        return prefix;
    QString text = prefix + FileNames::fromKernel(folder);
    if (!folder.endsWith('/'))
        text += QLatin1Char('/');
    return text;
}

QDateTime dateOf(const statx_timestamp &t)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000, Qt::UTC);
}

// Whether `a` was created before `b`; a missing creation date counts as the distant past.
bool createdBefore(const DuplicateGroup::Member &a, const DuplicateGroup::Member &b)
{
    if (!a.created)
        return b.created.has_value();
    return b.created && *a.created < *b.created;
}

} // namespace

DuplicateGroup::DuplicateGroup(std::initializer_list<FileItem> items)
{
    for (const FileItem &item : items)
        append(item);
}

DuplicateGroup::DuplicateGroup(std::shared_ptr<const Storage> storage, QList<Member> members)
    : m_storage(std::move(storage))
    , m_members(std::move(members))
{
}

QString DuplicateGroup::folderPrefix(const Member &member) const
{
    return joined(m_storage->prefix, m_storage->folders[member.folder].bytes);
}

QString DuplicateGroup::nameOf(const Member &member) const
{
    const std::string &block = m_storage->blocks[m_storage->folders[member.folder].block];
    return FileNames::fromKernel(QByteArrayView(block.c_str() + member.nameAt));
}

FileItem DuplicateGroup::at(qsizetype i) const
{
    const Member &member = m_members.at(i);
    FileItem item;
    item.setPath(folderPrefix(member), nameOf(member));
    item.size = member.size;
    item.modified = member.modified;
    item.created = member.created;
    return item;
}

QString DuplicateGroup::path(qsizetype i) const
{
    const Member &member = m_members.at(i);
    return folderPrefix(member) + nameOf(member);
}

void DuplicateGroup::append(const FileItem &item)
{
    // Items added one by one (tests, a few files) get storage of their own, one folder each.
    std::shared_ptr<Storage> own;
    const auto place = [&own](Member member, const QString &folder, const QString &name) {
        member.folder = quint32(own->folders.size());
        member.nameAt = quint32(own->blocks[0].size());
        own->folders.push_back({FileNames::toKernel(folder), 0});
        const QByteArray bytes = FileNames::toKernel(name);
        own->blocks[0].append(bytes.constData(), size_t(bytes.size()) + 1);
        return member;
    };
    if (m_storage && m_storage.use_count() == 1 && m_storage->prefix.isEmpty()) {
        own = std::const_pointer_cast<Storage>(m_storage);
    } else {
        // Shared with a scan or another group: this group's files move to storage of its own.
        own = std::make_shared<Storage>();
        own->blocks.emplace_back();
        QList<Member> members;
        for (const Member &member : std::as_const(m_members))
            members.append(place(member, folderPrefix(member), nameOf(member)));
        m_members = std::move(members);
    }
    m_members.append(place({0, 0, item.size.value_or(0), item.modified, item.created}, item.folderPrefix(), item.name));
    m_storage = std::move(own);
}

void DuplicateGroup::append(const DuplicateGroup &other, qsizetype i)
{
    if (m_members.isEmpty() && !m_storage)
        m_storage = other.m_storage;
    if (m_storage == other.m_storage)
        m_members.append(other.m_members.at(i));
    else
        append(other.at(i));
}

void DuplicateGroup::sortByCreated()
{
    std::stable_sort(m_members.begin(), m_members.end(), createdBefore);
}

namespace {

// Every candidate's opening block is read first; a file no longer than this is thereby
// compared whole, and a longer one is hashed whole only when another file starts the same.
constexpr qint64 firstBlockSize = 4096;
// Sizes shared by more files than this are compared by all threads together, one size at a
// time; smaller ones are compared one size per thread.
constexpr size_t sharedSizeFrom = 64;
// Whole files are read in pieces of this size: each comparing thread holds one.
constexpr size_t wholeFileChunk = 128 * 1024;

// One regular file found by the walk. The scan keeps one per file of the tree, so it holds
// nothing else: its name lives in its worker's block of names.
struct FileRecord
{
    qint64 size;
    quint64 inode;
    quint32 visit;  // the folder visit that found it
    quint32 nameAt; // its NUL-terminated name in the names of that visit's worker
};

// One visited folder, or one batch of a wide folder's entries.
struct FolderVisit
{
    QByteArray relative; // below the root; "" for the root itself
    dev_t device;
    int worker;
};

// Runs `work(i)` for i in [0, count) on up to `threads` threads, the caller included.
void parallelFor(size_t count, int threads, const std::function<void(size_t)> &work)
{
    std::atomic<size_t> next{0};
    auto loop = [&] {
        for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            work(i);
    };
    std::vector<std::thread> helpers;
    const size_t extra = std::min(size_t(std::max(threads, 1) - 1), count > 0 ? count - 1 : 0);
    for (size_t t = 0; t < extra; ++t)
        helpers.emplace_back(loop);
    loop();
    for (std::thread &helper : helpers)
        helper.join();
}

class Scan
{
public:
    Scan(const QString &root, const CancellationFlag &flag, const DuplicateProgress &progress)
        : m_root(QDir::cleanPath(root)), m_flag(flag), m_progress(progress)
    {
    }

    ~Scan()
    {
        if (m_rootFd >= 0)
            close(m_rootFd);
    }

    QList<DuplicateGroup> run()
    {
        if (!walk() || m_flag.isCancelled())
            return {};
        m_rootFd = open(FileNames::toKernel(m_root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_rootFd < 0)
            return {};
        compare();
        if (m_flag.isCancelled())
            return {};
        return groups();
    }

private:
    // 1. Every regular, non-empty file with its size: a record each.
    bool walk()
    {
        TreeWalk::Options options;
        options.skipHidden = true;
        options.skipPackageContents = true;
        m_workers = TreeWalk::workerCount(options);
        std::vector<std::vector<FileRecord>> found(static_cast<size_t>(m_workers));
        m_names.resize(size_t(m_workers));
        const QByteArray rootPath = FileNames::toKernel(m_root);
        const qsizetype skip = rootPath.endsWith('/') ? rootPath.size() : rootPath.size() + 1;
        std::atomic<qint64> scanned{0};
        ProgressMilestones milestones(500, QStringLiteral("Scanned "), QStringLiteral(" files"), m_progress);
        const TreeWalk::Outcome outcome =
            TreeWalk::walk(m_root, options, m_flag, [&](const TreeWalk::Folder &folder, int worker) {
                std::vector<FileRecord> &mine = found[size_t(worker)];
                std::string &names = m_names[size_t(worker)];
                std::optional<quint32> visit;
                for (const TreeWalk::Entry &entry : folder.entries) {
                    if (m_flag.isCancelled())
                        return false;
                    if (entry.type != DT_REG)
                        continue;
                    struct stat st;
                    if (fstatat(folder.fd, entry.name.data(), &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0
                        || !S_ISREG(st.st_mode) || st.st_size <= 0)
                        continue;
                    if (!visit) {
                        std::lock_guard guard(m_mutex);
                        visit = quint32(m_visits.size());
                        m_visits.push_back({folder.path.size() > skip ? folder.path.mid(skip) : QByteArray(),
                                            folder.device, worker});
                    }
                    mine.push_back({qint64(st.st_size), quint64(st.st_ino), *visit, quint32(names.size())});
                    names.append(entry.name.data(), entry.name.size() + 1);
                    milestones.reached(scanned.fetch_add(1, std::memory_order_relaxed) + 1);
                }
                return true;
            });
        if (outcome != TreeWalk::Outcome::completed)
            return false;
        size_t total = 0;
        for (const std::vector<FileRecord> &mine : found)
            total += mine.size();
        m_records.reserve(total);
        for (std::vector<FileRecord> &mine : found) {
            m_records.insert(m_records.end(), mine.begin(), mine.end());
            mine = {};
        }
        return true;
    }

    quint64 deviceOf(const FileRecord &record) const { return quint64(m_visits[record.visit].device); }

    std::string_view nameOf(const FileRecord &record) const
    {
        return m_names[size_t(m_visits[record.visit].worker)].c_str() + record.nameAt;
    }

    // The path below the root, NUL-terminated.
    QByteArray relativePath(const FileRecord &record) const
    {
        const QByteArray &folder = m_visits[record.visit].relative;
        const std::string_view name = nameOf(record);
        QByteArray path;
        path.reserve(folder.size() + qsizetype(name.size()) + 1);
        if (!folder.isEmpty())
            path.append(folder).append('/');
        return path.append(name.data(), qsizetype(name.size()));
    }

    // Opens a file the walk found, beneath the root with no link followed; anything that took
    // its place and is not a regular file is refused (O_NONBLOCK: a FIFO never blocks open).
    int openRecord(const FileRecord &record) const
    {
        const int fd = TreeWalk::openBeneath(m_rootFd, relativePath(record).constData(),
                                             O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return -1;
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            return -1;
        }
        return fd;
    }

    // The digest of the opening block, which for a file no longer than it is the file's own
    // digest. Nothing when it cannot be read, or reads as another length than the walk saw.
    std::optional<Sha256Digest> firstBlockDigest(const FileRecord &record) const
    {
        const int fd = openRecord(record);
        if (fd < 0)
            return std::nullopt;
        const qint64 expected = std::min(record.size, firstBlockSize);
        char block[firstBlockSize + 1];
        const qint64 wanted = record.size <= firstBlockSize ? expected + 1 : expected; // one more: grown since?
        qint64 got = 0;
        while (got < wanted) {
            const ssize_t n = pread(fd, block + got, size_t(wanted - got), got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        close(fd);
        if (got != expected)
            return std::nullopt;
        return sha256Digest(QByteArrayView(block, got));
    }

    std::optional<Sha256Digest> wholeDigest(const FileRecord &record) const
    {
        const int fd = openRecord(record);
        if (fd < 0)
            return std::nullopt;
        if (record.size > (1 << 20))
            posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        // No link is followed; a file that changed since the walk reads as another size and drops out.
        std::optional<Sha256Digest> digest = sha256DigestOfDescriptor(fd, &m_flag, record.size, wholeFileChunk);
        close(fd);
        return digest;
    }

    // 2. Files of one size, each file once however many names it has (the first name by
    // path), as runs of record indices.
    std::vector<std::vector<quint32>> sizeRuns()
    {
        std::vector<quint32> order(m_records.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = quint32(i);
        std::sort(order.begin(), order.end(), [this](quint32 a, quint32 b) {
            const FileRecord &x = m_records[a], &y = m_records[b];
            return std::tuple(x.size, deviceOf(x), x.inode) < std::tuple(y.size, deviceOf(y), y.inode);
        });
        std::vector<std::vector<quint32>> runs;
        std::vector<quint32> run;
        for (size_t i = 0; i < order.size();) {
            const FileRecord &first = m_records[order[i]];
            size_t end = i;
            while (end < order.size() && m_records[order[end]].size == first.size)
                ++end;
            run.clear();
            for (size_t j = i; j < end;) {
                const FileRecord &file = m_records[order[j]];
                size_t same = j + 1;
                quint32 chosen = order[j];
                for (; same < end && m_records[order[same]].inode == file.inode
                       && deviceOf(m_records[order[same]]) == deviceOf(file);
                     ++same) {
                    if (relativePath(m_records[order[same]]) < relativePath(m_records[chosen]))
                        chosen = order[same];
                }
                run.push_back(chosen);
                j = same;
            }
            if (run.size() > 1)
                runs.push_back(run);
            i = end;
        }
        return runs;
    }

    // 3. Compares the files of each size: their opening blocks, then, for larger files
    // that start alike, their whole contents. Every candidate counts once towards
    // "Comparing", read or not.
    void compare()
    {
        std::vector<std::vector<quint32>> runs = sizeRuns();
        ProgressMilestones milestones(50, QStringLiteral("Comparing "), QStringLiteral(" candidates"), m_progress);
        std::atomic<qint64> compared{0};
        const auto finished = [&](size_t count) {
            for (size_t k = 0; k < count; ++k)
                milestones.reached(compared.fetch_add(1, std::memory_order_relaxed) + 1);
        };
        std::vector<size_t> small, shared;
        for (size_t r = 0; r < runs.size(); ++r)
            (runs[r].size() > sharedSizeFrom ? shared : small).push_back(r);
        parallelFor(small.size(), m_workers, [&](size_t k) {
            if (!m_flag.isCancelled())
                compareRun(runs[small[k]], 1, finished);
        });
        for (size_t r : shared) {
            if (!m_flag.isCancelled())
                compareRun(runs[r], m_workers, finished);
        }
    }

    template<typename Finished>
    void compareRun(std::span<const quint32> run, int threads, const Finished &finished)
    {
        struct Read
        {
            quint32 record;
            std::optional<Sha256Digest> digest;
        };
        std::vector<Read> reads(run.size());
        parallelFor(run.size(), threads, [&](size_t k) {
            reads[k].record = run[k];
            if (!m_flag.isCancelled())
                reads[k].digest = firstBlockDigest(m_records[run[k]]);
        });
        const bool large = m_records[run.front()].size > firstBlockSize;
        const auto sortByDigest = [&] {
            std::erase_if(reads, [&](const Read &read) {
                if (!read.digest)
                    finished(1); // unreadable
                return !read.digest;
            });
            std::sort(reads.begin(), reads.end(), [](const Read &a, const Read &b) { return *a.digest < *b.digest; });
        };
        sortByDigest();
        // Equal digests stand next to each other: [begin, end) of each.
        const auto eachCluster = [&](const auto &visit) {
            for (size_t i = 0; i < reads.size();) {
                size_t end = i + 1;
                while (end < reads.size() && *reads[end].digest == *reads[i].digest)
                    ++end;
                visit(i, end);
                i = end;
            }
        };
        if (large) {
            // Only files whose opening block another file shares are read whole.
            std::vector<size_t> whole;
            eachCluster([&](size_t begin, size_t end) {
                if (end - begin < 2) {
                    reads[begin].digest.reset();
                    return;
                }
                for (size_t k = begin; k < end; ++k)
                    whole.push_back(k);
            });
            parallelFor(whole.size(), threads, [&](size_t k) {
                Read &read = reads[whole[k]];
                read.digest = m_flag.isCancelled() ? std::nullopt : wholeDigest(m_records[read.record]);
            });
            sortByDigest();
        }
        std::vector<std::vector<quint32>> found;
        eachCluster([&](size_t begin, size_t end) {
            finished(end - begin);
            if (end - begin < 2)
                return;
            std::vector<quint32> group;
            for (size_t k = begin; k < end; ++k)
                group.push_back(reads[k].record);
            found.push_back(std::move(group));
        });
        if (!found.empty()) {
            std::lock_guard guard(m_mutex);
            for (std::vector<quint32> &group : found)
                m_groups.push_back(std::move(group));
        }
    }

    // 4. The groups: each one's files in path order, then oldest first; the groups heaviest
    // first. They share the walk's folders and names, so nothing is copied per file.
    QList<DuplicateGroup> groups()
    {
        using Member = DuplicateGroup::Member;
        std::vector<QList<Member>> lists;
        lists.reserve(m_groups.size());
        for (std::vector<quint32> &group : m_groups) {
            std::vector<std::pair<QByteArray, quint32>> byPath;
            byPath.reserve(group.size());
            for (quint32 record : group)
                byPath.emplace_back(relativePath(m_records[record]), record);
            std::sort(byPath.begin(), byPath.end());
            QList<Member> members;
            members.reserve(qsizetype(byPath.size()));
            for (const auto &[path, record] : byPath) {
                const FileRecord &file = m_records[record];
                members.append({file.visit, file.nameAt, file.size, {}, {}});
            }
            lists.push_back(std::move(members));
            group = {};
        }
        m_groups = {};
        m_records = {};

        // The dates, read now for the files that have copies only.
        std::vector<Member *> all;
        for (QList<Member> &members : lists) {
            for (Member &member : members)
                all.push_back(&member);
        }
        constexpr size_t perTask = 256;
        parallelFor((all.size() + perTask - 1) / perTask, m_workers, [&](size_t task) {
            QByteArray path;
            for (size_t k = task * perTask; k < std::min(all.size(), (task + 1) * perTask); ++k) {
                if (m_flag.isCancelled())
                    return;
                Member &member = *all[k];
                const FolderVisit &visit = m_visits[member.folder];
                path.clear();
                if (!visit.relative.isEmpty())
                    path.append(visit.relative).append('/');
                path.append(m_names[size_t(visit.worker)].c_str() + member.nameAt);
                struct statx st = {};
                if (statx(m_rootFd, path.constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_MTIME | STATX_BTIME, &st)
                    != 0)
                    continue;
                if (st.stx_mask & STATX_MTIME)
                    member.modified = dateOf(st.stx_mtime);
                if (st.stx_mask & STATX_BTIME)
                    member.created = dateOf(st.stx_btime);
            }
        });
        if (m_flag.isCancelled())
            return {};
        all = {};

        auto storage = std::make_shared<DuplicateGroup::Storage>();
        storage->prefix = m_root.endsWith(QLatin1Char('/')) ? m_root : m_root + QLatin1Char('/');
        storage->folders.reserve(m_visits.size());
        for (FolderVisit &visit : m_visits)
            storage->folders.push_back({std::move(visit.relative), quint32(visit.worker)});
        m_visits = {};
        storage->blocks = std::move(m_names);
        m_names = {};

        QList<DuplicateGroup> groups;
        groups.reserve(qsizetype(lists.size()));
        for (QList<Member> &members : lists) {
            std::stable_sort(members.begin(), members.end(), createdBefore);
            groups.append(DuplicateGroup(storage, std::move(members)));
        }
        lists = {};
        // Heaviest first; equal weights by their first file's path.
        auto weight = [](const DuplicateGroup &group) { return qint64(group.size() - 1) * group.fileSize(0); };
        std::vector<qint64> weights;
        std::vector<qsizetype> order(size_t(groups.size()));
        for (qsizetype g = 0; g < groups.size(); ++g) {
            weights.push_back(weight(groups[g]));
            order[size_t(g)] = g;
        }
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            if (weights[size_t(a)] != weights[size_t(b)])
                return weights[size_t(a)] > weights[size_t(b)];
            return groups[a].path(0) < groups[b].path(0);
        });
        QList<DuplicateGroup> sorted;
        sorted.reserve(groups.size());
        for (qsizetype g : order)
            sorted.append(std::move(groups[g]));
        return sorted;
    }

    const QString m_root;
    const CancellationFlag &m_flag;
    const DuplicateProgress &m_progress;
    int m_workers = 1;
    int m_rootFd = -1;
    std::mutex m_mutex;
    std::vector<FolderVisit> m_visits;
    std::vector<std::string> m_names; // per worker
    std::vector<FileRecord> m_records;
    std::vector<std::vector<quint32>> m_groups; // record indices of each group found
};

} // namespace

QList<DuplicateGroup> duplicateScan(const QString &root, const CancellationFlag &flag, const DuplicateProgress &progress)
{
    return Scan(root, flag, progress).run();
}

QFuture<QList<DuplicateGroup>> findDuplicates(const QString &root, DuplicateProgress progress)
{
    return QtConcurrent::run([root, progress = std::move(progress)](QPromise<QList<DuplicateGroup>> &promise) {
        CancellationFlag flag;
        flag.follow(QFuture<void>(promise.future()));
        promise.addResult(duplicateScan(root, flag, progress));
    });
}
