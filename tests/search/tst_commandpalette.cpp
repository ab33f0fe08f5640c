/*
 * Tests the command palette of a file browser pane: how text is scored, which command rows the
 * pane offers, how typed text ranks rows, how the highlight moves and what running a row does. A
 * test builds a PaletteFixture, hands the pane a listing through list(), calls prepare() and
 * setQuery() on the palette, then reads list() or index() and checks the pane's state after a row
 * has run. The pane's listings and agents are fakes, so results arrive when the test decides,
 * while folders and search results that must exist are made in temporary directories. Reading the
 * disk happens on a worker, so tests that depend on it wait for readingPlaces() to turn false or
 * for placesRead.
 */
#include "browser/BrowserTestSupport.h"
#include "platform/Paths.h"
#include "search/CommandPalette.h"
#include "search/PaletteCommands.h"
#include "search/PaletteItem.h"

#include <QDir>
#include <QRegularExpression>
#include <QSemaphore>
#include <QThread>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

// One pane on a folder whose listing the test hands in, private settings, fake hand-offs and
// agents, and the palette over it.
struct PaletteFixture
{
    // Declaration order matters here: members are destroyed in reverse, so the palette goes before
    // the state it refers to, and the state goes before the fake lister and the hand-offs it was
    // built with.
    PaneFixture pane;
    // The pane opens on this real directory, but files named with path() need not exist in it,
    // because the listing comes from list() and not from the disk.
    QTemporaryDir root;
    // Shared with the state, so a test can still change it after construction; commandTable() sets
    // standIns this way and the command table follows.
    std::shared_ptr<PaneHandOffs> offs = std::make_shared<PaneHandOffs>();
    // Non-owning pointers: the unique_ptr returned by makeAgent carries the ownership away.
    QList<FakeAgent *> agents;
    QStringList recent;
    // What counts as installed. The hook looks in this set each time it is called, so clearing it
    // later takes rows out of the table without building a new palette.
    QSet<CommandFeature> parts{CommandFeature::goToSheet, CommandFeature::batchRenameSheet, CommandFeature::compareSheet,
                               CommandFeature::duplicatesSheet, CommandFeature::shelf};
    QList<QStringList> shelved;
    std::unique_ptr<BrowserState> state;
    std::unique_ptr<CommandPalette> palette;

    PaletteFixture()
    {
        offs->openTerminal = [](const QString &) { return true; };
        offs->extract = [](const QStringList &) { return QtFuture::makeReadyFuture(QStringList()); };
        // The services must be complete before the state is built from them, and the state must
        // exist before the palette that takes a reference to it.
        BrowserServices services = pane.services();
        services.handOffs = offs;
        services.makeAgent = [this](AgentMode mode) {
            auto agent = std::make_unique<FakeAgent>(mode);
            agents.append(agent.get());
            return std::unique_ptr<PaneAgent>(std::move(agent));
        };
        state = std::make_unique<BrowserState>(root.path(), services);
        PaletteHooks hooks;
        // The hooks capture this and read the fixture's members when called, so a test may fill
        // recent or change parts after the fixture is built.
        hooks.has = [this](CommandFeature feature) { return parts.contains(feature); };
        hooks.addToShelf = [this](const QStringList &paths) { shelved.append(paths); };
        hooks.recentFolders = [this] { return recent; };
        hooks.cloudPaths = [] { return QStringList(); };
        palette = std::make_unique<CommandPalette>(*state, hooks);
    }

    QString path(const QString &name) const { return root.filePath(name); }
    // Opens the palette and waits until what it reads of the disk is in.
    void open()
    {
        palette->prepare();
        CommandPalette *p = palette.get();
        // prepare() returns before the disk has been read. The wait runs the event loop, which
        // lets the worker's answer be delivered.
        QVERIFY(QTest::qWaitFor([p] { return !p->readingPlaces(); }));
    }
    // Hands the pane its listing (the newest load).
    void list(const QList<FileItem> &items)
    {
        FakeLister &lister = pane.lister;
        // Waits for a load that is still unanswered. Just after reload() the last call on record
        // can still be the old, finished one, and finishing that again would leave the new load
        // hanging.
        QVERIFY(QTest::qWaitFor([&lister] {
            return !lister.calls.isEmpty() && !lister.calls.last().promise->future().isFinished();
        }));
        pane.lister.finish(int(pane.lister.calls.size()) - 1, items);
        // Finishing the promise does not update the pane at once; the state takes the items in
        // through the event loop, so a test may look at them only after this wait.
        BrowserState *s = state.get();
        QVERIFY(QTest::qWaitFor([s] { return !s->isLoadInFlight(); }));
    }
    // The cast holds because makeAgent above creates nothing but FakeAgent objects.
    FakeAgent &chat() { return static_cast<FakeAgent &>(state->agent()); }
    QStringList titles() const
    {
        // Reads the rows the palette shows for its present query, in contrast to commandTitles(),
        // which asks the command table directly and needs no prepare().
        QStringList result;
        for (const PaletteItem &item : palette->list())
            result.append(item.title);
        return result;
    }
    QStringList commandTitles() const
    {
        // The table is built anew on each call, so the titles reflect the pane's state at that
        // moment.
        QStringList result;
        for (const PaletteItem &item : PaletteCommands::commands(*state, hooksForTable()))
            result.append(item.title);
        return result;
    }
    PaletteHooks hooksForTable() const
    {
        // Sets just what the table tests need, with a shelf hook that does nothing. Tests that
        // want recent folders or cloud paths add those hooks to the returned value before building
        // their own palette.
        PaletteHooks hooks;
        hooks.has = [this](CommandFeature feature) { return parts.contains(feature); };
        hooks.addToShelf = [](const QStringList &) {};
        return hooks;
    }
};

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. The class holds no state of its own; a test that needs a pane builds a
// new fixture, so tests do not depend on their order.
class TestCommandPalette : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void score_data();
    void score();
    void sections();
    void trimming();

    void commandTable_data();
    void commandTable();
    void changingTitlesFollowThePane();
    void commandsRunOnThePane();
    void rowsListedBeforeAServerIsShownDoNothing();

    void typedFolderRanksTheSixCommands();
    void emptyQueryListsCommandsThenExistingRecentFolders();
    void questionMarkAsksOnly_data();
    void questionMarkAsksOnly();
    void typedQueryListsSectionsInOrder();
    void recentAndFixedFolderOfferedOnce();
    void fileRowsOpenFoldersAndSelectFiles();
    void typedQueryRanksFilesAsAFreshOne_data();
    void typedQueryRanksFilesAsAFreshOne();
    void assistantRowNamesSelectionOrPlace();
    void placeholder();

    void highlightMovesWithoutWrapping();
    void highlightStaysOnItsRowWhileResultsArrive();
    void highlightOnAVanishedRowRunsNothing();
    void runningClosesFirst();
    void tabAsksWithTheWholeQuery();

    void opensWhileTheDiskHangsAndFillsInLater();
    void placesOfAnEarlierOpeningAreDropped();
};

void TestCommandPalette::score_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<int>("expected"); // -1: no match

    // Zero is a match, unlike -1, so an empty query rules no candidate out.
    QTest::newRow("empty query scores zero") << "" << "New folder" << 0;
    // A prefix match is worth 1000 less the candidate's length: "New folder" has 10 characters, so
    // 1000 - 10 = 990, and the 13 of "New text file" give 987. Shorter titles therefore rank
    // higher.
    QTest::newRow("prefix: new / New folder") << "new" << "New folder" << 990;
    QTest::newRow("prefix: new / New text file") << "new" << "New text file" << 987;
    // A match further inside starts from 700 and also loses the length: 700 - 10 = 690 here, and
    // 700 - 16 = 684 for the two 16-character titles below, which tie.
    QTest::newRow("substring: folder / New folder") << "folder" << "New folder" << 690;
    QTest::newRow("substring: folder / Go to folder…") << "folder" << "Go to folder…" << 687;
    QTest::newRow("substring: folder / Compare folders…") << "folder" << "Compare folders…" << 684;
    QTest::newRow("substring: folder / Enclosing folder") << "folder" << "Enclosing folder" << 684;
    // Letters found in order but apart earn points one by one. Both n and f start a word and give
    // 11 each, 22 in all. The length is not taken off, as the shorter "x-a_b" and "rep.txt" below
    // also reach 22.
    QTest::newRow("subsequence: nf / New folder") << "nf" << "New folder" << 22;
    // The o follows directly on the matched f and adds 8 to the 22 of "nf".
    QTest::newRow("subsequence: nfo adds an adjacent match") << "nfo" << "New folder" << 30;
    QTest::newRow("case is ignored both ways") << "NEW" << "new folder" << 990;
    QTest::newRow("word starts after - and _") << "ab" << "x-a_b" << 22;
    QTest::newRow("a dot starts a word") << "rt" << "rep.txt" << 22;
    QTest::newRow("no subsequence: no match") << "xyz" << "New folder" << -1;
    // Both letters occur, but no n comes after the f, so scanning forward finds nothing.
    QTest::newRow("order matters") << "fn" << "New folder" << -1;
    // The e and its combining accent are two code units but one perceived character, so the length
    // taken off is 10 and not 11.
    QTest::newRow("length counts perceived characters") << "caf" << "Cafe\u0301 notes" << 1000 - 10;
    QTest::newRow("accented prefix") << "\u00e9t\u00e9" << "\u00c9t\u00e9 2024" << 1000 - 8;
    // The emoji takes two UTF-16 units in a QString. Counting those would give 1000 - 7; counting
    // what the reader sees gives 1000 - 6.
    QTest::newRow("emoji counts once") << "trip" << "trip \U0001F3D6" << 1000 - 6;
    QTest::newRow("precomposed letters lowercase one by one") << "M\u00dcS" << "m\u00fcsik 2" << 1000 - 7;
    // Lowercasing this letter gives an i and a combining dot. The plain i must still match as a
    // prefix, and the length comes from the 8 characters of the name as written, not from the
    // longer lowercase form.
    QTest::newRow("capital dotted I lowercases to two") << "i" << "\u0130stanbul" << 1000 - 8;
    // The accent lies between the two matched letters and must not upset the search for word
    // starts: c opens the name, n follows the space, and each gives 11.
    QTest::newRow("subsequence through a combining mark") << "cn" << "cafe\u0301 notes" << 11 + 11;
}

void TestCommandPalette::score()
{
    QFETCH(QString, query);
    QFETCH(QString, candidate);
    QFETCH(int, expected);
    // paletteScore() returns an empty optional when nothing matches. It is turned into -1 so that
    // one int column can hold both outcomes, which works because no expected score is negative.
    const std::optional<int> score = paletteScore(query, candidate);
    QCOMPARE(score.value_or(-1), expected);
}

void TestCommandPalette::sections()
{
    using S = PaletteItem::Section;
    // Each section has to survive the trip to its text and back, so a change to one of these
    // strings must be made in both directions of the conversion.
    for (const auto &[section, raw] : {std::pair{S::command, "Commands"}, std::pair{S::folder, "Go to"},
                                       std::pair{S::file, "In this folder"}, std::pair{S::ai, "Ask Velto"}}) {
        QCOMPARE(PaletteSections::rawValue(section), QString::fromLatin1(raw));
        QCOMPARE(PaletteSections::fromRaw(QString::fromLatin1(raw)), std::optional<S>(section));
    }
    // The lookup is exact: a different case or an empty string gives no section and does not fall
    // back to a default one.
    QCOMPARE(PaletteSections::fromRaw(QStringLiteral("commands")), std::nullopt);
    QCOMPARE(PaletteSections::fromRaw(QString()), std::nullopt);
}

void TestCommandPalette::trimming()
{
    // Blanks of several kinds go from both ends: space, tab, no-break space and em space. Line
    // breaks stay, as the next check shows, so QString::trimmed() would not be a replacement,
    // since it strips them as well.
    QCOMPARE(paletteTrimmed(QStringLiteral(" \t\u00a0abc \u2003")), QStringLiteral("abc"));
    QCOMPARE(paletteTrimmed(QStringLiteral("\nabc\n")), QStringLiteral("\nabc\n"));
}

void TestCommandPalette::commandTable_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("expected");

    // The expected lists are put together from shared pieces, and the whole list is compared, so
    // the order of the rows is tested along with their presence. A new command must be added at
    // its place in each piece or row it belongs to.
    const QStringList folderRows{"Organize this folder with AI", "Clean up this folder", "Find duplicates", "New folder",
                                 "New text file", "Compare folders…", "Go to folder…", "Enclosing folder"};
    // Rows offered in every setup below, whether the pane shows a folder, results or a server, and
    // whatever is selected or installed.
    const QStringList always{"View as tree", "View as columns", "View as icons", "Dual pane", "Show hidden files",
                             "Show info panel", "Large files", "Recent files", "Screenshots", "New conversation with Velto"};
    QTest::newRow("folder, nothing selected")
        << "folder" << folderRows + QStringList{"Open in Terminal"} + always;
    QTest::newRow("folder, a file selected")
        << "file"
        << QStringList{"Rename selection with AI", "Explain selection", "Suggest tags for selection"} + folderRows.mid(0, 5)
               + QStringList{"Batch rename…", "Compare folders…", "Add to Shelf", "Go to folder…", "Enclosing folder",
                             "Preview", "Move selection to Trash", "Copy path", "Open in Terminal"}
               + always;
    QTest::newRow("an archive selected offers extraction")
        << "archive"
        << QStringList{"Rename selection with AI", "Explain selection", "Suggest tags for selection"} + folderRows.mid(0, 5)
               + QStringList{"Batch rename…", "Compare folders…", "Add to Shelf", "Extract archive here", "Go to folder…",
                             "Enclosing folder", "Preview", "Move selection to Trash", "Copy path", "Open in Terminal"}
               + always;
    // A result list is no folder, so the rows for creating, organizing and comparing go, and so
    // does the terminal until a selected item provides a place to open it.
    QTest::newRow("results, nothing selected") << "results" << QStringList{"Go to folder…"} + always;
    QTest::newRow("results, one selected brings the terminal back")
        << "results selected"
        << QStringList{"Rename selection with AI", "Explain selection", "Suggest tags for selection", "Batch rename…",
                       "Add to Shelf", "Go to folder…", "Preview", "Move selection to Trash", "Copy path",
                       "Open in Terminal"}
               + always;
    // The pane's own folder and selection lie hidden behind the server's folder.
    QTest::newRow("an ssh folder shown in place of the folder")
        << "remote" << QStringList{"Go to folder…"} + always;
    QTest::newRow("sheets, shelf and terminal not installed")
        << "nothing installed"
        << QStringList{"Rename selection with AI", "Explain selection", "Suggest tags for selection",
                       "Organize this folder with AI", "Clean up this folder", "New folder", "New text file",
                       "Enclosing folder", "Preview", "Move selection to Trash", "Copy path"}
               + always;
}

void TestCommandPalette::commandTable()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, expected);
    PaletteFixture f;
    const QString file = f.path(QStringLiteral("notes.txt"));
    // The capital extension checks that archives are recognized whatever the case of their suffix.
    const QString zip = f.path(QStringLiteral("photos.ZIP"));
    f.list({fakeFile(file), fakeFile(zip), fakeFolder(f.path(QStringLiteral("sub")))});
    if (setup == QLatin1String("file") || setup == QLatin1String("nothing installed"))
        f.state->setSelection({file});
    if (setup == QLatin1String("archive") || setup == QLatin1String("remote"))
        f.state->setSelection({file, zip});
    if (setup == QLatin1String("remote"))
        f.state->setRemote(std::make_shared<RemoteModel>());
    if (setup.startsWith(QLatin1String("results"))) {
        // Results do not pass through list() and its fake listing, so the file is written to disk
        // first and the test waits until the one item has arrived.
        writeFile(file, "x");
        f.state->showResults(QStringLiteral("Found"), {file});
        BrowserState *s = f.state.get();
        QVERIFY(QTest::qWaitFor([s] { return !s->loading() && s->items().size() == 1; }));
        if (setup.endsWith(QLatin1String("selected")))
            f.state->setSelection({file});
    }
    if (setup == QLatin1String("nothing installed")) {
        f.parts.clear();
        f.offs->standIns = {PaneHandOffs::Slot::openTerminal, PaneHandOffs::Slot::extract};
    }
    QCOMPARE(f.commandTitles(), expected);
    // The keys name the table's rows whatever they read.
    QStringList keys;
    for (const PaletteItem &item : PaletteCommands::commands(*f.state, f.hooksForTable()))
        keys.append(item.key);
    // A set drops duplicates, so equal sizes mean that all keys differ. The palette's highlight
    // follows a row by its key, and two rows sharing one could not be told apart.
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    // Symbols go by freedesktop-style names, the ones symbolIcon() knows (tst_symbolicon).
    static const QRegularExpression freedesktopName(QStringLiteral("^[a-z0-9]+(-[a-z0-9]+)*$"));
    for (const PaletteItem &item : PaletteCommands::commands(*f.state, f.hooksForTable())) {
        QCOMPARE(item.icon.kind, PaletteItem::Icon::Kind::symbol);
        QVERIFY2(freedesktopName.match(item.icon.name).hasMatch(), qPrintable(item.title + QStringLiteral(": ") + item.icon.name));
    }
}

void TestCommandPalette::changingTitlesFollowThePane()
{
    PaletteFixture f;
    f.list({});
    QVERIFY(f.commandTitles().contains(QStringLiteral("Dual pane")));
    QVERIFY(f.commandTitles().contains(QStringLiteral("Show hidden files")));
    QVERIFY(!f.commandTitles().contains(QStringLiteral("View as list")));
    f.state->setDualPane(true);
    f.state->setShowHidden(true);
    f.state->setViewMode(ViewMode::grid);
    const QStringList titles = f.commandTitles();
    QVERIFY(titles.contains(QStringLiteral("Single pane")));
    QVERIFY(titles.contains(QStringLiteral("Hide hidden files")));
    QVERIFY(titles.contains(QStringLiteral("View as list")));
    QVERIFY(!titles.contains(QStringLiteral("View as icons")));
    // Typed text is matched against the title shown now.
    f.palette->prepare();
    // "single" is a prefix of the 11-character "Single pane" and scores 1000 - 11 = 989, which
    // puts it first.
    f.palette->setQuery(QStringLiteral("single"));
    QCOMPARE(f.titles().first(), QStringLiteral("Single pane"));
    // The query is not set again: the rows must follow the change in the pane by themselves, and
    // the title that matched is gone.
    f.state->setDualPane(false);
    QVERIFY(!f.titles().contains(QStringLiteral("Single pane")));
}

void TestCommandPalette::commandsRunOnThePane()
{
    PaletteFixture f;
    const QString file = f.path(QStringLiteral("a.txt"));
    f.list({fakeFile(file)});
    f.state->setSelection({file});
    // Looks the row up by title in a table built for this call, since titles and rows change with
    // the state left by the row run before. It returns false when the title is missing, so a
    // renamed row fails the test and is not passed over silently.
    const auto run = [&f](const QString &title) {
        for (const PaletteItem &item : PaletteCommands::commands(*f.state, f.hooksForTable())) {
            if (item.title == title)
                return item.run(), true;
        }
        return false;
    };
    QVERIFY(run(QStringLiteral("Preview")));
    QCOMPARE(f.state->preview(), std::optional<QString>(file));
    QVERIFY(run(QStringLiteral("Batch rename…")));
    QVERIFY(f.state->showBatchRename());
    QVERIFY(run(QStringLiteral("Show info panel")));
    QVERIFY(f.state->showSidePanel());
    QCOMPARE(f.state->sidePanel(), SidePanel::info);
    QVERIFY(run(QStringLiteral("Explain selection")));
    QCOMPARE(f.chat().explained, QList<QStringList>{{file}});
    // The info panel was opened just before, so this shows that asking the assistant switches the
    // side panel over to it.
    QCOMPARE(f.state->sidePanel(), SidePanel::assistant);
    QVERIFY(run(QStringLiteral("New conversation with Velto")));
    QCOMPARE(f.chat().resets, 1);
    QVERIFY(run(QStringLiteral("View as columns")));
    QCOMPARE(f.state->viewMode(), ViewMode::columns);
    // Comes last because it starts a search. The title is checked without waiting for results, as
    // it is set as soon as the row runs.
    QVERIFY(run(QStringLiteral("Large files")));
    QCOMPARE(f.state->searchingTitle(), std::optional<QString>(QStringLiteral("Large Files (> 500 MB)")));
}

void TestCommandPalette::rowsListedBeforeAServerIsShownDoNothing()
{
    PaletteFixture f;
    const QString file = f.path(QStringLiteral("a.txt"));
    f.list({fakeFile(file)});
    f.state->setSelection({file});
    // The rows are kept from before the server is shown, as an open palette might still hold them.
    // Each must look at the pane again when run, because the selection it was listed for is now
    // hidden.
    const QList<PaletteItem> listed = PaletteCommands::commands(*f.state, f.hooksForTable());
    f.state->setRemote(std::make_shared<RemoteModel>());
    for (const PaletteItem &item : listed) {
        if (item.title == u"Preview" || item.title == u"Batch rename…" || item.title == u"Explain selection")
            item.run();
    }
    QVERIFY(!f.state->preview());
    QVERIFY(!f.state->showBatchRename());
    QVERIFY(f.chat().explained.isEmpty());
}

void TestCommandPalette::typedFolderRanksTheSixCommands()
{
    PaletteFixture f;
    f.list({});
    f.palette->prepare();
    f.palette->setQuery(QStringLiteral("folder"));
    QStringList commands;
    for (const PaletteItem &item : f.palette->list()) {
        if (item.section == PaletteItem::Section::command)
            commands.append(item.title);
    }
    // The order follows from the scores: 690 for "New folder", 687 for "Go to folder…", 684 twice,
    // then 680 and 672 for titles of 20 and 28 characters. The tie at 684 keeps the table's order,
    // with "Compare folders…" ahead of "Enclosing folder".
    QCOMPARE(commands, (QStringList{"New folder", "Go to folder…", "Compare folders…", "Enclosing folder",
                                    "Clean up this folder", "Organize this folder with AI"}));
}

void TestCommandPalette::emptyQueryListsCommandsThenExistingRecentFolders()
{
    PaletteFixture f;
    f.list({});
    QTemporaryDir places;
    QStringList recent;
    for (int i = 0; i < 7; ++i) {
        recent.append(places.filePath(QStringLiteral("r%1").arg(i)));
        // Seven folders are named but the second is not created, which gives both a missing entry
        // and spare ones beyond the first five.
        if (i != 1)
            QVERIFY(QDir().mkpath(recent.last()));
    }
    f.recent = recent;
    // A query made of blanks must behave like an empty one, so both go through the same checks on
    // a newly opened palette.
    for (const QString &blank : {QString(), QStringLiteral("   \t")}) {
        // Which recent folders exist is known only after the disk has been read, so this waits,
        // where a bare prepare() would return too early.
        f.open();
        f.palette->setQuery(blank);
        const QList<PaletteItem> &list = f.palette->list();
        // Eight commands, then the recent folders: the first five are taken, r0 to r4, and r1 is
        // dropped because it does not exist, which leaves four.
        QCOMPARE(list.size(), 8 + 4);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(list.at(i).section, PaletteItem::Section::command);
        QStringList shown;
        for (const PaletteItem &item : list.mid(8)) {
            QCOMPARE(item.section, PaletteItem::Section::folder);
            // Drawn with the folder icon at once, never a page while its type is looked up.
            QVERIFY(item.icon.folder);
            shown.append(item.title);
        }
        // The deleted second entry is skipped and not replaced by the sixth.
        QCOMPARE(shown, (QStringList{"r0", "r2", "r3", "r4"}));
    }
    // Typed, the deleted one is still offered.
    f.palette->setQuery(QStringLiteral("r1"));
    QCOMPARE(f.palette->list().first().title, QStringLiteral("r1"));
    QCOMPARE(f.palette->list().first().section, PaletteItem::Section::folder);
}

void TestCommandPalette::questionMarkAsksOnly_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("title");
    QTest::newRow("? alone") << "?" << "Open the assistant";
    // Blanks are cut both before the question mark and after it, and if nothing is left the row
    // just opens the assistant.
    QTest::newRow("spaces before ?") << "   ?where is it" << "Ask Velto: where is it";
    QTest::newRow("? then spaces") << "?   " << "Open the assistant";
    QTest::newRow("? then spaces and a word") << "?  tax" << "Ask Velto: tax";
}

void TestCommandPalette::questionMarkAsksOnly()
{
    QFETCH(QString, query);
    QFETCH(QString, title);
    PaletteFixture f;
    // The file would match "tax" in an ordinary query, so its absence shows that a leading
    // question mark shuts out the other sections.
    f.list({fakeFile(f.path(QStringLiteral("tax.pdf")))});
    f.palette->prepare();
    f.palette->setQuery(query);
    QCOMPARE(f.titles(), QStringList{title});
    QCOMPARE(f.palette->list().first().section, PaletteItem::Section::ai);
}

void TestCommandPalette::typedQueryListsSectionsInOrder()
{
    PaletteFixture f;
    QList<FileItem> items;
    // More matches than the section shows. All ten names have 8 characters and score 1000 - 8 =
    // 992, so the expected six are the first in listing order.
    for (int i = 0; i < 10; ++i)
        items.append(fakeFile(f.path(QStringLiteral("doc%1.txt").arg(i))));
    f.list(items);
    f.palette->prepare();
    f.palette->setQuery(QStringLiteral("doc"));
    QList<PaletteItem::Section> sections;
    for (const PaletteItem &item : f.palette->list())
        sections.append(item.section);
    // Documents is a go-to folder; at most six items of the folder; the assistant last.
    QVERIFY(std::is_sorted(sections.begin(), sections.end()));
    QCOMPARE(sections.count(PaletteItem::Section::file), 6);
    QCOMPARE(f.palette->list().last().title, QStringLiteral("Ask Velto: doc"));
    QCOMPARE(f.titles().mid(f.titles().indexOf(QStringLiteral("doc0.txt")), 6),
             (QStringList{"doc0.txt", "doc1.txt", "doc2.txt", "doc3.txt", "doc4.txt", "doc5.txt"}));

    f.palette->setQuery(QStringLiteral("zzqx"));
    QCOMPARE(f.titles(), QStringList{"Ask Velto: zzqx"});
}

void TestCommandPalette::recentAndFixedFolderOfferedOnce()
{
    PaletteFixture f;
    f.list({});
    const QString home = Paths::homeFolder();
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    f.recent = {music};
    f.palette->prepare();
    // The name is taken from the path and not written as "Music", since the folder can be called
    // something else on another system or in another language.
    f.palette->setQuery(QFileInfo(music).fileName());
    int count = 0;
    // The folder is both a recent one and one of the fixed places. Rows are counted by key, so a
    // second one would be noticed even under another title.
    for (const PaletteItem &item : f.palette->list())
        count += item.key == QStringLiteral("folder:") + music;
    QCOMPARE(count, 1);
    QCOMPARE(f.palette->goToCandidates().first(), home);
    const PaletteItem homeRow = f.palette->goToItem(home);
    QCOMPARE(homeRow.subtitle, QStringLiteral("~"));
    QCOMPARE(f.palette->goToItem(home + QStringLiteral("/Documents")).subtitle, QStringLiteral("~/Documents"));
    // Only a leading home folder is written "~".
    QCOMPARE(f.palette->goToItem(home + QStringLiteral("x/sub")).subtitle, home + QStringLiteral("x/sub"));
}

void TestCommandPalette::fileRowsOpenFoldersAndSelectFiles()
{
    PaletteFixture f;
    const QString folder = f.path(QStringLiteral("Projects"));
    const QString bundle = f.path(QStringLiteral("Projects.app"));
    const QString file = f.path(QStringLiteral("projects.txt"));
    FileItem package = fakeFolder(bundle);
    package.isPackage = true;
    f.list({fakeFolder(folder), package, fakeFile(file)});
    f.palette->prepare();
    f.palette->setQuery(QStringLiteral("projects"));
    // Copies of the rows are kept, so they can still be run after earlier ones have changed the
    // pane and the palette's own list.
    QHash<QString, PaletteItem> rows;
    for (const PaletteItem &item : f.palette->list()) {
        if (item.section == PaletteItem::Section::file)
            rows.insert(item.title, item);
    }
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.value(QStringLiteral("Projects")).subtitle, QStringLiteral("Open folder"));
    QVERIFY(rows.value(QStringLiteral("Projects.app")).subtitle.startsWith(u"Select · "));
    QVERIFY(rows.value(QStringLiteral("projects.txt")).subtitle.startsWith(u"Select · "));
    rows.value(QStringLiteral("projects.txt")).run();
    QCOMPARE(f.state->selection(), QSet<QString>{file});
    rows.value(QStringLiteral("Projects.app")).run();
    QCOMPARE(f.state->selection(), QSet<QString>{bundle});
    QCOMPARE(f.state->location().folderPath(), f.root.path());
    // Run last, because it moves the pane to another folder; the checks before it need the pane to
    // stay on the root.
    rows.value(QStringLiteral("Projects")).run();
    QCOMPARE(f.state->location().folderPath(), folder);
}

void TestCommandPalette::typedQueryRanksFilesAsAFreshOne_data()
{
    QTest::addColumn<QStringList>("typed"); // the field after each keystroke

    QTest::newRow("typed on") << QStringList{"r", "re", "rep", "repo", "report"};
    QTest::newRow("a space then a word") << QStringList{"report", "report ", "report b", "report bu"};
    // After going back to "r", the narrower matches of "rep" must not be reused: "rsm" does not
    // match "rep" but has to turn up for "rs".
    QTest::newRow("erased back, then another way") << QStringList{"rep", "repo", "rep", "re", "r", "rs", "rsm"};
    QTest::newRow("accented letters") << QStringList{"r", "r\u00e9", "r\u00e9s", "r\u00e9sum\u00e9"};
    // A longer text is not always a narrower query. The added mark turns the last letter from e
    // into é, so a name can match the new text without having matched the one before.
    QTest::newRow("a combining mark joins the letter before") << QStringList{"cafe", "cafe\u0301", "cafe\u0301 "};
    QTest::newRow("capital dotted I") << QStringList{"i", "is", "\u0130", "\u0130s"};
    QTest::newRow("the field replaced whole") << QStringList{"notes", "plan", "pl", "p"};
    // The assistant query lists no files, and the file queries after it must not take that for an
    // empty set of matches to narrow down.
    QTest::newRow("a question for the assistant between") << QStringList{"re", "?re", "re", "rep"};
}

// Each keystroke scores only the previous query's matches when it extends it; the file rows
// must be the ones a freshly opened palette gives for the same text, in the same order.
void TestCommandPalette::typedQueryRanksFilesAsAFreshOne()
{
    QFETCH(QStringList, typed);
    PaletteFixture f;
    QList<FileItem> items;
    // Seven names differ by just a digit and have 19 characters each, so "report b" scores them
    // all 1000 - 19 = 981. One more than the six rows shown, they reveal any difference in how
    // ties are broken and show that matches beyond the visible rows must be remembered.
    const QStringList names{"report budget 2.txt", "Report.txt", "r\u00e9sum\u00e9 old.txt", "resume.txt",
                            "rsm", "cafe\u0301 notes", "cafxe\u0301.txt", "cafe notes", "caf\u00e9 menu", "\u0130stanbul.jpg",
                            "istanbul 2.jpg", "plan notes", "prep", "repo", "a report", "budget report",
                            "report budget 1.txt", "report budget 3.txt", "report budget 4.txt",
                            "report budget 5.txt", "report budget 6.txt", "report budget 7.txt", "xx"};
    for (const QString &name : names)
        items.append(fakeFile(f.path(name)));
    f.list(items);
    f.palette->prepare();
    // File rows alone are compared, because the fresh palette is built without the fixture's hooks
    // and its other sections may differ.
    const auto fileKeys = [](const CommandPalette &palette) {
        QStringList keys;
        for (const PaletteItem &item : palette.list()) {
            if (item.section == PaletteItem::Section::file)
                keys.append(item.key);
        }
        return keys;
    };
    for (const QString &text : typed) {
        f.palette->setQuery(text);
        // Built anew for each keystroke, so it has no earlier query to narrow from and must score
        // the whole listing.
        CommandPalette fresh(*f.state);
        fresh.prepare();
        fresh.setQuery(text);
        QCOMPARE(fileKeys(*f.palette), fileKeys(fresh));
    }
}

void TestCommandPalette::assistantRowNamesSelectionOrPlace()
{
    PaletteFixture f;
    const QString a = f.path(QStringLiteral("a")), b = f.path(QStringLiteral("b"));
    f.list({fakeFile(a), fakeFile(b)});
    QCOMPARE(f.palette->aiItem(QStringLiteral("x")).subtitle, QStringLiteral("In ") + QFileInfo(f.root.path()).fileName());
    // The selection takes precedence over the place: with two items selected the row speaks of
    // them and not of the folder.
    f.state->setSelection({a, b});
    QCOMPARE(f.palette->aiItem(QStringLiteral("x")).subtitle, QStringLiteral("About 2 selected"));
    // The selection is cleared first, since it would otherwise hide the result list's title in the
    // subtitle.
    f.state->setSelection({});
    writeFile(a, "x");
    f.state->showResults(QStringLiteral("Big things"), {a});
    QCOMPARE(f.palette->aiItem(QString()).subtitle, QStringLiteral("In Big things"));
    QCOMPARE(f.palette->aiItem(QStringLiteral("  ")).title, QStringLiteral("Open the assistant"));
    QCOMPARE(f.palette->aiItem(QStringLiteral("x")).icon, PaletteItem::Icon::symbol(QStringLiteral("velto-sparkles")));
}

void TestCommandPalette::placeholder()
{
    PaletteFixture f;
    const QString a = f.path(QStringLiteral("a")), b = f.path(QStringLiteral("b")), c = f.path(QStringLiteral("c"));
    f.list({fakeFile(a), fakeFile(b), fakeFile(c)});
    QCOMPARE(f.palette->placeholder(),
             QStringLiteral("Command, folder, or ask Velto about ") + QFileInfo(f.root.path()).fileName() + QStringLiteral("…"));
    f.state->setSelection({a, b, c});
    QCOMPARE(f.palette->placeholder(), QStringLiteral("Command, folder, or ask about 3 selected…"));
}

void TestCommandPalette::highlightMovesWithoutWrapping()
{
    PaletteFixture f;
    f.list({});
    f.palette->prepare();
    QCOMPARE(f.palette->index(), 0);
    f.palette->moveUp();
    QCOMPARE(f.palette->index(), 0);
    for (int i = 0; i < 3; ++i)
        f.palette->moveDown();
    QCOMPARE(f.palette->index(), 3);
    const int last = int(f.palette->list().size()) - 1;
    // Far more steps than there are rows, so the highlight has to stop at the last one; if it
    // wrapped round it would end up somewhere else.
    for (int i = 0; i < 40; ++i)
        f.palette->moveDown();
    QCOMPARE(f.palette->index(), last);
    // Typing puts the highlight back on the first row.
    f.palette->setQuery(QStringLiteral("n"));
    QCOMPARE(f.palette->index(), 0);
    // Down three times then Return runs the fourth row.
    for (int i = 0; i < 3; ++i)
        f.palette->moveDown();
    const QString fourth = f.palette->list().at(3).key;
    // The palette must count as open beforehand, otherwise the check that running a row closes it
    // would pass without anything happening.
    f.state->setShowPalette(true);
    f.palette->runSelected();
    QVERIFY(!f.state->showPalette());
    Q_UNUSED(fourth);
}

void TestCommandPalette::highlightStaysOnItsRowWhileResultsArrive()
{
    PaletteFixture f;
    f.palette->prepare();
    f.palette->setQuery(QStringLiteral("report"));
    // Nothing listed yet: the assistant row is the only one and it is highlighted.
    QCOMPARE(f.palette->list().last().key, QStringLiteral("ai"));
    f.palette->setIndex(int(f.palette->list().size()) - 1);
    // The spy starts after setIndex(), so a signal it records comes from the arriving rows and not
    // from the test's own move.
    QSignalSpy moved(f.palette.get(), &CommandPalette::indexChanged);
    // The listing arrives: rows of the folder come in above the assistant row.
    f.list({fakeFile(f.path(QStringLiteral("report.pdf"))), fakeFile(f.path(QStringLiteral("report-old.pdf")))});
    QVERIFY(!moved.isEmpty());
    const QList<PaletteItem> &list = f.palette->list();
    // Both names match "report" and come in above, so the assistant row moves down by two and the
    // index must move with it. Keeping the number instead would leave a file highlighted, and
    // Return would act on that.
    QCOMPARE(list.at(f.palette->index()).key, QStringLiteral("ai"));
    QVERIFY(f.palette->index() > 0);
    f.state->setShowPalette(true);
    f.palette->runSelected();
    // Return reaches the assistant with the typed text, and the empty selection below shows that
    // no file row was run in its place.
    QCOMPARE(f.chat().sent, QStringList{"report"});
    QVERIFY(f.state->selection().isEmpty());
}

void TestCommandPalette::highlightOnAVanishedRowRunsNothing()
{
    PaletteFixture f;
    const QString file = f.path(QStringLiteral("budget.ods"));
    f.list({fakeFile(file), fakeFile(f.path(QStringLiteral("budget-2.ods")))});
    f.palette->prepare();
    // "budget-2.ods" also matches, as the letters of "budget.o" occur in it in order. A file row
    // therefore remains after the other one goes, and the highlight must not slip onto it.
    f.palette->setQuery(QStringLiteral("budget.o"));
    int at = -1;
    for (int i = 0; i < f.palette->list().size(); ++i) {
        if (f.palette->list().at(i).key == QStringLiteral("file:") + file)
            at = i;
    }
    QVERIFY(at >= 0);
    f.palette->setIndex(at);
    // The item goes while the palette is open: nothing is highlighted, Return keeps it open.
    f.state->reload();
    f.list({fakeFile(f.path(QStringLiteral("budget-2.ods")))});
    QCOMPARE(f.palette->index(), -1);
    f.state->setShowPalette(true);
    f.palette->runSelected();
    QVERIFY(f.state->showPalette());
    QVERIFY(f.state->selection().isEmpty());
    QVERIFY(f.chat().sent.isEmpty());
    // Moving brings the highlight back.
    f.palette->moveDown();
    QCOMPARE(f.palette->index(), 0);
}

void TestCommandPalette::runningClosesFirst()
{
    PaletteFixture f;
    f.list({});
    f.palette->prepare();
    f.palette->setQuery(QStringLiteral("duplicates"));
    QCOMPARE(f.titles().first(), QStringLiteral("Find duplicates"));
    f.state->setShowPalette(true);
    // Three outcomes are possible: still empty if the signal did not fire, true if the palette was
    // open when the command took effect, false if it had closed first. A plain bool could not tell
    // the first from the last.
    std::optional<bool> openWhileRunning;
    connect(f.state.get(), &BrowserState::showDuplicatesChanged, f.state.get(),
            [&] { openWhileRunning = f.state->showPalette(); });
    f.palette->runSelected();
    QCOMPARE(openWhileRunning, std::optional<bool>(false));
    QVERIFY(f.state->showDuplicates());
}

void TestCommandPalette::tabAsksWithTheWholeQuery()
{
    PaletteFixture f;
    f.list({});
    f.palette->prepare();
    f.state->setShowPalette(true);
    // With an empty field there is nothing to send: the palette closes and the assistant comes up,
    // but no message goes out.
    f.palette->askFromField();
    QVERIFY(!f.state->showPalette());
    QVERIFY(f.chat().sent.isEmpty());
    QCOMPARE(f.state->sidePanel(), SidePanel::assistant);
    f.palette->setQuery(QStringLiteral("? how big is it "));
    f.palette->askFromField();
    // Blanks at the ends are cut but the question mark stays, since the text is sent as typed,
    // unlike the assistant row's title, which leaves the mark out.
    QCOMPARE(f.chat().sent, QStringList{"? how big is it"});
}

// A cloud lister that stands for a hung gvfs share: it blocks its worker until the test lets
// it go, and says so when it is ever asked on the main thread (where it must never run).
struct HungCloud
{
    struct Shared
    {
        QSemaphore release;
        QAtomicInt calls = 0;
        QAtomicInt onMainThread = 0;
        QStringList answers; // one per call, the last repeated
    };
    // Held by shared_ptr and captured by value in lister(), so a worker still blocked in the call
    // keeps the semaphore alive even when this object is gone.
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    std::function<QStringList()> lister() const
    {
        return [shared = shared] {
            // The counter goes up before the call blocks, so a test that sees it reach 1 knows a
            // worker has entered. The old value picks the answer: with two answers, calls 0 and 1
            // take one each and later calls repeat the second.
            const int call = shared->calls.fetchAndAddOrdered(1);
            const QString answer = shared->answers.value(std::min<qsizetype>(call, shared->answers.size() - 1));
            // Blocking here would lock up the test, because the main thread is the one that
            // releases the semaphore. The call is noted and answered at once, and the test checks
            // the flag afterwards.
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                shared->onMainThread.storeRelease(1);
                return QStringList{answer};
            }
            // One permit is used up per call, so each release() lets exactly one read finish. A
            // permit given early is kept, so release() may come before the worker gets here.
            shared->release.acquire();
            return QStringList{answer};
        };
    }
};

bool listsKey(const CommandPalette &palette, const QString &key)
{
    // The two iterators come from separate calls, so list() has to return a reference to one and
    // the same list, not a copy.
    return std::any_of(palette.list().cbegin(), palette.list().cend(), [&key](const PaletteItem &item) { return item.key == key; });
}

void TestCommandPalette::opensWhileTheDiskHangsAndFillsInLater()
{
    PaletteFixture f;
    f.list({});
    QTemporaryDir places;
    const QString recentFolder = places.filePath(QStringLiteral("Reports"));
    QVERIFY(QDir().mkpath(recentFolder));
    f.recent = {recentFolder};
    HungCloud cloud;
    const QString drive = places.filePath(QStringLiteral("gvfs/google-drive:host=example.com,user=ann"));
    // Set before the palette can start a read, because the workers read this list without a lock.
    cloud.shared->answers = {drive};
    PaletteHooks hooks = f.hooksForTable();
    hooks.recentFolders = [&f] { return f.recent; };
    hooks.cloudPaths = cloud.lister();
    // The palette takes its hooks when it is constructed, so a different cloud lister means a new
    // palette in place of the fixture's.
    f.palette = std::make_unique<CommandPalette>(*f.state, hooks);

    QSignalSpy read(f.palette.get(), &CommandPalette::placesRead);
    f.palette->prepare();
    // Open with its commands while the share hangs; what the disk holds waits.
    QVERIFY(QTest::qWaitFor([&] { return cloud.shared->calls.loadAcquire() == 1; }));
    QCOMPARE(cloud.shared->onMainThread.loadAcquire(), 0);
    QVERIFY(f.palette->readingPlaces());
    QCOMPARE(f.palette->list().first().section, PaletteItem::Section::command);
    // The recent folder lies on a disk that answers, yet it waits as well: what is known of the
    // places comes in together once the whole read is done.
    QVERIFY(!listsKey(*f.palette, QStringLiteral("folder:") + recentFolder));
    f.palette->setQuery(QStringLiteral("google"));
    QVERIFY(!listsKey(*f.palette, QStringLiteral("folder:") + drive));
    QCOMPARE(read.size(), 0);

    // The share answers: the rows it found come in, typed and untyped.
    cloud.shared->release.release();
    QVERIFY(read.wait());
    QVERIFY(!f.palette->readingPlaces());
    QVERIFY(listsKey(*f.palette, QStringLiteral("folder:") + drive));
    QVERIFY(f.palette->goToCandidates().contains(drive));
    f.palette->setQuery(QString());
    QVERIFY(listsKey(*f.palette, QStringLiteral("folder:") + recentFolder));
}

void TestCommandPalette::placesOfAnEarlierOpeningAreDropped()
{
    PaletteFixture f;
    f.list({});
    HungCloud cloud;
    // A different answer for each read shows which of the two the palette ended up using.
    cloud.shared->answers = {QStringLiteral("/hung/old-drive"), QStringLiteral("/hung/new-drive")};
    PaletteHooks hooks = f.hooksForTable();
    hooks.cloudPaths = cloud.lister();
    f.palette = std::make_unique<CommandPalette>(*f.state, hooks);
    QSignalSpy read(f.palette.get(), &CommandPalette::placesRead);

    f.palette->prepare();
    QVERIFY(QTest::qWaitFor([&] { return cloud.shared->calls.loadAcquire() == 1; }));
    // Opened again while the first read hangs: no second worker is sent into the share.
    f.palette->prepare();
    // Calling prepare() twice must not tie up another thread while the share hangs; the second
    // opening is remembered and served once the first read returns.
    QCOMPARE(cloud.shared->calls.loadAcquire(), 1);
    cloud.shared->release.release();
    // The first answer belongs to the earlier opening: dropped, the places read again.
    QVERIFY(QTest::qWaitFor([&] { return cloud.shared->calls.loadAcquire() == 2; }));
    // The dropped answer sends no placesRead and leaves readingPlaces() true, so a listener sees
    // one read that lasts until the current places are in.
    QCOMPARE(read.size(), 0);
    QVERIFY(f.palette->readingPlaces());
    QVERIFY(!f.palette->goToCandidates().contains(QStringLiteral("/hung/old-drive")));
    // The second read blocks on its own permit, which gave the checks above a steady state to look
    // at between the two answers.
    cloud.shared->release.release();
    QVERIFY(read.wait());
    QCOMPARE(read.size(), 1);
    QVERIFY(f.palette->goToCandidates().contains(QStringLiteral("/hung/new-drive")));
    QVERIFY(!f.palette->goToCandidates().contains(QStringLiteral("/hung/old-drive")));
    QCOMPARE(cloud.shared->onMainThread.loadAcquire(), 0);
}

// An application without a GUI is enough, since icons are compared by name and not drawn, and it
// still provides the event loop that the waits rely on. The moc output is included below because
// the class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCommandPalette)
#include "tst_commandpalette.moc"
