/*
 * Checks what is read about a single file or folder: its kind, size, dates, tags, hidden state and
 * content type. Most tests use one folder that initTestCase fills once, then compare the item from
 * makeFileItem with the expected values and often with the one FolderFacts gives for the same
 * name, since both ways must agree. Tests that change the shared files put them back or use a file
 * of their own. The last tests look at names alone, and one of them takes its cases from the
 * system's MIME database.
 */
#include "core/FileFacts.h"
#include "platform/Tags.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

class TestFileFacts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void entries_data();
    void entries();
    void missingPath_data();
    void missingPath();
    void tagsKeepStoredOrder();
    void linkTagsAreTheLinksOwn();
    void touchedFileIsANewItem();
    void unreadableFolderStillGivesItems();
    void hiddenListThatIsNoFileIsIgnored();
    void nameOfOddPaths_data();
    void nameOfOddPaths();
    void packageNames_data();
    void packageNames();
    void typeByNameAgreesWithTheMimeDatabase();

private:
    // Shared by the tests and removed with the object. A test that leaves a changed file behind
    // changes what the later ones see.
    QTemporaryDir m_dir;
};

// Qt Test runs this once, before the other tests. The contents matter as much as the names,
// because the rows of entries_data give exact sizes: "hello" is the 5 of notes.txt.
void TestFileFacts::initTestCase()
{
    QVERIFY(m_dir.isValid());
    writeFile(m_dir.filePath(QStringLiteral("notes.txt")), "hello");
    writeFile(m_dir.filePath(QStringLiteral("empty.txt")), "");
    writeFile(m_dir.filePath(QStringLiteral(".secret")), "x");
    writeFile(m_dir.filePath(QStringLiteral("listed.txt")), "abc");
    writeFile(m_dir.filePath(QStringLiteral("archive.tar.gz")), "zz");
    writeFile(m_dir.filePath(QStringLiteral("README")), "read me");
    writeFile(m_dir.filePath(QStringLiteral("noextension")), "?");
    // The list mixes line endings on purpose: "Sub" ends in a carriage return that must be dropped
    // before names are compared, a blank line follows, and "not-there" names no file.
    writeFile(m_dir.filePath(QStringLiteral(".hidden")), "listed.txt\nSub\r\n\nnot-there\n");
    QDir dir(m_dir.path());
    QVERIFY(dir.mkdir(QStringLiteral("Sub")));
    QVERIFY(dir.mkdir(QStringLiteral("Tool.app")));
    QVERIFY(dir.mkdir(QStringLiteral("photos.JPG")));
    // The link targets are relative and stored as written, so the links' own sizes are the lengths
    // of these texts.
    QVERIFY(QFile::link(QStringLiteral("notes.txt"), m_dir.filePath(QStringLiteral("link"))));
    QVERIFY(QFile::link(QStringLiteral("Sub"), m_dir.filePath(QStringLiteral("dirlink"))));
    QVERIFY(::mkfifo(QFile::encodeName(m_dir.filePath(QStringLiteral("pipe"))).constData(), 0600) == 0);
}

// One row for each sort of entry in the shared folder. Besides -1, the size column uses -2 for a
// size that must be present and above zero but is not pinned to a number.
void TestFileFacts::entries_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isDirectory");
    QTest::addColumn<bool>("isPackage");
    QTest::addColumn<bool>("isHidden");
    QTest::addColumn<bool>("isSymlink");
    QTest::addColumn<qint64>("size"); // -1: absent
    QTest::addColumn<QString>("kind"); // empty: any text other than "Document" and "Folder"
    QTest::addColumn<QString>("contentType");

    QTest::newRow("text file") << "notes.txt" << false << false << false << false << qint64(5) << "" << "text/plain";
    // A size of 0 is a known size, unlike the absent one of a plain folder.
    QTest::newRow("empty file has size 0") << "empty.txt" << false << false << false << false << qint64(0) << ""
                                           << "text/plain";
    QTest::newRow("dot-file is hidden") << ".secret" << false << false << true << false << qint64(1) << "Document"
                                        << "application/octet-stream";
    QTest::newRow("listed in .hidden") << "listed.txt" << false << false << true << false << qint64(3) << ""
                                       << "text/plain";
    QTest::newRow("folder listed in .hidden") << "Sub" << true << false << true << false << qint64(-1) << "Folder"
                                              << "inode/directory";
    QTest::newRow("double extension") << "archive.tar.gz" << false << false << false << false << qint64(2) << ""
                                      << "application/x-compressed-tar";
    QTest::newRow("name without extension") << "README" << false << false << false << false << qint64(7) << ""
                                            << "text/x-readme";
    // The one byte in this file does not help: the name matches no type, so the entry falls back
    // to the general one.
    QTest::newRow("unknown type is a document") << "noextension" << false << false << false << false << qint64(1)
                                                << "Document" << "application/octet-stream";
    QTest::newRow("package has a size") << "Tool.app" << true << true << false << false << qint64(-2) << "Folder"
                                        << "inode/directory";
    QTest::newRow("folder named like an image is a folder")
        << "photos.JPG" << true << false << false << false << qint64(-1) << "Folder" << "inode/directory";
    // 9 is the length of the text "notes.txt", the link's own size; following the link would give
    // 5. In the same way "dirlink" has 3, for "Sub".
    QTest::newRow("link is not followed") << "link" << false << false << false << true << qint64(9) << ""
                                          << "inode/symlink";
    QTest::newRow("link to a folder is no folder") << "dirlink" << false << false << false << true << qint64(3) << ""
                                                   << "inode/symlink";
    // Opening a pipe for reading waits for a writer, and there is none here, so an implementation
    // that looked inside would hang this row.
    QTest::newRow("fifo is never opened") << "pipe" << false << false << false << false << qint64(0) << ""
                                          << "inode/fifo";
}

void TestFileFacts::entries()
{
    QFETCH(QString, name);
    QFETCH(bool, isDirectory);
    QFETCH(bool, isPackage);
    QFETCH(bool, isHidden);
    QFETCH(bool, isSymlink);
    QFETCH(qint64, size);
    QFETCH(QString, kind);
    QFETCH(QString, contentType);

    const QString path = m_dir.filePath(name);
    const FileItem item = makeFileItem(path);
    QCOMPARE(item.path(), path);
    QCOMPARE(item.name, name);
    QCOMPARE(item.isDirectory, isDirectory);
    QCOMPARE(item.isPackage, isPackage);
    QCOMPARE(item.isHidden, isHidden);
    QCOMPARE(item.isSymlink, isSymlink);
    if (size == -1) {
        QVERIFY(!item.size);
        // The sort value for an absent size lies below 0, so such a folder stays apart from an
        // empty file.
        QCOMPARE(item.sortSize(), qint64(-1));
    } else if (size == -2) {
        QVERIFY(item.size && *item.size > 0);
    } else {
        QCOMPARE(item.size, std::optional<qint64>(size));
    }
    if (kind.isEmpty()) {
        // The exact words are left open for these rows. They only have to be more specific than
        // the two general kinds and, as checked next, begin with a capital.
        QVERIFY2(!item.kind().isEmpty() && item.kind() != QLatin1String("Document") && item.kind() != QLatin1String("Folder"),
                 qPrintable(item.kind()));
        QVERIFY(item.kind().at(0).isUpper());
    } else {
        QCOMPARE(item.kind(), kind);
    }
    QCOMPARE(item.contentType(), std::optional<QString>(contentType));
    QVERIFY(item.modified.has_value());
    // Comparing two QDateTime values looks at the moment and not at the time zone, so UTC has to
    // be checked separately.
    QCOMPARE(item.modified->timeSpec(), Qt::UTC);
    // The fixture was written moments ago. Ten minutes leave room for a slow run but still catch a
    // time shifted by a whole hour.
    QVERIFY(qAbs(item.modified->secsTo(QDateTime::currentDateTimeUtc())) < 600);
    QVERIFY(!item.added);
    QVERIFY(!item.isCloudItem);
    QVERIFY(!item.isCloudOnly);

    // The per-folder reader gives exactly the same item.
    FolderFacts folder(m_dir.path());
    QCOMPARE(folder.item(name), item);
    // The same name as the raw bytes of a directory entry: both overloads must lead to an equal
    // item.
    QCOMPARE(folder.item(QFile::encodeName(name)), item);
    // A slash at the end of the folder must not be doubled when the name is joined on.
    FolderFacts withSlash(m_dir.path() + QLatin1Char('/'));
    QCOMPARE(withSlash.item(name).path(), path);
}

// Being hidden by a dot follows from the name alone and so holds without a file. A line in
// ".hidden" has no effect while the file it names is missing.
void TestFileFacts::missingPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isHidden");
    QTest::newRow("plain name") << "gone.txt" << false;
    QTest::newRow("dot name is hidden") << ".gone" << true;
    QTest::newRow("listed in .hidden but missing") << "not-there" << false;
}

void TestFileFacts::missingPath()
{
    QFETCH(QString, name);
    QFETCH(bool, isHidden);
    const FileItem item = makeFileItem(m_dir.filePath(name));
    QCOMPARE(item.name, name);
    QCOMPARE(item.isHidden, isHidden);
    QVERIFY(!item.isDirectory);
    QVERIFY(!item.isPackage);
    QVERIFY(!item.isSymlink);
    // A missing file has size 0 and not an absent size, which is the mark of a plain folder. The
    // missing dates and content type are what tell it from an empty file.
    QCOMPARE(item.size, std::optional<qint64>(0));
    QCOMPARE(item.kind(), QStringLiteral("Document"));
    QVERIFY(!item.modified && !item.created && !item.added);
    QVERIFY(!item.contentType());
    QVERIFY(item.tags.isEmpty());
    QCOMPARE(FolderFacts(m_dir.path()).item(name), item);
}

void TestFileFacts::tagsKeepStoredOrder()
{
    const QString path = m_dir.filePath(QStringLiteral("empty.txt"));
    // The returned text is empty on success. Otherwise the test is skipped with that text as its
    // reason, since not every file system can store tags.
    const QString error = Tags::write(path, {QStringLiteral("Blue"), QStringLiteral("Red"), QStringLiteral("Work")});
    if (!error.isEmpty())
        QSKIP(qPrintable(error));
    const QStringList expected = {QStringLiteral("Blue"), QStringLiteral("Red"), QStringLiteral("Work")};
    QCOMPARE(makeFileItem(path).tags, expected);
    QCOMPARE(FolderFacts(m_dir.path()).item(QStringLiteral("empty.txt")).tags, expected);
    // Writing an empty list takes the tags away again and leaves the shared file as the other
    // tests expect it.
    QCOMPARE(Tags::write(path, {}), QString());
    QVERIFY(makeFileItem(path).tags.isEmpty());
}

void TestFileFacts::linkTagsAreTheLinksOwn()
{
    const QString target = m_dir.filePath(QStringLiteral("notes.txt"));
    const QString error = Tags::write(target, {QStringLiteral("Green")});
    if (!error.isEmpty())
        QSKIP(qPrintable(error));
    QCOMPARE(makeFileItem(target).tags, QStringList{QStringLiteral("Green")});
    // The target carries "Green" at this point, so reading through the link would show it here.
    QVERIFY(makeFileItem(m_dir.filePath(QStringLiteral("link"))).tags.isEmpty());
    Tags::write(target, {});
}

void TestFileFacts::touchedFileIsANewItem()
{
    const QString path = m_dir.filePath(QStringLiteral("touched.txt"));
    writeFile(m_dir.filePath(QStringLiteral("touched.txt")), "1");
    const FileItem before = makeFileItem(path);
    // Two reads of an unchanged file must be equal and hash alike; otherwise an item could not be
    // found again in a set or as a key.
    QCOMPARE(makeFileItem(path), before);
    QCOMPARE(qHash(makeFileItem(path)), qHash(before));

    // The first entry is the access time, the second the modification time. Path and contents stay
    // the same, so the changed time alone must make the items unequal.
    struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
    QVERIFY(::utimes(QFile::encodeName(path).constData(), times) == 0);
    const FileItem after = makeFileItem(path);
    QCOMPARE(after.path(), before.path());
    QVERIFY(after != before);
    QCOMPARE(after.modified, std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(1000000000, Qt::UTC)));
}

void TestFileFacts::unreadableFolderStillGivesItems()
{
    // Without the folder there is no descriptor to read through, and the reason is kept in
    // openError. Asking for an item still works and gives the same kind of item as a missing file,
    // with its full path.
    FolderFacts missing(m_dir.filePath(QStringLiteral("no-such-folder")));
    QCOMPARE(missing.descriptor(), -1);
    QCOMPARE(missing.openError(), ENOENT);
    const FileItem item = missing.item(QStringLiteral("x.txt"));
    QCOMPARE(item.path(), m_dir.filePath(QStringLiteral("no-such-folder/x.txt")));
    QCOMPARE(item.kind(), QStringLiteral("Document"));
}

// A ".hidden" that is a FIFO has no writer: opening it to read would wait for ever.
void TestFileFacts::hiddenListThatIsNoFileIsIgnored()
{
    // This test needs a folder of its own, because the shared one already has a real ".hidden"
    // file.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral(".hidden"))).constData(), 0600) == 0);
    QFile file(dir.filePath(QStringLiteral("plain.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    const FolderFacts facts(dir.path());
    QVERIFY(facts.descriptor() >= 0);
    QVERIFY(!facts.item(QStringLiteral("plain.txt")).isHidden);
    // Both ways to an item look at the list, so both have to get past the pipe. If either waited
    // on it, the test would hang instead of failing a check.
    QVERIFY(!makeFileItem(dir.filePath(QStringLiteral("plain.txt"))).isHidden);
}

void TestFileFacts::nameOfOddPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isDirectory");
    // The root has no last part to take a name from, so the whole path serves as its name. In the
    // next row the slash stays in the path but not in the name.
    QTest::newRow("root") << "/" << "/" << true;
    QTest::newRow("trailing slash kept in the path") << "/tmp/" << "tmp" << true;
}

void TestFileFacts::nameOfOddPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(bool, isDirectory);
    const FileItem item = makeFileItem(path);
    QCOMPARE(item.path(), path);
    QCOMPARE(item.name, name);
    QCOMPARE(item.isDirectory, isDirectory);
}

// The function gets a name only, so no folder has to exist. The extension counts in any case, must
// be the last one, and needs a name before it: ".app" is a hidden folder and no package.
void TestFileFacts::packageNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("package");
    QTest::newRow("app") << "Tool.app" << true;
    QTest::newRow("upper case extension") << "Tool.APP" << true;
    QTest::newRow("xcworkspace") << "Project.xcworkspace" << true;
    QTest::newRow("photoslibrary") << "Photos Library.photoslibrary" << true;
    QTest::newRow("plain folder") << "Documents" << false;
    QTest::newRow("extension only") << ".app" << false;
    QTest::newRow("app inside the name") << "app.notes" << false;
    QTest::newRow("trailing dot") << "Tool.app." << false;
}

void TestFileFacts::packageNames()
{
    QFETCH(QString, name);
    QFETCH(bool, package);
    QCOMPARE(isPackageName(name), package);
}

// Names without a dot that no glob can match share one guess; every dotless name a glob of
// the system's MIME database gives, in any case, must still get its own. (Names with a dot
// are guessed by their extension, as before.)
void TestFileFacts::typeByNameAgreesWithTheMimeDatabase()
{
    QStringList names = {"Makefile", "makefile", "GNUmakefile", "README", "readme", "ReadMe-first", "INSTALL",
                         "COPYING", "ChangeLog", "core", "core~", "notes~", "file,v", "draft%", "Kconfig", "SConstruct",
                         "Sconstruct", "sconscript", "Dockerfile", "PKGBUILD", "Rakefile", "Gemfile", "Vagrantfile",
                         "vector", "QString", "x", "X", "a1b2", "r\u00E9sum\u00E9", "zz_top", "tar", "TAR"};
    // There may be several such files, for the system and for the user, and each adds its names.
    // If there is none, the count below fails the test.
    for (const QString &path : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, "mime/globs2")) {
        QFile globs(path);
        QVERIFY(globs.open(QIODevice::ReadOnly));
        while (!globs.atEnd()) {
            // The fields are weight, type and pattern, with optional flags after them. Lines
            // starting with '#' are comments.
            const QList<QByteArray> fields = globs.readLine().trimmed().split(':');
            if (fields.size() < 3 || fields[0].startsWith('#'))
                continue;
            QString pattern = QString::fromUtf8(fields[2]);
            // Turns a pattern into one name that it matches: "README*" becomes "READMEx". The
            // digit ranges must go before the brackets are removed, or "[0-9]" would leave the
            // text "0-9" behind.
            pattern.replace('*', "x").replace('?', "q").replace("[0-9]", "7").replace("[1-9]", "3").remove('[').remove(']');
            if (!pattern.contains('.'))
                names << pattern << pattern.toUpper() << pattern.toLower();
        }
    }
    // 32 names are built in and each pattern without a dot adds three, so at least seven patterns
    // must have been found (32 + 21 = 53).
    QVERIFY(names.size() > 50);
    const QMimeDatabase database;
    for (const QString &name : std::as_const(names)) {
        // MatchExtension goes by the name and never opens a file, so these names need not exist.
        const QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        // The reference may answer with an invalid type or with the default one. Both count as
        // unknown and are expected as the general binary type.
        const QString expected = type.isValid() && !type.isDefault() ? type.name() : "application/octet-stream";
        QVERIFY2(mimeTypeNameForFileName(name) == expected, qPrintable(name + ": " + mimeTypeNameForFileName(name) + ", expected " + expected));
    }
}

QTEST_GUILESS_MAIN(TestFileFacts)
#include "tst_filefacts.moc"
