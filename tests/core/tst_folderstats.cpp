/*
 * Checks the totals that folderStats() gathers from a folder tree: bytes, files, folders and sums
 * per extension. Most tests build a small tree in a temporary folder, run the walk through
 * measure() and compare exact counts. Others stop the walk early by an entry cap, a time limit or
 * cancellation, and look at the truncated flag or the state of the future. The last ones check how
 * file systems are sorted into local, network and pseudo kinds, from a type name or from an open
 * folder.
 */
#include "core/FolderStats.h"
#include "core/TreeWalk.h"
#include "platform/FileSystemKind.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives the space a file takes on disk, in the 512-byte units of st_blocks: 8 blocks make 4096
// bytes, even for a 3-byte file. Where no blocks are reported, the logical size stands in. lstat()
// measures a symbolic link itself, not its target, and -1 means the path couldn't be read.
qint64 allocated(const QString &path)
{
    struct stat st;
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return st.st_blocks > 0 ? qint64(st.st_blocks) * 512 : qint64(st.st_size);
}

// A tree of `folders` folders with `perFolder` files each: folders * (perFolder + 1) entries.
void makeTree(const QString &root, int folders, int perFolder)
{
    for (int f = 0; f < folders; ++f) {
        // Each round makes two nested folders, such as d0 and d0/sub, and puts the files into the
        // inner one.
        const QString dir = root + QStringLiteral("/d%1/sub").arg(f);
        QDir().mkpath(dir);
        for (int i = 0; i < perFolder; ++i)
            writeFile(dir + QStringLiteral("/f%1.dat").arg(i), "x");
    }
}

// Runs the walk on the calling thread with a flag that nobody cancels. The default limits are far
// above the size of the trees built here, so a truncated result points to the walk and not to the
// limits.
FolderStats measure(const QString &path, qint64 maxEntries = 3'000'000, double timeLimit = 40)
{
    CancellationFlag flag;
    return folderStats(path, flag, maxEntries, timeLimit);
}

} // namespace

class TestFolderStats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyFolder();
    void countsFilesFoldersAndExtensions();
    void linksAreNeverFollowedNorCountedTwice();
    void entryCap_data();
    void entryCap();
    void negativeTimeLimitCountsNothing();
    void cancelledFlagStops();
    void cancellingTheFutureStopsTheWalk();
    void missingFolderGivesZero();
    void wideTreeIsCountedWhole();
    void unreadableSubfolderIsSkipped();
    void pseudoAndNetworkFileSystems_data();
    void pseudoAndNetworkFileSystems();
    void pseudoFileSystemsOfThisMachine();
};

void TestFolderStats::emptyFolder()
{
    QTemporaryDir dir;
    const FolderStats stats = measure(dir.path());
    QCOMPARE(stats.bytes, 0);
    QCOMPARE(stats.files, 0);
    // The folder the walk starts from isn't counted itself, just what lies below it.
    QCOMPARE(stats.folders, 0);
    QVERIFY(stats.byExt.isEmpty());
    QVERIFY(!stats.truncated);
}

void TestFolderStats::countsFilesFoldersAndExtensions()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    writeFile(r + "/a.TXT", "one");
    writeFile(r + "/sub/b.txt", QByteArray(5000, 'b'));
    writeFile(r + "/sub/README", "none");
    writeFile(r + "/.hidden-file", "h");
    writeFile(r + "/Tool.app/Contents/Info.plist", "<plist/>");

    const FolderStats stats = measure(r);
    QCOMPARE(stats.files, 5);
    QCOMPARE(stats.folders, 3); // sub, Tool.app, Tool.app/Contents
    QVERIFY(!stats.truncated);
    // a.TXT and b.txt share one entry, because extensions are collected under their lower-case
    // form.
    QCOMPARE(stats.byExt.value("txt").count, 2);
    QCOMPARE(stats.byExt.value("txt").bytes, allocated(r + "/a.TXT") + allocated(r + "/sub/b.txt"));
    // The leading dot of .hidden-file doesn't begin an extension, so the file lands in the same
    // group as README.
    QCOMPARE(stats.byExt.value("(none)").count, 2); // README and the dot-file
    QCOMPARE(stats.byExt.value("plist").count, 1);
    QVERIFY(!stats.byExt.contains("TXT"));
    // The allocated size, not the logical one: a 3-byte file takes a whole block.
    QVERIFY(allocated(r + "/a.TXT") >= 3);
    qint64 sum = 0;
    for (const FolderStats::ExtensionTotal &total : stats.byExt)
        sum += total.bytes;
    // The total equals the sum over the extensions, so whatever adds to bytes must add to a group
    // too, and the folders' own blocks are left out.
    QCOMPARE(stats.bytes, sum);
}

void TestFolderStats::linksAreNeverFollowedNorCountedTwice()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    writeFile(r + "/data/big.bin", QByteArray(64 * 1024, 'x'));
    // A hard link is a second name for the same data, so the two names must count as one file and
    // their blocks once.
    QVERIFY(link(QFile::encodeName(r + "/data/big.bin").constData(), QFile::encodeName(r + "/data/big-again.bin").constData()) == 0);
    // A loop back to the root and a link to the big file: each is one small entry.
    QVERIFY(symlink(QFile::encodeName(r).constData(), QFile::encodeName(r + "/data/loop").constData()) == 0);
    QVERIFY(symlink("big.bin", QFile::encodeName(r + "/data/big-link").constData()) == 0);

    const FolderStats stats = measure(r);
    QVERIFY(!stats.truncated);
    // Following the loop would meet the data folder again; a count of 1 shows that the walk stayed
    // out of it.
    QCOMPARE(stats.folders, 1);
    QCOMPARE(stats.files, 3); // big.bin once, the two links
    // The links may add a little of their own, so the size is given as a range: at least one copy
    // of big.bin, but less than two.
    QVERIFY(stats.bytes < 2 * allocated(r + "/data/big.bin"));
    QVERIFY(stats.bytes >= allocated(r + "/data/big.bin"));
}

void TestFolderStats::entryCap_data()
{
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<bool>("truncated");
    // 6 folders of 2 levels with 5 files: 6 * (1 + 1 + 5) = 42 entries.
    QTest::newRow("cap equals the entries: complete") << qint64(42) << false;
    // Reaching the cap isn't truncation in itself; leaving an entry uncounted is. With 42 entries,
    // a cap of 42 is complete and 41 isn't.
    QTest::newRow("cap one short: stops at the cap") << qint64(41) << true;
    QTest::newRow("cap zero: nothing") << qint64(0) << true;
}

void TestFolderStats::entryCap()
{
    QFETCH(qint64, cap);
    QFETCH(bool, truncated);
    QTemporaryDir dir;
    makeTree(dir.path(), 6, 5);
    const FolderStats stats = measure(dir.path(), cap);
    QCOMPARE(stats.truncated, truncated);
    // A truncated walk is held to an upper bound only, while a complete one must match the cap
    // exactly, here 42.
    if (truncated)
        QVERIFY(stats.files + stats.folders <= cap);
    else
        QCOMPARE(stats.files + stats.folders, cap);
}

void TestFolderStats::negativeTimeLimitCountsNothing()
{
    QTemporaryDir dir;
    makeTree(dir.path(), 3, 3);
    // A limit of -1 has already passed when the walk begins, so it must stop before counting its
    // first entry and report itself as truncated.
    const FolderStats stats = measure(dir.path(), 1000, -1);
    QVERIFY(stats.truncated);
    QCOMPARE(stats.files + stats.folders, 0);
}

void TestFolderStats::cancelledFlagStops()
{
    QTemporaryDir dir;
    makeTree(dir.path(), 3, 3);
    CancellationFlag flag;
    // Cancelled before the walk starts, so the flag has to be looked at before the first entry is
    // counted, not just between folders.
    flag.cancel();
    const FolderStats stats = folderStats(dir.path(), flag, 1000, 40);
    QVERIFY(stats.truncated);
    QCOMPARE(stats.files + stats.folders, 0);
}

void TestFolderStats::cancellingTheFutureStopsTheWalk()
{
    QTemporaryDir dir;
    makeTree(dir.path(), 40, 50);
    QFuture<FolderStats> future = measureFolder(dir.path(), 3'000'000, 40);
    future.cancel();
    // The walk may still be using the tree after cancel(), so the test waits for it to end. The
    // check holds whether the cancellation came before the walk began or in the middle of it.
    future.waitForFinished();
    QVERIFY(future.isCanceled());

    // A second walk over the same tree must be complete, so a cancellation may not carry over to
    // later calls. The 40 rounds give 2000 files and 80 folders.
    QFuture<FolderStats> whole = measureFolder(dir.path(), 3'000'000, 40);
    const FolderStats stats = whole.result();
    QCOMPARE(stats.files, 40 * 50);
    QCOMPARE(stats.folders, 80);
}

void TestFolderStats::wideTreeIsCountedWhole()
{
    // More folders wait than the walker keeps open: the rest are reopened by path.
    QTemporaryDir dir;
    for (int i = 0; i < 600; ++i)
        writeFile(dir.path() + QStringLiteral("/w%1/deeper/f.txt").arg(i), "x");
    const FolderStats stats = measure(dir.path());
    // Each of the 600 rounds adds two folders, wN and wN/deeper, and one file. A folder lost while
    // waiting would lower both counts.
    QCOMPARE(stats.folders, 1200);
    QCOMPARE(stats.files, 600);
    QVERIFY(!stats.truncated);
}

void TestFolderStats::missingFolderGivesZero()
{
    QTemporaryDir dir;
    const FolderStats stats = measure(dir.path() + "/missing");
    QCOMPARE(stats.files + stats.folders, 0);
    // A missing folder gives the same totals as an empty one, and it isn't reported as truncated.
    QVERIFY(!stats.truncated);
}

void TestFolderStats::unreadableSubfolderIsSkipped()
{
    if (geteuid() == 0)
        QSKIP("root reads every folder; this test runs as an ordinary user under CTest");
    QTemporaryDir dir;
    const QString r = dir.path();
    writeFile(r + "/open/a.txt", "a");
    writeFile(r + "/closed/b.txt", "b");
    writeFile(r + "/z.txt", "z");
    QVERIFY(QFile::setPermissions(r + "/closed", QFileDevice::Permissions()));
    const FolderStats stats = measure(r);
    // The mode is restored before the comparisons, because a failing QCOMPARE returns at once and
    // would leave a folder that the temporary directory can't clear.
    QFile::setPermissions(r + "/closed", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The closed folder still counts, since its parent lists it; only b.txt inside it is missing.
    // That leaves open and closed, a.txt and z.txt.
    QCOMPARE(stats.folders, 2);
    QCOMPARE(stats.files, 2);
    QVERIFY(!stats.truncated);
}

void TestFolderStats::pseudoAndNetworkFileSystems_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<int>("kind");
    QTest::newRow("proc") << QByteArray("proc") << int(FileSystemKind::pseudo);
    QTest::newRow("devtmpfs") << QByteArray("devtmpfs") << int(FileSystemKind::pseudo);
    QTest::newRow("cgroup2") << QByteArray("cgroup2") << int(FileSystemKind::pseudo);
    QTest::newRow("nfs4") << QByteArray("nfs4") << int(FileSystemKind::network);
    QTest::newRow("cifs") << QByteArray("cifs") << int(FileSystemKind::network);
    // The part after "fuse." decides here, so being served through FUSE doesn't settle the kind:
    // fuseblk below is local.
    QTest::newRow("sshfs") << QByteArray("fuse.sshfs") << int(FileSystemKind::network);
    QTest::newRow("gvfs") << QByteArray("fuse.gvfsd-fuse") << int(FileSystemKind::network);
    QTest::newRow("tmpfs") << QByteArray("tmpfs") << int(FileSystemKind::local);
    QTest::newRow("ext4") << QByteArray("ext4") << int(FileSystemKind::local);
    QTest::newRow("ntfs through fuse") << QByteArray("fuseblk") << int(FileSystemKind::local);
}

void TestFolderStats::pseudoAndNetworkFileSystems()
{
    QFETCH(QByteArray, type);
    QFETCH(int, kind);
    QCOMPARE(int(fileSystemKindForType(type)), kind);
}

void TestFolderStats::pseudoFileSystemsOfThisMachine()
{
    auto kindOf = [](const char *path) {
        const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A path that can't be opened is given as local, so the checks for /proc and /sys fail in
        // that case instead of passing unnoticed.
        if (fd < 0)
            return FileSystemKind::local;
        const FileSystemKind kind = fileSystemKindOf(fd);
        close(fd);
        return kind;
    };
    QCOMPARE(kindOf("/proc"), FileSystemKind::pseudo);
    QCOMPARE(kindOf("/sys"), FileSystemKind::pseudo);
    QTemporaryDir dir;
    QCOMPARE(kindOf(QFile::encodeName(dir.path()).constData()), FileSystemKind::local);

    // Started inside a pseudo file system, the walk covers it.
    CancellationFlag flag;
    const FolderStats self = folderStats(QStringLiteral("/proc/self/fd"), flag, 1000, 10);
    // The number of open descriptors varies from run to run, so the test asks for more than zero
    // and not for an exact count.
    QVERIFY(self.files > 0);
}

QTEST_GUILESS_MAIN(TestFolderStats)
#include "tst_folderstats.moc"
