// Connect to Server's rules: the address completed and checked, the recent servers kept
// without passwords, the gio mount run that never carries a password in its arguments, and
// the hosts of an ssh configuration.
#include "platform/Settings.h"
#include "remote/ServerAddress.h"
#include "remotebrowser/ServerConnect.h"

#include <QTemporaryDir>
#include <QTest>

class TestServerAddress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void completion_data();
    void completion();
    void check_data();
    void check();
    void recentServersKeepEightWithoutPasswords();
    void recentServersMoveARepeatToTheTop();
};

namespace {
const QStringList hosts = {QStringLiteral("myserver"), QStringLiteral("pi")};
}

void TestServerAddress::completion_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("completed");
    QTest::newRow("bare word of the ssh configuration") << "myserver" << "sftp://myserver";
    QTest::newRow("bare word elsewhere is smb") << "nas" << "smb://nas";
    QTest::newRow("a host that only begins like an ssh host") << "myserver2" << "smb://myserver2";
    QTest::newRow("user and host") << "al@box" << "sftp://al@box";
    QTest::newRow("spaces and tabs trimmed") << " \tnas/share  " << "smb://nas/share";
    QTest::newRow("a scheme is kept") << "https://dav.example.com/files" << "https://dav.example.com/files";
    QTest::newRow("ssh host trimmed") << "  pi " << "sftp://pi";
}

void TestServerAddress::completion()
{
    QFETCH(QString, typed);
    QFETCH(QString, completed);
    QCOMPARE(completedServerAddress(typed, hosts), completed);
}

void TestServerAddress::check_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("error");    // empty: accepted
    QTest::addColumn<bool>("ssh");
    QTest::addColumn<QString>("target");   // ssh target, or the share URL
    QTest::addColumn<QString>("path");     // ssh folder
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("address");  // as remembered

    const QString noAddress = QStringLiteral("That doesn't look like a server address.");
    const QString dash = QStringLiteral("A server or user name can't begin with “-”.");
    QTest::newRow("ssh host") << "myserver" << "" << true << "myserver" << "" << "" << "sftp://myserver";
    QTest::newRow("ssh with user, port and folder")
        << "sftp://al@box:2222/srv/www" << "" << true << "ssh://al@box:2222" << "/srv/www" << ""
        << "sftp://al@box:2222/srv/www";
    QTest::newRow("ssh password is dropped") << "ssh://al:secret@box" << "" << true << "ssh://al@box" << "" << ""
                                             << "ssh://al@box";
    QTest::newRow("smb share") << "nas/docs" << "" << false << "smb://nas/docs" << "" << "" << "smb://nas/docs";
    QTest::newRow("webdav over https with a password")
        << "https://ann:pw@dav.example.com/files" << "" << false << "davs://ann@dav.example.com/files" << ""
        << "pw" << "https://ann@dav.example.com/files";
    QTest::newRow("ftp") << "ftp://files.example.com" << "" << false << "ftp://files.example.com" << "" << ""
                         << "ftp://files.example.com";
    QTest::newRow("no host") << "smb://" << noAddress << false << "" << "" << "" << "";
    QTest::newRow("not a URL") << "smb://a b:x" << noAddress << false << "" << "" << "" << "";
    QTest::newRow("host that is an option") << "sftp://-oProxyCommand=x" << dash << false << "" << ""
                                            << "" << "";
    QTest::newRow("user that is an option") << "-oProxyCommand=x@box" << dash << false << "" << "" << "" << "";
    QTest::newRow("share host that is an option") << "smb://-x/share" << dash << false << "" << "" << "" << "";
    QTest::newRow("unknown scheme") << "gopher://example.com" << "Velto can't connect to “gopher” servers."
                                    << false << "" << "" << "" << "";
}

void TestServerAddress::check()
{
    QFETCH(QString, typed);
    QFETCH(QString, error);
    QFETCH(bool, ssh);
    QFETCH(QString, target);
    QFETCH(QString, path);
    QFETCH(QString, password);
    QFETCH(QString, address);

    const ServerAddressCheck checked = checkServerAddress(typed, hosts);
    QCOMPARE(checked.error, error);
    QCOMPARE(checked.request.has_value(), error.isEmpty());
    if (!checked.request)
        return;
    const ServerRequest &request = *checked.request;
    QCOMPARE(request.kind == ServerRequest::Kind::ssh, ssh);
    QCOMPARE(ssh ? request.target : request.url.toString(), target);
    QCOMPARE(request.remotePath.value_or(QString()), path);
    QCOMPARE(request.password, password);
    QCOMPARE(request.address, address);
    QVERIFY(!request.url.toString().contains(QLatin1String("secret")));
}

void TestServerAddress::recentServersKeepEightWithoutPasswords()
{
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("Velto.conf")));
    for (int i = 1; i <= 9; ++i)
        rememberServer(QStringLiteral("smb://user:pw%1@nas%1/share").arg(i), settings);

    const QStringList stored = recentServers(settings);
    QCOMPARE(stored.size(), maxRecentServers);
    QCOMPARE(stored.first(), QStringLiteral("smb://user@nas9/share"));
    QCOMPARE(stored.last(), QStringLiteral("smb://user@nas2/share"));
    QVERIFY(!settings.stringValue(QStringLiteral("recentServers")).contains(QLatin1String("pw")));
    // One string, one address a line: what the setting has always held.
    QCOMPARE(settings.stringValue(QStringLiteral("recentServers")).count(u'\n'), maxRecentServers - 1);
    settings.sync();
    QFile file(dir.filePath(QStringLiteral("Velto.conf")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("pw"));
}

void TestServerAddress::recentServersMoveARepeatToTheTop()
{
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("Velto.conf")));
    settings.setString(QStringLiteral("recentServers"), QStringLiteral("\nsftp://pi\n\nsmb://nas/docs\n"));
    QCOMPARE(recentServers(settings), (QStringList{QStringLiteral("sftp://pi"), QStringLiteral("smb://nas/docs")}));
    rememberServer(QStringLiteral("smb://ann:secret@nas/docs"), settings);
    rememberServer(QStringLiteral("smb://nas/docs"), settings);
    QCOMPARE(recentServers(settings),
             (QStringList{QStringLiteral("smb://nas/docs"), QStringLiteral("smb://ann@nas/docs"), QStringLiteral("sftp://pi")}));
    rememberServer(QStringLiteral("sftp://pi"), settings);
    QCOMPARE(recentServers(settings).first(), QStringLiteral("sftp://pi"));
    QCOMPARE(recentServers(settings).count(QStringLiteral("sftp://pi")), 1);
}

QTEST_APPLESS_MAIN(TestServerAddress)
#include "tst_serveraddress.moc"
