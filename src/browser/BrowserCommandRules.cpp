/*
 * Holds the rules for what may go into which folder and the wording of the messages that go with
 * them. The trash, archive and refusal rules work on path text alone, so their answers don't
 * depend on whether a path exists. onSameVolume is different: it asks the kernel through statx and
 * can wait for a slow disk. The refusal functions return an empty string for no objection, and
 * callers test for that.
 */
#include "browser/BrowserCommands.h"

#include "core/Formatters.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "platform/Trash.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>

#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x00001000U
#endif

namespace {

// Identifies a mounted file system. The mount number means something only while hasMount is true;
// its zero is just the starting value.
struct VolumeKey
{
    quint32 major = 0;
    quint32 minor = 0;
    quint64 mount = 0;
    bool hasMount = false;
};

// Gives no value when statx fails, for instance because the path is missing.
std::optional<VolumeKey> volumeKey(const QString &path, bool follow)
{
    struct statx sx = {};
    const QByteArray native = FileNames::toKernel(path);
    if (statx(AT_FDCWD, native.constData(), follow ? 0 : AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &sx) != 0)
        return std::nullopt;
    VolumeKey key{sx.stx_dev_major, sx.stx_dev_minor, 0, false};
    // The kernel sets this bit only if it filled in the mount number. Where it doesn't,
    // onSameVolume has to rely on the device numbers alone.
    if (sx.stx_mask & STATX_MNT_ID) {
        key.mount = sx.stx_mnt_id;
        key.hasMount = true;
    }
    return key;
}

} // namespace

bool onSameVolume(const QString &item, const QString &folder)
{
    // A rename moves a link itself, so the item is looked up without following it. It lands in the
    // directory that a link to a folder points to, so the folder is followed.
    const auto a = volumeKey(item, false);
    const auto b = volumeKey(folder, true);
    if (!a || !b)
        return false;
    // Two bind mounts of one disk share the device but not the mount: a rename between
    // them fails with EXDEV, so they count as two volumes.
    if (a->hasMount && b->hasMount && a->mount != b->mount)
        return false;
    return a->major == b->major && a->minor == b->minor;
}

// Entries must be lower case and without a dot, because isArchivePath lowers the extension it
// finds and looks it up exactly.
const QStringList &archiveExtensions()
{
    static const QStringList list = {
        QStringLiteral("zip"), QStringLiteral("tar"), QStringLiteral("tgz"), QStringLiteral("gz"), QStringLiteral("z"),
        QStringLiteral("bz2"), QStringLiteral("tbz"), QStringLiteral("tbz2"), QStringLiteral("xz"), QStringLiteral("txz"),
        QStringLiteral("7z"), QStringLiteral("rar"), QStringLiteral("iso"), QStringLiteral("cpio"), QStringLiteral("xar"),
        QStringLiteral("pkg"), QStringLiteral("lz"), QStringLiteral("lzma"), QStringLiteral("tlz"), QStringLiteral("zst"),
        QStringLiteral("tzst"), QStringLiteral("lz4"), QStringLiteral("dmg"), QStringLiteral("cab"), QStringLiteral("lha"),
        QStringLiteral("lzh"), QStringLiteral("arj"), QStringLiteral("sit"), QStringLiteral("sitx"), QStringLiteral("deb"),
        QStringLiteral("rpm"), QStringLiteral("cbz"), QStringLiteral("cbr"), QStringLiteral("cb7"), QStringLiteral("jar"),
        QStringLiteral("apk"), QStringLiteral("ipa")};
    return list;
}

bool isArchivePath(const QString &path)
{
    static const QSet<QString> set(archiveExtensions().begin(), archiveExtensions().end());
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension counts, so backup.tar.gz is looked up as gz. A dot at position 0, as
    // in .zip, begins a hidden name rather than an extension, and a name without a dot gives -1.
    if (dot <= 0)
        return false;
    return set.contains(name.mid(dot + 1).toLower());
}

QStringList transferablePaths(const QStringList &paths, const QString &destination, bool move)
{
    QStringList kept;
    for (const QString &path : paths) {
        if (canTransferInto(path, destination, move))
            kept.append(path);
    }
    return kept;
}

bool takesNewItems(const QString &folder)
{
    return !Trash::isInsideTrash(QDir::cleanPath(folder));
}

bool isTrashItemsFolder(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    const QString trash = parentFolder(clean);
    // The parent has to count as inside a trash and the grandparent must not. A deeper
    // files/old/files fails the last test, since its grandparent is the items folder and still
    // inside.
    return itemName(clean) == u"files" && Trash::isInsideTrash(trash) && !Trash::isInsideTrash(parentFolder(trash));
}

QString trashTakesNoItems()
{
    return QStringLiteral("The Trash takes items only through Move to Trash, so that each can be put back.");
}

QString dropRefusalByPath(const QStringList &paths, const QString &folder, const QString &folderName)
{
    const QString into = QDir::cleanPath(folder);
    QString first;
    bool itself = false;
    for (const QString &path : paths) {
        const QString item = QDir::cleanPath(path);
        // One item that is neither the folder nor an ancestor of it is enough to allow the drop.
        // Otherwise the first item sets the wording: /a/b into /a/b/c, shown as c, says that b
        // can't go into c, a folder inside it.
        if (item != into && !isPathInside(into, item))
            return {};
        if (first.isEmpty()) {
            first = itemName(item);
            itself = item == into;
        }
    }
    if (first.isEmpty())
        return {};
    const QString name = QStringLiteral("\u201C") + first + QStringLiteral("\u201D");
    if (itself)
        return name + QStringLiteral(" can't go into itself.");
    return name + QStringLiteral(" can't go into \u201C") + folderName + QStringLiteral("\u201D, a folder inside it.");
}

QString trashUndoLabel(int count)
{
    return count == 1 ? QStringLiteral("Move to Trash") : QStringLiteral("Move %1 Items to Trash").arg(formatCount(count));
}

QString moveOrCopyMessage(bool move, const QStringList &paths)
{
    // Cleaning removes a trailing slash, without which /a/b/ would give an empty name instead of
    // b.
    const QString subject = paths.size() == 1
        ? QStringLiteral("\u201C%1\u201D").arg(QDir::cleanPath(paths.first()).section(QLatin1Char('/'), -1))
        : QStringLiteral("%1 items").arg(formatCount(paths.size()));
    return (move ? QStringLiteral("Move ") : QStringLiteral("Copy ")) + subject + QStringLiteral(" to\u2026");
}
