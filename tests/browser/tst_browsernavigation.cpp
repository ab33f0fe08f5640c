/*
 * Drives a BrowserState through folder moves, history steps, result lists and the opening of
 * items, and compares what the pane then holds with what it should hold. A test takes its services
 * from a PaneFixture, puts fakes such as FakeOpener in place where it wants to watch outgoing
 * calls, and only then builds the state from them. Navigation tests use made-up paths and can
 * count listing requests in the fixture's lister. Tests that open things write real files into a
 * temporary folder. Listings arrive through the event loop, so tests that need listed items or a
 * count of listings wait before they compare.
 */
#include "BrowserTestSupport.h"

#include "core/FileFacts.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

namespace {

// Records what would have gone to the desktop.
class FakeOpener final : public FileOpener
{
public:
    // Paths are kept in call order and repeats stay in, so a test can check the number of calls as
    // well as their targets.
    QStringList opened;
    QStringList ran;
    // The nullopt reply goes with an open that raises no complaint: the program file test expects
    // no openFailed signal after run() has answered this way.
    std::optional<QString> openWithDefault(const QString &path) override
    {
        opened.append(path);
        return std::nullopt;
    }
    std::optional<QString> run(const QString &path) override
    {
        ran.append(path);
        return std::nullopt;
    }
};

// Turns a location into one comparable string. The prefix keeps a list titled "hits"
// ("results:hits") apart from a folder path, and folderPath() is asked only of a folder.
QString locationText(const Location &location)
{
    return location.isFolder() ? location.folderPath() : QStringLiteral("results:") + location.title();
}

} // namespace

// QtTest runs the private slots in the order they are declared and calls a slot once per row of
// the matching _data slot. Each test builds its own fixture and state, so none depends on what an
// earlier one left behind.
class TestBrowserNavigation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void history_data();
    void history();
    void backToParentSelectsTheFolderLeft();
    void backLeavesMailThenRemoteBeforeHistory();
    void forwardWithEmptyHistoryStillLeavesModes();
    void showResultsDropsDuplicateSpellings();
    void goToRemembersRecentFolders();
    void openSelection_data();
    void openSelection();
    void programFilesAskFirst_data();
    void programFilesAskFirst();
    void audioPlaysInternallyUnlessTurnedOff();
};

// Each step: "goTo PATH", "goTo PATH select ITEM", "back", "forward", "up", "results TITLE".
void TestBrowserNavigation::history_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QStringList>("back");
    QTest::addColumn<QStringList>("forward");
    QTest::addColumn<int>("folderLoads"); // listings started by the steps

    const QString a = QStringLiteral("/data/a");
    QTest::newRow("goTo another folder") << a << QStringList{"goTo /data/a/b"} << "/data/a/b" << QStringList{a}
                                         << QStringList{} << 1;
    // Both spellings clean up to /data/a, the folder already shown, so neither history nor the
    // lister is touched.
    QTest::newRow("goTo the current folder spelled with dots only stays")
        << a << QStringList{"goTo /data/a/b/..", "goTo /data/./a/"} << a << QStringList{} << QStringList{} << 0;
    // Naming an item makes the difference from the row above: the folder is listed again, but no
    // entry is pushed because the place stays the same.
    QTest::newRow("goTo the current folder with an item reloads, history unchanged")
        << a << QStringList{"goTo /data/a select /data/a/x"} << a << QStringList{} << QStringList{} << 1;
    // Three loads, one per step: going back or forward to a folder lists it afresh.
    QTest::newRow("back then forward") << a << QStringList{"goTo /data/a/b", "back", "forward"} << "/data/a/b"
                                       << QStringList{a} << QStringList{} << 3;
    // The second "back" finds no entry, so it starts no listing and leaves /data/a/b waiting in
    // forward. That makes two loads for three steps.
    QTest::newRow("back past the start stops") << a << QStringList{"goTo /data/a/b", "back", "back"} << a
                                               << QStringList{} << QStringList{"/data/a/b"} << 2;
    // "back" moves /data/a/b into forward, and the new goTo discards it. Back holds /data/a alone,
    // since /data/a/b is no longer on the path that was taken.
    QTest::newRow("goTo after back empties forward")
        << a << QStringList{"goTo /data/a/b", "back", "goTo /data/c"} << "/data/c" << QStringList{a} << QStringList{}
        << 3;
    QTest::newRow("up goes to the parent") << "/data/a/b" << QStringList{"up"} << a << QStringList{"/data/a/b"}
                                           << QStringList{} << 1;
    QTest::newRow("up at the root does nothing") << "/" << QStringList{"up"} << "/" << QStringList{} << QStringList{}
                                                 << 0;
    // Showing results asks the lister for nothing, so the single load comes from returning to the
    // folder. The result list itself moves into forward like a folder would.
    QTest::newRow("results then back") << a << QStringList{"results hits", "back"} << a << QStringList{}
                                       << QStringList{"results:hits"} << 1;
    QTest::newRow("up in a result list does nothing") << a << QStringList{"results hits", "up"} << "results:hits"
                                                      << QStringList{a} << QStringList{} << 0;
    // The expected back list also fixes the order: oldest entry first, the place just left last.
    // Here /data/a is pushed by the results and the results by the goTo, although the folder is
    // the same one as at the start.
    QTest::newRow("goTo from results to the same folder pushes the results")
        << a << QStringList{"results hits", "goTo /data/a"} << a << QStringList{a, "results:hits"} << QStringList{}
        << 1;
}

void TestBrowserNavigation::history()
{
    QFETCH(QString, start);
    QFETCH(QStringList, steps);
    QFETCH(QString, location);
    QFETCH(QStringList, back);
    QFETCH(QStringList, forward);
    QFETCH(int, folderLoads);

    PaneFixture fixture;
    BrowserState state(start, fixture.services());
    // The constructor's own listing has to be requested before the steps begin, because the final
    // count takes exactly one call off for it.
    QTRY_COMPARE(fixture.lister.calls.size(), 1);
    checkPaneInvariants(state);
    for (const QString &step : steps) {
        // Steps are split at single spaces, so paths and titles in the rows must not contain any.
        // "goTo P select I" gives four words with the item at index 3, and a plain "goTo P" gives
        // two and passes no item.
        const QStringList words = step.split(u' ');
        if (words[0] == u"goTo")
            state.goTo(words[1], words.size() > 3 ? std::optional<QString>(words[3]) : std::nullopt);
        else if (words[0] == u"back")
            state.goBack();
        else if (words[0] == u"forward")
            state.goForward();
        else if (words[0] == u"up")
            state.goUp();
        else if (words[0] == u"results")
            state.showResults(words[1], {QStringLiteral("/data/a/x")});
    }
    // Gives listings that are still queued the chance to show up, so that one too many is counted
    // and not missed.
    waitForPendingWork();
    QCOMPARE(locationText(state.location()), location);
    QStringList backTexts, forwardTexts;
    for (const Location &entry : state.back())
        backTexts.append(locationText(entry));
    for (const Location &entry : state.forward())
        forwardTexts.append(locationText(entry));
    QCOMPARE(backTexts, back);
    QCOMPARE(forwardTexts, forward);
    // One call belongs to the opening of the start folder. For "back then forward" the lister has
    // seen 4 calls and 4 - 1 = 3.
    QCOMPARE(fixture.lister.calls.size() - 1, folderLoads);
}

// wantSelect() names the item to highlight after a move. Going back from /data/a/b to /data/a sets
// it to /data/a/b, because the folder left is a direct child of the one now shown.
void TestBrowserNavigation::backToParentSelectsTheFolderLeft()
{
    PaneFixture fixture;
    BrowserState state(QStringLiteral("/data/a"), fixture.services());
    state.goTo(QStringLiteral("/data/a/b"));
    state.goBack();
    checkPaneInvariants(state);
    QCOMPARE(state.wantSelect(), std::optional<QString>(QStringLiteral("/data/a/b")));
    // Going forward enters the child, and the folder left is now the parent, which is not an item
    // in the new listing. The earlier wish must be gone too.
    state.goForward();
    checkPaneInvariants(state);
    QCOMPARE(state.wantSelect(), std::nullopt);

    // Into a result list nothing is selected; from a result list back to a folder neither.
    state.showResults(QStringLiteral("hits"), {QStringLiteral("/data/a/b")});
    // Leaves the result list for /data, so that the next goBack() lands on the list. /data/a/b is
    // among its paths, yet it must not become selected.
    state.goTo(QStringLiteral("/data"));
    state.goBack();
    checkPaneInvariants(state);
    QCOMPARE(state.wantSelect(), std::nullopt);

    // The root needs its own check because its path already ends in a slash: joining it with a
    // separator as for other folders would give "//a".
    QCOMPARE(childToReselect(QStringLiteral("/a"), Location::folder(QStringLiteral("/"))),
             std::optional<QString>(QStringLiteral("/a")));
    // Only a direct child counts. /a/b lies below the root, but the item on the way to it is /a,
    // and that is not offered in its place.
    QCOMPARE(childToReselect(QStringLiteral("/a/b"), Location::folder(QStringLiteral("/"))), std::nullopt);
}

// Mail and remote are modes laid over the folder, and each goBack() takes off one layer. Three
// calls are therefore needed before the folder changes from /data/b to /data/a.
void TestBrowserNavigation::backLeavesMailThenRemoteBeforeHistory()
{
    PaneFixture fixture;
    BrowserState state(QStringLiteral("/data/a"), fixture.services());
    state.goTo(QStringLiteral("/data/b"));
    checkPaneInvariants(state);
    // An empty subclass is enough, as the test asks only whether a remote is set.
    struct Remote : RemoteModel {};
    state.setRemote(std::make_shared<Remote>());
    // Set after the remote, which must survive it: the check after the first goBack() still
    // expects the remote to be there.
    state.setMailAccount(QUuid::createUuid());
    checkPaneInvariants(state);

    state.goBack();
    checkPaneInvariants(state);
    QVERIFY(!state.mailAccount());
    QVERIFY(state.remote());
    QCOMPARE(state.location().folderPath(), QStringLiteral("/data/b"));
    state.goBack();
    checkPaneInvariants(state);
    QVERIFY(!state.remote());
    QCOMPARE(state.location().folderPath(), QStringLiteral("/data/b"));
    state.goBack();
    checkPaneInvariants(state);
    QCOMPARE(state.location().folderPath(), QStringLiteral("/data/a"));
}

// With nothing in forward, goForward() still clears the mail account and the filter. It does so
// without a history entry, so back stays empty and the folder is the same.
void TestBrowserNavigation::forwardWithEmptyHistoryStillLeavesModes()
{
    PaneFixture fixture;
    BrowserState state(QStringLiteral("/data/a"), fixture.services());
    state.setFilter(QStringLiteral("report"));
    state.setMailAccount(QUuid::createUuid());
    state.goForward();
    checkPaneInvariants(state);
    QVERIFY(!state.mailAccount());
    QCOMPARE(state.filter(), QString());
    QVERIFY(state.back().isEmpty());
    QCOMPARE(state.location().folderPath(), QStringLiteral("/data/a"));
}

void TestBrowserNavigation::showResultsDropsDuplicateSpellings()
{
    PaneFixture fixture;
    BrowserState state(QStringLiteral("/data/a"), fixture.services());
    // Three of the four paths clean up to /data/a/x. The first spelling is kept as it was given,
    // trailing slash included, and the order of the remaining paths does not change.
    state.showResults(QStringLiteral("hits"), {QStringLiteral("/data/a/x/"), QStringLiteral("/data/b"),
                                               QStringLiteral("/data/a/./x"), QStringLiteral("/data/a/x")});
    checkPaneInvariants(state);
    QCOMPARE(state.location().paths(), (QStringList{QStringLiteral("/data/a/x/"), QStringLiteral("/data/b")}));
}

// The stored list runs from newest to oldest, without repeats or trailing slashes. The three moves
// give [b], then [c, b], then [b, c], since the second visit to b moves it to the front. The start
// folder /data/a is absent: it was passed to the constructor and not to goTo().
void TestBrowserNavigation::goToRemembersRecentFolders()
{
    PaneFixture fixture;
    BrowserState state(QStringLiteral("/data/a"), fixture.services());
    state.goTo(QStringLiteral("/data/b"));
    state.goTo(QStringLiteral("/data/c/"));
    state.goTo(QStringLiteral("/data/b"));
    checkPaneInvariants(state);
    QCOMPARE(fixture.settings->stringList(QStringLiteral("recentFolders")),
             (QStringList{QStringLiteral("/data/b"), QStringLiteral("/data/c")}));
}

void TestBrowserNavigation::openSelection_data()
{
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("location"); // relative to the fixture folder, "" for unchanged
    QTest::addColumn<QStringList>("opened");

    // Folders are entered only when one is selected alone. In a mixed selection they are passed
    // over and the pane stays where it is.
    QTest::newRow("two folders and a text file open only the file")
        << QStringList{"one", "two", "notes.txt"} << QString() << QStringList{"notes.txt"};
    QTest::newRow("one folder is navigated into") << QStringList{"one"} << "one" << QStringList{};
    QTest::newRow("one file goes to its application") << QStringList{"notes.txt"} << QString()
                                                      << QStringList{"notes.txt"};
    // Tool.app is created below as an empty directory, so its name alone must be enough to have it
    // opened like a file.
    QTest::newRow("a package is opened, not entered") << QStringList{"Tool.app"} << QString()
                                                      << QStringList{"Tool.app"};
    QTest::newRow("nothing selected does nothing") << QStringList{} << QString() << QStringList{};
}

void TestBrowserNavigation::openSelection()
{
    QFETCH(QStringList, selected);
    QFETCH(QString, location);
    QFETCH(QStringList, opened);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("one")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("two")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Tool.app")));
    writeFile(dir.filePath(QStringLiteral("notes.txt")), "hello");

    PaneFixture fixture;
    FakeOpener opener;
    BrowserServices services = fixture.services(false);
    services.opener = &opener;
    BrowserState state(dir.path(), services);
    // The selection is made of paths, so the four entries have to be in the pane before they are
    // picked.
    QTRY_COMPARE(state.items().size(), 4);
    checkPaneInvariants(state);
    QSet<QString> selection;
    for (const QString &name : selected)
        selection.insert(dir.filePath(name));
    state.setSelection(selection);
    state.openSelection();
    checkPaneInvariants(state);

    // An empty column stands for the folder the pane started in; "one" becomes the path of that
    // subfolder.
    QCOMPARE(state.location().folderPath(), location.isEmpty() ? dir.path() : dir.filePath(location));
    QStringList expected;
    for (const QString &name : opened)
        expected.append(dir.filePath(name));
    // A list can be compared here although the selection is an unordered set, because no row
    // expects more than one opened path. A row with two would need a comparison without order.
    QCOMPARE(opener.opened, expected);
    QVERIFY(opener.ran.isEmpty());
}

// Contents and permission decide together. Neither the execute bit on plain text nor a "#!" line
// without the bit is enough to make a program.
void TestBrowserNavigation::programFilesAskFirst_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QString>("outcome"); // "asks", "opens" (as a document) or "refused"

    QTest::newRow("script with execute permission") << "run.sh" << QByteArray("#!/bin/sh\necho hi\n") << true << "asks";
    // The literal is split after \x7f because E is a hex digit and would otherwise be read as part
    // of the escape. The length 7 is one byte, three letters and three more bytes.
    QTest::newRow("ELF program") << "tool" << QByteArray("\x7f" "ELF\x02\x01\x01", 7) << true << "asks";
    QTest::newRow("desktop entry with execute permission")
        << "app.desktop" << QByteArray("[Desktop Entry]\nType=Application\nExec=true\n") << true << "asks";
    // An entry nobody may execute is not trusted, as on the desktop: said, not asked.
    QTest::newRow("desktop entry, no execute permission")
        << "app.desktop" << QByteArray("[Desktop Entry]\nType=Application\nExec=true\n") << false << "refused";
    QTest::newRow("text file with stray execute permission") << "photo.txt" << QByteArray("just text") << true
                                                             << "opens";
    QTest::newRow("script without execute permission") << "run.sh" << QByteArray("#!/bin/sh\n") << false << "opens";
    // A compiled program is never a document: "no application" would hide the reason.
    QTest::newRow("ELF program without execute permission")
        << "tool" << QByteArray("\x7f" "ELF\x02\x01\x01", 7) << false << "refused";
}

void TestBrowserNavigation::programFilesAskFirst()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    QFETCH(bool, executable);
    QFETCH(QString, outcome);

    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    writeFile(path, contents);
    // Adds the owner's execute bit to the permissions already there. The result is checked, since
    // a failed change would leave the row testing a file that is not executable.
    if (executable)
        QVERIFY(QFile(path).setPermissions(QFile(path).permissions() | QFile::ExeOwner));

    // Runs each row three times: with no confirmRun set by the test, with one that says no, and
    // with one that says yes. Only the "asks" rows may differ between the three.
    for (const std::optional<bool> answer : {std::optional<bool>(), std::optional<bool>(false), std::optional<bool>(true)}) {
        PaneFixture fixture;
        FakeOpener opener;
        QStringList asked;
        BrowserServices services = fixture.services();
        services.opener = &opener;
        if (answer) {
            // The list is captured by reference, so it is declared before the state that may call
            // this. The answer is copied.
            services.confirmRun = [&asked, answer](const QString &file) {
                asked.append(file);
                return *answer;
            };
        }
        BrowserState state(dir.path(), services);
        // The spy must be connected before open(), or a signal sent during the call would go
        // uncounted.
        QSignalSpy failed(&state, &BrowserState::openFailed);
        state.open(makeFileItem(path));
        if (outcome == QStringLiteral("opens")) {
            QVERIFY(asked.isEmpty());
            QCOMPARE(opener.opened, QStringList{path});
            QVERIFY(opener.ran.isEmpty());
            continue;
        }
        QVERIFY2(opener.opened.isEmpty(), "a program file never goes to an application unasked");
        if (outcome == QStringLiteral("refused")) {
            QVERIFY(asked.isEmpty());
            QVERIFY(opener.ran.isEmpty());
            // A refusal is reported exactly once, and the text for the user is the signal's second
            // argument.
            QCOMPARE(failed.size(), 1);
            QVERIFY2(failed.first().at(1).toString().contains(QStringLiteral("can't run")),
                     qPrintable(failed.first().at(1).toString()));
            continue;
        }
        // No answer gives no question and no run, false gives a question and no run, true gives
        // both. A missing confirmRun therefore counts as a no.
        QCOMPARE(asked, answer ? QStringList{path} : QStringList{});
        QCOMPARE(opener.ran, answer.value_or(false) ? QStringList{path} : QStringList{});
        // Declining is a choice and not a failure, so it raises no error.
        QCOMPARE(failed.size(), 0);
    }
}

void TestBrowserNavigation::audioPlaysInternallyUnlessTurnedOff()
{
    QTemporaryDir dir;
    const QString song = dir.filePath(QStringLiteral("song.ogg"));
    const QString other = dir.filePath(QStringLiteral("take.flac"));
    const QString text = dir.filePath(QStringLiteral("lyrics.txt"));
    // All three files hold the same single byte, so audio can be told from text only by the file
    // name.
    for (const QString &path : {song, other, text})
        writeFile(path, "x");

    // The setting is written only for the false case; the true case relies on internal playback
    // being the default.
    for (bool internal : {true, false}) {
        PaneFixture fixture;
        if (!internal)
            fixture.settings->setBool(QStringLiteral("playAudioInVelto"), false);
        FakeOpener opener;
        QStringList playedFolder, playedFiles;
        BrowserServices services = fixture.services(false);
        services.opener = &opener;
        services.playFolder = [&](const QString &folder, const QString &start) { playedFolder << folder << start; };
        // QCOMPARE returns from the function it stands in, here the lambda. A wrong start index
        // marks the test as failed, but the lines after openSelection() still run.
        services.playFiles = [&](const QStringList &files, int start) {
            playedFiles = files;
            QCOMPARE(start, 0);
        };
        BrowserState state(dir.path(), services);
        QTRY_COMPARE(state.items().size(), 3);
        checkPaneInvariants(state);
        // One audio file opened by itself plays its whole folder, starting at that file. The
        // folder and the start path are stored as a pair, so a second call would make the list too
        // long.
        state.open(state.item(song));
        // With several items selected the two audio files go to the player as one list, and the
        // text file still goes to its application.
        state.setSelection({song, other, text});
        state.openSelection();
        checkPaneInvariants(state);
        if (internal) {
            QCOMPARE(playedFolder, (QStringList{dir.path(), song}));
            // Compared as sets, because the selection has no order that the player's list could
            // follow.
            QCOMPARE(QSet<QString>(playedFiles.begin(), playedFiles.end()), (QSet<QString>{song, other}));
            QCOMPARE(opener.opened, QStringList{text});
        } else {
            QVERIFY(playedFolder.isEmpty() && playedFiles.isEmpty());
            // One path from opening the song and three from the selection, which includes the song
            // again.
            QCOMPARE(opener.opened.size(), 4);
        }
    }
}

// Runs the slots with an event loop but without a GUI application, so no display is needed. The
// .moc include has to follow because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestBrowserNavigation)
#include "tst_browsernavigation.moc"
