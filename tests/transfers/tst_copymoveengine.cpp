// The copy and move engine on real files: the conflict policies, moves within and across
// volumes (/dev/shm is the second one), cancel and pause, replace with its undo, failures
// on the way (nothing partial stays, undo steps only for complete items) and a full disk.
#include "TestSupport.h"

#include "fileops/FileOps.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "transfers/CopyMoveEngine.h"
#include "transfers/TransferMeasure.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtConcurrentRun>
#include <QThreadPool>
#include <QTest>

#include <sched.h>
#include <sys/mount.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>

// Runs copyOrMoveItems on real files in temporary folders and compares the returned outcome
// (created items, undo steps, note, error) and the TransferControl counters with what is on disk.
// The undo steps are often played back through FileOps::undoSteps, so a record must work and not
// only look right. Where a failure or an exact moment is needed, a test takes
// TransferDisk::system() and swaps one of its functions, leaving the others real. The countings of
// countFilesAndBytes and measureSources are checked too, since the progress of a copy must end at
// those totals. initTestCase has to run first because fullDestination depends on the flag it sets.
Q_DECLARE_METATYPE(TransferJob::Conflict)

namespace {

// A file that can't be opened reads as empty, so comparing with non-empty content also proves the
// file exists. An empty file and a missing one look the same here.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Keeps the order of the paths, so the comparisons check the order in which the engine reports
// items as well as their names.
QStringList names(const QStringList &paths, const QString &root)
{
    QStringList result;
    for (const QString &path : paths)
        result.append(QDir(root).relativeFilePath(path));
    return result;
}

// Turns the steps into words that a data row can hold and a failed comparison can print, in the
// order they were recorded. Every kind other than moveBack is reported as removeIfUnchanged.
QStringList stepKinds(const QList<UndoStep> &steps)
{
    QStringList kinds;
    for (const UndoStep &step : steps)
        kinds.append(step.kind == UndoStep::Kind::moveBack ? QStringLiteral("moveBack") : QStringLiteral("removeIfUnchanged"));
    return kinds;
}

// Looks for the temporary items a replace works with. Their names begin with a dot, so without
// QDir::Hidden the list would be empty even when something was left behind; QDir::System adds
// broken links and special files.
QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".velto-replace-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// A source file of `megabytes` MB, written once per test.
void writeLarge(const QString &path, int megabytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One block is 1 << 20 = 1,048,576 bytes, so a call with 3 writes 3,145,728 bytes.
    const QByteArray block(1 << 20, 'v');
    for (int i = 0; i < megabytes; ++i)
        QCOMPARE(file.write(block), block.size());
}

// Where a second volume is: /dev/shm when it is another file system than `here`.
QString otherVolume(const QString &here)
{
    struct stat a, b;
    // A rename can't cross from one st_dev to another, so different device numbers are what force
    // a move to copy and then delete. An equal device, a failed stat or a folder without write
    // access all give an empty string, on which the callers skip.
    if (::stat("/dev/shm", &b) != 0 || ::stat(QFile::encodeName(here).constData(), &a) != 0 || a.st_dev == b.st_dev
        || ::access("/dev/shm", W_OK) != 0)
        return {};
    return QStringLiteral("/dev/shm");
}

} // namespace

// Qt Test runs initTestCase before the other slots and calls each test once for every row of the
// slot with the same name and "_data". Apart from m_privateMounts the tests share no state: each
// one builds its own temporary folder.
class TestCopyMoveEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void policies_data();
    void policies();
    void copiesTreeWithEveryByteAndTags();
    void wideTreeProgressAndUndoRecord();
    void moveAcrossVolumesAndUndo();
    void moveAcrossVolumesKeepsAChangedSource();
    void cancelInLargeFileLeavesNothing();
    void pausedCopyWaitsThenCancels();
    void replaceThenUndo();
    void replaceFailures_data();
    void replaceFailures();
    void refusesFolderIntoItsSubtreeThroughLink();
    void destinationIsAFile();
    void fullDestination();
    void measure_data();
    void measure();

private:
    // Written once by initTestCase and read by fullDestination, which skips while this is false.
    bool m_privateMounts = false;
};

// A private mount namespace must be made while the process has one thread, so first.
void TestCopyMoveEngine::initTestCase()
{
    // The && chain stops at the first refusal, so the remount is tried only in a namespace of our
    // own. Making "/" recursively private is still needed after unshare: with shared propagation,
    // a later mount would show up outside this process too.
    m_privateMounts = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
        && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// src/ holds a.txt, b.txt and the folder dir/ (with in.txt); dst/ holds what `existing`
// names. Each row runs one engine call and compares what it created (relative to the
// root), the undo steps, the note, the error and what stayed at the source.
void TestCopyMoveEngine::policies_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<bool>("isMove");
    QTest::addColumn<TransferJob::Conflict>("conflict");
    QTest::addColumn<QStringList>("created");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("error");
    // Expected bytes after the run, from the sizes written in policies(): a.txt has 5 ("new a"),
    // b.txt has 6 ("new bb") and dir/in.txt has 2 ("in"). The plain copy of a.txt and dir
    // therefore expects 5 + 2 = 7.
    QTest::addColumn<qint64>("completed");

    using C = TransferJob::Conflict;
    QTest::newRow("nothing to do") << QStringList() << "dst" << QStringList() << false << C::keepBoth << QStringList()
                                   << QStringList() << QString() << QString() << qint64(0);
    QTest::newRow("plain copy") << QStringList{"src/a.txt", "src/dir"} << "dst" << QStringList() << false << C::keepBoth
                                << QStringList{"dst/a.txt", "dst/dir"}
                                << QStringList{"removeIfUnchanged", "removeIfUnchanged"} << QString() << QString()
                                << qint64(5 + 2);
    // The source already lies in the destination folder, so replacing would mean replacing the
    // source itself. The engine makes a "copy" name instead, even with the replace policy, and as
    // "a copy.txt" is taken the result is "a copy 2.txt".
    QTest::newRow("copy into its own folder, any policy")
        << QStringList{"src/a.txt"} << "src" << QStringList{"src/a copy.txt"} << false << C::replace
        << QStringList{"src/a copy 2.txt"} << QStringList{"removeIfUnchanged"} << QString() << QString() << qint64(5);
    QTest::newRow("keep both numbers the copy")
        << QStringList{"src/a.txt"} << "dst" << QStringList{"dst/a.txt"} << false << C::keepBoth
        << QStringList{"dst/a 2.txt"} << QStringList{"removeIfUnchanged"} << QString() << QString() << qint64(5);
    // Skipped items count as completed with their full size, 5 + 6 = 11 bytes, so the progress
    // still reaches its total. They create nothing and leave no undo step; only the note tells of
    // them.
    QTest::newRow("skip counts and leaves both")
        << QStringList{"src/a.txt", "src/b.txt"} << "dst" << QStringList{"dst/a.txt", "dst/b.txt"} << false << C::skip
        << QStringList() << QStringList() << "skipped 2" << QString() << qint64(5 + 6);
    // Within one volume the folder is renamed as a whole and adds no bytes: the total is the 5 of
    // a.txt, without the 2 inside dir. Across volumes the contents do count, see
    // moveAcrossVolumesAndUndo.
    QTest::newRow("move within the volume renames") << QStringList{"src/a.txt", "src/dir"} << "dst" << QStringList()
                                                    << true << C::keepBoth << QStringList{"dst/a.txt", "dst/dir"}
                                                    << QStringList{"moveBack", "moveBack"} << QString() << QString()
                                                    << qint64(5);
    QTest::newRow("move with keep both") << QStringList{"src/a.txt"} << "dst" << QStringList{"dst/a.txt"} << true
                                         << C::keepBoth << QStringList{"dst/a 2.txt"} << QStringList{"moveBack"}
                                         << QString() << QString() << qint64(5);
    // The run stops at the missing item: a.txt, finished before it, keeps its undo step and its 5
    // bytes, while b.txt after it is not copied.
    QTest::newRow("a source gone after queuing")
        << QStringList{"src/a.txt", "src/gone.txt", "src/b.txt"} << "dst" << QStringList() << false << C::keepBoth
        << QStringList{"dst/a.txt"} << QStringList{"removeIfUnchanged"} << QString() << "gone.txt no longer exists"
        << qint64(5);
    // The folder is "caf\xe9" holding "\xff.txt": neither name is UTF-8.
    QTest::newRow("names that are not UTF-8, kept both")
        << QStringList{FileNames::fromKernel("src/caf\xe9")} << "dst" << QStringList{FileNames::fromKernel("dst/caf\xe9")}
        << false << C::keepBoth << QStringList{FileNames::fromKernel("dst/caf\xe9 2")} << QStringList{"removeIfUnchanged"}
        << QString() << QString() << qint64(2);
    // Two missing levels of folders are made on the way. The undo record still holds one step, for
    // the file alone.
    QTest::newRow("into a new folder") << QStringList{"src/b.txt"} << "dst/new/deeper" << QStringList() << false
                                       << C::keepBoth << QStringList{"dst/new/deeper/b.txt"}
                                       << QStringList{"removeIfUnchanged"} << QString() << QString() << qint64(6);
}

void TestCopyMoveEngine::policies()
{
    QFETCH(QStringList, sources);
    QFETCH(QString, destination);
    QFETCH(QStringList, existing);
    QFETCH(bool, isMove);
    QFETCH(TransferJob::Conflict, conflict);
    QFETCH(QStringList, created);
    QFETCH(QStringList, steps);
    QFETCH(QString, note);
    QFETCH(QString, error);
    QFETCH(qint64, completed);

    QTemporaryDir root;
    const QString r = root.path();
    writeFile(r + "/src/a.txt", "new a");
    writeFile(r + "/src/b.txt", "new bb");
    writeFile(r + "/src/dir/in.txt", "in");
    const QString exactFolder = r + '/' + FileNames::fromKernel("src/caf\xe9");
    // The folder is made with a plain mkdir on the exact bytes, because the byte 0xe9 alone is not
    // valid UTF-8 and the name must reach the disk unchanged.
    QCOMPARE(::mkdir(FileNames::toKernel(exactFolder).constData(), 0755), 0);
    QVERIFY(writeExact(exactFolder + '/' + FileNames::fromKernel("\xff.txt"), "ff"));
    QVERIFY(QDir().mkpath(r + "/dst"));
    // Each existing item is a small file holding "old", also in the row where the source of that
    // name is a folder, so there a file and a folder compete for one name.
    for (const QString &name : existing)
        QVERIFY(writeExact(r + '/' + name, "old"));
    QStringList absolute;
    for (const QString &source : sources)
        absolute.append(r + '/' + source);

    TransferControl control;
    const TransferOutcome outcome = copyOrMoveItems(absolute, r + '/' + destination, isMove, conflict, control);
    QCOMPARE(names(outcome.created, r), created);
    QCOMPARE(stepKinds(outcome.undo), steps);
    QCOMPARE(outcome.note.value_or(QString()), note);
    QCOMPARE(outcome.error.value_or(QString()), error);
    QCOMPARE(control.completed(), completed);
    // Nothing may be left counted as under way once the call returns, also in the row that ends
    // with an error.
    QCOMPARE(control.current(), qint64(0));
    // No row may touch what was there before, not even the one with the replace policy, whose copy
    // gets a new name.
    for (const QString &name : existing)
        QCOMPARE(readExact(r + '/' + name), QByteArray("old"));
    for (const QString &item : outcome.created)
        QVERIFY(existsOnDisk(item));
    if (sources.contains(FileNames::fromKernel("src/caf\xe9")))
        QCOMPARE(readExact(outcome.created.value(0) + '/' + FileNames::fromKernel("\xff.txt")), QByteArray("ff"));
    for (const QString &source : std::as_const(absolute)) {
        // A move takes away only what it placed; a copy never touches its sources.
        if (!source.endsWith(QLatin1String("gone.txt")) && !source.endsWith(QLatin1String("b.txt")))
            QCOMPARE(existsOnDisk(source), !isMove || outcome.created.isEmpty());
    }
    // Undoing the steps last first puts everything back as it was.
    QVERIFY(FileOps::undoSteps(outcome.undo).messages.isEmpty());
    for (const QString &item : outcome.created)
        QVERIFY2(!existsOnDisk(item), qPrintable(item));
    // For the move rows this proves that undo brought the file back with its content; for the copy
    // rows, that neither the copy nor its undo touched the source.
    QCOMPARE(readAll(r + "/src/a.txt"), QByteArray("new a"));
    QVERIFY(leftovers(r + '/' + destination).isEmpty());
    // QTemporaryDir cannot remove names that are not UTF-8.
    QVERIFY(!FileSystem::removeTree(r + "/src").failed());
    QVERIFY(!FileSystem::removeTree(r + "/dst").failed());
}

// A tree and a file: the progress counts exactly the measured bytes, the copies are equal
// byte for byte, and tags (user attributes) come along.
void TestCopyMoveEngine::copiesTreeWithEveryByteAndTags()
{
    QTemporaryDir root;
    const QString r = root.path();
    QByteArray random(3'000'000, Qt::Uninitialized);
    // The array starts uninitialized, so the loop has to set every byte. The first factor repeats
    // every 256 bytes and i >> 9 changes every 512, so neighbouring blocks differ and a shifted or
    // repeated block shows up. For example, byte 1 is 0xEF but byte 513 is 0xEF ^ 1 = 0xEE.
    for (qsizetype i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919) ^ (i >> 9));
    writeFile(r + "/T/src/sub/x.bin", random);
    writeFile(r + "/T/src/y.txt", "why");
    writeFile(r + "/T/src/.hidden", "h");
    // The link stores the relative text "y.txt". Copied as a link, it must then resolve to the
    // y.txt beside it in the copy, which the check of symLinkTarget below relies on.
    QVERIFY(QFile::link("y.txt", r + "/T/src/link"));
    writeFile(r + "/T/z.txt", "zed v1");
    // Not every file system accepts user attributes, so the result decides whether the tag is
    // checked later. The length 4 stores "Blue" without a closing zero.
    const bool tagged = ::setxattr(QFile::encodeName(r + "/T/src/y.txt").constData(), "user.xdg.tags", "Blue", 4, 0) == 0;

    const QStringList sources{r + "/T/src", r + "/T/z.txt"};
    const FilesAndBytes measured = countFilesAndBytes(sources);
    // x.bin, y.txt, .hidden and z.txt make 3,000,010 bytes in 4 files. The hidden file counts; the
    // link inside the folder adds neither bytes nor a file.
    QCOMPARE(measured, (FilesAndBytes{3'000'000 + 3 + 1 + 6, 4}));
    TransferControl control;
    const TransferOutcome outcome = copyOrMoveItems(sources, r + "/T/dst", false, TransferJob::Conflict::keepBoth, control);
    QVERIFY2(!outcome.error, qPrintable(outcome.error.value_or(QString())));
    // One entry for each source given, not for each file: the folder and z.txt.
    QCOMPARE(outcome.created.size(), 2);
    QCOMPARE(control.snapshot().bytes, measured.bytes);
    QCOMPARE(control.snapshot().files, measured.files);
    QCOMPARE(readAll(r + "/T/dst/src/sub/x.bin"), random);
    QCOMPARE(QFileInfo(r + "/T/dst/src/link").symLinkTarget(), r + "/T/dst/src/y.txt");
    if (tagged) {
        // The zeroed buffer is longer than the tag, which supplies the closing zero that
        // QByteArray(value) needs below.
        char value[16] = {};
        QCOMPARE(::getxattr(QFile::encodeName(r + "/T/dst/src/y.txt").constData(), "user.xdg.tags", value, sizeof value),
                 ssize_t(4));
        QCOMPARE(QByteArray(value), QByteArray("Blue"));
    }
}

// A tree of many small files as a person watches it: the counts seen at every file never
// go back or beyond the measured totals, end at exactly those totals, and the undo record
// of the copy is what a walk of the copy finds (so undo removes it, and only while unchanged).
void TestCopyMoveEngine::wideTreeProgressAndUndoRecord()
{
    QTemporaryDir root;
    const QString r = root.path();
    for (int d = 0; d < 12; ++d) {
        // The sizes run from 1 to 7 bytes (f % 7 + 1), so a count that is off by some files rarely
        // matches in bytes by chance.
        for (int f = 0; f < 150; ++f)
            writeFile(QStringLiteral("%1/src/d%2/f%3.txt").arg(r).arg(d).arg(f), QByteArray(f % 7 + 1, 'x'));
    }
    writeFile(r + "/src/d3/deeper/.hidden", "hidden");
    QVERIFY(QFile::link("d0/f1.txt", r + "/src/link"));
    QVERIFY(QDir().mkpath(r + "/src/empty"));

    const FilesAndBytes measured = countFilesAndBytes({r + "/src"});
    // 12 folders with 150 files each, plus deeper/.hidden, make 1,801 files. The link and the
    // empty folder are left out.
    QCOMPARE(measured.files, 12 * 150 + 1);
    TransferControl control;
    TransferControl::Snapshot last;
    int seen = 0;
    bool steady = true;
    TransferDisk disk = TransferDisk::system();
    // Wraps the real copy to look at the counters from inside the run. The options the engine
    // passes in are kept and only fileStarted is extended, so its own bookkeeping goes on.
    disk.copyItem = [&](const QString &from, const QString &to, const CopyOptions &options) {
        CopyOptions watched = options;
        watched.fileStarted = [&](const QString &name) {
            // The engine's callback has to run first: the snapshot after it should show the state
            // the engine reached by starting this file, and dropping the call would cut the engine
            // off from these events.
            options.fileStarted(name);
            const TransferControl::Snapshot now = control.snapshot();
            // The result is gathered in a flag and checked after the run, because a QVERIFY in
            // here would return from this callback only and the copy would go on. The counters are
            // compared with the previous snapshot and with the measured totals.
            steady = steady && now.bytes >= last.bytes && now.files >= last.files && now.bytes <= measured.bytes
                && now.files <= measured.files;
            last = now;
            ++seen;
        };
        return FileCopier::copyItem(from, to, watched);
    };
    const TransferOutcome outcome = copyOrMoveItems({r + "/src"}, r + "/dst", false, TransferJob::Conflict::keepBoth, control, disk);
    QVERIFY2(!outcome.error, qPrintable(outcome.error.value_or(QString())));
    QCOMPARE(seen, measured.files); // links inside a folder are no files
    QVERIFY(steady);
    QCOMPARE(control.snapshot().bytes, measured.bytes);
    QCOMPARE(control.snapshot().files, measured.files);

    QCOMPARE(stepKinds(outcome.undo), QStringList{"removeIfUnchanged"});
    const TreeManifest walked = FileOps::treeManifest(r + "/dst/src");
    QCOMPARE(walked.items.size(), 1 + 12 + 12 * 150 + 1 + 1 + 1 + 1); // root, folders, files, deeper, .hidden, link, empty
    // The paths are compared before the whole manifests, so a failure tells a missing or extra
    // item from one whose recorded details differ.
    QCOMPARE(outcome.undo.first().manifest.items.keys(), walked.items.keys());
    QVERIFY(outcome.undo.first().manifest == walked);

    // Something added to the copy afterwards keeps it; without it, undo removes the copy.
    writeFile(r + "/dst/src/d5/new.txt", "new");
    // The refusal must come before anything is deleted: a file next to the added one is still
    // there afterwards. The same undo record is then used again and has to work once the addition
    // is gone.
    QVERIFY(!FileOps::undoSteps(outcome.undo).messages.isEmpty());
    QVERIFY(existsOnDisk(r + "/dst/src/d5/f1.txt"));
    QVERIFY(QFile::remove(r + "/dst/src/d5/new.txt"));
    QVERIFY(FileOps::undoSteps(outcome.undo).messages.isEmpty());
    QVERIFY(!existsOnDisk(r + "/dst/src"));
}

void TestCopyMoveEngine::moveAcrossVolumesAndUndo()
{
    QTemporaryDir root;
    const QString shm = otherVolume(root.path());
    if (shm.isEmpty())
        QSKIP("/dev/shm is not a second writable volume here");
    // The sources lie on the second volume and the destination in the usual temporary folder, so
    // the move goes from /dev/shm to the other file system. QTemporaryDir replaces the XXXXXX with
    // random characters.
    QTemporaryDir away(shm + "/velto-engine-XXXXXX");
    QVERIFY2(away.isValid(), qPrintable(away.errorString()));
    writeFile(away.path() + "/tree/one.txt", "one");
    writeFile(away.path() + "/tree/deep/two.txt", "two!");
    writeFile(away.path() + "/single.txt", "single");
    const QString exactName = FileNames::fromKernel("caf\xe9.bin");
    QVERIFY(writeExact(away.path() + "/tree/deep/" + exactName, "bytes"));

    TransferControl control;
    const QStringList sources{away.path() + "/tree", away.path() + "/single.txt"};
    const TransferOutcome outcome = copyOrMoveItems(sources, root.path(), true, TransferJob::Conflict::keepBoth, control);
    QVERIFY2(!outcome.error, qPrintable(outcome.error.value_or(QString())));
    QCOMPARE(names(outcome.created, root.path()), (QStringList{"tree", "single.txt"}));
    // The steps are the same as for a rename: although the data was copied, the originals are
    // gone, so undo must carry the items back and not just delete the copies.
    QCOMPARE(stepKinds(outcome.undo), (QStringList{"moveBack", "moveBack"}));
    QVERIFY(!existsOnDisk(away.path() + "/tree"));
    QVERIFY(!existsOnDisk(away.path() + "/single.txt"));
    QCOMPARE(readAll(root.path() + "/tree/deep/two.txt"), QByteArray("two!"));
    QCOMPARE(readExact(root.path() + "/tree/deep/" + exactName), QByteArray("bytes"));
    // "one", "two!", "bytes" and "single" have 3 + 4 + 5 + 6 = 18 bytes. Every file counts here,
    // inside the folder as well, since each had to be copied.
    QCOMPARE(control.snapshot().bytes, qint64(3 + 4 + 5 + 6));
    QCOMPARE(control.files(), 4);

    QVERIFY(FileOps::undoSteps(outcome.undo).messages.isEmpty());
    QCOMPARE(readAll(away.path() + "/tree/deep/two.txt"), QByteArray("two!"));
    QCOMPARE(readAll(away.path() + "/single.txt"), QByteArray("single"));
    QCOMPARE(readExact(away.path() + "/tree/deep/" + exactName), QByteArray("bytes"));
    QVERIFY(!existsOnDisk(root.path() + "/tree"));
    // Undo has brought the name that is not UTF-8 back into the temporary folder, so the tree is
    // removed here, before the destructor of away runs.
    QVERIFY(!FileSystem::removeTree(away.path() + "/tree").failed());
}

// A file of the source folder changes after it was copied: the move keeps it (and with it
// its folder), keeps the complete copy, fails saying what stayed and makes no undo step
// that could remove the only complete copy.
void TestCopyMoveEngine::moveAcrossVolumesKeepsAChangedSource()
{
    QTemporaryDir root;
    const QString shm = otherVolume(root.path());
    if (shm.isEmpty())
        QSKIP("/dev/shm is not a second writable volume here");
    QTemporaryDir away(shm + "/velto-engine-XXXXXX");
    QVERIFY2(away.isValid(), qPrintable(away.errorString()));
    writeFile(away.path() + "/tree/a.txt", "a");
    writeFile(away.path() + "/tree/b.txt", "b");

    // When the second file starts, the first one is copied already: it changes now.
    QString first;
    const QString tree = away.path() + "/tree";
    TransferDisk disk = TransferDisk::system();
    // Only fileStarted is changed; the real FileCopier::moveItem does the work and reports through
    // whole. The change therefore falls between copying the first file and removing the sources.
    disk.moveItem = [&first, &tree](const QString &from, const QString &to, const CopyOptions &options, bool *whole) {
        CopyOptions changing = options;
        int started = 0;
        changing.fileStarted = [&](const QString &name) {
            options.fileStarted(name);
            if (++started == 1) {
                // Folder entries come in no fixed order, so either a.txt or b.txt may be first.
                // The name is remembered instead of assumed.
                first = name;
            } else if (started == 2) {
                // Appending makes the file grow from 1 byte to 9 ("a changed"), so the change
                // shows in its size and doesn't depend on how fine the time stamps are.
                QFile file(tree + '/' + first);
                if (file.open(QIODevice::WriteOnly | QIODevice::Append))
                    file.write(" changed");
            }
        };
        return FileCopier::moveItem(from, to, changing, whole);
    };
    TransferControl control;
    const TransferOutcome outcome =
        copyOrMoveItems({away.path() + "/tree"}, root.path(), true, TransferJob::Conflict::keepBoth, control, disk);
    QVERIFY(outcome.error);
    QVERIFY2(outcome.error->contains(QLatin1String("was kept")) || outcome.error->contains(QLatin1String("couldn't be removed")),
             qPrintable(*outcome.error));
    QCOMPARE(names(outcome.created, root.path()), QStringList{"tree"});
    // The copy holds the first file as it was before the change, and the source may have lost the
    // other file already. A removeIfUnchanged step would delete a version that might exist nowhere
    // else.
    QVERIFY(outcome.undo.isEmpty());
    QVERIFY(!first.isEmpty());
    QVERIFY(readAll(away.path() + "/tree/" + first).endsWith(" changed"));
    QVERIFY(existsOnDisk(root.path() + "/tree/a.txt"));
    QVERIFY(existsOnDisk(root.path() + "/tree/b.txt"));
}

// Stop in the middle of a large file: no partial file stays, the item finished before it
// keeps its undo step, the loop ends without an error.
void TestCopyMoveEngine::cancelInLargeFileLeavesNothing()
{
    QTemporaryDir root;
    const QString r = root.path();
    writeFile(r + "/src/first.txt", "first");
    writeLarge(r + "/src/large.bin", 48);
    writeFile(r + "/src/last.txt", "last");
    TransferControl control;
    TransferDisk disk = TransferDisk::system();
    // Passes the options through unchanged for the small files, so first.txt finishes normally;
    // only large.bin gets the callback that cancels.
    disk.copyItem = [&control](const QString &from, const QString &to, const CopyOptions &options) {
        CopyOptions stopping = options;
        stopping.progress = [&, options](qint64 done) {
            // The engine counts the chunk before the cancel, so the copy is stopped with bytes
            // already written and a partial file to clean up.
            options.progress(done);
            control.cancel(); // after the first chunk of any file
        };
        if (from.endsWith(QLatin1String("large.bin")))
            return FileCopier::copyItem(from, to, stopping);
        return FileCopier::copyItem(from, to, options);
    };
    // The order matters: first.txt is complete, large.bin is cut off and last.txt must not be
    // started after the cancel.
    const TransferOutcome outcome = copyOrMoveItems({r + "/src/first.txt", r + "/src/large.bin", r + "/src/last.txt"},
                                                    r + "/dst", false, TransferJob::Conflict::keepBoth, control, disk);
    QVERIFY(!outcome.error);
    QCOMPARE(names(outcome.created, r), QStringList{"dst/first.txt"});
    QCOMPARE(stepKinds(outcome.undo), QStringList{"removeIfUnchanged"});
    // Hidden entries are listed too, so a partial copy under a dotted temporary name would also
    // fail the check.
    QCOMPARE(QDir(r + "/dst").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"first.txt"});
    // The bytes of the unfinished file are taken back out of the progress after a cancel.
    QCOMPARE(control.current(), qint64(0));
}

void TestCopyMoveEngine::pausedCopyWaitsThenCancels()
{
    QTemporaryDir root;
    const QString r = root.path();
    writeFile(r + "/src/sub/x.bin", QByteArray(100'000, 'x'));
    // Shared with the worker thread: if a check fails and this function returns early, the running
    // copy still holds a valid control. The path is captured by value for the same reason.
    auto control = std::make_shared<TransferControl>();
    // Paused before the run starts, so the worker can't copy anything before the pause takes
    // effect.
    control->setPaused(true);
    QFuture<TransferOutcome> run = QtConcurrent::run([r, control] {
        return copyOrMoveItems({r + "/src"}, r + "/never", false, TransferJob::Conflict::keepBoth, *control);
    });
    // Held at the pause before the first byte.
    QTRY_VERIFY_WITH_TIMEOUT(control->isHolding(), 10'000);
    QVERIFY(!run.isFinished());
    QCOMPARE(control->snapshot().bytes, qint64(0));
    QVERIFY(!existsOnDisk(r + "/never/src"));
    // The control is still paused here, so cancel alone must wake the held run and end it;
    // otherwise the wait below times out.
    control->cancel();
    QTRY_VERIFY_WITH_TIMEOUT(run.isFinished(), 10'000);
    QVERIFY(run.result().created.isEmpty());
    QVERIFY(!run.result().error);
    QVERIFY(!existsOnDisk(r + "/never/src"));

    // Resume lets the same kind of run go on to the end.
    auto resumed = std::make_shared<TransferControl>();
    resumed->setPaused(true);
    QFuture<TransferOutcome> later = QtConcurrent::run([r, resumed] {
        return copyOrMoveItems({r + "/src"}, r + "/later", false, TransferJob::Conflict::keepBoth, *resumed);
    });
    // Waiting for the hold first makes sure that the resume wakes a run that is really stopped,
    // and doesn't arrive before it reached the pause.
    QTRY_VERIFY_WITH_TIMEOUT(resumed->isHolding(), 10'000);
    resumed->setPaused(false);
    QTRY_VERIFY_WITH_TIMEOUT(later.isFinished(), 10'000);
    QCOMPARE(later.result().created, QStringList{r + "/later/src"});
}

// Replace sends the old item to the Trash and brings the new one in; undo (last step first)
// removes the new copy and brings the old one back.
void TestCopyMoveEngine::replaceThenUndo()
{
    QTemporaryDir root;
    const QString r = root.path();
    writeFile(r + "/z.txt", "zed v2");
    writeFile(r + "/dst/z.txt", "zed v1");
    TransferControl control;
    const TransferOutcome copied = copyOrMoveItems({r + "/z.txt"}, r + "/dst", false, TransferJob::Conflict::replace, control);
    QVERIFY2(!copied.error, qPrintable(copied.error.value_or(QString())));
    QCOMPARE(copied.created, QStringList{r + "/dst/z.txt"});
    // Both steps concern the path dst/z.txt. Undo runs the last one first, so the new copy is gone
    // and the name free when the old version moves back.
    QCOMPARE(stepKinds(copied.undo), (QStringList{"moveBack", "removeIfUnchanged"}));
    QCOMPARE(readAll(r + "/dst/z.txt"), QByteArray("zed v2"));
    QVERIFY(leftovers(r + "/dst").isEmpty());
    QVERIFY(FileOps::undoSteps(copied.undo).messages.isEmpty());
    QCOMPARE(readAll(r + "/dst/z.txt"), QByteArray("zed v1"));

    // The same as a move: the second step takes the new item back to its source.
    TransferControl moving;
    // Builds on the undo above: dst/z.txt holds "zed v1" again and the source still holds "zed
    // v2".
    const TransferOutcome moved = copyOrMoveItems({r + "/z.txt"}, r + "/dst", true, TransferJob::Conflict::replace, moving);
    QVERIFY(!moved.error);
    QCOMPARE(stepKinds(moved.undo), (QStringList{"moveBack", "moveBack"}));
    QVERIFY(!existsOnDisk(r + "/z.txt"));
    QVERIFY(FileOps::undoSteps(moved.undo).messages.isEmpty());
    QCOMPARE(readAll(r + "/z.txt"), QByteArray("zed v2"));
    QCOMPARE(readAll(r + "/dst/z.txt"), QByteArray("zed v1"));
}

// Whatever step of a replace fails, the old item stays (or comes back from the Trash), the
// new one is not lost, and no ".velto-replace-" item is left.
void TestCopyMoveEngine::replaceFailures_data()
{
    // Names the one step that is made to fail: "copy", "trash" or "place". The last is run for a
    // copy and for a move, because only the move has taken the source away from its own path and
    // must return it.
    QTest::addColumn<QString>("failing");
    QTest::addColumn<bool>("isMove");
    QTest::addColumn<QString>("errorStart");
    QTest::newRow("copying the new version") << "copy" << false << "Couldn't replace z.txt: ";
    QTest::newRow("sending the old one to the Trash") << "trash" << false << "Couldn't replace z.txt: ";
    QTest::newRow("moving the copy into place") << "place" << false << "Couldn't replace z.txt: ";
    QTest::newRow("moving the moved item into place") << "place" << true << "Couldn't replace z.txt: ";
}

void TestCopyMoveEngine::replaceFailures()
{
    QFETCH(QString, failing);
    QFETCH(bool, isMove);
    QFETCH(QString, errorStart);
    QTemporaryDir root;
    const QString r = root.path();
    writeFile(r + "/z.txt", "new");
    writeFile(r + "/dst/z.txt", "old");
    TransferDisk disk = TransferDisk::system();
    // At most one function of the disk is replaced in each row, so the engine's recovery runs on
    // the real file system.
    if (failing == QLatin1String("copy"))
        disk.copyItem = [](const QString &, const QString &to, const CopyOptions &) {
            touch(to); // a partial copy the engine must not leave behind
            return SystemError{EACCES, QStringLiteral("z.txt couldn't be read: Permission denied.")};
        };
    if (failing == QLatin1String("trash"))
        disk.moveToTrash = [](const QString &) { return Trash::Result{{EIO, QStringLiteral("The Trash is full.")}, {}}; };
    if (failing == QLatin1String("place"))
        disk.rename = [](const QString &from, const QString &to) {
            // Fails only for renames that start from a temporary ".velto-replace-" name; the
            // others still go to the real function.
            return itemName(from).startsWith(QLatin1String(".velto-replace-")) ? EIO : FileSystem::renameNoReplace(from, to);
        };
    TransferControl control;
    const TransferOutcome outcome =
        copyOrMoveItems({r + "/z.txt"}, r + "/dst", isMove, TransferJob::Conflict::replace, control, disk);
    QVERIFY(outcome.error);
    QVERIFY2(outcome.error->startsWith(errorStart), qPrintable(*outcome.error));
    QVERIFY(outcome.created.isEmpty());
    QVERIFY(outcome.undo.isEmpty());
    QCOMPARE(readAll(r + "/dst/z.txt"), QByteArray("old"));
    // In the move row this shows that the item is back at its source path after the failed last
    // step.
    QCOMPARE(readAll(r + "/z.txt"), QByteArray("new"));
    QCOMPARE(leftovers(r + "/dst"), QStringList());
}

void TestCopyMoveEngine::refusesFolderIntoItsSubtreeThroughLink()
{
    QTemporaryDir root;
    const QString r = root.path();
    writeFile(r + "/folder/sub/in.txt", "in");
    // The destination path r/shortcut doesn't begin with r/folder, so comparing the path texts
    // would not notice that it leads into the source. The link has to be resolved first.
    QVERIFY(QFile::link(r + "/folder/sub", r + "/shortcut"));
    TransferControl control;
    for (bool isMove : {false, true}) {
        const TransferOutcome outcome =
            copyOrMoveItems({r + "/folder"}, r + "/shortcut", isMove, TransferJob::Conflict::keepBoth, control);
        QVERIFY(outcome.error);
        QVERIFY(outcome.created.isEmpty());
        // The folder must hold just its old file: a copy that started and then failed would leave
        // a "folder" entry in here.
        QCOMPARE(QDir(r + "/folder/sub").entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"in.txt"});
    }
}

void TestCopyMoveEngine::destinationIsAFile()
{
    QTemporaryDir root;
    writeFile(root.path() + "/a.txt", "a");
    writeFile(root.path() + "/file", "f");
    TransferControl control;
    const TransferOutcome outcome =
        copyOrMoveItems({root.path() + "/a.txt"}, root.path() + "/file", false, TransferJob::Conflict::keepBoth, control);
    // The sentence begins with the bare item name, which here happens to be "file".
    QCOMPARE(outcome.error.value_or(QString()), QStringLiteral("file is a file, not a folder"));
    QVERIFY(outcome.created.isEmpty());
}

// A 1 MB tmpfs fills up: the job fails with the system's sentence, the partial copy goes,
// the original stays and the item that fitted keeps its undo step.
void TestCopyMoveEngine::fullDestination()
{
    // In the private mount namespace the small file system exists for this process only.
    if (!m_privateMounts)
        QSKIP("mounting a small tmpfs needs root and a private mount namespace");
    QTemporaryDir root;
    const QString r = root.path();
    QVERIFY(QDir().mkpath(r + "/small"));
    if (::mount("velto-full", QFile::encodeName(r + "/small").constData(), "tmpfs", 0, "size=1m") != 0)
        QSKIP("tmpfs can't be mounted here");
    writeFile(r + "/src/fits.txt", "fits");
    writeLarge(r + "/src/big.bin", 3);
    // The undo at the end of the copy round empties the tmpfs again, so the move round starts from
    // the same state. As /small is a volume of its own, the move has to copy the data as well and
    // runs out of space in the same way.
    for (bool isMove : {false, true}) {
        TransferControl control;
        const TransferOutcome outcome = copyOrMoveItems({r + "/src/fits.txt", r + "/src/big.bin"}, r + "/small", isMove,
                                                        TransferJob::Conflict::keepBoth, control);
        QVERIFY(outcome.error);
        // The expected text is taken from strerror, so the check doesn't depend on the wording or
        // language of the system.
        QVERIFY2(outcome.error->contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(*outcome.error));
        QVERIFY2(outcome.error->startsWith(QLatin1String("big.bin")), qPrintable(*outcome.error));
        QCOMPARE(names(outcome.created, r), QStringList{"small/fits.txt"});
        QCOMPARE(outcome.undo.size(), 1);
        QVERIFY(!existsOnDisk(r + "/small/big.bin"));
        // Also after the failed move the source must have its full 3 << 20 = 3,145,728 bytes.
        QCOMPARE(QFileInfo(r + "/src/big.bin").size(), qint64(3 << 20));
        QVERIFY(FileOps::undoSteps(outcome.undo).messages.isEmpty());
        QVERIFY(!existsOnDisk(r + "/small/fits.txt"));
        QVERIFY(existsOnDisk(r + "/src/fits.txt"));
    }
    ::umount2(QFile::encodeName(r + "/small").constData(), MNT_DETACH);
}

void TestCopyMoveEngine::measure_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("files");
    // The size of a symbolic link is the length of the target text it stores: "a.txt" gives 5,
    // while the file it points to has 1 byte.
    QTest::newRow("a link chosen itself counts its own size") << QStringList{"link"} << false << qint64(5) << 1;
    // Counted are "one" with 3 bytes and ".hi" with 2. Following in-link would add the 1 byte of
    // a.txt and give 6 bytes in 3 files.
    QTest::newRow("links inside a folder count nothing, hidden files count")
        << QStringList{"tree"} << false << qint64(3 + 2) << 2;
    QTest::newRow("empty folders add nothing") << QStringList{"tree/empty"} << false << qint64(0) << 0;
    QTest::newRow("a missing item counts zero") << QStringList{"missing", "a.txt"} << false << qint64(1) << 1;
    QTest::newRow("a name that is not UTF-8") << QStringList{FileNames::fromKernel("caf\xe9")} << false << qint64(4) << 1;
    // With the control cancelled beforehand, the count returns zeros although both items exist.
    QTest::newRow("cancelled before the count") << QStringList{"tree", "a.txt"} << true << qint64(0) << 0;
}

void TestCopyMoveEngine::measure()
{
    QFETCH(QStringList, items);
    QFETCH(bool, cancelled);
    QFETCH(qint64, bytes);
    QFETCH(int, files);
    QTemporaryDir root;
    const QString r = root.path();
    writeFile(r + "/a.txt", "a");
    writeFile(r + "/tree/one", "one");
    writeFile(r + "/tree/.hi", "hi");
    QVERIFY(QDir().mkpath(r + "/tree/empty"));
    QVERIFY(QFile::link(r + "/a.txt", r + "/tree/in-link"));
    // The target is relative on purpose for the count: an absolute one would make the size of the
    // link depend on the length of the temporary path.
    QVERIFY(QFile::link("a.txt", r + "/link"));
    QVERIFY(writeExact(r + '/' + FileNames::fromKernel("caf\xe9"), "cafe"));
    QStringList paths;
    for (const QString &item : items)
        paths.append(r + '/' + item);
    auto control = std::make_shared<TransferControl>();
    if (cancelled)
        control->cancel();
    // The same expectation is checked twice, first with the direct call and then with
    // measureSources on a pool, so both ways must agree, also when cancelled.
    QCOMPARE(countFilesAndBytes(paths, control.get()), (FilesAndBytes{bytes, files}));
    QThreadPool pool;
    QFuture<FilesAndBytes> measured = measureSources(paths, control, &pool);
    measured.waitForFinished();
    QCOMPARE(measured.result(), (FilesAndBytes{bytes, files}));
    QVERIFY(!FileSystem::removeTree(r + '/' + FileNames::fromKernel("caf\xe9")).failed());
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCopyMoveEngine)
#include "tst_copymoveengine.moc"
