// Every external program Velto hands a path to gets that path's exact bytes. Each row makes
// an item whose name is not UTF-8 ("café" in Latin-1) beside its look-alike twin (the same
// name with U+FFFD, which a lossy conversion would produce) and checks that the tool's
// output comes from the first alone.
#include "ConvertFixtures.h"
#include "TestSupport.h"

#include "convert/ArchiveActions.h"
#include "convert/ConvertTools.h"
#include "convert/Converter.h"
#include "fileops/FileOps.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/ProcessRunner.h"
#include "platform/Terminals.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>
#include <dirent.h>

namespace {

// The entries of an archive by their stored bytes, with their contents.
QList<std::pair<QByteArray, QByteArray>> storedEntries(const QString &path)
{
    // Names and contents stay QByteArray from end to end, so a test compares what the archive
    // really holds and no text decoding can hide a wrong byte.
    QList<std::pair<QByteArray, QByteArray>> entries;
    struct archive *a = archive_read_new();
    archive_read_support_format_all(a);
    archive_read_support_filter_all(a);
    // When the archive cannot be opened the list stays empty, and the caller's check on the number
    // of entries fails.
    if (archive_read_open_filename(a, FileNames::toKernel(path).constData(), 1 << 16) == ARCHIVE_OK) {
        struct archive_entry *entry = nullptr;
        while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
            QByteArray content;
            char buffer[4096];
            la_ssize_t n;
            // Zero marks the end of the entry and a negative value an error, and both end the
            // loop. A longer content arrives in pieces of up to 4096 bytes.
            while ((n = archive_read_data(a, buffer, sizeof buffer)) > 0)
                content.append(buffer, n);
            // Both values are copied here because libarchive reuses the entry for the next header.
            entries.append({QByteArray(archive_entry_pathname(entry)), content});
        }
    }
    // This also closes the archive, and it is needed after a failed open too, as the reader was
    // already allocated.
    archive_read_free(a);
    return entries;
}

// The names in a folder by their bytes (QDir drops names that are not UTF-8).
QList<QByteArray> namesIn(const QString &folder)
{
    QList<QByteArray> names;
    // A folder that cannot be opened gives an empty list, which fails a comparison with expected
    // names.
    if (DIR *d = ::opendir(FileNames::toKernel(folder).constData())) {
        while (const dirent *entry = ::readdir(d)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.append(name);
        }
        ::closedir(d);
    }
    // readdir gives names in no fixed order, so they are sorted by byte to compare with a literal
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// A temporary folder emptied by exact names at the end (QTemporaryDir cannot name them).
struct Scratch : QTemporaryDir
{
    // A derived destructor runs before its base's, so the tree is removed before QTemporaryDir
    // does its own cleanup. The base destructor is not virtual: hold the folder as a Scratch, not
    // through a pointer to the base.
    ~Scratch() { FileSystem::removeTree(path()); }
};

// Waits with the event loop running, so work that reports back to the main thread can finish. The
// limit is five minutes, and a timeout returns a marker that no expected list contains, so it
// shows up in the failed comparison.
QStringList awaitPaths(QFuture<QStringList> future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 300'000))
        return {QStringLiteral("<timed out>")};
    // A future can finish without a result, and result() must not be called then. That case reads
    // the same as an empty list of paths.
    return future.resultCount() == 0 ? QStringList() : future.result();
}

} // namespace

// The table-driven test runs one external tool for each row and looks at what came out; the other
// test covers an archive of several items. A tool that is not installed skips its rows and does
// not fail them.
class TestToolNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode moves the standard paths to separate locations, so a run leaves the user's own
    // settings and data alone.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void toolGetsTheItemNotItsTwin_data();
    void toolGetsTheItemNotItsTwin();
    void compressTakesEveryItemOrFails();
};

// The two rows for a tool catch different mistakes. Alone, a lossily converted path names nothing
// and the tool fails. Beside the twin, that path names a real item, the tool succeeds, and the
// content alone tells which one it read.
void TestToolNames::toolGetsTheItemNotItsTwin_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<bool>("withTwin");
    // These strings are compared one by one in the test below, so a new tool needs a branch there
    // as well or its rows end in QFAIL.
    for (const char *tool : {"zip", "7-Zip", "ffmpeg", "LibreOffice", "qpdf", "terminal"}) {
        QTest::addRow("%s, alone", tool) << QString::fromLatin1(tool) << false;
        QTest::addRow("%s, beside its twin", tool) << QString::fromLatin1(tool) << true;
    }
}

// Builds the odd item and, if asked, its twin with different contents, passes the odd path through
// Velto's own code, then reads the result for the odd item's mark: a text, a member name, a
// duration or a page count.
void TestToolNames::toolGetsTheItemNotItsTwin()
{
    QFETCH(QString, tool);
    QFETCH(bool, withTwin);
    Scratch dir;
    QVERIFY(dir.isValid());
    // The byte E9 with nothing after it is not valid UTF-8, so the QString has to come from
    // fromKernel, whose form toKernel turns back into that byte.
    const QString odd = dir.path() + FileNames::fromKernel("/caf\xe9");
    const QString twin = dir.path() + QStringLiteral("/caf\uFFFD");
    // Checks the fixture itself: U+FFFD must become its UTF-8 bytes EF BF BD on disk, and the two
    // strings must differ, or a pass would prove nothing.
    QVERIFY(odd != twin && FileNames::toKernel(twin).endsWith("caf\xef\xbf\xbd"));
    // Makes the item of that name (plus `suffix`) from a plain-named file `make` wrote.
    auto both = [&](const QString &suffix, const std::function<bool(const QString &, bool)> &make) {
        // The helper that makes the file sees this plain name alone, so its own handling of odd
        // names cannot affect the test.
        const QString plain = dir.filePath(QStringLiteral("plain") + suffix);
        for (bool isOdd : {true, false}) {
            if (!isOdd && !withTwin)
                continue;
            if (!make(plain, isOdd))
                return false;
            // The rename uses kernel bytes and frees the plain name for the second round:
            // plain.txt becomes caf\xe9.txt, then a new plain.txt becomes the twin.
            if (::rename(FileNames::toKernel(plain).constData(), FileNames::toKernel((isOdd ? odd : twin) + suffix).constData()) != 0)
                return false;
        }
        return true;
    };
    const QString out = dir.filePath(QStringLiteral("out"));

    if (tool == QLatin1String("zip")) {
        if (findTool(QStringLiteral("zip")).isEmpty())
            QSKIP("zip is not installed");
        QVERIFY(both(".txt", [](const QString &path, bool isOdd) { return writeExact(path, isOdd ? "odd" : "twin"); }));
        FileOps ops;
        // The result arrives through a future, while a failure is left in ops.lastError(), so both
        // are checked.
        const QStringList made = awaitPaths(ArchiveActions::compress(ops, {odd + QStringLiteral(".txt")}));
        QVERIFY2(ops.lastError().isEmpty(), qPrintable(ops.lastError()));
        // A single item gives its full name to the archive, extension included, and the odd byte
        // has to survive in that name too.
        QCOMPARE(made, QStringList{odd + QStringLiteral(".txt.zip")});
        const QList<std::pair<QByteArray, QByteArray>> entries = storedEntries(made.first());
        QCOMPARE(entries.size(), 1);
        // The stored name is compared as raw bytes, with no folder in front of it. The content
        // then rules out the twin.
        QCOMPARE(entries.first().first, QByteArray("caf\xe9.txt"));
        QCOMPARE(entries.first().second, QByteArray("odd"));
    } else if (tool == QLatin1String("7-Zip")) {
        // The path Velto itself uses comes first and 7zz is the fallback. This program packs the
        // two test archives.
        const QString sevenZip = ConvertTools::sevenZipPath().isEmpty() ? findTool(QStringLiteral("7zz"))
                                                                       : ConvertTools::sevenZipPath();
        if (sevenZip.isEmpty())
            QSKIP("7-Zip is not installed");
        QVERIFY(both(".7z", [&](const QString &path, bool isOdd) {
            // The member's name records which archive was opened. It is deleted once packed, so a
            // later from-odd.txt can come from extraction alone.
            const QString member = dir.filePath(isOdd ? "from-odd.txt" : "from-twin.txt");
            return writeExact(member, "x") && ConvertFixtures::run(sevenZip, {"a", "-bd", path, "--", member})
                && ::unlink(FileNames::toKernel(member).constData()) == 0;
        }));
        // The target folder exists and is empty before the extraction, so the listing below shows
        // exactly what the archive put there.
        QCOMPARE(::mkdir(FileNames::toKernel(out).constData(), 0700), 0);
        const std::optional<FileOpError> failed = ArchiveActions::extractDiskImage(odd + QStringLiteral(".7z"), out, nullptr);
        QVERIFY2(!failed, qPrintable(failed ? failed->message : QString()));
        QCOMPARE(namesIn(out), QList<QByteArray>{"from-odd.txt"});
    } else if (tool == QLatin1String("ffmpeg")) {
        if (ConvertTools::mediaToolPath().isEmpty())
            QSKIP("ffmpeg is not installed");
        // One second of sound, its twin three.
        QVERIFY(both(".wav", [](const QString &path, bool isOdd) { return writeExact(path, ConvertFixtures::wav(isOdd ? 1 : 3)); }));
        const QString output = out + QStringLiteral(".flac");
        const std::optional<FileOpError> failed
            = Converter::convertAudio(odd + QStringLiteral(".wav"), output, ConvertTarget::flac, false, nullptr);
        QVERIFY2(!failed, qPrintable(failed ? failed->message : QString()));
        // The tolerance allows for small differences in the probed length, yet the twin's three
        // seconds would be off by 2.0 and fail.
        QVERIFY(qAbs(ConvertFixtures::probe(output).duration - 1.0) < 0.2);
    } else if (tool == QLatin1String("LibreOffice")) {
        if (ConvertTools::officePath().isEmpty())
            QSKIP("LibreOffice is not installed");
        // Neither word contains the other, so the two searches in the HTML below cannot be
        // confused.
        QVERIFY(both(".txt", [](const QString &path, bool isOdd) { return writeExact(path, isOdd ? "oddwords" : "twinwords"); }));
        const QString output = out + QStringLiteral(".html");
        const std::optional<FileOpError> failed
            = Converter::convertDocument(odd + QStringLiteral(".txt"), output, ConvertTarget::html, nullptr);
        QVERIFY2(!failed, qPrintable(failed ? failed->message : QString()));
        const QByteArray html = readExact(output);
        QVERIFY2(html.contains("oddwords") && !html.contains("twinwords"), html.constData());
    } else if (tool == QLatin1String("qpdf")) {
        // One page, its twin three.
        QVERIFY(both(".pdf", [](const QString &path, bool isOdd) { return ConvertFixtures::makePdf(path, isOdd ? 1 : 3, "p"); }));
        const QString output = out + QStringLiteral(".pdf");
        const std::optional<FileOpError> failed = Converter::combineIntoPDF({odd + QStringLiteral(".pdf")}, output, nullptr);
        QVERIFY2(!failed, qPrintable(failed ? failed->message : QString()));
        // The text pdfText returns is not needed, just the count it stores here. Starting from 0
        // makes a count that is not filled in fail.
        int pages = 0;
        ConvertFixtures::pdfText(output, &pages);
        QCOMPARE(pages, 1);
    } else if (tool == QLatin1String("terminal")) {
        // The terminal is started in the folder; a shell stands in for it and says where it is.
        for (const QString &folder : withTwin ? QStringList{odd, twin} : QStringList{odd})
            QCOMPARE(::mkdir(FileNames::toKernel(folder).constData(), 0700), 0);
        // The same file name in both folders makes the relative "cat which" depend on the working
        // directory alone.
        QVERIFY(writeExact(odd + QStringLiteral("/which"), "odd"));
        if (withTwin)
            QVERIFY(writeExact(twin + QStringLiteral("/which"), "twin"));
        const QString landed = dir.filePath(QStringLiteral("landed"));
        // With sh -c, the first argument after the script becomes $0, here the path of landed. The
        // script writes to a .part file and then renames it, so landed does not appear before its
        // content is complete.
        QVERIFY(systemTerminalLauncher()(QStringLiteral("/bin/sh"),
                                         {QStringLiteral("-c"), QStringLiteral("cat which > \"$0.part\" && mv \"$0.part\" \"$0\""), landed},
                                         odd));
        // The shell runs as a separate process, so its file is awaited for up to 30 seconds.
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(landed); }, 30'000));
        QCOMPARE(readExact(landed), QByteArray("odd"));
    } else {
        QFAIL("unknown tool");
    }
}

// Three items, one not UTF-8, the second gone by the time zip runs: the archive is not made
// and the failure is said, never an archive of two called done.
void TestToolNames::compressTakesEveryItemOrFails()
{
    if (findTool(QStringLiteral("zip")).isEmpty())
        QSKIP("zip is not installed");
    Scratch dir;
    const QString odd = dir.path() + FileNames::fromKernel("/caf\xe9.txt");
    // b.txt is left out on purpose, though it is named in the call below.
    QVERIFY(writeExact(dir.filePath("a.txt"), "a"));
    QVERIFY(writeExact(odd, "odd"));
    FileOps ops;
    const QStringList three = awaitPaths(ArchiveActions::compress(ops, {dir.filePath("a.txt"), odd, dir.filePath("b.txt")}));
    QCOMPARE(three, QStringList());
    // The message names the missing item relative to its folder, as ./b.txt.
    QCOMPARE(ops.lastError(), QStringLiteral("Compress failed: File not found or no read permission (./b.txt)"));
    QVERIFY(!QFileInfo::exists(dir.filePath("Archive.zip")));
    // A failed run must leave no undo step, as there is no archive to take back.
    QCOMPARE(ops.undoStack().size(), 0);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    QCOMPARE(namesIn(dir.path()), (QList<QByteArray>{"a.txt", "caf\xe9.txt"})); // nothing half made

    // The same call with b.txt in place must succeed, which shows that the missing file caused the
    // failure. A fresh FileOps keeps the first run's error out of the check.
    QVERIFY(writeExact(dir.filePath("b.txt"), "b"));
    FileOps again;
    const QStringList made = awaitPaths(ArchiveActions::compress(again, {dir.filePath("a.txt"), odd, dir.filePath("b.txt")}));
    QVERIFY2(again.lastError().isEmpty(), qPrintable(again.lastError()));
    // Several items share the name Archive.zip, where a single one lent its own name.
    QCOMPARE(made, QStringList{dir.filePath("Archive.zip")});
    QList<QByteArray> names;
    for (const auto &[name, content] : storedEntries(made.first()))
        names.append(name);
    // The order of entries inside the archive is not part of the check.
    std::sort(names.begin(), names.end());
    QCOMPARE(names, (QList<QByteArray>{"a.txt", "b.txt", "caf\xe9.txt"}));
}

// An application object is needed because awaitPaths runs the event loop.
QTEST_MAIN(TestToolNames)
#include "tst_toolnames.moc"
