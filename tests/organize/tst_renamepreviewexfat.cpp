// The rename preview on a real case-insensitive disk: an exFAT image on a loop device,
// mounted through exfat-fuse in this process's own mount namespace. Every clash the preview
// flags there is one the disk itself sees (the new name already opens an item). Needs root
// and the tools; skipped with the reason otherwise.
#include "organize/RenamePreview.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "TestSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

constexpr unsigned long fuseMagic = 0x65735546;

// Set by main before any thread starts, so every thread of the test sees the mount.
bool privateMounts = false;

bool runTool(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess p;
    p.start(program, arguments);
    const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (output)
        *output = p.readAllStandardOutput().trimmed();
    return ok;
}

} // namespace

class TestRenamePreviewExfat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void clashesTheDiskSees_data();
    void clashesTheDiskSees();

private:
    QTemporaryDir m_work;
    QString m_mount;
    QProcess m_daemon;
};

void TestRenamePreviewExfat::initTestCase()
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
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(16 * 1024 * 1024));
    file.close();
    QVERIFY(runTool("mkfs.exfat", {image}));
    QByteArray loop;
    if (!runTool("losetup", {"--find", "--show", image}, &loop))
        QSKIP("no free loop device");
    m_mount = m_work.filePath("mnt");
    QVERIFY(QDir().mkpath(m_mount));
    m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_daemon.setStandardOutputFile(QProcess::nullDevice());
    m_daemon.setStandardErrorFile(QProcess::nullDevice());
    m_daemon.start("mount.exfat-fuse", {"-d", QString::fromUtf8(loop), m_mount});
    QVERIFY(m_daemon.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            struct statfs fs;
            return ::statfs(FileNames::toKernel(m_mount).constData(), &fs) == 0
                && static_cast<unsigned long>(fs.f_type) == fuseMagic;
        }(),
        20000);
    runTool("losetup", {"-d", QString::fromUtf8(loop)});
}

void TestRenamePreviewExfat::cleanupTestCase()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    if (::umount2(FileNames::toKernel(m_mount).constData(), 0) != 0)
        ::umount2(FileNames::toKernel(m_mount).constData(), MNT_DETACH);
    if (!m_daemon.waitForFinished(20000))
        m_daemon.kill();
}

void TestRenamePreviewExfat::clashesTheDiskSees_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("batch");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replace");
    QTest::addColumn<QStringList>("clashing"); // the batch's items the preview must flag
    QTest::newRow("Photo.jpg beside photo.jpg")
        << QStringList{"photo.jpg", "IMG.jpg"} << QStringList{"IMG.jpg"} << "" << "IMG" << "Photo" << QStringList{"IMG.jpg"};
    // xx.jpg cannot leave (XXX.jpg holds "xxx.jpg"), so x.jpg cannot take its name.
    QTest::newRow("a chain ending at a name in another case")
        << QStringList{"x.jpg", "xx.jpg", "XXX.jpg"} << QStringList{"x.jpg", "xx.jpg"} << "x" << "" << ""
        << QStringList{"x.jpg", "xx.jpg"};
}

void TestRenamePreviewExfat::clashesTheDiskSees()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, batch);
    QFETCH(QString, prefix);
    QFETCH(QString, find);
    QFETCH(QString, replace);
    QFETCH(QStringList, clashing);
    static int round = 0;
    const QString folder = m_mount + "/test-" + QString::number(++round);
    QVERIFY(QDir().mkpath(folder));
    for (const QString &name : files)
        writeFile(folder + "/" + name, name.toUtf8());
    QStringList paths;
    for (const QString &name : batch)
        paths.append(folder + "/" + name);
    RenameRules rules;
    rules.prefix = prefix;
    rules.find = find;
    rules.replace = replace;
    const QList<RenamePreview> rows = renamePreview(paths, rules);
    QStringList flagged;
    for (const RenamePreview &row : rows) {
        if (row.problem) {
            flagged.append(itemName(row.path));
            // The disk agrees: the new name opens an item already.
            QVERIFY2(QFileInfo::exists(folder + "/" + row.newName), qPrintable(row.newName));
            QCOMPARE(*row.problem, RenameProblems::exists(row.newName));
        }
    }
    QCOMPARE(flagged, clashing);
    FileSystem::removeTree(folder);
}

int main(int argc, char *argv[])
{
    // Before any thread exists: threads started later share the namespace.
    privateMounts = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
        && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    QCoreApplication app(argc, argv);
    TestRenamePreviewExfat test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_renamepreviewexfat.moc"
