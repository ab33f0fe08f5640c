/*
 * Checks folder listings made directly by listFolderNow() and through the future that listFolder()
 * returns. One temporary tree is built before the test functions run and serves several of them;
 * tests that need special contents make their own folder. Listings are compared with fixed names,
 * with a raw directory read and with what makeFileItem() gives for the same path. The debug log is
 * the second source of evidence: a test that checks it empties it through traceLines(), lists,
 * then reads what was added.
 */
#include "core/DebugTrace.h"
#include "core/FolderListing.h"
#include "core/FutureResult.h"
#include "core/FileFacts.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>
#include <unistd.h>

// Runs as an ordinary user: the permission case needs file modes to count.
class TestFolderListing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void hiddenEntries_data();
    void hiddenEntries();
    void errors_data();
    void errors();
    void emptyFolderAndTrace();
    void bigFolderKeepsTheFileSystemOrder();
    void resultArrivesOnTheMainThread();
    void homeFolder();
    void namesThatAreNoUtf8KeepTheirOwnPath();

private:
    static QStringList names(const FolderListing &listing);
    static QStringList traceLines();
    QTemporaryDir m_dir;
};

// Sorted, so that a comparison doesn't depend on the order in which the file system returns
// entries. A test of the order itself must read listing.items directly.
QStringList TestFolderListing::names(const FolderListing &listing)
{
    QStringList result;
    for (const FileItem &item : listing.items)
        result.append(item.name);
    result.sort();
    return result;
}

// Reading also empties the log, so a call whose result is dropped serves as a reset. A log that
// can't be opened counts as no lines.
QStringList TestFolderListing::traceLines()
{
    QFile file(Paths::debugLogFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // "slow item" lines depend on how busy the machine is, not on the listing.
        const QString text = line.section(QLatin1Char(' '), 1); // without the time stamp
        if (!text.startsWith(QLatin1String("slow item ")))
            lines.append(text);
    }
    file.remove();
    return lines;
}

void TestFolderListing::initTestCase()
{
    Settings::shared().setLaunchOptions({QStringLiteral("test"), QStringLiteral("-VeltoSnapshot"), QStringLiteral("1")});
    // Opening a file for writing doesn't create its parent folders, so the log's folder has to
    // exist before anything is traced.
    QVERIFY(QDir().mkpath(QFileInfo(Paths::debugLogFile()).absolutePath()));
    QVERIFY(m_dir.isValid());
    QDir dir(m_dir.path());
    QVERIFY(dir.mkpath(QStringLiteral("mixed/Sub")));
    touch(m_dir.filePath(QStringLiteral("mixed/visible.txt")));
    touch(m_dir.filePath(QStringLiteral("mixed/.dotfile")));
    touch(m_dir.filePath(QStringLiteral("mixed/listed.txt")));
    QFile hidden(m_dir.filePath(QStringLiteral("mixed/.hidden")));
    QVERIFY(hidden.open(QIODevice::WriteOnly));
    // A .hidden file names entries to be hidden although they have no leading dot. Here that makes
    // listed.txt hidden, while visible.txt stays in view.
    hidden.write("listed.txt\n");
    hidden.close();
    QVERIFY(dir.mkpath(QStringLiteral("empty")));
    QVERIFY(dir.mkpath(QStringLiteral("locked")));
    touch(m_dir.filePath(QStringLiteral("locked/inside.txt")));
    // Write permission alone lets nobody but root read the folder, so opening it gives EACCES. The
    // file inside is made first, since creating it afterwards would need the execute bit too.
    QVERIFY(QFile::setPermissions(m_dir.filePath(QStringLiteral("locked")), QFileDevice::WriteOwner));
    touch(m_dir.filePath(QStringLiteral("plain.txt")));
    traceLines();
}

void TestFolderListing::cleanupTestCase()
{
    // m_dir removes its tree when the test object is destroyed. For that, the folder must be
    // readable and searchable again, or inside.txt would stay behind.
    QFile::setPermissions(m_dir.filePath(QStringLiteral("locked")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestFolderListing::hiddenEntries_data()
{
    QTest::addColumn<bool>("includeHidden");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("hidden left out") << false << QStringList{"Sub", "visible.txt"};
    // The expected names are in the order of a case-sensitive sort: the dot comes before capitals,
    // and capitals before small letters, so Sub precedes listed.txt.
    QTest::newRow("hidden included") << true << QStringList{".dotfile", ".hidden", "Sub", "listed.txt", "visible.txt"};
}

void TestFolderListing::hiddenEntries()
{
    QFETCH(bool, includeHidden);
    QFETCH(QStringList, names);
    const QString folder = m_dir.filePath(QStringLiteral("mixed"));
    const FolderListing listing = listFolderNow(folder, includeHidden);
    QVERIFY(listing.ok());
    // The class name is needed because the fetched variable names hides the method of the same
    // name.
    QCOMPARE(TestFolderListing::names(listing), names);
    for (const FileItem &item : listing.items) {
        // An item from a listing must equal one built from its path alone, so both ways of making
        // a FileItem have to fill in the same values, including the hidden state.
        QCOMPARE(item, makeFileItem(folder + QLatin1Char('/') + item.name));
        QCOMPARE(item.isHidden, item.name.startsWith(QLatin1Char('.')) || item.name == QLatin1String("listed.txt"));
    }
}

void TestFolderListing::errors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("error");
    QTest::newRow("missing folder") << "nowhere" << ENOENT << "The folder “nowhere” doesn’t exist.";
    QTest::newRow("a file") << "plain.txt" << ENOTDIR << "“plain.txt” isn’t a folder.";
    QTest::newRow("no permission") << "locked" << EACCES << "Velto has no permission to read the folder “locked”.";
}

void TestFolderListing::errors()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    QFETCH(QString, error);
    if (code == EACCES && !modesBind())
        QSKIP("root reads every folder");
    traceLines();
    // result() blocks until the worker has finished, so the checks below see the final listing.
    const FolderListing listing = listFolder(m_dir.filePath(name), true).result();
    QVERIFY(!listing.ok());
    QCOMPARE(listing.errorCode, code);
    QCOMPARE(listing.error, error);
    QVERIFY(listing.items.isEmpty());
    // A failed listing leaves just its start line. The lines for contents and items belong to a
    // successful one, as the next test shows.
    QCOMPARE(traceLines(), QStringList{"list detached start"});
}

void TestFolderListing::emptyFolderAndTrace()
{
    traceLines();
    const FolderListing listing = listFolder(m_dir.filePath(QStringLiteral("empty")), false).result();
    QVERIFY(listing.ok());
    QVERIFY(listing.items.isEmpty());
    // An empty folder is a success with nothing in it: it passes through the same stages as a full
    // one, with a count of 0.
    QCOMPARE(traceLines(), (QStringList{"list detached start", "contents done 0", "items built"}));
}

void TestFolderListing::bigFolderKeepsTheFileSystemOrder()
{
    // Enough entries for the work to be shared between threads.
    QTemporaryDir big;
    QVERIFY(big.isValid());
    // Every third file is a png: f0.png, f1.txt, f2.txt, f3.png and so on, which gives 1000 png
    // and 2000 txt files.
    for (int i = 0; i < 3000; ++i)
        touch(big.filePath(QStringLiteral("f%1.%2").arg(i).arg(i % 3 ? QStringLiteral("txt") : QStringLiteral("png"))));
    touch(big.filePath(QStringLiteral(".secret")));
    QStringList expected;
    // Read with readdir() and left unsorted, because this order is what the listing must keep.
    // Skipping names with a leading dot drops ".", ".." and .secret together.
    DIR *dir = ::opendir(QFile::encodeName(big.path()).constData());
    QVERIFY(dir);
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            expected.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);

    traceLines();
    const FolderListing first = listFolder(big.path(), false).result();
    QVERIFY(first.ok());
    QStringList order;
    for (const FileItem &item : first.items)
        order.append(item.name);
    QCOMPARE(order, expected);
    // The order check covers names only, so two items, one near the start and the last, are
    // compared in full as well.
    QCOMPARE(first.items.at(1), makeFileItem(big.filePath(expected.at(1))));
    QCOMPARE(first.items.last(), makeFileItem(big.filePath(expected.last())));
    QCOMPARE(listFolder(big.path(), false).result().items, first.items);
    // Two listings ran since the log was emptied, so only the first three lines are compared. The
    // count is 3000, not 3001, because .secret is left out.
    QCOMPARE(traceLines().mid(0, 3), (QStringList{"list detached start", "contents done 3000", "items built"}));
}

void TestFolderListing::resultArrivesOnTheMainThread()
{
    // That the listing itself runs on a worker shows in the trace lines above (no " [main]").
    QFutureWatcher<FolderListing> watcher;
    QSignalSpy finished(&watcher, &QFutureWatcher<FolderListing>::finished);
    QThread *caller = QThread::currentThread();
    QThread *receiver = nullptr;
    // The handler passes the listing on unchanged, so the returned future still carries the
    // result, and it notes the thread it ran on.
    QFuture<FolderListing> future = onFutureResult(this, listFolder(m_dir.filePath(QStringLiteral("mixed")), false),
                                                   [&receiver](FolderListing listing) {
                                                       receiver = QThread::currentThread();
                                                       return listing;
                                                   });
    watcher.setFuture(future);
    // Waiting through the spy runs this thread's event loop, which delivers the watcher's signal
    // and any call queued for this thread. Blocking in future.result() here instead would hold
    // such a call back.
    QVERIFY(finished.wait(5000));
    QCOMPARE(receiver, caller);
    QCOMPARE(names(future.result()), (QStringList{"Sub", "visible.txt"}));
}

void TestFolderListing::homeFolder()
{
    QCOMPARE(homeFolderPath(), QDir::homePath());
    // Equal addresses show that both calls return a reference to one stored string, not a new one
    // each time.
    QCOMPARE(&homeFolderPath(), &homeFolderPath());
}

void TestFolderListing::namesThatAreNoUtf8KeepTheirOwnPath()
{
    // Decoded lossily, "x\xff" was listed as "x\uFFFD", the path of its neighbour.
    QTemporaryDir dir;
    const QByteArray names[] = {"x\xff", "x\xef\xbf\xbd"};
    // Each file contains the raw bytes of its own name, 2 bytes for the first and 4 for the
    // second, so reading it back tells which of the two a path really opened.
    for (const QByteArray &name : names)
        QVERIFY(writeExact(dir.path() + '/' + FileNames::fromKernel(name), name));
    const FolderListing listing = listFolderNow(dir.path(), false);
    QVERIFY(listing.ok());
    QCOMPARE(listing.items.size(), 2);
    for (const FileItem &item : listing.items) {
        const QByteArray bytes = FileNames::toKernel(item.name);
        QCOMPARE(readExact(item.path()), bytes);
        QCOMPARE(item.size, std::optional<qint64>(bytes.size()));
        // Both names look the same on screen, yet item.name must still differ, since it has to
        // lead back to the exact bytes on disk.
        QCOMPARE(FileNames::shown(item.name), QString::fromUtf8("x\xef\xbf\xbd"));
        QCOMPARE(makeFileItem(item.path()), item);
    }
    QVERIFY(!FileSystem::removeTree(dir.path()).failed()); // QTemporaryDir cannot remove such names
}

QTEST_GUILESS_MAIN(TestFolderListing)
#include "tst_folderlisting.moc"
