// The remote listing: the parser on fixed outputs, the derived values of an entry, disk
// usage, the cache paths built from what a server says, and the real script on hostile names,
// run by a local sh and through a real sshd: exact names back, links reported, nothing run.
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/ProcessRunner.h"
#include "remote/RemoteListing.h"
#include "remote/RemoteShell.h"
#include "HostileNames.h"
#include "SshServer.h"
#include "TestSupport.h"

#include <QTest>

#include <sys/stat.h>

namespace {

// The shared hostile names, and the plain name a link points to.
const QStringList &fixtureNames()
{
    // Built on the first call and kept for the whole run, so the reference returned stays valid.
    // "plain.txt" has to be in the list because "link to file" in makeFixture points to it;
    // without it that link would dangle.
    static const QStringList names = hostileNames() + QStringList{QStringLiteral("plain.txt")};
    return names;
}

// The bytes of a literal, NULs included.
template<size_t N>
QByteArray bytes(const char (&text)[N])
{
    // N counts the NUL the compiler appends, so N - 1 drops that one and keeps those written in
    // the text: bytes("/srv\0") has N = 6 and gives 5 bytes, the last a NUL. Building from a plain
    // pointer would stop at the first NUL. In the literals, a digit from 0 to 7 right after \0
    // would be read as part of the same octal escape.
    return QByteArray(text, qsizetype(N - 1));
}

// What one name must look like in the listing, as compareListing checks it.
struct Expected
{
    // 'd', 'l' or 'f', as compareListing folds the two flags of an entry; it is not compared with
    // the raw letter the script sends.
    QChar type;
    qint64 size = -1; // -1: not compared
};

// Makes the fixture in `folder`: every hostile name as a 3-byte file, a folder, links to a
// file, to a folder and to nothing, and a FIFO. Returns what the listing should say.
QMap<QString, Expected> makeFixture(const QString &folder)
{
    // A QMap keeps its keys sorted, which lets compareListing compare the key lists whatever order
    // the server lists names in.
    QMap<QString, Expected> expected;
    for (const QString &name : fixtureNames()) {
        // A name that can't be made gives just a warning here, but it is still expected below, so
        // the test then fails in compareListing on the missing key.
        if (!writeExact(folder + QLatin1Char('/') + name, "abc"))
            qWarning("couldn't make %s", qPrintable(FileNames::shown(name)));
        expected.insert(name, {QLatin1Char('f'), 3});
    }
    // The size of a folder depends on the file system, so it stays at -1 and is not compared.
    QDir().mkdir(folder + QStringLiteral("/sub dir"));
    expected.insert(QStringLiteral("sub dir"), {QLatin1Char('d')});
    ::symlink("plain.txt", FileNames::toKernel(folder + QStringLiteral("/link to file")).constData());
    expected.insert(QStringLiteral("link to file"), {QLatin1Char('l')});
    ::symlink("sub dir", FileNames::toKernel(folder + QStringLiteral("/link to folder")).constData());
    // A link to a folder must come back as a folder, so that it can be opened like one; a link to
    // a file stays a link.
    expected.insert(QStringLiteral("link to folder"), {QLatin1Char('d')});
    ::symlink("missing", FileNames::toKernel(folder + QStringLiteral("/dangling")).constData());
    // symlink() doesn't look at its target, so this works with nothing there. The entry must still
    // be listed, and with a date.
    expected.insert(QStringLiteral("dangling"), {QLatin1Char('l')});
    ::mkfifo(FileNames::toKernel(folder + QStringLiteral("/fifo")).constData(), 0600);
    // A FIFO has no letter of its own and counts as a plain file of size 0. Opening one to read
    // blocks until a writer comes, so a script that read the contents would hang here.
    expected.insert(QStringLiteral("fifo"), {QLatin1Char('f'), 0});
    return expected;
}

// A failed QVERIFY or QCOMPARE returns from this helper alone; the caller's lines after the call
// still run, such as the CANARY check and the clean-up.
void compareListing(const RemoteListing &listing, const QMap<QString, Expected> &expected)
{
    QMap<QString, RemoteEntry> byName;
    for (const RemoteEntry &entry : listing.entries) {
        // Checked before the insert, because insert() would replace the earlier entry and hide
        // that a name came twice.
        QVERIFY2(!byName.contains(entry.name), qPrintable(FileNames::shown(entry.name)));
        byName.insert(entry.name, entry);
    }
    // Catches missing and extra names alike, and makes sure that each lookup in the loop below
    // finds a real entry, not a default one.
    QCOMPARE(byName.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // value() returns a copy; binding it to a const reference keeps that copy alive for the
        // loop body.
        const RemoteEntry &entry = byName.value(it.key());
        // The folder flag is asked first, so an entry with both flags set counts as 'd'.
        const QChar type = entry.isDirectory ? QLatin1Char('d') : entry.isLink ? QLatin1Char('l') : QLatin1Char('f');
        QVERIFY2(type == it->type, qPrintable(FileNames::shown(it.key())));
        if (it->size >= 0)
            QCOMPARE(entry.size, it->size);
        // Every kind of entry needs a date, the dangling link and the FIFO included.
        QVERIFY(entry.modified.has_value());
    }
}

} // namespace

// Qt Test runs the private slots in the order they are declared, initTestCase first, and calls a
// slot ending in _data before the test of the same name to fill its rows. The parser tests need no
// server; those that do share one, so their folders in its home must not collide.
class TestRemoteListing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void lineSeparatedListing();
    void records_data();
    void records();
    void listings_data();
    void listings();
    void cutListings_data();
    void cutListings();
    void kindNames_data();
    void kindNames();
    void sortValues();
    void diskUsageOutput_data();
    void diskUsageOutput();
    void cachePaths_data();
    void cachePaths();

    void scriptThroughLocalShell();
    void listingThroughTheServer_data();
    void listingThroughTheServer();
    void foldersTheServerResolves_data();
    void foldersTheServerResolves();
    void folderThatCannotBeOpened();
    void diskUsageOnTheServer();

private:
    // Made in initTestCase and used by the later server tests; it lives until the test object
    // goes.
    std::unique_ptr<SshServer> m_server;
};

void TestRemoteListing::initTestCase()
{
    m_server = std::make_unique<SshServer>();
}

void TestRemoteListing::lineSeparatedListing()
{
    // Without any NUL, line feeds separate the fields: folder, system, then one record a line.
    // Just the first three tabs of a record split it, so the tab inside the second name belongs to
    // the name.
    const QByteArray output = "/home/al\nLinux\nd\t4096\t1700000000\tDocs\nf\t12\t1700000000.5\tnotes with\ttab.txt\n"
                              "l\t9\t1700000000\tlink\n";
    const std::optional<RemoteListing> listing = parseRemoteListing(output);
    QVERIFY(listing);
    QCOMPARE(listing->folder, QStringLiteral("/home/al"));
    QCOMPARE(listing->system, QStringLiteral("Linux"));
    QCOMPARE(listing->entries.size(), 3);
    const RemoteEntry &notes = listing->entries.at(1);
    QCOMPARE(notes.name, QStringLiteral("notes with\ttab.txt"));
    QCOMPARE(notes.size, 12);
    // The half second must survive: 1700000000.5 s is 1700000000500 ms.
    QCOMPARE(notes.modified->toMSecsSinceEpoch(), 1'700'000'000'500);
    QVERIFY(listing->entries.at(0).isDirectory);
    QVERIFY(listing->entries.at(2).isLink);
}

void TestRemoteListing::records_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("msecs"); // -1: no date
    // A record is type, size, time in seconds and name, with a tab between them.
    QTest::newRow("file") << QByteArray("f\t12\t1700000000\ta.txt") << true << "a.txt" << qint64(12)
                          << qint64(1'700'000'000'000);
    QTest::newRow("fractional time") << QByteArray("f\t1\t1700000000.25\tb") << true << "b" << qint64(1)
                                     << qint64(1'700'000'000'250);
    // A size that doesn't read costs the size, not the entry: the file is still listed, with 0.
    QTest::newRow("letters in the size read as 0") << QByteArray("f\t12k\t1700000000\tc") << true << "c" << qint64(0)
                                                   << qint64(1'700'000'000'000);
    // A time that doesn't read leaves the entry without a date, which is not the same as time 0,
    // the start of 1970.
    QTest::newRow("a time that is no number") << QByteArray("f\t5\tyesterday\td") << true << "d" << qint64(5) << qint64(-1);
    QTest::newRow("leading blank in the time") << QByteArray("f\t5\t 1700000000\te") << true << "e" << qint64(5)
                                               << qint64(-1);
    // The size may carry a sign, while the row above shows that the time may not even have a blank
    // before it.
    QTest::newRow("plus sign in the size") << QByteArray("f\t+7\t0\tf") << true << "f" << qint64(7) << qint64(0);
    QTest::newRow("line feed in the name") << QByteArray("f\t1\t0\treport\nfinal.txt") << true << "report\nfinal.txt"
                                           << qint64(1) << qint64(0);
    // 0xe9 with nothing after it is not valid UTF-8. The name must go through the same mapping as
    // local file names, or the exact bytes could not be given back to the server.
    QTest::newRow("byte that is not UTF-8") << QByteArray("f\t1\t0\tcaf\xe9") << true << FileNames::fromKernel("caf\xe9")
                                            << qint64(1) << qint64(0);
    QTest::newRow("dot") << QByteArray("d\t0\t0\t.") << false << "" << qint64(0) << qint64(0);
    QTest::newRow("dot dot") << QByteArray("d\t0\t0\t..") << false << "" << qint64(0) << qint64(0);
    // All three tabs are there but nothing follows the last, unlike the next row, which is one tab
    // short.
    QTest::newRow("empty name") << QByteArray("f\t0\t0\t") << false << "" << qint64(0) << qint64(0);
    QTest::newRow("three fields") << QByteArray("f\t0\tname") << false << "" << qint64(0) << qint64(0);
    QTest::newRow("empty record") << QByteArray("") << false << "" << qint64(0) << qint64(0);
    // A name with "/" would reach outside the folder once it is used as a local path.
    QTest::newRow("a name climbing out") << QByteArray("f\t1\t0\t../../.bashrc") << false << "" << qint64(0) << qint64(0);
    QTest::newRow("a name with a slash") << QByteArray("f\t1\t0\ta/b") << false << "" << qint64(0) << qint64(0);
}

void TestRemoteListing::records()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, parsed);
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(qint64, msecs);
    const std::optional<RemoteEntry> entry = parseRemoteEntry(record);
    // Rows with parsed = false end after this check, so their name, size and msecs are just
    // fillers.
    QCOMPARE(entry.has_value(), parsed);
    if (!entry)
        return;
    QCOMPARE(entry->name, name);
    QCOMPARE(entry->size, size);
    QCOMPARE(entry->modified ? entry->modified->toMSecsSinceEpoch() : qint64(-1), msecs);
}

void TestRemoteListing::listings_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("entries"); // -1: no listing
    // With NUL as separator, the line feed stays inside the first name. Splitting at line feeds
    // too would break that record in two.
    QTest::newRow("NUL records with a newline name")
        << bytes("/home/al\0Linux\0f\t12\t1700000000\treport\nfinal.txt\0d\t4096\t1700000000\tDocs\0") << 2;
    // A folder without a system is no listing at all, while two rows further down an empty folder
    // is a valid listing with 0 entries.
    QTest::newRow("only the folder") << bytes("/srv\0") << -1;
    QTest::newRow("nothing") << QByteArray() << -1;
    QTest::newRow("folder and system, no entries") << bytes("/srv\0Linux\0") << 0;
    // After the folder and the system come an empty record, "x", a good file and "..": one entry
    // is left, and the bad ones don't end the parsing.
    QTest::newRow("bad records skipped") << bytes("/srv\0Darwin\0\0x\0f\t1\t2\tok\0d\t0\t0\t..\0") << 1;
}

void TestRemoteListing::listings()
{
    QFETCH(QByteArray, output);
    QFETCH(int, entries);
    const std::optional<RemoteListing> listing = parseRemoteListing(output);
    QCOMPARE(listing ? int(listing->entries.size()) : -1, entries);
}

void TestRemoteListing::cutListings_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<int>("maxEntries");
    QTest::addColumn<QStringList>("names"); // {"-"}: no listing
    QTest::addColumn<bool>("cut");
    // The first row takes 3 bytes off the end, the "t", the "a" and the closing NUL, so the output
    // stops at "be". As the output is marked incomplete, that unfinished record must be dropped.
    const QByteArray two = bytes("/srv\0Linux\0f\t1\t2\talpha\0f\t1\t2\tbeta\0");
    // A record cut in two would show (and later act on) a name the server does not hold.
    QTest::newRow("output cut inside a name") << two.first(two.size() - 3) << false << 10 << QStringList{"alpha"}
                                              << false;
    // Also marked incomplete, but the closing NUL shows that the last record arrived whole, so it
    // is kept.
    QTest::newRow("output cut after a record") << two << false << 10 << QStringList{"alpha", "beta"} << false;
    // The counterpart: just the closing NUL is missing, and since the output is complete, "beta"
    // is a whole name and stays.
    QTest::newRow("whole output keeps its last record")
        << two.first(two.size() - 1) << true << 10 << QStringList{"alpha", "beta"} << false;
    QTest::newRow("lines cut inside a name") << QByteArray("/srv\nLinux\nf\t1\t2\talpha\nf\t1\t2\tbe") << false << 10
                                             << QStringList{"alpha"} << false;
    // "Lin" has no separator after it, so the system can't be relied on and there is no listing.
    QTest::newRow("output cut before the system") << bytes("/srv\0Lin") << false << 10 << QStringList{"-"} << false;
    QTest::newRow("more entries than kept") << two << true << 1 << QStringList{"alpha"} << true;
    // Reaching the limit is not yet a cut; it takes one more entry, as in the row above.
    QTest::newRow("as many entries as kept") << two << true << 2 << QStringList{"alpha", "beta"} << false;
    // Three records but two names, with a limit of 2: the repeated name must not use up a place or
    // set the cut flag.
    QTest::newRow("a name sent twice is kept once")
        << bytes("/srv\0Linux\0f\t1\t2\talpha\0d\t0\t0\talpha\0f\t1\t2\tbeta\0") << true << 2
        << QStringList{"alpha", "beta"} << false;
}

void TestRemoteListing::cutListings()
{
    QFETCH(QByteArray, output);
    QFETCH(bool, complete);
    QFETCH(int, maxEntries);
    QFETCH(QStringList, names);
    QFETCH(bool, cut);
    const std::optional<RemoteListing> listing = parseRemoteListing(output, complete, maxEntries);
    if (names == QStringList{"-"}) {
        QVERIFY(!listing);
        return;
    }
    QVERIFY(listing);
    QStringList got;
    for (const RemoteEntry &entry : listing->entries)
        got.append(entry.name);
    QCOMPARE(got, names);
    QCOMPARE(listing->cut, cut);
    // Matters for the name sent twice: the second "alpha" is a folder, so this fails if the later
    // record replaces the first.
    QVERIFY(!listing->entries.first().isDirectory);
}

void TestRemoteListing::kindNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("link");
    QTest::addColumn<QString>("kind");
    // The folder flag wins over the extension.
    QTest::newRow("folder") << "Docs.app" << true << false << "Folder";
    QTest::newRow("link") << "x.txt" << false << true << "Alias";
    QTest::newRow("no extension") << "Makefile" << false << false << "Document";
    QTest::newRow("extension") << "report.pdf" << false << false << "PDF file";
    QTest::newRow("last extension") << "a.tar.gz" << false << false << "GZ file";
    // A dot at the very start doesn't begin an extension, nor does a dot with nothing after it, as
    // in the next row.
    QTest::newRow("hidden name is no extension") << ".profile" << false << false << "Document";
    QTest::newRow("trailing dot") << "name." << false << false << "Document";
}

void TestRemoteListing::kindNames()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(bool, link);
    QFETCH(QString, kind);
    RemoteEntry entry;
    entry.name = name;
    entry.isDirectory = folder;
    entry.isLink = link;
    QCOMPARE(entry.kindName(), kind);
}

void TestRemoteListing::sortValues()
{
    // Both have the size 4096, so the different sort sizes below can come from the folder flag
    // alone.
    RemoteEntry folder{QStringLiteral("f"), true, false, 4096, std::nullopt};
    RemoteEntry file{QStringLiteral("g"), false, false, 4096, QDateTime::fromSecsSinceEpoch(5, Qt::UTC)};
    // A folder sorts below even an empty file, whose size is 0; the 4096 the server reports for it
    // is ignored.
    QCOMPARE(folder.sortSize(), qint64(-1));
    QCOMPARE(file.sortSize(), qint64(4096));
    // An entry without a date gets one in the year 1, so it sorts before real dates.
    QCOMPARE(folder.modifiedSortDate().date().year(), 1);
    QCOMPARE(file.modifiedSortDate(), *file.modified);
    QVERIFY(!(folder == file));
    // A copy must hash like its original, as equal values have to in a QHash or QSet.
    QVERIFY(qHash(file) == qHash(RemoteEntry(file)));
}

void TestRemoteListing::diskUsageOutput_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<qint64>("bytes");
    // The numbers are in units of 1024 bytes: (4 + 8) * 1024 = 12288.
    QTest::newRow("two items") << QByteArray("4\ta\n8\tb\n") << qint64(12288);
    QTest::newRow("empty") << QByteArray() << qint64(0);
    // Just "16\tc d" counts, 16 * 1024 = 16384. The message has no tab, one line is empty and "x"
    // is no number.
    QTest::newRow("lines that don't read are skipped") << QByteArray("du: cannot\n16\tc d\n\nx\ty\n") << qint64(16384);
    QTest::newRow("padded number") << QByteArray("  2 \tz\n") << qint64(2048);
}

void TestRemoteListing::diskUsageOutput()
{
    QFETCH(QByteArray, output);
    // Inside this function the fetched value hides the bytes() helper.
    QFETCH(qint64, bytes);
    QCOMPARE(parseDiskUsage(output), bytes);
}

void TestRemoteListing::cachePaths_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file"); // below /cache; "-" for refused
    QTest::newRow("bare host") << "mini" << "/srv/data" << "a.txt" << "/cache/mini/srv/data/a.txt";
    QTest::newRow("user and port stay") << "ssh://al@box:2222" << "/home/al" << "b" << "/cache/al@box:2222/home/al/b";
    // The slash of the root folder must not be doubled in the path.
    QTest::newRow("root folder") << "mini" << "/" << "c" << "/cache/mini/c";
    // Joined as it stands, this would be /cache/mini/../../../etc/passwd, which is /etc/passwd.
    QTest::newRow("folder climbing out") << "mini" << "/../../../etc" << "passwd" << "-";
    // This would end in /cache/other/x, still below the cache but among another host's files, so
    // checking for /cache alone would not be enough.
    QTest::newRow("folder climbing into another host") << "mini" << "/../other/x" << "d" << "-";
    QTest::newRow("name dot dot") << "mini" << "/srv" << ".." << "-";
    QTest::newRow("name with a slash") << "mini" << "/srv" << "../../x" << "-";
    QTest::newRow("host dot dot") << ".." << "/srv" << "e" << "-";
    // The host has to stay one path component: its slash becomes "_" and the path is accepted,
    // whereas ".." as a host is refused.
    QTest::newRow("slash in the host") << "a/b" << "/srv" << "f" << "/cache/a_b/srv/f";
}

void TestRemoteListing::cachePaths()
{
    QFETCH(QString, target);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, file);
    const std::optional<QString> made = remoteCacheFile(QStringLiteral("/cache"), target, folder, name);
    QCOMPARE(made.value_or(QStringLiteral("-")), file);
}

void TestRemoteListing::scriptThroughLocalShell()
{
    QTemporaryDir dir;
    const QMap<QString, Expected> expected = makeFixture(dir.path());
    // A child process starts in this folder by default, so a command hidden in a name that made a
    // file by a relative path would leave it where the CANARY check looks. It changes the folder
    // of the whole test process and is not set back.
    QDir::setCurrent(dir.path());
    ProcessRequest run;
    run.program = QStringLiteral("/bin/sh");
    // With sh -c, the first argument after the script becomes $0, so "sh" fills that place and the
    // folder arrives as $1.
    run.arguments = {QStringLiteral("-c"), remoteListingScript(), QStringLiteral("sh"), dir.path()};
    const ProcessResult result = runProcess(run);
    QVERIFY2(result.ok(), result.errorOutput.constData());
    const std::optional<RemoteListing> listing = parseRemoteListing(result.output);
    QVERIFY(listing);
    QCOMPARE(listing->folder, dir.path());
    compareListing(*listing, expected);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("CANARY"))));
    // QTemporaryDir can't remove names that are not UTF-8.
    FileSystem::removeTree(dir.path());
}

void TestRemoteListing::listingThroughTheServer_data()
{
    QTest::addColumn<bool>("urlForm");
    QTest::newRow("alias") << false;
    QTest::newRow("ssh:// target") << true;
}

void TestRemoteListing::listingThroughTheServer()
{
    REQUIRE_SSHD(*m_server);
    QFETCH(bool, urlForm);
    // Each row gets its own folder, "hostile 0" or "hostile 1". In a shared one, the links and the
    // FIFO would already exist in the second row. The blank tests the quoting of the folder
    // itself.
    const QString folder = m_server->remoteHome() + QStringLiteral("/hostile ") + QString::number(urlForm);
    QVERIFY(QDir().mkpath(folder));
    const QMap<QString, Expected> expected = makeFixture(folder);
    const RemoteShell::Output output = RemoteShell::run(urlForm ? m_server->urlTarget() : m_server->alias(),
                                                        remoteListingScript(), {folder}, RemoteShell::defaultTimeLimit);
    QVERIFY2(output.status == 0, qPrintable(output.err));
    const std::optional<RemoteListing> listing = parseRemoteListing(output.out);
    QVERIFY(listing);
    QCOMPARE(listing->folder, folder);
    QCOMPARE(listing->system, QStringLiteral("Linux"));
    compareListing(*listing, expected);
    QVERIFY(!QFile::exists(folder + QStringLiteral("/CANARY")));
    // A command run through ssh starts in the home folder, so something run before the script
    // changes folder would leave its file here.
    QVERIFY(!QFile::exists(m_server->remoteHome() + QStringLiteral("/CANARY")));
}

void TestRemoteListing::foldersTheServerResolves_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("below"); // below the server's home
    QTest::newRow("empty is home") << "" << "";
    QTest::newRow("tilde is home") << "~" << "";
    QTest::newRow("below the tilde") << "~/Documents" << "/Documents";
    QTest::newRow("a name beginning with a dash") << "~/-rf" << "/-rf";
}

void TestRemoteListing::foldersTheServerResolves()
{
    REQUIRE_SSHD(*m_server);
    QFETCH(QString, asked);
    QFETCH(QString, below);
    // Made again for each row; mkpath() also returns true when the folder is already there.
    QVERIFY(QDir().mkpath(m_server->remoteHome() + QStringLiteral("/Documents")));
    QVERIFY(QDir().mkpath(m_server->remoteHome() + QStringLiteral("/-rf")));
    const RemoteShell::Output output =
        RemoteShell::run(m_server->alias(), remoteListingScript(), {asked}, RemoteShell::defaultTimeLimit);
    QVERIFY2(output.status == 0, qPrintable(output.err));
    const std::optional<RemoteListing> listing = parseRemoteListing(output.out);
    QVERIFY(listing);
    // The listing must name the resolved folder, not the text asked for: "~/Documents" comes back
    // as the home path plus "/Documents".
    QCOMPARE(listing->folder, m_server->remoteHome() + below);
}

void TestRemoteListing::folderThatCannotBeOpened()
{
    REQUIRE_SSHD(*m_server);
    const RemoteShell::Output output = RemoteShell::run(m_server->alias(), remoteListingScript(),
                                                        {QStringLiteral("/no/such folder")}, RemoteShell::defaultTimeLimit);
    // ssh hands on the exit status of the remote command and uses 255 for its own errors, so a 3
    // means that the connection worked and the far side gave up.
    QCOMPARE(output.status, 3);
    // Nothing may be printed before the folder is known to open, or a failure could pass for an
    // empty listing.
    QVERIFY(output.out.isEmpty());
    QVERIFY(!parseRemoteListing(output.out));
    QCOMPARE(sshErrorMessage(output.status, output.err, m_server->alias()), QStringLiteral("Can't open /no/such folder"));
}

void TestRemoteListing::diskUsageOnTheServer()
{
    REQUIRE_SSHD(*m_server);
    const QString folder = m_server->remoteHome() + QStringLiteral("/usage");
    // A name that starts with a dash and one with a quote: the first could be taken for options,
    // the second could break the quoting of the remote command.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/-sub")));
    writeFile(folder + QStringLiteral("/-sub/big"), QByteArray(200'000, 'x'));
    writeFile(folder + QStringLiteral("/it's"), QByteArray(50'000, 'y'));
    ProcessRequest du;
    du.program = QStringLiteral("du");
    // -s gives one total for each name, -k counts in 1024 bytes as parseDiskUsage expects, and
    // "--" keeps "-sub" from being read as options.
    du.arguments = {QStringLiteral("-sk"), QStringLiteral("--"), QStringLiteral("-sub"), QStringLiteral("it's")};
    du.workingFolder = folder;
    const qint64 local = parseDiskUsage(runProcess(du).output);
    // The two files hold 250,000 bytes together. Without this lower bound, a failing local du
    // would give 0, and a remote result of 0 would then match it.
    QVERIFY(local >= 250'000);
    QCOMPARE(remoteDiskUsage(m_server->alias(), folder, {QStringLiteral("-sub"), QStringLiteral("it's")}), local);
    // A folder that can't be opened gives 0, not an error, so a caller can't tell it from empty
    // usage by the number.
    QCOMPARE(remoteDiskUsage(m_server->alias(), QStringLiteral("/no/such"), {QStringLiteral("x")}), qint64(0));
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRemoteListing)
#include "tst_remotelisting.moc"
