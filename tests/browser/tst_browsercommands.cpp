/*
 * Drives a browser pane's commands against real temporary folders and checks three things: what
 * happens on disk, what lands on the undo stack, and what is handed to the outside. CommandFixture
 * owns a private FileOps engine and a set of fake hand-offs that append transfer jobs, activity,
 * beeps and pending counts to plain lists. A test builds the fixture, makes one or more panes from
 * it, calls a command and then polls, since much of the work finishes later on the event loop.
 * Moves within a volume show up in the engine, while copies by paste, drop or transfer show up as
 * queued jobs that nothing here runs. The system clipboard and the home Trash are shared by the
 * tests, so a test that pastes first puts its own data on the clipboard.
 */
#include "BrowserTestSupport.h"

#include "browser/BrowserCommands.h"
#include "browser/FileClipboard.h"
#include "platform/FileSystem.h"
#include "platform/Trash.h"
#include "fileops/FileOps.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

// One pane (or two) on a real folder, a private engine and fake hand-offs.
struct CommandFixture
{
    PaneFixture pane;
    QTemporaryDir root;
    // Panes get a raw pointer to this engine, so a pane must go before the fixture does. The tests
    // ensure that by declaring their panes after it, as locals are destroyed in reverse order.
    FileOps engine;
    // One set of hand-offs serves the panes of this fixture. A test replaces single functions in
    // it, usually before it makes the pane.
    std::shared_ptr<PaneHandOffs> offs = std::make_shared<PaneHandOffs>();
    QList<std::shared_ptr<TransferJob>> jobs;
    int beeps = 0;
    // Not owned: the unique_ptr handed out by makeAgent owns each agent, so an entry dangles once
    // its owner is gone.
    QList<FakeAgent *> agents;
    QList<QStringList> activity;
    QStringList counting; // questions whose count was started
    // The open promises behind the counts, in the order of the questions. A test ends a count by
    // hand through them, which lets it look at the pane while the count is still running.
    QList<std::shared_ptr<QPromise<std::optional<QString>>>> counts;

    // The lambdas capture this and write into the members, so a copy of the fixture would go on
    // recording into the first one. Hand-offs that are not set here, such as aiConfigured,
    // makeRemote or askConflict, are left for the test that needs them.
    CommandFixture()
    {
        offs->beep = [this] { ++beeps; };
        offs->enqueueTransfer = [this](std::shared_ptr<TransferJob> job) { jobs.append(job); };
        offs->recordActivity = [this](const QString &kind, const QString &title, const QString &detail,
                                      const QStringList &, bool) { activity.append({kind, title, detail}); };
        offs->folderCountAnswer = [this](const QString &question) {
            counting.append(question);
            auto promise = std::make_shared<QPromise<std::optional<QString>>>();
            // Started but not finished: the future stays pending until the test adds a result and
            // calls finish().
            promise->start();
            counts.append(promise);
            return promise->future();
        };
        // Stands in for the space question check. Text containing "free space", in exactly this
        // case, gets a fixed answer with one volume; for other text nullopt means "not about
        // space" and ask() goes on to the AI or the count.
        offs->spaceAnswer = [](const QString &text) -> std::optional<LocalSpaceAnswer> {
            if (!text.contains(QLatin1String("free space")))
                return std::nullopt;
            VolumeInfo volume;
            return LocalSpaceAnswer{QStringLiteral("12 GB free on This Computer."), {volume}};
        };
    }

    QString path(const QString &relative) const { return root.filePath(relative); }

    // Builds a pane wired to this fixture's engine, hand-offs and fake agents and returns it once
    // its first load has settled. Two panes made this way share the engine and its undo stack,
    // which the cut and paste tests rely on.
    std::unique_ptr<BrowserState> makePane(const QString &folder)
    {
        BrowserServices services = pane.services(false);
        services.fileOps = &engine;
        services.handOffs = offs;
        services.makeAgent = [this](AgentMode mode) {
            auto agent = std::make_unique<FakeAgent>(mode);
            // The raw pointer has to be noted before the move below, which leaves the local
            // unique_ptr empty.
            agents.append(agent.get());
            return std::unique_ptr<PaneAgent>(std::move(agent));
        };
        auto state = std::make_unique<BrowserState>(folder, services);
        state->reload();
        // Commands act on a loaded pane, as they do for a person.
        BrowserState *raw = state.get();
        // The three flags must all be clear at the same moment, since a reload can be pending
        // without a load running yet. qWaitFor keeps the event loop turning, so results can arrive
        // meanwhile, and gives up after 5000 ms.
        QTest::qWaitFor([raw] { return !raw->loading() && !raw->hasPendingReload() && !raw->isLoadInFlight(); }, 5000);
        return state;
    }
    // The cast in chat() and quick() holds only because makeAgent above builds a FakeAgent
    // whatever the mode. A pane made without makePane must not be passed here.
    FakeAgent &chat(BrowserState &state) { return static_cast<FakeAgent &>(state.agent()); }
    FakeAgent &quick(BrowserState &state) { return static_cast<FakeAgent &>(state.quick()); }
};

// Qt Test runs these private slots in the order declared and feeds each X() once per row from
// X_data(). A slot builds its own CommandFixture, so folders and undo stacks do not carry over
// from one row to the next.
class TestBrowserCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void topmost_data();
    void topmost();
    void trashLabel_data();
    void trashLabel();
    void moveOrCopyMessageNamesOneItem();

    void newFolderInFocusedColumnTakesFreeNameAndStartsRename();
    void newItemsInResultListDoNothing();
    void newTextFileIsOneUndoableStep();
    void renameInsideResultListKeepsListAndPlace();
    void unchangedOrEmptyRenameChangesNothing();
    void duplicateActsOnTopmostItemsAndSelectsCopies();
    void toggleTagAddsToAllThenRemovesFromAll();
    void extractTakesArchivesOnly();
    void terminalFolder_data();
    void terminalFolder();
    void commandsActOnTheShownSelectionOnly();

    void cutThenPasteMovesAsOneGroup();
    void aPasteEndsTheCutInEveryPane();
    void clipboardOfAnotherProgramMakesPasteACopy();
    void cutAndPasteOfANameThatIsNoUtf8();
    void cutIsReadableByOtherFileManagers();
    void cutOfAnotherFileManagerMoves();
    void pasteWithoutFilesBeeps();
    void dropAcrossDevicesQueuesCopy();
    void dropOnItselfOrIntoOwnSubfolderSaysWhy();
    void newItemsStayOutOfTheTrash_data();
    void newItemsStayOutOfTheTrash();
    void copyPathsOfFolderShown();
    void takenNameAsksConflictChoice();

    void askIgnoresBlankQuestion();
    void askAnswersSpaceLocallyWithoutAI();
    void askSendsToQuickAgentWhenConfigured();
    void askWithoutEndpointCountsThenHints();
    void askAgainCancelsEarlierCount();
    void liveAnswerNeedsSixCharacters();
    void continueWithLocalAnswer();
    void continueAfterAIAnswered();
    void agentContextOutlivesPane();

    void connectRemoteSameHostKeepsBrowser();
    void connectionThatMadeNoRemoteIsNotRecorded();
    void openMailLeavesRemote();
    void uploadSelectionQueuesSend();
};

// Rows for the rule that an item is dropped when one of its parents is in the list too, so that a
// command does not handle it twice. What remains comes back cleaned and in its first order.
void TestBrowserCommands::topmost_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("expected");
    // The nested file stands before its parent, so checking just the earlier entries would miss
    // it. "/a/folder-sibling" starts with the text "/a/folder" but is not inside it.
    QTest::newRow("nested file dropped, sibling kept")
        << QStringList{"/a/folder/nested/file.txt", "/a/folder", "/a/folder-sibling"}
        << QStringList{"/a/folder", "/a/folder-sibling"};
    // "/a/b/" equals "/a/b" once the trailing slash is gone, so the first one wins, and "/a/c/"
    // comes out as "/a/c".
    QTest::newRow("later duplicate dropped, order kept")
        << QStringList{"/a/b", "/a/c/", "/a/b/"} << QStringList{"/a/b", "/a/c"};
    QTest::newRow("prefix of a name is not a parent") << QStringList{"/a/bc", "/a/b"} << QStringList{"/a/bc", "/a/b"};
    // The root already ends in a slash, so a parent test that simply adds "/" would look for "//"
    // and keep "/x".
    QTest::newRow("root swallows everything") << QStringList{"/x", "/", "/y/z"} << QStringList{"/"};
    // "/a/./b/../b/c" cleans to "/a/b/c", which lies inside "/a/b". Compared as raw text the two
    // would look unrelated.
    QTest::newRow("dot segments standardized") << QStringList{"/a/./b/../b/c", "/a/b"} << QStringList{"/a/b"};
    QTest::newRow("empty") << QStringList{} << QStringList{};
}

void TestBrowserCommands::topmost()
{
    QFETCH(QStringList, paths);
    QFETCH(QStringList, expected);
    QCOMPARE(topmostPaths(paths), expected);
}

// One item is not counted in the label. From two on the number appears, with commas between
// thousands, as in 100,000.
void TestBrowserCommands::trashLabel_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("label");
    QTest::newRow("one") << 1 << "Move to Trash";
    QTest::newRow("two") << 2 << "Move 2 Items to Trash";
    QTest::newRow("three") << 3 << "Move 3 Items to Trash";
    QTest::newRow("hundred") << 100 << "Move 100 Items to Trash";
    QTest::newRow("thousands grouped") << 100000 << "Move 100,000 Items to Trash";
}

void TestBrowserCommands::trashLabel()
{
    QFETCH(int, count);
    QFETCH(QString, label);
    QCOMPARE(trashUndoLabel(count), label);
    // The pane's batch carries the same label.
    CommandFixture f;
    QStringList files;
    // At most three files are made. For counts up to 3 that is the full set for the pane check
    // below; for 100 and 100000 the test ends after the label function.
    for (int i = 0; i < std::min(count, 3); ++i) {
        files.append(f.path(QStringLiteral("f%1.txt").arg(i)));
        writeFile(files.last(), "x");
    }
    if (count > 3)
        return;
    auto pane = f.makePane(f.root.path());
    pane->setSelection(QSet<QString>(files.begin(), files.end()));
    pane->trashSelection();
    // The files go to the Trash as one batch, so three of them still give a single undo entry.
    QTRY_COMPARE(f.engine.undoStack().size(), 1);
    checkPaneInvariants(*pane);
    QCOMPARE(f.engine.undoStack().last().label, label);
}

// A single item is named in curly quotes, without its folder; two or more are just counted. The
// first argument chooses "Move" when true and "Copy" when false.
void TestBrowserCommands::moveOrCopyMessageNamesOneItem()
{
    QCOMPARE(moveOrCopyMessage(false, {"/a/b.txt"}), QStringLiteral("Copy \u201Cb.txt\u201D to\u2026"));
    QCOMPARE(moveOrCopyMessage(true, {"/a/b", "/a/c"}), QStringLiteral("Move 2 items to\u2026"));
}

void TestBrowserCommands::newFolderInFocusedColumnTakesFreeNameAndStartsRename()
{
    CommandFixture f;
    // The default name is already taken in the deepest folder, which forces the numbered one:
    // "untitled folder" exists, so "untitled folder 2" is made.
    QVERIFY(QDir().mkpath(f.path("a/b/untitled folder")));
    auto pane = f.makePane(f.root.path());
    pane->setViewMode(ViewMode::columns);
    pane->setColumnTrail({f.path("a"), f.path("a/b")});
    // Column 0 shows the root, 1 shows "a" and 2 shows "a/b". The focused column, not the folder
    // the pane was opened on, decides where new items go.
    pane->setColumnFocus(2);
    checkPaneInvariants(*pane);
    QCOMPARE(pane->targetFolder(), f.path("a/b"));
    pane->newFolder();
    checkPaneInvariants(*pane);
    const QString made = f.path("a/b/untitled folder 2");
    QTRY_VERIFY(QFileInfo(made).isDir());
    checkPaneInvariants(*pane);
    // Nothing may appear in the root, which is what a command ignoring the column focus would
    // produce.
    QVERIFY(!QFileInfo::exists(f.path("untitled folder")));
    QTRY_COMPARE(f.engine.undoStack().size(), 1);
    checkPaneInvariants(*pane);
    QCOMPARE(f.engine.undoStack().last().label, QStringLiteral("New Folder"));
    // Polled on its own, because the rename field may open later than the undo entry appears.
    QTRY_VERIFY(pane->renaming().has_value());
    checkPaneInvariants(*pane);
    QCOMPARE(pane->renaming()->path(), made);
}

void TestBrowserCommands::newItemsInResultListDoNothing()
{
    CommandFixture f;
    auto pane = f.makePane(f.root.path());
    pane->showResults(QStringLiteral("Found"), {});
    checkPaneInvariants(*pane);
    // A result list gathers paths from anywhere and is no folder itself, so there is no place to
    // put a new item.
    QVERIFY(!pane->targetFolder());
    pane->newFolder();
    pane->newTextFile();
    checkPaneInvariants(*pane);
    // The checks below expect that nothing happened. Without letting queued work finish first they
    // would pass even if a folder were about to be made.
    waitForPendingWork();
    QVERIFY(QDir(f.root.path()).isEmpty());
    QVERIFY(f.engine.undoStack().isEmpty());
}

void TestBrowserCommands::newTextFileIsOneUndoableStep()
{
    CommandFixture f;
    // Takes the default name, so the new file has to become "untitled 2.txt".
    writeFile(f.path("untitled.txt"), "x");
    auto pane = f.makePane(f.root.path());
    // Read before the command, so that the check for generation + 1 proves exactly one engine
    // operation and not, say, a create followed by a rename.
    const qint64 generation = f.engine.generation();
    pane->newTextFile();
    checkPaneInvariants(*pane);
    const QString made = f.path("untitled 2.txt");
    // Made by the engine on its worker, as one undoable operation.
    QTRY_COMPARE(f.engine.undoStack().size(), 1);
    QVERIFY(QFileInfo(made).isFile());
    QCOMPARE(f.engine.generation(), generation + 1);
    QCOMPARE(f.engine.undoStack().size(), 1);
    QCOMPARE(f.engine.undoStack().last().label, QStringLiteral("New File"));
    QTRY_VERIFY(pane->renaming().has_value());
    checkPaneInvariants(*pane);
    QCOMPARE(pane->renaming()->path(), made);
    // Undo must take away the new file and leave the older "untitled.txt" alone.
    f.engine.undo();
    QTRY_VERIFY(!QFileInfo::exists(made));
    checkPaneInvariants(*pane);
    QVERIFY(QFileInfo::exists(f.path("untitled.txt")));
}

void TestBrowserCommands::renameInsideResultListKeepsListAndPlace()
{
    CommandFixture f;
    writeFile(f.path("one.txt"), "x");
    writeFile(f.path("two.txt"), "x");
    auto pane = f.makePane(f.root.path());
    pane->showResults(QStringLiteral("Found"), {f.path("one.txt"), f.path("two.txt")});
    pane->setRenaming(pane->item(f.path("one.txt")));
    // The rename field closes at once, while the file itself is renamed later. That is why the
    // next check is immediate and the one on the paths polls.
    pane->commitRename(pane->item(f.path("one.txt")), QStringLiteral("first.txt"));
    checkPaneInvariants(*pane);
    QVERIFY(!pane->renaming());
    // The new path takes the old one's place at the front of the list. Adding it at the end, or
    // dropping it as no longer found, would fail here.
    QTRY_COMPARE(pane->location().paths(), (QStringList{f.path("first.txt"), f.path("two.txt")}));
    checkPaneInvariants(*pane);
    QCOMPARE(pane->location().title(), QStringLiteral("Found"));
    QTRY_COMPARE(pane->selection(), QSet<QString>{f.path("first.txt")});
    checkPaneInvariants(*pane);
    QCOMPARE(f.engine.undoStack().last().label, QStringLiteral("Rename"));
}

void TestBrowserCommands::unchangedOrEmptyRenameChangesNothing()
{
    CommandFixture f;
    writeFile(f.path("one.txt"), "x");
    auto pane = f.makePane(f.root.path());
    // Committing the same name and committing an empty one both close the field without reaching
    // the engine.
    for (const QString &name : {QStringLiteral("one.txt"), QString()}) {
        pane->setRenaming(pane->item(f.path("one.txt")));
        pane->commitRename(pane->item(f.path("one.txt")), name);
        QVERIFY(!pane->renaming());
    }
    // Gives a wrongly started rename time to show up before its absence is checked.
    waitForPendingWork();
    checkPaneInvariants(*pane);
    QVERIFY(f.engine.undoStack().isEmpty());
    QVERIFY(QFileInfo::exists(f.path("one.txt")));
}

void TestBrowserCommands::duplicateActsOnTopmostItemsAndSelectsCopies()
{
    CommandFixture f;
    QVERIFY(QDir().mkpath(f.path("dir")));
    writeFile(f.path("dir/inner.txt"), "x");
    auto pane = f.makePane(f.root.path());
    // The folder and a file inside it are both selected. Only the folder is duplicated, since its
    // copy already brings the file along; otherwise "dir/inner copy.txt" would turn up as well.
    pane->setSelection({f.path("dir"), f.path("dir/inner.txt")});
    pane->duplicateSelection();
    QTRY_COMPARE(pane->selection(), QSet<QString>{f.path("dir copy")});
    checkPaneInvariants(*pane);
    QVERIFY(QFileInfo::exists(f.path("dir copy/inner.txt")));
    QVERIFY(!QFileInfo::exists(f.path("dir/inner copy.txt")));
    QCOMPARE(f.engine.undoStack().last().label, QStringLiteral("Duplicate"));
}

void TestBrowserCommands::toggleTagAddsToAllThenRemovesFromAll()
{
    CommandFixture f;
    writeFile(f.path("a.txt"), "x");
    writeFile(f.path("b.txt"), "x");
    auto pane = f.makePane(f.root.path());
    pane->setSelection({f.path("a.txt"), f.path("b.txt")});
    // Neither file has the tag, so the toggle adds it to both. The second call finds it on both
    // and removes it. Each call is one undo entry for the two files together.
    pane->toggleTag(QStringLiteral("Red"));
    QTRY_COMPARE(f.engine.undoStack().size(), 1);
    checkPaneInvariants(*pane);
    // Tags need user attributes. The engine still records an entry when it cannot write them, so
    // the error text, not the stack, tells whether the rest can be tested.
    if (!f.engine.lastError().isEmpty())
        QSKIP("the file system here keeps no user attributes");
    QCOMPARE(f.engine.undoStack().last().label, QStringLiteral("Add Tag"));
    // The pane reloads after the engine's generation moves, and reads the tags afresh.
    QTRY_COMPARE(pane->item(f.path("a.txt")).tags, QStringList{"Red"});
    QTRY_COMPARE(pane->item(f.path("b.txt")).tags, QStringList{"Red"});
    pane->toggleTag(QStringLiteral("Red"));
    QTRY_COMPARE(f.engine.undoStack().size(), 2);
    checkPaneInvariants(*pane);
    QCOMPARE(f.engine.undoStack().last().label, QStringLiteral("Remove Tag"));
    QTRY_VERIFY(pane->item(f.path("b.txt")).tags.isEmpty());
    checkPaneInvariants(*pane);
    QVERIFY(pane->item(f.path("a.txt")).tags.isEmpty());
}

void TestBrowserCommands::extractTakesArchivesOnly()
{
    CommandFixture f;
    QStringList asked;
    // Captures the local list by reference and answers with a finished, empty future, so nothing
    // is unpacked and the check can follow the call directly.
    f.offs->extract = [&](const QStringList &archives) {
        asked = archives;
        return QtFuture::makeReadyFuture(QStringList{});
    };
    auto pane = f.makePane(f.root.path());
    pane->setSelection({f.path("notes.txt")});
    QVERIFY(!pane->canExtractSelection());
    pane->extractHere();
    QVERIFY(asked.isEmpty());
    // None of these files exist, so the name alone decides. "B.TAR.GZ" shows that case does not
    // matter, and "notes.txt" is left out without stopping the others.
    pane->extractHere(QStringList{f.path("a.zip"), f.path("notes.txt"), f.path("B.TAR.GZ")});
    QCOMPARE(asked, (QStringList{f.path("a.zip"), f.path("B.TAR.GZ")}));
}

// Paths are relative to the test's root. "sub/Tool.app" is a directory on disk but counts as a
// package, so the terminal opens beside it and not in it.
void TestBrowserCommands::terminalFolder_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("expected");
    QTest::newRow("file: its folder") << "sub/file.txt" << "sub";
    QTest::newRow("package: its folder") << "sub/Tool.app" << "sub";
    QTest::newRow("folder: itself") << "sub" << "sub";
    QTest::newRow("nothing: folder shown") << "" << ".";
}

void TestBrowserCommands::terminalFolder()
{
    QFETCH(QString, selected);
    QFETCH(QString, expected);
    CommandFixture f;
    QVERIFY(QDir().mkpath(f.path("sub/Tool.app")));
    writeFile(f.path("sub/file.txt"), "x");
    QStringList opened;
    f.offs->openTerminal = [&](const QString &folder) {
        opened.append(folder);
        return true;
    };
    auto pane = f.makePane(f.root.path());
    if (!selected.isEmpty())
        pane->setSelection({f.path(selected)});
    pane->openInTerminal();
    // cleanPath turns the "." of the last row into the root itself: "<root>/." becomes "<root>".
    // Comparing the whole list also proves that the terminal was asked for once.
    QCOMPARE(opened, QStringList{QDir::cleanPath(f.path(expected))});
}

void TestBrowserCommands::commandsActOnTheShownSelectionOnly()
{
    // Five selected, the filter hides three: a copy or a trash must not reach what the person
    // cannot see, and clearing the filter shows the hidden ones still selected.
    CommandFixture f;
    QStringList all;
    for (const char *name : {"a1.txt", "a2.txt", "b1.txt", "b2.txt", "b3.txt"}) {
        all.append(f.path(QString::fromLatin1(name)));
        writeFile(all.last(), "x");
    }
    const QStringList shown{all.at(0), all.at(1)};
    const QStringList hidden = all.mid(2);
    auto pane = f.makePane(f.root.path());
    pane->setSelection(QSet<QString>(all.begin(), all.end()));
    pane->setFilter(QStringLiteral("a"));
    checkPaneInvariants(*pane);
    // selection() keeps the five paths and selectedPaths() gives the two that pass the filter.
    // Commands must work from the second, or they would reach hidden files.
    QCOMPARE(pane->selection().size(), 5);
    QCOMPARE(pane->selectedPaths(), shown);
    QVERIFY(pane->hasSelection());
    // Each file holds one byte, so the two shown ones add up to 2 bytes; five bytes would mean the
    // hidden ones were counted.
    QVERIFY(pane->statusText().startsWith(QStringLiteral("2 of 2 selected, 2 bytes")));

    pane->copySelection(false);
    QCOMPARE(FileClipboard::parse(QGuiApplication::clipboard()->mimeData()).paths, shown);

    // No file matches, so the pane has nothing selected to act on although selection() is not
    // cleared.
    pane->setFilter(QStringLiteral("zzz"));
    QVERIFY(!pane->hasSelection());
    QVERIFY(pane->selectedPaths().isEmpty());
    pane->trashSelection(); // nothing shown is selected: nothing goes
    pane->setFilter(QStringLiteral("a"));
    pane->trashSelection();
    // One entry after two trash calls proves that the first, with nothing shown, recorded nothing.
    QTRY_COMPARE(f.engine.undoStack().size(), 1);
    QCOMPARE(f.engine.undoStack().last().label, QStringLiteral("Move 2 Items to Trash"));
    for (const QString &path : shown)
        QTRY_VERIFY(!existsOnDisk(path));
    for (const QString &path : hidden)
        QVERIFY(existsOnDisk(path));

    pane->setFilter(QString());
    // Five files less the two in the Trash. The three left were selected all along and show as
    // selected again.
    QTRY_COMPARE(pane->items().size(), 3);
    checkPaneInvariants(*pane);
    QCOMPARE(pane->selectedPaths(), hidden);
}

void TestBrowserCommands::cutThenPasteMovesAsOneGroup()
{
    CommandFixture f;
    QVERIFY(QDir().mkpath(f.path("from")));
    QVERIFY(QDir().mkpath(f.path("to")));
    writeFile(f.path("from/a.txt"), "x");
    writeFile(f.path("from/b.txt"), "x");
    auto source = f.makePane(f.path("from"));
    auto target = f.makePane(f.path("to"));
    source->setSelection({f.path("from/a.txt"), f.path("from/b.txt")});
    // True means cut, false means copy. A cut moves nothing yet; it fills the clipboard and marks
    // the items in the pane.
    source->copySelection(true);
    QCOMPARE(source->cutPaths().size(), 2);
    target->paste();
    QTRY_COMPARE(target->selection(), (QSet<QString>{f.path("to/a.txt"), f.path("to/b.txt")}));
    checkPaneInvariants(*target);
    QVERIFY(!QFileInfo::exists(f.path("from/a.txt")));
    // Two files moved by one paste make one entry, so the single undo below must bring both back.
    QCOMPARE(f.engine.undoStack().size(), 1);
    QCOMPARE(f.engine.undoStack().last().label, QStringLiteral("Move"));
    // Source and target share a volume, so the engine moves the files itself and the transfer
    // queue is not involved.
    QVERIFY(f.jobs.isEmpty());
    // The cut is consumed: the source pane drops its marks once it looks again.
    QVERIFY(FileClipboard::shared().cutPaths().isEmpty());
    source->refreshCutState();
    QVERIFY(source->cutPaths().isEmpty());
    f.engine.undo();
    QTRY_VERIFY(QFileInfo::exists(f.path("from/a.txt")) && QFileInfo::exists(f.path("from/b.txt")));
    checkPaneInvariants(*target);
}

// One cut for every pane: another tab on the same folder dims what was cut, and a paste
// anywhere ends the dimming everywhere, also once an undo brings the items back.
void TestBrowserCommands::aPasteEndsTheCutInEveryPane()
{
    CommandFixture f;
    QVERIFY(QDir().mkpath(f.path("from")));
    QVERIFY(QDir().mkpath(f.path("to")));
    writeFile(f.path("from/a.txt"), "x");
    auto source = f.makePane(f.path("from"));
    auto otherTab = f.makePane(f.path("from"));
    auto target = f.makePane(f.path("to"));
    source->setSelection({f.path("from/a.txt")});
    source->copySelection(true);
    // The other tab did not do the cut, yet it shows the same mark, because both panes follow the
    // one shared cut.
    QCOMPARE(source->cutPaths(), QSet<QString>{f.path("from/a.txt")});
    QCOMPARE(otherTab->cutPaths(), QSet<QString>{f.path("from/a.txt")});
    target->paste();
    QTRY_VERIFY(QFileInfo::exists(f.path("to/a.txt")));
    // No refreshCutState() call here: the paste itself has to end the marks in panes that took no
    // part in it.
    QVERIFY(source->cutPaths().isEmpty());
    QVERIFY(otherTab->cutPaths().isEmpty());
    f.engine.undo();
    QTRY_VERIFY(QFileInfo::exists(f.path("from/a.txt")));
    // Waits until the source lists the file again. A mark wrongly kept by path would come back to
    // life only with the item present.
    QTRY_VERIFY(source->knownItem(f.path("from/a.txt")).has_value());
    QVERIFY(source->cutPaths().isEmpty());
    QVERIFY(otherTab->cutPaths().isEmpty());
    checkPaneInvariants(*source);
    checkPaneInvariants(*otherTab);
}

void TestBrowserCommands::clipboardOfAnotherProgramMakesPasteACopy()
{
    CommandFixture f;
    QVERIFY(QDir().mkpath(f.path("to")));
    writeFile(f.path("a.txt"), "x");
    writeFile(f.path("other.txt"), "x");
    auto pane = f.makePane(f.root.path());
    pane->setSelection({f.path("a.txt")});
    // Leaves a cut of "a.txt" behind, which must have no say in the paste that follows.
    pane->copySelection(true);
    checkPaneInvariants(*pane);
    // Another program copies files: plain uri-list, no cut marker, no token.
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(f.path("other.txt"))});
    // The clipboard takes ownership of the data, so it is not deleted here. The new contents
    // replace the cut made above.
    QGuiApplication::clipboard()->setMimeData(data);
    pane->paste(f.path("to"));
    checkPaneInvariants(*pane);
    QTRY_COMPARE(f.jobs.size(), 1);
    // A plain list of files says nothing about moving, so the paste queues a copy of "other.txt"
    // and the engine's undo stack stays empty.
    QCOMPARE(f.jobs.first()->kind().which, TransferJob::Kind::copy);
    QCOMPARE(f.jobs.first()->sources(), QStringList{f.path("other.txt")});
    QVERIFY(pane->showTransfers());
    // On looking again the pane finds that the clipboard no longer holds its cut and drops the
    // mark on "a.txt".
    pane->refreshCutState();
    checkPaneInvariants(*pane);
    QVERIFY(pane->cutPaths().isEmpty());
    QVERIFY(f.engine.undoStack().isEmpty());
}

void TestBrowserCommands::cutAndPasteOfANameThatIsNoUtf8()
{
    // Through QUrl the name's byte became other bytes: the paste found nothing, or the
    // neighbour whose name is the replacement character.
    CommandFixture f;
    QVERIFY(QDir().mkpath(f.path("to")));
    // The byte FF can never occur in UTF-8, but Linux allows it in a file name. The neighbour's
    // name has EF BF BD there, the UTF-8 form of U+FFFD, which a lossy conversion puts in place of
    // the bad byte.
    const QString item = f.root.path() + '/' + FileNames::fromKernel("x\xff b");
    const QString neighbour = f.root.path() + '/' + FileNames::fromKernel("x\xef\xbf\xbd b");
    QVERIFY(writeExact(item, "bytes"));
    QVERIFY(writeExact(neighbour, "neighbour"));
    auto pane = f.makePane(f.root.path());
    pane->setSelection({item});
    pane->copySelection(true);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // The raw byte must survive as %FF, and the space as %20. A lossy path would write %EF%BF%BD
    // and so point at the neighbour.
    QVERIFY(data->data(QStringLiteral("text/uri-list")).endsWith("/x%FF%20b\r\n"));
    QCOMPARE(data->data(QStringLiteral("x-special/gnome-copied-files")), "cut\n" + FileNames::fileUri(item));
    QCOMPARE(FileClipboard::parse(data).paths, QStringList{item});
    pane->paste(f.path("to"));
    // The contents tell the two files apart: "bytes" has to arrive under the exact old name, while
    // the neighbour keeps its own text and place.
    QTRY_COMPARE(readExact(f.path("to") + '/' + FileNames::fromKernel("x\xff b")), QByteArray("bytes"));
    QCOMPARE(readExact(neighbour), QByteArray("neighbour"));
    QVERIFY(!existsOnDisk(item));
    QVERIFY(!FileSystem::removeTree(f.path("to")).failed()); // QTemporaryDir cannot remove such names
}

void TestBrowserCommands::cutIsReadableByOtherFileManagers()
{
    CommandFixture f;
    // The space in the name shows whether the URIs are encoded, while the plain text form must
    // keep it as it is.
    writeFile(f.path("a b.txt"), "x");
    auto pane = f.makePane(f.root.path());
    pane->setSelection({f.path("a b.txt")});
    pane->copySelection(true);
    checkPaneInvariants(*pane);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // GNOME style data starts with the verb on its own line, then the URI. KDE programs read the
    // cut from a separate flag, "1". Both are written so that either kind of file manager sees a
    // move.
    const QByteArray gnome = data->data(QStringLiteral("x-special/gnome-copied-files"));
    QCOMPARE(gnome, "cut\n" + QUrl::fromLocalFile(f.path("a b.txt")).toEncoded());
    QCOMPARE(data->data(QStringLiteral("application/x-kde-cutselection")), QByteArray("1"));
    QCOMPARE(data->urls(), QList<QUrl>{QUrl::fromLocalFile(f.path("a b.txt"))});
    QCOMPARE(data->text(), f.path("a b.txt"));
    // Copying the same file rewrites the clipboard with "copy" and takes the cut mark off it.
    pane->copySelection(false);
    checkPaneInvariants(*pane);
    QVERIFY(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("x-special/gnome-copied-files")).startsWith("copy\n"));
    QVERIFY(pane->cutPaths().isEmpty());
}

void TestBrowserCommands::cutOfAnotherFileManagerMoves()
{
    CommandFixture f;
    QVERIFY(QDir().mkpath(f.path("to")));
    writeFile(f.path("a.txt"), "x");
    auto *data = new QMimeData;
    // Just the GNOME format is set, with no plain list of URLs beside it, so the paste has to read
    // both the verb and the path from here.
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "cut\n" + QUrl::fromLocalFile(f.path("a.txt")).toEncoded());
    QGuiApplication::clipboard()->setMimeData(data);
    auto pane = f.makePane(f.path("to"));
    pane->paste();
    QTRY_VERIFY(QFileInfo::exists(f.path("to/a.txt")));
    checkPaneInvariants(*pane);
    QVERIFY(!QFileInfo::exists(f.path("a.txt")));
    QTRY_COMPARE(f.engine.undoStack().size(), 1);
    checkPaneInvariants(*pane);
    // "cut" from another program is honoured like the pane's own: the engine moves the file and
    // records it for undo.
    QCOMPARE(f.engine.undoStack().last().label, QStringLiteral("Move"));
}

void TestBrowserCommands::pasteWithoutFilesBeeps()
{
    CommandFixture f;
    auto pane = f.makePane(f.root.path());
    QGuiApplication::clipboard()->setText(QStringLiteral("just text"));
    pane->paste();
    checkPaneInvariants(*pane);
    QCOMPARE(f.beeps, 1);
    auto *data = new QMimeData;
    // A web address among the URLs gives a second beep and no job; the paste does not start a
    // transfer for part of the list.
    data->setUrls({QUrl::fromLocalFile(f.path("x")), QUrl(QStringLiteral("https://example.org/y"))});
    QGuiApplication::clipboard()->setMimeData(data);
    pane->paste();
    checkPaneInvariants(*pane);
    QCOMPARE(f.beeps, 2);
    QVERIFY(f.jobs.isEmpty());
}

void TestBrowserCommands::dropAcrossDevicesQueuesCopy()
{
    // /dev/shm is normally a memory file system of its own, so a file there is on another device
    // than the usual temporary folder.
    QTemporaryDir shm(QStringLiteral("/dev/shm/velto-drop-XXXXXX"));
    if (!shm.isValid())
        QSKIP("/dev/shm is not writable here");
    CommandFixture f;
    const QString outside = shm.filePath(QStringLiteral("song.mp3"));
    writeFile(outside, "x");
    // Checks what the test rests on. On a single volume the drop would move the file and the rest
    // would say nothing about devices.
    QVERIFY(!onSameVolume(outside, f.root.path()));
    auto pane = f.makePane(f.root.path());
    // The last argument false is a drop without Ctrl, which would move within a volume. Across
    // devices it becomes a copy and the original stays where it is.
    pane->drop({outside}, f.root.path(), false);
    checkPaneInvariants(*pane);
    QTRY_COMPARE(f.jobs.size(), 1);
    const std::shared_ptr<TransferJob> job = f.jobs.first();
    QCOMPARE(job->kind().which, TransferJob::Kind::copy);
    QCOMPARE(job->sources(), QStringList{outside});
    QCOMPARE(job->destination(), std::optional<QString>(f.root.path()));
    QVERIFY(pane->showTransfers());
    QVERIFY(QFileInfo::exists(outside));
    // When the queue reports the copy, the pane selects it.
    job->onDone({f.path("song.mp3")});
    QCOMPARE(pane->selection(), QSet<QString>{f.path("song.mp3")});

    // Within one volume a drop moves through the engine; Ctrl copies through the queue.
    writeFile(f.path("local.txt"), "x");
    QVERIFY(QDir().mkpath(f.path("into")));
    pane->drop({f.path("local.txt")}, f.path("into"), true);
    QTRY_COMPARE(f.jobs.size(), 2);
    QCOMPARE(f.jobs.last()->kind().which, TransferJob::Kind::copy);
    // The same drop without Ctrl moves the file through the engine, so the number of jobs stays at
    // 2.
    pane->drop({f.path("local.txt")}, f.path("into"), false);
    QTRY_VERIFY(QFileInfo::exists(f.path("into/local.txt")));
    checkPaneInvariants(*pane);
    QCOMPARE(f.jobs.size(), 2);
}

void TestBrowserCommands::dropOnItselfOrIntoOwnSubfolderSaysWhy()
{
    CommandFixture f;
    QVERIFY(QDir().mkpath(f.path("dir/sub")));
    auto pane = f.makePane(f.root.path());
    QSignalSpy refused(pane.get(), &BrowserState::refused);
    // Each refused drop emits the signal once, before drop() returns. The two cases have their own
    // wording: the folder itself, and a folder inside it.
    pane->drop({f.path("dir")}, f.path("dir"), true);
    checkPaneInvariants(*pane);
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.last().first().toString(), QStringLiteral("“dir” can't go into itself."));
    pane->drop({f.path("dir")}, f.path("dir/sub"), false);
    QCOMPARE(refused.size(), 2);
    QCOMPARE(refused.last().first().toString(), QStringLiteral("“dir” can't go into “sub”, a folder inside it."));
    // A paste into the folder that already holds the items says so too.
    writeFile(f.path("dir/a.txt"), "x");
    // In transfer() true means move, while in drop() true means copy. Mixing them up here would
    // ask for a copy, which is allowed in the item's own folder.
    pane->transfer({f.path("dir/a.txt")}, f.path("dir"), true);
    QTRY_COMPARE(refused.size(), 3);
    QCOMPARE(refused.last().first().toString(), QStringLiteral("“a.txt” is already in “dir”."));
    waitForPendingWork();
    // A refusal with a reason takes the place of the beep, and nothing may reach the queue or the
    // engine.
    QCOMPARE(f.beeps, 0);
    QVERIFY(f.jobs.isEmpty());
    QVERIFY(f.engine.undoStack().isEmpty());
    QVERIFY(QFileInfo::exists(f.path("dir/sub")));
}

void TestBrowserCommands::newItemsStayOutOfTheTrash_data()
{
    QTest::addColumn<QString>("where");   // "trash", "trash/inner" (a folder inside it), "folder"
    QTest::addColumn<QString>("command"); // newFolder, newTextFile, paste, drop
    QTest::addColumn<bool>("makes");
    // A drop onto the Trash itself is a Move to Trash (tst_trashdrop); deeper in it, refused.
    for (const char *command : {"newFolder", "newTextFile", "paste", "drop"}) {
        // Leaves out one combination, so the Trash itself gets three rows and the two other places
        // get four each.
        if (qstrcmp(command, "drop") != 0)
            QTest::addRow("%s in the Trash", command) << "trash" << command << false;
        QTest::addRow("%s in a folder inside the Trash", command) << "trash/inner" << command << false;
        QTest::addRow("%s in a folder", command) << "folder" << command << true;
    }
}

void TestBrowserCommands::newItemsStayOutOfTheTrash()
{
    QFETCH(QString, where);
    QFETCH(QString, command);
    QFETCH(bool, makes);
    CommandFixture f;
    const QString trash = Trash::homeTrash() + QStringLiteral("/files");
    // The Trash folder does not belong to the fixture and keeps its contents between rows. So the
    // test compares the listing with an earlier one and does not expect it to be empty.
    const QString folder = where == u"trash" ? trash : where == u"trash/inner" ? trash + QStringLiteral("/inner") : f.path("folder");
    QVERIFY(QDir().mkpath(folder));
    writeFile(f.path("outside.txt"), "x");
    auto listing = [folder] { return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };
    const QStringList before = listing();
    auto pane = f.makePane(folder);
    // The pane's own answer and the free function must agree, or a command could be offered and
    // then refused.
    QCOMPARE(pane->canMakeItemsHere(), makes);
    QCOMPARE(takesNewItems(folder), makes);
    QSignalSpy refused(pane.get(), &BrowserState::refused);

    if (command == u"newFolder") {
        pane->newFolder();
    } else if (command == u"newTextFile") {
        pane->newTextFile();
    } else if (command == u"paste") {
        auto source = f.makePane(f.root.path());
        source->setSelection({f.path("outside.txt")});
        source->copySelection(false);
        pane->paste();
    } else {
        // False asks for a move. In the plain folder the file really moves in; inside the Trash it
        // has to stay where it was.
        pane->drop({f.path("outside.txt")}, folder, false);
    }
    if (makes) {
        // Made on disk, or (a paste's copy) queued for the transfer queue.
        QTRY_VERIFY(listing() != before || !f.jobs.isEmpty());
        QVERIFY(refused.isEmpty());
        return;
    }
    // Lets a command that was wrongly accepted do its damage before the listing is compared.
    waitForPendingWork();
    // One command gives one refusal, in the shared wording of trashTakesNoItems().
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.first().first().toString(), trashTakesNoItems());
    QCOMPARE(listing(), before);
    QVERIFY(QFileInfo::exists(f.path("outside.txt")));
    QVERIFY(f.engine.undoStack().isEmpty());
    QVERIFY(f.jobs.isEmpty());
}

void TestBrowserCommands::copyPathsOfFolderShown()
{
    CommandFixture f;
    writeFile(f.path("a.txt"), "x");
    auto pane = f.makePane(f.root.path());
    // With nothing selected the path of the shown folder is copied; a selection takes its place.
    pane->copyPaths();
    checkPaneInvariants(*pane);
    QCOMPARE(QGuiApplication::clipboard()->text(), f.root.path());
    pane->setSelection({f.path("a.txt")});
    pane->copyPaths();
    checkPaneInvariants(*pane);
    QCOMPARE(QGuiApplication::clipboard()->text(), f.path("a.txt"));
}

void TestBrowserCommands::takenNameAsksConflictChoice()
{
    CommandFixture f;
    QVERIFY(QDir().mkpath(f.path("to")));
    writeFile(f.path("a.txt"), "x");
    writeFile(f.path("b.txt"), "x");
    writeFile(f.path("to/a.txt"), "x");
    // Empty means that the person cancelled. The lambda reads it by reference, so setting it later
    // changes the reply to the next question.
    std::optional<TransferJob::Conflict> answer;
    QStringList asked;
    f.offs->askConflict = [&](const QStringList &taken, const QString &) {
        asked = taken;
        return answer;
    };
    auto pane = f.makePane(f.root.path());
    // Cancelled: nothing is queued, the transfers panel still opens.
    pane->transfer({f.path("a.txt"), f.path("b.txt")}, f.path("to"), false);
    checkPaneInvariants(*pane);
    // Of the two sources just "a.txt" has a namesake in "to", so the question names that one
    // alone.
    QTRY_COMPARE(asked, QStringList{f.path("a.txt")});
    QVERIFY(f.jobs.isEmpty());
    QVERIFY(pane->showTransfers());
    answer = TransferJob::Conflict::replace;
    pane->transfer({f.path("a.txt"), f.path("b.txt")}, f.path("to"), false);
    checkPaneInvariants(*pane);
    QTRY_COMPARE(f.jobs.size(), 1);
    QCOMPARE(f.jobs.first()->conflict, TransferJob::Conflict::replace);
    // The job still carries both files. The choice to replace travels with it as its conflict
    // setting and does not filter the sources.
    QCOMPARE(f.jobs.first()->sources(), (QStringList{f.path("a.txt"), f.path("b.txt")}));
    // Copied into its own folder an item becomes a numbered copy: nothing to ask.
    asked.clear();
    pane->transfer({f.path("b.txt")}, f.root.path(), false);
    QTRY_COMPARE(f.jobs.size(), 2);
    QVERIFY(asked.isEmpty());
    // A path that does not exist has no known volume, so the answer is false even though its
    // folder shares one with "to".
    QVERIFY(!onSameVolume(f.path("missing"), f.path("to")));
}

void TestBrowserCommands::askIgnoresBlankQuestion()
{
    CommandFixture f;
    auto pane = f.makePane(f.root.path());
    // Spaces, a newline and a tab trim to nothing, so no question is set and the quick agent is
    // not even reset.
    pane->ask(QStringLiteral("  \n\t "));
    checkPaneInvariants(*pane);
    QVERIFY(!pane->answerQuestion());
    QCOMPARE(f.quick(*pane).resets, 0);
}

void TestBrowserCommands::askAnswersSpaceLocallyWithoutAI()
{
    CommandFixture f;
    // An AI is available, which shows that the local space answer comes first and leaves the agent
    // unused.
    f.offs->aiConfigured = [] { return true; };
    auto pane = f.makePane(f.root.path());
    pane->setFilter(QStringLiteral("abc"));
    pane->ask(QStringLiteral(" how much free space is left? \n"));
    checkPaneInvariants(*pane);
    QCOMPARE(pane->answerQuestion(), QStringLiteral("how much free space is left?"));
    QCOMPARE(pane->localAnswer(), QStringLiteral("12 GB free on This Computer."));
    QCOMPARE(pane->answerVolumes().size(), 1);
    // The filter text is cleared once a question is asked, so the list is not left narrowed by
    // "abc".
    QVERIFY(pane->filter().isEmpty());
    QVERIFY(f.quick(*pane).sent.isEmpty());
    QVERIFY(f.counting.isEmpty());
}

void TestBrowserCommands::askSendsToQuickAgentWhenConfigured()
{
    CommandFixture f;
    f.offs->aiConfigured = [] { return true; };
    auto pane = f.makePane(f.root.path());
    pane->ask(QStringLiteral("which photos are blurry?"));
    checkPaneInvariants(*pane);
    // The text lacks "free space", so the local check passes it on, and with an AI configured it
    // goes to the quick agent unchanged.
    QCOMPARE(f.quick(*pane).sent, QStringList{"which photos are blurry?"});
    QVERIFY(!pane->localAnswer());
    QVERIFY(!pane->localAnswerWorking());
}

void TestBrowserCommands::askWithoutEndpointCountsThenHints()
{
    CommandFixture f;
    auto pane = f.makePane(f.root.path());
    // aiConfigured is not set here, so the question goes to the folder count, which stays open
    // until the test ends it below.
    pane->ask(QStringLiteral("which photos are blurry?"));
    checkPaneInvariants(*pane);
    QVERIFY(pane->localAnswerWorking());
    QCOMPARE(f.counting.size(), 1);
    // An empty result means that the count has no answer to this question. The pane then falls
    // back to the hint on setting up an endpoint.
    f.counts.first()->addResult(std::nullopt);
    f.counts.first()->finish();
    QTRY_VERIFY(!pane->localAnswerWorking());
    checkPaneInvariants(*pane);
    QCOMPARE(pane->localAnswer(), BrowserState::noEndpointHint());
    QVERIFY(pane->localAnswer()->endsWith(QStringLiteral("Meanwhile, press \u23CE on \u201CSearch files\u201D to look for matching names.")));
}

void TestBrowserCommands::askAgainCancelsEarlierCount()
{
    CommandFixture f;
    auto pane = f.makePane(f.root.path());
    pane->ask(QStringLiteral("how many files are in here?"));
    checkPaneInvariants(*pane);
    QVERIFY(pane->localAnswerWorking());
    // Shares ownership of the promise so that the test can still finish it after the pane has
    // given up on it.
    const auto first = f.counts.first();
    // A space question meanwhile: no count, so nothing may keep saying "Counting files…".
    pane->ask(QStringLiteral("how much free space is left?"));
    checkPaneInvariants(*pane);
    QVERIFY(!pane->localAnswerWorking());
    QVERIFY(first->future().isCanceled());
    // A count may finish after it was cancelled. Its late "812 files" must not replace the answer
    // to the newer question.
    first->addResult(QStringLiteral("812 files"));
    first->finish();
    waitForPendingWork();
    QCOMPARE(pane->localAnswer(), QStringLiteral("12 GB free on This Computer."));
}

void TestBrowserCommands::liveAnswerNeedsSixCharacters()
{
    CommandFixture f;
    // Answers any text, so the length check alone decides what the live answer does below.
    f.offs->spaceAnswer = [](const QString &text) -> std::optional<LocalSpaceAnswer> {
        return LocalSpaceAnswer{QStringLiteral("free: ") + text, {}};
    };
    auto pane = f.makePane(f.root.path());
    // Trimmed, "  space " has 5 characters, one too few. "spaces" has 6 and gets an answer.
    pane->updateLiveAnswer(QStringLiteral("  space "));
    checkPaneInvariants(*pane);
    QVERIFY(!pane->answerQuestion());
    pane->updateLiveAnswer(QStringLiteral("spaces"));
    checkPaneInvariants(*pane);
    QCOMPARE(pane->answerQuestion(), QStringLiteral("spaces"));
    QVERIFY(pane->answerIsLive());
    // While the quick agent answers, typing leaves the bar alone.
    f.quick(*pane).running = true;
    pane->updateLiveAnswer(QStringLiteral("spacious"));
    checkPaneInvariants(*pane);
    QCOMPARE(pane->answerQuestion(), QStringLiteral("spaces"));
    f.quick(*pane).running = false;
    // Once the agent is idle again, text below the limit removes the earlier live answer instead
    // of leaving it there.
    pane->updateLiveAnswer(QStringLiteral("abc"));
    checkPaneInvariants(*pane);
    QVERIFY(!pane->answerQuestion());
}

void TestBrowserCommands::continueWithLocalAnswer()
{
    CommandFixture f;
    auto pane = f.makePane(f.root.path());
    // With no question there is nothing to hand over, so the call leaves the focus token at 0.
    pane->continueInAssistant();
    checkPaneInvariants(*pane);
    QCOMPARE(pane->assistantFocusToken(), 0);
    pane->ask(QStringLiteral("how much free space is left?"));
    // A conversation the chat already holds is kept: the answer follows it.
    const ChatEntry earlier = ChatEntry::make(ChatEntry::Kind::assistant, QStringLiteral("Earlier answer."));
    f.chat(*pane).entries = {earlier};
    pane->continueInAssistant();
    checkPaneInvariants(*pane);
    QCOMPARE(pane->assistantFocusToken(), 1);
    QVERIFY(pane->showSidePanel());
    QCOMPARE(pane->sidePanel(), SidePanel::assistant);
    const QList<ChatEntry> entries = f.chat(*pane).entries;
    // One earlier entry, then the question and its local answer as a pair: 1 + 2 = 3.
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[0].id, earlier.id);
    QCOMPARE(entries[1].kind, ChatEntry::Kind::user);
    QCOMPARE(entries[1].text, QStringLiteral("how much free space is left?"));
    QCOMPARE(entries[2].text, QStringLiteral("12 GB free on This Computer."));
    QCOMPARE(entries[2].icon, QStringLiteral("gearshape"));
    // Entries are told apart by id, so the two made in one step must not share one.
    QVERIFY(entries[1].id != entries[2].id);
    // The conversation now lives in the side panel, so the answer bar is emptied.
    QVERIFY(!pane->answerQuestion());
}

void TestBrowserCommands::continueAfterAIAnswered()
{
    CommandFixture f;
    f.offs->aiConfigured = [] { return true; };
    auto pane = f.makePane(f.root.path());
    pane->ask(QStringLiteral("which photos are blurry?"));
    checkPaneInvariants(*pane);
    ChatEntry answer;
    answer.kind = ChatEntry::Kind::assistant;
    answer.text = QStringLiteral("Three.");
    // Two entries stand for a question and its reply. The chat continues from the quick agent
    // itself instead of getting a pair built from a local answer.
    f.quick(*pane).entries = {ChatEntry{}, answer};
    pane->continueInAssistant();
    checkPaneInvariants(*pane);
    QCOMPARE(f.chat(*pane).continuedFrom, &pane->quick());
    QCOMPARE(f.chat(*pane).entries.size(), 2);
    QVERIFY(!pane->answerQuestion());
}

void TestBrowserCommands::agentContextOutlivesPane()
{
    CommandFixture f;
    writeFile(f.path("a.txt"), "x");
    auto pane = f.makePane(f.root.path());
    pane->setSelection({f.path("a.txt")});
    checkPaneInvariants(*pane);
    // The provider is kept and called repeatedly, and it reads the pane's state at the time of
    // each call.
    auto provider = pane->agentContextProvider();
    QCOMPARE(provider().folder, f.root.path());
    QCOMPARE(provider().selected, QStringList{f.path("a.txt")});
    pane->showResults(QStringLiteral("Found"), {});
    checkPaneInvariants(*pane);
    // A result list has no folder of its own, so the home folder is given.
    QCOMPARE(provider().folder, QDir::homePath());
    // Destroys the pane while the provider lives on. It must notice and return the home folder and
    // no selection, not reach into the dead pane.
    pane.reset();
    QCOMPARE(provider().folder, QDir::homePath());
    QVERIFY(provider().selected.isEmpty());
}

namespace {
// The least a remote needs for these tests: it reports the host it was made for, and connects to
// nothing.
class HostModel final : public RemoteModel
{
public:
    explicit HostModel(QString host) : m_host(std::move(host)) {}
    QString host() const override { return m_host; }
    QString m_host;
};
} // namespace

void TestBrowserCommands::connectRemoteSameHostKeepsBrowser()
{
    CommandFixture f;
    // Builds a new object per call, so comparing the pointers shows whether the pane kept its
    // remote or asked for another.
    f.offs->makeRemote = [](const QString &host, const std::optional<QString> &) {
        return std::make_shared<HostModel>(host);
    };
    auto pane = f.makePane(f.root.path());
    pane->connectRemote(QStringLiteral("ssh://anna@box"));
    checkPaneInvariants(*pane);
    QCOMPARE(f.activity, (QList<QStringList>{{"remote", "Connected to anna@box", "home folder"}}));
    const auto first = pane->remote();
    // Same host and no folder: the open remote is kept and no second activity is recorded. Naming
    // "/srv" below does make a new one.
    pane->connectRemote(QStringLiteral("ssh://anna@box"));
    checkPaneInvariants(*pane);
    QCOMPARE(pane->remote(), first);
    QCOMPARE(f.activity.size(), 1);
    pane->connectRemote(QStringLiteral("ssh://anna@box"), QStringLiteral("/srv"));
    checkPaneInvariants(*pane);
    QVERIFY(pane->remote() != first);
    QCOMPARE(f.activity.last(), (QStringList{"remote", "Connected to anna@box", "/srv"}));
}

void TestBrowserCommands::connectionThatMadeNoRemoteIsNotRecorded()
{
    CommandFixture f;
    auto pane = f.makePane(f.root.path());
    // No remote subsystem yet, then one that refuses the host.
    pane->connectRemote(QStringLiteral("ssh://anna@box"));
    f.offs->makeRemote = [](const QString &, const std::optional<QString> &) { return std::shared_ptr<RemoteModel>(); };
    pane->connectRemote(QStringLiteral("ssh://anna@box"), QStringLiteral("/srv"));
    checkPaneInvariants(*pane);
    QVERIFY(!pane->remote());
    QVERIFY(f.activity.isEmpty());
}

void TestBrowserCommands::openMailLeavesRemote()
{
    CommandFixture f;
    f.offs->makeRemote = [](const QString &host, const std::optional<QString> &) {
        return std::make_shared<HostModel>(host);
    };
    writeFile(f.path("a.txt"), "x");
    auto pane = f.makePane(f.root.path());
    pane->connectRemote(QStringLiteral("box"));
    pane->setSelection({f.path("a.txt")});
    pane->setFilter(QStringLiteral("a"));
    checkPaneInvariants(*pane);
    const QUuid account = QUuid::createUuid();
    // Opening mail replaces what the pane showed: the remote goes, and so do the selection and the
    // filter that belonged to the folder.
    pane->openMailAccount(account);
    checkPaneInvariants(*pane);
    QVERIFY(!pane->remote());
    QVERIFY(pane->selection().isEmpty());
    QVERIFY(pane->filter().isEmpty());
    QCOMPARE(pane->mailAccount(), account);
    // The other way round, connecting to a remote closes the mail account, so the pane never ends
    // up showing both.
    pane->connectRemote(QStringLiteral("box"));
    checkPaneInvariants(*pane);
    QVERIFY(!pane->mailAccount());
}

void TestBrowserCommands::uploadSelectionQueuesSend()
{
    CommandFixture f;
    QVERIFY(QDir().mkpath(f.path("dir")));
    writeFile(f.path("dir/in.txt"), "x");
    auto pane = f.makePane(f.root.path());
    // Nothing is selected yet, so no job is queued and the transfers panel stays closed.
    pane->uploadSelectionToRemote(QStringLiteral("ssh://box"));
    checkPaneInvariants(*pane);
    QVERIFY(f.jobs.isEmpty());
    QVERIFY(!pane->showTransfers());
    pane->setSelection({f.path("dir"), f.path("dir/in.txt")});
    pane->uploadSelectionToRemote(QStringLiteral("ssh://box"));
    QCOMPARE(f.jobs.size(), 1);
    QCOMPARE(f.jobs.first()->kind().which, TransferJob::Kind::send);
    QCOMPARE(f.jobs.first()->kind().host, QStringLiteral("ssh://box"));
    QCOMPARE(f.jobs.first()->destName(), QStringLiteral("box"));
    // Both the folder and the file inside it are sent as selected; unlike duplicate, this command
    // does not reduce them to the topmost items.
    QCOMPARE(f.jobs.first()->sources().size(), 2);
    // No remote folder was named, so it stays unset. The local destination is empty too, because a
    // send goes to the host.
    QVERIFY(!f.jobs.first()->kind().dir);
    QVERIFY(!f.jobs.first()->destination());
    QVERIFY(pane->showTransfers());
}

int main(int argc, char **argv)
{
    // Has to happen before the application object is made, as its constructor loads the platform
    // plugin. The offscreen one needs no display, and a value already set in the environment is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The tests use the clipboard, which belongs to QGuiApplication, so a plain QCoreApplication
    // would not do.
    QGuiApplication app(argc, argv);
    TestBrowserCommands test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_browsercommands.moc"
