/*
 * Checks which host names are taken from an ssh config, first from bytes and then from files, and
 * covers two share target helpers as well. The data rows hand one config each to
 * SshConfig::parseHosts and compare the names in the order they first appear. The file test goes
 * through SshConfig::hosts, where a path that can't be used gives an empty list. The tests share
 * no state.
 */
#include "platform/ShareTargets.h"
#include "platform/SshConfig.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestSshConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hostLines_data();
    void hostLines();
    void fileIsReadSafely();
    void kdeConnectDevices();
    void mailAttachesEachFile();
};

void TestSshConfig::hostLines_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QStringList>("hosts");
    QTest::newRow("plain hosts in order")
        << QByteArray("Host mini\n  HostName 10.0.0.2\nHost mac-studio\nHost build\n") << QStringList{"mini", "mac-studio", "build"};
    // "b" stands on both lines and keeps its first place: a, b, then c.
    QTest::newRow("several names on one line, duplicates once")
        << QByteArray("Host a b\nHost b c\n") << QStringList{"a", "b", "c"};
    // Names are judged one by one: "!bad" is left out, while "good" on the same line still counts.
    QTest::newRow("patterns name no one host")
        << QByteArray("Host *\nHost *.lan web?\nHost !bad good\n") << QStringList{"good"};
    QTest::newRow("keyword in any case, with = and comments")
        << QByteArray("# Host commented\nhost=alpha\nHOST beta # trailing\n  Host\tgamma\n") << QStringList{"alpha", "beta", "gamma"};
    QTest::newRow("quoted names")
        << QByteArray("Host \"quoted\" plain\n") << QStringList{"quoted", "plain"};
    // An alias read as an option ("-oProxyCommand=…") would run a command on the next ssh.
    QTest::newRow("a name beginning with a dash is dropped")
        << QByteArray("Host -oProxyCommand=touch%20x safe\nHost --\n") << QStringList{"safe"};
    // HostName and HostKeyAlgorithms begin with "Host", so comparing only the start of the keyword
    // would list example.com as a host.
    QTest::newRow("other keywords and Match blocks are not hosts")
        << QByteArray("HostName example.com\nHostKeyAlgorithms ssh-ed25519\nMatch host x\nInclude other\n") << QStringList{};
    QTest::newRow("CRLF line ends")
        << QByteArray("Host one\r\nHost two\r\n") << QStringList{"one", "two"};
}

void TestSshConfig::hostLines()
{
    QFETCH(QByteArray, config);
    QFETCH(QStringList, hosts);
    QCOMPARE(SshConfig::parseHosts(config), hosts);
}

void TestSshConfig::fileIsReadSafely()
{
    QTemporaryDir dir;
    const QString config = dir.filePath("config");
    writeFile(config, "Host server\n");
    QCOMPARE(SshConfig::hosts(config), QStringList{"server"});
    // Dotfile managers link the file in: followed, as ssh does.
    QVERIFY(QFile::link(config, dir.filePath("linked")));
    QCOMPARE(SshConfig::hosts(dir.filePath("linked")), QStringList{"server"});
    // A missing file gives the same result as a config without hosts.
    QCOMPARE(SshConfig::hosts(dir.filePath("missing")), QStringList());
    // A FIFO would block a plain open until someone writes: refused at once.
    QCOMPARE(::mkfifo(qPrintable(dir.filePath("fifo")), 0600), 0);
    // Nothing ever writes to this FIFO, so a blocking open would hang the test here instead of
    // failing it.
    QCOMPARE(SshConfig::hosts(dir.filePath("fifo")), QStringList());
    // A huge file is not read whole.
    writeFile(dir.filePath("huge"), QByteArray("Host big\n") + QByteArray(2 * 1024 * 1024, '#'));
    // "Host big" is a complete first line, so the empty list shows that the file is refused as a
    // whole and not cut off at some length and parsed.
    QCOMPARE(SshConfig::hosts(dir.filePath("huge")), QStringList());
}

void TestSshConfig::kdeConnectDevices()
{
    const QByteArray output("a1b2c3 Pixel 7\n-d evil\n\nff00 Laptop\n");
    const QList<ShareTargets::Device> devices = ShareTargets::parseDevices(output);
    QCOMPARE(devices.size(), 2);
    QCOMPARE(devices.at(0), (ShareTargets::Device{"a1b2c3", "Pixel 7"}));
    QCOMPARE(devices.at(1), (ShareTargets::Device{"ff00", "Laptop"}));
}

void TestSshConfig::mailAttachesEachFile()
{
    QCOMPARE(ShareTargets::mailArguments({"/a b/one \"x\".pdf", "/two"}),
             (QStringList{"--attach", "/a b/one \"x\".pdf", "--attach", "/two"}));
}

QTEST_GUILESS_MAIN(TestSshConfig)
#include "tst_sshconfig.moc"
