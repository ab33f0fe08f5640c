/*
 * Checks the self-test runner through a child process and two of its helpers directly. The main
 * function has two roles: with a scenario argument it hands a small set of groups to runSelfTest
 * and exits with its status, otherwise it runs the Qt test class. In that second role, reports
 * takes a row, lets run start the program again in the first role, and compares exit status and
 * printed lines. Scenario names in the table must therefore match the branches of runScenario.
 */
#include "diagnostics/SelfTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <QTimer>

// The runner is checked from the outside: this program runs itself with "--scenario NAME",
// where the runner prints to standard output and returns the exit status; "--scenario NAME
// BATCH" runs only BATCH of it.
static int runScenario(const QString &name, const QString &batch)
{
    std::vector<SelfTestGroup> groups;
    if (name == u"pass") {
        groups.push_back({"a", SelfTestSlot::Listing, QStringLiteral("one"), [](const SelfTestContext &c) {
                              // The runner has to fill its root folder before a group is called,
                              // since the file is expected to be there already.
                              selfTestCheck(QFile::exists(c.root + QStringLiteral("/c2.txt")), QStringLiteral("fixture present"));
                              // The name holds a line break, which the report has to print as a
                              // backslash and an n, so that one check remains one line.
                              selfTestCheck(true, QStringLiteral("read (two\nlines)"));
                              selfTestInfo(QStringLiteral("informative"));
                              selfTestSkip(QStringLiteral("webdav mount"), QStringLiteral("rclone not installed"));
                          }});
    } else if (name == u"twofail") {
        // Listed out of order: the runner orders by slot.
        groups.push_back({"b", SelfTestSlot::SearchInfo, QStringLiteral("late"), [](const SelfTestContext &) {
                              selfTestCheck(false, QStringLiteral("second"));
                          }});
        groups.push_back({"a", SelfTestSlot::Listing, QStringLiteral("early"), [](const SelfTestContext &c) {
                              // Leaves an extra file in the runner's folder. The test for
                              // leftovers in reports thus also covers a folder with content that a
                              // group added.
                              QFile marker(c.root + QStringLiteral("/left-behind"));
                              (void)marker.open(QIODevice::WriteOnly);
                              // A failed check does not end the group: the row for this scenario
                              // expects the PASS line of the next check as well.
                              selfTestCheck(false, QStringLiteral("first"));
                              selfTestCheck(true, QStringLiteral("between"));
                          }});
    } else if (name == u"twice") {
        // A stand-in left beside the real group: its SKIP line would contradict the checks.
        groups.push_back({"a", SelfTestSlot::Listing, QStringLiteral("mail detection"), [](const SelfTestContext &) {
                              selfTestCheck(true, QStringLiteral("provider found"));
                          }});
        groups.push_back({"a", SelfTestSlot::Listing, QStringLiteral("mail detection"), [](const SelfTestContext &) {
                              selfTestSkip(QStringLiteral("mail detection"), QStringLiteral("not built yet"));
                          }});
    }
    return runSelfTest(groups, batch);
}

class TestSelfTestRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reports_data();
    void reports();
    void listFormat();
    void waitKeepsEventsFlowing();

private:
    struct Run { int status; QStringList lines; };
    Run run(const QString &scenario, const QString &batch, const QString &home);
};

TestSelfTestRunner::Run TestSelfTestRunner::run(const QString &scenario, const QString &batch, const QString &home)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The home folder is replaced in the child's environment alone; this process keeps its own.
    env.insert(QStringLiteral("HOME"), home);
    process.setProcessEnvironment(env);
    // An empty batch is still passed as an argument, so the child gets four arguments counting the
    // program name, which is what main looks for.
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--scenario"), scenario, batch});
    process.waitForFinished(30'000);
    return {process.exitCode(),
            QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)};
}

void TestSelfTestRunner::reports_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("batch");
    QTest::addColumn<bool>("writableHome");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("all passed, INFO and SKIP not counted")
        << "pass" << "" << true << 0
        << QStringList{"PASS  fixture present", "PASS  read (two\\nlines)", "INFO  informative",
                       "SKIP webdav mount: rclone not installed", "ALL PASSED"};
    // The exit status is 1 for two failures as it is for one; the number of failures stands in the
    // last line.
    QTest::newRow("two failures in slot order")
        << "twofail" << "" << true << 1 << QStringList{"FAIL  first", "PASS  between", "FAIL  second", "2 FAILED"};
    QTest::newRow("one batch runs alone") << "twofail" << "b" << true << 1 << QStringList{"FAIL  second", "1 FAILED"};
    QTest::newRow("the other batch") << "twofail" << "a" << true << 1
                                    << QStringList{"FAIL  first", "PASS  between", "1 FAILED"};
    // A mistyped batch would otherwise run no checks and look like a success, so the runner has to
    // report it as a failure of its own.
    QTest::newRow("a batch no group has fails") << "pass" << "c" << true << 1
                                               << QStringList{"FAIL  self-test batch named: c", "1 FAILED"};
    // The duplicate counts as one failure, and both groups still run after it: the provider check
    // passes and the SKIP is not counted, which gives 1 FAILED.
    QTest::newRow("a group listed twice fails")
        << "twice" << "" << true << 1
        << QStringList{"FAIL  self-test group listed once: mail detection", "PASS  provider found",
                       "SKIP mail detection: not built yet", "1 FAILED"};
    QTest::newRow("a group listed twice fails in any batch")
        << "twice" << "a" << true << 1
        << QStringList{"FAIL  self-test group listed once: mail detection", "PASS  provider found",
                       "SKIP mail detection: not built yet", "1 FAILED"};
    // The expected lines stay empty because the message after the setup prefix is not fixed here;
    // the test looks at the prefix instead.
    QTest::newRow("home not writable ends at setup") << "pass" << "" << false << 1 << QStringList{};
}

void TestSelfTestRunner::reports()
{
    QFETCH(QString, scenario);
    QFETCH(QString, batch);
    QFETCH(bool, writableHome);
    QFETCH(int, status);
    QFETCH(QStringList, lines);

    // Even root cannot make a folder in /proc.
    const QString home = writableHome ? QDir::homePath() : QStringLiteral("/proc/velto-no-home");
    const Run result = run(scenario, batch, home);
    QCOMPARE(result.status, status);
    if (writableHome) {
        QCOMPARE(result.lines, lines);
    } else {
        // A single line means that no group ran and no closing count was printed after the setup
        // failure.
        QCOMPARE(result.lines.size(), 1);
        QVERIFY2(result.lines[0].startsWith(QStringLiteral("FAIL  setup: ")), qPrintable(result.lines[0]));
    }
    // In the rows with a writable home, the child shares this process's home, so a folder it
    // failed to remove would be found here. Hidden entries are listed too, so a leading dot would
    // not hide a match from the filter's other conditions.
    QVERIFY(QDir::home().entryList({QStringLiteral("VeltoSelfTest-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

void TestSelfTestRunner::listFormat()
{
    QCOMPARE(selfTestList({}), QStringLiteral("[]"));
    // Quote, backslash and line break are the three characters escaped in this sample: the text
    // say "hi" followed by a backslash and a line break comes out with a backslash before each
    // quote, a doubled backslash and a backslash with n.
    QCOMPARE(selfTestList({QStringLiteral("a"), QStringLiteral("say \"hi\"\\\n")}),
             QStringLiteral("[\"a\", \"say \\\"hi\\\"\\\\\\n\"]"));
}

void TestSelfTestRunner::waitKeepsEventsFlowing()
{
    bool fired = false;
    // The flag can change only when the event loop delivers the timer, so a wait that merely slept
    // would run into its 5000 ms limit and return false.
    QTimer::singleShot(30, this, [&fired] { fired = true; });
    QVERIFY(selfTestWait([&fired] { return fired; }, 5000));
    // A condition that never holds has to end the wait with false once the 50 ms are over.
    QVERIFY(!selfTestWait([] { return false; }, 50));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The scenario role is decided before qExec, which would otherwise read these arguments as its
    // own options.
    if (argc == 4 && qstrcmp(argv[1], "--scenario") == 0)
        return runScenario(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestSelfTestRunner test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_selftestrunner.moc"
