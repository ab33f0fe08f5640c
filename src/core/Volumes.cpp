/*
 * Lists the mounted volumes and gives each its name, its space and whether it is internal or
 * ejectable, from the mount table, statvfs, udev's label links and sysfs. Listing takes only paths
 * from the mount table and the gvfs folder, while `volumeInfo` asks the volume itself and may
 * block. Display names use the same naming helpers, with a process-wide cache that serves the
 * system environment alone and is guarded by a mutex. The mount table is fetched anew on each call
 * that needs it, so changes in mounts are seen.
 */
#include "core/Volumes.h"

#include "platform/FileNames.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <sys/statvfs.h>

namespace {


// udev's by-label links escape unsafe characters as \xHH.
QString decodeUdevLabel(const QString &name)
{
    // Collected as bytes and decoded at the end, because one UTF-8 character can span several
    // escapes: "\xc3\xa9" is two bytes but the single letter é.
    QByteArray out;
    const QByteArray raw = FileNames::toKernel(name);
    for (int i = 0; i < raw.size(); ++i) {
        // The bound makes sure both hex digits exist. An escape that is cut short or does not
        // parse is copied as it stands, while "My\x20Disk" becomes "My Disk".
        if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
            bool ok = false;
            const int value = raw.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(raw[i]);
    }
    return QString::fromUtf8(out);
}

// The label of a block device ("/dev/sda2"), read from udev's by-label links.
QString deviceLabel(const QString &device)
{
    if (!device.startsWith(QLatin1String("/dev/")))
        return {};
    // Both sides are resolved before comparing, since the mount source can itself be a link, as
    // /dev/mapper names usually are.
    const QString target = QFileInfo(device).canonicalFilePath();
    const QDir labels(QStringLiteral("/dev/disk/by-label"));
    // `QDir::System` is needed because the links lead to device files, which `QDir::Files` alone
    // leaves out.
    for (const QString &name : labels.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        // A path that does not resolve gives an empty string, so without the first test a missing
        // device would match a dangling label link.
        if (!target.isEmpty() && QFileInfo(labels.filePath(name)).canonicalFilePath() == target)
            return decodeUdevLabel(name);
    }
    return {};
}

struct BlockFacts
{
    bool removable = false;
    bool usb = false;
};

// The disk behind a mount's device number, from sysfs.
BlockFacts blockFacts(unsigned major, unsigned minor)
{
    BlockFacts facts;
    if (major == 0)
        return facts; // no block device (network, fuse)
    // The resolved path runs through the device's parents, for example 8:2 may end in
    // "/block/sda/sda2", and a disk on USB has a "/usb" part on the way.
    const QString device = QFileInfo(QStringLiteral("/sys/dev/block/%1:%2").arg(major).arg(minor)).canonicalFilePath();
    if (device.isEmpty())
        return facts;
    facts.usb = device.contains(QLatin1String("/usb"));
    QString disk = device;
    // Only a partition's folder holds a "partition" file. The "removable" flag belongs to the
    // whole disk one level up, so ".../sda/sda2" is cut to ".../sda".
    if (QFile::exists(device + QStringLiteral("/partition")))
        disk = QFileInfo(device).path();
    QFile removable(disk + QStringLiteral("/removable"));
    // The value read from sysfs ends with a newline, hence the trim before comparing.
    facts.removable = removable.open(QIODevice::ReadOnly) && removable.readAll().trimmed() == "1";
    return facts;
}

// Guards `nameCache`. It is held for a look-up or an insert, not while a name is worked out, so
// two threads may both compute the same name and the later insert replaces the earlier.
QMutex nameCacheLock;
QHash<QString, QString> &nameCache()
{
    static QHash<QString, QString> cache;
    return cache;
}

// The name of a volume root that is not "/".
QString volumeName(const QString &root, const MountTable &table)
{
    const QString gvfs = table.gvfsFolder();
    if (!gvfs.isEmpty() && isPathInside(root, gvfs))
        return gvfsShareDisplayName(itemName(root));
    return itemName(root);
}

} // namespace

const PlaceEnvironment &PlaceEnvironment::system()
{
    static const PlaceEnvironment env{Paths::homeFolder(), [] { return MountTable::current(); }};
    return env;
}

QString rootVolumeName(const MountTable &table)
{
    const MountEntry *root = table.mountAt(QStringLiteral("/"));
    const QString label = root ? deviceLabel(root->source) : QString();
    return label.isEmpty() ? QStringLiteral("Computer") : label;
}

QString locationDisplayName(const QString &path, const PlaceEnvironment &env)
{
    // Only the system's places are cached: a test's home and mounts are its own.
    const bool cached = &env == &PlaceEnvironment::system();
    if (cached) {
        QMutexLocker locker(&nameCacheLock);
        const auto hit = nameCache().constFind(path);
        if (hit != nameCache().constEnd())
            return *hit;
    }
    // The home folder and paths on other volumes return before the insert at the end, so only
    // names on the root file system enter the cache.
    if (path == env.home)
        return itemName(path);
    const MountTable table = env.mounts();
    const QString volume = table.volumeRootOf(path);
    if (volume != QLatin1String("/"))
        return path == volume ? volumeName(volume, table) : itemName(path);

    QString name;
    if (path == QLatin1String("/"))
        name = rootVolumeName(table);
    else
        name = itemName(QDir::cleanPath(path));
    if (name.isEmpty())
        name = path;
    if (cached) {
        QMutexLocker locker(&nameCacheLock);
        nameCache().insert(path, name);
    }
    return name;
}

QStringList mountedVolumes(const PlaceEnvironment &env)
{
    const MountTable table = env.mounts();
    QStringList volumes{QStringLiteral("/")};
    volumes += table.volumeMountPoints();
    const QString gvfs = table.gvfsFolder();
    if (!gvfs.isEmpty()) {
        QStringList shares = QDir(gvfs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        std::sort(shares.begin(), shares.end());
        for (const QString &share : std::as_const(shares)) {
            if (!share.startsWith(QLatin1Char('.')))
                volumes.append(gvfs + QLatin1Char('/') + share);
        }
    }
    return volumes;
}

std::optional<qint64> availableCapacity(const QString &path)
{
    struct statvfs facts {};
    if (::statvfs(FileNames::toKernel(path).constData(), &facts) != 0)
        return std::nullopt;
    // `f_bavail` leaves out blocks reserved for root, and counts are in units of `f_frsize`. Each
    // factor is widened first: 2,000,000 blocks of 4096 bytes are 8,192,000,000, too much for 32
    // bits.
    return qint64(facts.f_bavail) * qint64(facts.f_frsize);
}

std::optional<VolumeInfo> volumeInfo(const QString &root, const PlaceEnvironment &env)
{
    struct statvfs facts {};
    if (::statvfs(FileNames::toKernel(root).constData(), &facts) != 0)
        return std::nullopt;
    VolumeInfo info;
    info.path = root;
    info.total = qint64(facts.f_blocks) * qint64(facts.f_frsize);
    info.free = qint64(facts.f_bavail) * qint64(facts.f_frsize);
    if (info.total <= 0)
        return std::nullopt;
    const MountTable table = env.mounts();
    // The root volume is internal whatever its disk is, even when the system runs from a USB
    // stick, so it returns before the block device is looked at.
    if (root == QLatin1String("/")) {
        info.name = rootVolumeName(table);
        info.isInternal = true;
        return info;
    }
    info.name = volumeName(root, table);
    const QString gvfs = table.gvfsFolder();
    if (!gvfs.isEmpty() && isPathInside(root, gvfs)) {
        info.isEjectable = !gvfsShareIsNetwork(itemName(root)); // phones and cameras
        return info;
    }
    // A network volume leaves with both flags false: neither internal nor ejectable.
    if (table.isNetworkVolume(root))
        return info;
    const MountEntry *mount = table.mountAt(root);
    const BlockFacts block = mount ? blockFacts(mount->major, mount->minor) : BlockFacts{};
    // Without a mount entry, or with major number 0, both facts are false and the volume counts as
    // internal.
    info.isEjectable = block.removable || block.usb;
    info.isInternal = !info.isEjectable;
    return info;
}
