#pragma once

#include "core/CancellationFlag.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <string_view>
#include <sys/types.h>
#include <vector>

// The one folder walker behind folder statistics, the duplicate scan and search.
//
// What it promises:
// - It never follows a symbolic link below the root: every folder is opened beneath the
//   root's descriptor with links refused at every step (the root itself may be a link).
// - It never enters a pseudo file system (proc, sysfs, devtmpfs, cgroup …) or a network
//   mount below the root; the root's own file system is always walked, so a walk started
//   inside such a mount covers it. Checked with fstatfs only where the device changes.
// - Folders that cannot be opened or read are skipped silently; the walk goes on.
// - It runs on the calling thread plus helper threads it starts and joins itself (never the
//   shared thread pool, so a caller running on that pool cannot starve it). Folders are
//   visited in no fixed order, several at once; a folder of more than 2,048 entries (or
//   Options::batchSize) is visited in batches of its entries, several batches at once.
namespace TreeWalk {

struct Options
{
    bool skipHidden = false;          // entries whose name begins with "." or that the folder's ".hidden" lists
    bool skipHiddenFolders = false;   // only folders so named
    bool skipPackageContents = false; // list a bundle folder (Foo.app …) but never walk into it
    int threads = 0;                  // at most this many threads; 0: the machine's core count
    int maxDepth = -1;                // folders more levels below the root are not walked (0: the root only); < 0: no limit
    int batchSize = 0;                // a folder of more entries is visited in batches of this many; 0: 2,048
    // A folder's subfolders are offered to idle threads before its own entries are visited
    // (so the root is not always visited first): for visitors that take long per entry.
    bool subfoldersFirst = false;
    // Told of every folder below the root that the walk meant to list and could not, or
    // could list only in part: its native path and errno (EXDEV for a mount the walk does
    // not enter). Called on the walk's threads, concurrently. Folders left out on purpose
    // (hidden, package contents, beyond maxDepth) are not reported.
    std::function<void(const QByteArray &path, int error)> unreadable;
};

struct Entry
{
    std::string_view name;  // NUL-terminated in the listing buffer
    unsigned char type;     // DT_REG, DT_DIR, DT_LNK …; never DT_UNKNOWN (resolved with a stat)
};

// One listed folder (or one batch of a wide folder's entries), valid only during the
// visitor's call.
struct Folder
{
    int fd;                       // the open folder: use *at() calls with entry names
    QByteArray path;              // native path, no trailing "/" (except for "/")
    dev_t device;
    std::vector<Entry> entries;   // after the options' filtering; "." and ".." never appear

    QByteArray pathOf(std::string_view name) const;
};

// Called once per folder, the root first (unless Options::subfoldersFirst), on any of the walk's threads, concurrently; for a
// wide folder once per batch of its entries (each entry in exactly one batch, every batch
// with the folder's fd, path and device).
// `worker` is 0 … threads-1, fixed for the thread, so callers can keep per-thread state.
// Returning false stops the whole walk.
using Visitor = std::function<bool(const Folder &folder, int worker)>;

enum class Outcome {
    notOpened, // the root is missing or not a readable folder: nothing visited
    completed, // every reachable folder was visited
    stopped,   // a visitor returned false or the flag was set
};

// Walks `root`. The flag is read once per folder; visitors that need a finer stop read it
// themselves.
Outcome walk(const QString &root, const Options &options, const CancellationFlag &flag, const Visitor &visitor);

// How many workers walk() will use with `options` (the size for per-worker state).
int workerCount(const Options &options);

// Opens `relative` (a path below the folder `rootFd`, as a walk's folder paths are below its
// root) with `flags`, as the walk opens folders: no symbolic link at any step, nothing
// outside the root. On kernels without openat2 only the last step is guarded. -1 with errno
// on failure.
int openBeneath(int rootFd, const char *relative, int flags);

} // namespace TreeWalk
