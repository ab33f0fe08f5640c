// Compress and Extract: hostile archives refused with a sentence and nothing written
// outside staging, hostile names round trips, placement, undo, single-file decompression
// and disk images.
#include "TestSupport.h"

#include "convert/ArchiveActions.h"
#include "convert/ConvertTools.h"
#include "diagnostics/DiskImageFixture.h"
#include "fileops/FileOps.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/ProcessRunner.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// One entry for writeArchive. The data tables fill it by position, so the field order matters:
// {"tool", "#!/bin/sh\n", AE_IFREG, 04755} sets path, content, type and mode, while {"fine.txt",
// "ok"} keeps the defaults and becomes a plain 0644 file.
struct Member
{
    QByteArray path;
    QByteArray content;
    mode_t type = AE_IFREG;
    int mode = 0644;
    QByteArray linkTarget;       // symlinks
    qint64 sparseSize = 0;       // a sparse file of this size holding `content` at its start
};

// Writes an archive with libarchive in the given format ("zip", "pax", "7zip"), names as
// given, nothing cleaned.
bool writeArchive(const QString &path, const char *format, const QList<Member> &members, bool gzip = false)
{
    struct archive *a = archive_write_new();
    archive_write_set_format_by_name(a, format);
    // libarchive takes filters only before the archive is opened, so this must stay above the open
    // call. "pax" with gzip gives a .tar.gz.
    if (gzip)
        archive_write_add_filter_gzip(a);
    if (archive_write_open_filename(a, QFile::encodeName(path).constData()) != ARCHIVE_OK)
        return false;
    for (const Member &member : members) {
        struct archive_entry *entry = archive_entry_new();
        // The bytes go in unchanged, which is how "../escape.txt" or "/tmp/..." gets into an
        // archive at all.
        archive_entry_copy_pathname(entry, member.path.constData());
        archive_entry_set_filetype(entry, member.type);
        archive_entry_set_perm(entry, member.mode);
        if (member.type == AE_IFLNK)
            archive_entry_copy_symlink(entry, member.linkTarget.constData());
        if (member.type == AE_IFCHR)
            archive_entry_set_rdev(entry, makedev(1, 3));
        // The header declares the full size, but the sparse map lists one data block at offset 0
        // as long as the content. With sparseSize 10 << 30 and content "x", the entry claims
        // 10,737,418,240 bytes and holds one.
        if (member.sparseSize > 0) {
            archive_entry_set_size(entry, member.sparseSize);
            archive_entry_sparse_add_entry(entry, 0, member.content.size());
        } else if (member.type == AE_IFREG) {
            // Only regular files carry a size here. Links, folders, devices and FIFOs have no
            // body, and the write below skips them for the same reason.
            archive_entry_set_size(entry, member.content.size());
        }
        archive_write_header(a, entry);
        if (member.type == AE_IFREG && !member.content.isEmpty())
            archive_write_data(a, member.content.constData(), size_t(member.content.size()));
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive, for zip and 7-Zip including the directory of entries,
    // so its result decides success. It has to be read before the handle is freed.
    const bool ok = archive_write_close(a) == ARCHIVE_OK;
    archive_write_free(a);
    return ok;
}

} // namespace

// QTest::addColumn and QFETCH need the type known to Qt's metatype system. The macro must stand at
// global scope, so the unnamed namespace is closed before it and opened again after.
Q_DECLARE_METATYPE(QList<Member>)

namespace {

// Waits up to five minutes while running the event loop, so work posted to this thread can go on
// meanwhile. A timeout returns a marker that matches no expected list, which makes the caller's
// comparison fail with a readable reason. A future that finished without a result gives an empty
// list, because result() may not be called on it.
QStringList await(QFuture<QStringList> future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 300'000))
        return {QStringLiteral("<timed out>")};
    return future.resultCount() == 0 ? QStringList() : future.result();
}

// Hidden and System entries are listed too, so a leftover dot folder or a dangling link shows up
// in the comparison. The sort goes by character code, not by locale: "Kit.dmg" comes before
// "readme.txt".
QStringList namesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

// Qt Test calls initTestCase first and then the slots in the order declared; a slot ending in
// _data supplies the rows for the slot of the same name. Each test works in its own QTemporaryDir
// with its own FileOps, so undo stacks, errors and files don't carry over from one to the next.
class TestArchives : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode points QStandardPaths at separate locations, so the tests don't touch the real
    // settings and data of the user running them.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void hostileArchivesAreRefused_data();
    void hostileArchivesAreRefused();
    void placement_data();
    void placement();
    void hostileNamesRoundTrip();
    void compressNamesAndUndo();
    void activityEntries_data();
    void activityEntries();
    void clashingNamesAreGathered();
    void singleFilesDecompressStreamed();
    void diskImageCopiesItsTopLevel();
    void twoArchivesOneFails();
    void compressedPayloadThatIsNoTar_data();
    void compressedPayloadThatIsNoTar();
    void emptyArchivesSaySo_data();
    void emptyArchivesSaySo();
    void extractedModesFollowTheUmask();
};

// Each row names the format, the entries and how the reason in the error begins. The first four
// cases run for zip, tar and 7-Zip alike; the device, FIFO and sparse rows use tar only.
void TestArchives::hostileArchivesAreRefused_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QList<Member>>("members");
    QTest::addColumn<QString>("message");
    const QByteArray outside = "outside";
    for (const char *format : {"zip", "pax", "7zip"}) {
        const QString f = QString::fromLatin1(format);
        // The harmless entry comes first, so the test also shows that fine.txt isn't placed when a
        // later entry is refused.
        QTest::addRow("zip-slip (%s)", format) << f << QList<Member>{{"fine.txt", "ok"}, {"../escape.txt", "bad"}}
                                                << "it holds an entry that points outside its folder";
        QTest::addRow("absolute path (%s)", format)
            << f << QList<Member>{{"/tmp/velto-absolute-escape.txt", "bad"}} << "it holds an entry that points outside its folder";
        // The first entry is a link to /tmp, the second a file below that link. If the link were
        // followed, the file would land at /tmp/through.txt, which the test looks for.
        QTest::addRow("link then file through it (%s)", format)
            << f << QList<Member>{{"link", {}, AE_IFLNK, 0777, "/tmp"}, {"link/through.txt", "bad"}}
            << "it holds an entry that would be written through a link";
        // 04755 is the ordinary 0755 plus the set-user-ID bit 04000.
        QTest::addRow("set-user-ID (%s)", format)
            << f << QList<Member>{{"tool", "#!/bin/sh\n", AE_IFREG, 04755}} << "it holds a program that would run with other rights";
    }
    QTest::newRow("device node (tar)") << "pax" << QList<Member>{{"null", {}, AE_IFCHR, 0666}}
                                       << "it holds a device, FIFO or socket";
    QTest::newRow("FIFO (tar)") << "pax" << QList<Member>{{"pipe", {}, AE_IFIFO, 0666}} << "it holds a device, FIFO or socket";
    QTest::newRow("10 GB sparse bomb (tar)")
        << "pax" << QList<Member>{{"bomb.img", "x", AE_IFREG, 0644, {}, qint64(10) << 30}}
        << "it expands far beyond its own size (it may be an archive bomb)";
}

// Extracts one hostile archive and checks three things: the reason given, that no file appeared at
// the places an escape would reach, and that there is nothing to undo.
void TestArchives::hostileArchivesAreRefused()
{
    QFETCH(QString, format);
    QFETCH(QList<Member>, members);
    QFETCH(QString, message);
    QTemporaryDir root;
    // The archive sits one level below the temporary root, so "../escape.txt" would land in the
    // root, where the listing further down would show it.
    const QString folder = root.filePath("in");
    QDir().mkpath(folder);
    const QString extension = format == QLatin1String("zip") ? "zip" : format == QLatin1String("7zip") ? "7z" : "tar";
    const QString archive = folder + QStringLiteral("/hostile.") + extension;
    QVERIFY(writeArchive(archive, format.toLatin1().constData(), members));
    FileOps ops;
    const QStringList made = await(ArchiveActions::extract(ops, {archive}));
    QCOMPARE(made, QStringList());
    // Only the start is compared, so the message may go on after the reason. For zip it must begin
    // "Couldn't extract hostile.zip: it holds an entry that points outside its folder".
    QVERIFY2(ops.lastError().startsWith(QStringLiteral("Couldn't extract hostile.") + extension + QStringLiteral(": ") + message),
             qPrintable(ops.lastError()));
    // Nothing beside the archive, nothing above its folder, nothing at the absolute path.
    QCOMPARE(namesIn(folder), QStringList{"hostile." + extension});
    QCOMPARE(namesIn(root.path()), QStringList{"in"});
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/velto-absolute-escape.txt")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/through.txt")));
    // A refused archive placed nothing, so it must not leave an undo step.
    QCOMPARE(ops.undoStack().size(), 0);
}

// The "taken" names exist before extraction, "placed" is the one item that must appear beside the
// archive, and "inside" is what that item must hold.
void TestArchives::placement_data()
{
    QTest::addColumn<QList<Member>>("members");
    QTest::addColumn<QString>("archiveName");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("placed");
    QTest::addColumn<QStringList>("inside");
    // __MACOSX doesn't count, so Album is the only top entry and is placed as it is. Wrapped in a
    // folder named after the archive, the result would also be called Album but would hold "Album"
    // instead of "01.txt".
    QTest::newRow("one top folder beside __MACOSX")
        << QList<Member>{{"Album/", {}, AE_IFDIR, 0755}, {"Album/01.txt", "track"}, {"__MACOSX/._Album", "junk"}}
        << "Album.zip" << QStringList{} << "Album" << QStringList{"01.txt"};
    QTest::newRow("one top folder, name taken")
        << QList<Member>{{"Album/01.txt", "track"}} << "Album.zip" << QStringList{"Album"} << "Album 2" << QStringList{"01.txt"};
    // Two top entries need a folder of their own. Its name drops both suffixes whatever their
    // case: "loose.TAR.GZ" gives "loose". The files one.txt and two.txt already beside the archive
    // don't clash, because the new ones go inside the folder.
    QTest::newRow("loose files into a folder named without .tar.gz")
        << QList<Member>{{"one.txt", "a"}, {"two.txt", "b"}} << "loose.TAR.GZ" << QStringList{"one.txt", "two.txt"} << "loose"
        << QStringList{"one.txt", "two.txt"};
    // .gitignore and src make two top entries, so a "project" folder is needed. If hidden files
    // were passed over, src would count as a single top folder and be placed alone.
    QTest::newRow("hidden file counts as an entry")
        << QList<Member>{{".gitignore", "x"}, {"src/main.c", "int"}} << "project.zip" << QStringList{} << "project"
        << QStringList{".gitignore", "src"};
}

void TestArchives::placement()
{
    QFETCH(QList<Member>, members);
    QFETCH(QString, archiveName);
    QFETCH(QStringList, taken);
    QFETCH(QString, placed);
    QFETCH(QStringList, inside);
    QTemporaryDir dir;
    // Lower-cased first, because one row uses the name "loose.TAR.GZ".
    const bool tar = archiveName.toLower().endsWith(QLatin1String(".tar.gz"));
    QVERIFY(writeArchive(dir.filePath(archiveName), tar ? "pax" : "zip", members, tar));
    // A taken name with a dot becomes a file; one without becomes a folder with a file in it, so
    // "Album" is made through "Album/keep".
    for (const QString &name : taken)
        writeFile(dir.filePath(name + (name.contains(u'.') ? "" : "/keep")), "there before");
    FileOps ops;
    const QStringList made = await(ArchiveActions::extract(ops, {dir.filePath(archiveName)}));
    QVERIFY2(ops.lastError().isEmpty(), qPrintable(ops.lastError()));
    QCOMPARE(made, QStringList{dir.filePath(placed)});
    QCOMPARE(namesIn(made.first()), inside);
    // The staging folder has to be gone once the items are placed.
    QVERIFY(namesIn(dir.path()).filter(QStringLiteral(".velto-extract")).isEmpty());
    QCOMPARE(ops.undoTitle(), QStringLiteral("Undo Extract"));
    ops.undo();
    // Undo runs on after undo() returns. It is over only when nothing is being undone and both the
    // stack and the queue are empty; checking the disk sooner could still find the files.
    QVERIFY(QTest::qWaitFor([&] { return !ops.isUndoing() && ops.undoStack().isEmpty() && ops.undoQueue().isEmpty(); }, 30'000));
    QVERIFY(!QFileInfo::exists(made.first()));
    // Undo may remove only what the extraction made, so the items that were there before must
    // remain.
    for (const QString &name : taken)
        QVERIFY(QFileInfo::exists(dir.filePath(name)));
}

// Sends awkward names through zip and through tar and back. Each file holds its own name as
// content, so two files swapped or merged under a wrong name would be noticed as well as a missing
// one.
void TestArchives::hostileNamesRoundTrip()
{
    QTemporaryDir dir;
    // In turn: a name that looks like an option, a space, a newline, a shell wildcard, quotes and
    // shell syntax, and a byte 0xE9 that isn't valid UTF-8 where it stands. The last one has to
    // pass through FileNames to become a QString.
    const QStringList names{QStringLiteral("-rf"), QStringLiteral("a b"), QStringLiteral("new\nline"), QStringLiteral("*"),
                            QStringLiteral("q'\"`$(x)"), FileNames::fromKernel("caf\xe9")};
    const QString source = dir.filePath("names");
    QDir().mkpath(source);
    for (const QString &name : names)
        QVERIFY(writeExact(source + u'/' + name, name.toUtf8()));
    FileOps ops;
    // Through zip: Compress, then Extract.
    const QStringList zipped = await(ArchiveActions::compress(ops, {source}));
    QCOMPARE(zipped, QStringList{dir.filePath("names.zip")});
    // The folder must be gone before extracting, or its name would be taken and the result
    // couldn't be the same path again.
    QVERIFY(!FileSystem::removeTree(source).failed()); // QDir can't name the non-UTF-8 file
    const QStringList back = await(ArchiveActions::extract(ops, zipped));
    QVERIFY2(ops.lastError().isEmpty(), qPrintable(ops.lastError()));
    QCOMPARE(back, QStringList{source});
    for (const QString &name : names)
        QCOMPARE(readExact(source + u'/' + name), name.toUtf8());
    // Through tar, made by bsdtar.
    QProcess tar;
    // Run from the parent folder, bsdtar stores relative entries below "names/", which makes one
    // top folder.
    tar.setWorkingDirectory(dir.path());
    tar.start(QStringLiteral("bsdtar"), {"-cf", "names.tar", "names"});
    QVERIFY(tar.waitForFinished(60'000) && tar.exitCode() == 0);
    QVERIFY(!FileSystem::removeTree(source).failed()); // QDir can't name the non-UTF-8 file
    QCOMPARE(await(ArchiveActions::extract(ops, {dir.filePath("names.tar")})), QStringList{source});
    for (const QString &name : names)
        QCOMPARE(readExact(source + u'/' + name), name.toUtf8());
}

void TestArchives::compressNamesAndUndo()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a.txt"), "a");
    writeFile(dir.filePath("b.txt"), "b");
    writeFile(dir.filePath("sub/c.txt"), "c");
    // Occupies the default name for several items, so the new archive must move on to "Archive
    // 2.zip".
    writeFile(dir.filePath("Archive.zip"), "taken");
    FileOps ops;
    // The nested item goes with its folder; three items make "Archive 2.zip".
    const QStringList made = await(ArchiveActions::compress(
        ops, {dir.filePath("a.txt"), dir.filePath("b.txt"), dir.filePath("sub"), dir.filePath("sub/c.txt")}));
    QVERIFY2(ops.lastError().isEmpty(), qPrintable(ops.lastError()));
    QCOMPARE(made, QStringList{dir.filePath("Archive 2.zip")});
    QProcess list;
    // -Z1 prints only the entry names, one per line, which makes the output easy to split. An
    // independent tool reads the archive here, not the code under test.
    list.start(QStringLiteral("unzip"), {"-Z1", made.first()});
    QVERIFY(list.waitForFinished(30'000));
    QStringList entries = QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // The order of entries in the archive isn't part of the check.
    entries.sort();
    QCOMPARE(entries, (QStringList{"a.txt", "b.txt", "sub/", "sub/c.txt"}));
    QCOMPARE(ops.undoTitle(), QStringLiteral("Undo Compress"));
    ops.undo();
    QVERIFY(QTest::qWaitFor([&] { return !ops.isUndoing() && ops.undoStack().isEmpty() && ops.undoQueue().isEmpty(); }, 30'000));
    QVERIFY(!QFileInfo::exists(made.first()));
    // The archive that held the name beforehand must survive both the action and its undo.
    QCOMPARE(readExact(dir.filePath("Archive.zip")), QByteArray("taken"));
    QVERIFY(namesIn(dir.path()).filter(QStringLiteral(".velto-")).isEmpty());
}

// The "change" entry each action writes: Compress says what went into which archive on
// its line below the title; Extract has no such line.
void TestArchives::activityEntries_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("files"); // made first; a trailing "/" makes a folder
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("detail");
    const QString arrow = QStringLiteral(" \u2192 ");
    QTest::newRow("one folder") << "compress" << QStringList{"Photos/a.jpg"} << QStringList{"Photos"} << "Photos.zip"
                                << "Photos" + arrow + "Photos.zip";
    QTest::newRow("one file") << "compress" << QStringList{"notes.txt"} << QStringList{"notes.txt"} << "notes.txt.zip"
                              << "notes.txt" + arrow + "notes.txt.zip";
    // The detail line has to show the name really used, "Photos 2.zip", not the one first wanted.
    QTest::newRow("archive name taken") << "compress" << QStringList{"Photos/a.jpg", "Photos.zip"} << QStringList{"Photos"}
                                        << "Photos 2.zip" << "Photos" + arrow + "Photos 2.zip";
    QTest::newRow("three files") << "compress" << QStringList{"a.txt", "b.txt", "c.txt"}
                                 << QStringList{"a.txt", "b.txt", "c.txt"} << "Archive.zip" << "3 items" + arrow + "Archive.zip";
    QTest::newRow("an item inside a chosen folder counts once")
        << "compress" << QStringList{"Photos/a.jpg"} << QStringList{"Photos", "Photos/a.jpg"} << "Photos.zip"
        << "Photos" + arrow + "Photos.zip";
    // The archive goes into the folder of the first item, yet the detail gives only its name
    // without "one/".
    QTest::newRow("clashing names from two folders")
        << "compress" << QStringList{"one/notes.txt", "two/notes.txt"} << QStringList{"one/notes.txt", "two/notes.txt"}
        << "one/Archive.zip" << "2 items" + arrow + "Archive.zip";
    // The file on disk keeps its real newline. Only the detail line replaces it with the visible
    // symbol U+240A, so that the entry stays on one line.
    QTest::newRow("a newline in the name stays on one line")
        << "compress" << QStringList{"two\nlines.txt"} << QStringList{"two\nlines.txt"} << "two\nlines.txt.zip"
        << QStringLiteral("two\u240Alines.txt") + arrow + QStringLiteral("two\u240Alines.txt.zip");
    QTest::newRow("extract") << "extract" << QStringList{"inner.txt"} << QStringList{"inner.zip"} << "inner.txt" << QString();
}

void TestArchives::activityEntries()
{
    QFETCH(QString, action);
    QFETCH(QStringList, files);
    QFETCH(QStringList, chosen);
    QFETCH(QString, made);
    QFETCH(QString, detail);
    QTemporaryDir dir;
    for (const QString &file : std::as_const(files)) {
        if (file.endsWith(u'/'))
            QVERIFY(QDir().mkpath(dir.filePath(file)));
        else
            writeFile(dir.filePath(file), file.toUtf8());
    }
    struct Logged
    {
        QString kind, title, detail;
        QStringList paths;
        bool undoable;
    };
    // Declared before ops, so it is destroyed after it: the callback holds a reference to this
    // list and must not outlive it.
    QList<Logged> log;
    FileOps ops([&log](const QString &kind, const QString &title, const QString &detail, const QStringList &paths,
                       bool undoable) { log.append({kind, title, detail, paths, undoable}); });
    QStringList items;
    for (const QString &name : std::as_const(chosen))
        items.append(dir.filePath(name));
    QString title;
    if (action == QLatin1String("extract")) {
        // The archive holds the files; they go, so that only the archive's content comes back.
        QList<Member> members;
        // Each file's name serves as entry name and content alike. Removing the original frees the
        // name, so "inner.txt" can be placed without a number.
        for (const QString &file : std::as_const(files)) {
            Member member;
            member.path = file.toUtf8();
            member.content = file.toUtf8();
            members.append(member);
            QVERIFY(QFile::remove(dir.filePath(file)));
        }
        QVERIFY(writeArchive(items.first(), "zip", members));
        QCOMPARE(await(ArchiveActions::extract(ops, items)), QStringList{dir.filePath(made)});
        title = QStringLiteral("Extract");
    } else {
        QCOMPARE(await(ArchiveActions::compress(ops, items)), QStringList{dir.filePath(made)});
        title = QStringLiteral("Compress");
    }
    QVERIFY2(ops.lastError().isEmpty(), qPrintable(ops.lastError()));
    // One action writes one entry, however many items were chosen.
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.first().kind, QStringLiteral("change"));
    QCOMPARE(log.first().title, title);
    QCOMPARE(log.first().detail, detail);
    QCOMPARE(log.first().paths, QStringList{dir.filePath(made)});
    QVERIFY(log.first().undoable);
}

// Two files with the same name can't both sit at the top of an archive. The first keeps its name
// and the second gets a number before its extension, "notes 2.txt". Extracting then finds two top
// entries and makes the folder "Archive".
void TestArchives::clashingNamesAreGathered()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("one/notes.txt"), "first");
    writeFile(dir.filePath("two/notes.txt"), "second");
    FileOps ops;
    const QStringList made = await(ArchiveActions::compress(ops, {dir.filePath("one/notes.txt"), dir.filePath("two/notes.txt")}));
    QCOMPARE(made, QStringList{dir.filePath("one/Archive.zip")});
    QCOMPARE(await(ArchiveActions::extract(ops, made)), QStringList{dir.filePath("one/Archive")});
    QCOMPARE(readExact(dir.filePath("one/Archive/notes.txt")), QByteArray("first"));
    QCOMPARE(readExact(dir.filePath("one/Archive/notes 2.txt")), QByteArray("second"));
}

void TestArchives::singleFilesDecompressStreamed()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("body"), "compressed body");
    // With -c the tools write to standard output, which goes into data.csv.gz, data.csv.bz2 and
    // data.csv.xz. The input is called "body", so the expected names can only come from the
    // compressed files' own names.
    for (const auto &[tool, extension] : {std::pair{"gzip", "gz"}, std::pair{"bzip2", "bz2"}, std::pair{"xz", "xz"}}) {
        QProcess p;
        p.setStandardOutputFile(dir.filePath(QStringLiteral("data.csv.") + extension));
        p.start(QString::fromLatin1(tool), {"-c", dir.filePath("body")});
        QVERIFY(p.waitForFinished(30'000) && p.exitCode() == 0);
    }
    // The content is still gzip while the name ends in an upper-case .Z, so neither the case of
    // the suffix nor the format it suggests may get in the way.
    QVERIFY(QFile::rename(dir.filePath("data.csv.gz"), dir.filePath("LOG.Z")));
    // The first 20 bytes keep the start of the bzip2 stream and lose the rest, so decompression
    // begins and then runs out of input.
    writeFile(dir.filePath("truncated.bz2"), readExact(dir.filePath("data.csv.bz2")).left(20));
    FileOps ops;
    const QStringList made = await(ArchiveActions::extract(
        ops, {dir.filePath("LOG.Z"), dir.filePath("data.csv.bz2"), dir.filePath("data.csv.xz"), dir.filePath("truncated.bz2")}));
    // Results come in the order of the input. The .bz2 and .xz files both want "data.csv", so the
    // later one becomes "data 2.csv".
    QCOMPARE(made, pathsIn(dir, {"LOG", "data.csv", "data 2.csv"}));
    for (const QString &path : made)
        QCOMPARE(readExact(path), QByteArray("compressed body"));
    QVERIFY2(ops.lastError().startsWith(QStringLiteral("Couldn't extract truncated.bz2: ")), qPrintable(ops.lastError()));
    // The three outputs share one undo entry with a step for each; the truncated file adds none.
    QCOMPARE(ops.undoStack().first().steps.size(), 3);
}

void TestArchives::diskImageCopiesItsTopLevel()
{
    // The test needs 7-Zip, so without it the test is skipped, not failed.
    if (ConvertTools::sevenZipPath().isEmpty() && findTool(QStringLiteral("7zz")).isEmpty())
        QSKIP("7-Zip is not installed");
    QTemporaryDir dir;
    writeFile(dir.filePath("disk/readme.txt"), "on the disk");
    writeFile(dir.filePath("disk/.DS_Store"), "junk");
    // The link to /Applications and the .DS_Store file are on the image but must not be copied
    // out; readme.txt is the only expected result.
    QVERIFY(QFile::link(QStringLiteral("/Applications"), dir.filePath("disk/Applications")));
    const std::optional<QString> made = makeDiskImage(dir.filePath("disk"), QStringLiteral("Kit"), dir.filePath("Kit.dmg"));
    // The optional carries the error text, so an empty one means the image was made.
    QVERIFY2(!made, qPrintable(made.value_or(QString())));
    // With the source folder gone, the last listing can show only the image and what came out of
    // it.
    QVERIFY(QDir(dir.filePath("disk")).removeRecursively());
    FileOps ops;
    QCOMPARE(await(ArchiveActions::extract(ops, {dir.filePath("Kit.dmg")})), pathsIn(dir, {"readme.txt"}));
    QCOMPARE(readExact(dir.filePath("readme.txt")), QByteArray("on the disk"));
    QCOMPARE(namesIn(dir.path()), (QStringList{"Kit.dmg", "readme.txt"}));
}

void TestArchives::twoArchivesOneFails()
{
    QTemporaryDir dir;
    QVERIFY(writeArchive(dir.filePath("good.zip"), "zip", {{"a.txt", "a"}}));
    writeFile(dir.filePath("bad.zip"), "this is no archive at all");
    FileOps ops;
    const QStringList made = await(ArchiveActions::extract(ops, {dir.filePath("good.zip"), dir.filePath("bad.zip")}));
    QCOMPARE(made, pathsIn(dir, {"a.txt"}));
    QVERIFY2(ops.lastError().startsWith(QStringLiteral("Couldn't extract bad.zip: ")), qPrintable(ops.lastError()));
    QCOMPARE(ops.undoStack().size(), 1);
    QCOMPARE(ops.generation(), 1);
}

// A disk or partition image often starts with a zero block, which the tar reader takes for
// the end of an empty tar: compressed on its own, it is still that one file.
void TestArchives::compressedPayloadThatIsNoTar_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QByteArray>("payload");
    // 512 bytes is one tar block. The text after it must survive, so stopping at the zero block
    // would lose data.
    const QByteArray zeroBlockThenData = QByteArray(512, '\0') + QByteArray("partition data after the first block");
    const QByteArray mebibyteOfZeros(1 << 20, '\0');
    for (const char *tool : {"gzip", "xz"}) {
        QTest::addRow("512 zero bytes, then data (%s)", tool) << QString::fromLatin1(tool) << zeroBlockThenData;
        QTest::addRow("1 MiB of zeros (%s)", tool) << QString::fromLatin1(tool) << mebibyteOfZeros;
    }
}

void TestArchives::compressedPayloadThatIsNoTar()
{
    QFETCH(QString, tool);
    QFETCH(QByteArray, payload);
    QTemporaryDir dir;
    QVERIFY(writeExact(dir.filePath("disk.img"), payload));
    const QString compressed = dir.filePath("disk.img") + (tool == QLatin1String("xz") ? ".xz" : ".gz");
    QProcess p;
    p.setStandardOutputFile(compressed);
    p.start(tool, {"-c", dir.filePath("disk.img")});
    QVERIFY(p.waitForFinished(30'000) && p.exitCode() == 0);
    // Frees the name, so the output can be "disk.img" again without a number.
    QVERIFY(QFile::remove(dir.filePath("disk.img")));
    FileOps ops;
    const QStringList made = await(ArchiveActions::extract(ops, {compressed}));
    QVERIFY2(ops.lastError().isEmpty(), qPrintable(ops.lastError()));
    QCOMPARE(made, QStringList{dir.filePath("disk.img")});
    // A folder called disk.img would pass the path comparison above, so the kind is checked as
    // well.
    QVERIFY(QFileInfo(made.first()).isFile());
    QVERIFY(readExact(made.first()) == payload);
}

// An archive with nothing in it says so; no empty folder is placed and called done.
void TestArchives::emptyArchivesSaySo_data()
{
    QTest::addColumn<QString>("archiveName");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QList<Member>>("members");
    QTest::newRow("empty tar.gz") << "empty.tar.gz" << "pax" << QList<Member>{};
    QTest::newRow("empty tar") << "empty.tar" << "pax" << QList<Member>{};
    QTest::newRow("empty zip") << "empty.zip" << "zip" << QList<Member>{};
    // Both entries are ignored as housekeeping, so an archive that does hold data still counts as
    // empty.
    QTest::newRow("zip of Mac housekeeping only") << "junk.zip" << "zip" << QList<Member>{{"__MACOSX/._a", "junk"}, {".DS_Store", "x"}};
}

void TestArchives::emptyArchivesSaySo()
{
    QFETCH(QString, archiveName);
    QFETCH(QString, format);
    QFETCH(QList<Member>, members);
    QTemporaryDir dir;
    QVERIFY(writeArchive(dir.filePath(archiveName), format.toLatin1().constData(), members,
                         archiveName.endsWith(QLatin1String(".gz"))));
    FileOps ops;
    const QStringList made = await(ArchiveActions::extract(ops, {dir.filePath(archiveName)}));
    QCOMPARE(made, QStringList());
    // Compared in full, unlike the prefix checks elsewhere, because this reason is a fixed
    // sentence.
    QCOMPARE(ops.lastError(), QStringLiteral("Couldn't extract ") + archiveName + QStringLiteral(": the archive is empty"));
    QCOMPARE(namesIn(dir.path()), QStringList{archiveName});
    QCOMPARE(ops.undoStack().size(), 0);
}

// Unpacked items keep no write permission the umask takes away: a 0666 file or a 0777
// folder from an archive would let any user of the computer change them.
void TestArchives::extractedModesFollowTheUmask()
{
    QTemporaryDir dir;
    QVERIFY(writeArchive(dir.filePath("modes.tar"), "pax",
                         {{"shared/", {}, AE_IFDIR, 0777}, {"shared/open.txt", "o", AE_IFREG, 0666},
                          {"shared/run.sh", "#!/bin/sh\n", AE_IFREG, 0777}, {"private.txt", "p", AE_IFREG, 0600}}));
    // Sets a known mask, so the result doesn't depend on the shell that runs the test. 022 takes
    // write permission from group and others: 0777 becomes 0755, 0666 becomes 0644, and 0600 stays
    // as it is.
    const mode_t previous = ::umask(022);
    // The mask belongs to the whole process and a failing QVERIFY or QCOMPARE returns early, so a
    // destructor puts the old one back on every way out.
    struct RestoreMask
    {
        mode_t mask;
        ~RestoreMask() { ::umask(mask); }
    } restore{previous};
    const QString out = dir.filePath("out");
    QVERIFY(QDir().mkpath(out));
    // Calls the worker directly, without FileOps or a future; it returns once the work is done,
    // with an error or with nothing.
    const std::optional<FileOpError> failed = ArchiveActions::extractWorker(dir.filePath("modes.tar"), out, nullptr);
    QVERIFY2(!failed, qPrintable(failed ? failed->message : QString()));
    // lstat doesn't follow links, so the mode is that of the item itself. 07777 cuts off the file
    // type but keeps the set-ID and sticky bits, and a missing item gives -1, which equals no
    // expected mode.
    auto mode = [&](const char *name) {
        struct stat info;
        return ::lstat(FileNames::toKernel(out + u'/' + QLatin1String(name)).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };
    QCOMPARE(mode("shared"), 0755);
    QCOMPARE(mode("shared/open.txt"), 0644);
    QCOMPARE(mode("shared/run.sh"), 0755);
    QCOMPARE(mode("private.txt"), 0600);
}

QTEST_GUILESS_MAIN(TestArchives)
#include "tst_archives.moc"
