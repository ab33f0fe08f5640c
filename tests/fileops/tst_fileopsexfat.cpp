// File operations on a real case-insensitive disk that keeps no modes, links or user
// attributes: an exFAT image on a loop device, mounted through exfat-fuse in this process's
// own mount namespace. Needs root; skipped with the reason otherwise.
#include "fileops/FileOps.h"
#include "platform/FileCopier.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "TestSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <linux/magic.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr unsigned long fuseMagic = 0x65735546;

// Set by main before any thread starts, so every thread of the test sees the mount.
bool privateMounts = false;

QStringList namesIn(const QString &folder)
{
    const int fd = ::open(FileNames::toKernel(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<QByteArray> names;
    if (fd >= 0)
        FileSystem::readNames(fd, names);
    ::close(fd);
    QStringList list;
    for (const QByteArray &name : names)
        list.append(FileNames::fromKernel(name));
    list.sort();
    return list;
}

bool runTool(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess p;
    p.start(program, arguments);
    const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = p.readAllStandardOutput().trimmed();
    return ok;
}

// Folders made in a watched folder from now on.
class FolderCreations
{
public:
    explicit FolderCreations(const QString &folder)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        ::inotify_add_watch(m_fd, FileNames::toKernel(folder).constData(), IN_CREATE);
    }
    ~FolderCreations() { ::close(m_fd); }
    int count()
    {
        alignas(struct inotify_event) char buffer[64 * 1024];
        ssize_t n;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
                if (event->mask & IN_ISDIR)
                    ++m_count;
                at += ssize_t(sizeof(struct inotify_event)) + event->len;
            }
        }
        return m_count;
    }

private:
    int m_fd;
    int m_count = 0;
};

} // namespace

class TestFileOpsExfat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void caseOnlyRenameAndItsUndo();
    void namesThatMeetFailTheCopyOnce();
    void copiesFinishWithoutWhatTheDiskCannotKeep_data();
    void copiesFinishWithoutWhatTheDiskCannotKeep();
    void aCharacterTheDiskRefusesIsNamed_data();
    void aCharacterTheDiskRefusesIsNamed();

private:
    QTemporaryDir m_work;       // the image, the mount point and source items
    QString m_loop;             // /dev/loopN
    QString m_mount;            // where the disk is
    QProcess m_daemon;          // exfat-fuse, in the foreground
    QString m_disk;             // this test's folder on the disk
    QString m_local;            // this test's folder on the ordinary disk
};

void TestFileOpsExfat::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("an exFAT disk on a loop device needs root");
    if (!privateMounts)
        QSKIP("no private mount namespace to mount the exFAT disk in");
    for (const char *tool : {"mkfs.exfat", "mount.exfat-fuse", "losetup"}) {
        if (QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin", "/usr/bin"}).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (exfatprogs, exfat-fuse, util-linux)").arg(tool)));
    }
    QVERIFY(m_work.isValid());
    const QString image = m_work.filePath("disk.img");
    QFile file(image);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(64 * 1024 * 1024));
    file.close();
    QVERIFY(runTool("mkfs.exfat", {image}));
    QByteArray loop;
    if (!runTool("losetup", {"--find", "--show", image}, &loop))
        QSKIP("no free loop device");
    m_loop = QString::fromUtf8(loop);
    m_mount = m_work.filePath("mnt");
    QVERIFY(QDir().mkpath(m_mount));
    // In the foreground and ended with this process, so a crashed test leaves no mount.
    m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_daemon.setStandardOutputFile(QProcess::nullDevice());
    m_daemon.setStandardErrorFile(QProcess::nullDevice());
    m_daemon.start("mount.exfat-fuse", {"-d", m_loop, m_mount});
    QVERIFY(m_daemon.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            struct statfs fs;
            return ::statfs(FileNames::toKernel(m_mount).constData(), &fs) == 0
                && static_cast<unsigned long>(fs.f_type) == fuseMagic;
        }(),
        20000);
    // Detached once exfat-fuse lets go of it, whatever happens to this process.
    runTool("losetup", {"-d", m_loop});
}

void TestFileOpsExfat::cleanupTestCase()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    if (::umount2(FileNames::toKernel(m_mount).constData(), 0) != 0)
        ::umount2(FileNames::toKernel(m_mount).constData(), MNT_DETACH);
    if (!m_daemon.waitForFinished(20000))
        m_daemon.kill();
}

void TestFileOpsExfat::init()
{
    static int round = 0;
    ++round;
    m_disk = m_mount + "/test-" + QString::number(round);
    m_local = m_work.filePath("local-" + QString::number(round));
    QVERIFY(QDir().mkpath(m_disk));
    QVERIFY(QDir().mkpath(m_local));
}

void TestFileOpsExfat::cleanup()
{
    FileSystem::removeTree(m_disk);
    FileSystem::removeTree(m_local);
}

void TestFileOpsExfat::caseOnlyRenameAndItsUndo()
{
    QVERIFY(writeExact(m_disk + "/readme", "text"));
    // exfat-fuse gives one file another inode number under each spelling, so the old check
    // took "README" for another file and named the item "README 2".
    const FileOps::Applied renamed = FileOps::apply(FileOp::rename(m_disk + "/readme", "README"));
    QVERIFY2(!renamed.error, renamed.error ? qPrintable(renamed.error->message) : "");
    QCOMPARE(renamed.path, m_disk + "/README");
    QCOMPARE(namesIn(m_disk), QStringList{"README"});
    const std::optional<FileOpError> undone = FileOps::undoStep(*renamed.step);
    QVERIFY2(!undone, undone ? qPrintable(undone->message) : "");
    QCOMPARE(namesIn(m_disk), QStringList{"readme"});
    QCOMPARE(readExact(m_disk + "/readme"), QByteArray("text"));
}

void TestFileOpsExfat::namesThatMeetFailTheCopyOnce()
{
    QVERIFY(QDir().mkpath(m_local + "/Docs/sub"));
    QVERIFY(writeExact(m_local + "/Docs/sub/README", "upper"));
    QVERIFY(writeExact(m_local + "/Docs/sub/readme", "lower"));
    FolderCreations made(m_disk);
    // The clash inside the tree was taken for one at the top: the whole tree was copied
    // and deleted again under "Docs 2", "Docs 3" … a thousand times.
    const FileOps::Applied copied = FileOps::apply(FileOp::copy(m_local + "/Docs", m_disk));
    QVERIFY(copied.error);
    const QString message = copied.error->message;
    QVERIFY2(message.startsWith("Docs couldn't be copied: “") && message.endsWith("” inside it would be one item on that disk.")
                 && message.contains("“README”") && message.contains("“readme”"),
             qPrintable(message));
    QCOMPARE(made.count(), 1);
    QCOMPARE(namesIn(m_disk), QStringList());
}

void TestFileOpsExfat::copiesFinishWithoutWhatTheDiskCannotKeep_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("traced"); // in the trace line for what was left off
    // fchmod refused with EPERM failed the copy and removed it.
    QTest::newRow("a set-id mode") << "set-id" << "set-id and sticky bits";
    QTest::newRow("a folder holding a set-id file") << "folder" << "set-id and sticky bits";
    QTest::newRow("tags") << "tagged" << "user.xdg.tags";
}

void TestFileOpsExfat::copiesFinishWithoutWhatTheDiskCannotKeep()
{
    QFETCH(QString, kind);
    QFETCH(QString, traced);
    const QString file = m_local + (kind == "folder" ? "/Tools/run" : "/run");
    QVERIFY(QDir().mkpath(parentFolder(file)));
    QVERIFY(writeExact(file, "#!/bin/sh\n"));
    if (kind == "tagged")
        QVERIFY(::setxattr(FileNames::toKernel(file).constData(), "user.xdg.tags", "Red", 3, 0) == 0);
    else
        QVERIFY(::chmod(FileNames::toKernel(file).constData(), 04755) == 0);
    const QString item = kind == "folder" ? parentFolder(file) : file;

    QStringList lines;
    CopyOptions options;
    options.trace = [&](const QString &line) { lines.append(line); };
    const SystemError error = FileCopier::copyItem(item, m_disk + "/" + itemName(item), options);
    QVERIFY2(!error.failed(), qPrintable(error.message));
    const QString copy = m_disk + (kind == "folder" ? "/Tools/run" : "/run");
    QCOMPARE(readExact(copy), QByteArray("#!/bin/sh\n"));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(traced) && lines.first().contains("“run”"), qPrintable(lines.first()));
    if (kind == "tagged")
        QVERIFY(::getxattr(FileNames::toKernel(copy).constData(), "user.xdg.tags", nullptr, 0) < 0);

    // The engine copies it too, under the next free name.
    const FileOps::Applied applied = FileOps::apply(FileOp::copy(item, m_disk));
    QVERIFY2(!applied.error, applied.error ? qPrintable(applied.error->message) : "");
    QCOMPARE(applied.path, m_disk + "/" + itemName(item) + " 2");
}

void TestFileOpsExfat::aCharacterTheDiskRefusesIsNamed_data()
{
    QTest::addColumn<QString>("operation");
    // ":" used to become "-" everywhere; now it stays, and only such a disk refuses it.
    QTest::newRow("new folder") << "new folder";
    QTest::newRow("rename") << "rename";
    QTest::newRow("copy onto the disk") << "copy";
    QTest::newRow("move onto the disk") << "move";
}

void TestFileOpsExfat::aCharacterTheDiskRefusesIsNamed()
{
    QFETCH(QString, operation);
    QVERIFY(writeExact(m_disk + "/plain.txt", "p"));
    QVERIFY(writeExact(m_local + "/10:30 notes.txt", "n"));
    FileOp op;
    QString named = "10:30 notes.txt";
    if (operation == "new folder") {
        op = FileOp::createFolder(m_disk, "10:30 notes.txt");
    } else if (operation == "rename") {
        op = FileOp::rename(m_disk + "/plain.txt", "10:30 notes.txt");
        named = "plain.txt";
    } else if (operation == "copy") {
        op = FileOp::copy(m_local + "/10:30 notes.txt", m_disk);
    } else {
        op = FileOp::move(m_local + "/10:30 notes.txt", m_disk);
    }
    const FileOps::Applied applied = FileOps::apply(op);
    QVERIFY(applied.error);
    QCOMPARE(applied.error->message.section(": ", 1), QStringLiteral("that disk doesn't take “:” in names."));
    QVERIFY2(applied.error->message.startsWith(named + " couldn't be "), qPrintable(applied.error->message));
    QCOMPARE(namesIn(m_disk), QStringList{"plain.txt"});
    QCOMPARE(readExact(m_local + "/10:30 notes.txt"), QByteArray("n"));
}

int main(int argc, char *argv[])
{
    // Before any thread exists: threads started later share the namespace.
    privateMounts = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
        && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    QCoreApplication app(argc, argv);
    TestFileOpsExfat test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fileopsexfat.moc"
