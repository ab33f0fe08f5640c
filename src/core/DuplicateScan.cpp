#include "core/DuplicateScan.h"

#include "core/FileHashing.h"
#include "core/ProgressMilestones.h"
#include "core/TreeWalk.h"

#if __has_include("platform/FileFacts.h")
#include "platform/FileFacts.h"
#define VELTO_HAVE_FILE_FACTS 1
#endif

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Files larger than this first compare their opening block, which settles most same-size
// pairs without reading them whole.
constexpr qint64 firstBlockSize = 4096;

struct Candidate
{
    qint64 size = 0;
    quint64 device = 0;
    quint64 inode = 0;
    QByteArray path;
    QByteArray firstBlock;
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
// replaced it since.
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
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

FileItem itemFor(const QString &path)
{
#ifdef VELTO_HAVE_FILE_FACTS
    return makeFileItem(path);
#else
    // Until the shared builder is in: the fields the scan and its sheet read.
    FileItem item;
    const QFileInfo info(path);
    item.path = path;
    item.name = info.fileName();
    item.isHidden = item.name.startsWith(QLatin1Char('.'));
    item.size = info.size();
    if (info.lastModified().isValid())
        item.modified = info.lastModified().toUTC();
    if (info.birthTime().isValid())
        item.created = info.birthTime().toUTC();
    item.kind = QStringLiteral("Document");
    return item;
#endif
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
    std::atomic<qint64> scanned{0};
    ProgressMilestones scannedMilestones(500, QStringLiteral("Scanned "), QStringLiteral(" files"), progress);
    const TreeWalk::Outcome outcome = TreeWalk::walk(root, options, flag, [&](const TreeWalk::Folder &folder, int worker) {
        std::vector<Candidate> &mine = perWorker[size_t(worker)];
        for (const TreeWalk::Entry &entry : folder.entries) {
            if (flag.isCancelled())
                return false;
            if (entry.type != DT_REG)
                continue;
            struct stat st;
            if (fstatat(folder.fd, entry.name.data(), &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0
                || !S_ISREG(st.st_mode) || st.st_size <= 0)
                continue;
            mine.push_back({qint64(st.st_size), quint64(st.st_dev), quint64(st.st_ino), folder.pathOf(entry.name), {}, {}});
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
    for (size_t i = 0; i < all.size();) {
        size_t end = i;
        while (end < all.size() && all[end].size == all[i].size)
            ++end;
        std::vector<Candidate> bySize;
        for (size_t j = i; j < end; ++j) {
            if (bySize.empty() || bySize.back().device != all[j].device || bySize.back().inode != all[j].inode)
                bySize.push_back(std::move(all[j]));
        }
        if (bySize.size() > 1) {
            std::sort(bySize.begin(), bySize.end(), [](const Candidate &a, const Candidate &b) { return a.path < b.path; });
            std::move(bySize.begin(), bySize.end(), std::back_inserter(candidates));
        }
        i = end;
    }
    all = {};

    // 3. Compare contents: the opening block of larger files first, then SHA-256 of those
    // still paired. Every candidate counts once towards "Comparing", read or not.
    std::atomic<qint64> compared{0};
    ProgressMilestones comparedMilestones(50, QStringLiteral("Comparing "), QStringLiteral(" candidates"), progress);
    auto finished = [&] { comparedMilestones.reached(compared.fetch_add(1, std::memory_order_relaxed) + 1); };

    std::vector<char> readFirst(candidates.size(), 0);
    parallelFor(candidates.size(), workers, [&](size_t i) {
        Candidate &c = candidates[i];
        if (c.size <= firstBlockSize || flag.isCancelled())
            return;
        readFirst[i] = 1;
        const int fd = openCandidate(c.path);
        if (fd < 0)
            return;
        c.firstBlock.resize(firstBlockSize);
        const ssize_t got = pread(fd, c.firstBlock.data(), size_t(firstBlockSize), 0);
        close(fd);
        if (got != firstBlockSize)
            c.firstBlock.clear(); // unreadable: drops out
    });
    if (flag.isCancelled())
        return {};

    std::vector<size_t> toHash;
    for (size_t i = 0; i < candidates.size();) {
        size_t end = i;
        while (end < candidates.size() && candidates[end].size == candidates[i].size)
            ++end;
        QHash<QByteArray, int> blockCounts;
        for (size_t j = i; j < end; ++j) {
            if (readFirst[j] && !candidates[j].firstBlock.isEmpty())
                ++blockCounts[candidates[j].firstBlock];
        }
        for (size_t j = i; j < end; ++j) {
            if (!readFirst[j])
                toHash.push_back(j);
            else if (!candidates[j].firstBlock.isEmpty() && blockCounts.value(candidates[j].firstBlock) > 1)
                toHash.push_back(j);
            else
                finished(); // unreadable, or no other file starts the same way
        }
        for (size_t j = i; j < end; ++j)
            candidates[j].firstBlock = QByteArray();
        i = end;
    }
    // Largest first, so one big file does not start last and leave the other threads idle.
    std::stable_sort(toHash.begin(), toHash.end(),
                     [&](size_t a, size_t b) { return candidates[a].size > candidates[b].size; });
    parallelFor(toHash.size(), workers, [&](size_t k) {
        Candidate &c = candidates[toHash[k]];
        if (flag.isCancelled())
            return;
        const int fd = openCandidate(c.path);
        if (fd >= 0) {
            posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
            c.hash = sha256OfDescriptor(fd, &flag);
            close(fd);
        }
        finished();
    });
    if (flag.isCancelled())
        return {};

    // 4. Groups of equal size and hash, oldest first, heaviest group first.
    QList<DuplicateGroup> groups;
    for (size_t i = 0; i < candidates.size();) {
        size_t end = i;
        while (end < candidates.size() && candidates[end].size == candidates[i].size)
            ++end;
        QHash<QString, QList<size_t>> byHash;
        QStringList order;
        for (size_t j = i; j < end; ++j) {
            if (!candidates[j].hash)
                continue;
            QList<size_t> &same = byHash[*candidates[j].hash];
            if (same.isEmpty())
                order.append(*candidates[j].hash);
            same.append(j);
        }
        for (const QString &hash : order) {
            const QList<size_t> &same = byHash[hash];
            if (same.size() < 2)
                continue;
            DuplicateGroup group;
            for (size_t j : same)
                group.append(itemFor(QFile::decodeName(candidates[j].path)));
            std::stable_sort(group.begin(), group.end(), compareByCreated);
            groups.append(group);
        }
        i = end;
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
