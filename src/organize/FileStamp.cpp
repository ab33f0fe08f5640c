/*
 * Reduces a stat result to the fields that tell whether an item changed; fileStamp takes a path
 * through lstat and then fileStampOf, so both ways in give comparable stamps.
 */
#include "organize/FileStamp.h"

#include "platform/FileNames.h"

#include <sys/stat.h>

FileStamp fileStampOf(const struct stat &st)
{
    FileStamp stamp;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.type = st.st_mode & S_IFMT;
    stamp.size = S_ISDIR(st.st_mode) ? 0 : qint64(st.st_size);
    // 2 s and 5 ns become 2'000'000'005.
    stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    stamp.changedNs = qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return stamp;
}

std::optional<FileStamp> fileStamp(const QString &path)
{
    struct stat st;
    if (::lstat(FileNames::toKernel(path).constData(), &st) != 0)
        return std::nullopt;
    return fileStampOf(st);
}
