/*
 * Feeds a fixed mountinfo text through the parser and the table built on it, then asks which paths
 * are volume roots, which root a path belongs to and whether it lies on a network file system. A
 * _data slot supplies rows, and Qt Test runs the slot of the same name once for each. The table is
 * built anew for the checks, so these tests share nothing but the constant text. The last test
 * reads the mounts of the running process instead.
 */
#include "platform/MountTable.h"

#include <QTest>

namespace {

// A laptop: /home and /boot on other partitions of the system disk, a USB stick, an NFS
// share, gvfs, and the pseudo file systems every system has.
const char fixture[] =
    "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/velto-fixture-root rw\n"
    "23 22 0:21 / /proc rw,nosuid,nodev,noexec,relatime - proc proc rw\n"
    "24 22 0:22 / /sys rw,nosuid shared:7 - sysfs sysfs rw\n"
    "26 22 8:3 / /home rw,relatime shared:2 - ext4 /dev/sda3 rw\n"
    "27 22 8:1 / /boot rw,relatime shared:3 - ext4 /dev/sda1 rw\n"
    "28 22 0:25 / /run rw,nosuid - tmpfs tmpfs rw,mode=755\n"
    "29 28 0:40 / /run/user/1000 rw - tmpfs tmpfs rw\n"
    "30 29 0:41 / /run/user/1000/gvfs rw shared:9 - fuse.gvfsd-fuse gvfsd-fuse rw,user_id=1000\n"
    "31 22 8:17 / /media/ann/USB\\040STICK rw,nosuid shared:5 - vfat /dev/sdb1 rw\n"
    "32 22 0:50 / /mnt/nas rw shared:7 master:3 - nfs4 nas:/export rw\n"
    "33 22 7:0 / /snap/core/123 ro - squashfs /dev/loop0 ro\n"
    "34 24 0:30 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
    "35 22 0:61 / /mnt/auto rw - autofs systemd-1 rw\n"
    "36 22 0:62 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
    "37 22 0:63 / /media/ann/Scratch rw - tmpfs tmpfs rw\n"
    "38 22 8:33 / /media/bob/Disk rw - ext4 /dev/sdc1 rw\n"
    "39 22 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
    "not a mount line\n"
    "40 22 8:49 / /mnt/broken rw shared:1 ext4 /dev/sdd1 rw\n" // no "-" separator
    "43 22 0:70 / /srv/nfs-home rw - nfs4 filer:/home rw\n"
    "41 22 8:50 / /run/media/ann/Backup rw - ext4 /dev/sde1 rw\n"
    "42 22 8:51 / /run/media/ann/Backup rw - btrfs /dev/sdf1 rw\n"; // stacked on the one above

// The user name and the runtime folder steer the answers: a drive in /media/ann counts as a volume
// while one in /media/bob does not, and the gvfs rows lie below /run/user/1000/.
MountTable table()
{
    return MountTable(parseMountInfo(fixture), QStringLiteral("ann"), QStringLiteral("/run/user/1000/"));
}

} // namespace

class TestMountTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesFieldsAndSkipsMalformedLines();
    void volumeRoots_data();
    void volumeRoots();
    void volumeRootOfAPath_data();
    void volumeRootOfAPath();
    void gvfsShareNames_data();
    void gvfsShareNames();
    void readsThisProcessTable();
};

void TestMountTable::parsesFieldsAndSkipsMalformedLines()
{
    const QList<MountEntry> entries = parseMountInfo(fixture);
    QCOMPARE(entries.size(), 20); // 22 lines, two malformed

    // Indexes follow the order of the fixture lines, so a line added above the ones picked here
    // shifts them. Index 8 is the ninth line, with id 31.
    const MountEntry &usb = entries[8];
    // The kernel writes a space in a path as the octal escape \040, and the parser must turn it
    // back.
    QCOMPARE(usb.mountPoint, QStringLiteral("/media/ann/USB STICK"));
    QCOMPARE(usb.fsType, QStringLiteral("vfat"));
    QCOMPARE(usb.source, QStringLiteral("/dev/sdb1"));
    QCOMPARE(usb.major, 8u);
    QCOMPARE(usb.minor, 17u);
    QCOMPARE(usb.parentId, 22);

    const MountEntry &proc = entries[1]; // no optional fields before "-"
    QCOMPARE(proc.fsType, QStringLiteral("proc"));
    QCOMPARE(proc.options, QStringLiteral("rw,nosuid,nodev,noexec,relatime"));

    const MountEntry &nfs = entries[9]; // two optional fields
    QCOMPARE(nfs.fsType, QStringLiteral("nfs4"));
    QCOMPARE(nfs.source, QStringLiteral("nas:/export"));

    // Two file systems share this mount point. The later line wins, so btrfs (id 42) hides ext4
    // (id 41). The result is used within the statement because the temporary table ends with it.
    QCOMPARE(table().mountAt(QStringLiteral("/run/media/ann/Backup"))->fsType, QStringLiteral("btrfs"));
    QVERIFY(!table().mountAt(QStringLiteral("/mnt/broken")));
}

void TestMountTable::volumeRoots_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("isRoot");
    // Compared for rows where isRoot is true; in the others it is not looked at.
    QTest::addColumn<bool>("isNetwork");

    QTest::newRow("root file system") << "/" << false << false;
    QTest::newRow("/home on a second partition") << "/home" << false << false;
    QTest::newRow("/boot partition") << "/boot" << false << false;
    QTest::newRow("proc") << "/proc" << false << false;
    QTest::newRow("USB stick under /media/USER") << "/media/ann/USB STICK" << true << false;
    QTest::newRow("folder inside the stick") << "/media/ann/USB STICK/photos" << false << false;
    QTest::newRow("/media/USER itself") << "/media/ann" << false << false;
    // The place alone isn't enough: this one is mounted in the right folder, but its type, tmpfs,
    // rules it out.
    QTest::newRow("tmpfs under /media/USER") << "/media/ann/Scratch" << false << false;
    QTest::newRow("another user's drive") << "/media/bob/Disk" << false << false;
    QTest::newRow("drive straight in /media") << "/media/cdrom" << true << false;
    QTest::newRow("drive under /run/media/USER") << "/run/media/ann/Backup" << true << false;
    QTest::newRow("NFS share in /mnt") << "/mnt/nas" << true << true;
    QTest::newRow("autofs in /mnt") << "/mnt/auto" << false << false;
    QTest::newRow("snap squashfs") << "/snap/core/123" << false << false;
    QTest::newRow("docker overlay") << "/var/lib/docker/overlay2/x/merged" << false << false;
    // gvfs itself is a mount in the fixture yet no volume, while the shares below it have no mount
    // line of their own and count as volumes by their place one level down.
    QTest::newRow("gvfs folder itself") << "/run/user/1000/gvfs" << false << false;
    QTest::newRow("gvfs SMB share") << "/run/user/1000/gvfs/smb-share:server=nas,share=docs" << true << true;
    QTest::newRow("gvfs phone") << "/run/user/1000/gvfs/mtp:host=Pixel_7" << true << false;
    // No fixture line names this folder, so lying in /mnt does not make it a volume.
    QTest::newRow("not mounted in /mnt") << "/mnt/empty" << false << false;
}

void TestMountTable::volumeRoots()
{
    QFETCH(QString, path);
    QFETCH(bool, isRoot);
    QFETCH(bool, isNetwork);
    QCOMPARE(table().isVolumeRoot(path), isRoot);
    if (isRoot)
        QCOMPARE(table().isNetworkVolume(path), isNetwork);
}

void TestMountTable::volumeRootOfAPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("root");
    QTest::addColumn<bool>("network");
    QTest::newRow("home file") << "/home/ann/Documents/a.pdf" << "/" << false;
    QTest::newRow("file on the stick") << "/media/ann/USB STICK/x/y.bin" << "/media/ann/USB STICK" << false;
    // A plain prefix test would put USB STICK2 on the stick; the match has to end at a slash or at
    // the end of the path.
    QTest::newRow("name that only begins like the stick") << "/media/ann/USB STICK2/y.bin" << "/" << false;
    // The root is the first name below gvfs; /srv/a is a path inside the share.
    QTest::newRow("file in a gvfs share") << "/run/user/1000/gvfs/sftp:host=example.org/srv/a" << "/run/user/1000/gvfs/sftp:host=example.org" << true;
    QTest::newRow("file on NFS") << "/mnt/nas/a/b" << "/mnt/nas" << true;
    QTest::newRow("file on autofs") << "/mnt/auto/a" << "/" << false;
    // The two answers come apart here: /srv/nfs-home is an nfs4 mount, hence network, but not a
    // volume, so the root falls back to /.
    QTest::newRow("NFS home, no volume of its own") << "/srv/nfs-home/ann/a" << "/" << true;
}

void TestMountTable::volumeRootOfAPath()
{
    QFETCH(QString, path);
    QFETCH(QString, root);
    QFETCH(bool, network);
    QCOMPARE(table().volumeRootOf(path), root);
    QCOMPARE(table().isOnNetworkFileSystem(path), network);
}

void TestMountTable::gvfsShareNames_data()
{
    QTest::addColumn<QString>("share");
    QTest::addColumn<QString>("name");
    QTest::newRow("SMB share with an escaped space") << "smb-share:server=nas,share=my%20docs" << "my docs on nas";
    QTest::newRow("sftp with user") << "sftp:host=example.org,user=ann" << "ann@example.org";
    QTest::newRow("Google Drive") << "google-drive:host=gmail.com,user=ann" << "Google Drive";
    QTest::newRow("AFP volume") << "afp-volume:host=mac.local,volume=Media" << "Media on mac.local";
    // With no colon there is nothing to take apart, and the text comes back unchanged.
    QTest::newRow("unknown shape") << "strange" << "strange";
}

void TestMountTable::gvfsShareNames()
{
    QFETCH(QString, share);
    QFETCH(QString, name);
    QCOMPARE(gvfsShareDisplayName(share), name);
}

void TestMountTable::readsThisProcessTable()
{
    const MountTable current = MountTable::current();
    QVERIFY(current.mountAt(QStringLiteral("/")));
    QVERIFY(!current.isVolumeRoot(QStringLiteral("/")));
    // /proc is a mount of its own but not a volume, so the answer is the root above it.
    QCOMPARE(current.volumeRootOf(QStringLiteral("/proc/self")), QStringLiteral("/"));
}

QTEST_APPLESS_MAIN(TestMountTable)
#include "tst_mounttable.moc"
