#include "platform/FileNames.h"
#include "platform/OwnFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TestFileNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kernelNamesGoBothWays_data();
    void kernelNamesGoBothWays();
    void percentEncodingKeepsTheBytes_data();
    void percentEncodingKeepsTheBytes();
    void fileUris_data();
    void fileUris();
    void ownFilesReachTheListedFolder();
};

void TestFileNames::kernelNamesGoBothWays_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");   // what Qt sees
    QTest::addColumn<QString>("shown");  // what a person sees
    const QString escapedFF = QStringLiteral("x") + QChar(0xDCFF);
    QTest::newRow("ascii") << QByteArray("notes.txt") << "notes.txt" << "notes.txt";
    QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80") << QString::fromUtf8("café € 😀")
                           << QString::fromUtf8("café € 😀");
    // The lossy decoding turned this into "x\uFFFD", the name of another file.
    QTest::newRow("a byte that is no utf-8") << QByteArray("x\xff") << escapedFF << QString::fromUtf8("x\xef\xbf\xbd");
    QTest::newRow("the replacement character itself") << QByteArray("x\xef\xbf\xbd") << QString::fromUtf8("x\xef\xbf\xbd")
                                                       << QString::fromUtf8("x\xef\xbf\xbd");
    QTest::newRow("latin-1 name") << QByteArray("r\xe9sum\xe9") << QStringLiteral("r") + QChar(0xDCE9) + "sum" + QChar(0xDCE9)
                                  << QString::fromUtf8("r\xef\xbf\xbdsum\xef\xbf\xbd");
    QTest::newRow("cut-off sequence") << QByteArray("a\xe2\x82") << QStringLiteral("a") + QChar(0xDCE2) + QChar(0xDC82)
                                      << QString::fromUtf8("a\xef\xbf\xbd\xef\xbf\xbd");
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << QString() + QChar(0xDCED) + QChar(0xDCA0) + QChar(0xDC80)
                                       << QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QString() + QChar(0xDCC0) + QChar(0xDCAF)
                                    << QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbd");
    QTest::newRow("leading byte-order mark") << QByteArray("\xef\xbb\xbfname") << QString(QChar(0xFEFF)) + "name"
                                             << QString(QChar(0xFEFF)) + "name";
    QTest::newRow("a path") << QByteArray("/home/al/x\xff/y") << QStringLiteral("/home/al/x") + QChar(0xDCFF) + "/y"
                            << QString::fromUtf8("/home/al/x\xef\xbf\xbd/y");
    // Control characters are shown as their pictures, so a name keeps to one line.
    QTest::newRow("newline") << QByteArray("two\nlines") << QStringLiteral("two\nlines") << QString::fromUtf8("two\u240Alines");
    QTest::newRow("tab, escape and DEL") << QByteArray("\t\x1b\x7f") << QStringLiteral("\t\x1b\x7f")
                                         << QString::fromUtf8("\u2409\u241B\u2421");
}

void TestFileNames::kernelNamesGoBothWays()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(FileNames::fromKernel(bytes), text);
    QCOMPARE(FileNames::toKernel(text), bytes);
    QCOMPARE(FileNames::shown(text), shown);
    QCOMPARE(FileNames::hasEscapedBytes(text), bytes != text.toUtf8());
}

void TestFileNames::percentEncodingKeepsTheBytes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("plain") << "/home/al/notes.txt" << QByteArray("/home/al/notes.txt");
    QTest::newRow("blanks and signs") << "/a b/#1?%.md" << QByteArray("/a%20b/%231%3F%25.md");
    QTest::newRow("utf-8") << QString::fromUtf8("/caf\xc3\xa9") << QByteArray("/caf%C3%A9");
    QTest::newRow("a byte that is no utf-8") << QStringLiteral("/x") + QChar(0xDCFF) << QByteArray("/x%FF");
    QTest::newRow("unreserved stay") << "/a-b_c.d~e" << QByteArray("/a-b_c.d~e");
}

void TestFileNames::percentEncodingKeepsTheBytes()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, encoded);
    QCOMPARE(FileNames::percentEncoded(path), encoded);
    QCOMPARE(FileNames::fromPercentEncoded(encoded), path);
}

void TestFileNames::fileUris_data()
{
    QTest::addColumn<QByteArray>("uri");
    QTest::addColumn<QString>("path"); // "-" for none
    QTest::newRow("empty host") << QByteArray("file:///home/al/x%FF") << QStringLiteral("/home/al/x") + QChar(0xDCFF);
    QTest::newRow("localhost") << QByteArray("file://localhost/tmp/a%20b") << "/tmp/a b";
    QTest::newRow("no authority") << QByteArray("file:/tmp/a") << "/tmp/a";
    QTest::newRow("raw utf-8 from other programs") << QByteArray("file:///tmp/caf\xc3\xa9") << QString::fromUtf8("/tmp/caf\xc3\xa9");
    QTest::newRow("fragment dropped") << QByteArray("file:///tmp/a#frag") << "/tmp/a";
    QTest::newRow("scheme in capitals") << QByteArray("FILE:///tmp/a") << "/tmp/a";
    QTest::newRow("another host") << QByteArray("file://server/share/a") << "-";
    QTest::newRow("another scheme") << QByteArray("sftp://host/a") << "-";
    QTest::newRow("relative") << QByteArray("file:a/b") << "-";
}

void TestFileNames::fileUris()
{
    QFETCH(QByteArray, uri);
    QFETCH(QString, path);
    const std::optional<QString> got = FileNames::pathOfFileUri(uri);
    if (path == QLatin1String("-")) {
        QVERIFY(!got);
        return;
    }
    QVERIFY(got);
    QCOMPARE(*got, path);
    QCOMPARE(FileNames::pathOfFileUri(FileNames::fileUri(path)), std::optional<QString>(path));
}

// An own file under a folder whose name is not UTF-8 is read and replaced there, never in
// the folder whose name is its lossy reading.
void TestFileNames::ownFilesReachTheListedFolder()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QByteArray base = root.path().toUtf8();
    const QByteArray exact = base + "/x\xff";
    const QByteArray lossy = base + "/x\xef\xbf\xbd";
    QCOMPARE(::mkdir(exact.constData(), 0700), 0);
    QCOMPARE(::mkdir(lossy.constData(), 0700), 0);
    const QByteArray decoy = lossy + "/own.json";
    const int fd = ::open(decoy.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "decoy", 5), ssize_t(5));
    ::close(fd);

    const QString file = FileNames::fromKernel(exact) + QStringLiteral("/own.json");
    QVERIFY(!readOwnFile(file, 1024).contents);
    QVERIFY(!replaceOwnFile(file, "mine", QStringLiteral("own.json.new")).failed());
    QCOMPARE(readOwnFile(file, 1024).contents, std::optional<QByteArray>("mine"));
    QVERIFY(openOwnFile(file, O_RDONLY).isOpen());
    QCOMPARE(readOwnFile(FileNames::fromKernel(decoy), 1024).contents, std::optional<QByteArray>("decoy"));
    struct stat st {};
    QCOMPARE(::stat(QByteArray(exact + "/own.json").constData(), &st), 0);
}

QTEST_APPLESS_MAIN(TestFileNames)
#include "tst_filenames.moc"
