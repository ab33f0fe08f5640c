// Sending to and downloading from a real sshd on 127.0.0.1: hostile names make the round trip
// unchanged (diff -r), a lying server's stream places only files and folders, clashes get free names on either side, owners and set-id bits are never
// restored, a cancel in the middle leaves nothing partial on either side and no child process
// behind, failures on the server come back with their message, and the queue runs both kinds.
#include "fileops/FileOps.h"
#include "platform/ChildProcess.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "remote/RemoteShell.h"
#include "transfers/ProcessWatch.h"
#include "transfers/SshDownload.h"
#include "transfers/SshSend.h"
#include "transfers/TransferControl.h"
#include "transfers/TransferManager.h"
#include "HostileNames.h"
#include "LyingTar.h"
#include "SshServer.h"
#include "TestSupport.h"

#include <QScopeGuard>
#include <QTest>
#include <QtConcurrentRun>

#include <archive_entry.h>

#include <csignal>
#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

// A folder holding every hostile name as a file, a hidden subfolder with a file, a link.
QStringList makeHostileItems(const QString &folder)
{
    // Returns the top-level paths, the form in which sendItems takes them. The subfolder goes in
    // as one item, so what lies below it is reached only by walking into that item.
    QStringList items;
    for (const QString &name : hostileNames()) {
        const QString path = folder + QLatin1Char('/') + name;
        if (!writeExact(path, "content of " + FileNames::toKernel(name)))
            qWarning("couldn't make %s", qPrintable(FileNames::shown(name)));
        items.append(path);
    }
    const QString sub = folder + QStringLiteral("/sub folder");
    QDir().mkpath(sub + QStringLiteral("/.inner"));
    // The file name holds a real line break and sits inside a hidden folder, so a listing that is
    // split by lines or skips dot names would lose it. The link made next has a relative target
    // with both kinds of quote in it.
    writeExact(sub + QStringLiteral("/.inner/deep\nname"), "deep");
    ::symlink("../it's \"q\".txt", FileNames::toKernel(sub + QStringLiteral("/link")).constData());
    items.append(sub);
    return items;
}

// True when diff finds nothing to report. With --no-dereference a link is compared by its target
// text and not by the file behind it, so dangling links can be compared too. `difference` may be
// null; otherwise it gets diff's output together with its errors, ready to be shown as a failure
// message.
bool treesEqual(const QString &a, const QString &b, QString *difference)
{
    ProcessRequest diff;
    diff.program = QStringLiteral("diff");
    diff.arguments = {QStringLiteral("-r"), QStringLiteral("--no-dereference"), a, b};
    const ProcessResult result = runProcess(diff);
    if (difference)
        *difference = QString::fromUtf8(result.output + result.errorOutput);
    return result.ok();
}

// Reads the folder with readdir so that hidden names and names that are not valid UTF-8 are listed
// too. A folder that can't be opened gives an empty list, the same as an empty one. The result is
// sorted because readdir promises no order and callers compare whole lists.
QStringList namesIn(const QString &folder)
{
    QStringList names;
    // The lambda is called on the spot and collects the raw bytes first, so the directory is
    // closed again before a name is converted.
    for (const QByteArray &entry : [&] {
             QList<QByteArray> list;
             if (DIR *d = ::opendir(FileNames::toKernel(folder).constData())) {
                 while (dirent *e = ::readdir(d)) {
                     const QByteArray n(e->d_name);
                     if (n != "." && n != "..")
                         list.append(n);
                 }
                 ::closedir(d);
             }
             return list;
         }())
        names.append(FileNames::fromKernel(entry));
    std::sort(names.begin(), names.end());
    return names;
}

// Looks at the direct children of `folder` only. An empty list means that no entry there begins
// with the staging prefix.
QStringList stagingLeftovers(const QString &folder)
{
    QStringList left;
    for (const QString &name : namesIn(folder)) {
        if (name.startsWith(QLatin1String(".velto-")))
            left.append(name);
    }
    return left;
}

// Runs a transfer on a thread pool thread and blocks until it ends. Because of that wait, the
// callers' lambdas can capture their locals by reference. A test that has to act while the
// transfer runs can't use this.
template<typename Run>
TransferOutcome onWorker(Run run)
{
    QFuture<TransferOutcome> future = QtConcurrent::run(run);
    future.waitForFinished();
    return future.result();
}

// Every item below `folder` that is neither a regular file nor a folder, as "relative path".
QStringList notFilesOrFolders(const QString &folder, const QString &prefix = {})
{
    // Uses lstat, so a link is reported as a link even when it points at a file or folder, and the
    // walk never goes through one. The prefix grows with each level: a link `link` inside `dir` is
    // reported as "dir/link".
    QStringList found;
    for (const QString &name : namesIn(folder)) {
        const QString path = folder + QLatin1Char('/') + name;
        struct stat st;
        // An entry that can't be examined is passed over, not reported.
        if (::lstat(FileNames::toKernel(path).constData(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            found += notFilesOrFolders(path, prefix + name + QLatin1Char('/'));
        else if (!S_ISREG(st.st_mode))
            found.append(prefix + name);
    }
    return found;
}

using Member = LyingTar::Member;

// The fields are, in order: path, entry type, content, link target, whether it is a hard link, and
// permission bits. The helpers below fill the same list and differ in which of these they leave
// empty.
Member fileMember(const QByteArray &path, const QByteArray &content, int mode = 0644)
{
    return Member{path, AE_IFREG, content, {}, false, mode};
}

Member folderMember(const QByteArray &path)
{
    return Member{path, AE_IFDIR, {}, {}, false, 0755};
}

// "@OUTSIDE@" in a target stands for a folder outside the destination.
Member linkMember(const QByteArray &path, const QByteArray &target)
{
    return Member{path, AE_IFLNK, {}, target, false, 0777};
}

// In an archive a hard link is a regular-file entry that names an earlier member and carries no
// content. The flag is what sets it apart from the symbolic link above, which has an entry type of
// its own.
Member hardLinkMember(const QByteArray &path, const QByteArray &target)
{
    return Member{path, AE_IFREG, {}, target, true, 0644};
}

// For entries with neither content nor target, such as AE_IFIFO and AE_IFCHR.
Member specialMember(const QByteArray &path, mode_t type)
{
    return Member{path, type, {}, {}, false, 0644};
}

} // namespace

// QTest stores table columns as QVariant, so the list type must be known to the meta-type system
// before addColumn and QFETCH can use it. The macro has to stand at global scope, outside the
// anonymous namespace.
Q_DECLARE_METATYPE(QList<Member>)

class TestSshTransfers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the test functions, which then run in the order they are
    // declared. A slot ending in _data supplies the rows for the slot of the same name.
    void initTestCase();

    void batchesAndErrorLines();
    void hostileNamesMakeTheRoundTrip();
    void clashesGetFreeNames();
    void defaultAndTildeFolders();
    void setIdBitsAreNeverRestored();
    void cancelInTheMiddleLeavesNothing_data();
    void cancelInTheMiddleLeavesNothing();
    void downloadFailures_data();
    void downloadFailures();
    void linksFollowedOnlyWhenAsked();
    void lyingServerPlacesOnlyFilesAndFolders_data();
    void lyingServerPlacesOnlyFilesAndFolders();
    void unreadableLocalItem();
    void fullDiskOnTheServer();
    void queueRunsSendAndDownload();
    void watcherEndsStubbornProcesses();
    void loginFilesThatPrintOrExit();

private:
    // One server serves all tests, and its home folder keeps what earlier tests put there. Each
    // test therefore works in a remote folder of its own; a new test should pick a name not yet
    // used.
    std::unique_ptr<SshServer> m_server;
    int m_children = 0; // the server's own
};

void TestSshTransfers::initTestCase()
{
    m_server = std::make_unique<SshServer>();
    // Counted after the server is up, so its own processes belong to the baseline. Later checks
    // compare with this number, not with zero.
    m_children = ChildProcess::runningCount();
}

void TestSshTransfers::batchesAndErrorLines()
{
    // Two items with the same last name can't share a batch. Each path goes to the first batch
    // that lacks its name: the first x.txt opens batch one, the second opens batch two, /a/y still
    // fits in one, the third x.txt needs batch three, and /b/y goes to two.
    QCOMPARE(sendBatches({"/a/x.txt", "/b/x.txt", "/a/y", "/c/x.txt", "/b/y"}),
             (QList<QStringList>{{"/a/x.txt", "/a/y"}, {"/b/x.txt", "/b/y"}, {"/c/x.txt"}}));
    // Of tar's two lines the first holds the cause; the closing "Exiting with failure status" line
    // says nothing useful to a user.
    QCOMPARE(meaningfulErrorLine("tar: big: Cannot write: No space left on device\n"
                                 "tar: Exiting with failure status due to previous errors\n"),
             QStringLiteral("tar: big: Cannot write: No space left on device"));
    // The notice ssh prints on adding a host key is no error, so a text made up of nothing else
    // gives an empty string. The line ends in \r\n, which must not hide the match.
    QCOMPARE(meaningfulErrorLine("Warning: Permanently added 'x'.\r\n"), QString());
}

void TestSshTransfers::hostileNamesMakeTheRoundTrip()
{
    REQUIRE_SSHD(*m_server);
    QTemporaryDir local, back;
    const QStringList items = makeHostileItems(local.path());
    const QString remote = m_server->remoteHome() + QStringLiteral("/round trip");

    TransferControl sendControl;
    const TransferOutcome sent = onWorker([&] {
        // The expected size is counted from the local items beforehand and handed in with the
        // transfer.
        return sendItems(items, m_server->urlTarget(), remote, countFilesAndBytes(items).bytes, sendControl);
    });
    QVERIFY2(!sent.error, qPrintable(sent.error.value_or(QString())));
    // A send places nothing on this machine, so it reports no created paths and offers no undo
    // steps.
    QVERIFY(sent.created.isEmpty() && sent.undo.isEmpty());
    QCOMPARE(sent.note, QStringLiteral("in ") + shortRemotePath(remote) + QStringLiteral(" on ")
                            + displayHost(m_server->urlTarget()));
    QVERIFY(sendControl.completed() > 0);
    // The server's home is a folder on this same machine, so its copy can be compared directly,
    // without a second transfer that might hide an error of the first.
    QVERIFY2(treesEqual(local.path(), remote, nullptr), "the server's copy differs");
    QCOMPARE(stagingLeftovers(remote), QStringList());
    QVERIFY(!QFile::exists(remote + QStringLiteral("/CANARY")));

    QStringList names;
    // A download takes bare names relative to the remote folder, so the local paths are cut down
    // to their last part.
    for (const QString &item : items)
        names.append(itemName(item));
    TransferControl downloadControl;
    const TransferOutcome got = onWorker([&] {
        return downloadItems(names, remote, m_server->alias(), back.path(), 0, false, downloadControl);
    });
    QVERIFY2(!got.error, qPrintable(got.error.value_or(QString())));
    // Counted per name asked for: the subfolder is one created path and one undo step, however
    // much lies inside it.
    QCOMPARE(got.created.size(), names.size());
    QCOMPARE(got.undo.size(), names.size());
    // The link inside the folder stays on the server: a download places no link it was not
    // asked for by name.
    QCOMPARE(got.note, QStringLiteral("from ") + m_server->alias()
                           + QStringLiteral(", 1 link left out (Velto places only files and folders from a server)"));
    QVERIFY(!existsOnDisk(back.filePath(QStringLiteral("sub folder/link"))));
    // The local link goes too, since the download left it out on purpose and diff would otherwise
    // report it as a difference.
    QVERIFY(QFile::remove(local.filePath(QStringLiteral("sub folder/link"))));
    QString difference;
    QVERIFY2(treesEqual(local.path(), back.path(), &difference), qPrintable(difference));
    QCOMPARE(stagingLeftovers(back.path()), QStringList());
    QCOMPARE(ChildProcess::runningCount(), m_children);
    // QTemporaryDir can't remove names that are not UTF-8.
    FileSystem::removeTree(local.path());
    FileSystem::removeTree(back.path());
}

void TestSshTransfers::clashesGetFreeNames()
{
    REQUIRE_SSHD(*m_server);
    QTemporaryDir first, second, local;
    writeFile(first.filePath(QStringLiteral("a.txt")), "one");
    writeFile(second.filePath(QStringLiteral("a.txt")), "two");
    writeFile(first.filePath(QStringLiteral("Makefile")), "m");
    const QString remote = m_server->remoteHome() + QStringLiteral("/clashes");
    QVERIFY(QDir().mkpath(remote));
    writeFile(remote + QStringLiteral("/Makefile"), "old");

    // Two items of one name go in two batches; each run's renames are added up.
    TransferControl control;
    const TransferOutcome sent = onWorker([&] {
        return sendItems({first.filePath(QStringLiteral("a.txt")), second.filePath(QStringLiteral("a.txt")),
                          first.filePath(QStringLiteral("Makefile"))},
                         m_server->alias(), remote, 6, control);
    });
    QVERIFY2(!sent.error, qPrintable(sent.error.value_or(QString())));
    // Batch one carries the first a.txt and Makefile, batch two the second a.txt. In batch one
    // Makefile meets the old file and, having no extension, becomes "Makefile 2". In batch two
    // a.txt meets the one just placed and becomes "a 2.txt". That is one rename in each run, so
    // the note must say 2.
    QCOMPARE(readExact(remote + QStringLiteral("/a.txt")), QByteArray("one"));
    QCOMPARE(readExact(remote + QStringLiteral("/a 2.txt")), QByteArray("two"));
    QCOMPARE(readExact(remote + QStringLiteral("/Makefile 2")), QByteArray("m"));
    QCOMPARE(readExact(remote + QStringLiteral("/Makefile")), QByteArray("old"));
    QVERIFY2(sent.note->endsWith(QLatin1String(", 2 renamed to avoid overwriting")), qPrintable(*sent.note));

    // Downloading a name the destination has: " 2" before the extension, undo only while unchanged.
    writeFile(local.filePath(QStringLiteral("a.txt")), "mine");
    TransferControl downControl;
    const TransferOutcome got = onWorker([&] {
        return downloadItems({QStringLiteral("a.txt")}, remote, m_server->alias(), local.path(), 3, false, downControl);
    });
    QVERIFY2(!got.error, qPrintable(got.error.value_or(QString())));
    // The created path is the name the file really got, not the one asked for; anything that opens
    // or undoes the result depends on that.
    QCOMPARE(got.created, QStringList{local.filePath(QStringLiteral("a 2.txt"))});
    QCOMPARE(readExact(local.filePath(QStringLiteral("a.txt"))), QByteArray("mine"));
    QCOMPARE(got.note, QStringLiteral("from ") + m_server->alias() + QStringLiteral(", 1 renamed to keep existing files"));
    QCOMPARE(got.undo.size(), 1);
    // The undo step removes the file only if it still matches the manifest stored with it. Taking
    // a fresh manifest here and finding it equal shows that the step describes the placed file,
    // under its new name.
    QCOMPARE(got.undo.constFirst().kind, UndoStep::Kind::removeIfUnchanged);
    QCOMPARE(got.undo.constFirst().manifest, FileOps::treeManifest(local.filePath(QStringLiteral("a 2.txt"))));
}

void TestSshTransfers::defaultAndTildeFolders()
{
    REQUIRE_SSHD(*m_server);
    QTemporaryDir local;
    writeFile(local.filePath(QStringLiteral("note.txt")), "n");
    TransferControl control;
    const TransferOutcome toDownloads = onWorker([&] {
        // No folder is given, so the items go to Downloads below the server user's home.
        return sendItems({local.filePath(QStringLiteral("note.txt"))}, m_server->urlTarget(), std::nullopt, 1, control);
    });
    QVERIFY2(!toDownloads.error, qPrintable(toDownloads.error.value_or(QString())));
    QCOMPARE(toDownloads.note, QStringLiteral("in ~/Downloads on ") + displayHost(m_server->urlTarget()));
    QCOMPARE(readExact(m_server->remoteHome() + QStringLiteral("/Downloads/note.txt")), QByteArray("n"));

    const TransferOutcome toTilde = onWorker([&] {
        // The tilde must come to mean the server's home, not a folder literally called "~", and
        // neither `made` nor `here` exists yet, so both have to be created.
        return sendItems({local.filePath(QStringLiteral("note.txt"))}, m_server->alias(), QStringLiteral("~/made/here"), 1,
                         control);
    });
    QVERIFY2(!toTilde.error, qPrintable(toTilde.error.value_or(QString())));
    QCOMPARE(readExact(m_server->remoteHome() + QStringLiteral("/made/here/note.txt")), QByteArray("n"));

    // A folder that looks like an option is still a folder.
    const TransferOutcome dashed = onWorker([&] {
        return sendItems({local.filePath(QStringLiteral("note.txt"))}, m_server->alias(), QStringLiteral("~/-d"), 1, control);
    });
    QVERIFY2(!dashed.error, qPrintable(dashed.error.value_or(QString())));
    QCOMPARE(readExact(m_server->remoteHome() + QStringLiteral("/-d/note.txt")), QByteArray("n"));
}

void TestSshTransfers::setIdBitsAreNeverRestored()
{
    REQUIRE_SSHD(*m_server);
    QTemporaryDir local, back;
    const QString tool = local.filePath(QStringLiteral("tool"));
    writeFile(tool, "#!/bin/sh\n");
    // 06755 is set-user-id (04000) plus set-group-id (02000) on top of plain 0755.
    QVERIFY(setMode(tool, 06755));
    const QString remote = m_server->remoteHome() + QStringLiteral("/setid");
    TransferControl control;
    const TransferOutcome sent = onWorker([&] { return sendItems({tool}, m_server->alias(), remote, 10, control); });
    QVERIFY2(!sent.error, qPrintable(sent.error.value_or(QString())));
    QFileInfo there(remote + QStringLiteral("/tool"));
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(there.filePath()).constData(), &st) == 0);
    // The mask 07000 covers set-user-id, set-group-id and the sticky bit. The execute check after
    // it shows that the ordinary permissions did survive, so the bits weren't lost by dropping the
    // whole mode.
    QCOMPARE(st.st_mode & 07000, mode_t(0));
    QVERIFY(st.st_mode & S_IXUSR);

    // The server's copy gets its bits back for the way home: still none arrive here.
    QVERIFY(setMode(remote + QStringLiteral("/tool"), 06755));
    const TransferOutcome got = onWorker([&] {
        return downloadItems({QStringLiteral("tool")}, remote, m_server->alias(), back.path(), 10, false, control);
    });
    QVERIFY2(!got.error, qPrintable(got.error.value_or(QString())));
    QVERIFY(::stat(QFile::encodeName(back.filePath(QStringLiteral("tool"))).constData(), &st) == 0);
    QCOMPARE(st.st_mode & 07000, mode_t(0));
    // The file belongs to the user who runs the download, whatever owner the stream names.
    QCOMPARE(st.st_uid, ::geteuid());
}

void TestSshTransfers::cancelInTheMiddleLeavesNothing_data()
{
    QTest::addColumn<bool>("downloading");
    QTest::newRow("send") << false;
    QTest::newRow("download") << true;
}

void TestSshTransfers::cancelInTheMiddleLeavesNothing()
{
    REQUIRE_SSHD(*m_server);
    QFETCH(bool, downloading);
    QTemporaryDir local;
    const QString remote = m_server->remoteHome() + (downloading ? QStringLiteral("/cancel-down") : QStringLiteral("/cancel-up"));
    QVERIFY(QDir().mkpath(remote));
    // Big enough that the stream is still under way when the cancel comes.
    const QString big = (downloading ? remote : local.path()) + QStringLiteral("/big.bin");
    {
        // The inner scope closes the file, and so flushes it, before the transfer starts. 2048
        // chunks of 1 MiB make 2 GiB.
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray chunk(1 << 20, 'z');
        for (int i = 0; i < 2048; ++i)
            QVERIFY(file.write(chunk) == chunk.size());
    }
    const QString landing = local.filePath(QStringLiteral("landing"));
    QVERIFY(QDir().mkpath(landing));
    TransferControl control;
    // Started directly and not through onWorker, because this thread has to watch the progress and
    // cancel while the transfer is still running. The size is written 2048LL because 2048 << 20 is
    // 2147483648, one more than a 32-bit int can hold.
    QFuture<TransferOutcome> running = QtConcurrent::run([&] {
        return downloading ? downloadItems({QStringLiteral("big.bin")}, remote, m_server->alias(), landing,
                                           2048LL << 20, false, control)
                           : sendItems({big}, m_server->alias(), remote, 2048LL << 20, control);
    });
    // Once bytes have been counted the stream has truly begun. A cancel before that would test a
    // transfer that never started.
    QTRY_VERIFY_WITH_TIMEOUT(control.snapshot().bytes > 0, 60'000);
    control.cancel();
    running.waitForFinished();
    // A cancel is reported through `error` with exactly this word, not as a success with a note.
    QCOMPARE(running.result().error, QStringLiteral("Stopped"));
    // Checked without a retry: by the time the transfer returns, its child processes must already
    // have ended and been collected.
    QCOMPARE(ChildProcess::runningCount(), m_children);
    if (downloading) {
        // The receiving side is this process, so the folder must be empty as soon as the call
        // returns. namesIn lists hidden entries as well, so a staging folder left behind would
        // show up.
        QCOMPARE(namesIn(landing), QStringList());
    } else {
        // The server's script sees its stream cut and removes its hidden folder on its own.
        QTRY_COMPARE_WITH_TIMEOUT(namesIn(remote), QStringList(), 30'000);
    }
}

void TestSshTransfers::downloadFailures_data()
{
    QTest::addColumn<QString>("folder"); // below the server's home; "/" absolute
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("reason");
    // One of the two names exists. The test expects an empty destination all the same, so a
    // download that lacks one name must not place the others.
    QTest::newRow("a name the server lacks") << "fail" << QStringList{"present.txt", "absent.txt"}
                                             << "absent.txt: Cannot stat: No such file or directory";
    // No test creates this folder, so the remote command fails on entering it, before an archive
    // is made.
    QTest::newRow("a folder that is gone") << "gone" << QStringList{"x"} << "can't cd to";
    // -C is also an option of tar. The expected message shows that tar looked for a file of that
    // name instead of reading it as an option.
    QTest::newRow("a name beginning with a dash is a name") << "fail" << QStringList{"-C"}
                                                            << "-C: Cannot stat: No such file or directory";
}

void TestSshTransfers::downloadFailures()
{
    REQUIRE_SSHD(*m_server);
    QFETCH(QString, folder);
    QFETCH(QStringList, names);
    QFETCH(QString, reason);
    // Runs again for each row; making the folder and rewriting the file give the same state every
    // time.
    QVERIFY(QDir().mkpath(m_server->remoteHome() + QStringLiteral("/fail")));
    writeFile(m_server->remoteHome() + QStringLiteral("/fail/present.txt"), "p");
    QTemporaryDir local;
    TransferControl control;
    const TransferOutcome got = onWorker([&] {
        return downloadItems(names, m_server->remoteHome() + QLatin1Char('/') + folder, m_server->alias(), local.path(),
                             1, false, control);
    });
    QVERIFY(got.error);
    // The message begins with what was attempted and the host, and the server's own reason follows
    // after the colon.
    QVERIFY2(got.error->startsWith(QStringLiteral("Couldn't download from ") + m_server->alias() + QStringLiteral(": ")),
             qPrintable(*got.error));
    QVERIFY2(got.error->contains(reason), qPrintable(*got.error));
    QVERIFY(got.created.isEmpty());
    QCOMPARE(namesIn(local.path()), QStringList());
}

void TestSshTransfers::linksFollowedOnlyWhenAsked()
{
    REQUIRE_SSHD(*m_server);
    const QString remote = m_server->remoteHome() + QStringLiteral("/links");
    QVERIFY(QDir().mkpath(remote));
    writeFile(remote + QStringLiteral("/target.txt"), "pointed at");
    // The link stores the relative text "target.txt", so where it leads depends on the folder it
    // lies in. The check on the copy further down makes use of this.
    QVERIFY(QFile::link(QStringLiteral("target.txt"), remote + QStringLiteral("/link")));
    QVERIFY(QFile::link(QStringLiteral("missing"), remote + QStringLiteral("/dangling")));
    QTemporaryDir followed, kept;
    TransferControl control;
    const TransferOutcome file = onWorker([&] {
        return downloadItems({QStringLiteral("link")}, remote, m_server->alias(), followed.path(), 10, true, control);
    });
    QVERIFY2(!file.error, qPrintable(file.error.value_or(QString())));
    // With following switched on, the file behind the link arrives under the link's own name.
    QVERIFY(!QFileInfo(followed.filePath(QStringLiteral("link"))).isSymLink());
    QCOMPARE(readExact(followed.filePath(QStringLiteral("link"))), QByteArray("pointed at"));

    // Without following, a link asked for by name is itself what gets placed, even when it leads
    // nowhere. This differs from a link found inside a requested folder, which is left out.
    const TransferOutcome links = onWorker([&] {
        return downloadItems({QStringLiteral("link"), QStringLiteral("dangling")}, remote, m_server->alias(), kept.path(),
                             10, false, control);
    });
    QVERIFY2(!links.error, qPrintable(links.error.value_or(QString())));
    // symLinkTarget gives an absolute path, worked out from the folder the link now lies in. It
    // therefore names target.txt in `kept`, though no such file was downloaded there.
    QCOMPARE(QFileInfo(kept.filePath(QStringLiteral("link"))).symLinkTarget(), kept.filePath(QStringLiteral("target.txt")));
    // isSymLink looks at the link itself; an existence check would be false here because the
    // target is missing.
    QVERIFY(QFileInfo(kept.filePath(QStringLiteral("dangling"))).isSymLink());
}

void TestSshTransfers::lyingServerPlacesOnlyFilesAndFolders_data()
{
    QTest::addColumn<QList<Member>>("stream");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("followLinks");
    QTest::addColumn<QStringList>("files"); // relative path=content, each placed as a regular file
    QTest::addColumn<QString>("said");      // in the error, or in the note when `files` is not empty

    // If the link were placed and followed, the second member would overwrite victim.txt in the
    // outside folder. The empty `files` column means that the whole download must fail and place
    // nothing.
    QTest::newRow("a link, then a file through it")
        << QList<Member>{linkMember("a", "@OUTSIDE@"), fileMember("a/victim.txt", "written by the server")}
        << QStringList{"a"} << false << QStringList{} << "written through a link";
    // Nothing is written through this link, so it is merely dropped: the file beside it still
    // arrives, and the note counts what was left out.
    QTest::newRow("a folder, a link beside a file in it")
        << QList<Member>{folderMember("dir"), linkMember("dir/link", "@OUTSIDE@"), fileMember("dir/f.txt", "f")}
        << QStringList{"dir"} << false << QStringList{"dir/f.txt=f"} << ", 1 link left out";
    // The same trick one level down, where the link isn't the requested name itself but lies
    // inside a requested folder.
    QTest::newRow("a link in a folder, then a file through it")
        << QList<Member>{folderMember("dir"), linkMember("dir/out", "@OUTSIDE@"), fileMember("dir/out/victim.txt", "x")}
        << QStringList{"dir"} << false << QStringList{} << "written through a link";
    // With following asked for, an honest server sends the file's content, so a link in its place
    // is refused. Without following, a link asked for by name would be accepted.
    QTest::newRow("a link where a followed file was asked for")
        << QList<Member>{linkMember("note.txt", "@OUTSIDE@/victim.txt")} << QStringList{"note.txt"} << true
        << QStringList{} << "Only 0 of 1 items arrived, 1 link left out";
    // The only requested item is dropped, so nothing is left to place and the result is an error
    // instead of a success with a note.
    QTest::newRow("a FIFO")
        << QList<Member>{specialMember("pipe", AE_IFIFO)} << QStringList{"pipe"} << false << QStringList{}
        << "Only 0 of 1 items arrived, 1 FIFO or device left out";
    // FIFOs and devices share one count, here 1 + 1 = 2, and the wording turns plural. The regular
    // file in the same folder still arrives.
    QTest::newRow("a FIFO and a device in a folder")
        << QList<Member>{folderMember("dir"), specialMember("dir/pipe", AE_IFIFO), specialMember("dir/null", AE_IFCHR),
                         fileMember("dir/f.txt", "f")}
        << QStringList{"dir"} << false << QStringList{"dir/f.txt=f"} << ", 2 FIFOs or devices left out";
    // The path starts with the requested name, so a check of the first part alone would let it
    // pass: a/.. is back at the top, and the second .. goes above it.
    QTest::newRow("a name that climbs out")
        << QList<Member>{folderMember("a"), fileMember("a/../../escaped.txt", "x")} << QStringList{"a"} << false
        << QStringList{} << "outside the folder";
    // `other` is in the stream but not among the requested names. A hard link to it would bring
    // its content in under dir/h, so the link is dropped and counted.
    QTest::newRow("a hard link to a name not asked for")
        << QList<Member>{fileMember("other", "o"), folderMember("dir"), hardLinkMember("dir/h", "other"),
                         fileMember("dir/f.txt", "f")}
        << QStringList{"dir"} << false << QStringList{"dir/f.txt=f"} << ", 1 link left out";
    // Both names lie in the requested folder, so the link is kept and both must read "f". An empty
    // `said` matches any text, but a note must still be present.
    QTest::newRow("a hard link within the asked names")
        << QList<Member>{folderMember("dir"), fileMember("dir/f.txt", "f"), hardLinkMember("dir/g.txt", "dir/f.txt")}
        << QStringList{"dir"} << false << QStringList{"dir/f.txt=f", "dir/g.txt=f"} << "";
    QTest::newRow("set-id bits")
        << QList<Member>{fileMember("tool", "#!/bin/sh\n", 06777)} << QStringList{"tool"} << false
        << QStringList{"tool=#!/bin/sh\n"} << "";
}

void TestSshTransfers::lyingServerPlacesOnlyFilesAndFolders()
{
    REQUIRE_SSHD(*m_server);
    QFETCH(QList<Member>, stream);
    QFETCH(QStringList, names);
    QFETCH(bool, followLinks);
    QFETCH(QStringList, files);
    QFETCH(QString, said);
    QTemporaryDir outside, local;
    QVERIFY(writeExact(outside.filePath(QStringLiteral("victim.txt")), "precious"));
    // Done here and not in the table, because the outside folder is made anew for each row and its
    // path isn't known while the rows are being built.
    for (Member &member : stream)
        member.linkTarget.replace("@OUTSIDE@", QFile::encodeName(outside.path()));
    LyingTar lying(*m_server);
    QVERIFY(lying.isReady() && lying.send(stream));
    QVERIFY(QDir().mkpath(m_server->remoteHome() + QStringLiteral("/lying")));

    TransferControl control;
    const TransferOutcome got = onWorker([&] {
        return downloadItems(names, m_server->remoteHome() + QStringLiteral("/lying"), m_server->alias(), local.path(),
                             0, followLinks, control);
    });
    // Nothing outside was touched, nothing but files and folders came, no staging stayed.
    QCOMPARE(namesIn(outside.path()), QStringList{QStringLiteral("victim.txt")});
    QCOMPARE(readExact(outside.filePath(QStringLiteral("victim.txt"))), QByteArray("precious"));
    QCOMPARE(notFilesOrFolders(local.path()), QStringList());
    QCOMPARE(stagingLeftovers(local.path()), QStringList());
    QCOMPARE(ChildProcess::runningCount(), m_children);
    // Rows that expect no files must end in an error, with nothing created and not even a hidden
    // entry in the destination.
    if (files.isEmpty()) {
        QVERIFY(got.error);
        QVERIFY2(got.error->contains(said), qPrintable(*got.error));
        QVERIFY(got.created.isEmpty());
        QCOMPARE(namesIn(local.path()), QStringList());
        return;
    }
    QVERIFY2(!got.error, qPrintable(got.error.value_or(QString())));
    QVERIFY2(got.note && got.note->contains(said), qPrintable(got.note.value_or(QString())));
    for (const QString &file : files) {
        // Split at the first "=" only, so the content may hold more of them: "tool=#!/bin/sh\n"
        // gives the path "tool" and the rest as content.
        const QString path = local.filePath(file.section(QLatin1Char('='), 0, 0));
        QCOMPARE(readExact(path), file.section(QLatin1Char('='), 1).toUtf8());
        struct stat st;
        QVERIFY(::lstat(QFile::encodeName(path).constData(), &st) == 0);
        // No set-id bits; the umask applies.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        // umask can only be read by setting it, hence the quick change and restore above; it
        // counts for the whole process. With a umask of 022 the mask here is 07022: a mode of
        // 06777 taken over from the stream would leave 06022 and fail, while 0755 leaves 0.
        QCOMPARE(st.st_mode & (07000 | mask), mode_t(0));
    }
}

void TestSshTransfers::unreadableLocalItem()
{
    REQUIRE_SSHD(*m_server);
    // Root can read a file whatever its mode, so the failure this test needs would not happen.
    if (!modesBind())
        QSKIP("file modes don't bind root");
    QTemporaryDir local;
    writeFile(local.filePath(QStringLiteral("fine.txt")), "f");
    writeFile(local.filePath(QStringLiteral("secret.txt")), "s");
    QVERIFY(setMode(local.filePath(QStringLiteral("secret.txt")), 0));
    TransferControl control;
    const TransferOutcome sent = onWorker([&] {
        return sendItems({local.filePath(QStringLiteral("fine.txt")), local.filePath(QStringLiteral("secret.txt"))},
                         m_server->alias(), m_server->remoteHome() + QStringLiteral("/unreadable"), 2, control);
    });
    // One unreadable item makes the send report an error even though the other could be read, and
    // the message names the item at fault.
    QVERIFY(sent.error);
    QVERIFY2(sent.error->startsWith(QLatin1String("Some items couldn't be read: ")) && sent.error->contains(QLatin1String("secret.txt")),
             qPrintable(*sent.error));
}

void TestSshTransfers::fullDiskOnTheServer()
{
    REQUIRE_SSHD(*m_server);
    if (::geteuid() != 0)
        QSKIP("a 1 MiB file system for the server needs root to mount");
    // GNU tar reports a full disk by the short write ("Wrote only 4608 of 10240 bytes").
    const QString small = m_server->remoteHome() + QStringLiteral("/small disk");
    QVERIFY(QDir().mkpath(small));
    // The server's folder becomes a file system of 1 MiB, a quarter of the 4 MiB file sent below,
    // so the write is certain to run out of space.
    if (::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=1m") != 0)
        QSKIP("tmpfs can't be mounted here");
    QTemporaryDir local;
    writeFile(local.filePath(QStringLiteral("large.bin")), QByteArray(4 << 20, 'x'));
    TransferControl control;
    const TransferOutcome sent = onWorker([&] {
        return sendItems({local.filePath(QStringLiteral("large.bin"))}, m_server->alias(), small, 4 << 20, control);
    });
    // The order matters: after unmounting, the path shows the empty folder underneath and the
    // leftovers check would always pass. Unmounting in turn comes before the checks, because a
    // failing check returns at once and would leave the file system mounted. MNT_DETACH works even
    // if something still uses it.
    const QStringList left = namesIn(small);
    ::umount2(QFile::encodeName(small).constData(), MNT_DETACH);
    QVERIFY(sent.error);
    QVERIFY2(sent.error->startsWith(QStringLiteral("Couldn't send to ") + m_server->alias() + QStringLiteral(": "))
                 && sent.error->contains(QLatin1String("Wrote only")),
             qPrintable(*sent.error));
    // The server must clear away its partial data even when the disk is full.
    QCOMPARE(left, QStringList());
}

void TestSshTransfers::queueRunsSendAndDownload()
{
    REQUIRE_SSHD(*m_server);
    FileOps ops;
    TransferManager manager(ops);
    QTemporaryDir local, back;
    writeFile(local.filePath(QStringLiteral("q.txt")), QByteArray(3000, 'q'));
    const QString remote = m_server->remoteHome() + QStringLiteral("/queued");

    // The test keeps its own shared pointer so that it can go on asking the job for its state. A
    // send has no local destination, hence std::nullopt.
    auto send = std::make_shared<TransferJob>(TransferJob::Kind::sendTo(m_server->alias(), remote),
                                              QStringList{local.filePath(QStringLiteral("q.txt"))}, std::nullopt,
                                              m_server->alias());
    manager.enqueue(send);
    QTRY_VERIFY_WITH_TIMEOUT(send->isFinished(), 60'000);
    QCOMPARE(send->phase(), TransferJob::Phase(TransferJob::Phase::done));
    // Progress counts the content of the file, 3000 bytes, without the headers and padding an
    // archive adds.
    QCOMPARE(send->doneBytes(), 3000);

    // A job takes full remote paths, unlike downloadItems, which takes bare names and the folder
    // separately.
    auto download = std::make_shared<TransferJob>(TransferJob::Kind::downloadFrom(m_server->alias(), remote),
                                                  QStringList{remote + QStringLiteral("/q.txt")}, back.path(),
                                                  QStringLiteral("back"));
    manager.enqueue(download);
    QTRY_VERIFY_WITH_TIMEOUT(download->isFinished(), 60'000);
    QCOMPARE(download->phase(), TransferJob::Phase(TransferJob::Phase::done));
    // Measured on the server before it ran (du: whole blocks).
    QVERIFY(download->totalBytes() >= 3000);
    QCOMPARE(readExact(back.filePath(QStringLiteral("q.txt"))), QByteArray(3000, 'q'));
    // Two jobs ran but one undo entry is there: the download placed a file here, while a send has
    // nothing local to undo.
    QCOMPARE(ops.undoStack().size(), 1);
}

void TestSshTransfers::watcherEndsStubbornProcesses()
{
    ChildProcess::Launch launch;
    launch.program = QStringLiteral("/bin/sh");
    // The empty trap makes the shell ignore SIGTERM, so only SIGKILL can end it. The loop keeps it
    // alive for as long as the test needs.
    launch.arguments = {QStringLiteral("-c"), QStringLiteral("trap '' TERM; echo ready; while :; do sleep 1; done")};
    QString error;
    auto stubborn = ChildProcess::start(launch, &error);
    // The trap must stand before the cancel comes.
    char ready[6] = {};
    // "ready\n" is exactly 6 bytes, and read blocks until the shell has written it, which happens
    // after the trap is set.
    QVERIFY(stubborn && ::read(stubborn->outputFd(), ready, sizeof ready) == 6);
    // exec replaces the shell with sleep, so the signal reaches sleep itself and no second process
    // is left behind.
    launch.arguments = {QStringLiteral("-c"), QStringLiteral("exec sleep 300")};
    auto plain = ChildProcess::start(launch, &error);
    QVERIFY(stubborn && plain);
    TransferControl control;
    {
        // The watch gets plain pointers, so the processes must outlive it; the inner scope ends
        // the watch first.
        const ProcessWatch watch(control, {stubborn.get(), plain.get()});
        control.cancel();
        // For a process ended by a signal, wait gives the signal's number. The plain one yields to
        // SIGTERM, and the stubborn one has to be killed after ignoring it.
        QCOMPARE(plain->wait(), SIGTERM);
        QCOMPARE(stubborn->wait(), SIGKILL);
        QVERIFY(watch.endedProcesses());
    }
    // Without a cancel the watcher just waits for the end and signals nothing.
    launch.arguments = {QStringLiteral("-c"), QStringLiteral("exit 4")};
    auto quick = ChildProcess::start(launch, &error);
    TransferControl calm;
    {
        const ProcessWatch watch(calm, {quick.get()});
        // A normal end gives the exit code, here 4, and endedProcesses must stay false so that a
        // failure of the process itself isn't taken for a cancel.
        QCOMPARE(quick->wait(), 4);
        QVERIFY(!watch.endedProcesses());
    }
}

// A server whose login files print text (with NULs, as the receive script's names are) before
// and after every command: sends and downloads still make the round trip, the text counts as
// no name placed; login files that end the shell fail both, never pass for done.
void TestSshTransfers::loginFilesThatPrintOrExit()
{
    REQUIRE_SSHD(*m_server);
    // The server is shared, and a failing check or a skip leaves the function early. The guard
    // puts the quiet login files back on every way out.
    const auto quiet = qScopeGuard([this] { m_server->setLogin(SshServer::Login::quiet); });
    if (!m_server->setLogin(SshServer::Login::chatty))
        QSKIP("the server's shell reads none of the login files");
    QTemporaryDir local, back, none;
    writeFile(local.filePath(QStringLiteral("a.txt")), "alpha");
    // On disk this is a single file named b\c.txt, with a real backslash that must not be read as
    // an escape on the way.
    writeFile(local.filePath(QStringLiteral("sub/b\\c.txt")), "beta");
    const QStringList items = {local.filePath(QStringLiteral("a.txt")), local.filePath(QStringLiteral("sub"))};
    const QString remote = m_server->remoteHome() + QStringLiteral("/chatty");
    TransferControl control;
    const TransferOutcome sent = onWorker([&] { return sendItems(items, m_server->alias(), remote, 9, control); });
    QVERIFY2(!sent.error, qPrintable(sent.error.value_or(QString())));
    QCOMPARE(sent.note, QStringLiteral("in ") + shortRemotePath(remote) + QStringLiteral(" on velto-test"));
    QString difference;
    QVERIFY2(treesEqual(local.path(), remote, &difference), qPrintable(difference));

    const TransferOutcome got = onWorker([&] {
        return downloadItems({QStringLiteral("a.txt"), QStringLiteral("sub")}, remote, m_server->alias(), back.path(), 9,
                             false, control);
    });
    QVERIFY2(!got.error, qPrintable(got.error.value_or(QString())));
    // The login text must not be counted as placed items: two names were asked for, and two paths
    // are reported.
    QCOMPARE(got.created.size(), 2);
    QVERIFY2(treesEqual(local.path(), back.path(), &difference), qPrintable(difference));

    // Whether the shell ends well or badly, its text on standard error is never the reason.
    writeFile(local.filePath(QStringLiteral("c.txt")), "gamma");
    for (const SshServer::Login login : {SshServer::Login::exits, SshServer::Login::fails}) {
        QVERIFY(m_server->setLogin(login));
        const TransferOutcome notSent = onWorker([&] {
            return sendItems({local.filePath(QStringLiteral("c.txt"))}, m_server->alias(), remote, 5, control);
        });
        QCOMPARE(notSent.error.value_or(QString()),
                 QStringLiteral("Couldn't send to velto-test: the server's login files kept Velto's command "
                                "from running."));
        // c.txt was not part of the earlier send, so its absence shows that nothing got through.
        // a.txt would prove nothing, as it is there already.
        QVERIFY(!QFile::exists(remote + QStringLiteral("/c.txt")));
        const TransferOutcome notGot = onWorker([&] {
            // a.txt does exist on the server, so a missing file can't be the cause of this
            // failure. `none` has received nothing so far, so any entry in it would come from
            // these downloads.
            return downloadItems({QStringLiteral("a.txt")}, remote, m_server->alias(), none.path(), 5, false, control);
        });
        QCOMPARE(notGot.error.value_or(QString()),
                 QStringLiteral("Couldn't download from velto-test: the server's login files kept Velto's "
                                "command from running."));
        QVERIFY(notGot.created.isEmpty());
        QCOMPARE(namesIn(none.path()), QStringList());
    }
    QCOMPARE(ChildProcess::runningCount(), m_children);
}

// Starts a QCoreApplication without a display, which is enough here. The .moc file has to be
// included because the class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestSshTransfers)
#include "tst_sshtransfers.moc"
