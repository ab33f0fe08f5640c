// The performance probe: its record of answers, its summary line, a whole measured run on
// a real folder, an output that cannot be written, and the step scripts the probes run on.
#include "../browser/BrowserTestSupport.h"

#include "diagnostics/PerfProbe.h"
#include "diagnostics/TimedSteps.h"
#include "platform/ExtendedAttributes.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// The summary line as a reader of the log takes it apart.
struct Summary
{
    int items = -1;
    QString view;
    double cpu = -1, wall = -1, maxStall = -1, stallTotal = -1;
};

std::optional<Summary> parseSummary(const QString &line)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^items=(\d+) view=(\w+) cpu=(\d+\.\d\d)s wall=(\d+\.\d\d)s maxStall=(\d+)ms stallTotal=(\d+)ms$)"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return Summary{match.captured(1).toInt(), match.captured(2), match.captured(3).toDouble(),
                   match.captured(4).toDouble(), match.captured(5).toDouble(), match.captured(6).toDouble()};
}

} // namespace

class TestPerfProbe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordKeepsTheLongestAndLogsOnlyStalls();
    void summaryLineReadsBack();
    void stepsAddedByAStepRunNext();
    void stepsEndWithTheirContext();
    void measuredRunOnAFolder();
    void unwritableOutputIsReported();
};

void TestPerfProbe::recordKeepsTheLongestAndLogsOnlyStalls()
{
    PerfProbe::Pinger pinger;
    pinger.record(QStringLiteral("sel0"), 0.01);
    pinger.record(QStringLiteral("sel1"), 0.05); // exactly the threshold: not a stall
    QCOMPARE(pinger.maxGap, 0.05);
    QCOMPARE(pinger.total, 0.0);
    QCOMPARE(pinger.log, QString());
    pinger.record(QStringLiteral("xattr3"), 0.0804);
    pinger.record(QStringLiteral("tail"), 0.02);
    QCOMPARE(pinger.maxGap, 0.0804);
    QCOMPARE(pinger.total, 0.0804);
    QCOMPARE(pinger.log, QStringLiteral("  xattr3 80ms\n"));
}

void TestPerfProbe::summaryLineReadsBack()
{
    const QString line = PerfProbe::summaryLine(100000, QStringLiteral("tree"), 1.234, 7.5, 0.0876, 0.1234);
    QCOMPARE(line, QStringLiteral("items=100000 view=tree cpu=1.23s wall=7.50s maxStall=88ms stallTotal=123ms\n"));
    const std::optional<Summary> summary = parseSummary(line.trimmed());
    QVERIFY(summary);
    QCOMPARE(summary->items, 100000);
    QCOMPARE(summary->maxStall, 88.0);
}

void TestPerfProbe::stepsAddedByAStepRunNext()
{
    QObject context;
    QStringList ran;
    auto *steps = new TimedSteps(&context);
    QSignalSpy finished(steps, &TimedSteps::finished);
    steps->then([&] {
        ran.append(QStringLiteral("a"));
        steps->then([&] {
            ran.append(QStringLiteral("a1"));
            return 10;
        });
        steps->then([&] {
            ran.append(QStringLiteral("a2"));
            return 0;
        });
        return 0;
    });
    steps->poll([&] { return ran.size() >= 3; }, 5, 10);
    steps->then([&] {
        ran.append(QStringLiteral("b"));
        return TimedSteps::stop;
    });
    steps->then([&] {
        ran.append(QStringLiteral("never"));
        return 0;
    });
    steps->start();
    QVERIFY(ran.isEmpty()); // starts on the next turn of the event loop
    QVERIFY(finished.wait(5000));
    QCOMPARE(ran, (QStringList{QStringLiteral("a"), QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("b")}));
}

void TestPerfProbe::stepsEndWithTheirContext()
{
    auto *context = new QObject;
    bool ranLate = false;
    auto *steps = new TimedSteps(context);
    QSignalSpy finished(steps, &TimedSteps::finished);
    steps->wait(50).then([&] {
        ranLate = true;
        return 0;
    });
    steps->start();
    QPointer<TimedSteps> alive(steps);
    delete context;
    QVERIFY(finished.wait(5000));
    // The script is gone with its timer: no step is left that could run late.
    QTRY_VERIFY(!alive);
    QVERIFY(!ranLate);
}

void TestPerfProbe::measuredRunOnAFolder()
{
    PaneFixture fixture;
    QTemporaryDir root;
    // Seven items: every selection step picks the first one (7 × i mod 7 is 0).
    for (int i = 0; i < 7; ++i)
        touch(root.filePath(QStringLiteral("f%1.txt").arg(i)));
    QTemporaryDir out;
    const QString log = out.filePath(QStringLiteral("perf.txt"));
    BrowserState state(root.path(), fixture.services(false));
    QTRY_COMPARE(state.items().size(), 7);

    QCOMPARE(PerfProbe::runningProbes(), 0);
    PerfProbe::runScenario(state, log, *fixture.settings);
    QCOMPARE(PerfProbe::runningProbes(), 1);
    // While it runs, the probe's attribute appears on the folder shown.
    QTRY_VERIFY_WITH_TIMEOUT(ExtendedAttributes::read(root.path(), "user.velto.perfprobe").has_value(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(PerfProbe::runningProbes(), 0, 30000);

    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(lines.last(), QString()); // ends with a newline
    const std::optional<Summary> summary = parseSummary(lines.first());
    QVERIFY2(summary, qPrintable(lines.first()));
    QCOMPARE(summary->items, 7);
    QCOMPARE(summary->view, QStringLiteral("list"));
    QVERIFY(summary->wall >= 4.0); // 20 + 10 steps of 150 ms and the last second
    QVERIFY(summary->stallTotal <= summary->wall * 1000);
    // Every stall line names a step of the script.
    for (const QString &line : lines.mid(1, lines.size() - 2))
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^  (sel\d+|xattr\d|tail) \d+ms$)")).match(line).hasMatch(),
                 qPrintable(line));
    QCOMPARE(state.selection(), (QSet<QString>{state.items().first().path()}));
    QVERIFY(!ExtendedAttributes::read(root.path(), "user.velto.perfprobe"));
}

void TestPerfProbe::unwritableOutputIsReported()
{
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("missing/perf.txt"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^perf probe: couldn’t write .*perf\\.txt")));
    PerfProbe::writeLogReporting(QStringLiteral("perf probe"), path, QStringLiteral("items=0\n"));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(PerfProbe::writeLog(out.filePath(QStringLiteral("ok.txt")), QStringLiteral("x")), QString());
}

QTEST_GUILESS_MAIN(TestPerfProbe)
#include "tst_perfprobe.moc"
