// Answers given on this computer without the AI: free space from the cached volumes, and
// folder counts after a bounded search for the folder.
#include "browser/Insights.h"
#include "core/FolderListing.h"
#include "search/FolderCountAnswer.h"
#include "search/SpaceAnswer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Insights;

namespace {

// VolumeInfo takes the free space before the total: 100 GB free of 500 GB leaves 400 GB in use,
// the 80% of the expected line.
const VolumeInfo computer{"/", "Computer", 100'000'000'000, 500'000'000'000, true, false};
const VolumeInfo t7{"/media/al/T7", "T7", 1'000'000'000, 2'000'000'000, false, true};
const VolumeInfo stick{"/media/al/Stick", "Stick", 500'000'000, 4'000'000'000, false, true};
const VolumeInfo samsung{"/media/al/Samsung", "Samsung T7", 250'000'000'000, 1'000'000'000'000, false, true};
// The name is made of Markdown characters so that the answers have to escape it. 7,000 of 8,000
// bytes in use is 87.5%, which must come out as 88%.
const VolumeInfo hostile{"/media/al/x", "**x**`y`", 1'000, 8'000, false, true};

void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // QVERIFY returns from this helper only: a failed open marks the test as failed, but the
    // calling test function goes on to its next line.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("12345");
}

} // namespace

class TestLocalAnswers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void spaceAnswers_data();
    void spaceAnswers();
    void percentNeverNegative();
    void driveNames_data();
    void driveNames();
    void folderCountNames_data();
    void folderCountNames();
    void findsAndRanksFolders();
    void searchLimits();
    void countsTheBestMatch();
    void unreadableFolderSaysWhy();
    void cancelledCountStillAnswers();
    void notFoundNamesTheDrives();
};

// The volumes column holds the paths that the answer reports alongside its text, in order. A row
// without an answer expects an empty list there, and that is compared too.
void TestLocalAnswers::spaceAnswers_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QList<VolumeInfo>>("cached");
    QTest::addColumn<QString>("text"); // "nil" for no answer
    QTest::addColumn<QStringList>("volumes");

    const QList<VolumeInfo> two{computer, t7};
    const QString computerLine = "**Computer** has **100 GB free** of 500 GB (80% used).";
    const QString t7Line = "**T7** has **1 GB free** of 2 GB (50% used).";
    // This question and the three after it speak of what fills the disk, not of how much is free,
    // so they must give no answer although two of them contain the word space.
    QTest::newRow("what takes space") << "What's taking up space?" << two << "nil" << QStringList();
    QTest::newRow("which folder") << "which folder is using space" << two << "nil" << QStringList();
    QTest::newRow("biggest files") << "biggest files on my disk" << two << "nil" << QStringList();
    QTest::newRow("largest") << "largest folders" << two << "nil" << QStringList();
    QTest::newRow("one space word alone") << "is it free?" << two << "nil" << QStringList();
    QTest::newRow("no space word") << "how big is Computer" << two << "nil" << QStringList();
    QTest::newRow("two space words") << "free space?" << QList<VolumeInfo>{computer} << computerLine
                                     << QStringList{"/"};
    QTest::newRow("one space and one drive word") << "free disk" << QList<VolumeInfo>{computer} << computerLine
                                                  << QStringList{"/"};
    QTest::newRow("two volumes, internal first")
        << "how much space is left?" << two << "- " + computerLine + "\n- " + t7Line << QStringList{"/", "/media/al/T7"};
    QTest::newRow("a named volume") << "Free space on Computer?" << two << computerLine << QStringList{"/"};
    QTest::newRow("mac picks the internal ones") << "how much room is left on my mac" << two << computerLine
                                                 << QStringList{"/"};
    // This row and the next two share a cache with no external drive and differ in wording:
    // "external drive" gets a plain sentence, "usb" alone gets no answer, and "usb stick" is taken
    // for a drive's name and reported as not connected.
    QTest::newRow("no external drive") << "space left on my external drive" << QList<VolumeInfo>{computer}
                                       << "No external drive is connected right now." << QStringList();
    QTest::newRow("usb with no external drive") << "how much space on usb" << QList<VolumeInfo>{computer} << "nil"
                                                << QStringList();
    QTest::newRow("a stick that is not there")
        << "space left on my usb stick" << QList<VolumeInfo>{computer}
        << "**Usb Stick** isn't connected to this computer. No external drive is connected right now." << QStringList();
    // Only external volumes are offered in place of the missing one, so Computer is in neither the
    // text nor the paths. They keep the order of the cached list, in a shorter form without a
    // percentage.
    QTest::newRow("missing drive lists the connected ones")
        << "how much space is left on Backup?" << QList<VolumeInfo>{computer, stick, t7}
        << "**Backup** isn't connected to this computer. Connected external drives:\n"
           "- **Stick**: 500 MB free of 4 GB\n- **T7**: 1 GB free of 2 GB"
        << QStringList{"/media/al/Stick", "/media/al/T7"};
    QTest::newRow("a misspelt name") << "free space on samsng" << QList<VolumeInfo>{computer, samsung}
                                     << "**Samsung T7** has **250 GB free** of 1 TB (75% used)."
                                     << QStringList{"/media/al/Samsung"};
    // "xy" must not match this drive, though its name holds both letters apart. With one drive to
    // list the heading is singular. The stars and backticks of the name get a backslash; the stars
    // that make it bold do not.
    QTest::newRow("a hostile name stays text")
        << "how much space is left on my xy drive" << QList<VolumeInfo>{computer, hostile}
        << "**Xy Drive** isn't connected to this computer. Connected external drive:\n"
           "- **\\*\\*x\\*\\*\\`y\\`**: 1 KB free of 8 KB"
        << QStringList{"/media/al/x"};
    QTest::newRow("a hostile name in a line")
        << "how much space is left on the external drive" << QList<VolumeInfo>{computer, hostile}
        << "**\\*\\*x\\*\\*\\`y\\`** has **1 KB free** of 8 KB (88% used)." << QStringList{"/media/al/x"};
    // Both "free" and "space" are present, as in "free space?" above, but "free up" asks for
    // something to be done, so no figures are given.
    QTest::newRow("asking for space to be made goes to the assistant")
        << "help me free up space" << two << "nil" << QStringList();
    QTest::newRow("how do I free up space") << "how do I free up space on my disk" << two << "nil" << QStringList();
}

void TestLocalAnswers::spaceAnswers()
{
    QFETCH(QString, question);
    QFETCH(QList<VolumeInfo>, cached);
    QFETCH(QString, text);
    QFETCH(QStringList, volumes);
    const std::optional<SpaceAnswer> answer = spaceAnswer(question, cached);
    QCOMPARE(answer ? answer->text : QString("nil"), text);
    QStringList paths;
    if (answer) {
        for (const VolumeInfo &volume : answer->volumes)
            paths.append(volume.path);
    }
    QCOMPARE(paths, volumes);
}

// Figures that do not add up must still give a readable line. 20 bytes free of 10 would be -100%
// used and is held at 0%; a total of 0 gives 0% too, where a plain division would have no result.
// Units are decimal: 1000 bytes print as 1 KB.
void TestLocalAnswers::percentNeverNegative()
{
    QCOMPARE(answerLine({"/x", "X", 20, 10, false, false}), QString("**X** has **20 bytes free** of 10 bytes (0% used)."));
    QCOMPARE(answerLine({"/x", "X", 0, 0, false, false}), QString("**X** has **0 bytes free** of 0 bytes (0% used)."));
    // 12.5 % rounds away from zero.
    QCOMPARE(answerLine({"/x", "X", 875, 1000, false, false}), QString("**X** has **875 bytes free** of 1 KB (13% used)."));
}

// The name is taken from the words after a preposition, loses a leading "the" or "my", and is
// capitalised word by word: "on the big disk" gives "Big Disk".
void TestLocalAnswers::driveNames_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("name"); // "nil" for none
    QTest::newRow("the big disk") << "free space on the big disk" << "Big Disk";
    // The word drive counts as filler when nothing else is left, so there is no name. After a real
    // name it is kept, as in "Backup Drive" below.
    QTest::newRow("only filler words") << "free space on my drive" << "nil";
    QTest::newRow("preposition last") << "space on" << "nil";
    QTest::newRow("the last preposition wins") << "free space for photos on backup" << "Backup";
    QTest::newRow("filler after the name stays") << "how much space is left on my backup drive" << "Backup Drive";
    QTest::newRow("our mac") << "how much space in our mac" << "nil";
    QTest::newRow("casual") << "can u tell me how much space left in apple external drive" << "Apple External Drive";
}

void TestLocalAnswers::driveNames()
{
    QFETCH(QString, question);
    QFETCH(QString, name);
    QCOMPARE(driveName(question).value_or("nil"), name);
}

void TestLocalAnswers::folderCountNames_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("name"); // "nil" for not a count question
    QTest::newRow("downloads") << "How many files are in my Downloads folder?" << "downloads";
    QTest::newRow("several words") << "how many photos in the old vacation pics folder" << "old vacation pics";
    QTest::newRow("no folder phrase") << "how many files are here" << "nil";
    QTest::newRow("no how many") << "count files in my downloads folder" << "nil";
    QTest::newRow("shortest text before folder") << "how many files in the folder downloads" << "folder";
}

void TestLocalAnswers::folderCountNames()
{
    QFETCH(QString, question);
    QFETCH(QString, name);
    QCOMPARE(folderCountName(question).value_or("nil"), name);
}

void TestLocalAnswers::findsAndRanksFolders()
{
    QTemporaryDir root;
    const QString r = root.path();
    // mkpath makes the parents too, so "Old Downloads/x" supplies Old Downloads itself. Four
    // folders named exactly Vacation Pics lie inside folders the search must not enter: Library, a
    // hidden one, node_modules and an .app. If one were entered, its exact match would show up in
    // the results below.
    for (const char *folder : {"Old Downloads/x", "Downloads", "a/Vacation Pics 2023", "Pics from Vacation",
                               "Library/Vacation Pics", ".hidden/Vacation Pics", "node_modules/Vacation Pics",
                               "Photos.app/Vacation Pics", "Documents"})
        QVERIFY(QDir().mkpath(r + '/' + folder));
    touch(r + "/Downloads.txt"); // a file, never a match when counting folders

    // After the roots and the words come the time allowed, the result cap, folders only, and the
    // depth. Both matches lie directly below the root, so the exact name decides the order here,
    // not the depth.
    QCOMPARE(findFolders({r}, {"downloads"}, 8, 5, true, 7), (QStringList{r + "/Downloads", r + "/Old Downloads"}));
    // Neither is exact: the one nearer the root first; skipped folders are never entered.
    QCOMPARE(findFolders({r}, {"vacation", "pics"}, 8, 5, true, 7),
             (QStringList{r + "/Pics from Vacation", r + "/a/Vacation Pics 2023"}));
    // Two letters swapped in a nine-letter word.
    QCOMPARE(findFolders({r}, {"documnets"}, 8, 5, true, 7), QStringList{r + "/Documents"});
    // A folder named Library can itself be found; it is only not entered.
    QCOMPARE(findFolders({r}, {"library"}, 8, 5, true, 7), QStringList{r + "/Library"});
}

void TestLocalAnswers::searchLimits()
{
    QTemporaryDir root;
    const QString r = root.path();
    QString deep = r;
    // Each level gets its own "target here" beside the next level, nine in all. That is more than
    // the depth limit lets through, so the limit and not the tree decides how many are found.
    for (int level = 1; level <= 9; ++level) {
        deep += QString("/level%1").arg(level);
        QVERIFY(QDir().mkpath(deep + "/target here"));
    }
    // Depth 7: folders down to seven levels below the root are listed, so the targets inside
    // levels 1..7 are found (level n's target lies n + 1 levels down) and the deeper ones not.
    QCOMPARE(findFolders({r}, {"target"}, 8, 100, true, 7).size(), 7);
    // The result cap is tested before each listing: the listing that crosses it keeps all its matches.
    QCOMPARE(findFolders({r}, {"target"}, 8, 1, true, 7).size(), 1);
    // No time at all: nothing is listed.
    QCOMPARE(findFolders({r}, {"target"}, 0, 5, true, 7), QStringList());
}

void TestLocalAnswers::countsTheBestMatch()
{
    QTemporaryDir root;
    const QString r = root.path();
    // The four files expected are a.txt, b.txt, the hidden file and 2024/c.txt, and 2024 is the
    // one folder. Reports Archive also contains the word searched for, but the exact name wins, so
    // d.txt is not counted.
    touch(r + "/Reports/a.txt");
    touch(r + "/Reports/b.txt");
    touch(r + "/Reports/.hidden");
    touch(r + "/Reports/2024/c.txt");
    touch(r + "/Old/Reports Archive/d.txt");
    CancellationFlag flag;
    const std::optional<QString> answer =
        folderCountAnswer("How many files are in my reports folder?", {computer}, {r}, flag);
    QVERIFY(answer);
    QVERIFY2(answer->startsWith("**Reports** has **4 files** in 1 folder, "), qPrintable(*answer));
    QVERIFY2(answer->endsWith(" in total.\n\n`" + r + "/Reports`"), qPrintable(*answer));
    QVERIFY(!answer->contains("stopped counting early"));
    QCOMPARE(folderCountAnswer("how many files are here", {computer}, {r}, flag), std::nullopt);

    // Counts in words that agree with them, every subfolder counted at every depth.
    touch(r + "/Letters/only.txt");
    touch(r + "/Letters/2023/q1/a.txt");
    // The four folders are 2023, 2023/q1, 2024 and 2024/empty. Letters itself is not counted, and
    // an empty folder counts like the others.
    QVERIFY(QDir().mkpath(r + "/Letters/2024/empty"));
    const std::optional<QString> letters = folderCountAnswer("how many files in the letters folder", {computer}, {r}, flag);
    QVERIFY(letters);
    QVERIFY2(letters->startsWith("**Letters** has **2 files** in 4 folders, "), qPrintable(*letters));
    touch(r + "/Single/one.txt");
    const std::optional<QString> single = folderCountAnswer("how many files in the single folder", {computer}, {r}, flag);
    QVERIFY(single);
    QVERIFY2(single->startsWith("**Single** has **1 file** in 0 folders, "), qPrintable(*single));
}

void TestLocalAnswers::unreadableFolderSaysWhy()
{
    if (::geteuid() == 0)
        QSKIP("root reads every folder: run unprivileged to see the refusal");
    QTemporaryDir root;
    const QString r = root.path();
    touch(r + "/Secret/a.txt");
    QFile::setPermissions(r + "/Secret", QFileDevice::Permissions());
    CancellationFlag flag;
    const std::optional<QString> answer = folderCountAnswer("how many files in the secret folder", {computer}, {r}, flag);
    // Access is given back before the checks, since a failed QVERIFY returns at once and the
    // temporary folder could then not be cleared away with Secret still closed.
    QFile::setPermissions(r + "/Secret", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(answer);
    QVERIFY2(answer->startsWith("I couldn't count the files in **Secret**: "), qPrintable(*answer));
    QVERIFY(!answer->contains("0 files"));
}

void TestLocalAnswers::cancelledCountStillAnswers()
{
    QTemporaryDir root;
    const QString r = root.path();
    for (int i = 0; i < 50; ++i)
        touch(r + QString("/Music/f%1.mp3").arg(i));
    CancellationFlag flag;
    FolderCountLimits limits;
    // The flag is not raised in this test; the limit cuts the count short instead, at 10 entries
    // with 50 files in the folder. An answer must still come, marked as incomplete.
    limits.maxEntries = 10;
    std::optional<QString> answer = folderCountAnswer("how many songs in my music folder", {computer}, {r}, flag, limits);
    QVERIFY(answer);
    QVERIFY2(answer->contains(" in total (stopped counting early).\n\n"), qPrintable(*answer));
    // Home as a leading component only.
    QVERIFY(!answer->contains('~') || r.startsWith(homeFolderPath() + '/'));
}

void TestLocalAnswers::notFoundNamesTheDrives()
{
    QTemporaryDir root;
    CancellationFlag flag;
    // The copy keeps the name Samsung T7 but points at an empty temporary folder, so the search
    // has a real place to look and finds nothing there.
    VolumeInfo drive = samsung;
    drive.path = root.path();
    // "samsung" is matched to the drive, and the sentence gives its full name. The next check
    // names no drive, so its sentence ends after the folder, and the underscore of p_x comes out
    // as a space.
    QCOMPARE(folderCountAnswer("how many files in the photos folder on samsung", {computer, drive}, {"/nowhere"}, flag),
             QString("I couldn't find a folder named **photos** on Samsung T7."));
    QCOMPARE(folderCountAnswer("how many files in the p_x folder", {computer}, {root.path()}, flag),
             QString("I couldn't find a folder named **p x**."));
}

QTEST_GUILESS_MAIN(TestLocalAnswers)
#include "tst_localanswers.moc"
