// The job value: what it shows (title, status line, durations, fraction, time left) and
// how it samples its control (smoothed speed, pause).
#include "core/Formatters.h"
#include "transfers/TransferJob.h"

#include <QTest>

using Phase = TransferJob::Phase;
using Clock = std::chrono::steady_clock;

// Drives a TransferJob by hand, with no queue and no engine behind it, and compares what it shows
// at each step. A test moves the job through markPreparing, markRunning and markEnded, writes
// progress into the job's TransferControl, and calls sample() before reading bytes, names or
// speed. The speed tests hand sample() a chosen moment instead of waiting, so each speed follows
// from bytes and seconds written in the test. The expected numbers therefore depend on the order
// and spacing of the samples.
Q_DECLARE_METATYPE(TransferJob::Kind)

class TestTransferJob : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs a slot ending in _data first to fill the table, then calls the slot of the same
    // name once for each row.
    void formatsDurations_data();
    void formatsDurations();
    void titles_data();
    void titles();
    void statusLines();
    void fractionAndTimeLeft();
    void samplingSmoothsSpeed();
    void pauseReachesControlAndRestartsSpeed();
};

void TestTransferJob::formatsDurations_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.4") << 0.4 << "under a second";
    QTest::newRow("1") << 1.0 << "1 s";
    QTest::newRow("42.4") << 42.4 << "42 s";
    // The unit is chosen before rounding: 59.5 is below 60, so it stays in seconds and then rounds
    // up to "60 s", not "1 min 0 s".
    QTest::newRow("59.5 rounds away") << 59.5 << "60 s";
    QTest::newRow("59.6") << 59.6 << "60 s";
    QTest::newRow("60") << 60.0 << "1 min 0 s";
    QTest::newRow("185") << 185.0 << "3 min 5 s";
    // From a minute up the fraction is cut off, not rounded. Rounding 3599.9 would give 3600 and a
    // text of 60 minutes.
    QTest::newRow("3599.9") << 3599.9 << "59 min 59 s";
    QTest::newRow("3600") << 3600.0 << "1 h 0 min";
    // From an hour up the text has hours and minutes only: 7620 = 2 × 3600 + 420, and 420 s are 7
    // min.
    QTest::newRow("7620") << 7620.0 << "2 h 7 min";
}

void TestTransferJob::formatsDurations()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(formatDuration(seconds), text);
}

void TestTransferJob::titles_data()
{
    using Case = Phase::Case;
    QTest::addColumn<TransferJob::Kind>("kind");
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<int>("ending"); // queued: not ended
    QTest::addColumn<QString>("title");
    // A single source is named by the last part of its path; any other count, zero included, reads
    // as "N items". The ending is cast to int to fit its column, and titles() casts it back.
    QTest::newRow("one file") << TransferJob::Kind(TransferJob::Kind::copy) << QStringList{"/x/Report.pdf"} << int(Case::queued)
                              << QString::fromUtf8("Copying “Report.pdf” to Documents");
    QTest::newRow("three moved") << TransferJob::Kind(TransferJob::Kind::move) << QStringList{"/a", "/b", "/c"} << int(Case::done)
                                 << "Moved 3 items to Documents";
    QTest::newRow("no sources") << TransferJob::Kind(TransferJob::Kind::copy) << QStringList() << int(Case::queued)
                                << "Copying 0 items to Documents";
    // The verb comes from the kind alone. A send with two sources reads like a copy in everything
    // but "Sending".
    QTest::newRow("send") << TransferJob::Kind::sendTo("box", std::nullopt) << QStringList{"/a", "/b"} << int(Case::queued)
                          << "Sending 2 items to Documents";
    QTest::newRow("download done") << TransferJob::Kind::downloadFrom("box", "/srv") << QStringList{"/srv/f"} << int(Case::done)
                                   << QString::fromUtf8("Downloaded “f” to Documents");
    // An ending that is no success never reads as one.
    QTest::newRow("copy stopped") << TransferJob::Kind(TransferJob::Kind::copy) << QStringList{"/a", "/b"} << int(Case::cancelled)
                                  << "Stopped copying 2 items to Documents";
    QTest::newRow("move failed") << TransferJob::Kind(TransferJob::Kind::move) << QStringList{"/x/Report.pdf"} << int(Case::failed)
                                 << QString::fromUtf8("Could not move “Report.pdf” to Documents");
    QTest::newRow("send stopped") << TransferJob::Kind::sendTo("box", std::nullopt) << QStringList{"/a"} << int(Case::cancelled)
                                  << QString::fromUtf8("Stopped sending “a” to Documents");
}

void TestTransferJob::titles()
{
    QFETCH(TransferJob::Kind, kind);
    QFETCH(QStringList, sources);
    QFETCH(int, ending);
    QFETCH(QString, title);
    // The path and the shown name of the destination differ on purpose: the title must use
    // "Documents" and never "/dst".
    TransferJob job(kind, sources, QStringLiteral("/dst"), QStringLiteral("Documents"));
    // A failure carries a message, so it is built with Phase::failure and not from the bare case.
    // A queued row skips markEnded and tests the title of a job that has not begun.
    if (ending == Phase::failed)
        job.markEnded(Phase::failure(QStringLiteral("The disk is full.")), std::nullopt, {}, std::nullopt);
    else if (ending != Phase::queued)
        job.markEnded(Phase::Case(ending), std::nullopt, {}, std::nullopt);
    QCOMPARE(job.title(), title);
}

void TestTransferJob::statusLines()
{
    // Expected sizes go through the same formatter as the job's text, so the test fixes the
    // sentence around them and not how a size is written.
    const ByteCountFormatter &bytes = byteFormatter();
    TransferJob job(TransferJob::Kind::copy, {QStringLiteral("/a")}, QStringLiteral("/d"), QStringLiteral("D"));
    QCOMPARE(job.statusText(), QStringLiteral("Waiting"));
    const QDateTime start = QDateTime::currentDateTime();
    job.markPreparing(start);
    QCOMPARE(job.statusText(), QString::fromUtf8("Preparing…"));
    job.markRunning(10'000'000, 3);
    job.control()->finishItem(2'500'000, 1);
    const Clock::time_point t0 = Clock::now();
    // One sample gives no interval to measure, so the line has the two sizes but neither speed nor
    // time left.
    job.sample(t0);
    QCOMPARE(job.statusText(), bytes.string(2'500'000) + " of " + bytes.string(10'000'000));
    job.control()->finishItem(2'500'000, 1);
    // The second sample sees 2,500,000 more bytes after 1 s, so the speed is 2,500,000 bytes/s.
    // The 5,000,000 bytes left then take 2 s.
    job.sample(t0 + std::chrono::seconds(1));
    QCOMPARE(job.speed(), 2'500'000.0);
    QCOMPARE(job.statusText(), bytes.string(5'000'000) + " of " + bytes.string(10'000'000) + QString::fromUtf8(" · ")
                                   + bytes.string(2'500'000) + QString::fromUtf8("/s · 2 s left"));
    job.togglePause();
    QCOMPARE(job.statusText(), QString::fromUtf8("Paused · ") + bytes.string(5'000'000) + " of " + bytes.string(10'000'000));
    // A done job shows its total, 10,000,000, although only 5,000,000 bytes were reported here.
    // The 185 s between start and end become "3 min 5 s", and the note comes last.
    job.markEnded(Phase::done, start.addSecs(185), {}, QStringLiteral("skipped 2"));
    QCOMPARE(job.statusText(), bytes.string(10'000'000) + QString::fromUtf8(" in 3 min 5 s · skipped 2"));
    job.setDates(start, start);
    QCOMPARE(job.statusText(), bytes.string(10'000'000) + QString::fromUtf8(" in under a second · skipped 2"));
    // The earlier size, duration and note must not leak into a stopped job's line.
    job.markEnded(Phase::cancelled, start, {}, std::nullopt);
    QCOMPARE(job.statusText(), QStringLiteral("Stopped"));
    job.markEnded(Phase::failure(QStringLiteral("a.txt no longer exists")), start, {}, std::nullopt);
    QCOMPARE(job.statusText(), QStringLiteral("a.txt no longer exists"));
}

void TestTransferJob::fractionAndTimeLeft()
{
    TransferJob job(TransferJob::Kind::copy, {QStringLiteral("/a")}, QStringLiteral("/d"), QStringLiteral("D"));
    // No total is known yet, and the fraction must still be a plain 0.
    QCOMPARE(job.fraction(), 0.0);
    job.markPreparing(QDateTime::currentDateTime());
    job.markRunning(1000, 1);
    // All 1000 of 1000 bytes are in, which would make 1.0; the cap holds the bar at 0.995 until
    // markEnded.
    job.control()->finishItem(1000, 1);
    job.sample();
    QCOMPARE(job.fraction(), 0.995); // a running job never shows complete
    QVERIFY(!job.secondsLeft());     // nothing left
    job.markEnded(Phase::failure(QStringLiteral("x")), QDateTime::currentDateTime(), {}, std::nullopt);
    QCOMPARE(job.fraction(), 1.0);
    job.markEnded(Phase::done, QDateTime::currentDateTime(), {}, std::nullopt);
    QCOMPARE(job.fraction(), 1.0);

    // This job never gets a total from markRunning, so its fraction must come from having ended
    // and not from dividing by the total.
    TransferJob empty(TransferJob::Kind::copy, {}, QStringLiteral("/d"), QStringLiteral("D"));
    empty.markEnded(Phase::done, QDateTime::currentDateTime(), {}, std::nullopt);
    QCOMPARE(empty.fraction(), 1.0);
}

void TestTransferJob::samplingSmoothsSpeed()
{
    TransferJob job(TransferJob::Kind::copy, {QStringLiteral("/a")}, QStringLiteral("/d"), QStringLiteral("D"));
    job.markPreparing(QDateTime::currentDateTime());
    job.markRunning(100'000, 2);
    TransferControl &control = *job.control();
    const Clock::time_point t0 = Clock::now();
    control.beginItem(QStringLiteral("one"));
    job.sample(t0); // notes the moment only
    QCOMPARE(job.speed(), 0.0);
    QCOMPARE(job.currentName(), QStringLiteral("one"));
    // Bytes of the item in hand count at once: doneBytes is 1000 before any item is finished.
    control.setCurrent(1000);
    job.sample(t0 + std::chrono::milliseconds(400)); // under 0.5 s: the old sample stays
    QCOMPARE(job.doneBytes(), qint64(1000));
    QCOMPARE(job.speed(), 0.0);
    // The interval runs from t0, because the sample at 400 ms was too early to replace it.
    // Measured from 400 ms the 1000 bytes would show no progress at all.
    job.sample(t0 + std::chrono::seconds(1)); // 1000 bytes in 1 s, taken as it is
    QCOMPARE(job.speed(), 1000.0);
    // The finished size replaces the 1000 bytes in hand instead of adding to them. The total goes
    // from 1000 to 4000, hence 3000 bytes in the next second.
    control.finishItem(4000, 1);
    control.beginItem(QString()); // an empty name keeps the last one shown
    job.sample(t0 + std::chrono::seconds(2)); // 3000 bytes/s, smoothed 0.7 old + 0.3 new
    // 700 + 900 = 1600 bytes/s, which leaves (100,000 − 4000) / 1600 = 60 s.
    QCOMPARE(job.speed(), 0.7 * 1000 + 0.3 * 3000);
    QCOMPARE(job.doneFiles(), 1);
    QCOMPARE(job.currentName(), QStringLiteral("one"));
    QCOMPARE(*job.secondsLeft(), (100'000 - 4000) / job.speed());
}

void TestTransferJob::pauseReachesControlAndRestartsSpeed()
{
    TransferJob job(TransferJob::Kind::copy, {QStringLiteral("/a")}, QStringLiteral("/d"), QStringLiteral("D"));
    job.togglePause(); // a queued job can be paused; the flag waits in the control
    QVERIFY(job.isPaused());
    QVERIFY(job.control()->isPaused());
    job.markPreparing(QDateTime::currentDateTime());
    job.markRunning(10'000, 1);
    // The job is now running but still paused, so it offers no time left.
    QVERIFY(!job.secondsLeft());
    job.togglePause();
    QVERIFY(!job.control()->isPaused());
    const Clock::time_point t0 = Clock::now();
    job.sample(t0);
    job.control()->setCurrent(500);
    job.sample(t0 + std::chrono::seconds(1));
    QCOMPARE(job.speed(), 500.0);
    // Pausing and resuming at once is enough to drop the stored sample; no time has to pass in
    // between.
    job.togglePause();
    job.togglePause();
    // The sample before the pause is forgotten: the next one only notes the moment.
    job.control()->setCurrent(9000);
    job.sample(t0 + std::chrono::seconds(2));
    // Had the old sample been kept, 8500 bytes in 1 s would have moved the speed to 0.7 × 500 +
    // 0.3 × 8500 = 2900. The last speed stays on show instead.
    QCOMPARE(job.speed(), 500.0);
}

// Only a core application is created, since nothing here needs a window system.
QTEST_GUILESS_MAIN(TestTransferJob)
#include "tst_transferjob.moc"
