// How tools are run for conversions and archives: the message of a failure, streamed
// output, names no tool can mistake, and a cancel that ends the tool with its helpers.
#include "TestSupport.h"

#include "convert/ConvertTools.h"
#include "core/CancellationFlag.h"
#include "platform/FileNames.h"
#include "platform/ProcessRunner.h"

#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QRegularExpression>
#include <QtConcurrentRun>

#include <csignal>
#include <sys/stat.h>

class TestConvertTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failureMessage_data();
    void failureMessage();
    void outputGoesToTheFile();
    void cancelStopsTheToolAndItsHelpers();
    void hiddenOptionalTools();
    void oddBytesReachTheToolThroughALink();
    void oddFolderIsReachedThroughALinkToIt();
    void stagingNamesAreHiddenAndFresh();
};

void TestConvertTools::failureMessage_data()
{
    QTest::addColumn<QByteArray>("standardError");
    QTest::addColumn<QString>("message");
    // ffmpeg's last line is a consequence; the first says what went wrong.
    QTest::newRow("first of several")
        << QByteArray("clip.mp4: Invalid data found when processing input\nConversion failed!\n")
        << "clip.mp4: Invalid data found when processing input";
    // Lines holding only white space are passed over and the chosen line is trimmed at both ends,
    // carriage returns included.
    QTest::newRow("blank lines and spaces first") << QByteArray("\n   \r\n\t\n  the error  \n") << "the error";
    // With no usable line the message is built from the program's file name and exit code:
    // /usr/bin/lame and 2 give "lame exited with 2".
    QTest::newRow("nothing written") << QByteArray() << "lame exited with 2";
    QTest::newRow("only spaces") << QByteArray("   \n \t ") << "lame exited with 2";
    // The three bytes are U+2028 in UTF-8. It has to end a line just as \n does, or the message
    // would run over two lines when shown.
    QTest::newRow("unicode line separator") << QByteArray("first\xE2\x80\xA8second") << "first";
}

void TestConvertTools::failureMessage()
{
    QFETCH(QByteArray, standardError);
    QFETCH(QString, message);
    QCOMPARE(ConvertTools::failureMessage(standardError, QStringLiteral("/usr/bin/lame"), 2), message);
}

void TestConvertTools::outputGoesToTheFile()
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out.txt");
    // The old text is longer than the 9 bytes echo writes, so a file that was not emptied first
    // would show its tail in the comparison.
    writeFile(out, "old content that must go");
    const std::optional<FileOpError> error
        = ConvertTools::runTool({.program = QStringLiteral("/bin/echo"), .arguments = {"streamed"}, .outputFile = out}, nullptr);
    QVERIFY(!error);
    QCOMPARE(readExact(out), QByteArray("streamed\n"));

    // An empty optional means success, so here the exit status of 1 must yield an error. Its text
    // is the first line of standard error; "later" is dropped.
    const std::optional<FileOpError> failed = ConvertTools::runTool(
        {.program = QStringLiteral("/bin/sh"), .arguments = {"-c", "echo 'bad input' >&2; echo later >&2; exit 1"}}, nullptr);
    QVERIFY(failed);
    QCOMPARE(failed->message, QStringLiteral("bad input"));

    // Nothing has this name in the fresh folder, so the program never runs. This failure has no
    // exit code or error output and needs a message of its own.
    const std::optional<FileOpError> missing = ConvertTools::runTool({.program = dir.filePath("nothing")}, nullptr);
    QVERIFY(missing);
    QVERIFY2(missing->message.contains(QStringLiteral("could not be started")), qPrintable(missing->message));
}

void TestConvertTools::cancelStopsTheToolAndItsHelpers()
{
    QTemporaryDir dir;
    const QString pids = dir.filePath("pids");
    CancellationFlag cancel;
    // The tool starts a helper of its own and waits for it; both must end.
    QFuture<std::optional<FileOpError>> running = QtConcurrent::run([&] {
        // The shell writes its own process id ($$) and that of the background sleep ($!), then
        // stays in wait, so both processes are alive when the cancel comes.
        return ConvertTools::runTool({.program = QStringLiteral("/bin/sh"),
                                      .arguments = {"-c", QStringLiteral("sleep 300 & echo $$ $! > '%1'; wait").arg(pids)}},
                                     &cancel);
    });
    // The redirection creates the file before echo fills it. An empty text splits into one piece,
    // so asking for two holds the test back until both ids are there.
    QVERIFY(QTest::qWaitFor([&] { return readExact(pids).trimmed().split(' ').size() == 2; }, 30'000));
    cancel.cancel();
    running.waitForFinished();
    QVERIFY(running.result());
    // A cancel has its own code, so callers can tell it from a tool that failed by itself.
    QCOMPARE(running.result()->code, ECANCELED);
    const QList<QByteArray> both = readExact(pids).trimmed().split(' ');
    // The second id is the sleep. It was started by the shell, not by this process, so the test
    // looks it up in /proc instead of waiting on it as a child.
    const pid_t helper = pid_t(both.at(1).toInt());
    // The helper is gone or a zombie awaiting its reaper; it does not sleep on.
    QVERIFY(QTest::qWaitFor([&] {
        QFile status(QStringLiteral("/proc/%1/stat").arg(helper));
        // When the entry cannot be opened, the process has ended and been reaped.
        if (!status.open(QIODevice::ReadOnly))
            return true;
        const QByteArray stat = status.readAll();
        // The state letter follows the command name, which stands in parentheses and may itself
        // contain spaces or parentheses; hence the search for the last one. In "4711 (sleep) Z 1"
        // the position two past it holds Z.
        return stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
    }, 10'000));
}

void TestConvertTools::hiddenOptionalTools()
{
    QTemporaryDir bin;
    const QString tool = bin.filePath("velto-fake-tool");
    writeFile(tool, "#!/bin/sh\n");
    QVERIFY(setMode(tool, 0755));
    const QByteArray path = qgetenv("PATH");
    // The folder goes in front, so the fake tool is found first while the system's own programs
    // stay reachable.
    qputenv("PATH", bin.path().toUtf8() + ':' + path);
    QCOMPARE(findTool(QStringLiteral("velto-fake-tool"), true), tool);
    qputenv("VELTO_NO_TOOLS", ""); // counts even when empty
    QCOMPARE(findTool(QStringLiteral("velto-fake-tool"), true), QString());
    QCOMPARE(findTool(QStringLiteral("velto-fake-tool"), false), tool); // a dependency is never hidden
    // The environment is shared by the whole process, so both variables are put back for the tests
    // that follow.
    qunsetenv("VELTO_NO_TOOLS");
    qputenv("PATH", path);
}

void TestConvertTools::oddBytesReachTheToolThroughALink()
{
    QTemporaryDir dir;
    // The byte e9 followed by a dot is not valid UTF-8; fromKernel carries it in the QString in
    // escaped form. The dot also ends the hex escape in the literal, where a hex digit would be
    // read as part of it.
    const QString odd = dir.path() + FileNames::fromKernel("/caf\xe9.txt"); // "café" in Latin-1: not UTF-8
    QVERIFY(writeExact(odd, "exact bytes"));
    const QString out = dir.filePath("copy.txt");
    {
        const ConvertTools::ToolPath reachable(odd);
        QVERIFY(reachable.path() != odd);
        // The link keeps the extension, since many tools judge a format by it.
        QVERIFY(reachable.path().endsWith(QStringLiteral(".txt")));
        QVERIFY(!ConvertTools::runTool({.program = QStringLiteral("/bin/cat"), .arguments = {reachable.path()}, .outputFile = out},
                                       nullptr));
        QCOMPARE(readExact(out), QByteArray("exact bytes"));
    }
    // A name without odd bytes is passed on unchanged, with no link in between.
    const ConvertTools::ToolPath plain(out);
    QCOMPARE(plain.path(), out);
}

void TestConvertTools::oddFolderIsReachedThroughALinkToIt()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + FileNames::fromKernel("/Fotos caf\xe9"); // not UTF-8
    QCOMPARE(::mkdir(FileNames::toKernel(folder).constData(), 0700), 0);
    const QString output = folder + QStringLiteral("/.velto-convert-ABCDEF.txt");
    {
        // The output does not exist yet, so the path has to lead through a link to its folder. A
        // link in place of the file itself would be replaced by QSaveFile's final rename, and the
        // data would miss the real folder.
        const ConvertTools::ToolPath writable(output);
        QVERIFY(!FileNames::hasEscapedBytes(writable.path()));
        QVERIFY(writable.path().endsWith(QStringLiteral("/.velto-convert-ABCDEF.txt")));
        // QSaveFile writes a temporary beside the file and renames it: both in the real folder.
        QSaveFile file(writable.path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("saved");
        QVERIFY(file.commit());
        const QString copy = folder + QStringLiteral("/copy.txt");
        // By now output exists and copy does not, so one call covers both reading and creating
        // through the odd folder.
        const ConvertTools::ToolPath from(output);
        const ConvertTools::ToolPath to(copy);
        // The "--" ends cp's options, so a path starting with a dash could not be read as one.
        QVERIFY(!ConvertTools::runTool(QStringLiteral("/bin/cp"), {QStringLiteral("--"), from.path(), to.path()}, nullptr));
    }
    // Read back by the real names once the ToolPath objects are gone, which shows that the data
    // went into the folder itself.
    QCOMPARE(readExact(output), QByteArray("saved"));
    QCOMPARE(readExact(folder + QStringLiteral("/copy.txt")), QByteArray("saved"));
    const ConvertTools::ToolPath listed(folder);
    // Hidden is needed to count the dot file. The two entries are the saved file and its copy; a
    // third would be a leftover temporary or link.
    QCOMPARE(QDir(listed.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

void TestConvertTools::stagingNamesAreHiddenAndFresh()
{
    const QString a = ConvertTools::stagingPath(QStringLiteral("/music/Song.wav"), QStringLiteral("mp3"));
    const QString b = ConvertTools::stagingPath(QStringLiteral("/music/Song.wav"), QStringLiteral("mp3"));
    QVERIFY(a != b);
    // The staging file sits beside the source and takes the target's extension. Nothing of "Song"
    // enters the name; the six hex digits tell the two calls apart.
    QVERIFY(QRegularExpression(QStringLiteral("^/music/\\.velto-convert-[0-9A-F]{6}\\.mp3$")).match(a).hasMatch());
}

// A core application without a GUI is enough for the waits and child processes used here.
QTEST_GUILESS_MAIN(TestConvertTools)
#include "tst_converttools.moc"
