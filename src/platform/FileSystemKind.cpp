#include "platform/FileSystemKind.h"

#include "platform/MountTable.h"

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
constexpr unsigned long exfatMagic = 0x2011BAB0;
constexpr unsigned long ntfsMagic = 0x5346544e;
constexpr unsigned long ntfs3Magic = 0x7366746e;

// The mount type of device `dev` from the mount table. Empty when not found.
QByteArray mountTypeOfDevice(dev_t dev)
{
    const MountTable table = MountTable::current();
    for (const MountEntry &entry : table.entries()) {
        if (entry.major == major(dev) && entry.minor == minor(dev))
            return entry.fsType.toUtf8();
    }
    return {};
}

} // namespace

FileSystemKind fileSystemKindForType(const QByteArray &type)
{
    // Not the mount table's wider list of what is no volume: tmpfs, overlay and squashfs
    // hold real files and are walked.
    if (isKernelFileSystem(QString::fromUtf8(type)))
        return FileSystemKind::pseudo;
    // gvfs's FUSE folder holds every share the desktop has mounted, network ones included.
    if (isNetworkFileSystem(QString::fromUtf8(type)) || type == "fuse.gvfsd-fuse" || type == "coda"
        || type == "lustre" || type == "fuse.curlftpfs")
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

bool takesOnlyWindowsNames(int fd)
{
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case MSDOS_SUPER_MAGIC:
    case exfatMagic:
    case ntfsMagic:
    case ntfs3Magic:
        return true;
    case fuseMagic: {
        struct stat st;
        return fstat(fd, &st) == 0 && mountTypeOfDevice(st.st_dev) == "fuseblk";
    }
    default:
        return false;
    }
}
