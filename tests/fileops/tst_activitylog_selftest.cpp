/*
 * Checks that a process started with the self-test flag keeps its shared log in a private
 * temporary folder and leaves the regular log file uncreated. main() builds the application with
 * that flag before the test first asks for the shared instance.
 */
#include "fileops/ActivityLog.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

// The shared log of a process started with "--selftest": the program's own arguments are
// set up in main() below, before the first use of the shared instance.
class TestActivityLogSelfTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sharedLogUsesPrivateTemporaryFile()
    {
        ActivityLog &log = ActivityLog::shared();
        QVERIFY(!log.file().isEmpty());
        const QString folder = QFileInfo(log.file()).absolutePath();
        QVERIFY2(folder.startsWith(QDir::tempPath() + QStringLiteral("/velto-selftest-activity-")), qPrintable(folder));
        QVERIFY(!folder.startsWith(Paths::dataFolder()));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0700);

        log.record(ActivityKind::change, QStringLiteral("Copy"));
        const QFuture<void> written = log.whenWritten();
        QTRY_VERIFY(written.isFinished());
        QVERIFY(QFileInfo::exists(log.file()));
        // Checked after the write has finished; earlier, a file in the wrong place might simply
        // not have appeared yet.
        QVERIFY(!QFileInfo::exists(ActivityLog::defaultFile()));
    }
};

// Two argument lists are kept apart: the application sees the made-up one, while the real one goes
// to Qt Test. QCoreApplication holds on to its arguments by reference, so they must outlive it.
int main(int argc, char *argv[])
{
    int appArgc = 2;
    char name[] = "velto";
    char flag[] = "--selftest";
    char *appArgv[] = {name, flag, nullptr};
    QCoreApplication app(appArgc, appArgv);
    TestActivityLogSelfTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_activitylog_selftest.moc"
