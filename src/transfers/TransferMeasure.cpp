/*
 * Estimates the size of a transfer from file metadata, without reading file contents.
 * measureSources() decides on the calling thread whether to count at all, then queues
 * countFilesAndBytes() on the pool. That function sizes directly chosen files and links itself and
 * passes each folder to countTree(), which spreads the walk over several threads.
 */
#include "transfers/TransferMeasure.h"

#include "core/TreeWalk.h"
#include "platform/FileNames.h"
#include "platform/MountTable.h"
#include "platform/Paths.h"
#include "transfers/TransferControl.h"

#include <QtConcurrentRun>
#include <QThreadPool>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

FilesAndBytes countTree(const QString &root, const TransferControl *control)
{
    TreeWalk::Options options;
    // One slot for each walking thread, picked by its worker number, so the callback adds without
    // a lock. The slots are summed after the walk.
    std::vector<FilesAndBytes> totals(size_t(TreeWalk::workerCount(options)));
    // The walk requires a flag, but this one is never raised; a cancel takes effect when the
    // callback returns false.
    CancellationFlag never;
    TreeWalk::walk(root, options, never, [&](const TreeWalk::Folder &folder, int worker) {
        if (control && control->isCancelled())
            return false;
        FilesAndBytes &mine = totals[size_t(worker)];
        for (const TreeWalk::Entry &entry : folder.entries) {
            if (entry.type != DT_REG)
                continue;
            struct stat st;
            // The entry names are NUL-terminated inside the listing buffer.
            if (::fstatat(folder.fd, entry.name.data(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                mine.bytes += st.st_size;
            // Counted even when the stat fails: three files with one unreadable give 3 files and
            // the bytes of two.
            ++mine.files;
        }
        return true;
    });
    FilesAndBytes sum;
    for (const FilesAndBytes &part : totals) {
        sum.bytes += part.bytes;
        sum.files += part.files;
    }
    return sum;
}

} // namespace

FilesAndBytes countFilesAndBytes(const QStringList &paths, const TransferControl *control)
{
    FilesAndBytes totals;
    for (const QString &path : paths) {
        if (control && control->isCancelled())
            return totals;
        struct stat st;
        if (::lstat(FileNames::toKernel(path).constData(), &st) != 0)
            continue;
        if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
            totals.bytes += st.st_size;
            totals.files += 1;
        } else if (S_ISDIR(st.st_mode)) {
            const FilesAndBytes tree = countTree(path, control);
            totals.bytes += tree.bytes;
            totals.files += tree.files;
        }
    }
    return totals;
}

QFuture<FilesAndBytes> measureSources(const QStringList &sources, std::shared_ptr<TransferControl> control,
                                      QThreadPool *pool)
{
    const MountTable mounts = MountTable::current();
    for (const QString &source : sources) {
        // A single network source zeroes the totals of the whole job, local sources included.
        if (mounts.isOnNetworkFileSystem(standardizedPath(source)))
            return QtFuture::makeReadyFuture(FilesAndBytes());
    }
    return QtConcurrent::run(pool, [sources, control] { return countFilesAndBytes(sources, control.get()); });
}
