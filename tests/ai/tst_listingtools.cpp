// The listing, search and name-search tools, run by a real Agent as its run would.
#include "AgentConversation.h"
#include "TestSupport.h"

#include "ai/AgentTool.h"
#include "platform/Tags.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

// Each test builds a Conversation, runs one tool by name with JSON arguments and compares two
// texts: the result the tool returns and the step detail kept in the conversation. The files in
// the home folder are created once and stay, and tests add folders of their own, so a check on the
// whole home folder must not expect a fixed number of items.
class TestListingTools : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void listingCountsAndCaps_data();
    void listingCountsAndCaps();
    void listingLines();
    void listingLeavesOutPrivateItems();
    void listingRefusalsAndFailures_data();
    void listingRefusalsAndFailures();
    void searchFindsAndFilters_data();
    void searchFindsAndFilters();
    void searchRetriesOnceByName_data();
    void searchRetriesOnceByName();
    void findByName_data();
    void findByName();
    void findByNameLooksOnExternalDrives();
    void stepDetailsShortenOnlyALeadingHome();

private:
    // Gives the absolute path. Results carry paths in this form, while step details shorten the
    // home folder to ~.
    QString home(const QString &relative) const { return QDir::homePath() + QLatin1Char('/') + relative; }
};

void TestListingTools::initTestCase()
{
    // What follows writes into the home folder, .ssh and .aws included, so it must be the one
    // under the test base. A failure here keeps all the tests from running.
    QVERIFY(QDir::homePath().startsWith(qEnvironmentVariable("VELTO_TEST_BASE")));
    // Secrets and a link that leads to them, in the places the tools look.
    writeFile(home(".ssh/id_rsa"), "-----BEGIN KEY-----");
    writeFile(home(".aws/credentials"), "[default]");
    // The folder is an ordinary one and stays visible; only the file in it is to be left out.
    writeFile(home("Work/keys/server.pem"), "pem");
    // The text is 25 bytes long, and searchFindsAndFilters expects exactly that size.
    writeFile(home("Work/report 2024.txt"), "quarterly invoice figures");
    writeFile(home("Work/Invoice-March.pdf"), "%PDF");
    writeFile(home("Work/notes.md"), "nothing here");
    // A decoy: its name would match "kMD inv*ce" if that query were retried by name.
    writeFile(home("Odd/kMD inv-ce.txt"), "");
    QVERIFY(QFile::link(home(".ssh"), home("Work/ssh-link")));
}

// --- list_directory ----------------------------------------------------------------------

void TestListingTools::listingCountsAndCaps_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("header");
    // One more than the cap, so the header must give the full count and say that the list is cut.
    QTest::newRow("401 entries: the count and the cap") << 401 << "401 items (first 400 shown)";
    QTest::newRow("exactly 400: no cap") << 400 << "400 items";
    QTest::newRow("empty folder") << 0 << "0 items";
}

void TestListingTools::listingCountsAndCaps()
{
    QFETCH(int, entries);
    QFETCH(QString, header);
    // Each row has a folder named after its count, so files from one row are not counted in
    // another.
    const QString folder = home(QStringLiteral("Many%1").arg(entries));
    QVERIFY(QDir().mkpath(folder));
    for (int i = 0; i < entries; ++i)
        touch(folder + QStringLiteral("/f%1.txt").arg(i, 3, 10, QLatin1Char('0')));
    // Private entries are neither listed nor counted.
    touch(folder + "/.env");
    // Private names must be recognised in any folder, not just directly under home. Hidden items
    // are asked for below, so being hidden cannot be why these two are missing.
    writeFile(folder + "/.ssh/id_ed25519", "key");

    Conversation c;
    const QString result = c.runTool("list_directory", {{"path", folder}, {"include_hidden", true}});
    const QStringList lines = result.split('\n');
    QCOMPARE(lines.first(), folder + " — " + header);
    if (entries == 0) {
        // The empty listing still ends its header with a line break. Splitting it gives two parts,
        // so the line count used for the other rows would come to 1 instead of 0.
        QCOMPARE(result, folder + " — 0 items\n");
    } else {
        // For 401 entries this is 400 lines after the header; the last one has no line break
        // behind it.
        QCOMPARE(lines.size() - 1, std::min(entries, 400));
        QVERIFY(lines[1].startsWith("f000.txt\tZero KB\t"));
    }
    QVERIFY(!result.contains(".env") && !result.contains(".ssh"));
    // The detail gives the full count even when the listing was cut, so it says 401 items and not
    // 400.
    QCOMPARE(c.lastDetail(), QStringLiteral("Listed ~/Many%1 (%2 items)").arg(entries).arg(entries));
}

void TestListingTools::listingLines()
{
    const QString folder = home("Lines");
    writeFile(folder + "/b.txt", "12345");
    writeFile(folder + "/A.txt", "1");
    writeFile(folder + "/file10.txt", "");
    writeFile(folder + "/file9.txt", "");
    // Creates Tools.app as a real folder with content; the listing must nevertheless show it as a
    // single file.
    writeFile(folder + "/Tools.app/bin/run", "#!");
    QVERIFY(QDir().mkpath(folder + "/Photos"));
    QVERIFY(Tags::write(folder + "/b.txt", {"Red", "Work"}).isEmpty());
    const QDateTime stamp(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
    QFile a(folder + "/A.txt");
    // Qt can set a file's time only while the file is open. The fixed UTC time lets one line be
    // compared in full, where the others are checked by pattern.
    QVERIFY(a.open(QIODevice::ReadWrite) && a.setFileTime(stamp, QFileDevice::FileModificationTime));
    a.close();

    Conversation c;
    const QStringList lines = c.runTool("list_directory", {{"path", "~/Lines"}}).split('\n');
    // The header and six entries. The program inside Tools.app gets no line of its own.
    QCOMPARE(lines.size(), 7);
    // By name as people sort them: letter case ignored, digits by value, folders not first.
    QStringList names;
    for (qsizetype i = 1; i < lines.size(); ++i)
        names.append(lines[i].section('\t', 0, 0));
    QCOMPARE(names, (QStringList{"A.txt", "b.txt", "file9.txt", "file10.txt", "[dir] Photos", "Tools.app"}));
    QCOMPARE(lines[1], QString("A.txt\t1 byte\t2024-05-06T07:08:09Z"));
    QVERIFY(lines[2].startsWith("b.txt\t5 bytes\t"));
    QVERIFY(lines[2].endsWith("\ttags:Red, Work"));
    // Name, size, date and tags are parted by three tabs. An item without tags has just two, with
    // no empty column at the end.
    QCOMPARE(lines[2].count('\t'), 3);
    // A plain folder has no size; a package is listed as a file, with its size.
    QVERIFY(QRegularExpression("^\\[dir\\] Photos\\t\\t\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$").match(lines[5]).hasMatch());
    QVERIFY(lines[6].startsWith("Tools.app\t"));
    QVERIFY(!lines[6].section('\t', 1, 1).isEmpty());
    QCOMPARE(lines[6].count('\t'), 2);
}

void TestListingTools::listingLeavesOutPrivateItems()
{
    Conversation c;
    // Hidden items are included, so .ssh and .aws can be missing only because they are private.
    const QString result = c.runTool("list_directory", {{"path", "~"}, {"include_hidden", true}});
    QVERIFY(result.contains("\n[dir] Work\t"));
    QVERIFY(!result.contains(".ssh") && !result.contains(".aws"));
    // The header counts only what is shown.
    const QStringList lines = result.split('\n');
    // Worked out from the lines shown, since what the home folder holds depends on which tests ran
    // before.
    QCOMPARE(lines.first(), QDir::homePath() + QStringLiteral(" — %1 items").arg(lines.size() - 1));
    const QString work = c.runTool("list_directory", {{"path", home("Work")}});
    // The key file and the link that leads into ~/.ssh are gone, and not counted.
    QVERIFY(!work.contains("ssh-link"));
    // Three files and the folder keys. With the link counted it would be 5.
    QVERIFY(work.startsWith(home("Work") + " — 4 items\n"));
    const QString keys = c.runTool("list_directory", {{"path", home("Work/keys")}});
    // The folder holds server.pem, yet it reads as empty: the result does not hint that something
    // was left out.
    QCOMPARE(keys, home("Work/keys") + " — 0 items\n");
}

void TestListingTools::listingRefusalsAndFailures_data()
{
    QTest::addColumn<QJsonObject>("arguments");
    QTest::addColumn<QString>("result");
    // Whether a status text appears before the answer. It tells requests turned down at once from
    // those where the listing was tried and failed.
    QTest::addColumn<bool>("statusSet");
    const QString refused = AgentTools::privateFolderText();
    QTest::newRow("no path") << QJsonObject{{"include_hidden", true}} << "error: path required" << false;
    // A number is not turned into the text "7"; it counts as no path at all.
    QTest::newRow("a path that is a number") << QJsonObject{{"path", 7}} << "error: path required" << false;
    QTest::newRow("a private folder") << QJsonObject{{"path", "~/.ssh"}} << refused << false;
    QTest::newRow("a link into a private folder") << QJsonObject{{"path", "~/Work/ssh-link"}} << refused << false;
    QTest::newRow("another private folder") << QJsonObject{{"path", "~/.aws"}} << refused << false;
    QTest::newRow("missing folder")
        << QJsonObject{{"path", "Nowhere"}} << "error: The folder “Nowhere” doesn’t exist." << true;
    QTest::newRow("a file") << QJsonObject{{"path", "~/Work/notes.md"}} << "error: “notes.md” isn’t a folder." << true;
}

void TestListingTools::listingRefusalsAndFailures()
{
    QFETCH(QJsonObject, arguments);
    QFETCH(QString, result);
    QFETCH(bool, statusSet);
    Conversation c;
    QList<std::optional<QString>> statuses;
    // Collects the status at each change, because a status that has been cleared again by the end
    // could not be seen afterwards.
    connect(c.agent.get(), &PaneAgent::statusChanged, this, [&] { statuses.append(c.agent->status()); });
    QCOMPARE(c.runTool("list_directory", arguments), result);
    // A refusal comes before any status text; a failed listing writes no step detail.
    QCOMPARE(!statuses.isEmpty(), statusSet);
    QVERIFY(c.agent->transcript().isEmpty());
}

// --- search_files ------------------------------------------------------------------------

void TestListingTools::searchFindsAndFilters_data()
{
    QTest::addColumn<QJsonObject>("arguments");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("detail");
    // No scope is given, so the search uses the conversation's current folder, set to Work in the
    // test. The word stands in the file's text and not in its name.
    QTest::newRow("contents, in the folder the person is in")
        << QJsonObject{{"query", "quarterly"}} << QStringList{home("Work/report 2024.txt")}
        << "Search “quarterly” in ~/Work: 1 hits";
    // The name server.pem does match the word, so it must be dropped, and the count in the detail
    // must be 0 as well.
    QTest::newRow("a key file's name is never a hit")
        << QJsonObject{{"query", "server"}, {"scope", "~"}} << QStringList() << "Search “server” in ~: 0 hits";
    QTest::newRow("nothing found") << QJsonObject{{"query", "zebra"}} << QStringList() << "Search “zebra” in ~/Work: 0 hits";
}

void TestListingTools::searchFindsAndFilters()
{
    QFETCH(QJsonObject, arguments);
    QFETCH(QStringList, paths);
    QFETCH(QString, detail);
    Conversation c;
    c.context.folder = home("Work");
    const QString result = c.runTool("search_files", arguments);
    if (paths.isEmpty()) {
        QCOMPARE(result, QString("No results."));
    } else {
        QStringList found;
        for (const QString &line : result.split('\n'))
            found.append(line.section('\t', 0, 0));
        QCOMPARE(found, paths);
        // The size belongs to "report 2024.txt", and the pattern describes a single line. A row
        // with another file or with several hits needs a different check.
        QVERIFY(QRegularExpression("^[^\\t]+\\t25 bytes\\t\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$").match(result).hasMatch());
    }
    QCOMPARE(c.lastDetail(), detail);
}

void TestListingTools::searchRetriesOnceByName_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QString>("result");
    // Plain words take * literally; the name query reads it as any text.
    QTest::newRow("no hits by words: found by name") << "inv*ce" << "Work" << home("Work/Invoice-March.pdf") + "\t4 bytes";
    // The quoted words find nothing either. Without its quotes the name query is inv*ce again and
    // matches "Invoice".
    QTest::newRow("quotes are dropped from the name query")
        << "\"inv*ce\"" << "Work" << home("Work/Invoice-March.pdf") + "\t4 bytes";
    // Retried, this one would find "kMD inv-ce.txt" by name.
    QTest::newRow("a query of Velto's own language is not retried") << "kMD inv*ce" << "Odd" << "No results.";
    QTest::newRow("a blank query finds nothing") << "" << "Work" << "No results.";
}

void TestListingTools::searchRetriesOnceByName()
{
    QFETCH(QString, query);
    QFETCH(QString, scope);
    QFETCH(QString, result);
    Conversation c;
    const QString found = c.runTool("search_files", {{"query", query}, {"scope", home(scope)}});
    // Compares path and size and leaves out the date, which depends on when the test runs. "No
    // results." contains no tab, so it comes through whole.
    QCOMPARE(found.section('\t', 0, 1), result);
    // The detail names the query as asked, not the name query.
    QVERIFY(c.lastDetail().startsWith("Search “" + query + "” in ~/" + scope + ": "));
}

// --- find_by_name ------------------------------------------------------------------------

void TestListingTools::findByName_data()
{
    QTest::addColumn<QJsonObject>("arguments");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("detail");
    const QString work = home("Work");
    // Two letters are swapped, "invioce" for "invoice", and the word is just part of the file
    // name.
    QTest::newRow("one match, a typo forgiven")
        << QJsonObject{{"name", "invioce"}, {"scope", "~/Work"}} << work + "/Invoice-March.pdf\t4 bytes"
        << "Found 1 match: ~/Work/Invoice-March.pdf";
    // A folder is marked with [dir], and its size column stays empty after the tab.
    QTest::newRow("folders only")
        << QJsonObject{{"name", "keys"}, {"scope", "~/Work"}, {"folders_only", true}} << "[dir] " + work + "/keys\t"
        << "Found 1 match: ~/Work/keys";
    QTest::newRow("punctuation only: nothing walked")
        << QJsonObject{{"name", "!!"}, {"scope", "~/Work"}}
        << "No items named like “!!” in " + work + ". Try another spelling or scope." << "No match for “!!”";
    QTest::newRow("a key file is never a match")
        << QJsonObject{{"name", "server"}, {"scope", "~/Work"}}
        << "No items named like “server” in " + work + ". Try another spelling or scope." << "No match for “server”";
    // The folder ~/Gone does not exist. The answer is still a normal "no items" text, with a note
    // beside the scope, and not an error.
    QTest::newRow("a scope that cannot be read is said so")
        << QJsonObject{{"name", "invoice"}, {"scope", "~/Gone"}}
        << "No items named like “invoice” in " + home("Gone") + " (could not be read). Try another spelling or scope."
        << "No match for “invoice”";
    // A refused scope leaves no step detail, hence the empty text.
    QTest::newRow("a scope inside a private folder")
        << QJsonObject{{"name", "id"}, {"scope", "~/.ssh"}} << AgentTools::privateFolderText() << "";
}

void TestListingTools::findByName()
{
    QFETCH(QJsonObject, arguments);
    QFETCH(QString, result);
    QFETCH(QString, detail);
    Conversation c;
    QCOMPARE(c.runTool("find_by_name", arguments), result);
    QCOMPARE(c.lastDetail(), detail);
    // Holds for each row, the refusal included: no status text may remain once the tool has ended.
    QCOMPARE(c.agent->status(), std::nullopt);
}

void TestListingTools::findByNameLooksOnExternalDrives()
{
    QTemporaryDir disk;
    writeFile(disk.path() + "/Holiday/beach.jpg", "jpg");
    writeFile(disk.path() + "/Holiday/beach-2.jpg", "jpg");
    Conversation c;
    c.volumeList = {{"/", "Computer", 1, 2, true, false}, {disk.path(), "Disk", 1, 2, false, true}};
    c.volumes.refresh();
    // The list of drives arrives some time after refresh(). Without this wait the tool could run
    // before the drive is known and miss both files.
    QTRY_COMPARE(c.volumes.version(), 1);
    const QString result = c.runTool("find_by_name", {{"name", "beach"}});
    QStringList lines = result.split('\n');
    // The order of the two matches is not part of the test. Sorted, "beach-2.jpg" comes first
    // because "-" has a lower character code than ".".
    lines.sort();
    QCOMPARE(lines, (QStringList{disk.path() + "/Holiday/beach-2.jpg\t3 bytes", disk.path() + "/Holiday/beach.jpg\t3 bytes"}));
    // The detail names one of the two files, so only the part their paths share is compared.
    QVERIFY(c.lastDetail().startsWith("Found 2 matches: " + disk.path() + "/Holiday/beach"));
    // Without matches the text names where it looked: home and the external drive.
    QCOMPARE(c.runTool("find_by_name", {{"name", "zebra"}}),
             "No items named like “zebra” in " + QDir::homePath() + ", " + disk.path() + ". Try another spelling or scope.");
}

// With a home folder of /home/u the drive is /home/u-disk. Replacing the bare text of the home
// path would turn it into ~-disk, so shortening must stop at a whole folder name.
void TestListingTools::stepDetailsShortenOnlyALeadingHome()
{
    // A drive whose path begins with the home folder's text, though it lies outside it.
    const QString disk = QDir::homePath() + QStringLiteral("-disk");
    writeFile(disk + "/Holiday/beach.jpg", "jpg");
    Conversation c;
    c.volumeList = {{"/", "Computer", 1, 2, true, false}, {disk, "Disk", 1, 2, false, true}};
    c.volumes.refresh();
    QTRY_COMPARE(c.volumes.version(), 1);
    c.runTool("find_by_name", {{"name", "beach"}});
    QCOMPARE(c.lastDetail(), "Found 1 match: " + disk + "/Holiday/beach.jpg");
    writeFile(home("Trip/notes.txt"), "x");
    c.runTool("list_directory", {{"path", home("Trip")}});
    // The counterpart: a path truly inside the home folder is shortened. One entry also gives
    // "item", not "items".
    QCOMPARE(c.lastDetail(), QStringLiteral("Listed ~/Trip (1 item)"));
}

// Runs with a QCoreApplication: there is an event loop for the waiting checks, but no display is
// needed.
QTEST_GUILESS_MAIN(TestListingTools)
#include "tst_listingtools.moc"
