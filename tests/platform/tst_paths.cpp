// standardizedPath gives what QDir::cleanPath gives, also where it skips the cleaning of a
// path that is clean already.
#include "platform/Paths.h"

#include <QDir>
#include <QTest>

class TestPaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void standardizedAsCleaned_data();
    void standardizedAsCleaned();
};

void TestPaths::standardizedAsCleaned_data()
{
    QTest::addColumn<QString>("path");
    for (const char *path : {"/", "/a", "/a/b.txt", "/a/", "//a", "/a//b", "/./a", "/a/.", "/a/./b", "/a/..", "/a/../b",
                             "/..", "/a/.b", "/a/..b", "/a/b..", "/.hidden/x", "a/b", "", ".", "/a/b/", "/\u00e9/\u6587"})
        QTest::newRow(path[0] ? path : "(empty)") << QString::fromUtf8(path);
    QTest::newRow("escaped byte") << QString("/caf" + QString(QChar(0xDCE9)) + "/x");
}

void TestPaths::standardizedAsCleaned()
{
    QFETCH(QString, path);
    QCOMPARE(standardizedPath(path), QDir::cleanPath(path));
}

QTEST_APPLESS_MAIN(TestPaths)
#include "tst_paths.moc"
