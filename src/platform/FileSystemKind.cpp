#include "platform/FileSystemKind.h"

#include <QFile>
#include <QList>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace {

// f_type values not every kernel header carries.
constexpr unsigned long cifsMagic = 0xFF534D42;
constexpr unsigned long smb2Magic = 0xFE534D42;
constexpr unsigned long fuseMagic = 0x65735546;
constexpr unsigned long cephMagic = 0x00c36400;
constexpr unsigned long v9fsMagic = 0x01021997;
constexpr unsigned long afsFsMagic = 0x6B414653;
constexpr unsigned long fuseCtlMagic = 0x65735543;
constexpr unsigned long configfsMagic = 0x62656570;
constexpr unsigned long rpcPipefsMagic = 0x67596969;
constexpr unsigned long binfmtMagic = 0x42494e4d;
constexpr unsigned long mqueueMagic = 0x19800202;

// The mount type of device `dev` from /proc/self/mountinfo ("maj:min" is field 3, the type
// follows the " - " separator). Empty when not found.
QByteArray mountTypeOfDevice(dev_t dev)
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray wanted = QByteArray::number(major(dev)) + ':' + QByteArray::number(minor(dev));
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3 || fields.at(2) != wanted)
            continue;
        const int dash = fields.indexOf("-");
        if (dash >= 0 && dash + 1 < fields.size())
            return fields.at(dash + 1);
    }
    return {};
}

} // namespace

FileSystemKind fileSystemKindForType(const QByteArray &type)
{
    static const QList<QByteArray> pseudo = {
        "proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "debugfs", "tracefs",
        "securityfs", "pstore", "bpf", "configfs", "fusectl", "mqueue", "hugetlbfs",
        "binfmt_misc", "efivarfs", "selinuxfs", "autofs", "nsfs", "rpc_pipefs", "ramfs"};
    static const QList<QByteArray> network = {
        "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "9p", "ceph", "afs", "coda",
        "glusterfs", "lustre", "davfs", "fuse.sshfs", "fuse.gvfsd-fuse", "fuse.rclone",
        "fuse.s3fs", "fuse.curlftpfs", "fuse.davfs2", "fuse.glusterfs", "fuse.ceph-fuse"};
    if (pseudo.contains(type))
        return FileSystemKind::pseudo;
    if (network.contains(type))
        return FileSystemKind::network;
    return FileSystemKind::local;
}

FileSystemKind fileSystemKindOf(int fd)
{
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0)
        return FileSystemKind::local;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case PSTOREFS_MAGIC:
    case BPF_FS_MAGIC:
    case mqueueMagic:
    case HUGETLBFS_MAGIC:
    case EFIVARFS_MAGIC:
    case SELINUX_MAGIC:
    case AUTOFS_SUPER_MAGIC:
    case NSFS_MAGIC:
    case configfsMagic:
    case fuseCtlMagic:
    case rpcPipefsMagic:
    case binfmtMagic:
        return FileSystemKind::pseudo;
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case cifsMagic:
    case smb2Magic:
    case CODA_SUPER_MAGIC:
    case AFS_SUPER_MAGIC:
    case afsFsMagic:
    case NCP_SUPER_MAGIC:
    case cephMagic:
    case v9fsMagic:
        return FileSystemKind::network;
    case TMPFS_MAGIC:
    case fuseMagic: {
        // devtmpfs shares tmpfs's magic, and FUSE serves both sshfs and local disks.
        struct stat st;
        if (fstat(fd, &st) != 0)
            return FileSystemKind::local;
        return fileSystemKindForType(mountTypeOfDevice(st.st_dev));
    }
    default:
        return FileSystemKind::local;
    }
}
