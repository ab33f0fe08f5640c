/*
 * Exercises ActivityLog and ActivityEntry against real files: entries go in through record() or as
 * prepared lines, and are checked in the log's memory, through a second log on the same path, or
 * in the raw bytes. record() and load() return at once while the file work runs on the log's own
 * thread, so a test calls settled() before it looks at the disk or at loaded history. Memory is
 * checked before that call where an entry has to show immediately. Later tests put locks, file
 * modes, links and a memory limit in the way, to see that stored history and other files stay
 * intact.
 */
#include "core/DebugTrace.h"
#include "fileops/ActivityLog.h"
#include "platform/Paths.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that can't be opened and an empty file both give an empty array, so a test that must tell
// them apart asks QFileInfo::exists() instead.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file that ends in a newline gives one piece more than it has lines: "a\nb\n" splits into "a",
// "b" and "". Callers that count lines subtract that last piece.
QList<QByteArray> lines(const QString &path)
{
    return readAll(path).split('\n');
}

// Keeps only the nine permission bits, so a regular file with mode 0600 compares equal to 0600
// without its file type bits. The -1 for a failed stat matches no mode, so a missing file fails
// the comparison.
int mode(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}

// The line comes without its newline; callers add it, or leave it off to imitate an interrupted
// write. Entry n is dated n seconds after a fixed start, so a higher number is also a later date,
// and the title carries the number that the tests look for.
QByteArray validLine(int n)
{
    ActivityEntry entry;
    entry.id = QUuid::createUuid();
    entry.date = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(n);
    entry.kind = ActivityKind::change;
    entry.title = QStringLiteral("entry %1").arg(n);
    entry.paths = {QStringLiteral("/home/u/file-%1").arg(n)};
    return entry.encode();
}

// The file's lines in order, each the title of its entry; bad lines read as "?".
QStringList titlesInFile(const QString &path)
{
    QStringList titles;
    for (const QByteArray &line : lines(path)) {
        // The piece after the final newline is empty and must not read as a bad line; blank lines
        // in the middle are passed over too.
        if (line.isEmpty())
            continue;
        const std::optional<ActivityEntry> entry = ActivityEntry::decode(line);
        titles.append(entry ? entry->title : QStringLiteral("?"));
    }
    return titles;
}

// Waits until the file work asked of `log` so far is done and what it read has landed.
[[nodiscard]] bool settled(ActivityLog &log)
{
    // Taken once before the wait, so it covers the work requested up to here and nothing that is
    // recorded afterwards.
    const QFuture<void> written = log.whenWritten();
    // qWaitFor keeps the event loop running, which lets results from the log's thread reach this
    // one. A log that was never loaded has no history to wait for, hence the isLoaded() test.
    // After 20 seconds the answer is false, which callers must turn into a failure.
    return QTest::qWaitFor([&] { return written.isFinished() && (!log.isLoaded() || log.hasReadHistory()); }, 20000);
}

// A reader that has loaded `path`.
std::unique_ptr<ActivityLog> loadedLog(const QString &path)
{
    auto log = std::make_unique<ActivityLog>(path);
    log->load();
    // A timeout gives a null pointer, because QVERIFY can't be used in a function that returns a
    // value. Callers check the pointer before they use it.
    if (!settled(*log))
        return nullptr;
    return log;
}

// The virtual memory this process has now, in bytes (what RLIMIT_AS counts).
qint64 addressSpace()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The label is 7 characters long and the number after it is in kB: "VmSize:   1234 kB"
        // gives 1234 * 1024 = 1,263,616 bytes.
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// supplies the rows for the slot of the same name, and init() runs again before each row.
class TestActivityLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void encodingIsOneCompactLineInFieldOrder();
    void decodeRoundTrip_data();
    void decodeRoundTrip();
    void decodeRejects_data();
    void decodeRejects();
    void icon_data();
    void icon();

    void firstRecordMakesPrivateFolderAndFile();
    void existingFileIsMadePrivate();
    void recordedEntriesReadBackNewestFirst();
    void pathsAreCappedInOrder();
    void recordBeforeLoadLandsOnTopOfHistory();
    void loadKeepsNewest();
    void badLinesAreSkipped();
    void compactionKeepsNewest();
    void clearForgetsAndDeletes();
    void cutShortLineDoesNotSwallowTheNext();
    void unwritableFolderKeepsEntryInMemory();
    void unopenableFileIsNeverReplaced();
    void unreadableFileSurvivesCompaction();
    void recordWaitsForAnotherWriter();
    void recordNeverWaitsOnTheMainThread();
    void onlyTheUsersOwnRegularFileIsUsed_data();
    void onlyTheUsersOwnRegularFileIsUsed();
    void readingIsBoundedUnderAMemoryLimit();

private:
    // Replaced by init() before each test or row; dropping the old object deletes its folder with
    // everything the previous test left there.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Gives only the path. A test that needs an existing log writes it first, otherwise the log
    // starts without a file.
    QString file() const { return m_dir->filePath(QStringLiteral("activity.jsonl")); }
};

void TestActivityLog::initTestCase()
{
}

void TestActivityLog::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestActivityLog::encodingIsOneCompactLineInFieldOrder()
{
    ActivityEntry entry;
    entry.id = QUuid::fromString(QStringLiteral("{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}"));
    // The 890 milliseconds are there to be lost: the encoded date below ends in whole seconds.
    entry.date = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);
    entry.kind = ActivityKind::change;
    entry.title = QStringLiteral("Rename “a”");
    // This is a real line break, while the raw string below holds a backslash and an n. An entry
    // has to stay on one line, since the newline is what separates entries in the file.
    entry.detail = QStringLiteral("one\ntwo");
    entry.paths = {QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b")};
    entry.undoable = true;
    QCOMPARE(entry.encode(),
             QByteArray(R"({"id":"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9","date":"2026-03-04T05:06:07Z",)"
                        R"("kind":"change","title":"Rename “a”","detail":"one\ntwo",)"
                        R"("paths":["\/tmp\/a","\/tmp\/b"],"undoable":true})"));
}

void TestActivityLog::decodeRoundTrip_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QStringList>("paths");

    QTest::newRow("plain") << QStringLiteral("Copy") << QString() << QStringList();
    QTest::newRow("quotes and backslashes") << QStringLiteral("a \"b\" \\c") << QStringLiteral("\\") << QStringList{QStringLiteral("/x\\y")};
    // Contains a tab, a bell, a 0x01 byte and a line break inside a path, all of which JSON must
    // escape to keep the entry readable and on one line.
    QTest::newRow("control characters") << QStringLiteral("tab\there") << QStringLiteral("bell\x07 nul\x01") << QStringList{QStringLiteral("/a\nb")};
    QTest::newRow("non-ascii") << QStringLiteral("Moved “Ünïcødé” 🎉") << QStringLiteral("日本語") << QStringList{QStringLiteral("/home/ü/ß")};
}

void TestActivityLog::decodeRoundTrip()
{
    QFETCH(QString, title);
    QFETCH(QString, detail);
    QFETCH(QStringList, paths);
    ActivityEntry entry;
    entry.id = QUuid::createUuid();
    // Has no milliseconds, because the encoding drops them and the comparison with the decoded
    // entry would then fail.
    entry.date = QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59), Qt::UTC);
    entry.kind = ActivityKind::transferFailed;
    entry.title = title;
    entry.detail = detail;
    entry.paths = paths;
    const QByteArray line = entry.encode();
    QVERIFY(!line.contains('\n'));
    const std::optional<ActivityEntry> back = ActivityEntry::decode(line);
    QVERIFY(back);
    QCOMPARE(*back, entry);
    // Equal entries must also hash alike, or a QHash or QSet would fail to find an entry that was
    // read back.
    QCOMPARE(qHash(*back), qHash(entry));
}

void TestActivityLog::decodeRejects_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("loads");

    // The shared id and tail are valid in themselves, so a row built from them is rejected for the
    // one part it changes.
    const QByteArray id = R"("id":"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9")";
    const QByteArray rest = R"("kind":"change","title":"t","detail":"","paths":["/a"],"undoable":false)";
    QTest::newRow("valid, unescaped slashes") << "{" + id + R"(,"date":"2026-01-01T00:00:00Z",)" + rest + "}" << true;
    QTest::newRow("valid, keys in another order")
        << QByteArray(R"({"undoable":true,"paths":[],"detail":"d","title":"t","kind":"undo","date":"2026-01-01T10:00:00Z",)" + id + "}") << true;
    QTest::newRow("valid, lower-case id") << QByteArray(R"({"id":"0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9","date":"2026-01-01T00:00:00Z",)" + rest + "}") << true;
    // 02:00 at an offset of two hours is midnight UTC. The row checks that an offset is accepted
    // as well as Z; the resulting time isn't compared here.
    QTest::newRow("valid, offset zone") << "{" + id + R"(,"date":"2026-01-01T02:00:00+02:00",)" + rest + "}" << true;
    QTest::newRow("broken json") << QByteArray(R"({"id":"0A1B)") << false;
    QTest::newRow("not an object") << QByteArray("[1,2]") << false;
    QTest::newRow("missing undoable") << "{" + id + R"(,"date":"2026-01-01T00:00:00Z","kind":"change","title":"t","detail":"","paths":[]})" << false;
    // A number in place of a boolean is refused rather than converted, and so is the number among
    // the paths in the next row.
    QTest::newRow("undoable not a boolean") << "{" + id + R"(,"date":"2026-01-01T00:00:00Z","kind":"change","title":"t","detail":"","paths":[],"undoable":1})" << false;
    QTest::newRow("path not a string") << "{" + id + R"(,"date":"2026-01-01T00:00:00Z","kind":"change","title":"t","detail":"","paths":[3],"undoable":false})" << false;
    QTest::newRow("date with fraction") << "{" + id + R"(,"date":"2026-01-01T00:00:00.5Z",)" + rest + "}" << false;
    QTest::newRow("date without zone") << "{" + id + R"(,"date":"2026-01-01T00:00:00",)" + rest + "}" << false;
    // Has the right shape but names a day that doesn't exist, so matching the pattern alone is not
    // enough to accept a date.
    QTest::newRow("impossible date") << "{" + id + R"(,"date":"2026-02-30T00:00:00Z",)" + rest + "}" << false;
    QTest::newRow("id not a uuid") << QByteArray(R"({"id":"xyz","date":"2026-01-01T00:00:00Z",)" + rest + "}") << false;
}

void TestActivityLog::decodeRejects()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, loads);
    QCOMPARE(ActivityEntry::decode(line).has_value(), loads);
}

void TestActivityLog::icon_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("icon");

    // The title speaks of trash, yet the transfer icon is expected: for this kind the title has no
    // say. Titles decide in the rows of kind change further down.
    QTest::newRow("transfer") << ActivityKind::transfer << QStringLiteral("Move to Trash") << QStringLiteral("velto-transfers");
    QTest::newRow("transfer-failed") << ActivityKind::transferFailed << QString() << QStringLiteral("velto-warning");
    QTest::newRow("error") << ActivityKind::error << QStringLiteral("Rename failed") << QStringLiteral("velto-warning");
    QTest::newRow("undo") << ActivityKind::undo << QStringLiteral("Undo Rename") << QStringLiteral("velto-undo-circle");
    QTest::newRow("remote") << ActivityKind::remote << QString() << QStringLiteral("network-server");
    QTest::newRow("mail") << ActivityKind::mail << QString() << QStringLiteral("velto-envelope");
    // Contains both "Move" and "Trash", so the test for trash has to come before the one for move.
    QTest::newRow("trash before move") << ActivityKind::change << QStringLiteral("Move to Trash") << QStringLiteral("edit-delete");
    QTest::newRow("rename") << ActivityKind::change << QStringLiteral("Batch Rename") << QStringLiteral("velto-rename");
    QTest::newRow("new folder") << ActivityKind::change << QStringLiteral("New Folder") << QStringLiteral("folder-new");
    QTest::newRow("tags") << ActivityKind::change << QStringLiteral("Set Tags") << QStringLiteral("velto-tag");
    QTest::newRow("compress") << ActivityKind::change << QStringLiteral("Compress") << QStringLiteral("package-x-generic");
    QTest::newRow("extract") << ActivityKind::change << QStringLiteral("Extract") << QStringLiteral("package-x-generic");
    QTest::newRow("move") << ActivityKind::change << QStringLiteral("Move") << QStringLiteral("velto-move");
    QTest::newRow("copy") << ActivityKind::change << QStringLiteral("Copy") << QStringLiteral("edit-copy");
    // "Undo" with a capital is not the undo kind, and the title "x" holds no known word, so the
    // entry ends at the fallback icon, edit-copy.
    QTest::newRow("kind compared exactly") << QStringLiteral("Undo") << QStringLiteral("x") << QStringLiteral("edit-copy");
}

void TestActivityLog::icon()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QString, icon);
    ActivityEntry entry;
    entry.kind = kind;
    entry.title = title;
    QCOMPARE(entry.icon(), icon);
}

void TestActivityLog::firstRecordMakesPrivateFolderAndFile()
{
    const QString folder = Paths::dataFolder();
    // Deletes the program's data folder with all its contents, so this test needs an environment
    // where that folder is disposable. Without the removal the log would find a folder that exists
    // already, and its creation and mode would go untested.
    QDir(folder).removeRecursively();
    ActivityLog log;
    QCOMPARE(log.file(), folder + QStringLiteral("/activity.jsonl"));
    log.record(ActivityKind::change, QStringLiteral("Copy"), QString(), {QStringLiteral("/a")}, true);
    QVERIFY(settled(log));

    const QByteArray contents = readAll(log.file());
    QCOMPARE(contents.count('\n'), 1);
    QVERIFY(contents.endsWith('\n'));
    // The comparison is exact: a single bit for group or others fails it, and so does a missing
    // bit for the owner.
    QCOMPARE(mode(folder), 0700);
    QCOMPARE(mode(log.file()), 0600);
}

void TestActivityLog::existingFileIsMadePrivate()
{
    writeFile(file(), validLine(1) + '\n');
    // Readable by everyone, as an older or copied file might be. Recording has to narrow the mode
    // to 0600 and still append below the line that is there.
    QVERIFY(setMode(file(), 0644));
    ActivityLog log(file());
    log.record(ActivityKind::change, QStringLiteral("Copy"));
    QVERIFY(settled(log));
    QCOMPARE(mode(file()), 0600);
    QCOMPARE(titlesInFile(file()), (QStringList{QStringLiteral("entry 1"), QStringLiteral("Copy")}));
}

void TestActivityLog::recordedEntriesReadBackNewestFirst()
{
    ActivityLog writer(file());
    QSignalSpy changed(&writer, &ActivityLog::entriesChanged);
    const QStringList paths{QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b")};
    writer.record(QStringLiteral("move"), QStringLiteral("Moved 2 items"), QStringLiteral("to Desktop"), paths, true);
    writer.record(QStringLiteral("trash"), QStringLiteral("Moved 1 item to Trash"));
    // No event loop has run since the two calls, so record() must emit the signal and update the
    // entries before it returns.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(writer.entries().size(), 2);
    QVERIFY(settled(writer));

    ActivityLog reader(file());
    QVERIFY(!reader.isLoaded());
    QVERIFY(reader.entries().isEmpty());
    reader.load();
    // True as soon as load() has been called, though the entries may still be on their way;
    // hasReadHistory() tells when they have arrived.
    QVERIFY(reader.isLoaded());
    QVERIFY(settled(reader));
    QCOMPARE(reader.entries().size(), 2);
    for (int i = 0; i < 2; ++i) {
        ActivityEntry expected = writer.entries().at(i);
        // The file keeps whole seconds.
        expected.date = expected.date.addMSecs(-expected.date.time().msec());
        QCOMPARE(reader.entries().at(i), expected);
    }
    QCOMPARE(reader.entries().at(0).title, QStringLiteral("Moved 1 item to Trash"));
    QCOMPARE(reader.entries().at(1).paths, paths);
}

void TestActivityLog::pathsAreCappedInOrder()
{
    QStringList paths;
    // One path more than an entry keeps. "/p/0" to "/p/199" stay and "/p/200" is dropped.
    for (int i = 0; i < 201; ++i)
        paths.append(QStringLiteral("/p/%1").arg(i));
    ActivityLog log(file());
    log.record(ActivityKind::change, QStringLiteral("Copy"), QString(), paths);
    // The cut already applies in memory, before anything is written, so the window and the file
    // show the same paths.
    QCOMPARE(log.entries().first().paths, paths.mid(0, 200));
    QVERIFY(settled(log));
    const auto reader = loadedLog(file());
    QVERIFY(reader);
    QCOMPARE(reader->entries().first().paths, paths.mid(0, 200));
}

void TestActivityLog::recordBeforeLoadLandsOnTopOfHistory()
{
    writeFile(file(), validLine(1) + '\n' + validLine(2) + '\n');
    ActivityLog log(file());
    log.record(ActivityKind::change, QStringLiteral("new"));
    // Shown at once; the stored history lands below it when its read arrives.
    QCOMPARE(log.entries().size(), 1);
    QVERIFY(settled(log));
    QCOMPARE(log.entries().size(), 3);
    QCOMPARE(log.entries().at(0).title, QStringLiteral("new"));
    QCOMPARE(log.entries().at(1).title, QStringLiteral("entry 2"));
    // Nobody called load() here, so recording by itself starts the read of the stored history.
    // settled() relies on this flag to know that it must wait for that history.
    QVERIFY(log.isLoaded());
}

void TestActivityLog::loadKeepsNewest()
{
    QByteArray contents;
    for (int i = 1; i <= 6000; ++i)
        contents += validLine(i) + '\n';
    writeFile(file(), contents);
    ActivityLog log(file());
    log.load();
    QVERIFY(settled(log));
    // Of 6,000 lines the oldest 1,000 are left out, so the list runs from entry 6000 down to entry
    // 1001.
    QCOMPARE(log.entries().size(), 5000);
    QCOMPARE(log.entries().first().title, QStringLiteral("entry 6000"));
    QCOMPARE(log.entries().last().title, QStringLiteral("entry 1001"));
}

void TestActivityLog::badLinesAreSkipped()
{
    // Between the two good lines stand broken JSON, a blank line and an object that lacks
    // "undoable". None of them may stop the reading or show up as an entry.
    writeFile(file(), validLine(1) + "\n{broken\n\n" + R"({"id":"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9","date":"2026-01-01T00:00:00Z","kind":"change","title":"t","detail":"","paths":[]})"
                          + "\n" + validLine(2) + "\n");
    ActivityLog log(file());
    log.load();
    QVERIFY(settled(log));
    QCOMPARE(log.entries().size(), 2);
    QCOMPARE(log.entries().at(0).title, QStringLiteral("entry 2"));
    QCOMPARE(log.entries().at(1).title, QStringLiteral("entry 1"));
}

void TestActivityLog::compactionKeepsNewest()
{
    // 5,500 lines on disk, one of them bad: the log holds the newest 5,000 after loading,
    // then 500 more make 5,500, and the 5,501st compacts.
    QByteArray contents = "not an entry\n";
    for (int i = 1; i <= 5500; ++i)
        contents += validLine(i) + '\n';
    writeFile(file(), contents);
    ActivityLog log(file());
    log.load();
    QVERIFY(settled(log));
    for (int i = 1; i <= 500; ++i)
        log.record(ActivityKind::change, QStringLiteral("new %1").arg(i));
    // After loading, memory holds entries 501 to 5500, which is 5,000; the 500 new ones bring it
    // to the limit without passing it, so nothing is cut yet.
    QCOMPARE(log.entries().size(), 5500);
    QVERIFY(settled(log));
    // Appending leaves the old lines alone, the bad one included: 1 + 5,500 + 500 = 6,001. The
    // subtraction removes the empty piece after the last newline.
    QCOMPARE(lines(file()).size() - 1, 6001);

    log.record(ActivityKind::change, QStringLiteral("new 501"));
    QCOMPARE(log.entries().size(), 5000);
    QVERIFY(settled(log));
    QCOMPARE(log.entries().first().title, QStringLiteral("new 501"));
    // 5,000 entries remain, 501 of them new, which leaves room for 4,499 old ones: 5500 - 4499 + 1
    // = 1002.
    QCOMPARE(log.entries().last().title, QStringLiteral("entry 1002"));

    const QStringList titles = titlesInFile(file());
    QCOMPARE(titles.size(), 5000);
    QCOMPARE(titles.first(), QStringLiteral("entry 1002"));
    QCOMPARE(titles.last(), QStringLiteral("new 501"));
    // Compaction writes only decoded entries, so the bad line from the start of the file is gone
    // as well.
    QVERIFY(!titles.contains(QStringLiteral("?")));
    QCOMPARE(mode(file()), 0600);
    // No temporary file left beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("activity.jsonl")});

    const auto reader = loadedLog(file());
    QVERIFY(reader);
    QCOMPARE(reader->entries().size(), 5000);
    QCOMPARE(reader->entries().first().title, QStringLiteral("new 501"));
}

void TestActivityLog::clearForgetsAndDeletes()
{
    writeFile(file(), validLine(1) + '\n');
    ActivityLog log(file());
    log.load();
    QVERIFY(settled(log));
    QSignalSpy changed(&log, &ActivityLog::entriesChanged);
    log.clear();
    QCOMPARE(changed.count(), 1);
    QVERIFY(log.entries().isEmpty());
    QVERIFY(settled(log));
    QVERIFY(!QFileInfo::exists(file()));
    // The log is empty already, so a second clear changes nothing and must not announce a change.
    log.clear();
    QCOMPARE(changed.count(), 1);

    log.record(ActivityKind::change, QStringLiteral("after"));
    QCOMPARE(log.entries().size(), 1);
    QVERIFY(settled(log));
    // The file comes back with the new entry alone: a late write or read from before the clear
    // must not bring "entry 1" back.
    QCOMPARE(titlesInFile(file()), QStringList{QStringLiteral("after")});
}

void TestActivityLog::cutShortLineDoesNotSwallowTheNext()
{
    // 40 bytes end in the middle of the id, and no newline follows, like a write that was
    // interrupted. If the next entry were appended directly, both would form one unreadable line
    // and the new entry would be lost too.
    const QByteArray cut = validLine(2).left(40);
    writeFile(file(), validLine(1) + '\n' + cut);
    ActivityLog log(file());
    log.record(ActivityKind::change, QStringLiteral("next"));
    QVERIFY(settled(log));
    const auto reader = loadedLog(file());
    QVERIFY(reader);
    QCOMPARE(reader->entries().size(), 2);
    QCOMPARE(reader->entries().at(0).title, QStringLiteral("next"));
    QCOMPARE(reader->entries().at(1).title, QStringLiteral("entry 1"));
}

void TestActivityLog::unwritableFolderKeepsEntryInMemory()
{
    if (!modesBind())
        QSKIP("root ignores file modes");
    const QString folder = m_dir->filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(folder));
    // The folder can be entered and listed but nothing can be created in it. Because lookups still
    // work, the later check that the file doesn't exist gets a real answer.
    QVERIFY(setMode(folder, 0500));
    ActivityLog log(folder + QStringLiteral("/activity.jsonl"));
    log.record(ActivityKind::change, QStringLiteral("Copy"));
    QVERIFY(settled(log));
    QCOMPARE(log.entries().size(), 1);
    QVERIFY(!QFileInfo::exists(log.file()));
    QVERIFY(setMode(folder, 0700));
}

void TestActivityLog::unopenableFileIsNeverReplaced()
{
    if (!modesBind())
        QSKIP("root ignores file modes");
    const QByteArray history = validLine(1) + '\n' + validLine(2) + '\n';
    writeFile(file(), history);
    // Neither reading nor writing is allowed, but the folder is still writable, so a log that
    // created a fresh file and moved it into place would succeed and destroy the history. The
    // bytes are compared once the mode is restored.
    QVERIFY(setMode(file(), 0000));

    ActivityLog log(file());
    log.record(ActivityKind::change, QStringLiteral("Copy"));
    QVERIFY(settled(log));
    QCOMPARE(log.entries().size(), 1);
    QVERIFY(setMode(file(), 0600));
    QCOMPARE(readAll(file()), history);
}

void TestActivityLog::unreadableFileSurvivesCompaction()
{
    if (!modesBind())
        QSKIP("root ignores file modes");
    // Writable but unreadable: appends go on, but the history we could not read must not be
    // replaced by the entries of this run.
    writeFile(file(), validLine(1) + '\n');
    QVERIFY(setMode(file(), 0200));
    ActivityLog log(file());
    // One entry more than memory may hold, which is the point where a log with a readable file
    // would compact it.
    for (int i = 1; i <= ActivityLog::maxInMemory + 1; ++i)
        log.record(ActivityKind::change, QStringLiteral("new %1").arg(i));
    QVERIFY(settled(log));
    QCOMPARE(log.entries().size(), ActivityLog::keptOnLoad);
    QVERIFY(setMode(file(), 0600));
    const QStringList titles = titlesInFile(file());
    // Memory was trimmed but the file only grew: the old line plus maxInMemory + 1 new ones. With
    // a limit of 5,500 that makes 5,502.
    QCOMPARE(titles.size(), ActivityLog::maxInMemory + 2);
    QCOMPARE(titles.first(), QStringLiteral("entry 1"));
}

void TestActivityLog::recordWaitsForAnotherWriter()
{
    writeFile(file(), validLine(1) + '\n');
    // Another process's lock, held for a moment by a thread of this one (flock locks
    // belong to the open file, so a second descriptor conflicts like another process).
    const int fd = ::open(QFile::encodeName(file()).constData(), O_WRONLY | O_APPEND);
    QVERIFY(fd >= 0);
    QVERIFY(::flock(fd, LOCK_EX) == 0);
    // The thread writes its line before it lets go of the lock. The order in the file therefore
    // shows whether the log waited: had it not, "mine" would stand above "entry 2".
    std::unique_ptr<QThread> other(QThread::create([fd] {
        QThread::msleep(150);
        const QByteArray line = validLine(2) + '\n';
        QCOMPARE(::write(fd, line.constData(), size_t(line.size())), ssize_t(line.size()));
        ::flock(fd, LOCK_UN);
        ::close(fd);
    }));
    other->start();
    ActivityLog log(file());
    log.record(ActivityKind::change, QStringLiteral("mine"));
    QVERIFY(settled(log));
    // The thread must have ended before its QThread object is destroyed, since destroying a
    // running QThread aborts the process.
    other->wait();
    QCOMPARE(titlesInFile(file()),
             (QStringList{QStringLiteral("entry 1"), QStringLiteral("entry 2"), QStringLiteral("mine")}));
}

void TestActivityLog::recordNeverWaitsOnTheMainThread()
{
    // Another Velto holds the lock: recording shows the entry at once and writes it once the
    // lock is free, on the log's own thread (the main thread used to wait up to 2 s).
    writeFile(file(), validLine(1) + '\n');
    const int fd = ::open(QFile::encodeName(file()).constData(), O_WRONLY | O_APPEND);
    QVERIFY(fd >= 0);
    QVERIFY(::flock(fd, LOCK_EX) == 0);
    ActivityLog log(file());
    log.record(ActivityKind::change, QStringLiteral("mine"));
    QCOMPARE(log.entries().first().title, QStringLiteral("mine"));
    // flock is advisory, so the test can still read the file while the lock is held. This check
    // must come before the release below, or the log's thread could get its line in first.
    QCOMPARE(titlesInFile(file()), QStringList{QStringLiteral("entry 1")});
    ::flock(fd, LOCK_UN);
    ::close(fd);
    QVERIFY(settled(log));
    QCOMPARE(titlesInFile(file()), (QStringList{QStringLiteral("entry 1"), QStringLiteral("mine")}));
}

void TestActivityLog::onlyTheUsersOwnRegularFileIsUsed_data()
{
    // The plain string literals in the rows are stored as QString by Qt Test, which matches the
    // column type.
    QTest::addColumn<QString>("shape");
    QTest::newRow("a link to a file of root's that anyone may write") << "link-to-root";
    QTest::newRow("a link to another file of the user's") << "link-to-own";
    QTest::newRow("a link to /dev/zero") << "link-to-zero";
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a folder") << "folder";
    // Stays last because it moves the root-owned file into the temporary folder. The link-to-root
    // row needs that file at its original place and would be skipped if it ran afterwards.
    QTest::newRow("a file of root's that anyone may write") << "root-owned";
}

void TestActivityLog::onlyTheUsersOwnRegularFileIsUsed()
{
    QFETCH(QString, shape);
    const QByteArray path = QFile::encodeName(file());
    const QString rootOwned = qEnvironmentVariable("VELTO_ROOT_OWNED_FILE");
    QString target;
    if (shape == QLatin1String("link-to-root") || shape == QLatin1String("root-owned")) {
        if (rootOwned.isEmpty() || !QFileInfo::exists(rootOwned))
            QSKIP("needs the file of root's that tests/run-isolated.sh gives an unprivileged run");
        if (shape == QLatin1String("link-to-root")) {
            target = rootOwned;
            QVERIFY(QFile::link(target, file()));
        } else {
            QVERIFY(QFile::rename(rootOwned, file())); // the file stays root's
        }
    } else if (shape == QLatin1String("link-to-own")) {
        target = m_dir->filePath(QStringLiteral("precious.txt"));
        writeFile(target, "mine alone\n");
        QVERIFY(setMode(target, 0644));
        QVERIFY(QFile::link(target, file()));
    } else if (shape == QLatin1String("link-to-zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file()));
    } else if (shape == QLatin1String("fifo")) {
        // The mode is the one a log should have, so the FIFO can only be turned down for not being
        // a regular file.
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    } else {
        QVERIFY(QDir().mkpath(file()));
    }
    // What must stay as it is: the file a link leads to, else what sits at the log's place.
    const QString watched = target.isEmpty() ? file() : target;
    // The test must not read these three shapes either: its own readAll() would hang on the FIFO,
    // never finish on /dev/zero and get nothing from a folder.
    const bool plainFile = shape != QLatin1String("link-to-zero") && shape != QLatin1String("fifo")
        && shape != QLatin1String("folder");
    struct stat before {};
    QCOMPARE(::lstat(QFile::encodeName(watched).constData(), &before), 0);
    const QByteArray contentsBefore = plainFile ? readAll(watched) : QByteArray();

    // A FIFO opened for reading waits for a writer, and /dev/zero never ends: neither may
    // be read, nor anything written through a link.
    ActivityLog log(file());
    log.load();
    log.record(ActivityKind::change, QStringLiteral("Copy"));
    QVERIFY(settled(log));
    // Only the recorded entry is there, so nothing was taken over from whatever sits at the path,
    // and the entry itself isn't lost when the file is refused.
    QCOMPARE(log.entries().size(), 1);
    QCOMPARE(log.entries().first().title, QStringLiteral("Copy"));

    struct stat after {};
    QCOMPARE(::lstat(QFile::encodeName(watched).constData(), &after), 0);
    // Making the log private through a link would show here: the user's other file starts as 0644
    // and would turn into 0600.
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_uid, before.st_uid);
    if (plainFile)
        QCOMPARE(readAll(watched), contentsBefore);
    QVERIFY2(QDir(m_dir->path()).entryList(QStringList{QStringLiteral(".activity*")}, QDir::Files | QDir::Hidden).isEmpty(),
             "no compaction file is made beside it");
}

void TestActivityLog::readingIsBoundedUnderAMemoryLimit()
{
    // A log of 8 GiB (sparse: NUL bytes without line breaks) whose last line is an entry.
    // Read whole it would need 8 GiB; read from its end it needs a few chunks, so a child
    // whose address space may grow by 256 MiB at most reads it.
    const QByteArray line = '\n' + validLine(7) + '\n';
    {
        QFile out(file());
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Growing the file this way sets its length without writing data, so it takes up almost no
        // disk space where sparse files are supported.
        QVERIFY(out.resize(8LL * 1024 * 1024 * 1024));
        QVERIFY(out.seek(out.size()));
        QCOMPARE(out.write(line), line.size());
    }
    const QString zero = m_dir->filePath(QStringLiteral("zero.jsonl"));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zero));
    traceEnabled(); // made before the fork, so the child takes no lock to make it
    const qint64 headroom = 256LL * 1024 * 1024;
    // The limit can't be tried in the test process itself, because every later allocation there
    // would fall under it. After the fork only the calling thread exists in the child, which
    // suffices because readHistory() returns its result directly.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        const qint64 now = addressSpace();
        // The limit is relative to what is already mapped: a process at 500 MiB may grow to 756
        // MiB. A fixed limit could lie below the current size and fail for reasons unrelated to
        // reading.
        const rlimit limit{rlim_t(now + headroom), rlim_t(now + headroom)};
        // Code 3 marks a failed setup, and code 1 further down marks wrong results. _exit skips
        // exit handlers and stdio flushing, which belong to the parent.
        if (now < 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(3);
        const ActivityHistory sparse = ActivityLog::readHistory(file());
        const ActivityHistory endless = ActivityLog::readHistory(zero);
        // The endless file has to be reported as unreadable, and not merely as empty, since an
        // unreadable history must not be replaced by compaction.
        const bool ok = sparse.newestFirst.size() == 1 && sparse.newestFirst.first().title == QLatin1String("entry 7")
            && endless.newestFirst.isEmpty() && endless.unreadable;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status), "the reading child died (out of memory?)");
    QCOMPARE(WEXITSTATUS(status), 0);
}

// Starts a QCoreApplication, so the test needs no display but has the event loop that settled()
// depends on.
QTEST_GUILESS_MAIN(TestActivityLog)
#include "tst_activitylog.moc"
