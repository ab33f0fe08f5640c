#include "core/FolderListing.h"

#include "core/DebugTrace.h"
#include "core/FileFacts.h"
#include "core/WorkPools.h"
#include "platform/Paths.h"

#include <QElapsedTimer>
#include <QThreadPool>
#include <QPromise>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <latch>
#include <memory>
#include <string>
#include <vector>

namespace {

// Listings get threads of their own, so a long hash or walk on the global pool never
// keeps a folder from opening.
QThreadPool &listingPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(4);
        p->setExpiryTimeout(60000);
        addWorkPool(p);
        return p;
    }();
    return *pool;
}

// Helpers that share the per-entry work of one big folder with its listing thread. Kept
// alive between listings so their per-thread MIME caches stay warm. The work is mostly the
// kernel's (a statx and an attribute read per entry), which spreads over every core: a
// machine with fewer gets fewer (one less than it has, below).
QThreadPool &helperPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(7);
        p->setExpiryTimeout(60000);
        addWorkPool(p);
        return p;
    }();
    return *pool;
}

constexpr size_t parallelThreshold = 1024; // below this, starting helpers costs more than it saves
constexpr size_t chunkSize = 256;

QString errorSentence(const QString &path, int code)
{
    const QString name = itemName(path);
    switch (code) {
    case ENOENT: return QStringLiteral("The folder “%1” doesn’t exist.").arg(name);
    case ENOTDIR: return QStringLiteral("“%1” isn’t a folder.").arg(name);
    case EACCES:
    case EPERM: return QStringLiteral("Velto has no permission to read the folder “%1”.").arg(name);
    default:
        return QStringLiteral("The folder “%1” couldn’t be read: %2.")
            .arg(name, QString::fromLocal8Bit(std::strerror(code)));
    }
}

// A folder's names, each NUL-terminated, in one block: a listing of 300,000 entries makes
// no string per name before it makes its items.
struct Names
{
    std::string bytes;
    std::vector<size_t> starts;

    size_t size() const { return starts.size(); }
    // Raw data, no copy: valid while `bytes` lives, and NUL-terminated for the kernel.
    QByteArray operator[](size_t i) const
    {
        const size_t end = i + 1 < starts.size() ? starts[i + 1] - 1 : bytes.size() - 1;
        return QByteArray::fromRawData(bytes.data() + starts[i], qsizetype(end - starts[i]));
    }
};

// All names of the folder in the order the file system gives them ("." and ".." left out,
// dot-names too unless asked for). Returns errno on failure, else 0.
int readNames(int fd, bool includeHidden, Names &names)
{
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const ssize_t n = ::getdents64(fd, buffer.data(), buffer.size());
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        for (ssize_t offset = 0; offset < n;) {
            const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer.data() + offset);
            offset += entry->d_reclen;
            const char *name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            if (!includeHidden && name[0] == '.')
                continue;
            names.starts.push_back(names.bytes.size());
            names.bytes.append(name, std::strlen(name) + 1);
        }
    }
}

void buildRange(const FolderFacts &facts, const Names &names, FileItem *items, size_t begin, size_t end, bool timed)
{
    for (size_t i = begin; i < end; ++i) {
        if (!timed) {
            items[i] = facts.item(names[i]);
            continue;
        }
        QElapsedTimer clock;
        clock.start();
        items[i] = facts.item(names[i]);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        if (seconds > 0.05)
            debugTrace(QString::asprintf("slow item %.2fs ", seconds) + items[i].name);
    }
}

void buildItems(const FolderFacts &facts, const Names &names, QList<FileItem> &items)
{
    const bool timed = traceEnabled();
    items.resize(qsizetype(names.size()));
    FileItem *storage = items.data();
    const int helpers = std::min(helperPool().maxThreadCount(), QThread::idealThreadCount() - 1);
    if (names.size() < parallelThreshold || helpers < 1) {
        buildRange(facts, names, storage, 0, names.size(), timed);
        return;
    }
    // Chunks handed out one at a time: entries that cost more (slow disks, big attributes)
    // do not leave one thread with all the work. Each slot is written by exactly one thread.
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (;;) {
            const size_t begin = next.fetch_add(chunkSize);
            if (begin >= names.size())
                return;
            buildRange(facts, names, storage, begin, std::min(begin + chunkSize, names.size()), timed);
        }
    };
    // Only idle helpers join: with every helper busy on another big folder this thread does
    // the work alone instead of waiting for one to come free.
    std::latch done(helpers);
    for (int i = 0; i < helpers; ++i) {
        const bool started = helperPool().tryStart([&] {
            work();
            done.count_down();
        });
        if (!started)
            done.count_down();
    }
    work();
    done.wait();
}

} // namespace

FolderListing listFolderNow(const QString &path, bool includeHidden)
{
    debugTrace(QStringLiteral("list detached start"));
    FolderListing listing;
    const FolderFacts facts(path);
    Names names;
    int code = facts.descriptor() < 0 ? facts.openError() : readNames(facts.descriptor(), includeHidden, names);
    if (code != 0) {
        listing.errorCode = code;
        listing.error = errorSentence(path, code);
        return listing;
    }
    debugTrace(QStringLiteral("contents done ") + QString::number(names.size()));

    // Built in place, then the hidden ones dropped in place: the items exist once.
    buildItems(facts, names, listing.items);
    names = {};
    if (!includeHidden)
        listing.items.removeIf([](const FileItem &item) { return item.isHidden; });
    debugTrace(QStringLiteral("items built"));
    return listing;
}

std::optional<QString> folderOpenError(const QString &path)
{
    const FolderFacts facts(path);
    if (facts.descriptor() >= 0)
        return std::nullopt;
    return errorSentence(path, facts.openError());
}

QFuture<FolderListing> listFolder(const QString &path, bool includeHidden)
{
    // A promise rather than QtConcurrent::run: a caller that waits on the future would
    // otherwise run a listing that has not started yet on its own (main) thread.
    auto promise = std::make_shared<QPromise<FolderListing>>();
    QFuture<FolderListing> future = promise->future();
    promise->start();
    listingPool().start([promise, path, includeHidden] {
        promise->addResult(listFolderNow(path, includeHidden));
        promise->finish();
    });
    return future;
}

const QString &homeFolderPath()
{
    static const QString home = Paths::homeFolder();
    return home;
}
