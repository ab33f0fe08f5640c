#pragma once

#include <QByteArray>

// What kind of file system an open descriptor lies on, as far as walking it goes.
enum class FileSystemKind {
    local,   // disks, tmpfs, FUSE file systems of local disks
    pseudo,  // proc, sysfs, devtmpfs, cgroup, debugfs, autofs … : not files a person keeps
    network, // NFS, SMB/CIFS, 9p, Ceph, sshfs, gvfs, rclone …: slow, and may hang
};

// From fstatfs(2)'s f_type; for the types that f_type cannot tell apart (tmpfs and
// devtmpfs, FUSE) the mount table's type name decides. Never blocks on the file system
// beyond one fstatfs. Any thread.
FileSystemKind fileSystemKindOf(int fd);

// The kind for a mount's type name as /proc/self/mountinfo writes it ("proc", "fuse.sshfs").
FileSystemKind fileSystemKindForType(const QByteArray &type);

// Whether the file system holding `fd` takes only the names Windows takes: FAT, exFAT and
// NTFS, in the kernel or through FUSE on a block device (exfat-fuse, ntfs-3g). Any thread.
bool takesOnlyWindowsNames(int fd);
