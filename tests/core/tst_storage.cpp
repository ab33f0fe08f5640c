/*
 * Checks how paths are sorted into storages (the computer's own disk, external drives, network
 * shares and cloud folders) and how these are named, listed and searched. Fixture makes its
 * folders on the real disk but writes the mount table by hand, and environment() hands both to the
 * code under test, so the mounts do not depend on the machine. StoragePlaces first classifies a
 * path, and the Storage it returns goes back into trail. capacityOfRealFolders is the exception:
 * it asks the running system.
 */
#include "core/Storage.h"
#include "core/Volumes.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The fixture: a home folder in a temporary folder whose parent is a second partition,
// a USB stick, an NFS share and gvfs with one SMB share and one Google Drive share.
struct Fixture
{
    // Owns everything below it on disk: the whole tree is removed when the fixture is destroyed.
    QTemporaryDir base;
    QString home;
    QString runtime;
    QString gvfs;
    QString smbShare;
    QString driveShare;

    Fixture()
    {
        home = base.filePath(QStringLiteral("home/ann"));
        runtime = base.filePath(QStringLiteral("run"));
        gvfs = runtime + QStringLiteral("/gvfs");
        smbShare = gvfs + QStringLiteral("/smb-share:server=nas,share=docs");
        driveShare = gvfs + QStringLiteral("/google-drive:host=gmail.com,user=ann");
        // Two Dropbox folders make the names need a suffix. Boxes only begins like a provider and
        // .dropbox-dist is a dot folder; neither may show up as a cloud place.
        for (const QString &folder : QStringList{home + QStringLiteral("/Documents/Taxes"), home + QStringLiteral("/Dropbox"),
                                      home + QStringLiteral("/Dropbox (Work)"), home + QStringLiteral("/Boxes"),
                                      home + QStringLiteral("/.dropbox-dist"), smbShare, driveShare})
            QDir().mkpath(folder);
        QFile mega(home + QStringLiteral("/MEGA")); // a file, not a sync folder
        mega.open(QIODevice::WriteOnly);
    }

    QByteArray mountInfo() const
    {
        // The parent of home, and not home itself, is the mount point, as with a separate /home
        // partition. Mount tables write a space as \040, so one in the temporary path has to be
        // escaped or it would split the field.
        const QByteArray homeParent = QFile::encodeName(QFileInfo(home).path()).replace(" ", "\\040");
        // The proc, cgroup2 and home partition lines are there to be left out:
        // volumesAndCloudPlaces expects none of them. The gvfs line mounts a single folder, so its
        // shares have to be found by looking inside it and not in this table.
        return "22 1 8:2 / / rw shared:1 - ext4 /dev/velto-fixture-root rw\n"
               "23 22 0:21 / /proc rw - proc proc rw\n"
               "26 22 8:3 / " + homeParent + " rw shared:2 - ext4 /dev/sda3 rw\n"
               "30 22 0:41 / " + QFile::encodeName(gvfs) + " rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
               "31 22 8:17 / /media/ann/USB\\040STICK rw shared:5 - vfat /dev/sdb1 rw\n"
               "32 22 0:50 / /mnt/nas rw shared:7 - nfs4 nas:/export rw\n"
               "33 22 0:30 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n";
    }

    PlaceEnvironment environment() const
    {
        const MountTable table(parseMountInfo(mountInfo()), QStringLiteral("ann"), runtime);
        // The lambda holds its own copy of the table, so the environment stays usable apart from
        // the fixture. The mounts are thereby fixed, while the folders under home are real and can
        // change between two calls.
        return PlaceEnvironment{home, [table] { return table; }};
    }
};

using Kind = Storage::Kind;

} // namespace

// Lets the kind be a column type for addColumn and QFETCH. The macro has to stand at global scope,
// outside the namespace above.
Q_DECLARE_METATYPE(Storage::Kind)

class TestStorage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void classificationAndTrails_data();
    void classificationAndTrails();
    void providerNamesFollowTheAccountsInHome();
    void cloudProviderOfAFolderName_data();
    void cloudProviderOfAFolderName();
    void searchScopesHonourHomeOnly();
    void volumesAndCloudPlaces();
    void displayNames_data();
    void displayNames();
    void capacityOfRealFolders();
    void kindsFromRawValues();

private:
    // Shared by the tests that leave the folders as they are. A test that adds or removes accounts
    // makes its own Fixture, or the names expected elsewhere would change with the order of the
    // tests.
    Fixture m_fixture;
};

void TestStorage::classificationAndTrails_data()
{
    QTest::addColumn<QString>("path"); // "~" is the fixture's home, "@" its gvfs folder
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("provider");
    // The folders between the top of the storage and the item, without the item itself:
    // Documents/Taxes/a.pdf gives "Documents › Taxes". With no folder in between, the name of the
    // storage stands in, or "Home" directly in the home folder.
    QTest::addColumn<QString>("trail");

    const QString dropbox = QStringLiteral("dropbox");
    QTest::newRow("home document") << "~/Documents/Taxes/a.pdf" << "/" << "This Computer" << Kind::local << "" << "Documents › Taxes";
    QTest::newRow("file directly in home") << "~/a.txt" << "/" << "This Computer" << Kind::local << "" << "Home";
    // The path has to be cleaned before it is matched: taken as text it begins with the Dropbox
    // folder and would be classed as cloud.
    QTest::newRow("dot-dot cleaned away") << "~/Dropbox/../Documents/a.pdf" << "/" << "This Computer" << Kind::local << "" << "Documents";
    QTest::newRow("folder that only begins like a provider") << "~/Boxes/a" << "/" << "This Computer" << Kind::local << "" << "Boxes";
    QTest::newRow("file at the top of the disk") << "/a.bin" << "/" << "This Computer" << Kind::local << "" << "This Computer";
    QTest::newRow("system folder") << "/usr/share/a" << "/" << "This Computer" << Kind::local << "" << "usr › share";
    // The last part counts as the item even when it is a folder, so ann is left out of the trail.
    // The folder above the mounted stick still belongs to the root disk.
    QTest::newRow("/media/USER itself") << "/media/ann" << "/" << "This Computer" << Kind::local << "" << "media";
    QTest::newRow("USB stick") << "/media/ann/USB STICK/x/y.bin" << "/media/ann/USB STICK" << "USB STICK"
                               << Kind::external << "" << "x";
    QTest::newRow("top of the USB stick") << "/media/ann/USB STICK/y.bin" << "/media/ann/USB STICK" << "USB STICK"
                                          << Kind::external << "" << "USB STICK";
    QTest::newRow("NFS share") << "/mnt/nas/a/b.txt" << "/mnt/nas" << "nas" << Kind::network << "" << "a";
    QTest::newRow("gvfs SMB share") << "@/smb-share:server=nas,share=docs/Reports/q.pdf"
                                    << "@/smb-share:server=nas,share=docs" << "docs on nas" << Kind::network << ""
                                    << "Reports";
    QTest::newRow("gvfs Google Drive") << "@/google-drive:host=gmail.com,user=ann/My Drive/a.zip"
                                       << "@/google-drive:host=gmail.com,user=ann" << "Google Drive" << Kind::cloud
                                       << "google-drive" << "My Drive";
    QTest::newRow("Dropbox next to a second account") << "~/Dropbox/Work/a.zip" << "~/Dropbox" << "Dropbox"
                                                      << Kind::cloud << dropbox << "Work";
    QTest::newRow("second Dropbox account") << "~/Dropbox (Work)/Plans/2024/p.pdf" << "~/Dropbox (Work)"
                                            << "Dropbox (Work)" << Kind::cloud << dropbox << "Plans › 2024";
    QTest::newRow("top of the Dropbox folder") << "~/Dropbox/a.zip" << "~/Dropbox" << "Dropbox" << Kind::cloud
                                               << dropbox << "Dropbox";
}

void TestStorage::classificationAndTrails()
{
    QFETCH(QString, path);
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(Kind, kind);
    QFETCH(QString, provider);
    QFETCH(QString, trail);
    // Replaces the sign just at the start of the text, and serves the path and id columns alike,
    // so a row can state both without knowing the temporary folder.
    auto expand = [this](QString text) -> QString {
        if (text.startsWith(QLatin1Char('~')))
            return m_fixture.home + text.mid(1);
        if (text.startsWith(QLatin1Char('@')))
            return m_fixture.gvfs + text.mid(1);
        return text;
    };

    // Made anew for each row, so the first classify cannot be answered from what an earlier row
    // left behind.
    StoragePlaces places(m_fixture.environment());
    const Storage storage = places.classify(expand(path));
    QCOMPARE(storage.id, expand(id));
    QCOMPARE(storage.name, name);
    QCOMPARE(storage.kind, kind);
    // An empty provider column stands for a storage without a provider.
    QCOMPARE(storage.provider.value_or(QString()), provider);
    QCOMPARE(places.trail(storage, expand(path)), trail);
    // A second look comes from the volume cache and must agree.
    QCOMPARE(places.classify(expand(path)), storage);
}

void TestStorage::providerNamesFollowTheAccountsInHome()
{
    Fixture fixture;
    StoragePlaces places(fixture.environment());
    const QString work = fixture.home + QStringLiteral("/Dropbox (Work)");

    QCOMPARE(places.cloudProvider(QStringLiteral("Dropbox (Work)")).name, QStringLiteral("Dropbox (Work)"));
    QVERIFY(QDir(work).removeRecursively());
    // With one account left, its folder is plain "Dropbox" whatever its suffix says.
    QCOMPARE(places.cloudProvider(QStringLiteral("Dropbox")).name, QStringLiteral("Dropbox"));

    QVERIFY(QDir().mkpath(fixture.home + QStringLiteral("/GoogleDrive-a@example.com")));
    QCOMPARE(places.cloudProvider(QStringLiteral("GoogleDrive-a@example.com")).name, QStringLiteral("Google Drive"));
    QVERIFY(QDir().mkpath(fixture.home + QStringLiteral("/Google Drive")));
    QCOMPARE(places.cloudProvider(QStringLiteral("GoogleDrive-a@example.com")).name,
             QStringLiteral("Google Drive (a@example.com)"));
    QCOMPARE(places.cloudProvider(QStringLiteral("Google Drive")).name, QStringLiteral("Google Drive"));
}

void TestStorage::cloudProviderOfAFolderName_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("provider");
    // This folder is not on disk; the name alone decides. As the fixture already holds two Dropbox
    // folders, the part after the dash is shown as a suffix.
    QTest::newRow("Dropbox account beside two Dropbox folders") << "Dropbox-Personal" << "Dropbox (Personal)" << "dropbox";
    // With no known provider the text before the dash becomes the name, and no provider is set.
    QTest::newRow("unlisted provider") << "Acme-Work" << "Acme" << "";
    QTest::newRow("unlisted provider without a dash") << "Acme" << "Acme" << "";
    QTest::newRow("OneDrive for business") << "OneDrive - Contoso" << "OneDrive" << "onedrive";
    QTest::newRow("pCloud's mount folder") << "pCloudDrive" << "pCloud" << "pcloud";
    QTest::newRow("second Nextcloud account") << "Nextcloud2" << "Nextcloud" << "nextcloud";
    QTest::newRow("Sync.com") << "Sync" << "Sync.com" << "sync";
    QTest::newRow("Proton Drive") << "Proton Drive" << "Proton Drive" << "proton-drive";
    // Sync is a known name, but a match has to end at the end of a word: "thing" rules it out,
    // while the digit in Nextcloud2 does not.
    QTest::newRow("a word that begins like a provider") << "Syncthing" << "Syncthing" << "";
}

void TestStorage::cloudProviderOfAFolderName()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, provider);
    StoragePlaces places(m_fixture.environment());
    const Storage storage = places.cloudProvider(folder);
    QCOMPARE(storage.name, name);
    QCOMPARE(storage.provider.value_or(QString()), provider);
    // The kind is cloud even for unlisted names such as Acme: the caller has already decided that
    // the folder is a cloud folder, and the call just names it.
    QCOMPARE(storage.kind, Kind::cloud);
    QCOMPARE(storage.id, m_fixture.home + QLatin1Char('/') + folder);
}

void TestStorage::searchScopesHonourHomeOnly()
{
    QTemporaryDir dir;
    // Settings live in a file of their own, so neither the user's choices nor those of another
    // test can change the result.
    Settings settings(dir.filePath(QStringLiteral("Velto.conf")));
    StoragePlaces places(m_fixture.environment());

    // Home comes first, and the order is part of the check. The Dropbox folders are missing
    // because they lie inside home and would be searched twice.
    const QStringList everywhere{m_fixture.home, QStringLiteral("/media/ann/USB STICK"), QStringLiteral("/mnt/nas"),
                                 m_fixture.driveShare, m_fixture.smbShare};
    QCOMPARE(places.searchScopes(settings), everywhere);
    settings.setBool(QStringLiteral("VeltoHomeOnly"), true);
    // The same places object is used throughout, so the setting has to be read at each call for
    // the switch to work in both directions.
    QCOMPARE(places.searchScopes(settings), QStringList{m_fixture.home});
    settings.setBool(QStringLiteral("VeltoHomeOnly"), false);
    QCOMPARE(places.searchScopes(settings), everywhere);
}

void TestStorage::volumesAndCloudPlaces()
{
    const PlaceEnvironment env = m_fixture.environment();
    // The gvfs mount itself is not listed; its two shares stand in its place.
    QCOMPARE(mountedVolumes(env), (QStringList{QStringLiteral("/"), QStringLiteral("/media/ann/USB STICK"),
                                               QStringLiteral("/mnt/nas"), m_fixture.driveShare, m_fixture.smbShare}));
    // Dot folders, look-alikes and a file named like a provider are left out.
    StoragePlaces places(env);
    QCOMPARE(places.cloudPlacePaths(), (QStringList{m_fixture.home + QStringLiteral("/Dropbox"),
                                                   m_fixture.home + QStringLiteral("/Dropbox (Work)"),
                                                   m_fixture.driveShare}));
}

void TestStorage::displayNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("home folder by its own name") << "~" << "ann";
    // The fixture's root device is made up, so there is no label to find for it and the fallback
    // name is used.
    QTest::newRow("root without a label") << "/" << "Computer";
    QTest::newRow("USB stick") << "/media/ann/USB STICK" << "USB STICK";
    QTest::newRow("folder on the stick") << "/media/ann/USB STICK/Photos" << "Photos";
    QTest::newRow("gvfs share") << "@/smb-share:server=nas,share=docs" << "docs on nas";
    QTest::newRow("folder in a gvfs share") << "@/smb-share:server=nas,share=docs/Reports" << "Reports";
    QTest::newRow("ordinary folder") << "~/Documents/Taxes" << "Taxes";
    QTest::newRow("trailing slash") << "~/Documents/" << "Documents";
}

void TestStorage::displayNames()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    // Replaces each ~ and @ wherever it stands, unlike expand above, so the rows may use these
    // signs only as a prefix.
    path.replace(QLatin1Char('~'), m_fixture.home).replace(QLatin1Char('@'), m_fixture.gvfs);
    QCOMPARE(locationDisplayName(path, m_fixture.environment()), name);
}

void TestStorage::capacityOfRealFolders()
{
    // Real values differ between machines, so the checks ask for ranges and relations, not
    // numbers. A path that does not exist gives no value, which keeps it apart from a full disk
    // with 0 bytes free.
    const auto capacity = availableCapacity(m_fixture.home);
    QVERIFY(capacity.has_value());
    QVERIFY(*capacity >= 0);
    QVERIFY(!availableCapacity(m_fixture.home + QStringLiteral("/missing")).has_value());

    const auto root = volumeInfo(QStringLiteral("/"));
    QVERIFY(root.has_value());
    QVERIFY(root->total > 0);
    QVERIFY(root->free <= root->total);
    QVERIFY(root->isInternal);
    QVERIFY(!root->isEjectable);
    QVERIFY(!root->name.isEmpty());
    QVERIFY(!volumeInfo(m_fixture.home + QStringLiteral("/missing")).has_value());
}

void TestStorage::kindsFromRawValues()
{
    QCOMPARE(storageKindFromRaw(0), std::optional<Kind>(Kind::local));
    QCOMPARE(storageKindFromRaw(4), std::optional<Kind>(Kind::network));
    // The raw values have a gap: 1 lies between local (0) and network (4) but belongs to no kind,
    // so a plain range check would let it through.
    QVERIFY(!storageKindFromRaw(1));
    QVERIFY(!storageKindFromRaw(5));
    QVERIFY(!storageKindFromRaw(-1));
    // Pins the order of the kinds, so moving an enumerator fails here.
    QVERIFY(Kind::local < Kind::cloud && Kind::cloud < Kind::external && Kind::external < Kind::network);
}

QTEST_GUILESS_MAIN(TestStorage)
#include "tst_storage.moc"
