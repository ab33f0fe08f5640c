/*
 * Checks which places a change made by AI may touch, using a home folder built for the test. It
 * works from the bottom up: how a path is resolved through links and "..", whether a path is
 * allowed, and whether a whole FileOp is. The last three tests are table-driven: Qt Test calls the
 * _data slot first to fill the rows, then runs the slot of the same name once for each row. The
 * rows take their paths from m_home, so initTestCase() has to succeed before them.
 */
#include "HomeFixture.h"

#include "ai/AllowedFolders.h"
#include "fileops/FileOps.h"

// Makes FileOp known to Qt's meta-type system, so that operations_data() can use it as a column
// type and QFETCH can read it back.
Q_DECLARE_METATYPE(FileOp)

class TestAllowedFolders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void canonicalPaths();
    void places_data();
    void places();
    void volumes_data();
    void volumes();
    void operations_data();
    void operations();

private:
    HomeFixture m_home;
};

void TestAllowedFolders::initTestCase()
{
    // When initTestCase() fails, Qt Test runs none of the test functions, so the rest may rely on
    // the fixture's files and links.
    QVERIFY(m_home.setUp());
}

void TestAllowedFolders::canonicalPaths()
{
    const QString real = m_home.real;
    QCOMPARE(canonicalPathForAIChange(m_home.at("Documents/Report.pdf")), real + "/Documents/Report.pdf");
    // Missing components are kept below the deepest existing folder.
    QCOMPARE(canonicalPathForAIChange(m_home.at("Documents/New/Sub")), real + "/Documents/New/Sub");
    // Desktop/prefs is a link to .config/app, so the link's own name vanishes from the result and
    // x.conf is appended to the target.
    QCOMPARE(canonicalPathForAIChange(m_home.at("Desktop/prefs/x.conf")), real + "/.config/app/x.conf");
    // A dangling link is judged by the place it names.
    QCOMPARE(canonicalPathForAIChange(m_home.at("Desktop/to-ssh/authorized_keys")), real + "/.ssh/authorized_keys");
    // ".." after a link climbs from the link's target, as the kernel does.
    QCOMPARE(canonicalPathForAIChange(m_home.at("Desktop/prefs/../x")), real + "/.config/x");
    // Documents/up leads back to the home folder, so the result has neither "Documents" nor "up"
    // in it.
    QCOMPARE(canonicalPathForAIChange(m_home.at("Documents/up/notes.txt")), real + "/notes.txt");
    QCOMPARE(canonicalPathForAIChange("/"), QStringLiteral("/"));
    // A loop of links ends the resolution instead of spinning (the kernel refuses such a
    // path with ELOOP, so nothing can act through it).
    QVERIFY(HomeFixture::link(real + "/Documents/loop-b", real + "/Documents/loop-a"));
    // link() takes the target first and the new link's path second: loop-a already points to
    // loop-b, and this closes the circle.
    QVERIFY(HomeFixture::link(real + "/Documents/loop-a", real + "/Documents/loop-b"));
    // Only the last component is compared. Where exactly the resolution gives up is left open;
    // what matters is that the call returns and keeps the rest of the path.
    QVERIFY(canonicalPathForAIChange(m_home.at("Documents/loop-a/x")).endsWith("/x"));
}

void TestAllowedFolders::places_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("allowed");
    // Rows made with this helper lie below the home folder; places outside it are added with
    // QTest::newRow and a full path.
    auto row = [this](const char *name, const QString &relative, bool allowed) {
        QTest::newRow(name) << m_home.at(relative) << allowed;
    };
    row("a document", "Documents/Report.pdf", true);
    row("a folder that does not exist yet", "Documents/New/Sub", true);
    row("the home folder itself", "", false);
    row("a folder named Library is the person's own", "Library/Preferences/x.plist", true);
    row("a hidden folder in another case is still hidden", ".CONFIG/x", false);
    row("ssh config", ".ssh/config", false);
    row("a shell start-up file", ".zshrc", false);
    row("settings of programs", ".config/autostart/x.desktop", false);
    row("the Trash", ".local/share/Trash/files/x", false);
    // The dot counts only directly below the home folder: .zshrc is refused there, while
    // .gitignore inside Projects is an ordinary file.
    row("a hidden file below the top", "Projects/.gitignore", true);
    row("through a link into .config", "Desktop/prefs/x.conf", false);
    // The last component is followed too, so a link is judged by its target even when the link
    // itself is the item named.
    row("the link into .config itself", "Desktop/prefs", false);
    row("through a dangling link into .ssh", "Desktop/to-ssh/authorized_keys", false);
    row("dot-dot to a hidden file", "Documents/../.bashrc", false);
    row("a relative link back home, then a hidden file", "Documents/up/.profile", false);
    // The order of resolving shows here. "up" is the home folder, ".." climbs to its parent, and x
    // lands beside the home folder. Cleaning the text first would give Documents/x, which is
    // allowed.
    row("a relative link back home, then up and out", "Documents/up/../x", false);
    row("a plain file reached through a relative link", "Documents/up/notes.txt", true);
    // Linux tells case apart: a folder beside the home folder that differs in case is
    // somebody else's.
    QTest::newRow("the home folder in another case") << m_home.real.toUpper() + "/Documents/x" << false;
    // The home path is a plain string prefix of this one, so a comparison that doesn't stop at a
    // "/" would let the sibling through.
    QTest::newRow("a sibling of the home folder") << m_home.real + "-other/Documents/x" << false;
    QTest::newRow("system folder") << QStringLiteral("/etc/hosts") << false;
    QTest::newRow("temporary folder") << QStringLiteral("/tmp/x") << false;
    QTest::newRow("the root") << QStringLiteral("/") << false;
}

void TestAllowedFolders::places()
{
    QFETCH(QString, path);
    QFETCH(bool, allowed);
    QCOMPARE(isAllowedForAIChange(path), allowed);
    // Passing the volumes as well must not change the answer for any of these rows.
    QCOMPARE(isAllowedForAIChange(path, volumeArea(m_home)), allowed);
}

void TestAllowedFolders::volumes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("a file on a volume") << QStringLiteral("/media/tester/Disk/x") << true;
    QTest::newRow("Disk in capitals is another place") << QStringLiteral("/MEDIA/tester/Disk/x") << false;
    // Unlike the home folder, a volume's top is itself allowed; the folder that holds the volumes,
    // in the next row, is not.
    QTest::newRow("the volume's top") << QStringLiteral("/media/tester/Disk") << true;
    QTest::newRow("the folder of volumes") << QStringLiteral("/media/tester") << false;
    QTest::newRow("nothing mounted there") << QStringLiteral("/media/tester/Other/x") << false;
    QTest::newRow("another user's disk") << QStringLiteral("/media/other/Disk/x") << false;
    QTest::newRow("a tmpfs is no volume") << QStringLiteral("/mnt/ram/x") << false;
    QTest::newRow("a network share") << QStringLiteral("/run/user/1000/gvfs/smb-share:server=nas,share=docs/x") << true;
    // The path starts in the home folder but resolves to a volume, so it needs the volume area to
    // be accepted.
    QTest::newRow("home link to a volume") << m_home.at("Desktop/volume/a.jpg") << true;
    // The home folder's rules hold on a volume too: the hidden folders stay refused.
    QTest::newRow("hidden folder of home") << m_home.at(".ssh/id_rsa") << false;
}

void TestAllowedFolders::volumes()
{
    QFETCH(QString, path);
    QFETCH(bool, allowed);
    QCOMPARE(isAllowedForAIChange(path, volumeArea(m_home)), allowed);
}

void TestAllowedFolders::operations_data()
{
    QTest::addColumn<FileOp>("op");
    QTest::addColumn<bool>("allowed");
    const QString h = m_home.home;
    // The home folder as a parent is fine although it is refused as an item: the new folder's own
    // path is what gets judged.
    QTest::newRow("new folder") << FileOp::createFolder(h, "New") << true;
    QTest::newRow("new hidden folder in home") << FileOp::createFolder(h, ".config") << false;
    QTest::newRow("new folder named Library") << FileOp::createFolder(h, "Library") << true;
    QTest::newRow("new hidden folder below the top") << FileOp::createFolder(h + "/Projects", ".cache") << true;
    QTest::newRow("rename") << FileOp::rename(h + "/notes.txt", "notes 2.txt") << true;
    QTest::newRow("rename plants .profile in home") << FileOp::rename(h + "/notes.txt", ".profile") << false;
    // The name is judged after cleaning. With the blank and the line break trimmed it becomes
    // .bashrc, which is hidden at the top of home.
    QTest::newRow("rename plants .bashrc once cleaned") << FileOp::rename(h + "/notes.txt", " .bashrc\n") << false;
    QTest::newRow("rename with a slash is cleaned, stays put") << FileOp::rename(h + "/notes.txt", "a/b") << true;
    QTest::newRow("rename to a hidden name below the top") << FileOp::rename(h + "/Projects/.gitignore", ".hgignore") << true;
    QTest::newRow("rename of the link into .config") << FileOp::rename(h + "/Desktop/prefs", "p") << false;
    QTest::newRow("move into a folder") << FileOp::move(h + "/a.txt", h + "/Documents") << true;
    QTest::newRow("move into .ssh") << FileOp::move(h + "/a.txt", h + "/.ssh") << false;
    QTest::newRow("copy through a link into .ssh") << FileOp::copy(h + "/a.txt", h + "/Desktop/to-ssh") << false;
    // The source of a copy is judged as well as its destination, although copying leaves the
    // source unchanged.
    QTest::newRow("copy a key out") << FileOp::copy(h + "/.ssh/id_rsa", h + "/Documents") << false;
    QTest::newRow("move a system file in") << FileOp::move("/etc/hosts", h + "/Documents") << false;
    QTest::newRow("move onto a volume") << FileOp::move(h + "/a.txt", "/media/tester/Disk") << true;
    QTest::newRow("move to a place beside volumes") << FileOp::move(h + "/a.txt", "/media/tester") << false;
    QTest::newRow("trash") << FileOp::trash(h + "/Documents/Report.pdf") << true;
    QTest::newRow("trash through a link") << FileOp::trash(h + "/Desktop/prefs/x.conf") << false;
    QTest::newRow("tags") << FileOp::addTags(h + "/a.txt", {"Red"}) << true;
    QTest::newRow("tags of a hidden file in home") << FileOp::setTags(h + "/.bashrc", {}) << false;
}

void TestAllowedFolders::operations()
{
    QFETCH(FileOp, op);
    QFETCH(bool, allowed);
    QCOMPARE(isOpAllowedForAIChange(op, volumeArea(m_home)), allowed);
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include below is
// required because a Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestAllowedFolders)
#include "tst_allowedfolders.moc"
