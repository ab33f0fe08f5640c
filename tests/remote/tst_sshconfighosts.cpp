// The hosts of the ssh configuration: which names of Host lines count, how the file is read,
// the files it includes, and when it is read again.
#include "remote/SshConfigHosts.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

namespace {

// Moves the file's modification time by `seconds`, as an editor saving it later would.
void ageBy(const QString &path, int seconds)
{
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    const utimbuf times{st.st_atime, st.st_mtime + seconds};
    QVERIFY(::utime(QFile::encodeName(path).constData(), &times) == 0);
}

} // namespace

class TestSshConfigHosts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hostLines_data();
    void hostLines();
    void fileIsReadSafely();
    void includesAreFollowed();
    void readAgainOnlyWhenChanged();
};

void TestSshConfigHosts::hostLines_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QStringList>("hosts");
    QTest::newRow("plain hosts in order")
        << QByteArray("Host mini\n  HostName 10.0.0.2\nHost mac-studio\nHost build\n") << QStringList{"mini", "mac-studio", "build"};
    QTest::newRow("names in order, each once")
        << QByteArray("Host pi\n  HostName 10.0.0.2\nHost nas backup pi\n") << QStringList{"pi", "nas", "backup"};
    QTest::newRow("several names on one line, duplicates once")
        << QByteArray("Host web1 web2\nHost b\nhost web2 db\n") << QStringList{"web1", "web2", "b", "db"};
    QTest::newRow("patterns and negations name no one host")
        << QByteArray("Host *\n  User x\nHost *.lan web? !bastion web\n") << QStringList{"web"};
    QTest::newRow("the self test's fixture")
        << QByteArray("Host *\n  User x\nHost mini mac-mini\n\tHostName 1.2.3.4\nhost box !bad gw?\n")
        << QStringList{"mini", "mac-mini", "box"};
    QTest::newRow("keyword in any case, with = and comments")
        << QByteArray("# Host commented\nhost=alpha\nHOST beta # trailing\n  Host\tgamma\n") << QStringList{"alpha", "beta", "gamma"};
    QTest::newRow("quoted names") << QByteArray("Host \"quoted\" plain\n") << QStringList{"quoted", "plain"};
    // An alias read as an option ("-oProxyCommand=…") would run a command on the next ssh.
    QTest::newRow("a name beginning with a dash is dropped")
        << QByteArray("Host -oProxyCommand=touch%20x safe\nHost --\n") << QStringList{"safe"};
    QTest::newRow("other keywords are not hosts")
        << QByteArray("HostName example.com\nHostKeyAlgorithms ssh-ed25519\nMatch host x\nHost\n") << QStringList{};
    QTest::newRow("names are compared with their case") << QByteArray("Host Pi pi\n") << QStringList{"Pi", "pi"};
    QTest::newRow("CRLF line ends") << QByteArray("Host one\r\nHost two\r\n") << QStringList{"one", "two"};
    QTest::newRow("IPv4-like aliases are hosts here (Send To leaves them out)")
        << QByteArray("Host 10.0.0.7 nas\n") << QStringList{"10.0.0.7", "nas"};
    QTest::newRow("empty") << QByteArray() << QStringList{};
}

void TestSshConfigHosts::hostLines()
{
    QFETCH(QByteArray, config);
    QFETCH(QStringList, hosts);
    QCOMPARE(parseSSHConfigHosts(config), hosts);

    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("config")), config);
    QCOMPARE(sshConfigHosts(dir.filePath(QStringLiteral("config"))), hosts);
}

void TestSshConfigHosts::fileIsReadSafely()
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("config"));
    writeFile(config, "Host server\n");
    QCOMPARE(sshConfigHosts(config), QStringList{"server"});
    // Dotfile managers link the file in: followed, as ssh does.
    QVERIFY(QFile::link(config, dir.filePath(QStringLiteral("linked"))));
    QCOMPARE(sshConfigHosts(dir.filePath(QStringLiteral("linked"))), QStringList{"server"});
    QCOMPARE(sshConfigHosts(dir.filePath(QStringLiteral("missing"))), QStringList());
    // A FIFO would block a plain open until someone writes: refused at once.
    QCOMPARE(::mkfifo(qPrintable(dir.filePath(QStringLiteral("fifo"))), 0600), 0);
    QCOMPARE(sshConfigHosts(dir.filePath(QStringLiteral("fifo"))), QStringList());
    // A huge file is not read whole.
    writeFile(dir.filePath(QStringLiteral("huge")), QByteArray("Host big\n") + QByteArray(2 * 1024 * 1024, '#'));
    QCOMPARE(sshConfigHosts(dir.filePath(QStringLiteral("huge"))), QStringList());
}

void TestSshConfigHosts::includesAreFollowed()
{
    // ~/.ssh/config of the test's own home: relative includes lie in ~/.ssh.
    const QString ssh = QDir::homePath() + QStringLiteral("/.ssh");
    writeFile(ssh + QStringLiteral("/config"),
              "Host first\n"
              "Include config.d/*.conf\n"
              "Include ~/.ssh/absent \"~/other config\"\n"
              "Host last first\n");
    writeFile(ssh + QStringLiteral("/config.d/b.conf"), "Host from-b\n");
    writeFile(ssh + QStringLiteral("/config.d/a.conf"), "Host from-a *.wild\nInclude nested\n");
    writeFile(ssh + QStringLiteral("/config.d/ignored.txt"), "Host never\n");
    writeFile(ssh + QStringLiteral("/nested"), "Host deep\n");
    writeFile(QDir::homePath() + QStringLiteral("/other config"), "Host other\n");
    QCOMPARE(sshConfigHosts(), (QStringList{"first", "from-a", "deep", "from-b", "other", "last"}));

    // A file that includes itself stops at the depth limit instead of looping.
    writeFile(ssh + QStringLiteral("/nested"), "Host deep\nInclude nested\n");
    ageBy(ssh + QStringLiteral("/nested"), 10);
    QCOMPARE(sshConfigHosts(), (QStringList{"first", "from-a", "deep", "from-b", "other", "last"}));

    // A new file in an included folder is found.
    writeFile(ssh + QStringLiteral("/config.d/c.conf"), "Host from-c\n");
    ageBy(ssh + QStringLiteral("/config.d"), 10);
    QCOMPARE(sshConfigHosts(), (QStringList{"first", "from-a", "deep", "from-b", "from-c", "other", "last"}));
}

void TestSshConfigHosts::readAgainOnlyWhenChanged()
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("config"));
    writeFile(config, "Host one\n");
    struct stat first;
    QVERIFY(::stat(QFile::encodeName(config).constData(), &first) == 0);
    QCOMPARE(sshConfigHosts(config), QStringList{"one"});
    // Rewritten with the same size and its old time put back: the kept list proves that an
    // unchanged file is not read again.
    writeFile(config, "Host two\n");
    const timespec times[2] = {first.st_atim, first.st_mtim};
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(config).constData(), times, 0) == 0);
    QCOMPARE(sshConfigHosts(config), QStringList{"one"});
    ageBy(config, 5);
    QCOMPARE(sshConfigHosts(config), QStringList{"two"});
    QVERIFY(QFile::remove(config));
    QCOMPARE(sshConfigHosts(config), QStringList());
    writeFile(config, "Host three\n");
    QCOMPARE(sshConfigHosts(config), QStringList{"three"});
}

QTEST_GUILESS_MAIN(TestSshConfigHosts)
#include "tst_sshconfighosts.moc"
