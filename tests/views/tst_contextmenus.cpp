/*
 * Builds the item, background, sort and convert menus over real temporary folders, then checks
 * which entries are shown, enabled and checked and what running them does. Entries form a tree of
 * plain data looked up by id, so most tests need no widget; the last ones go through a drawn
 * QMenu. A test first creates its files, then makes a pane, which waits for the listing, and only
 * then asks for entries. Moves and trashing run through a real file engine and are checked on
 * disk, while transfers, playback and the folder chooser only record what they were asked.
 */
#include "browser/BrowserTestSupport.h"
#include "browser/RecentFolders.h"
#include "platform/ProcessRunner.h"
#include "platform/Tags.h"
#include "platform/Trash.h"
#include "shell/BackgroundMenu.h"
#include "views/ContextMenu.h"
#include "shell/ContextMenuHooks.h"
#include "shell/ItemMenu.h"
#include "shell/MenuDataCache.h"
#include "shell/OpenWithMenu.h"
#include "shell/ShareMenus.h"
#include "views/SortGroupButton.h"
#include "shell/SortGroupItems.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPromise>
#include <QTest>

namespace {

// Searches depth first, a parent before its submenu, and gives the first match or null. The
// pointer leads into the list that was passed in, so it is dead once that list is reassigned or
// destroyed; look entries up again after rebuilding a menu.
const MenuEntry *findEntry(const QList<MenuEntry> &entries, const QString &id)
{
    for (const MenuEntry &entry : entries) {
        if (entry.id == id)
            return &entry;
        if (const MenuEntry *inner = findEntry(entry.entries, id))
            return inner;
    }
    return nullptr;
}

// False both for an entry that is not in the tree and for one that is there but hidden. Only the
// entry's own visibility is asked, not that of the submenu around it, and a disabled entry still
// counts as shown.
bool isShown(const QList<MenuEntry> &entries, const QString &id)
{
    const MenuEntry *entry = findEntry(entries, id);
    return entry && entry->isVisible();
}

// An already finished future holding an empty list: the work succeeded and produced no files. The
// result outlives the local promise because the future shares its state.
QFuture<QStringList> madeNothing()
{
    QPromise<QStringList> promise;
    promise.start();
    promise.addResult(QStringList());
    promise.finish();
    return promise.future();
}

// A real folder shown in a pane with a private engine; the window's parts are fakes that
// record what they were asked.
struct MenuFixture
{
    PaneFixture pane;
    QTemporaryDir root;
    // Panes get a plain pointer to this engine, so each test can read the undo steps of its own
    // operations and no others.
    FileOps engine;
    std::shared_ptr<PaneHandOffs> offs = std::make_shared<PaneHandOffs>();
    std::shared_ptr<ContextMenuHooks> hooks = std::make_shared<ContextMenuHooks>();
    std::unique_ptr<MenuDataCache> cache;
    QList<std::shared_ptr<TransferJob>> jobs;
    QList<FolderChoice> choices;
    // What the fake folder chooser answers. Unset stands for a cancelled chooser, which is how
    // every test starts.
    std::optional<QString> chosenFolder;
    QStringList newTabs;
    // Play next, add to queue, play files and play folder all append here, so an entry tells which
    // paths were passed but not by which route. A played folder is recorded as a list with that
    // one path.
    QList<QStringList> played;

    MenuFixture()
    {
        // The callbacks capture this fixture, so it has to stay in place and outlive whatever
        // still holds them.
        offs->enqueueTransfer = [this](std::shared_ptr<TransferJob> job) { jobs.append(std::move(job)); };
        offs->chooseFolder = [this](const FolderChoice &choice) {
            choices.append(choice);
            return chosenFolder;
        };
        offs->extract = [](const QStringList &) { return madeNothing(); };
        offs->compress = [](const QStringList &) { return madeNothing(); };
        offs->convert = [](const QStringList &, const QString &) { return madeNothing(); };
        offs->combineIntoPDF = [](const QStringList &) { return madeNothing(); };
        offs->searchableText = [](const QString &, int) { return std::optional<QString>(); };
        offs->openTerminal = [](const QString &) { return true; };
        // Every feature is reported as present, so no entry is held back by this hook and what the
        // tests see depends on the items and the pane.
        hooks->has = [](CommandFeature) { return true; };
        hooks->openInNewTab = [this](const QString &folder) { newTabs.append(folder); };
        hooks->playNext = [this](const QStringList &files) { played.append(files); };
        hooks->addToQueue = [this](const QStringList &files) { played.append(files); };
        // The file sits in the folder that the panes show. Its leading dot keeps it out of the
        // visible items: backgroundEntries counts exactly three with this file present.
        const QString config = root.filePath(".ssh-config");
        // One host of each sort: a short name, one with a hyphen, a dotted name, a numeric address
        // and a wildcard. Only the first three are expected in the "Send To" menu.
        writeFile(config, "Host mini\nHost mac-pro\nHost build.example.com\nHost 192.168.1.20\nHost *\n");
        cache = std::make_unique<MenuDataCache>(FileOpener::system(), config);
        // The hosts are read in the background. Waiting here means the first menu a test builds
        // already has them.
        cache->pendingHosts().waitForFinished();
        hooks->cache = cache.get();
    }

    QString path(const QString &relative) const { return root.filePath(relative); }

    // Declare the returned pane after the fixture, as the tests do, so that it is destroyed first:
    // it holds a pointer to the engine and callbacks into the fixture.
    std::unique_ptr<BrowserState> makePane(const QString &folder)
    {
        BrowserServices services = pane.services(false);
        services.fileOps = &engine;
        services.handOffs = offs;
        services.playFiles = [this](const QStringList &files, int) { played.append(files); };
        services.playFolder = [this](const QString &folder, const QString &) { played.append({folder}); };
        // Every agent is a FakeAgent, which is what makes the static_cast in backgroundEntries
        // valid.
        services.makeAgent = [](AgentMode mode) { return std::unique_ptr<PaneAgent>(new FakeAgent(mode)); };
        auto state = std::make_unique<BrowserState>(folder, services);
        state->reload();
        BrowserState *raw = state.get();
        // Waits until the pane is not loading, has no reload queued and has no load under way; one
        // of these alone could be true between two loads. The result is ignored, so a timeout
        // after five seconds shows only as a failed check later in the test.
        QTest::qWaitFor([raw] { return !raw->loading() && !raw->hasPendingReload() && !raw->isLoadInFlight(); }, 5000);
        return state;
    }

    // Names are taken relative to the fixture's folder, while one starting with a slash is used as
    // it is. The Trash row needs that, since its file lies elsewhere: "notes.txt" becomes a path
    // in the root, and an absolute path to "gone.txt" stays unchanged. Building the entries can
    // also change the pane's selection.
    QList<MenuEntry> menu(BrowserState &state, const QStringList &relative)
    {
        QStringList paths;
        for (const QString &name : relative)
            paths.append(name.startsWith('/') ? name : path(name));
        return ItemMenu::entries(state, paths, hooks);
    }
};

} // namespace

class TestContextMenus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void itemEntries_data();
    void itemEntries();
    void rightClickOutsideTheSelectionActsOnThatItemAlone();
    void orderedPathsPutListedItemsFirst();
    void tagColourIsWrittenToTheDisk();
    void copyAndMoveToOfferRecentDestinations();
    void sendToHostsAndShare();
    void backgroundEntries();
    void sortAndGroupChoices();
    void convertTargets_data();
    void convertTargets();
    void drawnMenuShowsTheTitles();
    void sortGroupButton();
};

// Ids that a row does not name are not checked by it, so a new menu entry does not break the
// table. An id under "absent" may be missing or merely hidden.
void TestContextMenus::itemEntries_data()
{
    QTest::addColumn<QString>("where");         // "folder", "results", "remote" or "trash"
    QTest::addColumn<QStringList>("items");     // relative to the fixture's folder
    QTest::addColumn<QStringList>("shown");     // entries shown and enabled
    QTest::addColumn<QStringList>("disabled");  // entries shown but disabled
    QTest::addColumn<QStringList>("absent");

    QTest::newRow("one text file") << "folder" << QStringList{"notes.txt"}
        << QStringList{"item.open", "openWith", "item.rename", "item.duplicate", "item.moveToTrash", "copyTo", "moveTo",
                       "sendTo", "item.tags", "item.tag.red", "item.copyPath", "item.openInTerminal", "item.showInFolder"}
        << QStringList{}
        << QStringList{"item.play", "item.openInNewTab", "item.extractHere", "item.copyText", "item.showInEnclosingFolder"};
    QTest::newRow("one folder") << "folder" << QStringList{"inner"}
        << QStringList{"item.openInNewTab", "item.rename", "openWith"} << QStringList{}
        << QStringList{"item.play", "item.copyText", "convertTo"};
    // A bundle behaves as a file: no new tab for it.
    QTest::newRow("one package") << "folder" << QStringList{"Tool.app"}
        << QStringList{"item.open", "item.rename"} << QStringList{} << QStringList{"item.openInNewTab"};
    // Renaming stays visible but disabled for two items, with batch rename enabled beside it. The
    // folder does not take "Convert To" away: targets are worked out from the files alone.
    QTest::newRow("a file and a folder") << "folder" << QStringList{"notes.txt", "inner"}
        << QStringList{"item.batchRename", "item.duplicate", "item.compress", "convertTo"} << QStringList{"item.rename"}
        << QStringList{"item.openInNewTab", "item.copyText"};
    // One music file among the items is enough for the play entries, and its upper-case extension
    // must not matter.
    QTest::newRow("music and text") << "folder" << QStringList{"song.MP3", "notes.txt"}
        << QStringList{"item.play", "item.playNext", "item.addToQueue"} << QStringList{"item.rename"} << QStringList{};
    QTest::newRow("an archive with an upper-case extension") << "folder" << QStringList{"backup.TAR.GZ"}
        << QStringList{"item.extractHere"} << QStringList{} << QStringList{"item.play"};
    // Only targets common to both files are offered. TIFF suits both; PNG is left out because
    // a.png already is one, even though b.jpg could become one.
    QTest::newRow("two images") << "folder" << QStringList{"a.png", "b.jpg"}
        << QStringList{"convertTo", "convert.tiff", "convert.combinePDF"} << QStringList{} << QStringList{"convert.png"};
    QTest::newRow("a result list") << "results" << QStringList{"notes.txt"}
        << QStringList{"item.showInEnclosingFolder", "item.open", "item.moveToTrash"} << QStringList{} << QStringList{};
    // Two kinds of unavailable: commands that act on the items stay in place but disabled, while
    // the submenus are left out entirely.
    QTest::newRow("a remote pane") << "remote" << QStringList{"notes.txt"}
        << QStringList{"item.getInfo", "item.copyPath"}
        << QStringList{"item.open", "item.rename", "item.moveToTrash", "item.copy", "item.openInTerminal", "item.tags"}
        << QStringList{"openWith", "copyTo", "sendTo", "convertTo"};
    // Renaming or trashing again would part an item from its trash record.
    QTest::newRow("the Trash folder") << "trash" << QStringList{"gone.txt"}
        << QStringList{"item.open", "item.copy", "copyTo", "moveTo"}
        << QStringList{"item.rename", "item.batchRename", "item.duplicate", "item.compress", "item.moveToTrash", "item.cut"}
        << QStringList{"convertTo"};
}

void TestContextMenus::itemEntries()
{
    QFETCH(QString, where);
    QFETCH(QStringList, items);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, disabled);
    QFETCH(QStringList, absent);

    MenuFixture f;
    // Every row gets the same files and folders, whichever of them its items name.
    for (const QString &name : {"notes.txt", "song.MP3", "backup.TAR.GZ", "a.png", "b.jpg"})
        touch(f.path(name));
    QVERIFY(QDir().mkpath(f.path("inner")));
    // An empty folder is enough here: the name ending makes it count as a package.
    QVERIFY(QDir().mkpath(f.path("Tool.app")));

    QString folder = f.root.path();
    // The items become absolute paths because the Trash is outside the fixture's folder, and
    // menu() would otherwise resolve them against the root.
    if (where == QLatin1String("trash")) {
        folder = Trash::homeTrash() + QStringLiteral("/files");
        QVERIFY(QDir().mkpath(folder));
        touch(folder + QStringLiteral("/gone.txt"));
        for (QString &item : items)
            item = folder + '/' + item;
    }
    std::unique_ptr<BrowserState> state = f.makePane(folder);
    if (where == QLatin1String("results")) {
        state->showResults(QStringLiteral("Found"), {f.path("notes.txt")});
        // Results are listed asynchronously, and the menu should be built from a pane that already
        // shows them.
        QTRY_COMPARE(state->allItems().size(), 1);
    } else if (where == QLatin1String("remote")) {
        // The pane has loaded its local folder by now and is only then turned remote, so the item
        // paths stay the same and only the pane's kind differs.
        state->setRemote(std::make_shared<RemoteModel>());
    }

    const QList<MenuEntry> entries = f.menu(*state, items);
    for (const QString &id : shown) {
        const MenuEntry *entry = findEntry(entries, id);
        QVERIFY2(entry && entry->isVisible(), qPrintable(id + " is not shown"));
        QVERIFY2(entry->isEnabled(), qPrintable(id + " is disabled"));
    }
    for (const QString &id : disabled) {
        const MenuEntry *entry = findEntry(entries, id);
        // Visibility is checked here too, so an entry that has vanished does not pass as a
        // disabled one.
        QVERIFY2(entry && entry->isVisible(), qPrintable(id + " is not shown"));
        QVERIFY2(!entry->isEnabled(), qPrintable(id + " is enabled"));
    }
    for (const QString &id : absent)
        QVERIFY2(!isShown(entries, id), qPrintable(id + " is shown"));
}

void TestContextMenus::rightClickOutsideTheSelectionActsOnThatItemAlone()
{
    MenuFixture f;
    for (const QString &name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        touch(f.path(name));
    std::unique_ptr<BrowserState> state = f.makePane(f.root.path());
    const QSet<QString> three{f.path("a.txt"), f.path("b.txt"), f.path("c.txt")};
    state->setSelection(three);

    // On a selected item the menu is for the whole selection and leaves it as it is.
    QList<MenuEntry> entries = f.menu(*state, {"a.txt", "b.txt", "c.txt"});
    QCOMPARE(state->selection(), three);
    // Rename takes a single item: disabled for these three, enabled below once d.txt is selected
    // alone.
    QVERIFY(!findEntry(entries, "item.rename")->isEnabled());

    // On another item it selects that item alone, before anything is chosen.
    entries = f.menu(*state, {"d.txt"});
    QCOMPARE(state->selection(), QSet<QString>{f.path("d.txt")});
    QVERIFY(findEntry(entries, "item.rename")->isEnabled());
    findEntry(entries, "item.moveToTrash")->run();
    // The batch has ended once its undo step is recorded; the file leaves before that.
    QTRY_COMPARE(f.engine.undoStack().size(), 1);
    QVERIFY(!QFileInfo::exists(f.path("d.txt")));
    // The earlier selection must be untouched: the command acts on the item the menu was opened
    // for, not on the three that were selected before.
    for (const QString &name : {"a.txt", "b.txt", "c.txt"})
        QVERIFY(QFileInfo::exists(f.path(name)));
}

void TestContextMenus::orderedPathsPutListedItemsFirst()
{
    MenuFixture f;
    for (const QString &name : {"b.txt", "a.txt", "sub/z.txt", "sub/y.txt"})
        touch(f.path(name));
    std::unique_ptr<BrowserState> state = f.makePane(f.root.path());
    // Items of an expanded subfolder are not in the pane's listing: they come last, by path.
    const QStringList ordered = ItemMenu::orderedPaths(
        *state, {f.path("sub/z.txt"), f.path("b.txt"), f.path("sub/y.txt"), f.path("a.txt")});
    // The paths are passed in as z, b, y, a, so neither part of the result can be right by keeping
    // the given order.
    QCOMPARE(ordered, (QStringList{f.path("a.txt"), f.path("b.txt"), f.path("sub/y.txt"), f.path("sub/z.txt")}));
}

void TestContextMenus::tagColourIsWrittenToTheDisk()
{
    MenuFixture f;
    touch(f.path("report.txt"));
    std::unique_ptr<BrowserState> state = f.makePane(f.root.path());
    const QList<MenuEntry> entries = f.menu(*state, {"report.txt"});
    const MenuEntry *tags = findEntry(entries, "item.tags");
    QStringList titles;
    for (const MenuEntry &tag : tags->entries) {
        titles.append(tag.currentTitle());
        QVERIFY(tag.swatch);
    }
    // The order is checked along with the names, and each entry must carry a swatch for the menu
    // to draw.
    QCOMPARE(titles, (QStringList{"Red", "Orange", "Yellow", "Green", "Blue", "Purple", "Gray"}));
    findEntry(entries, "item.tag.green")->run();
    // Polled because the tag is written after run() has returned. It is read back from the file
    // itself, not from the pane's copy of the item.
    QTRY_COMPARE(Tags::read(f.path("report.txt")), QStringList{"Green"});
}

void TestContextMenus::copyAndMoveToOfferRecentDestinations()
{
    MenuFixture f;
    touch(f.path("one.txt"));
    touch(f.path("two.txt"));
    QVERIFY(QDir().mkpath(f.path("old")));
    QVERIFY(QDir().mkpath(f.path("dest")));
    std::unique_ptr<BrowserState> state = f.makePane(f.root.path());

    // Cancelled: nothing happens and nothing is remembered.
    QList<MenuEntry> entries = f.menu(*state, {"one.txt", "two.txt"});
    // No folder has been set, so the chooser answers as cancelled. It is asked within run(), which
    // is why the checks that follow need no wait.
    findEntry(entries, "copyTo")->run();
    QCOMPARE(f.choices.size(), 1);
    QCOMPARE(f.choices.last().prompt, QStringLiteral("Copy Here"));
    QVERIFY(f.jobs.isEmpty());

    // A copy is one job of the transfer queue, for both items.
    f.chosenFolder = f.path("old");
    findEntry(entries, "copyTo")->run();
    // The job is handed over some time after run() returns, so its arrival is polled for.
    QTRY_COMPARE(f.jobs.size(), 1);
    QCOMPARE(f.jobs.first()->kind().which, TransferJob::Kind::copy);
    QCOMPARE(f.jobs.first()->sources().size(), 2);

    // The next chooser lists that folder first; a move within the volume is one undo step.
    f.chosenFolder = f.path("dest");
    entries = f.menu(*state, {"one.txt", "two.txt"});
    findEntry(entries, "moveTo")->run();
    // The copy job was only recorded, never carried out, and "old" is remembered all the same: a
    // folder counts as recent once a command has been given it.
    QCOMPARE(f.choices.last().recent.value(0), f.path("old"));
    // Both files have to arrive before the undo stack is looked at, since the two moves are
    // expected to end as a single step.
    QTRY_VERIFY(QFileInfo::exists(f.path("dest/one.txt")) && QFileInfo::exists(f.path("dest/two.txt")));
    QTRY_COMPARE(f.engine.undoStack().size(), 1);
    // Most recent first: "dest" was chosen after "old" and goes in front of it.
    QCOMPARE(recentDestinations(*f.pane.settings), (QStringList{f.path("dest"), f.path("old")}));

    // Without the transfer queue a copy cannot run; a move still can.
    f.offs->enqueueTransfer = nullptr;
    // These entries were built while the queue was still there. Whether an entry is enabled is
    // worked out when asked, so the list need not be rebuilt to notice the change.
    QVERIFY(!findEntry(entries, "copyTo")->isEnabled());
    QVERIFY(findEntry(entries, "moveTo")->isEnabled());
}

void TestContextMenus::sendToHostsAndShare()
{
    // Of these names only the two numeric addresses are dropped. Dots alone do not rule a name
    // out: three parts, five parts and a name with an empty part are all kept.
    QCOMPARE(ShareMenus::sendToHosts({"mini", "mac", "10.0.0.1", "a.b.c", "a.b.c.d.e", "a..b.c", "1.2.3.4"}),
             (QStringList{"mini", "mac", "a.b.c", "a.b.c.d.e", "a..b.c"}));

    MenuFixture f;
    touch(f.path("one.txt"));
    std::unique_ptr<BrowserState> state = f.makePane(f.root.path());
    const QList<MenuEntry> entries = f.menu(*state, {"one.txt"});
    const MenuEntry *send = findEntry(entries, "sendTo");
    // Stops the test here if there is no submenu, before its entries are read through the pointer.
    QVERIFY(send);
    QStringList titles;
    for (const MenuEntry &entry : send->entries)
        titles.append(entry.currentTitle());
    // The first line is a note on where the files land, not a host. The hosts follow in the order
    // of the config file, without the numeric address and the wildcard.
    QCOMPARE(titles, (QStringList{"Lands in ~/Downloads over ssh", "mini", "mac-pro", "build.example.com"}));
    findEntry(entries, "sendTo.mac-pro")->run();
    // Unlike the copy above, a send reaches the queue within run(), so nothing is polled.
    QCOMPARE(f.jobs.size(), 1);
    QCOMPARE(f.jobs.first()->kind().which, TransferJob::Kind::send);
    QCOMPARE(f.jobs.first()->kind().host, QStringLiteral("mac-pro"));
    QCOMPARE(f.jobs.first()->sources(), QStringList{f.path("one.txt")});
    // "Share" lists only what this computer has; without either tool there is no submenu.
    const bool anyTool = !findTool("xdg-email", true).isEmpty() || !findTool("kdeconnect-cli", true).isEmpty();
    // The expected value comes from looking up the same tools, so the test holds on computers with
    // and without them.
    QCOMPARE(isShown(entries, "share"), anyTool);
    QCOMPARE(isShown(entries, "share.mail"), !findTool("xdg-email", true).isEmpty());
}

void TestContextMenus::backgroundEntries()
{
    MenuFixture f;
    touch(f.path("notes.txt"));
    QVERIFY(QDir().mkpath(f.path("music.mp3"))); // a folder named like music plays nothing
    std::unique_ptr<BrowserState> state = f.makePane(f.root.path());
    // With no paths at all, ItemMenu gives the background menu. The later parts ask BackgroundMenu
    // directly and use the same ids.
    QList<MenuEntry> entries = ItemMenu::entries(*state, {}, f.hooks);
    for (const char *id : {"background.newFolder", "background.newTextFile", "background.paste", "background.organize",
                           "background.findDuplicates", "background.compareFolders", "background.copyPath"})
        QVERIFY2(findEntry(entries, id)->isEnabled(), id);
    QVERIFY(!isShown(entries, "background.playAll"));
    // isChecked() gives an optional; value() would throw for an entry that has no check state at
    // all.
    QVERIFY(findEntry(entries, "background.view.list")->isChecked().value());

    touch(f.path("song.flac"));
    state->reload();
    // Three are notes.txt, the folder music.mp3 and song.flac. The menu is built again only once
    // the new file is listed.
    QTRY_COMPARE(state->items().size(), 3);
    entries = BackgroundMenu::entries(*state, f.hooks);
    QVERIFY(isShown(entries, "background.playAll"));
    findEntry(entries, "background.playAll")->run();
    // Playing all hands over the folder, not a list of its files, so the recorded entry is the
    // root path alone.
    QCOMPARE(f.played.last(), QStringList{f.root.path()});
    findEntry(entries, "background.organize")->run();
    // Organize works by sending a message to the pane's agent, and the fake one keeps what it was
    // sent.
    QCOMPARE(static_cast<FakeAgent &>(state->agent()).sent.size(), 1);

    // A result list has no folder to make things in.
    state->showResults(QStringLiteral("Found"), {f.path("notes.txt")});
    QTRY_COMPARE(state->allItems().size(), 1);
    entries = BackgroundMenu::entries(*state, f.hooks);
    for (const char *id : {"background.newFolder", "background.newTextFile", "background.paste", "background.organize",
                           "background.findDuplicates", "background.compareFolders"})
        QVERIFY2(!findEntry(entries, id)->isEnabled(), id);
    QVERIFY(!isShown(entries, "background.playAll"));
    // Sorting needs no folder behind the list, so it stays available for results.
    QVERIFY(findEntry(entries, "background.sortBy.size")->isEnabled());

    // Inside the Trash nothing is made or pasted: its items come only through Move to Trash.
    const QString trash = Trash::homeTrash() + QStringLiteral("/files");
    QVERIFY(QDir().mkpath(trash));
    std::unique_ptr<BrowserState> inTrash = f.makePane(trash);
    entries = BackgroundMenu::entries(*inTrash, f.hooks);
    for (const char *id : {"background.newFolder", "background.newTextFile", "background.paste"})
        QVERIFY2(!findEntry(entries, id)->isEnabled(), id);
    // Copying the path changes nothing in the Trash, so it is not disabled with the others.
    QVERIFY(findEntry(entries, "background.copyPath")->isEnabled());
}

void TestContextMenus::sortAndGroupChoices()
{
    MenuFixture f;
    std::unique_ptr<BrowserState> state = f.makePane(f.root.path());
    // Sets a known starting point, name ascending, so that the steps below do not depend on the
    // default order.
    state->setSortOrder({SortKeys::comparator(SortKey::name, true)});
    // The entries take a function that gives the pane instead of the pane itself. Titles, checks
    // and visibility are asked afresh each time, so this one list serves the whole test while the
    // state changes under it.
    const QList<MenuEntry> entries = SortGroupItems::entries([&] { return state.get(); });
    const auto run = [&](const QString &id) { findEntry(entries, id)->run(); };
    const auto title = [&](const QString &id) { return findEntry(entries, id)->currentTitle(); };

    // The wording of a direction depends on the sort key: ascending is "A to Z" for names, while
    // descending is "Newest First" for dates and "Largest First" for sizes.
    QCOMPARE(title("sortGroup.order.ascending"), QStringLiteral("A to Z"));
    run("sortGroup.sortBy.modified");
    QCOMPARE(state->currentSortKey(), SortKey::modified);
    QVERIFY(!SortGroupItems::isAscending(*state)); // dates start newest first
    QVERIFY(findEntry(entries, "sortGroup.order.descending")->isChecked().value());
    QCOMPARE(title("sortGroup.order.descending"), QStringLiteral("Newest First"));
    run("sortGroup.order.ascending");
    run("sortGroup.sortBy.modified"); // the current key again keeps the direction
    QVERIFY(SortGroupItems::isAscending(*state));
    QCOMPARE(SortGroupItems::helpText(*state), QStringLiteral("Sort by date modified, oldest first"));
    run("sortGroup.sortBy.size");
    QCOMPARE(title("sortGroup.order.descending"), QStringLiteral("Largest First"));
    run("sortGroup.sortBy.name");
    // Choosing a different key sets that key's own starting direction instead of carrying over the
    // last one: names go back to ascending.
    QVERIFY(SortGroupItems::isAscending(*state));

    // The note needs both a grouping and a view such as the tree. It is hidden here without a
    // grouping, still hidden below with a grouping in the starting view, and shown once the tree
    // is set.
    QVERIFY(!findEntry(entries, "sortGroup.groupsNote")->isVisible());
    run("sortGroup.groupBy.kind");
    QCOMPARE(SortGroupItems::helpText(*state), QStringLiteral("Sort by name, a to z, grouped by kind"));
    QVERIFY(!findEntry(entries, "sortGroup.groupsNote")->isVisible());
    state->setViewMode(ViewMode::tree);
    QVERIFY(findEntry(entries, "sortGroup.groupsNote")->isVisible());
    QVERIFY(!findEntry(entries, "sortGroup.showItemInfo")->isVisible());
    state->setViewMode(ViewMode::grid);
    // Item info is the other way round: offered in the grid, hidden in the tree.
    QVERIFY(findEntry(entries, "sortGroup.showItemInfo")->isVisible());
}

void TestContextMenus::convertTargets_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<bool>("combine");
    // The second name has an upper-case extension, which must count as the same format both for
    // the targets and for combining.
    QTest::newRow("two PDFs") << QStringList{"/a.pdf", "/b.PDF"}
                              << QStringList{"Plain Text (.txt)", "Rich Text (.rtf)", "Word (.docx)", "PNG Images",
                                             "JPEG Images"} << true;
    QTest::newRow("a video") << QStringList{"/clip.mp4"}
                             << QStringList{"MOV", "WebM", "Animated GIF", "Audio Only (M4A (AAC))",
                                            "Audio Only (MP3)", "Audio Only (WAV)"} << false;
    // The folder is passed over, so the targets are those of the picture alone. JPEG is missing
    // because ".jpeg" is already that format.
    QTest::newRow("a folder and an image") << QStringList{"/folder", "/photo.jpeg"}
                                           << QStringList{"PNG", "WebP", "TIFF", "PDF"} << false;
    // Each of the two could be converted alone, but they have no target in common, so nothing is
    // offered.
    QTest::newRow("audio and a document") << QStringList{"/a.mp3", "/b.docx"} << QStringList{} << false;
    QTest::newRow("no extension") << QStringList{"/README"} << QStringList{} << false;
}

void TestContextMenus::convertTargets()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, titles);
    QFETCH(bool, combine);
    // None of these paths exist on disk. What is a folder is answered by this function, and the
    // rest is judged by file name.
    const auto isFolder = [](const QString &path) { return path == QLatin1String("/folder"); };
    QStringList offered;
    for (const ConvertOffer &offer : ConvertMenu::commonTargets(files, isFolder))
        if (offer.target != QLatin1String("heic")) // offered only where heif-enc is installed
            offered.append(offer.title);
    // Titles are compared as a whole list, so their order in the menu is part of the check.
    QCOMPARE(offered, titles);
    QCOMPARE(ConvertMenu::canCombineIntoPDF(files, isFolder), combine);
}

void TestContextMenus::drawnMenuShowsTheTitles()
{
    MenuFixture f;
    touch(f.path("notes.txt"));
    std::unique_ptr<BrowserState> state = f.makePane(f.root.path());
    // The list of entries is a temporary that is gone after this line, so the drawn menu must keep
    // all it needs; the copy path action triggered at the end relies on that.
    const std::unique_ptr<QMenu> menu = ContextMenu::build(f.menu(*state, {"notes.txt"}));
    QStringList titles;
    for (QAction *action : menu->actions())
        if (!action->isSeparator() && action->isVisible())
            titles.append(action->text().section(QLatin1Char('\t'), 0, 0));
    const QStringList expected{"Open", "Open With", "Preview", "Get Info", "Rename", "Batch Rename\u2026", "Duplicate",
                               "Compress", "Convert To", "Move to Trash"};
    // Only the start of the menu is compared in order. The titles below are merely looked for,
    // because entries such as "Share" depend on the computer.
    QCOMPARE(titles.mid(0, expected.size()), expected);
    for (const char *title : {"Copy To\u2026", "Move To\u2026", "AI", "Copy", "Cut", "Copy Path", "Tags", "Show in Folder"})
        QVERIFY2(titles.contains(QString::fromUtf8(title)), title);
    // The shortcut is shown from the key table, never bound to the menu's action.
    QAction *trash = menu->findChild<QAction *>(QStringLiteral("item.moveToTrash"));
    QVERIFY(trash);
    // The part after the tab has to match the text of the key table, so a changed binding shows in
    // the menu as well.
    QCOMPARE(trash->text().section(QLatin1Char('\t'), 1), KeyBindings::shortcutText(KeyCommand::moveToTrash));
    QVERIFY(trash->shortcut().isEmpty());
    // The tag submenu's entries carry their colour.
    QMenu *tags = menu->findChild<QMenu *>(QStringLiteral("item.tags"));
    QVERIFY(tags);
    // One action for each of the seven colours that tagColourIsWrittenToTheDisk lists by name.
    QCOMPARE(tags->actions().size(), 7);
    QVERIFY(!tags->actions().first()->icon().isNull());
    // A drawn entry runs its command.
    menu->findChild<QAction *>(QStringLiteral("item.copyPath"))->trigger();
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), f.path("notes.txt"));
}

void TestContextMenus::sortGroupButton()
{
    MenuFixture f;
    std::unique_ptr<BrowserState> state = f.makePane(f.root.path());
    state->setSortOrder({SortKeys::comparator(SortKey::modified, false)});
    // The button refers to the pane's state and is declared after it, so it is destroyed first.
    SortGroupButton button(*state);
    QCOMPARE(button.toolTip(), QStringLiteral("Sort by date modified, newest first"));
    state->setGroupBy(GroupKey::kind);
    // No wait: the tooltip follows the state within the call that changes it.
    QCOMPARE(button.toolTip(), QStringLiteral("Sort by date modified, newest first, grouped by kind"));

    // Stands in for opening the menu, which would put up a popup. The actions are read only after
    // this signal.
    Q_EMIT button.menu()->aboutToShow();
    QStringList titles;
    QStringList checked;
    for (QAction *action : button.menu()->actions()) {
        // Headings such as "Sort By" and "Order" are not separators, so they do appear among the
        // titles collected here.
        if (action->isSeparator())
            continue;
        titles.append(action->text().section(QLatin1Char('\t'), 0, 0));
        if (action->isChecked())
            checked.append(titles.last());
    }
    QCOMPARE(titles.mid(0, 9), (QStringList{"Sort By", "Name", "Kind", "Date Added", "Date Modified", "Date Created", "Size",
                                            "Tags", "Order"}));
    QVERIFY(titles.contains("Oldest First") && titles.contains("Newest First"));
    // One check for each choice: the key, the direction, the grouping and the folders switch.
    // "Kind" is a title in two sections; standing after "Newest First", this one is the grouping
    // and not the sort key.
    QCOMPARE(checked, (QStringList{"Date Modified", "Newest First", "Kind", "Folders First"}));
    // A choice writes through at once.
    button.menu()->findChild<QAction *>(QStringLiteral("sortGroup.sortBy.size"))->trigger();
    // A new key starts in its own direction, largest first for sizes, and the grouping is kept.
    QCOMPARE(button.toolTip(), QStringLiteral("Sort by size, largest first, grouped by kind"));
}

QTEST_MAIN(TestContextMenus)
#include "tst_contextmenus.moc"
