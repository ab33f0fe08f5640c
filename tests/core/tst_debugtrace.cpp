#include "core/DebugTrace.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <ctime>
#include <QSignalSpy>
#include <QTimer>
#include <QCoreApplication>
#include <QThread>
#include <QtConcurrentMap>

#include <memory>
#include <numeric>
#include <sys/stat.h>

// Built twice: with the "VeltoSnapshot" launch option (trace on) and without it (TRACE_OFF).
class TestDebugTrace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void noFolderMeansNoFile();
    void linesAppendWithThreadMarks();
    void stallIsLoggedOnce();
    void concurrentLinesStayWhole();

private:
    QStringList lines() const;
    QString m_log;
};

void TestDebugTrace::initTestCase()
{
#ifndef TRACE_OFF
    Settings::shared().setLaunchOptions({QStringLiteral("test"), QStringLiteral("-VeltoSnapshot"), QStringLiteral("1")});
#endif
    m_log = Paths::debugLogFile();
    QDir(QFileInfo(m_log).absolutePath()).removeRecursively();
}

QStringList TestDebugTrace::lines() const
{
    QFile file(m_log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestDebugTrace::noFolderMeansNoFile()
{
    // Velto never creates the VeltoBuild folder: the first line without it is dropped.
    debugTrace(QStringLiteral("dropped"));
    QVERIFY(!QFileInfo::exists(m_log));
    QVERIFY(!QFileInfo::exists(QFileInfo(m_log).absolutePath()));
}

void TestDebugTrace::linesAppendWithThreadMarks()
{
    QVERIFY(QDir().mkpath(QFileInfo(m_log).absolutePath()));
    debugTrace(QStringLiteral("on main"));
    std::unique_ptr<QThread> worker(QThread::create([] { debugTrace(QStringLiteral("on worker")); }));
    worker->start();
    worker->wait();
#ifdef TRACE_OFF
    QVERIFY(!traceEnabled());
    QVERIFY(!QFileInfo::exists(m_log));
#else
    QVERIFY(traceEnabled());
    const QStringList written = lines();
    QCOMPARE(written.size(), 2);
    QVERIFY2(QRegularExpression(QStringLiteral("^-?\\d+\\.\\d{3} on main \\[main\\]$")).match(written[0]).hasMatch(),
             qPrintable(written[0]));
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+\\.\\d{3} on worker$")).match(written[1]).hasMatch(),
             qPrintable(written[1]));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(m_log).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
#endif
}

void TestDebugTrace::stallIsLoggedOnce()
{
    const qsizetype timersBefore = QCoreApplication::instance()->findChildren<QTimer *>().size();
    startStallWatchdog();
#ifdef TRACE_OFF
    // Off: no watchdog runs, so nothing can ever be written.
    QCOMPARE(QCoreApplication::instance()->findChildren<QTimer *>().size(), timersBefore);
#else
    const QList<QTimer *> timers = QCoreApplication::instance()->findChildren<QTimer *>();
    QCOMPARE(timers.size(), timersBefore + 1);
    // A few idle ticks first, so the watchdog measures from a tick of its own.
    QSignalSpy ticks(timers.last(), &QTimer::timeout);
    QTRY_VERIFY(ticks.size() >= 3);
    // The main thread is blocked once between two marks, asleep for 0.15 s and then working
    // for 0.2 s of its own processor time; the mark after it is written once the watchdog has
    // ticked twice more.
    QTimer::singleShot(0, [] {
        debugTrace(QStringLiteral("blocking"));
        QThread::msleep(150);
        const auto cpu = [] {
            timespec now{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
        };
        for (const double start = cpu(); cpu() - start < 0.2;) {
        }
        QTimer::singleShot(120, [] { debugTrace(QStringLiteral("resumed")); });
    });
    QTRY_VERIFY_WITH_TIMEOUT(lines().filter(QStringLiteral(" resumed [main]")).size() == 1, 10'000);
    const QStringList written = lines();
    const qsizetype from = written.indexOf(QRegularExpression(QStringLiteral(".* blocking \\[main\\]")));
    const qsizetype to = written.indexOf(QRegularExpression(QStringLiteral(".* resumed \\[main\\]")));
    QVERIFY(from >= 0 && to > from);
    // A loaded machine may add short stalls of its own; the blocked 0.35 s shows as one line,
    // whose busy part is the work and not the sleep.
    const QRegularExpression stallLine(
        QStringLiteral("MAIN STALL (\\d+\\.\\d\\d)s \\(busy (\\d+\\.\\d\\d)s\\) \\[main\\]$"));
    int forced = 0;
    for (const QString &line : written.mid(from + 1, to - from - 1).filter(QStringLiteral("MAIN STALL"))) {
        const QRegularExpressionMatch match = stallLine.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        const double gap = match.captured(1).toDouble(), busy = match.captured(2).toDouble();
        if (gap >= 0.34) {
            ++forced;
            QVERIFY2(busy >= 0.19 && busy <= gap - 0.14, qPrintable(line));
        }
    }
    QCOMPARE(forced, 1);
#endif
}

void TestDebugTrace::concurrentLinesStayWhole()
{
#ifndef TRACE_OFF
    const QString payload(2000, QLatin1Char('x'));
    QList<int> ids(16);
    std::iota(ids.begin(), ids.end(), 0);
    QtConcurrent::blockingMap(ids, [&payload](int id) {
        for (int i = 0; i < 50; ++i)
            debugTrace(QStringLiteral("w%1 ").arg(id) + payload);
    });
    const QStringList written = lines().filter(QRegularExpression(QStringLiteral(" w\\d+ ")));
    QCOMPARE(written.size(), 16 * 50);
    for (const QString &line : written)
        QVERIFY2(line.endsWith(payload), "a line was split by another writer");
#endif
}

QTEST_GUILESS_MAIN(TestDebugTrace)
#include "tst_debugtrace.moc"
