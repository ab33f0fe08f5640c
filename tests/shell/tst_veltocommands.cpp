// The menu bar's commands on a fake focused pane: which entries are enabled in which state,
// titles and checkmarks that follow the pane, Sort By and Group By, the window switches
// acting on the tab's own pane, Undo's routing, the AI requests, the Music menu on a fake
// player; and the one table of key bindings: one owner per key, none taken from the desktop.
#include "../browser/BrowserTestSupport.h"

#include "ai/ActionPrompts.h"
#include "shell/KeyBindings.h"
#include "shell/VeltoCommands.h"
#include "fileops/FileOps.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

namespace {

// A player whose state the test writes directly. Setting a flag emits nothing; of its methods only
// togglePlayPause() emits changed(), which lets a test tell an entry that reads the player from
// one that waits for the signal.
class FakeMusic : public MusicControls
{
public:
    bool playing = false;
    bool current = false;
    bool next_ = false;
    int toggles = 0;
    bool isPlaying() const override { return playing; }
    bool hasCurrent() const override { return current; }
    bool hasNext() const override { return next_; }
    void togglePlayPause() override
    {
        // The state flips before the signal, so a listener that asks isPlaying() gets the new
        // value.
        ++toggles;
        playing = !playing;
        Q_EMIT changed();
    }
    void next() override {}
    void previous() override {}
};

} // namespace

// Panes on a private folder, a private engine and the commands over them.
struct CommandsFixture
{
    PaneFixture pane;
    QTemporaryDir root;
    FileOps engine;
    std::shared_ptr<PaneHandOffs> offs = std::make_shared<PaneHandOffs>();
    bool built = false;          // whether the optional sheets and panels "exist"
    bool textHasFocus = false;   // whether a text field takes the editing commands
    QList<KeyCommand> edited;    // what the text field was asked to do
    QStringList addresses;
    int settingsOpened = 0;
    FakeMusic music;
    // Handed to VeltoCommands when it is constructed, so a test changes the hooks before that. The
    // flags above are read through them at each call and may change at any time.
    VeltoCommands::Hooks hooks;

    // The hooks capture `this`: the fixture has to stay where it is and outlive the commands made
    // from it. The tests declare it first for that reason.
    CommandsFixture()
    {
        offs->beep = [] {};
        offs->extract = [](const QStringList &) { return QtFuture::makeReadyFuture(QStringList()); };
        // The root then lists three items, a.txt, b.zip and docs, and docs is not empty, which
        // makePane() relies on.
        for (const char *file : {"a.txt", "b.zip", "docs/inner.txt"})
            writeFile(root.filePath(QString::fromLatin1(file)), "x");
        hooks.ops = &engine;
        hooks.settings = pane.settings.get();
        hooks.hasPanes = true;
        hooks.has = [this](CommandFeature) { return built; };
        // The answer tells whether the text field took the command. On true the command must leave
        // the pane and the engine alone.
        hooks.editInFocus = [this](KeyCommand command) {
            if (textHasFocus)
                edited.append(command);
            return textHasFocus;
        };
        hooks.openAddress = [this](const QString &address) { addresses.append(address); };
        hooks.openSettings = [this] { ++settingsOpened; };
    }

    // Makes a pane and waits until it has listed its folder. An empty folder never meets the
    // condition: the wait runs out and the result is null, so callers check it and pass folders
    // with something in them.
    [[nodiscard]] std::unique_ptr<BrowserState> makePane(const QString &folder)
    {
        BrowserServices services = pane.services(false);
        services.fileOps = &engine;
        services.handOffs = offs;
        services.makeAgent = [](AgentMode mode) { return std::make_unique<FakeAgent>(mode); };
        auto state = std::make_unique<BrowserState>(folder, services);
        BrowserState *made = state.get();
        if (!QTest::qWaitFor([made] { return !made->loading() && !made->allItems().isEmpty(); }))
            return nullptr;
        return state;
    }
    // A pane on the root, listed, as the focused and the tab's own pane of `commands`.
    [[nodiscard]] std::unique_ptr<BrowserState> focusedPane(VeltoCommands &commands)
    {
        // The caller owns the pane and `commands` gets plain pointers to it. On failure no pane is
        // set and null is returned. The tests declare the commands before the pane, so at the end
        // of a test the pane is destroyed first.
        std::unique_ptr<BrowserState> state = makePane(root.path());
        if (state)
            commands.setPanes(state.get(), state.get());
        return state;
    }
    // The full path of an item under the root, the form in which the pane's selection holds it.
    QString at(const QString &relative) const { return root.filePath(relative); }
};

class TestVeltoCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void enabling_data();
    void enabling();
    void historyEnablesBackAndForward();
    void undoTitleFollowsTheStack();
    void undoGoesToTheFocusedTextFirst();
    void titlesWithoutAPane();
    void sortBy();
    void groupBy();
    void windowSwitchesActOnTheTabsOwnPane();
    void aiRequestsGoToTheFocusedPanesAgent();
    void musicMenuFollowsThePlayer();
    void defaultFileBrowserOpensSettingsOnGeneral();
    void helpLinks();
    void selectAllTakesWhatTheViewShows();
    void pasteboardOnlyInBrowserWindows();
    void shelfEntriesToggleThePanel();

    void keyTableGivesEachKeyOneOwner();
    void noBindingIsDesktopWide();
    void desktopWideKeys_data();
    void desktopWideKeys();
    void keyNamesAreTheKeyboards_data();
    void keyNamesAreTheKeyboards();
};

// Each row names a scene that enabling() builds, whether the optional features exist, an entry and
// whether it must be enabled. Most entries appear in several scenes, so that what switches them on
// or off can be read from the difference.
void TestVeltoCommands::enabling_data()
{
    QTest::addColumn<QString>("scene"); // none, folder, archive, text, results, resultsSelected, remote
    QTest::addColumn<bool>("built");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("enabled");

    // Builds the row's name from its values, such as "folder (built): tools.batchRename". The same
    // entry may come twice in a scene, once with the features built and once without, and the
    // names stay apart.
    const auto row = [](const char *scene, bool built, const char *id, bool enabled) {
        QTest::addRow("%s%s: %s", scene, built ? " (built)" : "", id)
            << QString::fromLatin1(scene) << built << QString::fromLatin1(id) << enabled;
    };
    // No browser window in front: only what needs no pane.
    for (const char *id : {"file.newWindow", "file.newTab", "file.closeWindow", "file.quit", "edit.undo", "edit.redo",
                           "edit.settings", "edit.defaultFileBrowser", "help.veltoHelp", "help.keyboardShortcuts",
                           "help.questions", "help.emailSupport", "tools.activity", "ai.newConversation",
                           "edit.copy", "edit.selectAll"})
        row("none", false, id, true);
    // Mail needs no pane, only web mail installed.
    row("none", true, "tools.mail", true);
    // Here `built` stands for installed web mail; with it false the "archive" rows below expect
    // both mail entries to be off.
    row("none", true, "window.mail", true);
    for (const char *id : {"file.newFolder", "file.newTextFile", "file.open", "file.extractHere", "edit.moveItemsHere",
                           "edit.copyPath", "go.back", "go.forward", "go.enclosingFolder", "go.home", "go.desktop",
                           "go.downloads", "view.asList", "view.asIcons", "view.dualPane", "view.sortBy", "view.groupBy",
                           "view.sortBy.size", "view.sortBy.ascending", "view.groupBy.kind", "view.hiddenFiles",
                           "view.showInfo", "view.sidePanel", "ai.askVelto", "ai.organizeFolder", "ai.explainSelection"})
        row("none", false, id, false);
    // The features are built here, so it is the lack of a pane that keeps these off.
    for (const char *id : {"file.goToFolder", "tools.batchRename", "tools.compareFolders", "tools.saveWorkspace",
                           "ai.commandPalette", "ai.findDuplicates", "view.showTransfers"})
        row("none", true, id, false);
    // Features not built yet, and players and stores not attached, are disabled everywhere.
    for (const char *id : {"file.goToFolder", "file.typePath", "file.connectToServer", "tools.batchRename",
                           "tools.compareFolders", "tools.saveWorkspace", "tools.openWorkspace", "tools.shelf",
                           "view.showShelf", "view.showTransfers", "ai.commandPalette", "ai.findDuplicates",
                           "music.playPause", "music.nextTrack", "music.previousTrack", "tools.mail", "window.mail"})
        row("archive", false, id, false);

    // A folder, nothing selected.
    for (const char *id : {"file.newFolder", "file.newTextFile", "edit.moveItemsHere", "edit.copyPath", "go.enclosingFolder",
                           "go.home", "view.asTree", "view.sortBy", "ai.askVelto", "ai.organizeFolder", "ai.cleanUpFolder"})
        row("folder", false, id, true);
    // A new pane has no history, so Back and Forward are off; the others need a selection.
    for (const char *id : {"file.open", "file.extractHere", "go.back", "go.forward", "ai.renameSelection", "ai.suggestTags",
                           "ai.explainSelection"})
        row("folder", false, id, false);
    // Built, yet off without a selection. The same entry with the archive selected is expected to
    // be on.
    row("folder", true, "tools.batchRename", false);
    for (const char *id : {"tools.compareFolders", "tools.saveWorkspace", "ai.findDuplicates", "file.goToFolder",
                           "ai.commandPalette", "view.showTransfers"})
        row("folder", true, id, true);
    // An archive or a text file selected.
    for (const char *id : {"file.open", "file.extractHere", "ai.renameSelection", "ai.suggestTags", "ai.explainSelection"})
        row("archive", false, id, true);
    // Together with the "folder" row above this shows that the selection makes the difference.
    row("archive", true, "tools.batchRename", true);
    // Only the kind of file differs from the "archive" rows: the text file can be opened but not
    // extracted.
    row("text", false, "file.extractHere", false);
    row("text", false, "file.open", true);
    // A result list: nothing that makes items in "this folder".
    for (const char *id : {"file.newFolder", "file.newTextFile", "edit.moveItemsHere", "ai.organizeFolder",
                           "ai.cleanUpFolder", "ai.renameSelection", "file.open"})
        row("results", false, id, false);
    for (const char *id : {"ai.askVelto", "edit.copyPath", "view.asList"})
        row("results", false, id, true);
    // A selection does not help these: they work on a folder, and a result list is none.
    for (const char *id : {"tools.compareFolders", "tools.saveWorkspace", "ai.findDuplicates"})
        row("resultsSelected", true, id, false);
    // These work on the selected files themselves, wherever they lie, so a selected result is
    // enough.
    for (const char *id : {"tools.batchRename", "ai.renameSelection", "ai.explainSelection", "file.open"})
        row("resultsSelected", true, id, true);
    // A server shown in place of the folder (with an archive selected behind it) that has no
    // folder model to act on: nothing on the folder or the selection (tst_remotepanecommands
    // has the ssh folder).
    for (const char *id : {"file.newFolder", "file.newTextFile", "file.open", "file.extractHere", "edit.cut",
                           "edit.moveItemsHere", "tools.batchRename", "tools.compareFolders", "ai.organizeFolder",
                           "ai.cleanUpFolder", "ai.renameSelection", "ai.suggestTags", "ai.explainSelection",
                           "ai.findDuplicates"})
        row("remote", true, id, false);
    // Cut is off on a server but Copy and Paste stay on, and so do the entries that go elsewhere
    // or change the view.
    for (const char *id : {"edit.copy", "edit.paste", "edit.selectAll", "go.home", "view.asList", "ai.askVelto"})
        row("remote", true, id, true);
}

void TestVeltoCommands::enabling()
{
    QFETCH(QString, scene);
    QFETCH(bool, built);
    QFETCH(QString, id);
    QFETCH(bool, enabled);

    // A new fixture for each row, so no selection, history or setting carries over.
    CommandsFixture f;
    f.built = built;
    VeltoCommands commands(f.hooks);
    std::unique_ptr<BrowserState> pane;
    // In the "none" scene setPanes() is not called at all, which leaves the commands as they are
    // with no browser window in front.
    if (scene != QLatin1String("none")) {
        pane = f.makePane(f.root.path());
        QVERIFY(pane);
        if (scene == QLatin1String("archive") || scene == QLatin1String("remote"))
            pane->setSelection({f.at("b.zip")});
        // A plain RemoteModel, not the RemoteFolderModel of an ssh folder. The archive was
        // selected just before, so an entry that looked at the hidden local selection would come
        // out enabled.
        if (scene == QLatin1String("remote"))
            pane->setRemote(std::make_shared<RemoteModel>());
        else if (scene == QLatin1String("text"))
            pane->setSelection({f.at("a.txt")});
        else if (scene.startsWith(QLatin1String("results"))) {
            pane->showResults(QStringLiteral("Found"), {f.at("a.txt"), f.at("b.zip")});
            BrowserState *state = pane.get();
            // The folder listed three items and the results are two, so the count shows that the
            // new listing has arrived and not the old one.
            QVERIFY(QTest::qWaitFor([state] { return !state->loading() && state->allItems().size() == 2; }));
            if (scene == QLatin1String("resultsSelected"))
                pane->setSelection({f.at("a.txt"), f.at("b.zip")});
        }
        commands.setPanes(pane.get(), pane.get());
    }
    const MenuEntry *entry = commands.entry(id);
    QVERIFY2(entry, qPrintable(id));
    QCOMPARE(entry->isEnabled(), enabled);
}

void TestVeltoCommands::historyEnablesBackAndForward()
{
    CommandsFixture f;
    VeltoCommands commands(f.hooks);
    std::unique_ptr<BrowserState> pane = f.focusedPane(commands);
    QVERIFY(pane);
    QSignalSpy changed(&commands, &VeltoCommands::changed);
    // The references are kept while the pane moves about: an entry works out its state when asked,
    // so the same object first answers off and then on.
    const MenuEntry &back = *commands.entry(QStringLiteral("go.back"));
    const MenuEntry &forward = *commands.entry(QStringLiteral("go.forward"));
    QVERIFY(!back.isEnabled());
    // One step into docs gives Back somewhere to go and leaves Forward empty; Back then turns that
    // round.
    pane->goTo(f.at("docs"));
    QVERIFY(back.isEnabled());
    QVERIFY(!forward.isEnabled());
    QVERIFY(!changed.isEmpty());
    back.run();
    QCOMPARE(pane->location().folderPath(), f.root.path());
    QVERIFY(forward.isEnabled());
}

void TestVeltoCommands::undoTitleFollowsTheStack()
{
    CommandsFixture f;
    VeltoCommands commands(f.hooks);
    // With nothing to undo the title is plain "Undo" and the entry is enabled all the same.
    const MenuEntry &undo = *commands.entry(QStringLiteral("edit.undo"));
    QCOMPARE(undo.currentTitle(), QStringLiteral("Undo"));
    QVERIFY(undo.isEnabled());
    QSignalSpy changed(&commands, &VeltoCommands::changed);
    // The title takes the label of the batch, the last argument, and not the name of the folder
    // that was made.
    runBatch(f.engine, {FileOp::createFolder(f.root.path(), QStringLiteral("made"))}, QStringLiteral("New Folder"));
    QCOMPARE(undo.currentTitle(), QStringLiteral("Undo New Folder"));
    QVERIFY(!changed.isEmpty());
}

void TestVeltoCommands::undoGoesToTheFocusedTextFirst()
{
    CommandsFixture f;
    VeltoCommands commands(f.hooks);
    const QString made = f.at("made");
    // The one file operation in the engine: the stack has size 1 for as long as undo is kept away
    // from it.
    runBatch(f.engine, {FileOp::createFolder(f.root.path(), QStringLiteral("made"))}, QStringLiteral("New Folder"));
    QVERIFY(QFileInfo(made).isDir());

    // Typing is undone where it was typed; the folder stays.
    f.textHasFocus = true;
    // Both commands go to the text field, in this order, and the engine must not see either.
    commands.entry(QStringLiteral("edit.undo"))->run();
    commands.entry(QStringLiteral("edit.redo"))->run();
    QCOMPARE(f.edited, (QList<KeyCommand>{KeyCommand::undo, KeyCommand::redo}));
    QCOMPARE(f.engine.undoStack().size(), 1);

    // Elsewhere Redo does nothing, and Undo takes back the newest file operation.
    f.textHasFocus = false;
    commands.entry(QStringLiteral("edit.redo"))->run();
    QCOMPARE(f.engine.undoStack().size(), 1);
    // Set up before both undos and expected to count one: the first has the folder to take back,
    // the second finds the stack empty.
    QSignalSpy nothing(&f.engine, &FileOps::nothingToUndo);
    commands.entry(QStringLiteral("edit.undo"))->run();
    // The folder goes some time after run() returns, so its absence is waited for.
    QTRY_VERIFY(!QFileInfo::exists(made));
    QCOMPARE(commands.entry(QStringLiteral("edit.undo"))->currentTitle(), QStringLiteral("Undo"));
    // With nothing left, Undo stays enabled and the engine reports it (the window beeps).
    QVERIFY(commands.entry(QStringLiteral("edit.undo"))->isEnabled());
    commands.entry(QStringLiteral("edit.undo"))->run();
    QCOMPARE(nothing.size(), 1);
}

void TestVeltoCommands::titlesWithoutAPane()
{
    CommandsFixture f;
    VeltoCommands commands(f.hooks);
    // Without a pane to ask, the titles are those of a single pane with hidden files off.
    QCOMPARE(commands.entry(QStringLiteral("view.dualPane"))->currentTitle(), QStringLiteral("Dual Pane"));
    QCOMPARE(commands.entry(QStringLiteral("view.hiddenFiles"))->currentTitle(), QStringLiteral("Show Hidden Files"));
    const MenuEntry &ascending = *commands.entry(QStringLiteral("view.sortBy.ascending"));
    const MenuEntry &descending = *commands.entry(QStringLiteral("view.sortBy.descending"));
    QCOMPARE(ascending.currentTitle(), QStringLiteral("A to Z"));
    QCOMPARE(descending.currentTitle(), QStringLiteral("Z to A"));
    // Compared with an optional that holds false: the entry must have a checkmark that is off,
    // which differs from an entry that has none.
    QCOMPARE(ascending.isChecked(), std::optional<bool>(false));
    QCOMPARE(descending.isChecked(), std::optional<bool>(false));
    QCOMPARE(commands.entry(QStringLiteral("view.sortBy.name"))->isChecked(), std::optional<bool>(false));
    QCOMPARE(commands.entry(QStringLiteral("view.groupBy.none"))->isChecked(), std::optional<bool>(false));
    // A command chosen as the focused value vanished does nothing.
    commands.entry(QStringLiteral("file.newFolder"))->run();
    // There is nothing to compare here; the test passes if these return without touching a pane
    // that is not there.
    commands.entry(QStringLiteral("view.sortBy.size"))->run();
    commands.entry(QStringLiteral("ai.newConversation"))->run();
}

void TestVeltoCommands::sortBy()
{
    CommandsFixture f;
    VeltoCommands commands(f.hooks);
    std::unique_ptr<BrowserState> pane = f.focusedPane(commands);
    QVERIFY(pane);
    // Sets the order outright, so the test does not depend on the one a new pane starts with.
    pane->setSortOrder({SortKeys::comparator(SortKey::name, true)});
    // Looks the entry up anew each time, by the short id. An unknown id would dereference null
    // here.
    const auto entry = [&](const char *id) -> const MenuEntry & { return *commands.entry(QString::fromLatin1(id)); };
    QCOMPARE(entry("view.sortBy.name").isChecked(), std::optional<bool>(true));
    QCOMPARE(entry("view.sortBy.ascending").currentTitle(), QStringLiteral("A to Z"));
    QCOMPARE(entry("view.sortBy.ascending").isChecked(), std::optional<bool>(true));

    // A date starts newest first.
    entry("view.sortBy.modified").run();
    // The second argument is the direction, true for ascending. Coming from name, ascending, the
    // date must not inherit that direction.
    QCOMPARE(pane->sortOrder(), SortOrder{SortKeys::comparator(SortKey::modified, false)});
    QCOMPARE(entry("view.sortBy.ascending").currentTitle(), QStringLiteral("Oldest First"));
    QCOMPARE(entry("view.sortBy.descending").currentTitle(), QStringLiteral("Newest First"));
    QCOMPARE(entry("view.sortBy.ascending").isChecked(), std::optional<bool>(false));
    QCOMPARE(entry("view.sortBy.descending").isChecked(), std::optional<bool>(true));
    QCOMPARE(entry("view.sortBy.modified").isChecked(), std::optional<bool>(true));
    QCOMPARE(entry("view.sortBy.name").isChecked(), std::optional<bool>(false));
    // The choice is written to the settings as well as to the pane.
    QCOMPARE(f.pane.settings->stringValue(QStringLiteral("sortKey")), QStringLiteral("modified"));

    // Name again sorts A to Z.
    entry("view.sortBy.name").run();
    QCOMPARE(pane->sortOrder(), SortOrder{SortKeys::comparator(SortKey::name, true)});

    // The current key again keeps its direction, even one it does not start with.
    pane->setSortOrder({SortKeys::comparator(SortKey::size, true)});
    entry("view.sortBy.size").run();
    QCOMPARE(pane->sortOrder(), SortOrder{SortKeys::comparator(SortKey::size, true)});
    QCOMPARE(entry("view.sortBy.descending").currentTitle(), QStringLiteral("Largest First"));
    entry("view.sortBy.descending").run();
    QCOMPARE(pane->sortOrder(), SortOrder{SortKeys::comparator(SortKey::size, false)});
    // Run twice on purpose: the entry sets a direction. If it toggled, the second run would bring
    // back smallest first.
    entry("view.sortBy.descending").run();
    QCOMPARE(pane->sortOrder(), SortOrder{SortKeys::comparator(SortKey::size, false)});

    // Date Created has its own key: 8; nothing is bound to 3.
    QCOMPARE(entry("view.sortBy.created").key, std::optional(KeyCommand::sortByCreated));
    // Sort By and Group By share the digit and differ in Ctrl.
    QCOMPARE(KeyBindings::keys(KeyCommand::sortByCreated).first(), QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::Key_8));
    QCOMPARE(KeyBindings::keys(KeyCommand::groupByCreated).first(), QKeySequence(Qt::AltModifier | Qt::Key_8));
    // Goes through the whole table, so a command outside Sort By and Group By cannot hold either
    // key with 3.
    for (const KeyBinding &binding : KeyBindings::all()) {
        for (const QKeySequence &key : binding.keys) {
            QVERIFY2(key != QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::Key_3), qPrintable(binding.title));
            QVERIFY2(key != QKeySequence(Qt::AltModifier | Qt::Key_3), qPrintable(binding.title));
        }
    }
}

void TestVeltoCommands::groupBy()
{
    CommandsFixture f;
    VeltoCommands commands(f.hooks);
    std::unique_ptr<BrowserState> pane = f.focusedPane(commands);
    QVERIFY(pane);
    // Set before the spy exists, so the spy counts just the changes made through the menu.
    pane->setGroupBy(GroupKey::none);
    QCOMPARE(commands.entry(QStringLiteral("view.groupBy.none"))->isChecked(), std::optional<bool>(true));
    QCOMPARE(commands.entry(QStringLiteral("view.groupBy.none"))->currentTitle(), QStringLiteral("None"));
    QCOMPARE(commands.entry(QStringLiteral("view.groupBy.added"))->currentTitle(), QStringLiteral("Date Added"));
    QSignalSpy grouped(pane.get(), &BrowserState::groupByChanged);
    commands.entry(QStringLiteral("view.groupBy.kind"))->run();
    QCOMPARE(pane->groupBy(), GroupKey::kind);
    QCOMPARE(f.pane.settings->stringValue(QStringLiteral("groupBy")), QStringLiteral("kind"));
    QCOMPARE(commands.entry(QStringLiteral("view.groupBy.kind"))->isChecked(), std::optional<bool>(true));
    QCOMPARE(commands.entry(QStringLiteral("view.groupBy.none"))->isChecked(), std::optional<bool>(false));
    // Choosing the group that is already on changes nothing and emits nothing: the count stays at
    // one, and the grouping is not switched off.
    commands.entry(QStringLiteral("view.groupBy.kind"))->run();
    QCOMPARE(grouped.size(), 1);
}

// Uses two panes in one tab, with the second one focused, and checks after a command which of them
// changed and that the other did not.
void TestVeltoCommands::windowSwitchesActOnTheTabsOwnPane()
{
    CommandsFixture f;
    VeltoCommands commands(f.hooks);
    std::unique_ptr<BrowserState> main = f.makePane(f.root.path());
    std::unique_ptr<BrowserState> second = f.makePane(f.at("docs"));
    QVERIFY(main && second);
    main->setDualPane(true);
    main->setShowSidePanel(true);
    main->setSidePanel(SidePanel::assistant);
    // Leaves docs for the root, so that Back has a step to take in the second pane while the main
    // pane has no history.
    second->goTo(f.root.path());
    // The focused pane comes first, the tab's own pane second. In the other tests both are the
    // same pane, so a mix-up of the two would show only here.
    commands.setPanes(second.get(), main.get());

    // Pane commands act on the active (second) pane.
    commands.entry(QStringLiteral("go.back"))->run();
    QCOMPARE(second->location().folderPath(), f.at("docs"));
    QCOMPARE(main->location().folderPath(), f.root.path());
    commands.entry(QStringLiteral("view.asIcons"))->run();
    QCOMPARE(second->viewMode(), ViewMode::grid);
    QCOMPARE(main->viewMode(), ViewMode::list);

    // The window's switches act on the tab's own pane, whose flags the window shows.
    QSignalSpy panelShown(main.get(), &BrowserState::showSidePanelChanged);
    // The panel is open on the assistant, so Show Info has only to change what it shows. The empty
    // spy proves that it was not closed and opened again on the way.
    commands.entry(QStringLiteral("view.showInfo"))->run();
    QCOMPARE(main->sidePanel(), SidePanel::info);
    QVERIFY(main->showSidePanel());
    QCOMPARE(panelShown.size(), 0);
    // A second run leaves the panel open on the info; closing it is left to the side panel's own
    // entry below.
    commands.entry(QStringLiteral("view.showInfo"))->run();
    QCOMPARE(main->sidePanel(), SidePanel::info);
    commands.entry(QStringLiteral("view.sidePanel"))->run();
    QVERIFY(!main->showSidePanel());

    QCOMPARE(commands.entry(QStringLiteral("view.dualPane"))->currentTitle(), QStringLiteral("Single Pane"));
    commands.entry(QStringLiteral("view.dualPane"))->run();
    QVERIFY(!main->dualPane());
    // The fallback is true, so false can come only from a stored value.
    QCOMPARE(f.pane.settings->boolValue(QStringLiteral("dualPane"), true), false);
    QCOMPARE(commands.entry(QStringLiteral("view.dualPane"))->currentTitle(), QStringLiteral("Dual Pane"));

    // Hidden files are the focused pane's own.
    commands.entry(QStringLiteral("view.hiddenFiles"))->run();
    // Unlike the switches above, this one goes to the second pane, and its title follows that pane
    // too.
    QVERIFY(second->showHidden());
    QCOMPARE(commands.entry(QStringLiteral("view.hiddenFiles"))->currentTitle(), QStringLiteral("Hide Hidden Files"));
}

void TestVeltoCommands::aiRequestsGoToTheFocusedPanesAgent()
{
    CommandsFixture f;
    VeltoCommands commands(f.hooks);
    std::unique_ptr<BrowserState> pane = f.focusedPane(commands);
    QVERIFY(pane);
    // Closed first, so that the panel seen open below was opened by the request.
    pane->setShowSidePanel(false);
    // The cast holds because makePane() gives its panes FakeAgents for every mode.
    auto &agent = static_cast<FakeAgent &>(pane->agent());

    commands.entry(QStringLiteral("ai.organizeFolder"))->run();
    QVERIFY(pane->showSidePanel());
    QCOMPARE(pane->sidePanel(), SidePanel::assistant);
    QCOMPARE(agent.sent, QStringList{ActionPrompts::organizeFolder()});

    // Tags and renaming need a selection; Clean Up Folder works with or without one.
    pane->setSelection({f.at("a.txt")});
    commands.entry(QStringLiteral("ai.suggestTags"))->run();
    commands.entry(QStringLiteral("ai.cleanUpFolder"))->run();
    commands.entry(QStringLiteral("ai.renameSelection"))->run();
    // mid(1) skips the organize request sent earlier, and the rest must come in the order the
    // entries were run.
    QCOMPARE(agent.sent.mid(1), (QStringList{ActionPrompts::suggestTags(), ActionPrompts::cleanUpFolder(),
                                             ActionPrompts::renameSelection()}));
    commands.entry(QStringLiteral("ai.explainSelection"))->run();
    // Explaining passes the paths through a call of its own, so it adds nothing to `sent`.
    QCOMPARE(agent.explained, QList<QStringList>{QStringList{f.at("a.txt")}});

    // The token is a counter: each Ask Velto raises it by one, even when the panel is already
    // open.
    const int token = pane->assistantFocusToken();
    commands.entry(QStringLiteral("ai.askVelto"))->run();
    QCOMPARE(pane->assistantFocusToken(), token + 1);
    // Organize, tags, clean up and rename make four. Neither explaining nor Ask Velto sends a
    // prompt.
    QCOMPARE(agent.sent.size(), 4);
    commands.entry(QStringLiteral("ai.newConversation"))->run();
    QCOMPARE(agent.resets, 1);
    QVERIFY(pane->showSidePanel());
}

void TestVeltoCommands::musicMenuFollowsThePlayer()
{
    CommandsFixture f;
    // Has to be set before the commands are made from the hooks.
    f.hooks.music = &f.music;
    VeltoCommands commands(f.hooks);
    const MenuEntry &play = *commands.entry(QStringLiteral("music.playPause"));
    const MenuEntry &next = *commands.entry(QStringLiteral("music.nextTrack"));
    const MenuEntry &previous = *commands.entry(QStringLiteral("music.previousTrack"));
    QCOMPARE(play.currentTitle(), QStringLiteral("Play"));
    QVERIFY(!play.isEnabled() && !next.isEnabled() && !previous.isEnabled());

    QSignalSpy changed(&commands, &VeltoCommands::changed);
    // No signal goes with this, yet the entries must be enabled at once, as they ask the player
    // each time. A current track is enough for Play and Previous; Next waits for hasNext().
    f.music.current = true;
    QVERIFY(play.isEnabled() && previous.isEnabled() && !next.isEnabled());
    play.run();
    QCOMPARE(f.music.toggles, 1);
    QCOMPARE(play.currentTitle(), QStringLiteral("Pause"));
    // One change, from the toggle. Writing the flag by hand did not count.
    QCOMPARE(changed.size(), 1);
    f.music.next_ = true;
    QVERIFY(next.isEnabled());
}

void TestVeltoCommands::defaultFileBrowserOpensSettingsOnGeneral()
{
    CommandsFixture f;
    VeltoCommands commands(f.hooks);
    // Starts on another tab, so that "general" afterwards must have been written by the command.
    f.pane.settings->setString(QStringLiteral("settingsTab"), QStringLiteral("ai"));
    commands.entry(QStringLiteral("edit.defaultFileBrowser"))->run();
    QCOMPARE(f.pane.settings->stringValue(QStringLiteral("settingsTab")), QStringLiteral("general"));
    QCOMPARE(f.settingsOpened, 1);
}

void TestVeltoCommands::helpLinks()
{
    CommandsFixture f;
    VeltoCommands commands(f.hooks);
    commands.entry(QStringLiteral("help.questions"))->run();
    commands.entry(QStringLiteral("help.emailSupport"))->run();
    QCOMPARE(f.addresses.size(), 2);
    QCOMPARE(f.addresses.at(0), VeltoCommands::questionsAddress());
    QVERIFY(f.addresses.at(0).startsWith(QLatin1String("https://")));
    // The space in the subject has to be percent-encoded, as a mailto address may not contain one.
    QCOMPARE(f.addresses.at(1), QStringLiteral("mailto:") + VeltoCommands::supportAddress() + QStringLiteral("?subject=Velto%20help"));
}

void TestVeltoCommands::shelfEntriesToggleThePanel()
{
    CommandsFixture f;
    // The shelf is an optional feature; with `built` false its entries would be off.
    f.built = true;
    // Stands for the panel itself. The hooks refer to it, so the test can also change it without
    // the commands knowing.
    bool shown = false;
    f.hooks.toggleShelf = [&shown] { shown = !shown; };
    f.hooks.shelfShown = [&shown] { return shown; };
    VeltoCommands commands(f.hooks);
    const MenuEntry *view = commands.entry(QStringLiteral("view.showShelf"));
    const MenuEntry *tools = commands.entry(QStringLiteral("tools.shelf"));
    QVERIFY(view && tools);
    QCOMPARE(view->isChecked(), std::optional<bool>(false));
    view->run();
    QCOMPARE(view->isChecked(), std::optional<bool>(true));
    view->run();
    QCOMPARE(view->isChecked(), std::optional<bool>(false));
    // The panel closed by its own button: the mark reads the panel, not the last command.
    tools->run();
    QVERIFY(shown);
    shown = false;
    QCOMPARE(view->isChecked(), std::optional<bool>(false));
    // Without a browser window the entry stays the one way to the shelf.
    f.hooks.hasPanes = false;
    // A second set of commands, as the changed hook is meant for the constructor. No pane is ever
    // set in this test, and the entry must be enabled even so.
    VeltoCommands windowless(f.hooks);
    QVERIFY(windowless.entry(QStringLiteral("view.showShelf"))->isEnabled());
}

void TestVeltoCommands::selectAllTakesWhatTheViewShows()
{
    CommandsFixture f;
    VeltoCommands commands(f.hooks);
    std::unique_ptr<BrowserState> pane = f.focusedPane(commands);
    QVERIFY(pane);
    // Of a.txt, b.zip and docs the filter leaves b.zip, so a Select All that took the whole folder
    // would give three.
    pane->setFilter(QStringLiteral("b."));
    commands.entry(QStringLiteral("edit.selectAll"))->run();
    QCOMPARE(pane->selection(), QSet<QString>{f.at("b.zip")});

    // A text field with the keyboard takes it instead.
    pane->setSelection({});
    f.textHasFocus = true;
    commands.entry(QStringLiteral("edit.selectAll"))->run();
    QVERIFY(pane->selection().isEmpty());
    QCOMPARE(f.edited, QList<KeyCommand>{KeyCommand::selectAll});
}

void TestVeltoCommands::pasteboardOnlyInBrowserWindows()
{
    CommandsFixture f;
    f.hooks.hasPanes = false;
    VeltoCommands commands(f.hooks);
    // Without browser windows these entries do not exist: entry() gives null for them, where a
    // disabled entry would still be found. Undo is kept.
    for (const char *id : {"edit.cut", "edit.copy", "edit.paste", "edit.selectAll"})
        QVERIFY2(!commands.entry(QString::fromLatin1(id)), id);
    QVERIFY(commands.entry(QStringLiteral("edit.undo")));
}

void TestVeltoCommands::keyTableGivesEachKeyOneOwner()
{
    // Maps each key to the title of the binding that holds it, so that a clash can name both
    // sides.
    QHash<QKeySequence, QString> owners;
    for (const KeyBinding &binding : KeyBindings::all()) {
        // A binding without keys has no place in the table; code that takes the first key of a
        // binding relies on that.
        QVERIFY2(!binding.keys.isEmpty(), qPrintable(binding.title));
        for (const QKeySequence &key : binding.keys) {
            // A key listed twice within one binding fails here too, with the same title on both
            // sides.
            QVERIFY2(!owners.contains(key), qPrintable(key.toString() + QStringLiteral(": ") + owners.value(key)
                                                       + QStringLiteral(" and ") + binding.title));
            owners.insert(key, binding.title);
        }
    }
}

// Holds the table against the rule that desktopWideKeys() checks with examples, so a new binding
// on a key of the desktop fails here by its title.
void TestVeltoCommands::noBindingIsDesktopWide()
{
    for (const KeyBinding &binding : KeyBindings::all()) {
        for (const QKeySequence &key : binding.keys)
            QVERIFY2(!KeyBindings::isDesktopWide(key), qPrintable(binding.title + QStringLiteral(": ") + key.toString()));
    }
}

void TestVeltoCommands::desktopWideKeys_data()
{
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<bool>("desktopWide");
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, alt = Qt::AltModifier, shift = Qt::ShiftModifier,
                                meta = Qt::MetaModifier;
    // Takes the modifiers and the key apart, so a row can be checked against its name at a glance.
    const auto row = [](const char *name, Qt::KeyboardModifiers modifiers, Qt::Key key, bool wide) {
        QTest::newRow(name) << QKeySequence(QKeyCombination(modifiers, key)) << wide;
    };
    row("Super+E", meta, Qt::Key_E, true);
    row("Super+1", meta, Qt::Key_1, true);
    // Super makes a key the desktop's, also together with Ctrl.
    row("Ctrl+Super+1", meta | ctrl, Qt::Key_1, true);
    row("Ctrl+Alt+T", ctrl | alt, Qt::Key_T, true);
    row("Ctrl+Alt+L", ctrl | alt, Qt::Key_L, true);
    row("Ctrl+Alt+Delete", ctrl | alt, Qt::Key_Delete, true);
    row("Ctrl+Alt+Left", ctrl | alt, Qt::Key_Left, true);
    // Shift does not free the arrow keys, though it frees the letters L and T further down.
    row("Ctrl+Alt+Shift+Right", ctrl | alt | shift, Qt::Key_Right, true);
    row("Ctrl+Alt+F2", ctrl | alt, Qt::Key_F2, true);
    row("Alt+Tab", alt, Qt::Key_Tab, true);
    // Qt reports Tab with Shift as Backtab, so the rule has to know that key as well as Tab.
    row("Alt+Shift+Tab", alt | shift, Qt::Key_Backtab, true);
    row("Alt+F4", alt, Qt::Key_F4, true);
    row("Alt+F2", alt, Qt::Key_F2, true);
    // From here on the keys are free for bindings. The pairs to note are Ctrl+Alt+L with and
    // without Shift, Alt+F4 and plain F4, and Ctrl+Alt+Left and Alt+Left.
    row("Ctrl+Alt+Shift+L", ctrl | alt | shift, Qt::Key_L, false);
    row("Ctrl+Alt+Shift+T", ctrl | alt | shift, Qt::Key_T, false);
    // The digits with Ctrl+Alt must stay free, since Sort By uses them, such as Ctrl+Alt+8 for
    // Date Created.
    row("Ctrl+Alt+1", ctrl | alt, Qt::Key_1, false);
    row("Alt+1", alt, Qt::Key_1, false);
    row("Alt+Left", alt, Qt::Key_Left, false);
    row("Ctrl+Shift+N", ctrl | shift, Qt::Key_N, false);
    row("F4", Qt::NoModifier, Qt::Key_F4, false);
}

void TestVeltoCommands::desktopWideKeys()
{
    QFETCH(QKeySequence, key);
    QFETCH(bool, desktopWide);
    QCOMPARE(KeyBindings::isDesktopWide(key), desktopWide);
}

void TestVeltoCommands::keyNamesAreTheKeyboards_data()
{
    // Shift+Tab reaches Qt as "Backtab", a key no keyboard has; people read Shift+Tab.
    QTest::addColumn<QList<QKeySequence>>("keys");
    QTest::addColumn<QString>("text");
    const Qt::KeyboardModifier ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
    QTest::newRow("Ctrl+Shift+Backtab") << QList<QKeySequence>{QKeySequence(ctrl | shift | Qt::Key_Backtab)}
                                        << "Ctrl+Shift+Tab";
    // Backtab implies Shift, so the name gains a Shift that the sequence does not carry.
    QTest::newRow("Backtab alone") << QList<QKeySequence>{QKeySequence(Qt::Key_Backtab)} << "Shift+Tab";
    // Here Shift is in the sequence already and must not be named twice.
    QTest::newRow("Shift+Backtab") << QList<QKeySequence>{QKeySequence(shift | Qt::Key_Backtab)} << "Shift+Tab";
    QTest::newRow("Ctrl+Tab unchanged") << QList<QKeySequence>{QKeySequence(ctrl | Qt::Key_Tab)} << "Ctrl+Tab";
    QTest::newRow("letters unchanged") << QList<QKeySequence>{QKeySequence(ctrl | shift | Qt::Key_N)} << "Ctrl+Shift+N";
    // Two bindings that read alike are named once.
    QTest::newRow("the same key twice")
        << QList<QKeySequence>{QKeySequence(ctrl | shift | Qt::Key_Tab), QKeySequence(ctrl | shift | Qt::Key_Backtab),
                               QKeySequence(ctrl | Qt::Key_PageUp)}
        << "Ctrl+Shift+Tab / Ctrl+PgUp";
}

void TestVeltoCommands::keyNamesAreTheKeyboards()
{
    QFETCH(QList<QKeySequence>, keys);
    QFETCH(QString, text);
    // For the last row, Ctrl+Shift+Tab and Ctrl+Shift+Backtab read alike and become one name, and
    // Ctrl+PgUp follows after " / ".
    QCOMPARE(KeyBindings::keysText(keys), text);
    // With a single key there is nothing to join, so keyText() must give the same text as
    // keysText().
    if (keys.size() == 1)
        QCOMPARE(KeyBindings::keyText(keys.first()), text);
    // Menus, tooltips, the palette and Help name no binding by a key no keyboard has; a
    // menu item names its first key itself, so that one is never Backtab either.
    for (const KeyBinding &binding : KeyBindings::all()) {
        QVERIFY2(!KeyBindings::keysText(binding.keys).contains(QStringLiteral("Backtab")), qPrintable(binding.title));
        // first() must not be called on an empty list, and this test can run without the one that
        // rules such bindings out.
        if (!binding.keys.isEmpty())
            QVERIFY2(!binding.keys.first().toString(QKeySequence::NativeText).contains(QStringLiteral("Backtab")),
                     qPrintable(binding.title));
    }
    QCOMPARE(KeyBindings::shortcutText(KeyCommand::previousTab), QStringLiteral("Ctrl+Shift+Tab"));
}

int main(int argc, char **argv)
{
    // Must happen before the application object is made, which picks its platform when it is
    // constructed. Offscreen lets the tests run without a display; a platform set from outside is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Written out where the other tests use a macro, so that the platform can be set first. The
    // commands and panes here show no widgets, so a QGuiApplication is enough.
    QGuiApplication app(argc, argv);
    TestVeltoCommands test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_veltocommands.moc"
