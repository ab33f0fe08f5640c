/*
 * Tests the building blocks of file operations one by one: choosing a free name, recording a tree
 * as a manifest, making folders, recognising a rename that changes only case, and tidying tags.
 * Each test works on real files in a temporary folder of its own. The last two hand
 * placeAtFreeName a function that does the actual placing: it receives a candidate name, and its
 * error decides whether the next name is tried or the attempt ends.
 */
#include "fileops/FileOps.h"
#include "platform/FileCopier.h"
#include "platform/FileSystem.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

} // namespace

class TestTreeManifest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void uniqueDestination_data();
    void uniqueDestination();
    void manifestChanges_data();
    void manifestChanges();
    void manifestShapes();
    void ensureFolder();
    void caseOnlyRenameNeedsTheSameInode();
    void normalizeTags();
    void freeNameTakenBetweenChoiceAndMoveIsNeverOverwritten();
    void aClashInsideACopiedTreeIsNeverRetried();
};

void TestTreeManifest::uniqueDestination_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("duplicating");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free name is kept") << QStringList{} << "b.md" << false << "b.md";
    // Numbering starts at 2, set before the last dot: b.md becomes b 2.md.
    QTest::newRow("clash numbers before the extension") << QStringList{"b.md"} << "b.md" << false << "b 2.md";
    QTest::newRow("next number when 2 is taken") << QStringList{"b.md", "b 2.md"} << "b.md" << false << "b 3.md";
    QTest::newRow("duplicating adds copy") << QStringList{"b.md"} << "b.md" << true << "b copy.md";
    QTest::newRow("duplicating again adds copy 2") << QStringList{"b.md", "b copy.md"} << "b.md" << true << "b copy 2.md";
    QTest::newRow("no extension") << QStringList{"Notes"} << "Notes" << false << "Notes 2";
    QTest::newRow("only the last extension counts") << QStringList{"archive.tar.gz"} << "archive.tar.gz" << false << "archive.tar 2.gz";
    // A dot at the very start does not begin an extension, so the number goes to the end.
    QTest::newRow("hidden name has no extension") << QStringList{".env"} << ".env" << false << ".env 2";
    // The leading @ is this table's own sign for a symbolic link; the test strips it and makes the
    // link instead of a file.
    QTest::newRow("dangling link occupies the name") << QStringList{"@report.pdf"} << "report.pdf" << false << "report 2.pdf";
}

void TestTreeManifest::uniqueDestination()
{
    QFETCH(QStringList, present);
    QFETCH(QString, name);
    QFETCH(bool, duplicating);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    for (const QString &item : present) {
        // The link's target does not exist, so a check that follows links would call report.pdf
        // free and not reach the expected report 2.pdf.
        if (item.startsWith('@'))
            QVERIFY(::symlink("/nonexistent/target", QFile::encodeName(dir.filePath(item.mid(1))).constData()) == 0);
        else
            writeFile(dir.filePath(item), "x");
    }
    // The leading :: reaches the free function; inside this class the bare name means the test
    // method.
    QCOMPARE(::uniqueDestination(dir.path(), name, duplicating), dir.filePath(expected));
}

void TestTreeManifest::manifestChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("equal");
    QTest::newRow("nothing changed") << "none" << true;
    QTest::newRow("one byte appended") << "append" << false;
    QTest::newRow("new empty file") << "newfile" << false;
    QTest::newRow("file renamed inside") << "rename" << false;
    QTest::newRow("new file named in Latin-1, not UTF-8") << "latin1" << false;
    // A folder's own modification time must not count, only what it contains.
    QTest::newRow("folder's own time touched") << "touchfolder" << true;
}

void TestTreeManifest::manifestChanges()
{
    QFETCH(QString, change);
    QFETCH(bool, equal);
    QTemporaryDir dir;
    const QString root = dir.filePath("tree");
    QVERIFY(QDir().mkpath(root + "/sub"));
    writeFile(root + "/sub/file.txt", "hello");
    const TreeManifest before = FileOps::treeManifest(root);
    // The three items are the root itself, sub and sub/file.txt.
    QCOMPARE(before.items.size(), 3);
    if (change == "append") {
        // The file grows from 5 to 6 bytes under the same path, so names alone would miss the
        // change. The end of the block closes the file and flushes the byte before the second
        // manifest is taken.
        QFile file(root + "/sub/file.txt");
        QVERIFY(file.open(QIODevice::Append));
        file.write("!");
    } else if (change == "newfile") {
        writeFile(root + "/sub/empty", "");
    } else if (change == "rename") {
        QVERIFY(QFile::rename(root + "/sub/file.txt", root + "/sub/other.txt"));
    } else if (change == "latin1") {
        // The name is joined as raw bytes and opened directly: 0xe9 alone is é in Latin-1 but no
        // valid UTF-8, and a QString would have been encoded differently.
        const int fd = ::open(QFile::encodeName(root + "/sub/").append("caf\xe9.txt").constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    } else if (change == "touchfolder") {
        // A null time argument sets the folder's access and modification times to now and leaves
        // its contents alone.
        QVERIFY(::utime(QFile::encodeName(root + "/sub").constData(), nullptr) == 0);
        QVERIFY(::utime(QFile::encodeName(root).constData(), nullptr) == 0);
    }
    QCOMPARE(FileOps::treeManifest(root) == before, equal);
}

void TestTreeManifest::manifestShapes()
{
    QTemporaryDir dir;
    // A missing root gives an empty manifest instead of an error.
    QVERIFY(FileOps::treeManifest(dir.filePath("missing")).items.isEmpty());
    writeFile(dir.filePath("single.txt"), "x");
    // Keys are paths relative to the root, so a single file, being the root itself, has the empty
    // key.
    QCOMPARE(FileOps::treeManifest(dir.filePath("single.txt")).items.keys(), QStringList{""});

    // A link to a folder is one item of its own, with nothing behind it.
    QVERIFY(QDir().mkpath(dir.filePath("real")));
    writeFile(dir.filePath("real/inner.txt"), "secret");
    QVERIFY(QDir().mkpath(dir.filePath("tree/.hidden")));
    QVERIFY(::symlink(QFile::encodeName(dir.filePath("real")).constData(),
                      QFile::encodeName(dir.filePath("tree/link")).constData()) == 0);
    const TreeManifest tree = FileOps::treeManifest(dir.filePath("tree"));
    QCOMPARE(tree.items.keys(), (QStringList{"", ".hidden", "link"}));
    QVERIFY(!tree.items.value("link").isDirectory);
    // The link is not followed even when it is the root.
    QCOMPARE(FileOps::treeManifest(dir.filePath("tree/link")).items.keys(), QStringList{""});
    // Standardized root: "." and ".." do not change the keys.
    QCOMPARE(FileOps::treeManifest(dir.filePath("tree/./sub/..")), tree);
}

void TestTreeManifest::ensureFolder()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("Inbox"), "x");
    const std::optional<FileOpError> error = FileOps::ensureFolder(dir.filePath("Inbox"));
    QVERIFY(error);
    QCOMPARE(error->message, QStringLiteral("Inbox is a file, not a folder"));
    // Missing parents are made along the way, and a second call on the finished folder below
    // succeeds as well.
    QVERIFY(!FileOps::ensureFolder(dir.filePath("a/b/c")));
    QVERIFY(QFileInfo(dir.filePath("a/b/c")).isDir());
    QVERIFY(!FileOps::ensureFolder(dir.filePath("a/b/c")));
}

void TestTreeManifest::caseOnlyRenameNeedsTheSameInode()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("readme.txt"), "one");
    // ext4 is case-sensitive: the other spelling is missing, then a second file.
    QVERIFY(!isCaseOnlyRename(dir.filePath("readme.txt"), dir.filePath("README.txt")));
    writeFile(dir.filePath("README.txt"), "two");
    QVERIFY(!isCaseOnlyRename(dir.filePath("readme.txt"), dir.filePath("README.txt")));
    // Identical paths count too, since they share the inode and do not differ beyond case.
    QVERIFY(isCaseOnlyRename(dir.filePath("readme.txt"), dir.filePath("readme.txt")));
    // A hard link is the same inode under a name differing only in case.
    QVERIFY(::link(QFile::encodeName(dir.filePath("readme.txt")).constData(),
                   QFile::encodeName(dir.filePath("ReadMe.txt")).constData()) == 0);
    QVERIFY(isCaseOnlyRename(dir.filePath("readme.txt"), dir.filePath("ReadMe.txt")));
    QVERIFY(!isCaseOnlyRename(dir.filePath("readme.txt"), dir.filePath("other.txt")));
}

void TestTreeManifest::normalizeTags()
{
    // Blanks and tabs around a tag go, empty tags are dropped, and duplicates are found without
    // regard to case. The first spelling wins, so " Work" stays as Work and "work" disappears,
    // while the order of first appearance is kept.
    QCOMPARE(::normalizeTags({" Work", "work", "", "Red ", "\tBlue\t", "Red"}), (QStringList{"Work", "Red", "Blue"}));
    // Line breaks are not blanks here.
    QCOMPARE(::normalizeTags({"a\n"}), QStringList{"a\n"});
}

void TestTreeManifest::freeNameTakenBetweenChoiceAndMoveIsNeverOverwritten()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("src.txt"), "mine");
    writeFile(dir.filePath("b.md"), "first");
    int rounds = 0;
    // b.md exists, so the first candidate is b 2.md. The intruder takes it and the move fails; the
    // same happens with b 3.md, and the third round succeeds with b 4.md.
    const PlacedItem placed = placeAtFreeName(dir.path(), "b.md", false, [&](const QString &candidate) {
        // Another program takes the chosen name right before the move, twice.
        if (++rounds <= 2)
            writeFile(candidate, "intruder " + QByteArray::number(rounds));
        // Returns 0 on success and an error code otherwise. Because it never replaces an existing
        // file, a name taken after the choice shows up as a failure, and passing the code on lets
        // the caller try the next name.
        const int code = FileSystem::renameNoReplace(dir.filePath("src.txt"), candidate);
        return code ? SystemError{code, "taken"} : SystemError{};
    });
    QVERIFY(!placed.error.failed());
    QCOMPARE(placed.path, dir.filePath("b 4.md"));
    QCOMPARE(rounds, 3);
    auto read = [&](const QString &name) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?");
    };
    // The file that was there first and both intruders must keep their contents.
    QCOMPARE(read("b.md"), QByteArray("first"));
    QCOMPARE(read("b 2.md"), QByteArray("intruder 1"));
    QCOMPARE(read("b 3.md"), QByteArray("intruder 2"));
    QCOMPARE(read("b 4.md"), QByteArray("mine"));
}

void TestTreeManifest::aClashInsideACopiedTreeIsNeverRetried()
{
    // Something appears inside the copy before the copier gets there: a clash in the tree,
    // which another name for the whole copy cannot cure. Read as "the name is taken", it
    // copied and deleted the tree again under "T 2", "T 3" … up to a thousand times.
    QTemporaryDir dir;
    // to/T is already taken, so the copy is offered the name T 2.
    QVERIFY(QDir().mkpath(dir.filePath("T/sub")) && QDir().mkpath(dir.filePath("to/T")));
    writeFile(dir.filePath("T/a.txt"), "a");
    writeFile(dir.filePath("T/sub/b.txt"), "b");
    int rounds = 0;
    const PlacedItem placed = placeAtFreeName(dir.filePath("to"), "T", false, [&](const QString &candidate) {
        ++rounds;
        CopyOptions options;
        // The copier's cancel check serves as a hook into the running copy: once the target exists
        // without its sub folder, sub is made from outside. Returning false lets the copy go on
        // and run into it.
        options.isCancelled = [&] {
            if (existsOnDisk(candidate) && !existsOnDisk(candidate + "/sub"))
                QDir().mkpath(candidate + "/sub");
            return false;
        };
        return FileCopier::copyItem(dir.filePath("T"), candidate, options);
    });
    QCOMPARE(rounds, 1);
    // The clash inside the tree has its own code, which keeps it apart from a taken target name,
    // the one case where another name helps.
    QCOMPARE(placed.error.code, FileCopier::namesMeet);
    QCOMPARE(placed.error.message, QStringLiteral("sub couldn't be created: File exists."));
    QVERIFY(placed.path.isEmpty());
    // The partial copy T 2 has been removed again, including the sub folder made from outside;
    // only the original to/T remains.
    QCOMPARE(QDir(dir.filePath("to")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"T"});
}

QTEST_APPLESS_MAIN(TestTreeManifest)
#include "tst_treemanifest.moc"
