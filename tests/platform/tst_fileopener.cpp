/*
 * Writes small scripts, documents and desktop entries into temporary folders and checks how they
 * are judged, refused or started. A started program proves itself by the file it writes, which
 * also tells its working folder and arguments; the tests poll for that file because the program
 * runs in a process of its own. A refusal is a sentence for the user, and no value means that the
 * start was accepted. Rows that need a noexec disk mount one and are skipped where mounting is
 * refused.
 */
#include "platform/FileOpener.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/Settings.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>

// A program whose name is not UTF-8 beside the two names Qt's own file classes would reach
// for it: the lossy decoding ("\uFFFD") and the lossy encoding ("?").
class TestFileOpener : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void programsAreJudgedAndRunByTheirOwnBytes_data();
    void programsAreJudgedAndRunByTheirOwnBytes();
    void programsThatMayNotRunSayWhy_data();
    void programsThatMayNotRunSayWhy();
    void desktopEntriesRunTheirExecLine_data();
    void desktopEntriesRunTheirExecLine();
};

namespace {

// A tmpfs mounted noexec for the life of the value, when this process may mount (root).
struct NoexecDisk
{
    // Members are destroyed after the destructor's body has run, so the disk is unmounted before
    // QTemporaryDir removes the folder beneath it.
    QTemporaryDir dir;
    QString why;
    bool mounted = false;
    NoexecDisk()
    {
        if (::mount("tmpfs", dir.path().toLocal8Bit().constData(), "tmpfs", MS_NOEXEC | MS_NOSUID | MS_NODEV, "size=1m") == 0)
            mounted = true;
        else
            why = QStringLiteral("mounting a noexec tmpfs was refused (%1); it needs root").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    ~NoexecDisk()
    {
        if (mounted)
            ::umount2(dir.path().toLocal8Bit().constData(), MNT_DETACH);
    }
};

// Writes the working folder, then one argument per line, to a file named after the script itself.
// The first redirection empties the file and the second appends, so an earlier run leaves nothing
// behind.
const QByteArray recordingScript = "#!/bin/sh\npwd > \"$0.out\"\nprintf '%s\\n' \"$@\" >> \"$0.out\"\n";

} // namespace

void TestFileOpener::programsAreJudgedAndRunByTheirOwnBytes_data()
{
    QTest::addColumn<QByteArray>("mine");      // the item's first bytes
    QTest::addColumn<QByteArray>("neighbours"); // the first bytes of both neighbours
    QTest::addColumn<bool>("isProgram");
    // Read through QFile, the neighbour's text hid a program, which then went to the
    // desktop's opener without asking.
    QTest::newRow("a program beside documents") << QByteArray("#!/bin/sh\necho mine > ran\n")
                                                << QByteArray("plain text\n") << true;
    // And a document beside programs was taken for one.
    QTest::newRow("a document beside programs") << QByteArray("plain text\n")
                                                << QByteArray("#!/bin/sh\necho neighbour > ran\n") << false;
}

// The neighbours always hold the opposite kind of contents, so judging the wrong file gives the
// wrong answer in both rows.
void TestFileOpener::programsAreJudgedAndRunByTheirOwnBytes()
{
    QFETCH(QByteArray, mine);
    QFETCH(QByteArray, neighbours);
    QFETCH(bool, isProgram);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString item = dir.path() + '/' + FileNames::fromKernel("run\xff");
    QVERIFY(writeExact(item, mine));
    for (const QByteArray &name : {QByteArray("run\xef\xbf\xbd"), QByteArray("run?")}) {
        const QString neighbour = dir.path() + '/' + FileNames::fromKernel(name);
        QVERIFY(writeExact(neighbour, neighbours));
        // The neighbours are executable like the item, so the mode gives no hint and the contents
        // alone decide.
        QVERIFY(setMode(neighbour, 0755));
    }
    QVERIFY(setMode(item, 0755));
    QCOMPARE(isProgramFile(item), isProgram);
    if (isProgram) {
        // Started in its own folder under its own name: QProcess started another program.
        QCOMPARE(FileOpener::system().run(item), std::nullopt);
        // The script writes to the relative name ran, so finding it here proves the working
        // folder, and the word mine proves which file was run.
        QTRY_COMPARE_WITH_TIMEOUT(readExact(dir.filePath("ran")), QByteArray("mine\n"), 20000);
    }
    QVERIFY(!FileSystem::removeTree(item).failed()); // QTemporaryDir cannot remove such names
}

void TestFileOpener::programsThatMayNotRunSayWhy_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("mode");
    // Rows with true need the right to mount; the others run for any user.
    QTest::addColumn<bool>("onNoexecDisk");
    QTest::addColumn<QString>("reason"); // part of the sentence; empty: it may run

    const QByteArray script = "#!/bin/sh\ntouch ran\n";
    const QByteArray entry = "[Desktop Entry]\nType=Application\nName=T\nExec=touch ran\n";
    QTest::newRow("script on a noexec disk") << "run.sh" << script << 0755 << true << "mounted so that no program";
    QTest::newRow("application entry on a noexec disk") << "t.desktop" << entry << 0755 << true << "(noexec)";
    // The entry is a text file that is read, not executed by the kernel, yet without an execute
    // bit it is refused like a script.
    QTest::newRow("application entry nobody may execute")
        << "t.desktop" << entry << 0644 << false << "isn't allowed to run as a program";
    QTest::newRow("script with execute permission") << "run.sh" << script << 0755 << false << "";
    QTest::newRow("application entry with execute permission") << "t.desktop" << entry << 0755 << false << "";
    // Mode 0644 and the noexec disk would each stop a script. No refusal is expected here because
    // another application opens the file.
    QTest::newRow("a Windows program goes to its application, unjudged")
        << "setup.exe" << QByteArray("MZ") << 0644 << true << "";
}

void TestFileOpener::programsThatMayNotRunSayWhy()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(int, mode);
    QFETCH(bool, onNoexecDisk);
    QFETCH(QString, reason);

    QTemporaryDir plain;
    // Filled only on request, so ordinary rows never try to mount. It lives to the end of the
    // test, which keeps the disk mounted through all the checks below.
    std::optional<NoexecDisk> noexec;
    if (onNoexecDisk) {
        noexec.emplace();
        if (!noexec->mounted)
            QSKIP(qPrintable(noexec->why));
    }
    const QString folder = onNoexecDisk ? noexec->dir.path() : plain.path();
    const QString path = folder + QStringLiteral("/") + name;
    QVERIFY(writeExact(path, contents));
    QVERIFY(setMode(path, mode_t(mode)));
    // Being a program and being allowed to run are separate questions: this holds on the noexec
    // disk and for mode 0644 as well.
    QVERIFY(isProgramFile(path));

    const std::optional<QString> refusal = programRunRefusal(path);
    // Rows without a reason end here, so this test starts none of their programs.
    if (reason.isEmpty()) {
        QCOMPARE(refusal, std::nullopt);
        return;
    }
    QVERIFY(refusal);
    QVERIFY2(refusal->startsWith(QStringLiteral("“") + name + QStringLiteral("” can't run")), qPrintable(*refusal));
    QVERIFY2(refusal->contains(reason), qPrintable(*refusal));
    // Neither the question nor the program: the sentence is the answer.
    bool asked = false;
    // The callback notes that it was called and returns true, so a question asked in spite of the
    // refusal is noticed below.
    const std::optional<QString> opened = openOnRequest(path, FileOpener::system(), [&asked](const QString &) {
        asked = true;
        return true;
    });
    QCOMPARE(opened, refusal);
    QVERIFY(!asked);
    // Starting directly, without the step that may ask, must give the same sentence, so the
    // refusal does not depend on the way in.
    QCOMPARE(FileOpener::system().run(path), refusal);
}

void TestFileOpener::desktopEntriesRunTheirExecLine_data()
{
    // QString::arg replaces %1 and leaves %f, %c and %% alone, as no digit follows their percent
    // sign. They reach the entry as written.
    QTest::addColumn<QString>("keys");          // %1: the recording program
    QTest::addColumn<bool>("terminal");
    QTest::addColumn<QStringList>("recorded");  // its folder, then its arguments; %1: the entry's folder

    // Here %f vanishes without leaving an empty argument, since no file is passed, %c becomes the
    // entry's Name, Rec, and %% becomes one percent sign. The quotes keep the blank and the
    // semicolon inside their arguments.
    QTest::newRow("quoted arguments, field codes, the entry's folder")
        << "Exec=\"%1\" \"two words\" %f --name=%c \"a;b\" 100%%" << false
        << QStringList{"%1", "two words", "--name=Rec", "a;b", "100%"};
    // Path wins over the entry's own folder, so the first recorded line is / instead of the
    // temporary folder.
    QTest::newRow("Path sets the folder") << "Exec=%1 x\nPath=/" << false << QStringList{"/", "x"};
    QTest::newRow("Terminal=true runs in the terminal of Open in Terminal")
        << "Exec=%1 in-terminal\nTerminal=true" << true << QStringList{"%1", "in-terminal"};
}

void TestFileOpener::desktopEntriesRunTheirExecLine()
{
    QFETCH(QString, keys);
    QFETCH(bool, terminal);
    QFETCH(QStringList, recorded);

    QTemporaryDir dir;
    const QString recorder = dir.filePath(QStringLiteral("record"));
    QVERIFY(writeExact(recorder, recordingScript));
    QVERIFY(setMode(recorder, 0755));
    // A stand-in terminal named like xterm: notes its arguments, then runs what follows -e.
    const QString fakeTerminal = dir.filePath(QStringLiteral("xterm"));
    QVERIFY(writeExact(fakeTerminal, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.out\"\nshift\nexec \"$@\"\n"));
    QVERIFY(setMode(fakeTerminal, 0755));
    // The settings object is shared between rows, and the path lies in this row's temporary
    // folder, so each row has to set it anew before the entry is run.
    Settings::shared().setString(QStringLiteral("terminalApp"), fakeTerminal);

    const QString entry = dir.filePath(QStringLiteral("rec.desktop"));
    QVERIFY(writeExact(entry, ("[Desktop Entry]\nType=Application\nName=Rec\n" + keys.arg(recorder) + "\n").toUtf8()));
    QVERIFY(setMode(entry, 0755));
    QCOMPARE(FileOpener::system().run(entry), std::nullopt);

    QByteArray expected;
    // Only a line that is exactly %1 stands for the folder. The Path=/ row thus expects the two
    // lines / and x.
    for (const QString &line : recorded)
        expected += (line == QStringLiteral("%1") ? dir.path() : line).toUtf8() + '\n';
    // The script writes the folder first and the arguments afterwards, so a half-written file may
    // be seen; the comparison is repeated until both are there.
    QTRY_COMPARE_WITH_TIMEOUT(readExact(recorder + QStringLiteral(".out")), expected, 20000);
    if (terminal)
        QCOMPARE(readExact(fakeTerminal + QStringLiteral(".out")), "-e\n" + recorder.toUtf8() + "\nin-terminal\n");
    else
        QVERIFY(!QFile::exists(fakeTerminal + QStringLiteral(".out")));
}

// Gives the tests a core application object without a display, so they also run where no desktop
// is present.
QTEST_GUILESS_MAIN(TestFileOpener)
#include "tst_fileopener.moc"
