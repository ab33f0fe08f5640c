/*
 * Checks the duplicate search against real files in temporary folders, from the hashing of one
 * file up to whole trees. A test writes its files, runs duplicateScan or findDuplicates over them
 * and compares the groups with an answer known beforehand. Most go through two helpers: scan runs
 * the search without cancelling it, and names reduces the groups to sorted file names. Cancelling
 * is tested through the flag shared with the progress callback and through the future. One test
 * takes its expected groups from the jdupes tool and is skipped where that is not installed.
 */
#include "core/DuplicateScan.h"
#include "core/FileFacts.h"
#include "core/FileHashing.h"
#include "platform/FileSystem.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

using FileMap = QMap<QString, QByteArray>;

namespace {

// Nothing ever cancels the local flag, so an empty result from this helper means that no group was
// found, not that the scan stopped early. With a null progress the texts are dropped.
QList<DuplicateGroup> scan(const QString &root, QStringList *progress = nullptr)
{
    CancellationFlag flag;
    return duplicateScan(root, flag, [progress](const QString &text) {
        if (progress)
            progress->append(text);
    });
}

// Each group as its sorted file names, groups in result order.
QList<QStringList> names(const QList<DuplicateGroup> &groups)
{
    QList<QStringList> result;
    for (const DuplicateGroup &group : groups) {
        QStringList list;
        for (const FileItem &item : group)
            list.append(item.name);
        // Sorting throws away the order inside a group. A test of the oldest-first order therefore
        // has to read the groups themselves.
        list.sort();
        result.append(list);
    }
    return result;
}

} // namespace

class TestDuplicateScan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sha256_data();
    void sha256();
    void hexBytesWritesEachByte();
    void openingRefusesWhatIsNotAFile();
    void sizeChangedSinceTheWalkGivesNothing();
    void cancelledHashGivesNothing();
    void groups_data();
    void groups();
    void heaviestGroupFirstAndOldestFirst();
    void hardLinksAndSymlinksCountOnce();
    void progressTextsAtTheirSteps();
    void cancellingMidScanGivesNothing_data();
    void cancellingMidScanGivesNothing();
    void cancellingTheFutureStops();
    void unreadableFilesNeverPair();
    void sameGroupsAsJdupes();
    void namesThatAreNoUtf8();
    void groupsReadBackAsTheirFiles();
};

void TestDuplicateScan::sha256_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("abc: the published vector") << QByteArray("abc")
        << QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    QTest::newRow("empty file") << QByteArray()
        << QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // 2,621,447 bytes make two full chunks and a third of 524,295 bytes, so the last read is a
    // short one.
    QByteArray big(5 * 1024 * 1024 / 2 + 7, Qt::Uninitialized); // crosses several 1 MiB chunks
    // i * 31 repeats every 256 bytes; adding i / 4096 moves the pattern on by one at each
    // 4096-byte block, so neighbouring blocks differ.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 31 + i / 4096);
    QTest::newRow("2.5 MiB across chunks") << big
        << QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Sha256).toHex());
}

void TestDuplicateScan::sha256()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    writeFile(dir.path() + "/f", content);
    QCOMPARE(sha256OfFile(dir.path() + "/f"), std::optional<QString>(expected));
    // A file that cannot be opened gives no value at all. An empty string would be weaker, since
    // even an empty file has a real hash.
    QCOMPARE(sha256OfFile(dir.path() + "/missing"), std::nullopt);
}

void TestDuplicateScan::hexBytesWritesEachByte()
{
    // The length is passed because the bytes begin with a zero: without it the constructor would
    // stop there and give an empty array. The zero and the 0a also show that each byte keeps two
    // digits.
    QCOMPARE(hexBytes(QByteArray("\x00\xff\x0a", 3)), QStringList({"00", "ff", "0a"}));
}

void TestDuplicateScan::openingRefusesWhatIsNotAFile()
{
    QTemporaryDir dir;
    const QString fifo = dir.path() + "/pipe";
    QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    QString error;
    QVERIFY(!openFileHandleForReading(fifo, &error)); // returns at once, never waits for a writer
    QCOMPARE(error, QStringLiteral("“pipe” is not a regular file."));
    // A folder can be opened read-only at the system level, so refusing it takes a check of the
    // file's type and not just a failed open.
    QVERIFY(!openFileHandleForReading(dir.path(), &error));
    QVERIFY(!openFileHandleForReading(dir.path() + "/missing", &error));
    QVERIFY(error.contains(QStringLiteral("“missing”")));
    QCOMPARE(sha256OfFile(fifo), std::nullopt);

    // The same function and the same error variable, now with an ordinary file: the refusals above
    // must not come from a function that refuses everything.
    writeFile(dir.path() + "/f", "hello");
    auto file = openFileHandleForReading(dir.path() + "/f", &error);
    QVERIFY(file);
    QCOMPARE(file->readAll(), QByteArray("hello"));
}

void TestDuplicateScan::sizeChangedSinceTheWalkGivesNothing()
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/f", "abc");
    // The file holds 3 bytes. Expecting 2 stands for a file that grew after its size was noted,
    // expecting 4 for one that shrank; both must give nothing instead of the hash of other
    // contents.
    for (const qint64 expected : {2, 4}) {
        QFile file(dir.path() + "/f");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(sha256OfDescriptor(file.handle(), nullptr, expected), std::nullopt);
    }
    // A newly opened file starts at offset 0, so this hash does not depend on where the rounds
    // above left off. With the right size the result equals that of hashing by path.
    QFile file(dir.path() + "/f");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(sha256OfDescriptor(file.handle(), nullptr, 3), sha256OfFile(dir.path() + "/f"));
}

void TestDuplicateScan::cancelledHashGivesNothing()
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/f", "abc");
    CancellationFlag flag;
    // The flag is set before the hash starts, so even a file of 3 bytes, read in a single step,
    // must notice it. The result is the same nullopt as for an unreadable file; a caller who needs
    // to tell them apart has to ask the flag.
    flag.cancel();
    QCOMPARE(sha256OfFile(dir.path() + "/f", &flag), std::nullopt);
}

// Each row is a small tree, as relative path and contents, with the groups it must give. The sizes
// lie on both sides of the 4096-byte opening block, since files that agree there still have to be
// compared further on.
void TestDuplicateScan::groups_data()
{
    QTest::addColumn<FileMap>("files");
    QTest::addColumn<QList<QStringList>>("expected");
    const QByteArray big(100'000, 'q');
    QByteArray bigOther = big;
    bigOther[90'000] = 'r'; // same size and opening block, different later on

    QTest::newRow("two empty files are not duplicates")
        << FileMap{{"e1", ""}, {"e2", ""}} << QList<QStringList>{};
    QTest::newRow("same size, different contents")
        << FileMap{{"a", "1234"}, {"b", "5678"}} << QList<QStringList>{};
    QTest::newRow("a third file equal to one of them")
        << FileMap{{"a", "1234"}, {"b", "5678"}, {"sub/c", "5678"}}
        << QList<QStringList>{{"b", "c"}};
    QTest::newRow("large files differing after the opening block")
        << FileMap{{"x", big}, {"y", bigOther}} << QList<QStringList>{};
    QTest::newRow("large equal files")
        << FileMap{{"x", big}, {"deep/er/y", big}, {"z", bigOther}}
        << QList<QStringList>{{"x", "y"}};
    // Only "a" is left to consider here: the other three hold the same bytes but lie behind a dot
    // name, a dot folder or a bundle, and one file alone makes no group.
    QTest::newRow("hidden files and bundle contents are never considered")
        << FileMap{{"a", "same"}, {".b", "same"}, {".dir/c", "same"}, {"Tool.app/d", "same"}}
        << QList<QStringList>{};
    // With 4096 bytes the opening block is the whole file, and "b" differs in its very last byte.
    // A comparison that stopped one byte early would put all three files together.
    const QByteArray block(4096, 'b');
    QTest::newRow("exactly one opening block, differing in its last byte")
        << FileMap{{"a", block}, {"b", block.left(4095) + 'c'}, {"c", block}} << QList<QStringList>{{"a", "c"}};
    // All three files are 4097 bytes long and agree in the first 4096, so only a comparison of the
    // whole contents separates "a" from "b" and "c".
    QTest::newRow("one byte past the opening block, differing only there")
        << FileMap{{"a", block + 'x'}, {"b", block + 'y'}, {"c", block + 'y'}} << QList<QStringList>{{"b", "c"}};
    QTest::newRow("names listed in a folder's .hidden are hidden")
        << FileMap{{"a", "same"}, {"listed", "same"}, {".hidden", "listed\n"}} << QList<QStringList>{};
}

void TestDuplicateScan::groups()
{
    // The alias is needed here: the comma in QMap<QString, QByteArray> would split the macro's
    // arguments.
    QFETCH(FileMap, files);
    QFETCH(QList<QStringList>, expected);
    QTemporaryDir dir;
    // Keys such as "deep/er/y" name folders that nothing in this test creates, so the rows count
    // on writeFile to make them.
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        writeFile(dir.path() + "/" + it.key(), it.value());
    QCOMPARE(names(scan(dir.path())), expected);
}

void TestDuplicateScan::heaviestGroupFirstAndOldestFirst()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    // Written newest name first, so creation order differs from name order.
    for (const char *name : {"t3", "t2", "t1"}) {
        writeFile(r + "/" + name, QByteArray(10, 't'));
        // The pause keeps the creation times apart. Without it, files written in the same clock
        // tick could tie and the order checked below would be left to chance.
        QThread::msleep(15);
    }
    // The heavier pair is written last, so a result that put the group with the oldest file first
    // would fail the size checks below.
    writeFile(r + "/h2", QByteArray(100, 'h'));
    QThread::msleep(15);
    writeFile(r + "/h1", QByteArray(100, 'h'));

    const QList<DuplicateGroup> groups = scan(r);
    QCOMPARE(groups.size(), 2);
    // Weight 100 (two copies of 100 bytes) before weight 20 (three of 10).
    QCOMPARE(groups[0].size(), 2);
    QCOMPARE(groups[1].size(), 3);
    QStringList order;
    for (const FileItem &item : groups[1])
        order.append(item.name);
    QCOMPARE(order, QStringList({"t3", "t2", "t1"}));
    QCOMPARE(groups[0].first().name, QStringLiteral("h2"));
}

// Two names of one file take no extra space, so they are no duplicates of each other. The count
// must hold both when the linked file stands alone and when a real copy joins it.
void TestDuplicateScan::hardLinksAndSymlinksCountOnce()
{
    QTemporaryDir dir;
    const QString r = dir.path();
    writeFile(r + "/a", "contents");
    QVERIFY(link(QFile::encodeName(r + "/a").constData(), QFile::encodeName(r + "/a-link").constData()) == 0);
    QVERIFY(symlink("a", QFile::encodeName(r + "/a-sym").constData()) == 0);
    QCOMPARE(names(scan(r)), QList<QStringList>{}); // one file, however many names

    writeFile(r + "/copy", "contents");
    const QList<DuplicateGroup> groups = scan(r);
    QCOMPARE(groups.size(), 1);
    QCOMPARE(groups[0].size(), 2); // the copy and one name of the linked file
    // Either place is accepted: nothing here keeps the creation times of the two files apart.
    QVERIFY(groups[0].at(0).name == "copy" || groups[0].at(1).name == "copy");
}

void TestDuplicateScan::progressTextsAtTheirSteps()
{
    QTemporaryDir dir;
    // 1000 files in 10 folders; 100 of them come in pairs of equal size.
    for (int i = 0; i < 1000; ++i) {
        // Files 0 and 1 are "a" and "b", files 98 and 99 are 50 bytes each of 'a' and 'b': fifty
        // pairs of equal size and different contents. The other 900 files have sizes from 1100 to
        // 1999, each used once, so they are counted in the walk but never compared.
        const QByteArray content = i < 100 ? QByteArray(i / 2 + 1, char('a' + i % 2)) : QByteArray(1000 + i, 'z');
        writeFile(dir.path() + QStringLiteral("/d%1/f%2").arg(i % 10).arg(i), content);
    }
    QStringList progress;
    const QList<DuplicateGroup> groups = scan(dir.path(), &progress);
    QCOMPARE(progress, QStringList({"Scanned 500 files", "Scanned 1000 files", "Comparing 50 candidates",
                                    "Comparing 100 candidates"}));
    QVERIFY(groups.isEmpty());
}

void TestDuplicateScan::cancellingMidScanGivesNothing_data()
{
    QTest::addColumn<QString>("cancelAt");
    QTest::newRow("while walking") << QStringLiteral("Scanned 500 files");
    QTest::newRow("while hashing") << QStringLiteral("Comparing 50 candidates");
}

void TestDuplicateScan::cancellingMidScanGivesNothing()
{
    QFETCH(QString, cancelAt);
    QTemporaryDir dir;
    // 100 sizes with six equal files each: all 600 files are candidates, and a scan left alone
    // would find 100 groups. The empty result below can therefore only come from cancelling.
    for (int i = 0; i < 600; ++i)
        writeFile(dir.path() + QStringLiteral("/d%1/f%2").arg(i % 6).arg(i), QByteArray(1000 + i % 100, 'd'));
    CancellationFlag flag;
    // Cancelling from the progress callback ties the stop to a known step of the scan, with no
    // timing involved.
    const QList<DuplicateGroup> groups = duplicateScan(dir.path(), flag, [&](const QString &text) {
        if (text == cancelAt)
            flag.cancel();
    });
    // If the awaited text never came, this check fails first and shows that the step was missed.
    QVERIFY(flag.isCancelled());
    QVERIFY(groups.isEmpty());
}

void TestDuplicateScan::cancellingTheFutureStops()
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/a", "same");
    writeFile(dir.path() + "/b", "same");
    // The uncancelled run proves that this tree does hold a group.
    QCOMPARE(findDuplicates(dir.path()).result().size(), 1);

    QFuture<QList<DuplicateGroup>> future = findDuplicates(dir.path());
    future.cancel();
    // The wait ends before dir goes out of scope, which removes the tree that the search may still
    // be walking.
    future.waitForFinished();
    QVERIFY(future.isCanceled());
}

// A file that cannot be read has no hash. If two missing hashes counted as equal, the locked files
// of one size would form a group although their contents differ.
void TestDuplicateScan::unreadableFilesNeverPair()
{
    if (geteuid() == 0)
        QSKIP("root reads every file; this test runs as an ordinary user under CTest");
    QTemporaryDir dir;
    const QString r = dir.path();
    // Two unreadable files of equal size and different contents, one readable equal to neither.
    writeFile(r + "/locked1", QByteArray(10'000, '1'));
    writeFile(r + "/locked2", QByteArray(10'000, '2'));
    writeFile(r + "/open", QByteArray(10'000, '3'));
    // Two bytes fit inside the opening block, while the 10,000 bytes above go past it, so
    // unreadable files are met at both lengths.
    writeFile(r + "/small-locked1", "xy");
    writeFile(r + "/small-locked2", "zw");
    for (const char *name : {"locked1", "locked2", "small-locked1", "small-locked2"})
        QVERIFY(QFile::setPermissions(r + "/" + name, QFileDevice::WriteOwner));
    QCOMPARE(names(scan(r)), QList<QStringList>{});
    QCOMPARE(sha256OfFile(r + "/locked1"), std::nullopt);
}

// The same groups as jdupes -r -A (hidden files left out) on a tree of small and large files
// around the opening block's size, copies in other folders, names with blanks and accents,
// empty files and links. (Hard links and bundle contents are left out: jdupes reports one
// name of a linked file where Velto reports the first by path, and it enters bundles.)
void TestDuplicateScan::sameGroupsAsJdupes()
{
    const QString jdupes = QStandardPaths::findExecutable(QStringLiteral("jdupes"));
    if (jdupes.isEmpty())
        QSKIP("jdupes is not installed (scripts/install-deps.sh installs it)");
    QTemporaryDir dir;
    const QString r = dir.path();
    const qint64 sizes[] = {1, 7, 4095, 4096, 4097, 5000, 70'000};
    for (int i = 0; i < 240; ++i) {
        const qint64 size = sizes[i % 7];
        // One file in three repeats the contents of an earlier file of its size; some others
        // share only the opening block with it.
        const int source = i % 3 == 2 ? i - 7 * (1 + i % 4) : i;
        // Stepping back by a multiple of 7 stays on the same size. File 29 goes back 14 to file
        // 15, and both are 7 bytes of 'p'. File 2 would go back 21 to -19, where there is no file,
        // so its own number picks the letter.
        QByteArray content(size, char('a' + (source < 0 ? i : source) % 26));
        if (source == i && size > 4096 && i % 2 == 0)
            content[size - 1] = char('A' + i % 26);
        const QString folder = QStringLiteral("/d%1/%2").arg(i % 5).arg(i % 2 ? "sub dir" : "été");
        writeFile(r + folder + QStringLiteral("/file %1.bin").arg(i), content);
    }
    // These two equal each other and also file 78, which is 7 bytes of 'a' as well. If either side
    // looked at hidden files, its sets would differ from the other's.
    writeFile(r + "/.hidden-copy", QByteArray(7, 'a'));
    writeFile(r + "/.cache/copy", QByteArray(7, 'a'));
    touch(r + "/empty1");
    touch(r + "/empty2");
    QVERIFY(QFile::link(r + "/d0/été/file 0.bin", r + "/link to 0"));

    QProcess process;
    process.start(jdupes, {"-r", "-A", "-q", "-j", r});
    QVERIFY(process.waitForFinished(60'000));
    const QJsonArray sets = QJsonDocument::fromJson(process.readAllStandardOutput()).object().value("matchSets").toArray();
    // The two programs may list groups and files in different orders, so both sides become sets of
    // sorted path lists before they are compared.
    QSet<QStringList> theirs;
    for (const QJsonValue &set : sets) {
        QStringList paths;
        for (const QJsonValue &file : set.toObject().value("fileList").toArray())
            paths.append(file.toObject().value("filePath").toString());
        paths.sort();
        theirs.insert(paths);
    }
    QSet<QStringList> ours;
    for (const DuplicateGroup &group : scan(r)) {
        QStringList paths;
        for (const FileItem &item : group)
            paths.append(item.path());
        paths.sort();
        ours.insert(paths);
    }
    // Output that is empty or is not JSON parses to no sets at all. This check reports that as a
    // failure of the tool's run, before the comparison.
    QVERIFY(theirs.size() > 20);
    QCOMPARE(ours, theirs);
}

void TestDuplicateScan::namesThatAreNoUtf8()
{
    // Decoded lossily, the group named "a\uFFFD", a file with other contents.
    QTemporaryDir dir;
    const QString twin = dir.path() + '/' + FileNames::fromKernel("a\xff");
    QVERIFY(writeExact(twin, "same contents"));
    QVERIFY(writeExact(dir.path() + "/b", "same contents"));
    // These three bytes are the valid UTF-8 form of U+FFFD, the character that a lossy decoder
    // puts in place of the stray 0xff above. Both names would then look the same.
    QVERIFY(writeExact(dir.path() + '/' + FileNames::fromKernel("a\xef\xbf\xbd"), "something else"));
    QCOMPARE(sha256OfFile(twin), sha256OfFile(dir.path() + "/b"));
    const QList<DuplicateGroup> groups = scan(dir.path());
    QCOMPARE(groups.size(), 1);
    QCOMPARE(groups.first().size(), 2);
    // Each path is used to open its file again. A path that had lost the 0xff byte would lead to
    // the other file and read "something else".
    for (const FileItem &item : groups.first())
        QCOMPARE(readExact(item.path()), QByteArray("same contents"));
    QVERIFY(!FileSystem::removeTree(dir.path()).failed()); // QTemporaryDir cannot remove such names
}

void TestDuplicateScan::groupsReadBackAsTheirFiles()
{
    // A group keeps each file as numbers into the scan's shared names: its items must still
    // say what the files are, in a subfolder as at the root.
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("sub/deeper"));
    for (const char *name : {"a", "sub/b", "sub/deeper/c"})
        writeFile(dir.filePath(name), "same contents");
    writeFile(dir.filePath("loose"), "same contents");
    const QList<DuplicateGroup> groups = scan(dir.path());
    QCOMPARE(groups.size(), 1);
    const DuplicateGroup &group = groups.first();
    QCOMPARE(group.size(), 4);
    QStringList paths;
    for (qsizetype i = 0; i < group.size(); ++i) {
        const FileItem item = group.at(i);
        // The fresh item is read from the disk by path alone, without the scan's shared names, and
        // serves as the reference.
        const FileItem fresh = makeFileItem(item.path());
        QCOMPARE(group.path(i), fresh.path());
        QCOMPARE(item.name, fresh.name);
        // The fallbacks differ on purpose: a size missing on both sides gives -1 against -2 and
        // fails. The dates below share one fallback, so a date that neither side has is accepted.
        QCOMPARE(item.size.value_or(-1), fresh.size.value_or(-2));
        QCOMPARE(item.modified.value_or(QDateTime()), fresh.modified.value_or(QDateTime()));
        QCOMPARE(item.created.value_or(QDateTime()), fresh.created.value_or(QDateTime()));
        paths.append(item.path());
    }
    paths.sort();
    QCOMPARE(paths, QStringList({dir.filePath("a"), dir.filePath("loose"), dir.filePath("sub/b"), dir.filePath("sub/deeper/c")}));

    // Files of the scan and a loose item in one group; the scan's group stays as it was.
    DuplicateGroup mixed;
    // The files are taken out of order, 3 before 0, with the loose item between them, so the
    // checks below would notice a group that sorted its files or mixed up the two sources.
    mixed.append(group, 3);
    mixed.append(makeFileItem(dir.filePath("loose")));
    mixed.append(group, 0);
    QCOMPARE(mixed.size(), 3);
    QCOMPARE(mixed.path(0), group.path(3));
    QCOMPARE(mixed.path(1), dir.filePath("loose"));
    QCOMPARE(mixed.path(2), group.path(0));
    QCOMPARE(mixed.fileSize(1), qint64(13));
    QCOMPARE(group.size(), 4);
}

QTEST_GUILESS_MAIN(TestDuplicateScan)
#include "tst_duplicatescan.moc"
