#include "platform/FileOpener.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// A program others may execute but the person may not: said, never asked, never run. Runs
// as an ordinary user (root may execute any file with an execute bit).
class TestRunPermission : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void programTheOwnerMayNotExecuteSaysWhy();
};

void TestRunPermission::programTheOwnerMayNotExecuteSaysWhy()
{
    if (::geteuid() == 0)
        QSKIP("root may execute any file with an execute bit");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tool.sh"));
    QVERIFY(writeExact(path, "#!/bin/sh\ntouch ran\n"));
    QVERIFY(setMode(path, 0677));
    QVERIFY(isProgramFile(path));
    const std::optional<QString> refusal = programRunRefusal(path);
    QCOMPARE(refusal, QStringLiteral("“tool.sh” can't run: you aren't allowed to execute it."));
    bool asked = false;
    QCOMPARE(openOnRequest(path, FileOpener::system(), [&asked](const QString &) { return asked = true; }), refusal);
    QVERIFY(!asked);
}

QTEST_GUILESS_MAIN(TestRunPermission)
#include "tst_runpermission.moc"
