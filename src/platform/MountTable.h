#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The mounts of this process (/proc/self/mountinfo) and the one rule that says which of
// them the person sees as a volume of its own: a drive under /media/$USER, /run/media/$USER
// or /mnt, and each share that gvfs shows under $XDG_RUNTIME_DIR/gvfs. Pseudo file systems
// are never volumes; /home or /boot on another partition of the system disk belong to
// this computer. Plain values, safe on any thread.

struct MountEntry
{
    int id = 0;
    int parentId = 0;
    unsigned major = 0;
    unsigned minor = 0;
    QString root;         // the mounted folder inside its file system
    QString mountPoint;   // where it appears, escapes decoded
    QString options;
    QString fsType;       // "ext4", "fuse.sshfs" …
    QString source;       // "/dev/sdb1", "server:/export" …
    QString superOptions;
};

// One entry per well-formed line, in the file's order; malformed lines are skipped.
QList<MountEntry> parseMountInfo(const QByteArray &text);

// The kernel's own file systems (proc, sysfs, cgroup …): never files a person keeps.
bool isKernelFileSystem(const QString &fsType);
// What is never a volume: the kernel's file systems, and tmpfs, overlay, squashfs and the like.
bool isPseudoFileSystem(const QString &fsType);

bool isNetworkFileSystem(const QString &fsType);

// The gvfs share named `name` (a folder under $XDG_RUNTIME_DIR/gvfs, "smb-share:server=nas,share=docs")
// as people read it ("docs on nas"), and whether it is reached over the network.
QString gvfsShareDisplayName(const QString &name);
bool gvfsShareIsNetwork(const QString &name);
// The scheme of a share folder name: "smb-share", "google-drive", "mtp" …
QString gvfsShareScheme(const QString &name);

class MountTable
{
public:
    MountTable() = default;
    // `user` is the login name of the /media/$USER folders; `runtimeDir` holds "gvfs".
    MountTable(QList<MountEntry> entries, QString user, QString runtimeDir);

    // This process's table, read at most once a second (mounts come and go). Any thread.
    static MountTable current();
    // The table in a mountinfo file (/proc/self/mountinfo, or a test's), read now. Any thread.
    static MountTable read(const QString &mountInfoPath);

    const QList<MountEntry> &entries() const { return m_entries; }
    const QString &user() const { return m_user; }

    // The visible mount at exactly `mountPoint` (the last one stacked there), or null.
    const MountEntry *mountAt(const QString &mountPoint) const;
    // $XDG_RUNTIME_DIR/gvfs when gvfs has its folder mounted, else empty.
    QString gvfsFolder() const;

    // Whether `path` (absolute, cleaned) is the root of a volume of its own.
    bool isVolumeRoot(const QString &path) const;
    // The volume root that holds `path`: the deepest one above or at it, else "/".
    QString volumeRootOf(const QString &path) const;
    // The mount roots that are volumes, in table order (gvfs shares are folders, not
    // mounts: list them from gvfsFolder()).
    QStringList volumeMountPoints() const;
    // The mount that holds `path`: the deepest mount point above or at it, or null.
    const MountEntry *mountOf(const QString &path) const;
    // Whether `path` lies on a network file system, volume or not (an NFS /home is no
    // volume of its own, but is slow and may hang all the same).
    bool isOnNetworkFileSystem(const QString &path) const;
    // Whether the volume at `root` is reached over the network.
    bool isNetworkVolume(const QString &root) const;

private:
    QList<MountEntry> m_entries;
    QString m_user;
    QString m_runtimeDir;
};
