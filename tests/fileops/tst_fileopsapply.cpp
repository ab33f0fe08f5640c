/*
 * Checks file operations against real files: a test builds a small tree in a temporary folder,
 * passes a FileOp to FileOps::apply and compares the result with what is then on disk. The Applied
 * it gets back carries an error, or a resulting path and, when something changed, an UndoStep;
 * many tests hand that step to FileOps::undoStep and look for the old state. Some tests call
 * FileCopier directly to hook into its progress and cancel callbacks. Moves between disks use a
 * second folder under /dev/shm, and cases that need mounts run in a forked child which reports
 * through its exit code.
 */
#include "core/FolderListing.h"
#include "fileops/FileOps.h"
#include "platform/FileCopier.h"
#include "platform/FileSystem.h"
#include "platform/Tags.h"
#include "platform/Trash.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>

namespace {

// Returns "?" when the file can't be opened, so a missing file is told apart from an empty one and
// fails a comparison with the expected content. Opening follows links, which lets a test check a
// link and the file behind it in one read.
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?");
}

QByteArray getfattr(const QString &path, const char *name)
{
    QProcess p;
    p.start("getfattr", {"--only-values", "-n", QString::fromLatin1(name), path});
    p.waitForFinished();
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray("<none>");
}

// Uses lstat, so a link is described itself and not its target; the S_ISLNK checks depend on that.
struct stat lstatOf(const QString &path)
{
    // If lstat fails the struct stays zeroed: no file type matches, so a check for a link or a
    // mode fails instead of reading garbage.
    struct stat st = {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Runs `body` in a forked child with a private mount table, so it may mount a tmpfs or
// bind a folder without touching the system's mounts. `body` returns 0 for success, 1
// for a failure it has printed, 77 to skip; 77 also where mounting is not permitted.
int inPrivateMounts(const std::function<int()> &body)
{
    // The child works on a copy of this process's memory. File changes made by `body` are seen by
    // the parent, changes to variables are not, so a body must report through its return value and
    // not through QVERIFY or QCOMPARE.
    const pid_t child = ::fork();
    if (child == 0) {
        // A new namespace starts as a copy whose mounts may still propagate to the original one.
        // Making everything below "/" private first keeps the later mounts inside the child. _exit
        // then skips exit handlers and the flushing of output buffers inherited from the parent,
        // and keeps the child from returning into the test run.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(77);
        ::_exit(body());
    }
    // 2 stands for trouble with the child itself: it could not be forked or waited for, or, below,
    // it was ended by a signal. It is neither 0 nor 77, so callers count it as a failure and not
    // as a skip.
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return 2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

// Returns 1 so that a body can print and leave in one statement. stderr is unbuffered, so the text
// gets out although the child ends with _exit.
int failWith(const char *what)
{
    fprintf(stderr, "FAILED IN CHILD: %s\n", what);
    return 1;
}

} // namespace

// Qt Test runs each private slot as a test and calls it once per row of the slot with the same
// name plus _data. The class has no data members, so nothing is carried from one test or row to
// the next.
class TestFileOpsApply : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createFolder_data();
    void createFolder();
    void refusedNames_data();
    void refusedNames();
    void renameCases();
    void renameDanglingLinkAndUndo();
    void caseOnlyRenameOnCaseSensitiveDisk();
    void moveCases();
    void folderIntoItself_data();
    void folderIntoItself();
    void moveToAnotherVolumeAndBack();
    void copyIntoOwnFolderAndUndo();
    void copierKeepsModeTimesAttributesAndLinks();
    void copierRefusesFifos();
    void crossVolumeMoveKeepsWhatChangedDuringTheCopy_data();
    void crossVolumeMoveKeepsWhatChangedDuringTheCopy();
    void mountedDiskIsNeverMovedAcross_data();
    void mountedDiskIsNeverMovedAcross();
    void fullDiskLeavesTheOriginalAndNoHalfCopy_data();
    void fullDiskLeavesTheOriginalAndNoHalfCopy();
    void trashAcrossABindMountKeepsTheRecordOfWhatItCopied();
    void trashUnderABoundFolderOnAnotherDiskUsesThatFoldersTrash();
    void tags();
    void tagsKeepTheirBytes_data();
    void tagsKeepTheirBytes();
    void namesThatAreNoUtf8_data();
    void namesThatAreNoUtf8();
    void undoMovesBackOnlyTheItemItMoved_data();
    void undoMovesBackOnlyTheItemItMoved();
    void tagsWhereTheDiskHasNoUserAttributes();
    void undoStepSafety();
};

// A leading "!" in `expected` marks an error message; anything else is the name the folder must
// end up with.
void TestFileOpsApply::createFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("present"); // "file:NAME" or "folder:NAME"
    QTest::addColumn<QString>("expected"); // the folder's name, or the error message
    QTest::addColumn<bool>("hasStep");
    // ":" is an ordinary character on Linux; it used to become "-" as well.
    QTest::newRow("slash becomes a dash, colon stays") << "a/b: c" << "" << "a-b: c" << true;
    QTest::newRow("blanks around are trimmed") << "  Invoices \n" << "" << "Invoices" << true;
    // Trimming leaves nothing of this name, so it is refused rather than turned into a folder
    // named with blanks.
    QTest::newRow("only blanks") << "   " << "" << "!Empty folder name" << false;
    // Nothing was created here, so there is no undo step; with one, undo could remove a folder the
    // user already had.
    QTest::newRow("existing folder is returned") << "Invoices" << "folder:Invoices" << "Invoices" << false;
    // A file can't serve as the folder asked for, so the next free numbered name is taken and the
    // file stays.
    QTest::newRow("a file holds the name") << "Invoices" << "file:Invoices" << "Invoices 2" << true;
}

void TestFileOpsApply::createFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, present);
    QFETCH(QString, expected);
    QFETCH(bool, hasStep);
    QTemporaryDir dir;
    if (present.startsWith("file:"))
        writeFile(dir.filePath(present.mid(5)), "x");
    else if (present.startsWith("folder:"))
        QVERIFY(QDir().mkpath(dir.filePath(present.mid(7))));
    const FileOps::Applied applied = FileOps::apply(FileOp::createFolder(dir.path(), name));
    if (expected.startsWith('!')) {
        QVERIFY(applied.error);
        QCOMPARE(applied.error->message, expected.mid(1));
        // A refused name must leave the folder as empty as it was.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        return;
    }
    QVERIFY(!applied.error);
    QCOMPARE(applied.path, dir.filePath(expected));
    QVERIFY(QFileInfo(dir.filePath(expected)).isDir());
    QCOMPARE(applied.step.has_value(), hasStep);
    if (hasStep) {
        // Undo may only remove the folder while it still matches this manifest, so the step has to
        // describe the folder exactly as it was made.
        QCOMPARE(applied.step->kind, UndoStep::Kind::removeIfUnchanged);
        QCOMPARE(applied.step->manifest, FileOps::treeManifest(dir.filePath(expected)));
    }
}

void TestFileOpsApply::refusedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("dot") << "." << "The names . and .. are reserved";
    QTest::newRow("dot dot") << ".." << "The names . and .. are reserved";
    // Refused only if blanks are trimmed before the check for reserved names.
    QTest::newRow("dot dot with blanks") << " .. " << "The names . and .. are reserved";
    // Joined from parts because a plain C string literal would end at the NUL and the name would
    // arrive as "a".
    QTest::newRow("NUL inside") << QString("a") + QChar(0) + "b" << "A name can't contain a NUL character";
    QTest::newRow("256 bytes") << QString(256, 'n') << "The name is too long (at most 255 bytes)";
    // The limit counts bytes, not characters: U+00E9 takes two bytes in UTF-8, so 128 letters make
    // 256 bytes, one more than allowed.
    QTest::newRow("128 two-byte letters") << QString(128, QChar(0xE9)) << "The name is too long (at most 255 bytes)";
}

// Gives the same name to a new folder and to a rename, which must refuse it with the same message.
// Working in "inner" keeps the parent that ".." would reach inside the temporary folder, where a
// stray item would be noticed.
void TestFileOpsApply::refusedNames()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("inner")));
    writeFile(dir.filePath("inner/a.txt"), "x");
    const FileOps::Applied folder = FileOps::apply(FileOp::createFolder(dir.filePath("inner"), name));
    QVERIFY(folder.error);
    QCOMPARE(folder.error->message, message);
    const FileOps::Applied renamed = FileOps::apply(FileOp::rename(dir.filePath("inner/a.txt"), name));
    QVERIFY(renamed.error);
    QCOMPARE(renamed.error->message, message);
    // Nothing moved anywhere, in this folder or above it.
    QCOMPARE(QDir(dir.filePath("inner")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"a.txt"});
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"inner"});
    // 255 bytes is still a name.
    QVERIFY(!FileOps::apply(FileOp::rename(dir.filePath("inner/a.txt"), QString(255, 'n'))).error);
}

// The steps build on each other: the clash turns a.txt into "b 2.txt", and the next rename relies
// on a.txt being gone.
void TestFileOpsApply::renameCases()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a.txt"), "a");
    writeFile(dir.filePath("b.txt"), "b");

    FileOps::Applied same = FileOps::apply(FileOp::rename(dir.filePath("a.txt"), "a.txt"));
    QVERIFY(!same.error);
    QCOMPARE(same.path, dir.filePath("a.txt"));
    // Renaming to the same name succeeds but changes nothing, so there is nothing to undo.
    QVERIFY(!same.step);

    FileOps::Applied clash = FileOps::apply(FileOp::rename(dir.filePath("a.txt"), "b.txt"));
    QVERIFY(!clash.error);
    // The number goes before the extension: "b.txt" is taken, so the result is "b 2.txt".
    QCOMPARE(clash.path, dir.filePath("b 2.txt"));
    QCOMPARE(read(dir.filePath("b.txt")), QByteArray("b"));
    // The step records the item's identity beside its two paths, so undo can tell this file from
    // another one that later gets the same name.
    QCOMPARE(clash.step, UndoStep::moveBack(dir.filePath("b 2.txt"), dir.filePath("a.txt"), FileOps::fileIdentity(dir.filePath("b 2.txt"))));

    FileOps::Applied gone = FileOps::apply(FileOp::rename(dir.filePath("a.txt"), "c.txt"));
    QVERIFY(gone.error);
    QCOMPARE(gone.error->message, QStringLiteral("a.txt no longer exists"));

    // Blanks and line breaks are trimmed first, which leaves an empty name.
    FileOps::Applied empty = FileOps::apply(FileOp::rename(dir.filePath("b.txt"), " \n"));
    QCOMPARE(empty.error->message, QStringLiteral("Empty name"));
}

void TestFileOpsApply::renameDanglingLinkAndUndo()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("broken-link");
    QVERIFY(::symlink("/nonexistent/target", QFile::encodeName(link).constData()) == 0);
    // existsOnDisk has to answer for the link itself. A check that follows links, as QFile::exists
    // does, would call this one missing, and the checks after the undo would mean nothing.
    QVERIFY(existsOnDisk(link));
    const FileOps::Applied applied = FileOps::apply(FileOp::rename(link, "renamed-link"));
    QVERIFY(!applied.error);
    QVERIFY(S_ISLNK(lstatOf(dir.filePath("renamed-link")).st_mode));
    QVERIFY(!FileOps::undoStep(*applied.step));
    QVERIFY(existsOnDisk(link));
    QVERIFY(!existsOnDisk(dir.filePath("renamed-link")));
}

void TestFileOpsApply::caseOnlyRenameOnCaseSensitiveDisk()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("readme.txt"), "lower");
    writeFile(dir.filePath("README.txt"), "upper");
    // Two different files: the other one is never taken for the item itself.
    FileOps::Applied applied = FileOps::apply(FileOp::rename(dir.filePath("readme.txt"), "README.txt"));
    QVERIFY(!applied.error);
    QCOMPARE(applied.path, dir.filePath("README 2.txt"));
    QCOMPARE(read(dir.filePath("README.txt")), QByteArray("upper"));
    QCOMPARE(read(dir.filePath("README 2.txt")), QByteArray("lower"));
    // Undo puts "README 2.txt" back as readme.txt, which the next part starts from.
    QVERIFY(!FileOps::undoStep(*applied.step));

    // Alone, the new spelling is simply free; undo gives the old one back.
    QVERIFY(QFile::remove(dir.filePath("README.txt")));
    applied = FileOps::apply(FileOp::rename(dir.filePath("readme.txt"), "README.txt"));
    QVERIFY(!applied.error);
    // Listing the folder shows the spelling stored on disk and proves that one file is left, not
    // two.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"README.txt"});
    QVERIFY(!FileOps::undoStep(*applied.step));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"readme.txt"});

    // Two names of one inode: goes through a temporary name, never replacing.
    QVERIFY(::link(QFile::encodeName(dir.filePath("readme.txt")).constData(),
                   QFile::encodeName(dir.filePath("ReadMe.txt")).constData()) == 0);
    // Both names share an inode, as the two spellings of one file do on a disk that ignores case,
    // so identity alone can't tell the cases apart. rename(2) between two links to one inode does
    // nothing and reports success, so the operation must find the name taken by itself and return
    // an error.
    applied = FileOps::apply(FileOp::rename(dir.filePath("readme.txt"), "ReadMe.txt"));
    QVERIFY(applied.error);
    // Both names must survive. QDir::Hidden is included so that a leftover temporary name would
    // show up even if it began with a dot.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), (QStringList{"ReadMe.txt", "readme.txt"}));
}

void TestFileOpsApply::moveCases()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a.txt"), "a");
    QVERIFY(QDir().mkpath(dir.filePath("real")));

    // The trailing slash makes the target differ from the item's folder as text although it is the
    // same folder. It must count as staying in place, not as a clash that would give "a 2.txt".
    FileOps::Applied stay = FileOps::apply(FileOp::move(dir.filePath("a.txt"), dir.path() + "/"));
    QVERIFY(!stay.error);
    QVERIFY(!stay.step);
    QCOMPARE(stay.path, dir.filePath("a.txt"));

    // Neither "new" nor "deep" exists yet; a move creates the missing target folders.
    FileOps::Applied created = FileOps::apply(FileOp::move(dir.filePath("a.txt"), dir.filePath("new/deep")));
    QVERIFY(!created.error);
    QCOMPARE(created.path, dir.filePath("new/deep/a.txt"));

    writeFile(dir.filePath("Inbox"), "file");
    FileOps::Applied onFile = FileOps::apply(FileOp::move(dir.filePath("new/deep/a.txt"), dir.filePath("Inbox")));
    QCOMPARE(onFile.error->message, QStringLiteral("Inbox is a file, not a folder"));

    // A link to a folder moves like a file, even into the folder it points to.
    QVERIFY(::symlink(QFile::encodeName(dir.filePath("real")).constData(), QFile::encodeName(dir.filePath("link")).constData()) == 0);
    // If the link were resolved first, this would look like moving "real" into itself and be
    // refused.
    FileOps::Applied link = FileOps::apply(FileOp::move(dir.filePath("link"), dir.filePath("real")));
    QVERIFY(!link.error);
    QVERIFY(S_ISLNK(lstatOf(dir.filePath("real/link")).st_mode));

    FileOps::Applied gone = FileOps::apply(FileOp::move(dir.filePath("nothing"), dir.filePath("real")));
    QCOMPARE(gone.error->message, QStringLiteral("nothing no longer exists"));
}

void TestFileOpsApply::folderIntoItself_data()
{
    QTest::addColumn<bool>("copying");
    QTest::addColumn<QString>("target");
    QTest::newRow("move into itself") << false << "X";
    QTest::newRow("move into a subfolder") << false << "X/sub";
    // "new" does not exist, so the refusal has to come before the target folder is created; the
    // manifest check in the test would list "sub/new" otherwise.
    QTest::newRow("move into a missing folder below") << false << "X/sub/new";
    // As text, "linkToX/sub" has nothing in common with "X"; the link has to be resolved to see
    // that the target lies inside the item.
    QTest::newRow("move through a link to itself") << false << "linkToX/sub";
    QTest::newRow("copy into itself") << true << "X";
    QTest::newRow("copy into a subfolder") << true << "X/sub";
}

void TestFileOpsApply::folderIntoItself()
{
    QFETCH(bool, copying);
    QFETCH(QString, target);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("X/sub")));
    QVERIFY(::symlink(QFile::encodeName(dir.filePath("X")).constData(), QFile::encodeName(dir.filePath("linkToX")).constData()) == 0);
    const FileOp op = copying ? FileOp::copy(dir.filePath("X"), dir.filePath(target)) : FileOp::move(dir.filePath("X"), dir.filePath(target));
    const FileOps::Applied applied = FileOps::apply(op);
    QVERIFY(applied.error);
    QCOMPARE(applied.error->message, copying ? QStringLiteral("Can't copy a folder into itself") : QStringLiteral("Can't move a folder into itself"));
    // The manifest is keyed by path relative to X, with "" for X itself. Just these two keys mean
    // that nothing was added to the folder or taken from it.
    QCOMPARE(FileOps::treeManifest(dir.filePath("X")).items.keys(), (QStringList{"", "sub"}));
}

// A rename can't cross file systems, so this move has to copy the tree and then remove the
// original, and its undo has to do the same in the other direction.
void TestFileOpsApply::moveToAnotherVolumeAndBack()
{
    QTemporaryDir dir;
    QTemporaryDir other(QStringLiteral("/dev/shm/velto-test-XXXXXX"));
    QVERIFY(other.isValid());
    struct stat a = lstatOf(dir.path()), b = lstatOf(other.path());
    if (a.st_dev == b.st_dev)
        QSKIP("/dev/shm is on the same file system here");
    QVERIFY(QDir().mkpath(dir.filePath("Tree/sub")));
    writeFile(dir.filePath("Tree/sub/f.txt"), "content");
    // The link is relative, so it still finds its file wherever the tree as a whole ends up.
    QVERIFY(::symlink("sub/f.txt", QFile::encodeName(dir.filePath("Tree/link")).constData()) == 0);
    // Removing one name of a hard-linked file changes the other's inode times: still no change.
    QVERIFY(::link(QFile::encodeName(dir.filePath("Tree/sub/f.txt")).constData(),
                   QFile::encodeName(dir.filePath("Tree/hard.txt")).constData())
            == 0);
    // Takes the name "Tree" on the other disk, so the moved folder has to become "Tree 2" and this
    // file must stay as it is.
    writeFile(other.filePath("Tree"), "already here");

    const FileOps::Applied moved = FileOps::apply(FileOp::move(dir.filePath("Tree"), other.path()));
    // The message is read only if there is an error, since dereferencing an empty optional is
    // undefined.
    QVERIFY2(!moved.error, moved.error ? qPrintable(moved.error->message) : "");
    QCOMPARE(moved.path, other.filePath("Tree 2"));
    QVERIFY(!existsOnDisk(dir.filePath("Tree")));
    QCOMPARE(read(other.filePath("Tree")), QByteArray("already here"));
    QCOMPARE(read(other.filePath("Tree 2/sub/f.txt")), QByteArray("content"));
    QVERIFY(S_ISLNK(lstatOf(other.filePath("Tree 2/link")).st_mode));

    QVERIFY(!FileOps::undoStep(*moved.step));
    // The tree returns under its old name, not as "Tree 2". Reading through the link checks the
    // link and the file it points to at once.
    QCOMPARE(read(dir.filePath("Tree/link")), QByteArray("content"));
    QVERIFY(!existsOnDisk(other.filePath("Tree 2")));
}

// A copy beside its source is named "b copy.md", then "b copy 2.md". In another folder where the
// name is taken it is numbered as a move would be: "b 2.md".
void TestFileOpsApply::copyIntoOwnFolderAndUndo()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("b.md"), "second");
    const FileOps::Applied copy = FileOps::apply(FileOp::copy(dir.filePath("b.md"), dir.path()));
    QVERIFY(!copy.error);
    QCOMPARE(copy.path, dir.filePath("b copy.md"));
    // A copy leaves the source in place, so undo has to remove the new item, and only while it is
    // as the copy left it.
    QCOMPARE(copy.step->kind, UndoStep::Kind::removeIfUnchanged);
    const FileOps::Applied second = FileOps::apply(FileOp::copy(dir.filePath("b.md"), dir.path()));
    QCOMPARE(second.path, dir.filePath("b copy 2.md"));
    // Into another folder holding the name: numbered, not "copy".
    QVERIFY(QDir().mkpath(dir.filePath("Invoices")));
    writeFile(dir.filePath("Invoices/b.md"), "other");
    QCOMPARE(FileOps::apply(FileOp::copy(dir.filePath("b.md"), dir.filePath("Invoices"))).path, dir.filePath("Invoices/b 2.md"));
    QCOMPARE(read(dir.filePath("Invoices/b.md")), QByteArray("other"));
}

// Copies one tree twice, within its own file system and to /dev/shm, since a copier can take
// different paths for the two and both must keep the same details.
void TestFileOpsApply::copierKeepsModeTimesAttributesAndLinks()
{
    QTemporaryDir dir;
    QTemporaryDir other(QStringLiteral("/dev/shm/velto-test-XXXXXX"));
    QVERIFY(QDir().mkpath(dir.filePath("T/inner")));
    const QString file = dir.filePath("T/inner/data.bin");
    // The odd 17 bytes leave a short last block. The marks every 4093 bytes fall at shifting
    // places within 4096-byte blocks and change in value: offset 4093 gets 253 and offset 8186
    // gets 250 (modulo 256). A block that is lost, repeated or swapped therefore changes the
    // content.
    QByteArray big(3 * 1024 * 1024 + 17, 'x');
    for (int i = 0; i < big.size(); i += 4093)
        big[i] = char(i);
    writeFile(file, big);
    // With the common umask 022 a new file gets 0644 and a new folder 0755, so 0640 and 0750 can
    // only show up in the copy if they were carried over.
    QVERIFY(::chmod(QFile::encodeName(file).constData(), 0640) == 0);
    QVERIFY(::chmod(QFile::encodeName(dir.filePath("T/inner")).constData(), 0750) == 0);
    // The sizes 8 and 6 leave out the closing NUL, which would otherwise become part of the stored
    // value.
    QVERIFY(::setxattr(QFile::encodeName(file).constData(), "user.xdg.tags", "Red,Work", 8, 0) == 0);
    QVERIFY(::setxattr(QFile::encodeName(dir.filePath("T")).constData(), "user.note", "folder", 6, 0) == 0);
    QVERIFY(::symlink("inner/data.bin", QFile::encodeName(dir.filePath("T/rel-link")).constData()) == 0);
    QVERIFY(::symlink("/nonexistent", QFile::encodeName(dir.filePath("T/dangling")).constData()) == 0);
    // The first entry is the access time, the second the modification time, which the checks below
    // compare, for the file down to the nanosecond.
    const struct timespec times[2] = {{1000000000, 5}, {1234567890, 123456789}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0) == 0);
    // Set last, because creating data.bin changed the folder's modification time. A copier faces
    // the same order: it has to set a folder's time after filling the folder.
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(dir.filePath("T/inner")).constData(), times, 0) == 0);

    for (const QString &target : {dir.filePath("Copy"), other.filePath("Copy")}) {
        qint64 reported = 0;
        CopyOptions options;
        options.progress = [&](qint64 done) { reported = done; };
        const SystemError error = FileCopier::copyItem(dir.filePath("T"), target, options);
        QVERIFY2(!error.failed(), qPrintable(error.message));
        // Progress is a running total of file bytes. The last value equals the size of the one
        // file, so folders and links add nothing and no byte is counted twice.
        QCOMPARE(reported, qint64(big.size()));
        const QString copied = target + "/inner/data.bin";
        QCOMPARE(read(copied), big);
        // The mask drops the file type bits and keeps the permission, setuid, setgid and sticky
        // bits.
        QCOMPARE(lstatOf(copied).st_mode & 07777, mode_t(0640));
        QCOMPARE(lstatOf(target + "/inner").st_mode & 07777, mode_t(0750));
        QCOMPARE(lstatOf(copied).st_mtim.tv_sec, time_t(1234567890));
        QCOMPARE(lstatOf(copied).st_mtim.tv_nsec, 123456789L);
        QCOMPARE(lstatOf(target + "/inner").st_mtim.tv_sec, time_t(1234567890));
        QCOMPARE(getfattr(copied, "user.xdg.tags"), QByteArray("Red,Work"));
        QCOMPARE(getfattr(target, "user.note"), QByteArray("folder"));
        // symLinkTarget gives an absolute path worked out from where the link lies. It points into
        // the copy only if the link was kept relative; a link rewritten to the source tree would
        // fail here.
        QCOMPARE(QFile::symLinkTarget(target + "/rel-link"), target + "/inner/data.bin");
        QVERIFY(S_ISLNK(lstatOf(target + "/dangling").st_mode));
    }
    // Never over an existing item.
    const SystemError again = FileCopier::copyItem(dir.filePath("T"), dir.filePath("Copy"));
    // The copier doesn't pick another name as FileOps does; a taken target is an error, and the
    // copy made earlier stays whole.
    QCOMPARE(again.code, EEXIST);
    QCOMPARE(read(dir.filePath("Copy/inner/data.bin")), big);
    // Cancelled halfway: nothing is left behind.
    CopyOptions cancel;
    // Says yes the first time it is asked, so the copy has to stop, report ECANCELED and remove
    // whatever it had begun.
    cancel.isCancelled = [] { return true; };
    QCOMPARE(FileCopier::copyItem(dir.filePath("T"), dir.filePath("Cancelled"), cancel).code, ECANCELED);
    QVERIFY(!existsOnDisk(dir.filePath("Cancelled")));
}

void TestFileOpsApply::copierRefusesFifos()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("T")));
    writeFile(dir.filePath("T/a.txt"), "a");
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("T/pipe")).constData(), 0600) == 0);
    // Opening the FIFO for reading would block forever with no writer: it is never opened.
    const SystemError error = FileCopier::copyItem(dir.filePath("T"), dir.filePath("C"));
    QVERIFY(error.failed());
    // The message has to name the item inside the folder that stopped the copy, not just the
    // folder.
    QVERIFY2(error.message.contains("pipe"), qPrintable(error.message));
    QVERIFY(!existsOnDisk(dir.filePath("C")));
    // Here the FIFO is the item itself, not something met inside a folder, and the request goes
    // through FileOps.
    const FileOps::Applied applied = FileOps::apply(FileOp::copy(dir.filePath("T/pipe"), dir.path()));
    QVERIFY(applied.error);
    QVERIFY(!existsOnDisk(dir.filePath("pipe")));
    // Reading /dev/null would just give an empty file; a device has to be refused, not copied as
    // its content.
    QVERIFY(FileCopier::copyItem("/dev/null", dir.filePath("null")).failed());
}

// `item` is what gets moved and `changed` is the path written to in the meantime: a new file
// inside the folder, or the moved file itself.
void TestFileOpsApply::crossVolumeMoveKeepsWhatChangedDuringTheCopy_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("file added to the moved folder") << "Tree" << "Tree/late.txt" << QByteArray("written during the copy");
    // "BBBBB" is as long as "aaaaa", so comparing sizes alone would miss this change.
    QTest::newRow("moved file rewritten after its copy") << "note.txt" << "note.txt" << QByteArray("BBBBB");
}

void TestFileOpsApply::crossVolumeMoveKeepsWhatChangedDuringTheCopy()
{
    QFETCH(QString, item);
    QFETCH(QString, changed);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QTemporaryDir other(QStringLiteral("/dev/shm/velto-test-XXXXXX"));
    QVERIFY(other.isValid());
    if (lstatOf(dir.path()).st_dev == lstatOf(other.path()).st_dev)
        QSKIP("/dev/shm is on the same file system here");
    QVERIFY(QDir().mkpath(dir.filePath("Tree")));
    writeFile(dir.filePath("Tree/a.txt"), "aaaaa");
    writeFile(dir.filePath("note.txt"), "aaaaa");
    // An old modification time guarantees that the rewrite gives a different one, however coarse
    // the clock of the file system is.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(dir.filePath("note.txt")).constData(), old, 0) == 0);

    // Someone writes while the copy runs, after the part they touch was read.
    bool written = false;
    CopyOptions options;
    // Progress is reported while the copy is under way, which makes it the hook for a change at
    // that moment. `written` limits it to one write, however often progress is called.
    options.progress = [&](qint64) {
        if (written)
            return;
        written = true;
        QFile file(dir.filePath(changed));
        // ReadWrite creates late.txt when it is missing and overwrites note.txt from its start
        // without truncating it, so the file keeps its inode and size.
        if (file.open(QIODevice::ReadWrite))
            file.write(content);
    };
    const SystemError error = FileCopier::moveItem(dir.filePath(item), other.filePath(item), options);
    // Without this a copier that never reported progress would leave the original untouched, and
    // the failure would be blamed on the wrong thing.
    QVERIFY(written);
    QVERIFY2(error.failed(), "the move reported success although the original changed");
    QVERIFY2(error.message.contains(item), qPrintable(error.message));
    // Both versions must survive: the original keeps what was written late, and the copy, checked
    // next, keeps what was read before. Removing the original after the copy would lose the late
    // data.
    QCOMPARE(read(dir.filePath(changed)), content);
    QCOMPARE(read(other.filePath(item == "Tree" ? QStringLiteral("Tree/a.txt") : item)), QByteArray("aaaaa"));
}

// A bound folder of the same disk has the same device number as its surroundings, so comparing
// st_dev can't reveal it; a tmpfs has its own. Each kind is tried as the moved item and one level
// below it.
void TestFileOpsApply::mountedDiskIsNeverMovedAcross_data()
{
    QTest::addColumn<bool>("bound");
    QTest::addColumn<QString>("moved");
    QTest::newRow("another file system mounted") << false << "Outer/Disk";
    QTest::newRow("a folder of the same disk bound") << true << "Outer/Disk";
    QTest::newRow("another file system mounted inside") << false << "Outer";
    QTest::newRow("a folder of the same disk bound inside") << true << "Outer";
}

void TestFileOpsApply::mountedDiskIsNeverMovedAcross()
{
    QFETCH(bool, bound);
    QFETCH(QString, moved);
    QTemporaryDir dir;
    QTemporaryDir other(QStringLiteral("/dev/shm/velto-test-XXXXXX"));
    QVERIFY(other.isValid());
    QVERIFY(QDir().mkpath(dir.filePath("Outer/Disk")));
    QVERIFY(QDir().mkpath(dir.filePath("Real")));
    // The operation has to run inside the child too, because the mount exists only in the child's
    // namespace.
    const int result = inPrivateMounts([&] {
        const QByteArray disk = QFile::encodeName(dir.filePath("Outer/Disk"));
        const int mounted = bound ? ::mount(QFile::encodeName(dir.filePath("Real")).constData(), disk.constData(), nullptr, MS_BIND, nullptr)
                                  : ::mount("tmpfs", disk.constData(), "tmpfs", 0, "size=1m");
        if (mounted != 0)
            return 77;
        QFile data(dir.filePath("Outer/Disk/data.txt"));
        // "on the disk" is 11 bytes; a short write would make the later checks pointless.
        if (!data.open(QIODevice::WriteOnly) || data.write("on the disk") != 11)
            return failWith("writing to the disk");
        // Closing writes out what QFile still buffers, so the operation and the final check see
        // the whole file.
        data.close();
        const FileOps::Applied applied = FileOps::apply(FileOp::move(dir.filePath(moved), other.path()));
        if (!applied.error)
            return failWith("the move of a mounted disk succeeded");
        // Copying and then removing would empty the mounted disk itself, so its file has to be
        // there after the refusal.
        if (read(dir.filePath("Outer/Disk/data.txt")) != "on the disk")
            return failWith("the disk's file is gone");
        // Checked only where the mount point itself was to be moved, as its name in the target is
        // then "Disk".
        if (moved.endsWith("Disk") && existsOnDisk(other.filePath("Disk")))
            return failWith("a copy of the disk was left behind");
        return 0;
    });
    if (result == 77)
        QSKIP("mounting needs root and mount namespaces");
    QCOMPARE(result, 0);
}

void TestFileOpsApply::fullDiskLeavesTheOriginalAndNoHalfCopy_data()
{
    QTest::addColumn<bool>("copying");
    QTest::newRow("move") << false;
    QTest::newRow("copy") << true;
}

void TestFileOpsApply::fullDiskLeavesTheOriginalAndNoHalfCopy()
{
    QFETCH(bool, copying);
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("Tree/sub")));
    QVERIFY(QDir().mkpath(dir.filePath("Small")));
    writeFile(dir.filePath("Tree/a.txt"), "a");
    // 512 KiB can't fit on the 128 KiB tmpfs mounted below, while a.txt alone would. The copy can
    // thus fail with part of the tree already written, which is what has to be cleaned up.
    const QByteArray big(512 * 1024, 'b');
    writeFile(dir.filePath("Tree/sub/big.bin"), big);
    const int result = inPrivateMounts([&] {
        if (::mount("tmpfs", QFile::encodeName(dir.filePath("Small")).constData(), "tmpfs", 0, "size=128k") != 0)
            return 77;
        const FileOp op = copying ? FileOp::copy(dir.filePath("Tree"), dir.filePath("Small"))
                                  : FileOp::move(dir.filePath("Tree"), dir.filePath("Small"));
        const FileOps::Applied applied = FileOps::apply(op);
        // The error code has to come through as ENOSPC, so a failure for another reason doesn't
        // pass.
        if (!applied.error || applied.error->code != ENOSPC)
            return failWith("the full disk was not reported");
        if (read(dir.filePath("Tree/sub/big.bin")) != big || read(dir.filePath("Tree/a.txt")) != "a")
            return failWith("the original was touched");
        if (existsOnDisk(dir.filePath("Small/Tree")))
            return failWith("a partial copy was left on the full disk");
        return 0;
    });
    if (result == 77)
        QSKIP("mounting needs root and mount namespaces");
    QCOMPARE(result, 0);
}

void TestFileOpsApply::trashAcrossABindMountKeepsTheRecordOfWhatItCopied()
{
    QTemporaryDir dir; // on the home file system, so the item goes to the home trash
    QVERIFY(QDir().mkpath(dir.filePath("Real/T/inner")));
    QVERIFY(QDir().mkpath(dir.filePath("Bound")));
    writeFile(dir.filePath("Real/T/a.txt"), "a");
    const int result = inPrivateMounts([&] {
        // Through a bind mount the rename into the Trash is refused (another mount), so the
        // item is copied; a disk mounted inside it then keeps part of the original in place.
        if (::mount(QFile::encodeName(dir.filePath("Real")).constData(), QFile::encodeName(dir.filePath("Bound")).constData(),
                    nullptr, MS_BIND, nullptr)
                != 0
            || ::mount("tmpfs", QFile::encodeName(dir.filePath("Bound/T/inner")).constData(), "tmpfs", 0, "size=1m") != 0)
            return 77;
        // Gives the inner disk content that trashing must not be able to remove along with the
        // folder.
        QFile inner(dir.filePath("Bound/T/inner/x.txt"));
        if (!inner.open(QIODevice::WriteOnly) || inner.write("x") != 1)
            return failWith("writing to the inner disk");
        inner.close();
        const FileOps::Applied trashed = FileOps::apply(FileOp::trash(dir.filePath("Bound/T")));
        // Part of the item stays in place, so success would be untrue; yet the copy already in the
        // Trash must remain listed, which the loop below looks for.
        if (!trashed.error)
            return failWith("the trash reported success although part of the item stayed");
        // Looks the entry up by its original path. The temporary folder has a unique name, so
        // older entries in the user's Trash don't match.
        for (const Trash::Entry &entry : Trash::list()) {
            if (entry.originalPath == dir.filePath("Bound/T"))
                return read(entry.trashedPath + "/a.txt") == "a" ? 0 : failWith("the Trash holds an incomplete copy");
        }
        return failWith("the copy in the Trash has no record, so no trash tool lists it");
    });
    if (result == 77)
        QSKIP("mounting needs root and mount namespaces");
    QCOMPARE(result, 0);
}

void TestFileOpsApply::trashUnderABoundFolderOnAnotherDiskUsesThatFoldersTrash()
{
    QTemporaryDir home;
    QTemporaryDir other(QStringLiteral("/dev/shm/velto-test-XXXXXX"));
    QVERIFY(other.isValid());
    if (lstatOf(home.path()).st_dev == lstatOf(other.path()).st_dev)
        QSKIP("/dev/shm is on the same file system here");
    QVERIFY(QDir().mkpath(other.filePath("Real")));
    QVERIFY(QDir().mkpath(other.filePath("Bound")));
    writeFile(other.filePath("Real/f.txt"), "f");
    const int result = inPrivateMounts([&] {
        if (::mount(QFile::encodeName(other.filePath("Real")).constData(), QFile::encodeName(other.filePath("Bound")).constData(),
                    nullptr, MS_BIND, nullptr)
            != 0)
            return 77;
        // Taken before the operation: a rename keeps the inode, while a copy would get a new one,
        // so comparing it later tells which of the two happened.
        const ino_t inode = lstatOf(other.filePath("Bound/f.txt")).st_ino;
        const FileOps::Applied trashed = FileOps::apply(FileOp::trash(other.filePath("Bound/f.txt")));
        if (trashed.error)
            return failWith(qPrintable(trashed.error->message));
        // The bound folder is the top of its own mount: its trash takes the item by a
        // rename, as trash-cli and gio look for it there.
        const QString trash = other.filePath("Bound/.Trash-") + QString::number(::getuid());
        // The desktop trash layout keeps the items under "files" in a .Trash folder named with the
        // user's id; nothing there held the name before, so it stays "f.txt".
        if (*trashed.path != trash + "/files/f.txt")
            return failWith(qPrintable("trashed into " + *trashed.path));
        if (lstatOf(*trashed.path).st_ino != inode)
            return failWith("the item was copied, not moved");
        return 0;
    });
    if (result == 77)
        QSKIP("mounting needs root and mount namespaces");
    QCOMPARE(result, 0);
}

// Follows one attribute through adding, clearing, undo and replacing, where each part starts from
// the value the one before it left.
void TestFileOpsApply::tags()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("b.md");
    writeFile(file, "x");
    QVERIFY(Tags::write(file, {"red"}).isEmpty());
    // "Red" matches the stored "red" regardless of case, so the old spelling stays and nothing is
    // added for it; " Work " is trimmed before it is appended.
    FileOps::Applied added = FileOps::apply(FileOp::addTags(file, {"Red", " Work "}));
    QVERIFY(!added.error);
    QCOMPARE(getfattr(file, "user.xdg.tags"), QByteArray("red,Work"));
    // The step keeps the attribute's earlier bytes as a whole, not the list of added tags.
    QCOMPARE(added.step, UndoStep::restoreTags(file, QByteArray("red")));

    FileOps::Applied cleared = FileOps::apply(FileOp::setTags(file, {}));
    QVERIFY(!cleared.error);
    QCOMPARE(getfattr(file, "user.xdg.tags"), QByteArray("<none>"));
    QCOMPARE(cleared.step->tags, std::optional<QByteArray>("red,Work"));
    QVERIFY(!FileOps::undoStep(*cleared.step));
    QCOMPARE(getfattr(file, "user.xdg.tags"), QByteArray("red,Work"));

    // Setting replaces the whole list, so here the new spelling "Red" wins, unlike when adding.
    FileOps::Applied set = FileOps::apply(FileOp::setTags(file, {"Red", "Work"}));
    QCOMPARE(getfattr(file, "user.xdg.tags"), QByteArray("Red,Work"));
    QVERIFY(!set.error);
}

// `before` is written to the disk as raw bytes, so it can hold values that the tag code itself
// would not produce.
void TestFileOpsApply::tagsKeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("before"); // the attribute another program wrote; "-" for none
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QByteArray>("after"); // the attribute, or "!" and the error
    // Stored as is, "a,b" read back as the two tags "a" and "b".
    QTest::newRow("a tag with a comma is refused") << QByteArray("Red") << true << QStringList{"a,b"}
                                                   << QByteArray("!A tag can’t contain a comma: “a,b”.");
    // Decoded lossily, "caf\xe9" was written back as "caf\uFFFD" beside the new tag.
    QTest::newRow("bytes another program wrote survive an added tag") << QByteArray("caf\xe9,Red") << true
                                                                      << QStringList{"Work"} << QByteArray("caf\xe9,Red,Work");
    // Parsing and writing back would turn " Work , Red" into a tidied list, so undo can only match
    // by restoring the stored bytes.
    QTest::newRow("undo restores blanks and order exactly") << QByteArray(" Work , Red") << false << QStringList{"Blue"}
                                                            << QByteArray("Blue");
    QTest::newRow("undo removes an attribute that was not there") << QByteArray("-") << true << QStringList{"Green"}
                                                                  << QByteArray("Green");
}

void TestFileOpsApply::tagsKeepTheirBytes()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, adding);
    QFETCH(QStringList, tags);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString file = dir.filePath("f.txt");
    writeFile(file, "x");
    if (before != "-")
        QVERIFY(::setxattr(QFile::encodeName(file).constData(), "user.xdg.tags", before.constData(), size_t(before.size()), 0) == 0);
    const QByteArray unchanged = getfattr(file, "user.xdg.tags");
    const FileOps::Applied applied = FileOps::apply(adding ? FileOp::addTags(file, tags) : FileOp::setTags(file, tags));
    if (after.startsWith('!')) {
        QVERIFY(applied.error);
        QCOMPARE(applied.error->message, QString::fromUtf8(after.mid(1)));
        // A refused tag must not leave a partly changed list behind.
        QCOMPARE(getfattr(file, "user.xdg.tags"), unchanged);
        return;
    }
    QVERIFY2(!applied.error, applied.error ? qPrintable(applied.error->message) : "");
    QCOMPARE(getfattr(file, "user.xdg.tags"), after);
    QVERIFY(!FileOps::undoStep(*applied.step));
    QCOMPARE(getfattr(file, "user.xdg.tags"), unchanged);
}

void TestFileOpsApply::namesThatAreNoUtf8_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("expected"); // where the item's bytes end up, below the fixture
    // Decoded lossily, "x\xff" became "x\uFFFD": the item could not be found ("no longer
    // exists"), or the operation took its neighbour of that very name instead.
    QTest::newRow("rename") << "rename" << QByteArray("F/renamed");
    QTest::newRow("move") << "move" << QByteArray("dest/x\xff");
    QTest::newRow("copy") << "copy" << QByteArray("dest/x\xff");
    // The name inside the Trash isn't fixed, so an empty value tells the test to take the path
    // from the result.
    QTest::newRow("trash") << "trash" << QByteArray();
    QTest::newRow("its folder copied to another disk") << "copy folder across" << QByteArray("F/x\xff");
}

// Puts two files side by side: one named with the byte 0xFF, which is not valid UTF-8, and one
// named with U+FFFD, the character a lossy decoding would turn that byte into. Mixing them up
// shows in their contents, "bytes" and "neighbour".
void TestFileOpsApply::namesThatAreNoUtf8()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    QTemporaryDir other(QStringLiteral("/dev/shm/velto-test-XXXXXX"));
    QVERIFY(dir.isValid() && other.isValid());
    // FileNames::fromKernel yields a QString that still stands for the exact bytes, and toKernel
    // gives them back. Appending the bytes to a path as ordinary text would lose them.
    auto exact = [](const QString &folder, const char *bytes) -> QString { return folder + '/' + FileNames::fromKernel(bytes); };
    QVERIFY(QDir().mkpath(dir.filePath("F")) && QDir().mkpath(dir.filePath("dest")));
    QVERIFY(writeExact(exact(dir.filePath("F"), "x\xff"), "bytes"));
    QVERIFY(writeExact(exact(dir.filePath("F"), "x\xef\xbf\xbd"), "neighbour"));
    // The item as the listing gives it.
    const FolderListing listing = listFolderNow(dir.filePath("F"), true);
    // Compares the raw bytes, because the displayed names of the two files are the same.
    const auto found = std::find_if(listing.items.cbegin(), listing.items.cend(), [](const FileItem &item) {
        return FileNames::toKernel(item.name) == "x\xff";
    });
    QVERIFY(found != listing.items.cend());
    // What is shown to the user equals the neighbour's real name, so a shown name must not be used
    // to find a file.
    QCOMPARE(FileNames::shown(found->name), QString::fromUtf8("x\xef\xbf\xbd"));
    const QString item = found->path();

    FileOp op;
    QString place = dir.path();
    if (operation == "rename")
        op = FileOp::rename(item, "renamed");
    else if (operation == "move")
        op = FileOp::move(item, dir.filePath("dest"));
    else if (operation == "copy")
        op = FileOp::copy(item, dir.filePath("dest"));
    else if (operation == "trash")
        op = FileOp::trash(item);
    else {
        // The operation names only the folder here, so the odd name is met when the copier lists
        // what is inside.
        op = FileOp::copy(dir.filePath("F"), other.path());
        place = other.path();
    }
    const FileOps::Applied applied = FileOps::apply(op);
    QVERIFY2(!applied.error, applied.error ? qPrintable(applied.error->message) : "");
    const QString result = expected.isEmpty() ? *applied.path : exact(place, expected.constData());
    QCOMPARE(readExact(result), QByteArray("bytes"));
    QCOMPARE(readExact(exact(dir.filePath("F"), "x\xef\xbf\xbd")), QByteArray("neighbour"));
    // Only the two kinds of copy leave the source where it was.
    QCOMPARE(existsOnDisk(item), op.kind == FileOp::Kind::copy);

    // Undo of the copy across would leave it in the shared Trash of /dev/shm.
    if (place == dir.path()) {
        // Undo has to find the item by its exact bytes again and give the old name back unchanged,
        // without touching the neighbour.
        QVERIFY(!FileOps::undoStep(*applied.step));
        QCOMPARE(readExact(item), QByteArray("bytes"));
        QCOMPARE(readExact(exact(dir.filePath("F"), "x\xef\xbf\xbd")), QByteArray("neighbour"));
        QVERIFY(!existsOnDisk(result));
    }
    // QTemporaryDir cannot remove such names.
    for (const QString &folder : {dir.path(), other.path()}) {
        // Not all of these folders exist in both places, so removing a missing tree has to count
        // as success.
        for (const QString &name : {QStringLiteral("F"), QStringLiteral("dest")})
            QVERIFY(!FileSystem::removeTree(folder + '/' + name).failed());
    }
}

void TestFileOpsApply::undoMovesBackOnlyTheItemItMoved_data()
{
    QTest::addColumn<bool>("renaming");
    // Undo used to move back whatever had the new name by then.
    QTest::newRow("rename") << true;
    QTest::newRow("move") << false;
}

void TestFileOpsApply::undoMovesBackOnlyTheItemItMoved()
{
    QFETCH(bool, renaming);
    QTemporaryDir dir;
    writeFile(dir.filePath("a.txt"), "original");
    const FileOps::Applied applied = FileOps::apply(renaming ? FileOp::rename(dir.filePath("a.txt"), "b.txt")
                                                             : FileOp::move(dir.filePath("a.txt"), dir.filePath("dest")));
    QVERIFY(!applied.error);
    // Another item takes the new name (made first, so it cannot reuse the inode).
    writeFile(dir.filePath("other"), "someone else's");
    QVERIFY(QFile::remove(*applied.path));
    QVERIFY(QFile::rename(dir.filePath("other"), *applied.path));
    // The path matches the step but the identity recorded at the time of the move doesn't, and
    // that must stop the undo.
    const std::optional<FileOpError> error = FileOps::undoStep(*applied.step);
    QVERIFY(error);
    QCOMPARE(error->message, itemName(*applied.path) + " was replaced after Velto moved it there, so it was left alone");
    QCOMPARE(read(*applied.path), QByteArray("someone else's"));
    // The refusal must not bring the stranger's file back under the old name either.
    QVERIFY(!existsOnDisk(dir.filePath("a.txt")));
}

void TestFileOpsApply::tagsWhereTheDiskHasNoUserAttributes()
{
    // procfs keeps no user attributes.
    const FileOps::Applied applied = FileOps::apply(FileOp::setTags("/proc/self/status", {"Red"}));
    QVERIFY(applied.error);
    // Looks for one word only, as the point is that the user is told about missing support and not
    // given some general write error.
    QVERIFY2(applied.error->message.contains("support"), qPrintable(applied.error->message));
}

// The parts share one folder and depend on their order: b.md from the first part is renamed in the
// last, and "target" is used by two moves.
void TestFileOpsApply::undoStepSafety()
{
    QTemporaryDir dir;
    // A copy edited since: left alone with its name in the message.
    writeFile(dir.filePath("b.md"), "b");
    FileOps::Applied copy = FileOps::apply(FileOp::copy(dir.filePath("b.md"), dir.path()));
    // The content grows from one byte to seven, so the change is visible by size even if the clock
    // is too coarse to show it in the time.
    writeFile(dir.filePath("b copy.md"), "edited!");
    std::optional<FileOpError> error = FileOps::undoStep(*copy.step);
    QVERIFY(error);
    QCOMPARE(error->message, QStringLiteral("b copy.md changed after Velto made it, so it was left alone"));
    QCOMPARE(read(dir.filePath("b copy.md")), QByteArray("edited!"));

    // A new folder with a file the user added: left alone; an untouched one goes to the Trash.
    FileOps::Applied folder = FileOps::apply(FileOp::createFolder(dir.path(), "New"));
    writeFile(dir.filePath("New/mine.txt"), "m");
    // The folder no longer matches its manifest, so undo returns an error rather than taking the
    // user's file away with it.
    QVERIFY(FileOps::undoStep(*folder.step));
    QVERIFY(existsOnDisk(dir.filePath("New/mine.txt")));
    FileOps::Applied empty = FileOps::apply(FileOp::createFolder(dir.path(), "Empty"));
    QVERIFY(!FileOps::undoStep(*empty.step));
    QVERIFY(!existsOnDisk(dir.filePath("Empty")));
    QVERIFY(!FileOps::undoStep(*empty.step)); // already gone counts as undone

    // A move whose old place is taken: nothing moves.
    writeFile(dir.filePath("m.txt"), "moved original");
    FileOps::Applied moved = FileOps::apply(FileOp::move(dir.filePath("m.txt"), dir.filePath("target")));
    writeFile(dir.filePath("m.txt"), "replacement");
    // The identity of the moved file is right here; what stops the undo is the occupied old place,
    // and neither file may be overwritten.
    error = FileOps::undoStep(*moved.step);
    QCOMPARE(error->message, "Something already exists at " + dir.filePath("m.txt"));
    QCOMPARE(read(dir.filePath("m.txt")), QByteArray("replacement"));
    QCOMPARE(read(dir.filePath("target/m.txt")), QByteArray("moved original"));

    // A move out of a folder deleted since: the folder comes back.
    QVERIFY(QDir().mkpath(dir.filePath("src/deep")));
    writeFile(dir.filePath("src/deep/x.txt"), "x");
    moved = FileOps::apply(FileOp::move(dir.filePath("src/deep/x.txt"), dir.filePath("target")));
    // Removes "src" together with "deep", so undo has to recreate two levels before it can move
    // the file back.
    QVERIFY(QDir(dir.filePath("src")).removeRecursively());
    QVERIFY(!FileOps::undoStep(*moved.step));
    QCOMPARE(read(dir.filePath("src/deep/x.txt")), QByteArray("x"));

    // The moved item deleted since.
    moved = FileOps::apply(FileOp::rename(dir.filePath("b.md"), "c.md"));
    QVERIFY(QFile::remove(dir.filePath("c.md")));
    // Unlike a created item, where being gone counts as undone, a moved item that is gone can't be
    // restored, so this is an error.
    QCOMPARE(FileOps::undoStep(*moved.step)->message, QStringLiteral("c.md is gone, can't put it back"));

    // A path that was never created already is in the state undo aims for, so this succeeds.
    QVERIFY(!FileOps::undoStep(UndoStep::removeCreated(dir.filePath("never-made"))));
}

// Runs the tests without an application object. The one child process, getfattr, is waited for
// with waitForFinished, which needs no event loop.
QTEST_APPLESS_MAIN(TestFileOpsApply)
#include "tst_fileopsapply.moc"
