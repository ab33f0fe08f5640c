#include "CredentialForms.h"
#include "HomeFixture.h"

#include "ai/CredentialText.h"
#include "ai/PrivacyFilter.h"
#include "ai/ReadableFile.h"
#include "core/FolderListing.h"
#include "platform/Paths.h"

#include <sys/stat.h>

class TestPrivacyFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void paths_data();
    void paths();
    void throughLinks_data();
    void throughLinks();
    void listingsMatchOneByOne_data();
    void listingsMatchOneByOne();
    void privateKeysByWhatTheyHold_data();
    void privateKeysByWhatTheyHold();
    void credentialsByWhatTheyHold_data();
    void credentialsByWhatTheyHold();

private:
    HomeFixture m_home;
    QString m_data; // XDG_DATA_HOME, away from the home folder
};

void TestPrivacyFilter::initTestCase()
{
    // Velto's own folder where XDG_DATA_HOME puts it, not only where it usually lies, and
    // named through a link.
    QVERIFY(m_home.setUp());
    m_data = m_home.dir.path() + "/xdg-data";
    const QString realData = m_home.dir.path() + "/xdg-data-real";
    QVERIFY(QDir().mkpath(realData + "/Velto") && HomeFixture::link(realData, m_data));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data));
    const QString h = m_home.real;
    QVERIFY(QDir().mkpath(h + "/.ssh") && QDir().mkpath(h + "/.gnupg") && QDir().mkpath(h + "/Music"));
    QVERIFY(HomeFixture::write(h + "/.ssh/id_rsa") && HomeFixture::write(h + "/.gnupg/pubring.kbx"));
    QVERIFY(HomeFixture::write(h + "/Music/song.mp3"));
    QVERIFY(HomeFixture::link(h + "/.ssh", h + "/Desktop/keys"));
    QVERIFY(HomeFixture::link(h + "/.ssh/id_rsa", h + "/Desktop/notes.txt"));
    QVERIFY(HomeFixture::link("../.gnupg", h + "/Desktop/ring"));
    QVERIFY(HomeFixture::link(h + "/Music/song.mp3", h + "/Desktop/song.mp3"));
    QVERIFY(HomeFixture::link(h + "/Music", h + "/Desktop/music"));
    QVERIFY(HomeFixture::link(h + "/.aws/credentials", h + "/Desktop/cloud"));
    QVERIFY(HomeFixture::link(realData + "/Velto/config.json", h + "/Desktop/settings.json"));
    QVERIFY(HomeFixture::write(h + "/Desktop/.env.production") && HomeFixture::write(h + "/Desktop/plain.txt"));
    QVERIFY(HomeFixture::write(h + "/Desktop/server.PEM") && HomeFixture::write(h + "/Desktop/.envrc"));
}

void TestPrivacyFilter::paths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("isPrivate");
    auto home = [this](const char *name, const char *relative, bool isPrivate) {
        QTest::newRow(name) << m_home.at(QLatin1String(relative)) << isPrivate;
    };
    home("the .ssh folder itself", ".ssh", true);
    home("ssh config", ".ssh/config", true);
    QTest::newRow("a backup on another disk, in capitals") << QStringLiteral("/media/al/Backup/home/al/.SSH/id_rsa") << true;
    QTest::newRow("a backup under /Volumes") << QStringLiteral("/Volumes/Backup/Users/me/.SSH/id_rsa") << true;
    home(".env", "Projects/app/.env", true);
    home(".env.local", "Projects/app/.env.local", true);
    home("prod.env", "Projects/app/prod.env", true);
    home("direnv's .envrc", "Projects/app/.envrc", true);
    home("env.txt is not one", "Projects/app/env.txt", false);
    home("credentials in any case", "Documents/Credentials.JSON", true);
    home("credentials.txt", "Documents/credentials.txt", false);
    home("Brave in a Library folder", "Library/Application Support/BraveSoftware/x", true);
    home("Arcade is not Arc", "Library/Application Support/Arcade/x", false);
    home("certificate by extension", "Downloads/cert.PEM", true);
    home("key extension", "talk.key", true);
    home("password database", "vault.kdbx", true);
    home("Velto's settings there", "Library/Application Support/Velto/config.json", true);
    home("Quarn's settings there", "Library/Application Support/Quarn/config.json", true);
    home("ssh in a name", "Documents/ssh-notes.txt", false);
    home("the aws folder itself", ".aws", true);
    home("the 1Password agent", ".1password/agent.toml", true);
    // Where Linux keeps them.
    home("gnupg", ".gnupg/pubring.kbx", true);
    home("pass", ".password-store/mail/me.gpg", true);
    home("keyrings", ".local/share/keyrings/login.keyring", true);
    home("nss database", ".pki/nssdb/cert9.db", true);
    home("Firefox profile", ".mozilla/firefox/x.default-release/places.sqlite", true);
    home("Firefox as a snap", "snap/firefox/common/.mozilla/firefox/x/places.sqlite", true);
    home("Thunderbird", ".thunderbird/x.default/ImapMail/inbox", true);
    home("Chrome", ".config/google-chrome/Default/Login Data", true);
    home("Chromium", ".config/chromium/Default/Cookies", true);
    home("Brave", ".config/BraveSoftware/Brave-Browser/Default/History", true);
    home("Evolution settings", ".config/evolution/sources/x.source", true);
    home("Evolution mail", ".local/share/evolution/mail/local/inbox", true);
    home("kube", ".kube/config", true);
    home("docker credentials", ".docker/config.json", true);
    home("gcloud", ".config/gcloud/credentials.db", true);
    home("netrc", ".netrc", true);
    home("pgpass", ".pgpass", true);
    home("1Password on Linux", ".config/1Password/settings/settings.json", true);
    home("Bitwarden on Linux", ".config/Bitwarden/data.json", true);
    home("Velto's settings file", ".config/Velto/Velto.conf", true);
    home("Velto's data folder in its usual place", ".local/share/Velto/config.json", true);
    home("Quarn's data folder", ".local/share/Quarn/config.json", true);
    home("start-up entries", ".config/autostart/x.desktop", false);
    home("application entries", ".local/share/applications/x.desktop", false);
    home("a shell start-up file", ".bashrc", false);
    // What was typed into shells and clients stays in their histories, tokens included.
    home("bash history", ".bash_history", true);
    home("zsh history", ".zsh_history", true);
    home("python history", ".python_history", true);
    home("psql history", ".psql_history", true);
    home("mysql history", ".mysql_history", true);
    home("less history", ".lesshst", true);
    home("another REPL's history", ".node_repl_history", true);
    home("git credentials", ".git-credentials", true);
    home("a history file that is not hidden", "Documents/bash_history.txt", false);
    home("a visible name ending in _history", "Documents/family_history", false);
    home("mozilla in a name", "Documents/mozilla-notes.txt", false);
    // The usual credential stores of Linux tools.
    home("aws config", ".aws/config", true);
    home("azure", ".azure/msal_token_cache.json", true);
    home("oracle cloud", ".oci/config", true);
    home("doctl", ".config/doctl/config.yaml", true);
    home("cargo credentials.toml", ".cargo/credentials.toml", true);
    home("cargo credentials", ".cargo/credentials", true);
    home("cargo's settings are not secret", ".cargo/config.toml", false);
    home("gem credentials", ".gem/credentials", true);
    home("maven settings", ".m2/settings.xml", true);
    home("gradle properties", ".gradle/gradle.properties", true);
    home("npm", ".npmrc", true);
    home("pypi", ".pypirc", true);
    home("composer auth", ".config/composer/auth.json", true);
    home("podman auth", ".config/containers/auth.json", true);
    home("terraform credentials", ".terraform.d/credentials.tfrc.json", true);
    home("mysql client options", ".my.cnf", true);
    home("mysql login path", ".mylogin.cnf", true);
    home("postgres service file", ".pg_service.conf", true);
    home("sqlite history", ".sqlite_history", true);
    home("redis history", ".rediscli_history", true);
    home("mongosh", ".mongosh/mongosh_repl_history", true);
    home("dbeaver", ".local/share/DBeaverData/workspace6/General/.dbeaver/credentials-config.json", true);
    home("vault token", ".vault-token", true);
    home("rclone", ".config/rclone/rclone.conf", true);
    home("syncthing", ".local/state/syncthing/config.xml", true);
    home("s3cmd", ".s3cfg", true);
    home("s3fs", ".passwd-s3fs", true);
    home("filezilla", ".config/filezilla/sitemanager.xml", true);
    home("remmina", ".local/share/remmina/group_rdp_x.remmina", true);
    home("kwallet", ".local/share/kwalletd/kdewallet.kwl", true);
    home("gopass", ".local/share/gopass/stores/root/x.gpg", true);
    home("1Password CLI", ".config/op/config", true);
    home("authinfo", ".authinfo.gpg", true);
    home("msmtp", ".msmtprc", true);
    home("gh hosts", ".config/gh/hosts.yml", true);
    home("hub", ".config/hub", true);
    home("Pidgin accounts", ".purple/accounts.xml", true);
    home("Signal", ".config/Signal/config.json", true);
    home("git credentials in XDG", ".config/git/credentials", true);
    // Shells and REPLs under every common name.
    home("fish history", ".local/share/fish/fish_history", true);
    home("fish universal variables", ".config/fish/fish_variables", true);
    home("fish's functions are not secret", ".config/fish/config.fish", false);
    home("zsh history named .histfile", ".histfile", true);
    home("zsh history named .zhistory", ".zhistory", true);
    home("csh history", ".history", true);
    home("ksh history", ".sh_history", true);
    home("nushell history", ".config/nushell/history.txt", true);
    home("nushell's settings are not secret", ".config/nushell/config.nu", false);
    home("xonsh history", ".local/share/xonsh/xonsh-history-x.json", true);
    home("atuin", ".local/share/atuin/history.db", true);
    home("irb history", ".irb_history", true);
    home("node REPL", ".node_repl_history", true);
    home("R history", ".Rhistory", true);
    home("ghci history", ".ghc/ghci_history", true);
    home("the editor's record", ".viminfo", true);
    home("a fish in a name", "Documents/fish_recipes.txt", false);
    QTest::newRow("Velto's config where XDG_DATA_HOME says") << m_data + "/Velto/config.json" << true;
    QTest::newRow("Velto's activity log where XDG_DATA_HOME says") << m_data + "/Velto/activity.jsonl" << true;
    QTest::newRow("another program's data there") << m_data + "/gedit/x" << false;
    QTest::newRow("a .env suffix in /tmp") << QStringLiteral("/tmp/prod.env") << true;
    QTest::newRow("Firefox cookies in a Library folder") << QStringLiteral("/Users/test/Library/Application Support/Firefox/Profiles/default/cookies.sqlite") << true;
}

void TestPrivacyFilter::paths()
{
    QFETCH(QString, path);
    QFETCH(bool, isPrivate);
    QCOMPARE(isPrivatePath(path), isPrivate);
    QCOMPARE(isPrivateResolvingSymlinks(path), isPrivate);
}

void TestPrivacyFilter::throughLinks_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("isPrivate");
    QTest::newRow("a link to .ssh") << "Desktop/keys" << true;
    QTest::newRow("a harmless name for a key") << "Desktop/notes.txt" << true;
    QTest::newRow("inside a relative link to .gnupg") << "Desktop/ring/pubring.kbx" << true;
    QTest::newRow("a link to .ssh made before it existed") << "Desktop/to-ssh" << true;
    QTest::newRow("a dangling link into .aws") << "Desktop/cloud" << true;
    QTest::newRow("a link around the name of Velto's own folder") << "Desktop/settings.json" << true;
    QTest::newRow("a link to a song") << "Desktop/song.mp3" << false;
    QTest::newRow("inside a link to Music") << "Desktop/music/song.mp3" << false;
    QTest::newRow("a plain file") << "Desktop/plain.txt" << false;
}

void TestPrivacyFilter::throughLinks()
{
    QFETCH(QString, relative);
    QFETCH(bool, isPrivate);
    // The link's own path says nothing; only where it leads does.
    QVERIFY(!isPrivatePath(m_home.at(relative)));
    QCOMPARE(isPrivateResolvingSymlinks(m_home.at(relative)), isPrivate);
}

void TestPrivacyFilter::listingsMatchOneByOne_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("a folder of links and secrets") << m_home.at("Desktop");
    QTest::newRow("a private folder reached through a link") << m_home.at("Desktop/keys");
    QTest::newRow("a plain folder reached through a link") << m_home.at("Desktop/music");
    QTest::newRow("the home folder") << m_home.at("");
}

void TestPrivacyFilter::listingsMatchOneByOne()
{
    QFETCH(QString, folder);
    const FolderListing listing = listFolderNow(folder, true);
    QVERIFY2(listing.ok(), qPrintable(listing.error));
    QList<FileItem> expected;
    QStringList paths, expectedPaths;
    for (const FileItem &item : listing.items) {
        paths.append(item.path());
        if (!isPrivateResolvingSymlinks(item.path())) {
            expected.append(item);
            expectedPaths.append(item.path());
        }
    }
    QCOMPARE(withoutPrivateItems(listing.items), expected);
    QCOMPARE(withoutPrivatePaths(paths), expectedPaths);
    if (folder.endsWith("/Desktop")) {
        QStringList names;
        for (const FileItem &item : expected)
            names.append(item.name);
        names.sort();
        QCOMPARE(names, QStringList({"music", "plain.txt", "prefs", "song.mp3", "volume"}));
    }
}

void TestPrivacyFilter::privateKeysByWhatTheyHold_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("holdsKey");
    const QByteArray body = "MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7\n";
    QTest::newRow("PKCS#8") << QByteArray("-----BEGIN PRIVATE KEY-----\n" + body + "-----END PRIVATE KEY-----\n") << true;
    QTest::newRow("RSA") << QByteArray("-----BEGIN RSA PRIVATE KEY-----\n" + body) << true;
    QTest::newRow("EC") << QByteArray("-----BEGIN EC PRIVATE KEY-----\n" + body) << true;
    QTest::newRow("OpenSSH") << QByteArray("-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmU=\n") << true;
    QTest::newRow("encrypted PKCS#8") << QByteArray("-----BEGIN ENCRYPTED PRIVATE KEY-----\n" + body) << true;
    QTest::newRow("OpenPGP secret key") << QByteArray("-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQOYBF...\n") << true;
    QTest::newRow("SSH.com") << QByteArray("---- BEGIN SSH2 ENCRYPTED PRIVATE KEY ----\nComment: \"x\"\nP2/56wAAA\n") << true;
    QTest::newRow("after openssl's bag attributes")
        << QByteArray("Bag Attributes\n    localKeyID: 01 02\nKey Attributes: <No Attributes>\n-----BEGIN PRIVATE KEY-----\n" + body) << true;
    QTest::newRow("inside a JSON service account")
        << QByteArray(R"({"type":"service_account","private_key":"-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY-----\n"})")
        << true;
    QTest::newRow("PuTTY v3") << QByteArray("PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\n") << true;
    QTest::newRow("PuTTY v2 with a byte-order mark") << QByteArray("\xEF\xBB\xBF\nPuTTY-User-Key-File-2: ssh-rsa\n") << true;
    QTest::newRow("a certificate") << QByteArray("-----BEGIN CERTIFICATE-----\n" + body) << false;
    QTest::newRow("a public key") << QByteArray("-----BEGIN PUBLIC KEY-----\n" + body) << false;
    QTest::newRow("an OpenSSH public key") << QByteArray("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAI me@host\n") << false;
    QTest::newRow("words about keys") << QByteArray("Keep the PRIVATE KEY safe; BEGIN with a backup.\n") << false;
    QTest::newRow("PuTTY in a sentence") << QByteArray("The PuTTY-User-Key-File-3 format is documented.\n") << false;
    QTest::newRow("a marker that never closes") << QByteArray(QByteArray("-----BEGIN ") + QByteArray(200, 'A') + " PRIVATE KEY")
                                                << false;
}

void TestPrivacyFilter::privateKeysByWhatTheyHold()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, holdsKey);
    QCOMPARE(holdsPrivateKey(QByteArrayView(contents)), holdsKey);
    QCOMPARE(holdsPrivateKey(QString::fromUtf8(contents)), holdsKey);
    // The same contents in a file with a harmless name, after a page of other text.
    const QString path = m_home.at("Documents/copy-of-something.bak");
    QVERIFY(HomeFixture::write(path, QByteArray(QByteArray(4000, ' ') + "\n" + contents)));
    QCOMPARE(fileHoldsSecret(path), holdsKey);
    // Only a regular file is ever opened: a FIFO of that name is no key (and never waited on).
    QVERIFY(QFile::remove(path));
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    QVERIFY(!fileHoldsSecret(path));
    QVERIFY(QFile::remove(path));
}

void TestPrivacyFilter::credentialsByWhatTheyHold_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("isPrivate");
    for (const CredentialForm &form : privateCredentialForms())
        QTest::addRow("%s", form.name) << form.contents << true;
    for (const CredentialForm &form : readableCredentialTalk())
        QTest::addRow("%s", form.name) << form.contents << false;
}

void TestPrivacyFilter::credentialsByWhatTheyHold()
{
    QFETCH(QByteArray, contents);
    QFETCH(bool, isPrivate);
    QCOMPARE(holdsCredentials(contents), isPrivate);
    QCOMPARE(holdsSecret(QByteArrayView(contents)), isPrivate);
    QCOMPARE(holdsSecret(QString::fromUtf8(contents)), isPrivate);
    // In a file whose name and place say nothing, after a page of other text: private by
    // what it holds, for every reader that opens files for the AI.
    const QString path = m_home.at("Documents/aws-backup.txt");
    QVERIFY(HomeFixture::write(path, QByteArray(QByteArray(4000, ' ') + "\n" + contents)));
    QVERIFY(!isPrivateResolvingSymlinks(path));
    QCOMPARE(fileHoldsSecret(path), isPrivate);
    const auto opened = ReadableFile::open(path);
    const auto *problem = std::get_if<ReadableFile::Problem>(&opened);
    QCOMPARE(problem && *problem == ReadableFile::Problem::refused, isPrivate);
    // Past the judged head the file is no longer refused on opening: the readers judge the
    // text they send (ContentExtractor's own test), bounded like every read.
    QVERIFY(HomeFixture::write(path, QByteArray(QByteArray(secretProbeBytes, ' ') + "\n" + contents)));
    QVERIFY(!fileHoldsSecret(path));
    QVERIFY(QFile::remove(path));
}

QTEST_GUILESS_MAIN(TestPrivacyFilter)
#include "tst_privacyfilter.moc"
