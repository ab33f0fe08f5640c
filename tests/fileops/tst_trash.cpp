/*
 * Trashes real files in the user's own trash folders and puts them back. Files go in through
 * FileOps, gio or trash-put, are looked up with Trash::list or trash-cli's listing, and come out
 * through an undo step that moves them back. A trash keeps the item under "files" and its record
 * under "info", and the tests check that the two stay in step. Rows for a second file system use
 * /dev/shm, whose trash folder is removed at the end if the run created it and it is empty.
 */
#include "fileops/FileOps.h"
#include "platform/FileSystem.h"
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

// `bytes` as printf's %b writes them back: every byte as \0ooo, and a NUL at the end.
QByteArray octalEscaped(const QByteArray &bytes)
{
    QByteArray text;
    // The cast keeps bytes above 0x7f from becoming negative: 0xff gives \0377. Padding fills
    // short numbers, so a space, octal 40, gives \0040.
    for (const char c : bytes)
        text += "\\0" + QByteArray::number(static_cast<unsigned char>(c), 8).rightJustified(3, '0');
    // The closing NUL is the separator that xargs -0 looks for.
    return text + "\\0000";
}

// True only if the program started, ended by itself within 30 seconds and returned 0; a program
// that cannot start makes waitForFinished return false.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The trash of one user at the top of a volume, named by user id: id 1000 gives
// /dev/shm/.Trash-1000.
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
    // Noted before the tests run; a trash that was already there is left alone at the end.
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
        // Comes after its two subfolders because rmdir removes only empty folders; if one of them
        // still holds an item, this call fails and the trash stays.
        QDir().rmdir(shmTrash());
    }
}

void TestTrash::trashListedAndPutBack_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QByteArray>("name");
    // The space and the percent sign both need encoding in the record, where a bare % would read
    // as the start of an escape.
    QTest::newRow("home file system") << QDir::homePath() << QByteArray("report 1%.txt");
    QTest::newRow("another file system") << QStringLiteral("/dev/shm") << QByteArray("report 1%.txt");
    // Decoded lossily, its record named "x\uFFFD 1%.txt", and undo put back another name.
    QTest::newRow("a name that is no UTF-8") << QDir::homePath() << QByteArray("x\xff 1%.txt");
}

void TestTrash::trashListedAndPutBack()
{
    QFETCH(QString, base);
    QFETCH(QByteArray, name);
    // The temporary folder is made below base because the file system an item lies on decides
    // which trash takes it.
    QTemporaryDir dir(base + "/velto-trash-XXXXXX");
    QVERIFY(dir.isValid());
    const QString path = dir.path() + '/' + FileNames::fromKernel(name);
    QVERIFY(writeExact(path, "r"));
    const bool utf8 = name.isValidUtf8(); // trash-list shows other bytes lossily

    const FileOps::Applied applied = FileOps::apply(FileOp::trash(path));
    QVERIFY2(!applied.error, applied.error ? qPrintable(applied.error->message) : "");
    QVERIFY(!existsOnDisk(path));
    QVERIFY(applied.path);
    QVERIFY(existsOnDisk(*applied.path));
    const QString trash = base == QDir::homePath() ? Trash::homeTrash() : shmTrash();
    QVERIFY2(applied.path->startsWith(trash + "/files/"), qPrintable(*applied.path));
    QVERIFY(!utf8 || trashList().contains(path));
    // The record is named after the item's name inside the trash, which can differ from its
    // original name when that was already taken.
    const QString info = trash + "/info/" + itemName(*applied.path) + ".trashinfo";
    // On another disk the record names the item below the disk's top.
    const QString stored = base == QDir::homePath() ? path : path.mid(base.size() + 1);
    QVERIFY(readExact(info).contains(QByteArray("\nPath=" + FileNames::percentEncoded(stored) + '\n')));
    // The step also carries the identity of the trashed file, by which undo can tell it from a
    // later file at the same place.
    QCOMPARE(applied.step, UndoStep::moveBack(*applied.path, path, FileOps::fileIdentity(*applied.path)));

    // undoStep returns an optional error, so an empty result means success. Undo must also delete
    // the record, as checked below.
    QVERIFY(!FileOps::undoStep(*applied.step));
    QCOMPARE(readExact(path), QByteArray("r"));
    QVERIFY(!utf8 || !trashList().contains(path));
    QVERIFY(!existsOnDisk(info));
    QVERIFY(!FileSystem::removeTree(path).failed()); // QTemporaryDir cannot remove such a name
}

void TestTrash::otherToolsTrashIsRestorable_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("gio trash, home") << "gio" << QDir::homePath() << QByteArray("from tool.txt");
    QTest::newRow("trash-put, home") << "trash-put" << QDir::homePath() << QByteArray("from tool.txt");
    QTest::newRow("trash-put, other volume") << "trash-put" << QStringLiteral("/dev/shm") << QByteArray("from tool.txt");
    // gio records the exact bytes percent-encoded; trash-put cannot trash such a name.
    QTest::newRow("gio trash, a name that is no UTF-8") << "gio" << QDir::homePath() << QByteArray("from \xfe tool");
}

// Lets another tool trash the file, then restores it from the record that tool wrote. In the shell
// command the second "sh" fills $0, the folder is $1 and the escaped name is $2; printf turns the
// escapes back into bytes, xargs passes them on as one argument, and -- keeps a name from being
// read as an option.
void TestTrash::otherToolsTrashIsRestorable()
{
    QFETCH(QString, tool);
    QFETCH(QString, base);
    QFETCH(QByteArray, name);
    if (QStandardPaths::findExecutable(tool).isEmpty())
        QSKIP("tool not installed");
    QTemporaryDir dir(base + "/velto-trash-XXXXXX");
    const QString path = dir.path() + '/' + FileNames::fromKernel(name);
    QVERIFY(writeExact(path, "t"));
    // QProcess hands arguments over as UTF-8: the name's own bytes come from printf.
    QVERIFY(run(QStringLiteral("sh"), {QStringLiteral("-c"),
                                       QStringLiteral("cd \"$1\" && printf '%b' \"$2\" | xargs -0 %1 --")
                                           .arg(tool == "gio" ? QStringLiteral("gio trash") : tool),
                                       QStringLiteral("sh"), dir.path(), QString::fromLatin1(octalEscaped(name))}));
    QVERIFY(!existsOnDisk(path));

    const QList<Trash::Entry> entries = Trash::list();
    // The user's trash may hold other items, so the entry is found by the full original path,
    // which the temporary folder makes unique.
    auto entry = std::find_if(entries.begin(), entries.end(), [&](const Trash::Entry &e) { return e.originalPath == path; });
    QVERIFY(entry != entries.end());
    QVERIFY(entry->deletionDate.isValid());
    // No earlier apply supplied this step; it is built from the listed entry alone and carries no
    // file identity.
    QVERIFY(!FileOps::undoStep(UndoStep::moveBack(entry->trashedPath, entry->originalPath)));
    QCOMPARE(readExact(path), QByteArray("t"));
    QVERIFY(!trashList().contains(path));
    QVERIFY(!FileSystem::removeTree(path).failed()); // QTemporaryDir cannot remove such a name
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
    // The second item must get another name in the trash, or it would replace the first.
    QVERIFY(*first.path != *second.path);
    const QStringList listed = trashList();
    QVERIFY(listed.contains(dir.filePath("one/same.txt")));
    QVERIFY(listed.contains(dir.filePath("two/same.txt")));
    QVERIFY(!FileOps::undoStep(*second.step));
    QVERIFY(!FileOps::undoStep(*first.step));
    QFile one(dir.filePath("one/same.txt"));
    QVERIFY(one.open(QIODevice::ReadOnly));
    // Only the contents tell the two files apart: "1" here shows that the first record led back to
    // its own item.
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
    // Undoing a trash deletes the record under "info". Here a file with just such a name lies
    // beside "files", and it must survive because these folders are no trash.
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
    // The record is looked for under the plain name, which the first item gets only if the home
    // trash held no a.txt before.
    QVERIFY(QFile::remove(Trash::homeTrash() + "/info/a.txt.trashinfo"));
    const FileOps::Applied second = FileOps::apply(FileOp::trash(dir.filePath("two/a.txt")));
    // The premise of the test: both steps now point at the same place, so only the stored file
    // identity can tell them apart.
    QCOMPARE(second.path, first.path);

    const std::optional<FileOpError> error = FileOps::undoStep(*first.step);
    QVERIFY(error);
    // The refused undo must change nothing: no file appears at the old place, and the newer item
    // keeps both its data and its record.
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
    // One result per path, in a single call for both.
    QCOMPARE(results.size(), 2);
    for (const FileOps::DesktopTrashResult &result : results) {
        QVERIFY(!result.error);
        QVERIFY(!result.place); // gio never says where
    }
    // What gio trashed is still Velto's to restore.
    for (const Trash::Entry &entry : Trash::list()) {
        // Other items in the user's trash are passed over; only those from this test's folder are
        // put back.
        if (entry.originalPath.startsWith(dir.path()))
            QVERIFY(!FileOps::undoStep(UndoStep::moveBack(entry.trashedPath, entry.originalPath)));
    }
    QVERIFY(existsOnDisk(dir.filePath("one.txt")) && existsOnDisk(dir.filePath("two.txt")));
}

// Processes are awaited with blocking calls, so the tests run without an application object.
QTEST_APPLESS_MAIN(TestTrash)
#include "tst_trash.moc"
