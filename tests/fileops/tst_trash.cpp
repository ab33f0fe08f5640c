#include "fileops/FileOps.h"
#include "platform/Trash.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// The original paths trash-cli lists.
QStringList trashList()
{
    QProcess p;
    p.start("trash-list", {});
    p.waitForFinished(30000);
    QStringList paths;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        // "2026-12-16 06:47:42 /path/to/item"
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() >= 3)
            paths.append(QString::fromUtf8(line.mid(parts[0].size() + parts[1].size() + 2)));
    }
    return paths;
}

bool run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString shmTrash()
{
    return "/dev/shm/.Trash-" + QString::number(::getuid());
}

} // namespace

class TestTrash : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void trashListedAndPutBack_data();
    void trashListedAndPutBack();
    void otherToolsTrashIsRestorable_data();
    void otherToolsTrashIsRestorable();
    void sameNameTwiceKeepsBothRecords();
    void movingBackOutOfAnOrdinaryFilesFolderKeepsItsNeighbours();
    void undoNeverTakesAnotherItemThatReusedTheName();
    void desktopTrashReportsNoPlace();

private:
    bool m_shmTrashExisted = false;
};

void TestTrash::initTestCase()
{
    if (QStandardPaths::findExecutable("trash-list").isEmpty())
        QSKIP("trash-cli is not installed");
    m_shmTrashExisted = QFileInfo::exists(shmTrash());
}

void TestTrash::cleanupTestCase()
{
    if (!m_shmTrashExisted) {
        // Only empty folders go; another run's items stay.
        QDir().rmdir(shmTrash() + "/files");
        QDir().rmdir(shmTrash() + "/info");
        QDir().rmdir(shmTrash());
    }
}

void TestTrash::trashListedAndPutBack_data()
{
    QTest::addColumn<QString>("base");
    QTest::newRow("home file system") << QDir::homePath();
    QTest::newRow("another file system") << QStringLiteral("/dev/shm");
}

void TestTrash::trashListedAndPutBack()
{
    QFETCH(QString, base);
    QTemporaryDir dir(base + "/velto-trash-XXXXXX");
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("report 1%.txt");
    writeFile(path, "r");

    const FileOps::Applied applied = FileOps::apply(FileOp::trash(path));
    QVERIFY2(!applied.error, applied.error ? qPrintable(applied.error->message) : "");
    QVERIFY(!existsOnDisk(path));
    QVERIFY(applied.path);
    QVERIFY(existsOnDisk(*applied.path));
    const QString trash = base == QDir::homePath() ? Trash::homeTrash() : shmTrash();
    QVERIFY2(applied.path->startsWith(trash + "/files/"), qPrintable(*applied.path));
    QVERIFY(trashList().contains(path));
    QCOMPARE(applied.step, UndoStep::moveBack(*applied.path, path));

    QVERIFY(!FileOps::undoStep(*applied.step));
    QVERIFY(existsOnDisk(path));
    QVERIFY(!trashList().contains(path));
    QVERIFY(!QFileInfo::exists(trash + "/info/report 1%.txt.trashinfo"));
}

void TestTrash::otherToolsTrashIsRestorable_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("base");
    QTest::newRow("gio trash, home") << "gio" << QDir::homePath();
    QTest::newRow("trash-put, home") << "trash-put" << QDir::homePath();
    QTest::newRow("trash-put, other volume") << "trash-put" << QStringLiteral("/dev/shm");
}

void TestTrash::otherToolsTrashIsRestorable()
{
    QFETCH(QString, tool);
    QFETCH(QString, base);
    if (QStandardPaths::findExecutable(tool).isEmpty())
        QSKIP("tool not installed");
    QTemporaryDir dir(base + "/velto-trash-XXXXXX");
    const QString path = dir.filePath("from tool.txt");
    writeFile(path, "t");
    QVERIFY(run(tool, tool == "gio" ? QStringList{"trash", "--", path} : QStringList{"--", path}));
    QVERIFY(!existsOnDisk(path));

    const QList<Trash::Entry> entries = Trash::list();
    auto entry = std::find_if(entries.begin(), entries.end(), [&](const Trash::Entry &e) { return e.originalPath == path; });
    QVERIFY(entry != entries.end());
    QVERIFY(entry->deletionDate.isValid());
    QVERIFY(!FileOps::undoStep(UndoStep::moveBack(entry->trashedPath, entry->originalPath)));
    QVERIFY(existsOnDisk(path));
    QVERIFY(!trashList().contains(path));
}

void TestTrash::sameNameTwiceKeepsBothRecords()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("one")) && QDir().mkpath(dir.filePath("two")));
    writeFile(dir.filePath("one/same.txt"), "1");
    writeFile(dir.filePath("two/same.txt"), "2");
    const FileOps::Applied first = FileOps::apply(FileOp::trash(dir.filePath("one/same.txt")));
    const FileOps::Applied second = FileOps::apply(FileOp::trash(dir.filePath("two/same.txt")));
    QVERIFY(!first.error && !second.error);
    QVERIFY(*first.path != *second.path);
    const QStringList listed = trashList();
    QVERIFY(listed.contains(dir.filePath("one/same.txt")));
    QVERIFY(listed.contains(dir.filePath("two/same.txt")));
    QVERIFY(!FileOps::undoStep(*second.step));
    QVERIFY(!FileOps::undoStep(*first.step));
    QFile one(dir.filePath("one/same.txt"));
    QVERIFY(one.open(QIODevice::ReadOnly));
    QCOMPARE(one.readAll(), QByteArray("1"));
    QVERIFY(existsOnDisk(dir.filePath("two/same.txt")));
}

void TestTrash::movingBackOutOfAnOrdinaryFilesFolderKeepsItsNeighbours()
{
    // A person's own "files" and "info" folders look like a trash but are not one.
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("files")) && QDir().mkpath(dir.filePath("info")));
    writeFile(dir.filePath("files/x.txt"), "x");
    writeFile(dir.filePath("info/x.txt.trashinfo"), "mine");
    QVERIFY(!FileOps::undoStep(UndoStep::moveBack(dir.filePath("files/x.txt"), dir.filePath("x.txt"))));
    QVERIFY(existsOnDisk(dir.filePath("x.txt")));
    QVERIFY(existsOnDisk(dir.filePath("info/x.txt.trashinfo")));
}

void TestTrash::undoNeverTakesAnotherItemThatReusedTheName()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("one")) && QDir().mkpath(dir.filePath("two")));
    writeFile(dir.filePath("one/a.txt"), "1");
    writeFile(dir.filePath("two/a.txt"), "2");
    const FileOps::Applied first = FileOps::apply(FileOp::trash(dir.filePath("one/a.txt")));
    QVERIFY(!first.error);
    // The Trash is emptied elsewhere, then another a.txt takes the free name.
    QVERIFY(QFile::remove(*first.path));
    QVERIFY(QFile::remove(Trash::homeTrash() + "/info/a.txt.trashinfo"));
    const FileOps::Applied second = FileOps::apply(FileOp::trash(dir.filePath("two/a.txt")));
    QCOMPARE(second.path, first.path);

    const std::optional<FileOpError> error = FileOps::undoStep(*first.step);
    QVERIFY(error);
    QVERIFY(!existsOnDisk(dir.filePath("one/a.txt")));
    QVERIFY(existsOnDisk(*second.path));
    QVERIFY(trashList().contains(dir.filePath("two/a.txt")));
}

void TestTrash::desktopTrashReportsNoPlace()
{
    if (QStandardPaths::findExecutable("gio").isEmpty())
        QSKIP("gio is not installed");
    QTemporaryDir dir(QDir::homePath() + "/velto-trash-XXXXXX");
    writeFile(dir.filePath("one.txt"), "1");
    writeFile(dir.filePath("two.txt"), "2");
    const QList<FileOps::DesktopTrashResult> results =
        FileOps::trashWithDesktop({dir.filePath("one.txt"), dir.filePath("two.txt")});
    QCOMPARE(results.size(), 2);
    for (const FileOps::DesktopTrashResult &result : results) {
        QVERIFY(!result.error);
        QVERIFY(!result.place); // gio never says where
    }
    // What gio trashed is still Velto's to restore.
    for (const Trash::Entry &entry : Trash::list()) {
        if (entry.originalPath.startsWith(dir.path()))
            QVERIFY(!FileOps::undoStep(UndoStep::moveBack(entry.trashedPath, entry.originalPath)));
    }
    QVERIFY(existsOnDisk(dir.filePath("one.txt")) && existsOnDisk(dir.filePath("two.txt")));
}

QTEST_APPLESS_MAIN(TestTrash)
#include "tst_trash.moc"
