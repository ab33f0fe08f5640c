#include "platform/FileOpener.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// A program whose name is not UTF-8 beside the two names Qt's own file classes would reach
// for it: the lossy decoding ("\uFFFD") and the lossy encoding ("?").
class TestFileOpener : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void programsAreJudgedAndRunByTheirOwnBytes_data();
    void programsAreJudgedAndRunByTheirOwnBytes();
};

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
        QVERIFY(setMode(neighbour, 0755));
    }
    QVERIFY(setMode(item, 0755));
    QCOMPARE(isProgramFile(item), isProgram);
    if (isProgram) {
        // Started in its own folder under its own name: QProcess started another program.
        QCOMPARE(FileOpener::system().run(item), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(readExact(dir.filePath("ran")), QByteArray("mine\n"), 20000);
    }
    QVERIFY(!FileSystem::removeTree(item).failed()); // QTemporaryDir cannot remove such names
}

QTEST_GUILESS_MAIN(TestFileOpener)
#include "tst_fileopener.moc"
