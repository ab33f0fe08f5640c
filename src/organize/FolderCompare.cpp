/*
 * Walks two folder trees at the same time, pairs their items by relative path and returns the rows
 * in tree order. SideWalk::walk fills one side's records from several threads; after both walks
 * are joined, measurePackages adds package sizes and Comparison::visit pairs the children folder
 * by folder through pointers into those records. With contents asked for, visit only notes file
 * pairs of equal size in toRead, and readPending reads them in parallel and settles their rows.
 * Both SideWalk objects must stay alive and unchanged until then, because they own the records and
 * the root descriptors.
 */
#include "organize/FolderCompare.h"

#include "core/FileFacts.h"
#include "core/FileHashing.h"
#include "core/FileItem.h"
#include "core/SortKey.h"
#include "core/TreeWalk.h"
#include "platform/FileNames.h"

#include <QDir>
#include <QSet>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace FolderCompare {

namespace {

// Two dates this close count as the same time: file systems and copies round them.
constexpr qint64 closeDatesMs = 2000;
// Pairs of equal size are read in pieces of this size, one piece of each side per thread.
constexpr size_t comparePiece = 256 * 1024;

// Runs `work(i, worker)` for i in [0, count) on up to `threads` threads, the caller
// included; `worker` is 0 … threads-1, fixed for the thread.
void parallelFor(size_t count, int threads, const std::function<void(size_t, int)> &work)
{
    // The shared counter hands out the indexes, so a thread with short jobs takes more of them and
    // no index runs twice. `work` runs on several threads at once and must write only to what
    // belongs to its index or its worker number.
    std::atomic<size_t> next{0};
    auto loop = [&](int worker) {
        for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            work(i, worker);
    };
    std::vector<std::thread> helpers;
    // The caller works too, so one helper fewer than there are jobs is enough: 3 jobs on 8 threads
    // start 2 helpers, and 0 jobs start none.
    const size_t extra = std::min(size_t(std::max(threads, 1) - 1), count > 0 ? count - 1 : 0);
    for (size_t t = 0; t < extra; ++t)
        helpers.emplace_back(loop, int(t) + 1);
    loop(0);
    // The helpers hold `next` and `work` by reference, so they must have ended before this
    // function returns.
    for (std::thread &helper : helpers)
        helper.join();
}

int threadsPerSide()
{
    // Two sides are walked at once, so each gets half the threads: 12 cores give 6 a side, 16 or
    // more give 8, and 1 or 2 still give 2.
    return std::max(2, std::clamp(QThread::idealThreadCount(), 2, 16) / 2);
}

QDateTime dateOf(const struct timespec &time)
{
    // Anything below a millisecond is cut off here; the stamp taken beside this date keeps the
    // nanoseconds.
    return QDateTime::fromMSecsSinceEpoch(qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000, Qt::UTC);
}

// The bytes of the regular files below a package, hidden ones included; links not followed.
qint64 packageBytes(const QByteArray &path)
{
    TreeWalk::Options options;
    options.threads = 1;
    std::atomic<qint64> total{0};
    // The walk needs a flag, but nothing here sets this one: the measuring of a package is not cut
    // short by the comparison's own flag.
    CancellationFlag never;
    TreeWalk::walk(FileNames::fromKernel(path), options, never, [&](const TreeWalk::Folder &folder, int) {
        for (const TreeWalk::Entry &entry : folder.entries) {
            struct stat st;
            // A file whose details can't be read adds nothing, so the total is then the sum of the
            // others.
            if (entry.type == DT_REG && fstatat(folder.fd, entry.name.data(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                total += st.st_size;
        }
        return true;
    });
    return total;
}

// One item found by a walk.
struct Record
{
    QByteArray parent; // relative folder; "" for the root
    QByteArray name;
    Entry entry;
    bool isPackage = false;
};

// One side's walk, with each folder's children.
struct SideWalk
{
    QByteArray root; // native, cleaned
    // Relative folder → its records, each folder's made in one piece by the thread that
    // listed it (nothing is moved again once the walk ends).
    QHash<QByteArray, std::vector<Record>> children;
    size_t count = 0;
    QSet<QByteArray> unreadable;                  // relative folders
    Side side;
    int rootFd = -1;

    ~SideWalk()
    {
        if (rootFd >= 0)
            close(rootFd);
    }

    QByteArray relativeOf(const QByteArray &native) const
    {
        if (native == root)
            return {};
        // The root "/" already ends in the separator, so one byte is skipped and "/etc" gives
        // "etc"; below "/home/a" eight are skipped, and "/home/a/b/c" gives "b/c".
        const qsizetype skip = root.endsWith('/') ? root.size() : root.size() + 1;
        return native.mid(skip);
    }

    void walk(const QString &rootPath, bool hidden, int cap, const CancellationFlag *flag)
    {
        root = FileNames::toKernel(QDir::cleanPath(rootPath));
        TreeWalk::Options options;
        options.skipHidden = !hidden;
        options.skipPackageContents = true;
        options.threads = threadsPerSide();
        // Guards `unreadable`, `children` and `count`, which the walk's threads share. Records are
        // first gathered in `mine` without the lock, so a thread holds it only to hand over a
        // whole batch.
        std::mutex mutex;
        options.unreadable = [&](const QByteArray &path, int) {
            std::lock_guard guard(mutex);
            unreadable.insert(relativeOf(path));
        };
        std::atomic<int> stored{0};
        std::atomic<bool> capped{false};
        CancellationFlag never;
        const TreeWalk::Outcome outcome = TreeWalk::walk(FileNames::fromKernel(root), options, flag ? *flag : never,
                                                         [&](const TreeWalk::Folder &folder, int) {
            const QByteArray parent = relativeOf(folder.path);
            std::vector<Record> mine;
            mine.reserve(folder.entries.size());
            // What was read is kept however the visit ends.
            const auto keep = [&] {
                if (mine.empty())
                    return;
                std::lock_guard guard(mutex);
                count += mine.size();
                std::vector<Record> &kept = children[parent];
                if (kept.empty())
                    kept = std::move(mine);
                else
                    std::move(mine.begin(), mine.end(), std::back_inserter(kept)); // a wide folder's batches
            };
            for (const TreeWalk::Entry &entry : folder.entries) {
                if (isCancelled(flag)) {
                    keep();
                    return false;
                }
                // The counter is shared by the walk's threads, so the cap holds for the whole
                // side. With a cap of 3 the entries drawing 0, 1 and 2 are kept and the one
                // drawing 3 ends the walk; a tree of exactly 3 entries is therefore not marked as
                // capped.
                if (stored.fetch_add(1) >= cap) {
                    capped = true;
                    keep();
                    return false;
                }
                Record record;
                record.parent = parent;
                record.name = QByteArray(entry.name.data(), qsizetype(entry.name.size()));
                struct stat st;
                // An entry whose details can't be read still gets a record, with size 0 and no
                // stamp, so that it isn't taken for missing on this side.
                if (fstatat(folder.fd, entry.name.data(), &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) == 0) {
                    record.entry.modified = dateOf(st.st_mtim);
                    record.entry.stamp = fileStampOf(st);
                    record.entry.isLink = S_ISLNK(st.st_mode);
                    if (S_ISDIR(st.st_mode)) {
                        // Only a directory can be a package. It is then recorded with isDir false,
                        // which makes the comparison treat it as one item and not descend into it;
                        // its size stays 0 until measurePackages.
                        record.isPackage = isPackageName(FileNames::fromKernel(record.name));
                        record.entry.isDir = !record.isPackage;
                    } else {
                        record.entry.size = st.st_size;
                    }
                    if (record.entry.isLink) {
                        char target[4096];
                        // readlinkat writes no terminating zero, so the target is taken by the
                        // length returned. If it fails, linkTarget stays empty.
                        const ssize_t n = readlinkat(folder.fd, entry.name.data(), target, sizeof target);
                        if (n >= 0)
                            record.entry.linkTarget = FileNames::fromKernel(QByteArrayView(target, n));
                    }
                } else {
                    record.entry.modified = distantPast();
                }
                mine.push_back(std::move(record));
            }
            keep();
            return true;
        });
        side.listed = outcome != TreeWalk::Outcome::notOpened;
        side.capped = capped;
        QStringList folders;
        for (const QByteArray &folder : std::as_const(unreadable))
            folders.append(FileNames::fromKernel(folder));
        // A set has no fixed order; sorting first makes the reported folders the same ones from
        // run to run. With 25 unreadable folders the list holds the first 20, while
        // unreadableCount says 25.
        folders.sort();
        side.unreadableCount = int(folders.size());
        side.unreadable = folders.mid(0, maxReported);
        // The root may itself be a link, so it is opened without O_NOFOLLOW. The descriptor stays
        // open for openRegular and is closed by the destructor, which is why a SideWalk is handed
        // on by reference and not copied.
        if (side.listed)
            rootFd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }

    // Sizes of packages: their files together.
    void measurePackages()
    {
        // Must run after the walk has ended, as it goes through the records without the lock. It
        // changes sizes in place and moves nothing, and has to be done before rows or listings
        // copy the entries.
        for (std::vector<Record> &records : children) {
            for (Record &record : records) {
                if (record.isPackage) {
                    const QByteArray relative = record.parent.isEmpty() ? record.name : record.parent + '/' + record.name;
                    record.entry.size =
                        packageBytes(root.endsWith('/') ? QByteArray(root + relative) : QByteArray(root + '/' + relative));
                }
            }
        }
    }
};

// Opens a regular file below a root, no link followed anywhere, and gives its size; -1 for
// anything else.
int openRegular(int rootFd, const QByteArray &relative, qint64 *size)
{
    // O_NONBLOCK keeps the open from waiting for a writer if a named pipe now stands at this path,
    // and O_NOCTTY keeps a terminal from becoming the controlling one; the fstat check then turns
    // both away.
    const int fd = TreeWalk::openBeneath(rootFd, relative.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    *size = st.st_size;
    return fd;
}

// Reads up to `size` bytes; the count read, or -1 on a read error.
ssize_t readFull(int fd, char *buffer, size_t size)
{
    // A single read may return less than asked, so reading goes on until `size` is reached. A
    // count below `size` therefore means the end of the file, which compareBytes relies on when it
    // compares the two counts.
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += size_t(n);
    }
    return ssize_t(got);
}

// `unreadable` also stands for a comparison ended by the flag, so a pair that was only partly read
// is not reported as the same.
enum class Bytes { same, differ, unreadable };

// Reads the two files of a pair side by side, piece by piece, up to the size both have, and
// stops at the first piece that differs. Most files fit one piece: one read a side, since a
// read of exactly the size left needs no second read to see the end.
Bytes compareBytes(int leftRoot, int rightRoot, const QByteArray &relative, char *a, char *b,
                   const CancellationFlag *flag)
{
    qint64 leftSize = 0, rightSize = 0;
    const int left = openRegular(leftRoot, relative, &leftSize);
    if (left < 0)
        return Bytes::unreadable;
    const int right = openRegular(rightRoot, relative, &rightSize);
    if (right < 0) {
        close(left);
        return Bytes::unreadable;
    }
    // These sizes come from the files as opened now, not from the walk, so a file that changed
    // length in between is told apart without reading. Two empty files are the same at once, as
    // the loop below has nothing to do.
    Bytes verdict = leftSize == rightSize ? Bytes::same : Bytes::differ;
    if (verdict == Bytes::same && leftSize > qint64(comparePiece)) {
        posix_fadvise(left, 0, 0, POSIX_FADV_SEQUENTIAL);
        posix_fadvise(right, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    qint64 remaining = leftSize;
    while (verdict == Bytes::same && remaining > 0) {
        if (isCancelled(flag)) {
            verdict = Bytes::unreadable;
            break;
        }
        // Two files of 600 KiB are read as 256, 256 and 88 KiB.
        const size_t piece = size_t(std::min<qint64>(remaining, qint64(comparePiece)));
        const ssize_t x = readFull(left, a, piece);
        const ssize_t y = readFull(right, b, piece);
        // Errors are checked before the bytes: a count of -1 turned into size_t would send memcmp
        // far beyond the buffers.
        if (x < 0 || y < 0)
            verdict = Bytes::unreadable;
        else if (x != y || std::memcmp(a, b, size_t(x)) != 0)
            verdict = Bytes::differ;
        else if (x == 0)
            break; // both shorter now than they were: what they hold is the same
        remaining -= x;
    }
    close(left);
    close(right);
    return verdict;
}

bool datesFarApart(const Entry &a, const Entry &b)
{
    // Exactly 2000 ms apart still counts as the same time; 2001 ms does not.
    return std::abs(a.modified.toMSecsSinceEpoch() - b.modified.toMSecsSinceEpoch()) > closeDatesMs;
}

// Pairs the two walks folder by folder, depth first, each folder's children by name.
struct Comparison
{
    const SideWalk &left;
    const SideWalk &right;
    bool contents;
    const CancellationFlag *flag;
    QList<Row> &rows;
    // Rows of equal-sized files whose bytes are read after the walk of the rows.
    std::vector<std::pair<qsizetype, QByteArray>> toRead;

    struct Child
    {
        QString shown;
        QByteArray name;
        const Record *left = nullptr;
        const Record *right = nullptr;
    };

    std::vector<Child> childrenOf(const QByteArray &folder) const
    {
        std::vector<Child> kids;
        // Maps a name to its position in `kids`, not to an address, since push_back may move the
        // elements. Names are matched by their raw bytes, so two names that differ only in case
        // are two children. The record pointers stay valid because neither walk's `children`
        // changes any more.
        QHash<QByteArray, size_t> byName;
        const auto gather = [&](const SideWalk &walk, bool isLeft) {
            const auto found = walk.children.constFind(folder);
            if (found == walk.children.constEnd())
                return;
            for (const Record &record : *found) {
                auto slot = byName.constFind(record.name);
                if (slot == byName.constEnd()) {
                    slot = byName.insert(record.name, kids.size());
                    kids.push_back({FileNames::fromKernel(record.name), record.name});
                }
                (isLeft ? kids[*slot].left : kids[*slot].right) = &record;
            }
        };
        gather(left, true);
        gather(right, false);
        std::sort(kids.begin(), kids.end(), [](const Child &a, const Child &b) {
            const int order = compareLocalizedStandard(a.shown, b.shown);
            // Names that the localized order takes as equal are ordered by their bytes, which
            // keeps the row order the same each time.
            return order != 0 ? order < 0 : a.name < b.name;
        });
        return kids;
    }

    // The rows of `folder`'s children, each folder's own rows right after it. Recursion as
    // deep as the trees (a path of 4,096 bytes holds at most 2,048 levels).
    void visit(const QByteArray &folder)
    {
        if (isCancelled(flag))
            return;
        // The shown path is built from converted names, while `relative` keeps the raw bytes,
        // because lookups in `children` and the later opening of files need the name exactly as it
        // is on disk.
        const QString prefix = folder.isEmpty() ? QString() : FileNames::fromKernel(folder) + QLatin1Char('/');
        for (const Child &kid : childrenOf(folder)) {
            const QByteArray relative = folder.isEmpty() ? kid.name : folder + '/' + kid.name;
            Row row;
            row.path = prefix + kid.shown;
            bool deeper = false;
            // `deeper` stays false for an item on one side only, so a whole subtree gives a single
            // row. The note is added when the other side failed to list this very folder, since
            // the item may well exist there.
            if (kid.left && !kid.right) {
                row.status = Status::leftOnly;
                row.left = kid.left->entry;
                if (!right.side.listed || right.unreadable.contains(folder))
                    row.note = QStringLiteral("The right folder couldn't be read here");
            } else if (kid.right && !kid.left) {
                row.status = Status::rightOnly;
                row.right = kid.right->entry;
                if (!left.side.listed || left.unreadable.contains(folder))
                    row.note = QStringLiteral("The left folder couldn't be read here");
            } else {
                const Entry &l = kid.left->entry;
                const Entry &r = kid.right->entry;
                row.left = l;
                row.right = r;
                // When a folder faces a file, the row for the pair is added first and the folder's
                // items follow as rows of one side, because the other side has no children under
                // this path.
                deeper = l.isDir || r.isDir;
                // Two folders get no row of their own, only rows for what is inside them; a pair
                // of empty folders therefore leaves nothing in the result.
                if (l.isDir && r.isDir) {
                    visit(relative);
                    continue;
                }
                row.status = Status::different;
                if (l.isDir != r.isDir) {
                    row.note = QStringLiteral("A folder on one side, a file on the other");
                } else if (l.isLink != r.isLink) {
                    row.note = QStringLiteral("A link on one side, a file on the other");
                } else if (l.isLink) {
                    if (l.linkTarget == r.linkTarget)
                        row.status = Status::same;
                    else
                        row.note = QStringLiteral("Links point to different places");
                } else if (l.size != r.size) {
                    row.note = QStringLiteral("Size differs");
                } else if (contents) {
                    // rows.size() is the index this row gets when it is appended below. It stays
                    // right because rows are only ever appended, so nothing may be inserted,
                    // removed or sorted before readPending has run. Until then the row counts as
                    // different.
                    toRead.emplace_back(rows.size(), relative);
                } else if (datesFarApart(l, r)) {
                    row.note = QStringLiteral("Same size, modified at different times");
                } else {
                    row.status = Status::same;
                }
            }
            rows.append(std::move(row));
            if (deeper)
                visit(relative);
        }
    }

    void readPending()
    {
        if (toRead.empty())
            return;
        std::vector<Bytes> verdicts(toRead.size(), Bytes::unreadable);
        const int threads = std::clamp(QThread::idealThreadCount(), 2, 16);
        // Left uninitialised: only the pages reads fill are ever touched, and most files are small.
        std::vector<std::unique_ptr<char[]>> buffers;
        // Two buffers per worker, one for each side: worker 3 uses numbers 6 and 7. Workers never
        // share a buffer, so the reads need no lock.
        for (int i = 0; i < threads * 2; ++i)
            buffers.emplace_back(new char[comparePiece]);
        parallelFor(toRead.size(), threads, [&](size_t i, int worker) {
            verdicts[i] = compareBytes(left.rootFd, right.rootFd, toRead[i].second, buffers[size_t(worker) * 2].get(),
                                       buffers[size_t(worker) * 2 + 1].get(), flag);
        });
        // Rows are changed only here, on the calling thread after the workers have ended; the
        // workers write just their own element of `verdicts`. A pair that differs or can't be read
        // keeps the status `different` that visit gave it.
        for (size_t i = 0; i < toRead.size(); ++i) {
            Row &row = rows[toRead[i].first];
            switch (verdicts[i]) {
            case Bytes::same:
                row.status = Status::same;
                row.note = QStringLiteral("Contents match");
                break;
            case Bytes::differ: row.note = QStringLiteral("Contents differ"); break;
            case Bytes::unreadable: row.note = QStringLiteral("Could not read file contents"); break;
            }
        }
    }
};

} // namespace

QString rawValue(Status status)
{
    switch (status) {
    case Status::leftOnly: return QStringLiteral("leftOnly");
    case Status::rightOnly: return QStringLiteral("rightOnly");
    case Status::different: return QStringLiteral("different");
    case Status::same: return QStringLiteral("same");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new status lacks its case.
    return {};
}

std::optional<Status> statusFromRaw(const QString &raw)
{
    // Searches through rawValue, so the two directions can't drift apart; a new status must also
    // be added to allStatuses to be found here. The match is exact, including case.
    for (Status status : allStatuses) {
        if (rawValue(status) == raw)
            return status;
    }
    return std::nullopt;
}

QString label(Status status)
{
    switch (status) {
    case Status::leftOnly: return QStringLiteral("Only in Left");
    case Status::rightOnly: return QStringLiteral("Only in Right");
    case Status::different: return QStringLiteral("Different");
    case Status::same: return QStringLiteral("Same");
    }
    return {};
}

QString symbol(Status status)
{
    // These names must equal those in organizeRows in OrganizeGlyphs.cpp, where the drawings are
    // registered.
    switch (status) {
    case Status::leftOnly: return QStringLiteral("velto-left-only");
    case Status::rightOnly: return QStringLiteral("velto-right-only");
    case Status::different: return QStringLiteral("velto-different");
    case Status::same: return QStringLiteral("velto-same");
    }
    return {};
}

QColor color(Status status)
{
    switch (status) {
    case Status::leftOnly: return QColor(0x1E, 0x88, 0xE5);  // blue
    case Status::rightOnly: return QColor(0x8E, 0x44, 0xAD); // purple
    case Status::different: return QColor(0xE6, 0x7E, 0x22); // orange
    case Status::same: return QColor(0x2E, 0xA0, 0x43);      // green
    }
    return {};
}

bool Row::isDir() const
{
    return (left && left->isDir) || (right && right->isDir);
}

std::optional<bool> Row::newerSide() const
{
    if (!left || !right || !datesFarApart(*left, *right))
        return std::nullopt;
    // The dates are known here to be more than 2 seconds apart, so a false means that the right is
    // newer, not that they are equal.
    return left->modified > right->modified;
}

QString Row::displayNote() const
{
    // This hides the stored note: a pair noted "Size differs" with dates 1 second apart shows the
    // request to choose, while `note` itself stays as it was.
    if (status == Status::different && !newerSide())
        return QStringLiteral("Choose which side to keep");
    return note;
}

Listing listTree(const QString &root, bool hidden, int cap, const CancellationFlag *flag)
{
    SideWalk walk;
    walk.walk(root, hidden, cap, flag);
    walk.measurePackages();
    Listing listing;
    listing.side = walk.side;
    listing.entries.reserve(qsizetype(walk.count));
    for (const std::vector<Record> &records : std::as_const(walk.children)) {
        for (const Record &record : records) {
            // Folders are listed as entries too, beside the items inside them: a file "b" in the
            // folder "a" gives both "a" and "a/b".
            const QByteArray relative = record.parent.isEmpty() ? record.name : record.parent + '/' + record.name;
            listing.entries.insert(FileNames::fromKernel(relative), record.entry);
        }
    }
    return listing;
}

Result compare(const QString &leftRoot, const QString &rightRoot, bool contents, bool hidden, const CancellationFlag *flag)
{
    SideWalk left, right;
    {
        // The right side walks on a thread of its own while the caller walks the left. Both are
        // joined before anything else touches the records, which are read without a lock from then
        // on.
        std::thread other([&] { right.walk(rightRoot, hidden, entryCap, flag); });
        left.walk(leftRoot, hidden, entryCap, flag);
        other.join();
    }
    left.measurePackages();
    right.measurePackages();

    Result result;
    result.left = left.side;
    result.right = right.side;
    result.rows.reserve(qsizetype(std::max(left.count, right.count)));
    // Holds references to both walks and to result.rows, so the rows are written straight into the
    // result. readPending must follow visit, which fills toRead and fixes the row indexes.
    Comparison comparison{left, right, contents, flag, result.rows, {}};
    comparison.visit(QByteArray());
    comparison.readPending();
    return result;
}

std::optional<QString> contentHash(const QString &path)
{
    // A link at `path` is followed here, unlike in openRegular, so the hash is that of the file it
    // leads to.
    const int fd = ::open(FileNames::toKernel(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    std::optional<QString> digest;
    // A folder, a pipe or a device leaves `digest` unset without being read, and the descriptor is
    // closed on this way out as well.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        digest = sha256OfDescriptor(fd);
    close(fd);
    return digest;
}

} // namespace FolderCompare
