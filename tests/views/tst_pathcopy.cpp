// The "Copy Path As" texts: each format against a table, and the shell-quoted and cd texts
// read back by a real POSIX shell for names that break naive quoting.
#include "TestSupport.h"

#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "views/PathCopy.h"

#include <QProcess>
#include <QTemporaryDir>

namespace {

// Passed to pathCopyString by formats(), so the tilde rows give the same result whichever user
// runs the test.
const QString home = QStringLiteral("/home/al");

// What `sh -c SCRIPT _ ARG` prints; the shell reads ARG only where the script says so.
QString shellOutput(const QString &script, const QString &argument)
{
    // The lone "_" fills $0, which makes the argument $1 in the script. A shell that fails to
    // start, runs past 30 seconds, crashes or exits non-zero yields a "<sh failed: ...>" text, so
    // the caller's comparison fails and shows what the shell wrote to stderr.
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, QStringLiteral("_"), argument});
    if (!sh.waitForFinished(30'000) || sh.exitStatus() != QProcess::NormalExit || sh.exitCode() != 0)
        return QStringLiteral("<sh failed: %1>").arg(QString::fromUtf8(sh.readAllStandardError()));
    // Decoded with fromKernel, as the test paths are, so a byte that is not UTF-8 still compares
    // equal. Nothing is trimmed, which is why the scripts print with printf %s: it adds no line
    // break.
    return FileNames::fromKernel(sh.readAllStandardOutput());
}

} // namespace

// Two kinds of check share this class: formats() compares exact texts and touches no files, while
// the shell tests create real items in a temporary directory and judge the text by what /bin/sh
// does with it. Qt Test runs each _data function first and then its partner once per row.
class TestPathCopy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formats_data();
    void formats();
    void submenuTitlesInOrder();
    void shellReadsItBack_data();
    void shellReadsItBack();
    void rmRemovesTheItemAndNoTwin_data();
    void rmRemovesTheItemAndNoTwin();
};

void TestPathCopy::formats_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<PathCopyKind>("kind");
    QTest::addColumn<bool>("isDirectory");
    QTest::addColumn<QString>("expected");
    using K = PathCopyKind;
    const QString quoted = QStringLiteral("/tmp/it's a file.txt");

    QTest::newRow("pathname drops a trailing slash") << "/srv/data/" << K::pathname << true << "/srv/data";
    QTest::newRow("tilde inside home") << home + "/Documents/note.txt" << K::tilde << false << "~/Documents/note.txt";
    QTest::newRow("tilde of home itself") << home << K::tilde << true << "~";
    // This path is /home/alice/x, which begins with the same characters as /home/al. A bare prefix
    // test would turn it into ~ice/x, so the match has to end at a path separator.
    QTest::newRow("tilde leaves a sibling of home alone") << home + "ice/x" << K::tilde << false << home + "ice/x";
    QTest::newRow("tilde leaves other places alone") << "/etc/hosts" << K::tilde << false << "/etc/hosts";
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped quote
    // follows, and the quoting opens again: it's becomes 'it'\''s'.
    QTest::newRow("shell quoting") << quoted << K::shellQuoted << false << "'/tmp/it'\\''s a file.txt'";
    QTest::newRow("file URL percent-encodes the space") << quoted << K::fileURL << false << "file:///tmp/it's%20a%20file.txt";
    QTest::newRow("file URL of a folder ends in a slash") << "/srv/my data" << K::fileURL << true << "file:///srv/my%20data/";
    // The root already ends in a slash, so the one that folders get must not be added a second
    // time.
    QTest::newRow("file URL of the root") << "/" << K::fileURL << true << "file:///";
    // Left plain, # would begin a fragment and ? a query, and the URL would name a different file.
    QTest::newRow("file URL encodes brackets, hashes and line breaks")
        << "/tmp/a[1]#?\n" << K::fileURL << false << "file:///tmp/a%5B1%5D%23%3F%0A";
    QTest::newRow("file URL encodes UTF-8 bytes") << "/tmp/café" << K::fileURL << false << "file:///tmp/caf%C3%A9";
    QTest::newRow("name") << quoted << K::name << false << "it's a file.txt";
    QTest::newRow("name of the root") << "/" << K::name << true << "/";
    QTest::newRow("name without extension keeps the inner dots")
        << "/tmp/report.final.pdf" << K::nameNoExtension << false << "report.final";
    // The leading dot belongs to the name; cutting at it would leave an empty text.
    QTest::newRow("name without extension keeps a dot file") << home + "/.profile" << K::nameNoExtension << false << ".profile";
    QTest::newRow("name without extension of the root") << "/" << K::nameNoExtension << true << "/";
    QTest::newRow("parent path") << quoted << K::parentPath << false << "/tmp";
    QTest::newRow("parent of a top-level item") << "/etc" << K::parentPath << true << "/";
    QTest::newRow("parent of / is /") << "/" << K::parentPath << true << "/";
    QTest::newRow("markdown link") << quoted << K::markdownLink << false << "[it's a file.txt](<file:///tmp/it's%20a%20file.txt>)";
    // Square brackets are escaped in the label and percent-encoded in the URL. The parenthesis may
    // stay as it is because the destination stands between < and >.
    QTest::newRow("markdown link survives brackets and a parenthesis")
        << "/tmp/a [b] x).txt" << K::markdownLink << false << "[a \\[b\\] x).txt](<file:///tmp/a%20%5Bb%5D%20x).txt>)";
    QTest::newRow("markdown link doubles a backslash")
        << "/tmp/a\\b" << K::markdownLink << false << "[a\\\\b](<file:///tmp/a%5Cb>)";
    QTest::newRow("markdown link of the root") << "/" << K::markdownLink << true << "[/](<file:///>)";
    // Here > is the character that would end the destination early, so it must become %3E in the
    // URL; in the label it does no harm.
    QTest::newRow("markdown link cannot be closed by a name") << "/tmp/x>)y" << K::markdownLink << false
                                                              << "[x>)y](<file:///tmp/x%3E)y>)";
    QTest::newRow("cd uses a file's parent") << quoted << K::cdCommand << false << "cd '/tmp'";
    QTest::newRow("cd goes into a folder") << "/srv/it's" << K::cdCommand << true << "cd '/srv/it'\\''s'";
    QTest::newRow("cd of the root") << "/" << K::cdCommand << true << "cd '/'";

    // A name that is not UTF-8: the URL and the shell keep its byte, plain text shows U+FFFD.
    const QString notUtf8 = FileNames::fromKernel("/tmp/caf\xe9.txt");
    QTest::newRow("not UTF-8: pathname shows the byte as U+FFFD") << notUtf8 << K::pathname << false << "/tmp/caf\uFFFD.txt";
    QTest::newRow("not UTF-8: name") << notUtf8 << K::nameNoExtension << false << "caf\uFFFD";
    QTest::newRow("not UTF-8: file URL keeps the byte") << notUtf8 << K::fileURL << false << "file:///tmp/caf%E9.txt";
    QTest::newRow("not UTF-8: markdown link") << notUtf8 << K::markdownLink << false << "[caf\uFFFD.txt](<file:///tmp/caf%E9.txt>)";
    // Octal 351 is 3*64 + 5*8 + 1 = 233, the byte 0xE9. The single quotes close around the command
    // substitution and reopen after it, so the copied text stays plain ASCII.
    QTest::newRow("not UTF-8: the shell makes the byte")
        << notUtf8 << K::shellQuoted << false << "'/tmp/caf'\"$(printf '\\351')\"'.txt'";
}

void TestPathCopy::formats()
{
    QFETCH(QString, path);
    QFETCH(PathCopyKind, kind);
    QFETCH(bool, isDirectory);
    QFETCH(QString, expected);
    QCOMPARE(pathCopyString(path, kind, isDirectory, home), expected);
}

void TestPathCopy::submenuTitlesInOrder()
{
    QStringList titles;
    QStringList raw;
    for (PathCopyKind kind : PathCopyKinds::allCases()) {
        raw.append(PathCopyKinds::rawValue(kind));
        // Nine raw values are expected but only eight titles, so exactly one kind has to have an
        // empty title. Both comparisons also fix the order.
        if (!PathCopyKinds::title(kind).isEmpty())
            titles.append(PathCopyKinds::title(kind));
    }
    QCOMPARE(raw, QStringList({"pathname", "tilde", "shellQuoted", "fileURL", "name", "nameNoExtension", "parentPath",
                               "markdownLink", "cdCommand"}));
    QCOMPARE(titles, QStringList({"Path with Tilde", "Shell Quoted Path", "File URL", "Name", "Name Without Extension",
                                  "Parent Path", "Markdown Link", "cd Command"}));
}

void TestPathCopy::shellReadsItBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("single quote") << "it's";
    QTest::newRow("two quotes in a row") << "a''b";
    QTest::newRow("double quote") << "say \"hi\"";
    QTest::newRow("spaces") << "  two  spaces ";
    QTest::newRow("line break") << "first\nsecond";
    QTest::newRow("leading dash") << "-rf";
    QTest::newRow("double dash") << "--";
    QTest::newRow("shell expansions") << "$HOME `id` $(id) *";
    QTest::newRow("backslash") << "back\\slash\\";
    QTest::newRow("bytes that are not UTF-8") << FileNames::fromKernel("caf\xe9 it's \xff\xfe");
    // Their low halves lie among the escaped bytes: U+D83D U+DC80 and so on.
    QTest::newRow("skull U+1F480") << QString::fromUtf8("\xf0\x9f\x92\x80 skull");
    QTest::newRow("folder, floppy and bulb") << QString::fromUtf8("\xf0\x9f\x93\x81\xf0\x9f\x92\xbe\xf0\x9f\x92\xa1");
    // U+1F4FF is the pair U+D83D U+DCFF in a QString, so a real low half stands directly before a
    // stray byte. The next row turns this round: the stray byte comes first, then U+10080, which
    // is U+D800 U+DC80.
    QTest::newRow("U+1F4FF then a byte that is not UTF-8") << FileNames::fromKernel("\xf0\x9f\x93\xbf\x80");
    QTest::newRow("a byte that is not UTF-8 then U+10080") << FileNames::fromKernel("\xff\xf0\x90\x82\x80");
}

// The shell-quoted text, pasted into a shell (evaluated as shell words), is the path again;
// the cd command, evaluated, lands in the folder.
void TestPathCopy::shellReadsItBack()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The name is used for the folder and again for the file in it, so each file path has to
    // survive quoting in two places.
    const QString folder = dir.filePath(name);
    QCOMPARE(::mkdir(FileNames::toKernel(folder).constData(), 0755), 0);
    const QString file = folder + QStringLiteral("/") + name + QStringLiteral(".txt");
    QVERIFY(writeExact(file, {}));

    for (const QString &path : {folder, file}) {
        const QString quoted = pathCopyString(path, PathCopyKind::shellQuoted, path == folder);
        if (!FileNames::hasEscapedBytes(path)) // an argument travels as UTF-8 text
            QCOMPARE(shellOutput(QStringLiteral("printf %s \"$1\""), path), path); // the harness itself
        // The shell puts $1 into the string before eval parses it, so the quoted text is read as
        // if typed. If quoting let a space split the path, printf would repeat %s for each word
        // and join them without the space, and the comparison would fail.
        QCOMPARE(shellOutput(QStringLiteral("eval \"printf %s $1\""), quoted), path);
    }
    const QString cdIntoFolder = pathCopyString(folder, PathCopyKind::cdCommand, true);
    // cd keeps $PWD as the path it was given, without resolving symbolic links, so it can be
    // compared with folder directly. If cd fails, && passes its status on and shellOutput returns
    // the failure text.
    QCOMPARE(shellOutput(QStringLiteral("eval \"$1\" && printf %s \"$PWD\""), cdIntoFolder), folder);
    const QString cdFromFile = pathCopyString(file, PathCopyKind::cdCommand); // asks the disk
    QCOMPARE(shellOutput(QStringLiteral("eval \"$1\" && printf %s \"$PWD\""), cdFromFile), folder);
}

// The shell-quoted path pasted into `rm` removes that item; the name its misreading makes
// ("?" and a stray byte for 💀) stays.
void TestPathCopy::rmRemovesTheItemAndNoTwin_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("twin");
    // The twin is what remains when the surrogate halves are encoded separately: U+1F480 is U+D83D
    // U+DC80, the first half turns into "?" and the second into the byte 0x80. In the same way
    // U+1F4C1 ends in U+DCC1 and gives 0xC1.
    QTest::newRow("skull") << QByteArray("\xf0\x9f\x92\x80 skull.txt") << QByteArray("?\x80 skull.txt");
    QTest::newRow("folder") << QByteArray("\xf0\x9f\x93\x81 notes") << QByteArray("?\xc1 notes");
    QTest::newRow("floppy beside a byte that is not UTF-8") << QByteArray("\xe9\xf0\x9f\x92\xbe.bin") << QByteArray("\xe9?\xbe.bin");
}

void TestPathCopy::rmRemovesTheItemAndNoTwin()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, twin);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString item = dir.path() + QLatin1Char('/') + FileNames::fromKernel(name);
    const QString decoy = dir.path() + QLatin1Char('/') + FileNames::fromKernel(twin);
    // Both files must exist before rm runs, otherwise the decoy's survival would prove nothing.
    QVERIFY(writeExact(item, "item"));
    QVERIFY(writeExact(decoy, "twin"));

    const QString quoted = pathCopyString(item, PathCopyKind::shellQuoted, false);
    // An empty result means that rm exited with 0 and printed nothing; an rm that finds no such
    // file would return the failure text instead.
    QCOMPARE(shellOutput(QStringLiteral("eval \"rm -- $1\""), quoted), QString());
    QVERIFY(!existsOnDisk(item));
    QVERIFY(existsOnDisk(decoy));
}

QTEST_GUILESS_MAIN(TestPathCopy)
#include "tst_pathcopy.moc"
