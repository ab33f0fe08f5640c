// The file-system services FileOps shares with other subsystems: who an object is, the
// fingerprint of what Velto made, and a folder to put things in. Any thread; blocking.
#include "fileops/FileOps.h"

#include "platform/Descriptor.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/FolderTrail.h"
#include "platform/Paths.h"

#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The kernel fills `sx` only on success; otherwise it is uninitialised, so `ok` has to be tested
// before any fact is read.
struct StatxResult
{
    bool ok = false;
    struct statx sx;
};

StatxResult statxNoFollow(const QString &path)
{
    StatxResult result;
    result.ok = ::statx(AT_FDCWD, FileNames::toKernel(path).constData(), AT_SYMLINK_NOFOLLOW,
                        STATX_BASIC_STATS | STATX_BTIME, &result.sx)
        == 0;
    return result;
}

FileIdentity identityOf(const struct statx &sx)
{
    FileIdentity identity;
    // Both halves of the device number share one value: major 8, minor 1 becomes 8 * 4294967296 +
    // 1 = 34359738369. addBelow takes it apart again, so the two must change together.
    identity.device = (quint64(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    identity.inode = sx.stx_ino;
    // A file system may not answer the request for a birth time, and the mask tells whether it
    // did; without the bit `created` keeps its 0.
    if (sx.stx_mask & STATX_BTIME)
        identity.created = double(sx.stx_btime.tv_sec) + double(sx.stx_btime.tv_nsec) / 1e9;
    return identity;
}

std::optional<TreeManifest::Item> manifestItemAt(int folderFd, const char *name)
{
    StatxResult st;
    st.ok = ::statx(folderFd, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st.sx) == 0;
    if (!st.ok)
        return std::nullopt;
    return FileOps::manifestItem(st.sx);
}

// Adds everything below the folder `name` in `parentFd`: hidden items included, links
// recorded as themselves and never descended into, unreadable folders skipped. Walked by
// descriptors with names as bytes, so any depth and any name is seen.
void addBelow(TreeManifest &manifest, int parentFd, const QByteArray &name, const TreeManifest::Item &root)
{
    FolderTrail trail;
    trail.start(::fcntl(parentFd, F_DUPFD_CLOEXEC, 0));
    struct Frame
    {
        QString keyPrefix;
        std::vector<QByteArray> names;
        size_t next = 0;
    };
    std::vector<Frame> frames;
    auto enter = [&](const QByteArray &folder, const TreeManifest::Item &item, const QString &keyPrefix) {
        const dev_t device = makedev(unsigned(item.identity.device >> 32), unsigned(item.identity.device));
        // A folder that cannot be entered gets no frame, so its own item, already in the manifest,
        // stays and only its contents are left out.
        if (trail.enter(folder, device, ino_t(item.identity.inode)) != 0)
            return;
        Frame frame{keyPrefix, {}, 0};
        FileSystem::readNames(trail.current(), frame.names);
        frames.push_back(std::move(frame));
    };
    enter(name, root, QString());
    while (!frames.empty()) {
        const int fd = trail.current();
        Frame &frame = frames.back();
        // A folder that is used up gives back its frame and its trail level together; the two must
        // keep the same depth, since the top frame's names are looked up in trail.current().
        if (fd < 0 || frame.next == frame.names.size()) {
            frames.pop_back();
            trail.leave();
            continue;
        }
        // Copied out, and the position moved on, before `enter` can grow the vector and move the
        // frames; afterwards the loop goes on with the next name.
        const QByteArray entry = frame.names[frame.next++];
        const std::optional<TreeManifest::Item> item = manifestItemAt(fd, entry.constData());
        if (!item)
            continue; // vanished meanwhile
        // In the folder "sub" the entry "file.txt" gets the key "sub/" + "file.txt" =
        // "sub/file.txt".
        const QString key = frame.keyPrefix + FileNames::fromKernel(entry);
        manifest.items.insert(key, *item);
        if (item->isDirectory)
            enter(entry, *item, key + QLatin1Char('/')); // invalidates `frame`
    }
}

} // namespace

TreeManifest::Item FileOps::manifestItem(const struct statx &facts)
{
    TreeManifest::Item item;
    item.isDirectory = S_ISDIR(facts.stx_mode);
    item.identity = identityOf(facts);
    if (!item.isDirectory) {
        item.size = qint64(facts.stx_size);
        item.modified = double(facts.stx_mtime.tv_sec) + double(facts.stx_mtime.tv_nsec) / 1e9;
    }
    return item;
}

std::optional<FileIdentity> FileOps::fileIdentity(const QString &path)
{
    const StatxResult st = statxNoFollow(path);
    if (!st.ok)
        return std::nullopt;
    return identityOf(st.sx);
}

TreeManifest FileOps::treeManifest(const QString &path)
{
    TreeManifest manifest;
    const QString root = standardizedPath(path);
    const Descriptor parent(::open(FileNames::toKernel(parentFolder(root)).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const QByteArray name = FileNames::toKernel(itemName(root));
    // The file system's root has no name in a parent, so it gives an empty manifest, as does a
    // parent that cannot be opened.
    if (parent.get() < 0 || root == QLatin1String("/"))
        return manifest;
    const std::optional<TreeManifest::Item> rootItem = manifestItemAt(parent.get(), name.constData());
    if (!rootItem)
        return manifest;
    manifest.items.insert(QString(), *rootItem);
    if (rootItem->isDirectory)
        addBelow(manifest, parent.get(), name, *rootItem);
    return manifest;
}

std::optional<FileOpError> FileOps::ensureFolder(const QString &path)
{
    const QString clean = standardizedPath(path);
    struct stat st;
    // Follows links, so a link to a folder counts as the folder. A dangling link fails here, then
    // meets EEXIST at mkdir and ends as an error, because the second stat fails too.
    if (::stat(FileNames::toKernel(clean).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return std::nullopt;
        return FileOpError{itemName(clean) + QStringLiteral(" is a file, not a folder"), ENOTDIR};
    }
    // With only /a present, /a/b/c goes up to /a, then makes b and c on the way back. "/" ends the
    // climb.
    if (clean != QLatin1String("/")) {
        if (std::optional<FileOpError> error = ensureFolder(parentFolder(clean)))
            return error;
    }
    if (::mkdir(FileNames::toKernel(clean).constData(), 0777) == 0)
        return std::nullopt;
    // Saved at once, because the stat below may overwrite errno.
    const int code = errno;
    if (code == EEXIST && ::stat(FileNames::toKernel(clean).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return std::nullopt; // made by someone else meanwhile
    const SystemError error = FileSystem::errorFor(code, clean, QStringLiteral("created"));
    return FileOpError{error.message, error.code};
}

bool isCaseOnlyRename(const QString &a, const QString &b)
{
    const QString folder = parentFolder(a);
    if (parentFolder(b) != folder)
        return false;
    const QString nameA = itemName(a);
    const QString nameB = itemName(b);
    if (nameA.compare(nameB, Qt::CaseInsensitive) != 0)
        return false;
    const std::optional<FileIdentity> first = FileOps::fileIdentity(a);
    const std::optional<FileIdentity> second = FileOps::fileIdentity(b);
    if (!first || !second || first->device != second->device)
        return false;
    if (first->inode == second->inode)
        return true;
    // FUSE disks (exfat-fuse) give one file another inode number under each spelling: there
    // the folder's listing tells. `b` reaches `a` when `a` is listed, `b` itself is not, and
    // no other entry matches `b` but for case.
    const Descriptor fd(::open(FileNames::toKernel(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<QByteArray> names;
    if (fd.get() < 0 || FileSystem::readNames(fd.get(), names) != 0)
        return false;
    bool listedA = false;
    int matches = 0;
    for (const QByteArray &raw : names) {
        const QString name = FileNames::fromKernel(raw);
        // An entry spelled exactly like `b` is a separate item that the rename would meet. With
        // equal names the test is skipped, as the entry is `a` itself.
        if (name == nameB && nameA != nameB)
            return false;
        listedA = listedA || name == nameA;
        // Renaming "Photo.jpg" to "photo.jpg": a listing with just "Photo.jpg" gives listedA and
        // one match, so true; with "PHOTO.jpg" beside it there are two matches and the answer is
        // false.
        matches += name.compare(nameB, Qt::CaseInsensitive) == 0 ? 1 : 0;
    }
    return listedA && matches == 1;
}
