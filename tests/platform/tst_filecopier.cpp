#include "TestSupport.h"
#include "support/MoveRace.h"

#include "platform/FileCopier.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/FolderTrail.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray bytes(const QString &path)
{
    return FileNames::toKernel(path);
}

bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(bytes(path).constData(), &st) == 0;
}

bool writeAt(int folder, const char *name, const QByteArray &content)
{
    const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && ok;
}

// A chain of `depth` folders named "d" below `root`/T, a file every hundred levels and one
// at the bottom. Built by descriptors: the full path is longer than any path call takes.
bool makeDeepTree(const QString &root, int depth)
{
    int fd = ::open(bytes(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::mkdirat(fd, "T", 0755) != 0)
        return false;
    for (int level = 0; level <= depth; ++level) {
        const int next = ::openat(fd, level == 0 ? "T" : "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        if (fd < 0)
            return false;
        if (level % 100 == 0 && !writeAt(fd, "level.txt", QByteArray::number(level)))
            return false;
        if (level < depth && ::mkdirat(fd, "d", 0755) != 0)
            return false;
    }
    const bool ok = writeAt(fd, "leaf.txt", "bottom");
    ::close(fd);
    return ok;
}

// Lowers the soft limit of open descriptors for the life of the object.
class DescriptorLimit
{
public:
    explicit DescriptorLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        struct rlimit lowered = m_saved;
        lowered.rlim_cur = std::min(soft, m_saved.rlim_max);
        m_ok = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool ok() const { return m_ok; }

private:
    struct rlimit m_saved;
    bool m_ok = false;
};

} // namespace

class TestFileCopier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deepTreesCrossDisksUnderTheDescriptorLimit_data();
    void deepTreesCrossDisksUnderTheDescriptorLimit();
    void folderSwappedForALinkMidCopyNeverLeadsOutside();
    void trailReopensClosedLevelsAndNoticesASwap();
    void aFileOpenForWritingStaysWhenMoved_data();
    void aFileOpenForWritingStaysWhenMoved();
    void concurrentWritesSurviveMovesAcrossDisks();
};

void TestFileCopier::deepTreesCrossDisksUnderTheDescriptorLimit_data()
{
    QTest::addColumn<bool>("moving");
    // One descriptor per level, and full path strings, ended such a copy with "Too many
    // open files" or "File name too long", where cp -a copies it.
    QTest::newRow("2,000 levels copied under 1,024 descriptors") << false;
    QTest::newRow("2,000 levels moved under 1,024 descriptors") << true;
}

void TestFileCopier::deepTreesCrossDisksUnderTheDescriptorLimit()
{
    QFETCH(bool, moving);
    QTemporaryDir dir;
    QTemporaryDir other(QStringLiteral("/dev/shm/velto-test-XXXXXX"));
    QVERIFY(dir.isValid() && other.isValid());
    QVERIFY(makeDeepTree(dir.path(), 2000));
    QVERIFY(makeDeepTree(other.path(), 2000)); // the reference for diff after a move
    const QString from = dir.filePath("T");
    const QString to = other.filePath("Copy");
    {
        const DescriptorLimit limit(1024);
        QVERIFY(limit.ok());
        const SystemError error = moving ? FileCopier::moveItem(from, to) : FileCopier::copyItem(from, to);
        QVERIFY2(!error.failed(), qPrintable(error.message));
    }
    QProcess diff;
    diff.start(QStringLiteral("diff"), {QStringLiteral("-r"), moving ? other.filePath("T") : from, to});
    QVERIFY(diff.waitForFinished(60000));
    const QByteArray differences = diff.readAllStandardOutput().left(2000) + diff.readAllStandardError().left(2000);
    QVERIFY2(diff.exitCode() == 0, differences.constData());
    QCOMPARE(exists(from), !moving);
    // Removal goes by descriptors too.
    const SystemError removed = FileSystem::removeTree(to);
    QVERIFY2(!removed.failed(), qPrintable(removed.message));
    QVERIFY(!exists(to));
}

void TestFileCopier::folderSwappedForALinkMidCopyNeverLeadsOutside()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("T/sub")));
    QVERIFY(QDir().mkpath(dir.filePath("outside")));
    const QStringList names = {"a", "b", "c", "d", "e"};
    for (const QString &name : names) {
        QFile mine(dir.filePath("T/sub/" + name));
        QVERIFY(mine.open(QIODevice::WriteOnly) && mine.write("mine") == 4);
        QFile secret(dir.filePath("outside/" + name));
        QVERIFY(secret.open(QIODevice::WriteOnly) && secret.write("secret") == 6);
    }
    // Once the copy is inside "sub", "sub" is moved away and a link to "outside" takes its
    // place: a copy that goes by paths would read the secrets through it.
    bool swapped = false;
    CopyOptions options;
    options.isCancelled = [&] {
        if (!swapped && exists(dir.filePath("Copy/sub"))) {
            swapped = ::rename(bytes(dir.filePath("T/sub")).constData(), bytes(dir.filePath("T/moved")).constData()) == 0
                && ::symlink(bytes(dir.filePath("outside")).constData(), bytes(dir.filePath("T/sub")).constData()) == 0;
        }
        return false;
    };
    const SystemError error = FileCopier::copyItem(dir.filePath("T"), dir.filePath("Copy"), options);
    QVERIFY(swapped);
    if (!error.failed()) {
        for (const QString &name : names)
            QCOMPARE(readExact(dir.filePath("Copy/sub/" + name)), QByteArray("mine"));
    } else {
        QVERIFY(!exists(dir.filePath("Copy")));
    }
}

void TestFileCopier::trailReopensClosedLevelsAndNoticesASwap()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("a/b/c/d/e/f")));
    FolderTrail trail(2);
    trail.start(::open(bytes(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const char *name : {"a", "b", "c", "d", "e", "f"})
        QCOMPARE(trail.enter(name), 0);
    QCOMPARE(trail.depth(), 6);
    QVERIFY(writeAt(trail.current(), "in-f", "f"));
    trail.leave();
    trail.leave();
    // "d" was closed for the budget and comes back by its name from the top.
    QVERIFY(writeAt(trail.current(), "in-d", "d"));
    QCOMPARE(readExact(dir.filePath("a/b/c/d/in-d")), QByteArray("d"));
    trail.leave();
    // "b" swapped for another folder while closed: not taken for it.
    QVERIFY(QDir().rename(dir.filePath("a/b"), dir.filePath("a/old-b")));
    QVERIFY(QDir().mkpath(dir.filePath("a/b/c")));
    int error = 0;
    QCOMPARE(trail.current(&error), -1);
    QCOMPARE(error, ESTALE);
    // A link is never entered.
    FolderTrail links;
    links.start(::open(bytes(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QVERIFY(::symlink("a", bytes(dir.filePath("link")).constData()) == 0);
    const int refused = links.enter("link");
    QVERIFY(refused == ENOTDIR || refused == ELOOP);
}

void TestFileCopier::aFileOpenForWritingStaysWhenMoved_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("inFolder"); // the file inside a moved folder, else moved itself
    for (const bool inFolder : {false, true}) {
        const char *where = inFolder ? "in a folder" : "moved itself";
        QTest::addRow("plain name, %s", where) << QByteArray("log.txt") << inFolder;
        QTest::addRow("a name that is not UTF-8, %s", where) << QByteArray("log\xff.txt") << inFolder;
        QTest::addRow("an astral name, %s", where) << QByteArray("\xf0\x9f\x92\x80 log.txt") << inFolder;
    }
}

// A process holds a file open for writing while the file is moved to another disk, and
// writes once the move is over. Its write must land in a file that is still there: the
// original stays (the move says so), since removing it would throw the write away.
void TestFileCopier::aFileOpenForWritingStaysWhenMoved()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, inFolder);
    QTemporaryDir source(QStringLiteral("/dev/shm/velto-test-XXXXXX"));
    QTemporaryDir target;
    QVERIFY(source.isValid() && target.isValid());
    // QTemporaryDir removes by Qt's lossy names; what stays is removed by its bytes first.
    struct RemoveAtEnd
    {
        QString path;
        ~RemoveAtEnd() { FileSystem::removeTree(path); }
    } removeSource{source.path()};
    const QByteArray folder = QFile::encodeName(source.path()) + (inFolder ? "/tree" : "");
    if (inFolder)
        QCOMPARE(::mkdir(folder.constData(), 0755), 0);
    const QByteArray file = folder + '/' + name;
    QVERIFY(writeExact(FileNames::fromKernel(file), "first\n"));
    QVERIFY(writeExact(FileNames::fromKernel(QByteArray(folder + "/other.txt")), "other\n"));
    // The writer reaches the file through a plain link, as a shell takes no such name.
    const QString link = target.filePath(QStringLiteral("to-file"));
    QCOMPARE(::symlink(file.constData(), QFile::encodeName(link).constData()), 0);

    QProcess writer;
    writer.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"),
                                             QStringLiteral("exec 3>>\"$1\" && echo ready && read go && printf 'late\\n' >&3"),
                                             QStringLiteral("writer"), link});
    QVERIFY(writer.waitForStarted(30'000));
    while (!writer.canReadLine())
        QVERIFY2(writer.waitForReadyRead(30'000), "the writer never opened the file");
    QCOMPARE(writer.readLine(), QByteArray("ready\n"));

    const QString from = FileNames::fromKernel(inFolder ? folder : file);
    const QString to = target.filePath(QStringLiteral("moved"));
    const SystemError error = FileCopier::moveItem(from, to);
    QCOMPARE(error.code, ENOTEMPTY);
    QVERIFY2(error.message.contains(QLatin1String("so it was kept")), qPrintable(error.message));

    writer.write("go\n");
    writer.closeWriteChannel();
    QVERIFY(writer.waitForFinished(30'000));
    QCOMPARE(writer.exitCode(), 0);
    QCOMPARE(readExact(FileNames::fromKernel(file)), QByteArray("first\nlate\n"));
    const QString copied = inFolder ? to + QLatin1Char('/') + FileNames::fromKernel(name) : to;
    QCOMPARE(readExact(copied), QByteArray("first\n"));
    if (inFolder) {
        // What nobody was writing went as usual.
        QVERIFY(!exists(FileNames::fromKernel(QByteArray(folder + "/other.txt"))));
        QCOMPARE(readExact(to + QStringLiteral("/other.txt")), QByteArray("other\n"));
    }
}

// Shell processes append numbered lines to the files of a folder by their paths while the
// folder is moved to another disk, round after round: every line a writer saw written is
// found afterwards, in a copy or in what a move kept. bench/cases/42-move-race.sh runs the
// same for minutes.
void TestFileCopier::concurrentWritesSurviveMovesAcrossDisks()
{
    QTemporaryDir source(QStringLiteral("/dev/shm/velto-test-XXXXXX"));
    QTemporaryDir target;
    QVERIFY(source.isValid() && target.isValid());
    const MoveRaceResult result = MoveRace::run(source.path(), target.path(), std::chrono::seconds(4));
    QVERIFY2(result.problem.isEmpty(), qPrintable(result.problem));
    QVERIFY(result.rounds > 0);
    QVERIFY(result.markers > 0);
    QVERIFY2(result.lost == 0, qPrintable(QStringLiteral("%1 of %2 lines lost in %3 moves, among them %4")
                                              .arg(result.lost)
                                              .arg(result.markers)
                                              .arg(result.rounds)
                                              .arg(result.someLost.join(QStringLiteral(", ")))));
}

QTEST_APPLESS_MAIN(TestFileCopier)
#include "tst_filecopier.moc"
