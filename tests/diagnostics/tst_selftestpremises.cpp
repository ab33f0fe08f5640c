/*
 * Runs self-test check functions on prepared fixtures and compares the PASS and FAIL lines they
 * print with the expected ones. The tests come in pairs: a data method fills a table, and the test
 * of the same name builds the fixture for one row, calls the check through reportOf and compares
 * the result. reportOf points the process's standard output at a temporary file for the length of
 * the call, so the checks print as usual and need no hook. Standard output and, in the date test,
 * the TZ variable belong to the whole process and have to be put back after use.
 */
#include "TestSupport.h"

#include "diagnostics/FileOpChecks.h"
#include "diagnostics/RenameDateChecks.h"
#include "diagnostics/SelfTest.h"
#include "diagnostics/TransferChecks.h"
#include "platform/Tags.h"
#include "transfers/TransferControl.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTemporaryFile>
#include <QtConcurrentRun>

#include <cstdio>
#include <ctime>
#include <unistd.h>

// Self-test checks that used to pass when what they look at never happened: each is run
// here on a fixture whose premise holds, and on one that breaks it, and the report lines
// are read.
class TestSelfTestPremises : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void undoRestoredTags_data();
    void undoRestoredTags();
    void copiedBytesIdentical_data();
    void copiedBytesIdentical();
    void pausedCopy_data();
    void pausedCopy();
    void caseRenameUndo_data();
    void caseRenameUndo();
    void renameDateInsertion_data();
    void renameDateInsertion();

private:
    // One folder serves the whole test object and goes away with it. Rows that need files put
    // their data tag into the path, so that no row meets what another one left behind.
    QTemporaryDir m_dir;
};

namespace {

// The report lines `run` prints.
QStringList reportOf(const std::function<void()> &run)
{
    // The switch is made on the descriptor, not on a stream object, so text is caught whichever
    // layer of the program prints it.
    QTemporaryFile capture;
    // A capture that cannot start is returned as a report line, so the caller's comparison fails
    // and shows the reason.
    if (!capture.open())
        return {QStringLiteral("capture file not opened")};
    // Text still buffered from before is pushed to the real output first; otherwise it would be
    // flushed into the capture file after the switch.
    std::fflush(stdout);
    // dup2 replaces descriptor 1, so this duplicate is the way back to the real output.
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(capture.handle(), STDOUT_FILENO);
    run();
    // This flush has to come before the descriptor is put back, or lines still in the buffer would
    // go to the real output and be missing from the report.
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    // The duplicated descriptor shares its file offset with the capture handle, so after the run
    // the position is at the end and reading from there would give nothing.
    capture.seek(0);
    // Empty parts are skipped, so the line break at the end of the output adds no extra entry.
    return QString::fromUtf8(capture.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The lines without what the checks add in parentheses.
QStringList verdicts(const QStringList &lines)
{
    // Cuts at the first space followed by a parenthesis: "PASS  x (detail)" becomes "PASS  x", and
    // a line without one stays whole.
    QStringList shortened;
    for (const QString &line : lines)
        shortened.append(line.section(QStringLiteral(" ("), 0, 0));
    return shortened;
}

} // namespace

void TestSelfTestPremises::undoRestoredTags_data()
{
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("line");

    QTest::newRow("untagged again") << QStringList{} << true << "PASS  undo restored original tags";
    // The tag left on the file stands for an undo that did not take the tagging back.
    QTest::newRow("still tagged") << QStringList{"Red"} << true << "FAIL  undo restored original tags";
    // Nothing to read tags from reads as no tags.
    QTest::newRow("item gone") << QStringList{} << false << "FAIL  undo restored original tags";
}

void TestSelfTestPremises::undoRestoredTags()
{
    QFETCH(QStringList, tags);
    QFETCH(bool, exists);
    QFETCH(QString, line);

    const QString path = m_dir.filePath(QStringLiteral("tags-%1.md").arg(QTest::currentDataTag()));
    if (exists) {
        writeFile(path, "second");
        // An empty result is required from the write, so a fixture whose tags could not be set
        // stops here and is not taken for a wrong verdict.
        QCOMPARE(Tags::write(path, tags), QString());
    }
    // The whole list is compared, so an additional line fails the row just as a wrong one does.
    QCOMPARE(reportOf([&] { checkUndoRestoredTags(path); }), QStringList{line});
}

void TestSelfTestPremises::copiedBytesIdentical_data()
{
    QTest::addColumn<QByteArray>("copy");
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QString>("line");

    // An empty value: the file is not there.
    QTest::newRow("same bytes") << QByteArray("abc") << QByteArray("abc") << "PASS  copied bytes are identical";
    // Both contents are three bytes long and differ in the last one, so comparing sizes would not
    // be enough to get FAIL.
    QTest::newRow("other bytes") << QByteArray("abd") << QByteArray("abc") << "FAIL  copied bytes are identical";
    QTest::newRow("no copy") << QByteArray() << QByteArray("abc") << "FAIL  copied bytes are identical";
    // If a file that cannot be read counted as empty, two missing files would look identical; this
    // row demands FAIL for them.
    QTest::newRow("neither file") << QByteArray() << QByteArray() << "FAIL  copied bytes are identical";
}

void TestSelfTestPremises::copiedBytesIdentical()
{
    QFETCH(QByteArray, copy);
    QFETCH(QByteArray, original);
    QFETCH(QString, line);

    const QString folder = m_dir.filePath(QStringLiteral("bytes-%1").arg(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    if (!copy.isEmpty())
        writeFile(folder + QStringLiteral("/copy.bin"), copy);
    if (!original.isEmpty())
        writeFile(folder + QStringLiteral("/original.bin"), original);
    QCOMPARE(reportOf([&] { checkCopiedBytesIdentical(folder + QStringLiteral("/copy.bin"), folder + QStringLiteral("/original.bin")); }),
             QStringList{line});
}

void TestSelfTestPremises::pausedCopy_data()
{
    // With engineRuns a real copy is started under the pause. Without it the check receives a
    // future that is already finished and holds a default outcome.
    QTest::addColumn<bool>("engineRuns");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("engine held at the pause") << true
        << QStringList{"PASS  paused transfer copies nothing", "PASS  cancel leaves no partial copy"};
    QTest::newRow("copy that never started") << false
        << QStringList{"FAIL  paused transfer copies nothing", "FAIL  cancel leaves no partial copy"};
}

void TestSelfTestPremises::pausedCopy()
{
    QFETCH(bool, engineRuns);
    QFETCH(QStringList, lines);

    const QString folder = m_dir.filePath(QStringLiteral("paused-%1").arg(QTest::currentDataTag()));
    writeFile(folder + QStringLiteral("/src/sub/x.bin"), QByteArray(100'000, 'x'));
    // The worker's lambda holds its own reference, so the control stays alive even if a failed
    // comparison leaves this function while the copy is still running.
    const auto control = std::make_shared<TransferControl>();
    // The pause is set before the copy is started, so there is no moment in which the engine could
    // run unpaused.
    control->setPaused(true);
    const QString never = folder + QStringLiteral("/never");
    QFuture<TransferOutcome> copy = engineRuns
        ? QtConcurrent::run([sources = QStringList{folder + QStringLiteral("/src")}, never, control] {
              return copyOrMoveItems(sources, never, false, TransferJob::Conflict::keepBoth, *control);
          })
        : QtFuture::makeReadyFuture(TransferOutcome{});
    QCOMPARE(reportOf([&] { runPausedCopyChecks(*control, copy, never + QStringLiteral("/src")); }), lines);
    // The check has to leave the copy finished: a worker still running would go on using the
    // folder and the control after this row.
    QVERIFY(copy.isFinished());
}

void TestSelfTestPremises::caseRenameUndo_data()
{
    QTest::addColumn<bool>("spellingTaken");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("new spelling free") << false
        << QStringList{"PASS  rename undo: case-only rename succeeded",
                       "PASS  rename undo: single-file case-only undo restored casetest.txt"};
    // The engine never replaces an item: casetest.txt goes to a free name, not to CaseTest.txt.
    QTest::newRow("new spelling taken") << true
        << QStringList{"FAIL  rename undo: case-only rename succeeded",
                       "FAIL  rename undo: single-file case-only undo restored casetest.txt"};
}

void TestSelfTestPremises::caseRenameUndo()
{
    QFETCH(bool, spellingTaken);
    QFETCH(QStringList, lines);

    const QString folder = m_dir.filePath(QStringLiteral("case-%1").arg(QTest::currentDataTag()));
    if (spellingTaken) {
        writeFile(folder + QStringLiteral("/CaseTest.txt"), "taken");
        // On a case-insensitive disk both spellings are one item: nothing is taken there.
        if (QFileInfo::exists(folder + QStringLiteral("/casetest.txt")))
            QSKIP("this disk ignores letter case");
    }
    // An earlier batch on the engine's undo stack: a refused rename must not undo it.
    FileOps ops;
    const QString earlier = m_dir.filePath(QStringLiteral("earlier-%1").arg(QTest::currentDataTag()));
    runBatch(ops, {FileOp::createFolder(m_dir.path(), itemName(earlier))}, QStringLiteral("earlier"));
    // Without this line, an earlier batch that failed to run would show up further down as one
    // that was wrongly undone.
    QVERIFY(QFileInfo::exists(earlier));

    // Details in parentheses are cut off here, so the rows need to state just the verdict and the
    // name of the check.
    QCOMPARE(verdicts(reportOf([&] { runCaseRenameChecksWith(ops, folder); })), lines);
    QVERIFY(QFileInfo::exists(earlier));
    // An undo still under way could remove the earlier folder after the line above has looked at
    // it.
    QVERIFY(!ops.isUndoing());
}

void TestSelfTestPremises::renameDateInsertion_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<bool>("dateAfterName");
    QTest::addColumn<bool>("numberingBeforeDate");
    QTest::addColumn<QStringList>("lines");

    const QStringList passes{"PASS  rename: date insertion before name",
                             "PASS  rename: date insertion preserved with replace numbering"};
    // The fixed date is 14 November in UTC and Los Angeles, already 15 November at UTC+14.
    QTest::newRow("UTC") << QByteArray("UTC") << false << false << passes;
    QTest::newRow("west of UTC") << QByteArray("America/Los_Angeles") << false << false << passes;
    QTest::newRow("next day east") << QByteArray("Pacific/Kiritimati") << false << false << passes;
    // This row spoils the first rule set and leaves the second alone, so exactly one verdict may
    // change; the next row does the reverse.
    QTest::newRow("date after the name") << QByteArray("UTC") << true << false
        << QStringList{"FAIL  rename: date insertion before name",
                       "PASS  rename: date insertion preserved with replace numbering"};
    QTest::newRow("number before the date") << QByteArray("UTC") << false << true
        << QStringList{"PASS  rename: date insertion before name",
                       "FAIL  rename: date insertion preserved with replace numbering"};
}

void TestSelfTestPremises::renameDateInsertion()
{
    QFETCH(QByteArray, zone);
    QFETCH(bool, dateAfterName);
    QFETCH(bool, numberingBeforeDate);
    QFETCH(QStringList, lines);

    const QByteArray savedZone = qgetenv("TZ");
    // qgetenv gives an empty array both for an unset variable and for an empty one, so whether it
    // was set is kept separately.
    const bool hadZone = qEnvironmentVariableIsSet("TZ");
    // Setting the variable is not enough: tzset makes the C library read it again.
    qputenv("TZ", zone);
    ::tzset();
    RenameRules beforeName = dateBeforeNameRules();
    if (dateAfterName)
        beforeName.datePosition = RenameRules::DatePosition::after;
    RenameRules replaceNumbering = dateWithReplaceNumberingRules();
    if (numberingBeforeDate)
        replaceNumbering.numberPosition = RenameRules::NumberPosition::before;
    // The report is stored and compared last, because a failing QCOMPARE returns at once and would
    // leave the row's time zone in force for the rest of the program.
    const QStringList report = reportOf([&] { checkRenameDateInsertion(beforeName, replaceNumbering); });
    // A variable that was not set is removed again. Left empty, it would mean UTC to the C library
    // and not the system's zone.
    if (hadZone)
        qputenv("TZ", savedZone);
    else
        qunsetenv("TZ");
    ::tzset();
    QCOMPARE(report, lines);
}

QTEST_GUILESS_MAIN(TestSelfTestPremises)
#include "tst_selftestpremises.moc"
