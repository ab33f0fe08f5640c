/*
 * Turns the kernel's mountinfo text into a list of entries and answers from it which volume or
 * mount holds a path. parseMountInfo() fills the entries, current() and read() wrap them in a
 * MountTable with the login name and runtime folder, and the queries then compare path strings
 * without touching the disk. Most questions about volumes come down to isVolumeRoot(), which
 * relies on mountAt() for real mounts and on gvfsFolder() for network shares, since those are
 * plain folders inside a single gvfs mount. Table order carries meaning: of several mounts at the
 * same place, the last one is the visible one.
 */
#include "platform/MountTable.h"

#include "platform/Paths.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QUrl>

#include <unistd.h>
#include <pwd.h>

namespace {

// mountinfo writes space, tab, newline and backslash as three octal digits after "\".
QString decodeField(const QByteArray &field)
{
    // Without a backslash there is nothing to decode, so the byte loop is skipped.
    if (!field.contains('\\'))
        return QString::fromUtf8(field);
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        // The bound makes sure three characters follow the backslash; a shorter tail is copied as
        // it stands. "My\040Disk" gives digits "040", octal for 32, a space; i then moves 3
        // further and the loop's own step passes the last digit.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (char c : digits)
                ok = ok && c >= '0' && c <= '7';
            if (ok) {
                out.append(char(digits.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    // An escape stands for one byte, not one character, so UTF-8 is decoded only once the whole
    // field has been put together.
    return QString::fromUtf8(out);
}


// "smb-share:server=nas,share=docs" -> {server: nas, share: docs}; values are %-escaped.
QHash<QString, QString> gvfsShareKeys(const QString &name)
{
    QHash<QString, QString> keys;
    const int colon = name.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return keys;
    // Splitting comes before the %-decoding, so a comma or equals sign escaped inside a value
    // cannot cut it in two.
    for (const QString &pair : name.mid(colon + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int eq = pair.indexOf(QLatin1Char('='));
        // Pairs without "=" or with an empty key are dropped; a later "=" stays in the value.
        if (eq > 0)
            keys.insert(pair.left(eq), QUrl::fromPercentEncoding(pair.mid(eq + 1).toUtf8()));
    }
    return keys;
}

QString loginName()
{
    // The account entry of the real user id comes first; the environment is asked only when there
    // is no such entry.
    if (const passwd *entry = getpwuid(getuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

} // namespace

QList<MountEntry> parseMountInfo(const QByteArray &text)
{
    QList<MountEntry> entries;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // id parent major:minor root mountpoint options [optional…] - fstype source superoptions
        const int dash = fields.indexOf("-", 6);
        // The optional fields vary in number, so the "-" is searched for from index 6 on. Finding
        // it there also proves that fields 0 to 5 exist. In "41 28 8:17 / /media/usb0 rw shared:5
        // - ext4 /dev/sdb1 rw" the dash is at 7, the type at 8 and the source at 9.
        if (dash < 0 || dash + 2 >= fields.size())
            continue;
        MountEntry entry;
        bool idOk = false, parentOk = false;
        entry.id = fields[0].toInt(&idOk);
        entry.parentId = fields[1].toInt(&parentOk);
        const QList<QByteArray> device = fields[2].split(':');
        if (!idOk || !parentOk || device.size() != 2)
            continue;
        entry.major = device[0].toUInt();
        entry.minor = device[1].toUInt();
        entry.root = decodeField(fields[3]);
        entry.mountPoint = decodeField(fields[4]);
        entry.options = QString::fromUtf8(fields[5]);
        entry.fsType = decodeField(fields[dash + 1]);
        entry.source = decodeField(fields[dash + 2]);
        // The super options may be absent without making the line malformed.
        entry.superOptions = dash + 3 < fields.size() ? QString::fromUtf8(fields[dash + 3]) : QString();
        // The queries below compare absolute paths, so an entry with any other mount point is of
        // no use to them.
        if (!entry.mountPoint.startsWith(QLatin1Char('/')))
            continue;
        entries.append(entry);
    }
    return entries;
}

bool isKernelFileSystem(const QString &fsType)
{
    static const QStringList kernel = {
        QStringLiteral("proc"),       QStringLiteral("sysfs"),       QStringLiteral("devtmpfs"),
        QStringLiteral("devpts"),     QStringLiteral("cgroup"),      QStringLiteral("cgroup2"),
        QStringLiteral("autofs"),     QStringLiteral("securityfs"),  QStringLiteral("pstore"),
        QStringLiteral("bpf"),        QStringLiteral("debugfs"),     QStringLiteral("tracefs"),
        QStringLiteral("configfs"),   QStringLiteral("fusectl"),     QStringLiteral("mqueue"),
        QStringLiteral("hugetlbfs"),  QStringLiteral("binfmt_misc"), QStringLiteral("efivarfs"),
        QStringLiteral("ramfs"),      QStringLiteral("nsfs"),        QStringLiteral("rpc_pipefs"),
        QStringLiteral("selinuxfs"),  QStringLiteral("nfsd"),
    };
    return kernel.contains(fsType);
}

bool isPseudoFileSystem(const QString &fsType)
{
    // Beyond the kernel's own: memory and image file systems that hold files but are no
    // drive, and FUSE services that are not one either (gvfs shares are listed on their own).
    static const QStringList noVolume = {
        QStringLiteral("tmpfs"),       QStringLiteral("overlay"),        QStringLiteral("squashfs"),
        QStringLiteral("fuse.portal"), QStringLiteral("fuse.gvfsd-fuse"), QStringLiteral("fuse.snapfuse"),
        QStringLiteral("fuse.lxcfs"),
    };
    return isKernelFileSystem(fsType) || noVolume.contains(fsType);
}

bool isNetworkFileSystem(const QString &fsType)
{
    // Names are compared whole. A FUSE file system counts only under its full "fuse." subtype; a
    // bare "fuse" is not taken for a network one.
    static const QStringList network = {
        QStringLiteral("nfs"),        QStringLiteral("nfs4"),       QStringLiteral("cifs"),
        QStringLiteral("smb3"),       QStringLiteral("smbfs"),      QStringLiteral("ncpfs"),
        QStringLiteral("afs"),        QStringLiteral("ceph"),       QStringLiteral("glusterfs"),
        QStringLiteral("davfs"),      QStringLiteral("afpfs"),      QStringLiteral("9p"),
        QStringLiteral("fuse.sshfs"), QStringLiteral("fuse.rclone"), QStringLiteral("fuse.s3fs"),
        QStringLiteral("fuse.davfs2"), QStringLiteral("fuse.afpfs"), QStringLiteral("fuse.glusterfs"),
        QStringLiteral("fuse.cephfs"),
    };
    return network.contains(fsType);
}

QString gvfsShareScheme(const QString &name)
{
    const int colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.left(colon);
}

QString gvfsShareDisplayName(const QString &name)
{
    const QHash<QString, QString> keys = gvfsShareKeys(name);
    const QString scheme = gvfsShareScheme(name);
    // "server" wins over "host" when a name carries both keys.
    const QString host = keys.value(QStringLiteral("server"), keys.value(QStringLiteral("host")));
    if (scheme == QLatin1String("google-drive"))
        return QStringLiteral("Google Drive");
    // The more telling names are tried first: share and host, volume and host, then the host
    // alone. "sftp:host=nas,user=me" has neither share nor volume and becomes "me@nas"; a name
    // without a host is returned unchanged.
    if (keys.contains(QStringLiteral("share")) && !host.isEmpty())
        return keys.value(QStringLiteral("share")) + QStringLiteral(" on ") + host;
    if (keys.contains(QStringLiteral("volume")) && !host.isEmpty()) // afp-volume
        return keys.value(QStringLiteral("volume")) + QStringLiteral(" on ") + host;
    if (!host.isEmpty()) {
        const QString user = keys.value(QStringLiteral("user"));
        return user.isEmpty() ? host : user + QLatin1Char('@') + host;
    }
    return name;
}

bool gvfsShareIsNetwork(const QString &name)
{
    // Phones, cameras and archives that gvfs shows are local devices or files.
    static const QStringList local = {QStringLiteral("mtp"), QStringLiteral("gphoto2"), QStringLiteral("afc"),
                                      QStringLiteral("archive"), QStringLiteral("cdda"), QStringLiteral("burn")};
    // A scheme not in the list counts as network, and so does an unknown one.
    return !local.contains(gvfsShareScheme(name));
}

MountTable::MountTable(QList<MountEntry> entries, QString user, QString runtimeDir)
    : m_entries(std::move(entries))
    , m_user(std::move(user))
    , m_runtimeDir(std::move(runtimeDir))
{
    // "/run/user/1000/" becomes "/run/user/1000". Otherwise gvfsFolder() would build a path with a
    // double slash, which the exact comparison in mountAt() never matches. A lone "/" is kept.
    while (m_runtimeDir.size() > 1 && m_runtimeDir.endsWith(QLatin1Char('/')))
        m_runtimeDir.chop(1);
}

MountTable MountTable::current()
{
    // The lock guards the three statics below, and the returned copy is made while it is still
    // held.
    static QMutex lock;
    static MountTable cached;
    // A deadline of Forever never expires, so the flag `read` is what forces the first reading.
    static QDeadlineTimer fresh(QDeadlineTimer::Forever);
    static bool read = false;
    QMutexLocker locker(&lock);
    if (!read || fresh.hasExpired()) {
        QFile file(QStringLiteral("/proc/self/mountinfo"));
        // An unreadable file gives an empty table, which is cached like any other for the next
        // 1000 ms.
        const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        cached = MountTable(parseMountInfo(text), loginName(), qEnvironmentVariable("XDG_RUNTIME_DIR"));
        fresh.setRemainingTime(1000);
        read = true;
    }
    return cached;
}

MountTable MountTable::read(const QString &mountInfoPath)
{
    QFile file(mountInfoPath);
    const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    return MountTable(parseMountInfo(text), loginName(), qEnvironmentVariable("XDG_RUNTIME_DIR"));
}

// The pointer leads into this table's own list, so it must not outlive the table. Take care with
// the temporary that current() returns: keep it in a variable first.
const MountEntry *MountTable::mountAt(const QString &mountPoint) const
{
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) {
        if (it->mountPoint == mountPoint)
            return &*it;
    }
    return nullptr;
}

QString MountTable::gvfsFolder() const
{
    if (m_runtimeDir.isEmpty())
        return {};
    const QString folder = m_runtimeDir + QStringLiteral("/gvfs");
    const MountEntry *mount = mountAt(folder);
    // The folder alone is not enough. Without gvfs mounted on it the result is empty, which
    // switches off the share branches in the methods below.
    return mount && mount->fsType == QLatin1String("fuse.gvfsd-fuse") ? folder : QString();
}

bool MountTable::isVolumeRoot(const QString &path) const
{
    if (path.isEmpty() || path == QLatin1String("/"))
        return false;
    const QString parent = parentFolder(path);
    const QString gvfs = gvfsFolder();
    // A share has no mount entry of its own, so being a direct child of the gvfs folder is what
    // identifies it.
    if (!gvfs.isEmpty() && parent == gvfs)
        return true;
    // From here on a real mount is required. An ext4 mount at /media/usb0 is a volume, a tmpfs
    // there is not, and neither is a plain folder.
    const MountEntry *mount = mountAt(path);
    if (!mount || isPseudoFileSystem(mount->fsType))
        return false;
    if (!m_user.isEmpty()
        && (parent == QStringLiteral("/media/") + m_user || parent == QStringLiteral("/run/media/") + m_user))
        return true;
    // Drives mounted straight into /media (/media/cdrom, /media/usb0) or /mnt.
    return parent == QLatin1String("/mnt") || parent == QLatin1String("/media") || path == QLatin1String("/mnt");
}

QString MountTable::volumeRootOf(const QString &path) const
{
    const QString gvfs = gvfsFolder();
    if (!gvfs.isEmpty() && path != gvfs && isPathInside(path, gvfs)) {
        // Cuts the path after the share's folder name: ".../gvfs/mtp:host=x/a/b" gives
        // ".../gvfs/mtp:host=x".
        const int end = path.indexOf(QLatin1Char('/'), gvfs.size() + 1);
        const QString share = end < 0 ? path : path.left(end);
        // With only a slash after the gvfs folder there is no share name, and the search among the
        // mounts decides instead.
        if (share.size() > gvfs.size() + 1)
            return share;
    }
    QString best = QStringLiteral("/");
    // The longest match wins: with volumes at /mnt and /mnt/usb, "/mnt/usb/a" yields /mnt/usb. The
    // cheap length test goes first because isVolumeRoot() scans the table again.
    for (const MountEntry &entry : m_entries) {
        if (entry.mountPoint.size() > best.size() && isPathInside(path, entry.mountPoint)
            && isVolumeRoot(entry.mountPoint))
            best = entry.mountPoint;
    }
    return best;
}

QStringList MountTable::volumeMountPoints() const
{
    QStringList roots;
    for (const MountEntry &entry : m_entries) {
        // Stacked mounts share one mount point, which is listed once, at the place of the first;
        // the verdict comes from the visible one.
        if (!roots.contains(entry.mountPoint) && isVolumeRoot(entry.mountPoint))
            roots.append(entry.mountPoint);
    }
    return roots;
}

const MountEntry *MountTable::mountOf(const QString &path) const
{
    // Stays null when no mount point covers the path, as in an empty table. Because only a longer
    // mount point replaces the choice, the first one met in this backward walk wins among equals.
    const MountEntry *best = nullptr;
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) { // later mounts hide earlier ones
        if (isPathInside(path, it->mountPoint) && (!best || it->mountPoint.size() > best->mountPoint.size()))
            best = &*it;
    }
    return best;
}

bool MountTable::isOnNetworkFileSystem(const QString &path) const
{
    const QString gvfs = gvfsFolder();
    // Anything inside the gvfs folder counts here, even a phone over mtp; isNetworkVolume() is the
    // one that tells shares apart by scheme.
    if (!gvfs.isEmpty() && path != gvfs && isPathInside(path, gvfs))
        return true;
    const MountEntry *mount = mountOf(path);
    return mount && isNetworkFileSystem(mount->fsType);
}

bool MountTable::isNetworkVolume(const QString &root) const
{
    const QString gvfs = gvfsFolder();
    // What follows the gvfs folder and its slash is the share name, whose scheme decides.
    if (!gvfs.isEmpty() && parentFolder(root) == gvfs)
        return gvfsShareIsNetwork(root.mid(gvfs.size() + 1));
    // Needs a mount at exactly `root`; for a folder further down the answer is false, where
    // isOnNetworkFileSystem() would look upwards.
    const MountEntry *mount = mountAt(root);
    return mount && isNetworkFileSystem(mount->fsType);
}
