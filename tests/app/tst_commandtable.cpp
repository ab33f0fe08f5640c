// The whole command table of the program as `velto` composes it: the menu bar, the toolbar's
// AI menu, the item and background menus and the keys. An entry whose action is not installed
// is disabled (or left out where its menu is conditional), and installing the feature enables it;
// a raised flag of a feature that is not there never locks the window's keys.
#include "../browser/BrowserTestSupport.h"

#include "app/MenuBar.h"
#include "app/PaneComposition.h"
#include "app/Scenes.h"
#include "shell/Features.h"
#include "shell/VeltoCommands.h"
#include "shell/BackgroundMenu.h"
#include "shell/ContextMenuHooks.h"
#include "shell/ItemMenu.h"
#include "window/AIActionsMenu.h"
#include "window/BrowserTab.h"
#include "window/BrowserWindow.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>

namespace {

// A menu entry by id in a tree of entries; null when there is none.
const MenuEntry *findEntry(const QList<MenuEntry> &entries, const QString &id)
{
    // Depth first in menu order: an entry is tested before its children, so the first match wins.
    // The pointer leads into the list that was passed in, so the caller must keep that list alive
    // while using it.
    for (const MenuEntry &entry : entries) {
        if (entry.id == id)
            return &entry;
        if (const MenuEntry *inner = findEntry(entry.entries, id))
            return inner;
    }
    return nullptr;
}

// Every enabled, visible command of the tree whose action is missing, by id.
void collectDeadEntries(const QList<MenuEntry> &entries, const MenuBar *bar, QStringList &dead)
{
    // A hidden entry drops out together with everything below it, because visibility is tested
    // before the submenu branch. A visible but disabled submenu is still walked, since isEnabled()
    // is asked of commands alone.
    for (const MenuEntry &entry : entries) {
        if (!entry.isVisible())
            continue;
        if (entry.kind == MenuEntry::Kind::submenu) {
            collectDeadEntries(entry.entries, bar, dead);
            continue;
        }
        // A disabled command may lack an action; that is how a feature that is not installed shows
        // itself. Kinds other than command and submenu have nothing to check.
        if (entry.kind != MenuEntry::Kind::command || !entry.isEnabled())
            continue;
        // An entry only the window runs must be drawn with the window's own action.
        const bool windowRuns = !entry.run && bar && bar->action(entry.id);
        // With a null `bar`, as for the item and background menus, windowRuns is false and an
        // entry must bring its own run.
        if (!entry.run && !windowRuns)
            dead.append(entry.id);
    }
}

// Names the place that enabled() looks in, so one data-driven test can cover all four with a
// column of this type.
enum class Where { menuBar, itemMenu, backgroundMenu, toolbar };

} // namespace

// addColumn and QFETCH carry the values as meta-types, so both enums have to be declared. The
// macro has to stand outside the namespace, even for a type that lives inside one.
Q_DECLARE_METATYPE(Where)
Q_DECLARE_METATYPE(CommandFeature)

class TestCommandTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void everyEnabledEntryHasItsAction();
    void everyMenuKeyHasAnEntry();
    void featureEntriesFollowInstallation_data();
    void featureEntriesFollowInstallation();
    void handOffEntriesFollowTheComposition_data();
    void handOffEntriesFollowTheComposition();
    void aFlagWithoutItsFeatureNeverLocksTheKeys_data();
    void aFlagWithoutItsFeatureNeverLocksTheKeys();

private:
    // These accessors look the object up on each call instead of caching it, because init() makes
    // a new window for every case and data row. They dereference at once, so they may be used only
    // while m_window is open.
    BrowserState &pane() const { return m_window->currentTab()->state(); }
    VeltoCommands &commands() const { return *m_window->findChild<VeltoCommands *>(); }
    MenuBar &menuBar() const { return *m_window->findChild<MenuBar *>(); }
    QList<MenuEntry> itemMenu(const QString &file) const;
    QList<MenuEntry> backgroundMenu() const;
    bool enabled(Where where, const QString &id) const;
    void select(const QString &file);

    // Members are destroyed in reverse order, so the scenes go before the fixture whose services
    // and settings they were built with. Keep m_scenes declared after m_fixture.
    std::unique_ptr<PaneFixture> m_fixture;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<Scenes> m_scenes;
    // Handed out by m_scenes and not deleted here. It is stale after cleanup() until the next
    // init() sets it again.
    BrowserWindow *m_window = nullptr;
};

void TestCommandTable::initTestCase()
{
    // Runs once before the first init(), so the first window already opens with the program's
    // features and hand-offs. Later cases get the same state from cleanup().
    PaneComposition::install({});
}

void TestCommandTable::init()
{
    // Assigning here destroys the fixture of the case before. That works because cleanup() has
    // already dropped the scenes that used it.
    m_fixture = std::make_unique<PaneFixture>();
    m_folder = std::make_unique<QTemporaryDir>();
    for (const char *name : {"photos.zip", "notes.txt", "scan.png"})
        writeFile(m_folder->filePath(QLatin1String(name)), "x");
    QDir().mkpath(m_folder->filePath(QStringLiteral("Sub")));
    m_scenes = std::make_unique<Scenes>(m_fixture->services(false), m_fixture->settings.get());
    // An empty callback takes the place of ending the process, so closing the last window cannot
    // stop the test run.
    m_scenes->setEndProcess([] {});
    m_window = m_scenes->openBrowserWindow({BrowserWindowRequest::forFolder(m_folder->path())});
    // Three files and the folder Sub make four items. The macro keeps the event loop running until
    // the listing has arrived, so a case never starts on an empty pane.
    QTRY_COMPARE(pane().items().size(), 4);
}

void TestCommandTable::cleanup()
{
    // The window goes first and its remaining events are delivered while the case's features still
    // stand; only then is the feature set changed.
    m_scenes.reset();
    QApplication::processEvents();
    // Back to the program's own features for the next case.
    for (auto feature = Features::begin(); feature != Features::end(); ++feature)
        Features::install(*feature, false);
    // Every feature was switched off just before, because a case may have installed one the
    // program does not compose, and composing again might not remove it.
    PaneComposition::install({});
}

QList<MenuEntry> TestCommandTable::itemMenu(const QString &file) const
{
    // The entries are built anew on each call, so they show the features and hand-offs installed
    // at that moment. `file` is a bare name directly inside m_folder.
    return ItemMenu::entries(pane(), {m_folder->filePath(file)}, ContextMenuHooks::shared());
}

QList<MenuEntry> TestCommandTable::backgroundMenu() const
{
    return BackgroundMenu::entries(pane(), ContextMenuHooks::shared());
}

void TestCommandTable::select(const QString &file)
{
    // Replaces the whole selection with one absolute path, so the selection is never empty after
    // this call.
    pane().setSelection({m_folder->filePath(file)});
}

bool TestCommandTable::enabled(Where where, const QString &id) const
{
    // Missing, hidden and disabled all count as not enabled. The data rows therefore need not say
    // whether a menu leaves an entry out or greys it.
    switch (where) {
    case Where::menuBar: {
        const MenuEntry *entry = commands().entry(id);
        return entry && entry->isVisible() && entry->isEnabled();
    }
    // Needs a selection, since its first element is dereferenced; callers run select() beforehand.
    // The path is cut to its file name because itemMenu() puts the folder back in front.
    case Where::itemMenu: {
        // The entries of the selected file's menu; a conditional entry is left out.
        const QList<MenuEntry> entries = itemMenu(QFileInfo(*pane().selection().begin()).fileName());
        const MenuEntry *entry = findEntry(entries, id);
        return entry && entry->isVisible() && entry->isEnabled();
    }
    case Where::backgroundMenu: {
        // The list is held in a local because findEntry() returns a pointer into it; passing the
        // temporary directly would leave that pointer dangling.
        const QList<MenuEntry> entries = backgroundMenu();
        const MenuEntry *entry = findEntry(entries, id);
        return entry && entry->isVisible() && entry->isEnabled();
    }
    case Where::toolbar: {
        // A tab without this menu, or a menu without such an action, gives false like a disabled
        // entry does.
        auto *ai = m_window->currentTab()->findChild<AIActionsMenu *>();
        QAction *action = ai ? ai->action(id) : nullptr;
        if (!action)
            return false;
        // Sent by hand so that what the menu refreshes on opening is up to date, without popping
        // it up on screen. It has to come before isEnabled() is read.
        Q_EMIT ai->menu()->aboutToShow();
        return action->isEnabled();
    }
    }
    return false;
}

void TestCommandTable::everyEnabledEntryHasItsAction()
{
    // An archive, a plain file and a folder enable different entries, so each selection can expose
    // a dead entry that the others leave disabled.
    for (const QString &file : {QStringLiteral("photos.zip"), QStringLiteral("notes.txt"), QStringLiteral("Sub")}) {
        select(file);
        QStringList dead;
        for (const CommandMenu &menu : commands().menus())
            collectDeadEntries(menu.entries, &menuBar(), dead);
        // No menu bar is passed for the two context menus: an action of the window does not excuse
        // an entry there that has no run of its own.
        collectDeadEntries(itemMenu(file), nullptr, dead);
        collectDeadEntries(backgroundMenu(), nullptr, dead);
        QVERIFY2(dead.isEmpty(), qPrintable(file + QStringLiteral(": enabled without an action: ") + dead.join(u' ')));
    }
}

void TestCommandTable::everyMenuKeyHasAnEntry()
{
    // A key the menu bar owns reaches its command only through a drawn entry.
    QStringList drawn;
    // The search goes through all descendants of the window, so actions held by menus count as
    // well as those of the window itself.
    for (const QAction *action : m_window->findChildren<QAction *>())
        for (const QKeySequence &key : action->shortcuts())
            drawn.append(key.toString());
    for (const KeyBinding &binding : KeyBindings::all()) {
        if (binding.owner != KeyOwner::menuBar)
            continue;
        // Only the first key of a binding is required; further keys are not checked. The key list
        // must not be empty. Both sides use the same toString() format, so they compare as plain
        // text.
        QVERIFY2(drawn.contains(binding.keys.constFirst().toString()),
                 qPrintable(binding.title + QStringLiteral(": no action carries ") + binding.keys.constFirst().toString()));
    }
}

void TestCommandTable::featureEntriesFollowInstallation_data()
{
    QTest::addColumn<Where>("where");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<CommandFeature>("feature");

    // One ordinary file is selected for all rows. The item menu needs a selection to be built
    // from, and the other places get the same starting state.
    const QString file = QStringLiteral("notes.txt");
    QTest::newRow("menu bar: Command Palette") << Where::menuBar << "ai.commandPalette" << file << CommandFeature::palette;
    QTest::newRow("menu bar: Find Duplicates") << Where::menuBar << "ai.findDuplicates" << file << CommandFeature::duplicatesSheet;
    QTest::newRow("menu bar: Batch Rename") << Where::menuBar << "tools.batchRename" << file << CommandFeature::batchRenameSheet;
    QTest::newRow("menu bar: Compare Folders") << Where::menuBar << "tools.compareFolders" << file << CommandFeature::compareSheet;
    QTest::newRow("menu bar: Go to Folder") << Where::menuBar << "file.goToFolder" << file << CommandFeature::goToSheet;
    QTest::newRow("menu bar: Connect to Server") << Where::menuBar << "file.connectToServer" << file << CommandFeature::connectSheet;
    QTest::newRow("menu bar: Save Workspace") << Where::menuBar << "tools.saveWorkspace" << file << CommandFeature::saveWorkspaceSheet;
    QTest::newRow("menu bar: Show Transfers") << Where::menuBar << "view.showTransfers" << file << CommandFeature::transfersPanel;
    QTest::newRow("item menu: Batch Rename") << Where::itemMenu << "item.batchRename" << file << CommandFeature::batchRenameSheet;
    QTest::newRow("background: Find Duplicates") << Where::backgroundMenu << "background.findDuplicates" << file << CommandFeature::duplicatesSheet;
    QTest::newRow("background: Compare Folders") << Where::backgroundMenu << "background.compareFolders" << file << CommandFeature::compareSheet;
    // The toolbar rows pass the action's full text as the id, ellipsis and key included, where the
    // other rows use dotted ids. Changing that wording or the key means changing these rows.
    QTest::newRow("toolbar: Command Palette") << Where::toolbar << "Command Palette\u2026 (Ctrl+K)" << file << CommandFeature::palette;
    QTest::newRow("toolbar: Find Duplicates") << Where::toolbar << "Find Duplicates\u2026" << file << CommandFeature::duplicatesSheet;
}

void TestCommandTable::featureEntriesFollowInstallation()
{
    QFETCH(Where, where);
    QFETCH(QString, id);
    QFETCH(QString, selected);
    QFETCH(CommandFeature, feature);

    select(selected);
    // The expectation comes from the composition and is not fixed in the data, so the test holds
    // whichever features are composed. For a composed feature it expects enabled and then, after
    // removal, disabled; for one that is not, the reverse.
    const bool composed = PaneComposition::features().contains(feature);
    QCOMPARE(Features::has(feature), composed);
    QCOMPARE(enabled(where, id), composed);

    Features::install(feature, !composed);
    // Announces the change after the install, so that listeners of the command table have taken in
    // the new state before the entry is asked again.
    Q_EMIT commands().changed();
    QCOMPARE(enabled(where, id), !composed);
}

void TestCommandTable::handOffEntriesFollowTheComposition_data()
{
    QTest::addColumn<Where>("where");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("selected");
    // The slot travels as an int because its enum has no meta-type declaration here; the test
    // casts it back.
    QTest::addColumn<int>("slot");
    QTest::addColumn<bool>("composed");

    using Slot = PaneHandOffs::Slot;
    QTest::newRow("menu bar: Extract Here") << Where::menuBar << "file.extractHere" << "photos.zip" << int(Slot::extract) << true;
    QTest::newRow("item menu: Extract Here") << Where::itemMenu << "item.extractHere" << "photos.zip" << int(Slot::extract) << true;
    QTest::newRow("item menu: Compress") << Where::itemMenu << "item.compress" << "notes.txt" << int(Slot::compress) << true;
    QTest::newRow("item menu: Convert To JPEG") << Where::itemMenu << "convert.jpg" << "scan.png" << int(Slot::convert) << true;
    QTest::newRow("item menu: Copy Text") << Where::itemMenu << "item.copyText" << "scan.png" << int(Slot::searchableText) << true;
}

void TestCommandTable::handOffEntriesFollowTheComposition()
{
    QFETCH(Where, where);
    QFETCH(QString, id);
    QFETCH(QString, selected);
    QFETCH(int, slot);
    QFETCH(bool, composed);

    select(selected);
    // The hand-offs are shared, so the flip at the end outlives this row. The second Extract Here
    // row expects the extract slot to be real again, which makes the reset between cases
    // necessary.
    PaneHandOffs &offs = *PaneHandOffs::shared();
    const auto which = PaneHandOffs::Slot(slot);
    QVERIFY(offs.isSet(which));
    QCOMPARE(offs.provides(which), composed);
    QCOMPARE(enabled(where, id), composed);

    // The other way round: a stand-in becomes real, a real one a stand-in.
    if (offs.standIns.contains(which))
        offs.standIns.removeAll(which);
    else
        offs.standIns.append(which);
    QCOMPARE(enabled(where, id), offs.provides(which));
}

void TestCommandTable::aFlagWithoutItsFeatureNeverLocksTheKeys_data()
{
    // The flags are property names of the pane's state and are set by name, as text.
    QTest::addColumn<QString>("flag");
    QTest::addColumn<CommandFeature>("feature");
    QTest::newRow("palette") << "showPalette" << CommandFeature::palette;
    QTest::newRow("batch rename") << "showBatchRename" << CommandFeature::batchRenameSheet;
    QTest::newRow("compare") << "showCompare" << CommandFeature::compareSheet;
    QTest::newRow("duplicates") << "showDuplicates" << CommandFeature::duplicatesSheet;
}

void TestCommandTable::aFlagWithoutItsFeatureNeverLocksTheKeys()
{
    QFETCH(QString, flag);
    QFETCH(CommandFeature, feature);
    // A build without the feature (cleanup puts the program's own features back).
    Features::install(feature, false);
    // F2 needs a selected file to rename; without one the last check could not tell a locked key
    // from a key with nothing to do.
    select(QStringLiteral("notes.txt"));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Raised the ways the program raises it: a menu, the toolbar, a stored scenario.
    QVERIFY(pane().setProperty(flag.toLatin1().constData(), true));
    // setProperty() returned true, which Qt does only for a property declared in the class, so a
    // misspelt flag fails one line earlier. The value still reads false: the write was accepted
    // and the flag did not stay up.
    QCOMPARE(pane().property(flag.toLatin1().constData()).toBool(), false);

    // F2 reaches the key handler and starts renaming the selected file.
    QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : m_window->currentTab();
    // Falls back to the tab when no widget has focus, as can happen on a test platform. The event
    // may live on the stack because sendEvent() delivers it before returning and does not take
    // ownership.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(focus, &press);
    // Checked without waiting, so renaming has to begin within the key event itself.
    QVERIFY(pane().renaming().has_value());
}

QTEST_MAIN(TestCommandTable)
#include "tst_commandtable.moc"
