#include "core/DuplicateScan.h"

#include "core/FileHashing.h"
#include "core/ProgressMilestones.h"
#include "core/TreeWalk.h"

#include "core/FileFacts.h"
#include "platform/FileNames.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

// Files larger than this first compare a hash of their opening block, which settles most
// same-size pairs of large files without reading them whole; smaller ones are hashed at once.
constexpr qint64 firstBlockFrom = 64 * 1024;
constexpr size_t firstBlockSize = 4096;

struct Candidate
{
    qint64 size = 0;
    quint64 device = 0;
    quint64 inode = 0;
    QByteArray path;
    quint32 folder = 0;     // index into the scan's folder list
    quint32 nameAt = 0;     // where the name starts in `path`
    std::optional<quint64> firstBlock; // hash of the opening block; absent: unreadable or not read
    std::optional<QString> hash;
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

// Opens a candidate found by the walk: never through a link, never a FIFO or device that
// replaced it since (O_NONBLOCK keeps open() from waiting; reads of a file ignore it).
int openCandidate(const QByteArray &path)
{
    const int fd = open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

std::optional<quint64> firstBlockHash(const QByteArray &path)
{
    thread_local char block[firstBlockSize];
    const int fd = openCandidate(path);
    if (fd < 0)
        return std::nullopt;
    const ssize_t got = pread(fd, block, firstBlockSize, 0);
    close(fd);
    if (got != ssize_t(firstBlockSize))
        return std::nullopt;
    return quint64(qHashBits(block, firstBlockSize, 0x5eed));
}

} // namespace

bool compareByCreated(const FileItem &a, const FileItem &b)
{
    // A missing date is the distant past: before every real one, equal to another missing one.
    if (!a.created)
        return b.created.has_value();
    return b.created && *a.created < *b.created;
}

QList<DuplicateGroup> duplicateScan(const QString &root, const CancellationFlag &flag, const DuplicateProgress &progress)
{
    TreeWalk::Options options;
    options.skipHidden = true;
    options.skipPackageContents = true;
    const int workers = TreeWalk::workerCount(options);

    // 1. Every regular, non-empty file with its size.
    std::vector<std::vector<Candidate>> perWorker(static_cast<size_t>(workers));
    std::mutex foldersMutex;
    std::vector<QByteArray> folders;
    std::atomic<qint64> scanned{0};
    ProgressMilestones scannedMilestones(500, QStringLiteral("Scanned "), QStringLiteral(" files"), progress);
    const TreeWalk::Outcome outcome = TreeWalk::walk(root, options, flag, [&](const TreeWalk::Folder &folder, int worker) {
        std::vector<Candidate> &mine = perWorker[size_t(worker)];
        std::optional<quint32> folderIndex;
        for (const TreeWalk::Entry &entry : folder.entries) {
            if (flag.isCancelled())
                return false;
            if (entry.type != DT_REG)
                continue;
            struct stat st;
            if (fstatat(folder.fd, entry.name.data(), &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0
                || !S_ISREG(st.st_mode) || st.st_size <= 0)
                continue;
            if (!folderIndex) {
                std::lock_guard guard(foldersMutex);
                folderIndex = quint32(folders.size());
                folders.push_back(folder.path);
            }
            QByteArray path = folder.pathOf(entry.name);
            const auto nameAt = quint32(path.size() - qsizetype(entry.name.size()));
            mine.push_back({qint64(st.st_size), quint64(st.st_dev), quint64(st.st_ino), std::move(path), *folderIndex,
                            nameAt, std::nullopt, std::nullopt});
            scannedMilestones.reached(scanned.fetch_add(1, std::memory_order_relaxed) + 1);
        }
        return true;
    });
    if (outcome != TreeWalk::Outcome::completed || flag.isCancelled())
        return {};

    // 2. Same-size files, each file once however many names it has. Sorted so that every
    // later step, and so the result, is the same from run to run.
    std::vector<Candidate> all;
    for (std::vector<Candidate> &mine : perWorker) {
        std::move(mine.begin(), mine.end(), std::back_inserter(all));
        mine = {};
    }
    std::sort(all.begin(), all.end(), [](const Candidate &a, const Candidate &b) {
        return std::tie(a.size, a.device, a.inode, a.path) < std::tie(b.size, b.device, b.inode, b.path);
    });
    std::vector<Candidate> candidates;
    // [begin, end) of each size in `candidates`.
    std::vector<std::pair<size_t, size_t>> sizeRuns;
    for (size_t i = 0; i < all.size();) {
        const size_t begin = candidates.size();
        size_t end = i;
        for (; end < all.size() && all[end].size == all[i].size; ++end) {
            if (end == i || all[end].device != all[end - 1].device || all[end].inode != all[end - 1].inode)
                candidates.push_back(std::move(all[end]));
        }
        if (candidates.size() - begin > 1) {
            std::sort(candidates.begin() + qsizetype(begin), candidates.end(),
                      [](const Candidate &a, const Candidate &b) { return a.path < b.path; });
            sizeRuns.emplace_back(begin, candidates.size());
        } else {
            candidates.resize(begin);
        }
        i = end;
    }
    all = {};

    // 3. Compare contents: large files by their opening block first, then SHA-256 of every
    // file still paired. Every candidate counts once towards "Comparing", read or not.
    std::atomic<qint64> compared{0};
    ProgressMilestones comparedMilestones(50, QStringLiteral("Comparing "), QStringLiteral(" candidates"), progress);
    auto finished = [&] { comparedMilestones.reached(compared.fetch_add(1, std::memory_order_relaxed) + 1); };

    std::vector<size_t> large;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (candidates[i].size > firstBlockFrom)
            large.push_back(i);
    }
    parallelFor(large.size(), workers, [&](size_t k) {
        if (!flag.isCancelled())
            candidates[large[k]].firstBlock = firstBlockHash(candidates[large[k]].path);
    });
    if (flag.isCancelled())
        return {};

    std::vector<size_t> toHash;
    for (const auto &[begin, end] : sizeRuns) {
        if (candidates[begin].size <= firstBlockFrom) {
            for (size_t j = begin; j < end; ++j)
                toHash.push_back(j);
            continue;
        }
        QHash<quint64, int> sameStart;
        for (size_t j = begin; j < end; ++j) {
            if (candidates[j].firstBlock)
                ++sameStart[*candidates[j].firstBlock];
        }
        for (size_t j = begin; j < end; ++j) {
            if (candidates[j].firstBlock && sameStart.value(*candidates[j].firstBlock) > 1)
                toHash.push_back(j);
            else
                finished(); // unreadable, or no other file starts the same way
        }
    }
    // Files of one folder are opened beneath the folder, so each open looks up one name;
    // files over 1 MiB go alone and first, so one big file does not start last and leave the
    // other threads idle.
    std::stable_sort(toHash.begin(), toHash.end(), [&](size_t a, size_t b) {
        const bool bigA = candidates[a].size > (1 << 20), bigB = candidates[b].size > (1 << 20);
        if (bigA != bigB)
            return bigA;
        return bigA ? candidates[a].size > candidates[b].size : candidates[a].folder < candidates[b].folder;
    });
    std::vector<std::pair<size_t, size_t>> batches; // [begin, end) in toHash
    for (size_t k = 0; k < toHash.size();) {
        size_t end = k + 1;
        if (candidates[toHash[k]].size <= (1 << 20)) {
            while (end < toHash.size() && end - k < 64 && candidates[toHash[end]].folder == candidates[toHash[k]].folder)
                ++end;
        }
        batches.emplace_back(k, end);
        k = end;
    }
    parallelFor(batches.size(), workers, [&](size_t b) {
        const auto [begin, end] = batches[b];
        const int dirFd = open(folders[candidates[toHash[begin]].folder].constData(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        for (size_t k = begin; k < end; ++k) {
            Candidate &c = candidates[toHash[k]];
            if (flag.isCancelled())
                break;
            // No link is followed; whatever else may have taken the file's place since the
            // walk reads as a different number of bytes than the walk saw, and drops out.
            const int fd = dirFd >= 0 ? openat(dirFd, c.path.constData() + c.nameAt,
                                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)
                                      : -1;
            if (fd >= 0) {
                if (c.size > (1 << 20))
                    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
                c.hash = sha256OfDescriptor(fd, &flag, c.size);
                close(fd);
            }
            finished();
        }
        if (dirFd >= 0)
            close(dirFd);
    });
    if (flag.isCancelled())
        return {};

    // 4. Groups of equal size and hash, oldest first, heaviest group first.
    std::vector<std::vector<size_t>> members;
    for (const auto &[begin, end] : sizeRuns) {
        QHash<QString, size_t> groupOf;
        const size_t firstGroup = members.size();
        for (size_t j = begin; j < end; ++j) {
            if (!candidates[j].hash)
                continue;
            const auto it = groupOf.constFind(*candidates[j].hash);
            if (it == groupOf.cend()) {
                groupOf.insert(*candidates[j].hash, members.size());
                members.push_back({j});
            } else {
                members[*it].push_back(j);
            }
        }
        // Drop the files that found no twin.
        members.erase(std::remove_if(members.begin() + qsizetype(firstGroup), members.end(),
                                     [](const std::vector<size_t> &m) { return m.size() < 2; }),
                      members.end());
    }
    std::vector<size_t> itemsOf;
    for (const std::vector<size_t> &m : members)
        itemsOf.insert(itemsOf.end(), m.begin(), m.end());
    std::vector<FileItem> items(itemsOf.size());
    parallelFor(itemsOf.size(), workers, [&](size_t k) {
        if (!flag.isCancelled())
            items[k] = makeFileItem(FileNames::fromKernel(candidates[itemsOf[k]].path));
    });
    QList<DuplicateGroup> groups;
    groups.reserve(qsizetype(members.size()));
    size_t next = 0;
    for (const std::vector<size_t> &m : members) {
        DuplicateGroup group;
        group.reserve(qsizetype(m.size()));
        for (size_t k = 0; k < m.size(); ++k)
            group.append(std::move(items[next++]));
        std::stable_sort(group.begin(), group.end(), compareByCreated);
        groups.append(std::move(group));
    }
    if (flag.isCancelled())
        return {};
    auto weight = [](const DuplicateGroup &group) { return qint64(group.size() - 1) * group.first().size.value_or(-1); };
    std::stable_sort(groups.begin(), groups.end(), [&](const DuplicateGroup &a, const DuplicateGroup &b) {
        const qint64 wa = weight(a), wb = weight(b);
        if (wa != wb)
            return wa > wb;
        return a.first().path < b.first().path;
    });
    return groups;
}

QFuture<QList<DuplicateGroup>> findDuplicates(const QString &root, DuplicateProgress progress)
{
    return QtConcurrent::run([root, progress = std::move(progress)](QPromise<QList<DuplicateGroup>> &promise) {
        CancellationFlag flag;
        flag.follow(QFuture<void>(promise.future()));
        promise.addResult(duplicateScan(root, flag, progress));
    });
}
