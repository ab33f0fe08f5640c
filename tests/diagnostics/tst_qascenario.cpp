// The developer scenario driver, driven through the application's "veltoDebug"
// notification: each entry's effect on the main pane, the entries it skips, the order that
// matters, which tab's state text the snapshot gets, and the demonstration transfers on the
// shared queue.
#include "../window/WindowTestSupport.h"

#include "shell/VeltoApp.h"
#include "shell/VeltoCommands.h"
#include "transfers/TransferManager.h"
#include "views/Shelf.h"
#include "diagnostics/QAScenario.h"

#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The last part of each path, sorted and joined by commas. A QSet has no fixed order, so without
// the sort the same selection could give different texts.
QString names(const QSet<QString> &paths)
{
    QStringList list;
    for (const QString &path : paths)
        list.append(path.section(QLatin1Char('/'), -1));
    list.sort();
    return list.join(QLatin1Char(','));
}

// The shared queue's jobs, newest first: destination folder, "(paused)" when paused.
QString queued()
{
    QStringList jobs;
    // A job without a destination shows as an empty name, so it still takes its place in the line.
    for (const auto &job : TransferManager::shared().jobs())
        jobs.append(job->destination().value_or(QString()).section(QLatin1Char('/'), -1)
                    + QLatin1String(job->isPaused() ? "(paused)" : ""));
    return jobs.join(QLatin1Char(','));
}

// The demonstration folders the driver left in the temporary folder.
QStringList demoFolders()
{
    // Looks at the disk, not at the queue, so it also tells whether the files outlived the jobs
    // made from them.
    return QDir(QDir::tempPath()).entryList({QStringLiteral("velto-qa-*")}, QDir::Dirs);
}

} // namespace

// Each test emits veltoDebug on the shared application object and reads back what the tabs of its
// own window show. The hooks, the feature switch, the transfer queue and the snapshot text belong
// to the whole process, so cleanup has to clear them before the next row starts.
class TestQAScenario : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void entries_data();
    void entries();
    void mailShowsTheAccountNamedByTheText_data();
    void mailShowsTheAccountNamedByTheText();
    void lastTabToStageGivesTheStateText();
    void aTabNotBuiltStagesTheScenarioOnceShown();
    void transfersTwiceAskAboutTheFirstCopies();

private:
    // What a row expects, in one line: the fields the driver may change.
    static QString outcome(BrowserState &state, const FakeAgent &chat, const QStringList &opened);

    // What the window hooks were asked to open, in order. The hooks hold a pointer to this object,
    // and cleanup replaces them.
    QStringList m_opened;
};

// Runs before every test and every data row, so m_opened starts empty each time.
void TestQAScenario::init()
{
    m_opened.clear();
    // Tabs call the driver through this runner, each with its own pane.
    BrowserTab::setScenarioRunner(runQAScenario);
    ScenarioHooks::install([this](ScenarioHooks &hooks) {
        // Only the compare sheet exists in this build of the hooks.
        hooks.has = [](CommandFeature feature) { return feature == CommandFeature::compareSheet; };
    });
    // Goes with the `has` hook above. The rename sheet and the palette stay out, and the rows that
    // expect nothing from them depend on it.
    Features::install(CommandFeature::compareSheet);
    // The function edits the hooks it is given, which is why cleanup must assign a fresh
    // ScenarioHooks to get rid of them.
    ScenarioHooks::install([this](ScenarioHooks &hooks) {
        hooks.openWindow = [this](const QString &id) { m_opened.append(id); };
        // The count is read at the moment of the call, so "shelf:5" also shows that the shelf was
        // filled before it was shown.
        hooks.showShelf = [this] { m_opened.append(QStringLiteral("shelf:") + QString::number(Shelf::shared().items().size())); };
    });
}

// The order matters: jobs are cancelled, then waited for, then dropped from the queue, and only
// then can the demonstration folders be expected to go.
void TestQAScenario::cleanup()
{
    // The demonstration's paused job would wait for ever.
    TransferManager &transfers = TransferManager::shared();
    for (const auto &job : transfers.pendingJobs())
        transfers.cancel(*job);
    QTRY_VERIFY_WITH_TIMEOUT(transfers.pendingJobs().isEmpty(), 20000);
    // The queue holds on to finished jobs. Until they are dropped here, the wait for the folders
    // below could not end.
    transfers.clearFinished();
    // The conflict hook refers to a list local to transfersTwiceAskAboutTheFirstCopies, which no
    // longer exists by now.
    transfers.setHooks({});
    // Its files go with the last job made from them.
    QTRY_COMPARE(demoFolders(), QStringList());
    ScenarioHooks::install([](ScenarioHooks &hooks) { hooks = ScenarioHooks(); });
    Features::install(CommandFeature::compareSheet, false);
    // An old text left here could satisfy the check on the snapshot at the end of the next row.
    VeltoApp::shared().setSnapshotStateText({});
}

// Only reads the state, so it can be polled until the expected line appears. In the mail field
// "none" means that no account is shown, "zero" an all-zero id and "id" a real one.
QString TestQAScenario::outcome(BrowserState &state, const FakeAgent &chat, const QStringList &opened)
{
    QStringList expanded;
    for (const QString &path : state.expanded())
        expanded.append(path.section(QLatin1Char('/'), -1));
    expanded.sort();
    // All fifteen values go in with one call to arg, so a percent sign inside a value, such as a
    // filter, is not taken for a placeholder.
    return QStringLiteral("view=%1 sel=%2 panel=%3%4 filter=%5 sent=%6 expanded=%7 mail=%8 rename=%9 compare=%10 "
                          "windows=%11 place=%12 storage=%13 transfers=%14%15")
        .arg(ViewModes::rawValue(state.viewMode()), names(state.selection()),
             state.showSidePanel() ? SidePanels::rawValue(state.sidePanel()) : QStringLiteral("hidden"),
             state.showPalette() ? QStringLiteral("+palette") : QString(), state.filter(), chat.sent.join(QLatin1Char('|')),
             expanded.join(QLatin1Char(',')),
             state.mailAccount() ? (state.mailAccount()->isNull() ? QStringLiteral("zero") : QStringLiteral("id"))
                                 : QStringLiteral("none"),
             QLatin1String(state.showBatchRename() ? "on" : "off"), QLatin1String(state.showCompare() ? "on" : "off"),
             opened.join(QLatin1Char(',')),
             state.location().isResults() ? state.location().title() : QStringLiteral("folder"),
             state.storageFilter().value_or(QStringLiteral("none")), QLatin1String(state.showTransfers() ? "shown" : "hidden"),
             queued().isEmpty() ? QString() : QLatin1Char(' ') + queued());
}

void TestQAScenario::entries_data()
{
    QTest::addColumn<QVariantMap>("entries");
    QTest::addColumn<QString>("expected");

    // The pane starts in the list view with the info panel shown and nothing selected.
    const QString start = QStringLiteral("view=list sel= panel=info filter= sent= expanded= mail=none rename=off "
                                         "compare=off windows= place=folder storage=none transfers=hidden");
    // Each pair is replaced wherever it occurs, so its left side must be found once in the line.
    // {"sel=", "sel=a,b"} works because "sel=" appears nowhere else.
    const auto with = [&start](std::initializer_list<std::pair<QString, QString>> changes) {
        QString text = start;
        for (const auto &[from, to] : changes)
            text.replace(from, to);
        return text;
    };
    using E = QVariantMap;

    QTest::newRow("nothing") << E{} << start;
    // The first three in list order are the folders a and b, then notes.txt.
    QTest::newRow("harness scenario: select 3, grid, info panel")
        << E{{"select", qint64(3)}, {"view", "grid"}, {"panel", "info"}}
        << with({{"view=list", "view=grid"}, {"sel=", "sel=a,b,notes.txt"}});
    QTest::newRow("assistant panel") << E{{"panel", "assistant"}} << with({{"panel=info", "panel=assistant"}});
    // The text is matched exactly; "Info" with a capital is not "info".
    QTest::newRow("another panel text is skipped") << E{{"panel", "Info"}} << start;
    QTest::newRow("an unknown view is skipped") << E{{"view", "icons"}} << start;
    // A plain int is accepted here and a qint64 in the row above, so the driver must not insist on
    // one integer type.
    QTest::newRow("select more than there are takes all")
        << E{{"select", 99}} << with({{"sel=", "sel=a,b,notes.txt,song.mp3,z.txt"}});
    // QVariant would convert "3" to 3 without complaint, so the driver has to look at the type of
    // the value before using it.
    QTest::newRow("select as text is skipped") << E{{"select", "3"}} << start;
    QTest::newRow("select 0 is skipped") << E{{"select", 0}} << start;
    QTest::newRow("palette not built: nothing") << E{{"palette", true}} << start;
    QTest::newRow("ask focuses the assistant and sends")
        << E{{"ask", "What is here?"}} << with({{"panel=info", "panel=assistant"}, {"sent=", "sent=What is here?"}});
    QTest::newRow("filter") << E{{"filter", "txt"}} << with({{"filter=", "filter=txt"}});
    QTest::newRow("an empty filter is skipped") << E{{"filter", ""}} << start;
    // A QVariantMap is sorted by key, which puts "expand" ahead of "view". The driver must still
    // set the view first, because expanding in the list view does nothing, as the next row shows.
    QTest::newRow("tree, then the first two folders open")
        << E{{"view", "tree"}, {"expand", 2}} << with({{"view=list", "view=tree"}, {"expanded=", "expanded=a,b"}});
    QTest::newRow("expand in the list view does nothing") << E{{"expand", 2}} << start;
    QTest::newRow("columns outside the columns view do nothing") << E{{"columns", 1}} << start;
    QTest::newRow("mail without accounts opens the all-zero id") << E{{"mail", "work"}} << with({{"mail=none", "mail=zero"}});
    // Six is the upper limit: the folder has only three files, and all of them are taken. The
    // selection changes even though no sheet follows.
    QTest::newRow("rename selects six non-folders; its sheet is not built")
        << E{{"sheet", "rename"}} << with({{"sel=", "sel=notes.txt,song.mp3,z.txt"}});
    QTest::newRow("compare sheet") << E{{"sheet", "compare"}} << with({{"compare=off", "compare=on"}});
    QTest::newRow("another sheet does nothing") << E{{"sheet", "print"}} << start;
    QTest::newRow("activity window") << E{{"window", "activity"}} << with({{"windows=", "windows=activity"}});
    // The folder holds exactly five items, so the shelf gets them all.
    QTest::newRow("shelf holds the first five items") << E{{"window", "shelf"}} << with({{"windows=", "windows=shelf:5"}});
    QTest::newRow("another window name is ignored") << E{{"window", "dock"}} << start;
    // Both searches are started, and the place must remain Screenshots even when the result for
    // the large files comes in later.
    QTest::newRow("race: the screenshots overtake the large files")
        << E{{"smart", "race"}} << with({{"place=folder", "place=Screenshots"}});
    QTest::newRow("large files") << E{{"smart", "large"}} << with({{"place=folder", "place=Large Files (> 500 MB)"}});
    // The value has to be one of the driver's own words; the title of a smart folder is not one.
    QTest::newRow("another smart folder does nothing") << E{{"smart", "Screenshots"}} << start;
    // The filter that results is the path of the place, "/", and not the text that was looked for.
    QTest::newRow("large files filtered by the storage place holding the text")
        << E{{"smart", "large"}, {"storage", "computer"}}
        << with({{"place=folder", "place=Large Files (> 500 MB)"}, {"storage=none", "storage=/"}});
    QTest::newRow("a storage text no place holds leaves no filter")
        << E{{"smart", "large"}, {"storage", "usb stick"}} << with({{"place=folder", "place=Large Files (> 500 MB)"}});
    QTest::newRow("storage without the large files is ignored") << E{{"storage", "computer"}} << start;
    // The filter goes with "large" alone; the race also starts that search but does not end on it.
    QTest::newRow("storage after the race is ignored")
        << E{{"smart", "race"}, {"storage", "computer"}} << with({{"place=folder", "place=Screenshots"}});
    // The queue lists the newest first, so Archive was added after Backup and is the one paused.
    QTest::newRow("transfers: two copies queued, the newest paused, the panel shown")
        << E{{"transfers", true}} << with({{"transfers=hidden", "transfers=shown Archive(paused),Backup"}});
    // As with select, QVariant would turn this text into true, so only a real bool may count.
    QTest::newRow("transfers as text is skipped") << E{{"transfers", "true"}} << start;
    // Empty texts, zeros, false and a null value all have to leave the pane as it was, so a
    // harness can send every key each time.
    QTest::newRow("every entry of the harness at its default")
        << E{{"panel", ""},     {"view", ""},     {"select", qint64(0)}, {"ask", ""},     {"palette", false},
             {"question", ""},  {"filter", ""},   {"transfers", false},  {"remote", ""},  {"remotePath", QVariant()},
             {"expand", qint64(0)}, {"columns", qint64(0)}, {"sheet", ""}, {"window", ""}, {"smart", ""},
             {"storage", ""},   {"mail", ""}}
        << start;
}

void TestQAScenario::entries()
{
    QFETCH(QVariantMap, entries);
    QFETCH(QString, expected);

    // A trailing slash makes a folder, the other names are files. The expected selections and
    // counts in the rows rest on these five.
    WindowFixture fixture({QStringLiteral("a/"), QStringLiteral("b/"), QStringLiteral("notes.txt"),
                           QStringLiteral("song.mp3"), QStringLiteral("z.txt")});
    fixture.pane.settings->setBool(QStringLiteral("foldersFirst"), true);
    // The large files are the song and z.txt; the screenshot is the notes.
    fixture.searchFiles = [&fixture](const QString &query, const QString &, int) {
        // The two searches are told apart by the size attribute in the query; whatever lacks it is
        // answered as the screenshot search.
        const bool large = query.contains(QLatin1String("kMDItemFSSize"));
        const QStringList hits = large ? QStringList{fixture.at(QStringLiteral("song.mp3")), fixture.at(QStringLiteral("z.txt"))}
                                       : QStringList{fixture.at(QStringLiteral("notes.txt"))};
        // The answer comes from another thread, after the call has returned, which is what lets
        // one search overtake another. The hits are captured by value because the local list is
        // gone by then.
        return QtConcurrent::run([hits] { return hits; });
    };
    QVERIFY(fixture.open());
    BrowserState &state = fixture.state();
    // Puts the pane into the state that the `start` line in entries_data describes. It has to
    // happen before the signal, or a row that expects no change would fail.
    state.setShowSidePanel(true);
    state.setSidePanel(SidePanel::info);

    Q_EMIT VeltoApp::shared().veltoDebug(entries);
    // Smart folders, the storage wait and the transfers' panel arrive later.
    QTRY_COMPARE_WITH_TIMEOUT(outcome(state, fixture.chat(), m_opened), expected, 15000);
    // A row that settled at once stays so once the work still on its way has arrived.
    waitForPendingWork();
    // Catches late changes: a row expecting no effect matches on the first look, before any search
    // or transfer could have arrived.
    QCOMPARE(outcome(state, fixture.chat(), m_opened), expected);
    // Whatever the entries were, the tab now describes itself to the snapshot.
    const QString place = state.location().isResults() ? state.location().title()
                                                       : fixture.root.path().section(QLatin1Char('/'), -1);
    // Holds for rows that change nothing as well, and cleanup emptied the text beforehand, so it
    // was written by this row.
    QVERIFY(VeltoApp::shared().snapshotStateText().endsWith(QStringLiteral(" location=") + place));
}

void TestQAScenario::mailShowsTheAccountNamedByTheText_data()
{
    QTest::addColumn<QStringList>("names"); // the store's accounts, in order
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("shown");        // the index of the account shown; -1: the all-zero id

    const QStringList three{"Personal", "Work Gmail", "Club"};
    QTest::newRow("the name holding the text") << three << "gmail" << 1;
    QTest::newRow("case ignored") << three << "WORK" << 1;
    // With two matches the order in the store decides, not the better fit.
    QTest::newRow("the first of several that hold it") << QStringList{"Work", "Work too"} << "work" << 0;
    QTest::newRow("no name holds it: the first account") << three << "yahoo" << 0;
    QTest::newRow("no accounts: the all-zero id") << QStringList{} << "work" << -1;
}

void TestQAScenario::mailShowsTheAccountNamedByTheText()
{
    QFETCH(QStringList, names);
    QFETCH(QString, text);
    QFETCH(int, shown);

    QList<MailAccount> accounts;
    // Random ids keep the accounts apart, and the list keeps the order of the names, so the index
    // in a row points at the right one.
    for (const QString &name : names)
        accounts.append({QUuid::createUuid(), name, QStringLiteral("https://mail.example/") + name, std::nullopt});
    // Installed on top of what init set, and before the signal is sent. The hook keeps its own
    // copy of the accounts.
    ScenarioHooks::install([accounts](ScenarioHooks &hooks) { hooks.mailAccounts = [accounts] { return accounts; }; });
    WindowFixture fixture({QStringLiteral("one.txt")});
    QVERIFY(fixture.open());

    Q_EMIT VeltoApp::shared().veltoDebug({{QStringLiteral("mail"), text}});
    // For -1 the state must hold an id that is null, which differs from holding none. There is no
    // wait, so the account must be set by the time the signal returns.
    QCOMPARE(fixture.state().mailAccount(), std::optional<QUuid>(shown < 0 ? QUuid() : accounts.at(shown).id));
}

void TestQAScenario::lastTabToStageGivesTheStateText()
{
    WindowFixture first({QStringLiteral("one.txt")});
    // One file more than the first window, so the item count in the text tells which tab wrote it.
    WindowFixture second({QStringLiteral("one.txt"), QStringLiteral("two.txt")});
    QVERIFY(first.open());
    QVERIFY(second.open());

    Q_EMIT VeltoApp::shared().veltoDebug({{QStringLiteral("select"), 1}});
    // Both tabs staged the entry on their own panes.
    QCOMPARE(first.state().selection().size(), 1);
    QCOMPARE(second.state().selection().size(), 1);
    // The second window has two items, so its tab was the last to stage and its text replaced that
    // of the first.
    QVERIFY(VeltoApp::shared().snapshotStateText().contains(QStringLiteral("items=2")));

    // Once that tab is gone the text is empty; the other tab does not take its place.
    delete second.window.data();
    // The first window is still open here, so an empty text shows that nothing falls back to it.
    QCOMPARE(VeltoApp::shared().snapshotStateText(), QString());
}

// The scenario does not build every hidden tab of every window at once (a restored session
// froze on it): a tab not built yet stages it when it is first shown.
void TestQAScenario::aTabNotBuiltStagesTheScenarioOnceShown()
{
    WindowFixture fixture({QStringLiteral("one.txt")});
    QVERIFY(fixture.open());
    QDir(fixture.root.path()).mkdir(QStringLiteral("sub"));
    // The false keeps the new tab in the background, so it is not built yet.
    BrowserTab *hidden = fixture.window->openTab(BrowserWindowRequest::forFolder(fixture.root.filePath(QStringLiteral("sub"))), false);
    QVERIFY(!hidden->isBuilt());

    Q_EMIT VeltoApp::shared().veltoDebug({{QStringLiteral("view"), QStringLiteral("grid")}});
    QCOMPARE(fixture.state().viewMode(), ViewMode::grid);
    // The signal reached the visible tab only; the hidden one was not built just to stage the
    // entry.
    QVERIFY(!hidden->isBuilt());
    // The tab that open() made has index 0, the hidden one 1.
    fixture.window->setCurrentIndex(1);
    QVERIFY(hidden->isBuilt());
    QCOMPARE(hidden->state().viewMode(), ViewMode::grid);
    // Staging late still counts as staging last: the snapshot text now describes this tab.
    QVERIFY(VeltoApp::shared().snapshotStateText().endsWith(QStringLiteral(" location=sub")));
}

void TestQAScenario::transfersTwiceAskAboutTheFirstCopies()
{
    WindowFixture fixture({QStringLiteral("one.txt")});
    QVERIFY(fixture.open());
    QStringList asked;
    TransferManager::Hooks hooks;
    // Records the folder asked about and the names already taken there, such as "Backup:Project
    // Photos", then answers differently for each folder so that both outcomes show in the queue.
    hooks.askConflict = [&asked](const QStringList &taken, const QString &folder) -> std::optional<TransferJob::Conflict> {
        asked.append(folder.section(QLatin1Char('/'), -1) + QLatin1Char(':') + names(QSet<QString>(taken.begin(), taken.end())));
        // Cancel drops the archive's job; the backup keeps both.
        if (folder.endsWith(QLatin1String("Archive")))
            return std::nullopt;
        return TransferJob::Conflict::keepBoth;
    };
    TransferManager &transfers = TransferManager::shared();
    transfers.setHooks(hooks);

    Q_EMIT VeltoApp::shared().veltoDebug({{QStringLiteral("transfers"), true}});
    QTRY_COMPARE(queued(), QStringLiteral("Archive(paused),Backup"));
    // One folder serves as the source and holds both destinations.
    QCOMPARE(demoFolders().size(), 1);
    const QDir base(QDir::temp().filePath(demoFolders().first()));
    // Twelve photos of 2,000,000 bytes, named in order.
    QCOMPARE(QDir(base.filePath(QStringLiteral("Project Photos"))).entryList(QDir::Files).size(), 12);
    QCOMPARE(QFileInfo(base.filePath(QStringLiteral("Project Photos/IMG_4012.heic"))).size(), qint64(2'000'000));
    // The backup runs to the end; the archive waits paused.
    const auto backup = transfers.jobs().last();
    QTRY_VERIFY_WITH_TIMEOUT(backup->isFinished(), 20000);
    QCOMPARE(QDir(base.filePath(QStringLiteral("Backup/Project Photos"))).entryList(QDir::Files).size(), 12);
    QVERIFY(transfers.jobs().first()->isPaused());
    QTRY_VERIFY(fixture.state().showTransfers());
    // The archive has to be let through as well, or the second run would find no earlier copy in
    // it to ask about.
    transfers.jobs().first()->togglePause();
    QTRY_VERIFY_WITH_TIMEOUT(transfers.pendingJobs().isEmpty(), 20000);
    // The first run met empty destinations, so there was nothing to ask.
    QVERIFY(asked.isEmpty());

    // The second run writes into the same folder, meets the first copies and asks; the
    // newest job is now the second backup, which it pauses.
    Q_EMIT VeltoApp::shared().veltoDebug({{QStringLiteral("transfers"), true}});
    // The backup is asked about before the archive, in the order they are queued.
    QTRY_COMPARE(asked, QStringList({QStringLiteral("Backup:Project Photos"), QStringLiteral("Archive:Project Photos")}));
    // The cancelled archive never joins the queue. What remains is the second backup, then the
    // archive and the backup of the first run, both finished.
    QCOMPARE(queued(), QStringLiteral("Backup(paused),Archive,Backup"));
    // The second run made no new folder, which is how it came upon the first copies.
    QCOMPARE(demoFolders().size(), 1);
}

// The tests open real windows, so they need a full application object.
QTEST_MAIN(TestQAScenario)
#include "tst_qascenario.moc"
