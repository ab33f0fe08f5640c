/*
 * Checks what a pane takes from the settings at startup, when its setters send signals and store
 * preferences, how locations compare, and what the agents' hooks can do. The panes here are built
 * directly and their listings are never answered, since the checks need no items. Stored values
 * have to be put into the fixture's settings before the pane is constructed, because it is the
 * constructor that reads them.
 */
#include "BrowserTestSupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

class TestBrowserState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultsWithEmptySettings();
    void badStoredValues_data();
    void badStoredValues();
    void storedSortDirection_data();
    void storedSortDirection();
    void locationEquality_data();
    void locationEquality();
    void viewModeRawValues();
    void equalWriteNotifiesNobodyButStillWritesDefault();
    void remoteNotifiesOnEveryWrite();
    void hasSelectionFollowsSelection();
    void agentsGetHooksThatNavigate();
    void playsAudioInternallyFollowsTheSetting();
};

void TestBrowserState::defaultsWithEmptySettings()
{
    PaneFixture fixture;
    // The path is given untidy on purpose: the "." and the trailing slash must be gone from
    // folderPath().
    BrowserState state(QStringLiteral("/data/./docs/"), fixture.services());
    QVERIFY(state.location().isFolder());
    QCOMPARE(state.location().folderPath(), QStringLiteral("/data/docs"));
    QCOMPARE(state.viewMode(), ViewMode::list);
    QCOMPARE(state.sortOrder(), SortOrder{SortKeys::comparator(SortKey::name, true)});
    QCOMPARE(state.groupBy(), GroupKey::none);
    QVERIFY(state.foldersFirst());
    QVERIFY(!state.showHidden());
    QVERIFY(!state.showItemInfo());
    QVERIFY(!state.dualPane());
    QVERIFY(state.showSidePanel());
    QCOMPARE(state.sidePanel(), SidePanel::info);
    QCOMPARE(state.agent().mode(), AgentMode::chat);
    QCOMPARE(state.quick().mode(), AgentMode::quick);
    // A pane starts loading at once, and reading the settings wrote none of them.
    QVERIFY(state.loading());
    QVERIFY(fixture.settings->storedKeys().isEmpty());
}

// Stored names match exactly, so a different letter case or a trailing space makes a value as
// unknown as a made-up word.
void TestBrowserState::badStoredValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");

    QTest::newRow("viewMode of another letter case") << "viewMode" << "Grid";
    QTest::newRow("viewMode with a space") << "viewMode" << "grid ";
    QTest::newRow("viewMode unknown") << "viewMode" << "gallery";
    QTest::newRow("groupBy unknown") << "groupBy" << "colour";
    QTest::newRow("sortKey unknown") << "sortKey" << "Name";
    // The two Boolean rows have different defaults, true here and false for showHidden, so an
    // unreadable word must lead to the default of its own key and not simply to false.
    QTest::newRow("foldersFirst as a word") << "foldersFirst" << "sometimes";
    QTest::newRow("showHidden as a word") << "showHidden" << "maybe";
}

void TestBrowserState::badStoredValues()
{
    QFETCH(QString, key);
    QFETCH(QString, stored);
    PaneFixture fixture;
    fixture.settings->setString(key, stored);
    BrowserState state(QStringLiteral("/data"), fixture.services());
    // All five preferences are checked for every row, so one bad value must not disturb the others
    // either.
    QCOMPARE(state.viewMode(), ViewMode::list);
    QCOMPARE(state.groupBy(), GroupKey::none);
    QCOMPARE(state.currentSortKey(), SortKey::name);
    QVERIFY(state.foldersFirst());
    QVERIFY(!state.showHidden());
    // The stored text stays as it was until the preference is written next.
    QCOMPARE(fixture.settings->stringValue(key), stored);
}

// Without a stored direction the sort key decides: size and modified start descending, kind
// ascending. A stored true or false overrides that.
void TestBrowserState::storedSortDirection_data()
{
    QTest::addColumn<QString>("sortKey");
    QTest::addColumn<QString>("sortAscending"); // empty: absent
    QTest::addColumn<bool>("ascending");

    QTest::newRow("size without direction starts descending") << "size" << "" << false;
    QTest::newRow("modified without direction starts descending") << "modified" << "" << false;
    QTest::newRow("kind without direction starts ascending") << "kind" << "" << true;
    QTest::newRow("size with a stored true") << "size" << "true" << true;
    QTest::newRow("name with a stored false") << "name" << "false" << false;
    // "upwards" is treated like a missing value, so size falls back to descending, its own
    // starting direction.
    QTest::newRow("size with a direction that is no Boolean") << "size" << "upwards" << false;
}

void TestBrowserState::storedSortDirection()
{
    QFETCH(QString, sortKey);
    QFETCH(QString, sortAscending);
    QFETCH(bool, ascending);
    PaneFixture fixture;
    fixture.settings->setString(QStringLiteral("sortKey"), sortKey);
    // An empty column leaves the key unset, which is a different case from storing an empty text.
    if (!sortAscending.isEmpty())
        fixture.settings->setString(QStringLiteral("sortAscending"), sortAscending);
    // Needs only the settings, so no pane is built.
    const SortOrder order = BrowserState::initialSortOrder(*fixture.settings);
    QCOMPARE(order.size(), 1);
    // Turns the comparator back into its key and then into text, which must give the stored word
    // again.
    QCOMPARE(SortKeys::rawValue(*SortKeys::keyFor(order.first())), sortKey);
    QCOMPARE(order.first().ascending, ascending);
}

void TestBrowserState::locationEquality_data()
{
    QTest::addColumn<Location>("a");
    QTest::addColumn<Location>("b");
    QTest::addColumn<bool>("equal");

    // The same two paths in opposite order, to show that the order of results is part of their
    // identity.
    const QStringList xy = {QStringLiteral("/x"), QStringLiteral("/y")};
    const QStringList yx = {QStringLiteral("/y"), QStringLiteral("/x")};
    QTest::newRow("same folder spelled with a trailing slash")
        << Location::folder(QStringLiteral("/a/b/")) << Location::folder(QStringLiteral("/a/b")) << true;
    QTest::newRow("same folder through ..")
        << Location::folder(QStringLiteral("/a/c/../b")) << Location::folder(QStringLiteral("/a/b")) << true;
    QTest::newRow("results in another order")
        << Location::results(QStringLiteral("A"), xy) << Location::results(QStringLiteral("A"), yx) << false;
    QTest::newRow("results with the same title and order")
        << Location::results(QStringLiteral("A"), xy) << Location::results(QStringLiteral("A"), xy) << true;
    QTest::newRow("results with another title")
        << Location::results(QStringLiteral("A"), xy) << Location::results(QStringLiteral("B"), xy) << false;
    // A folder and a result list differ in kind, so they are unequal even when the list holds just
    // that folder.
    QTest::newRow("folder against a result list of that folder")
        << Location::folder(QStringLiteral("/x")) << Location::results(QStringLiteral("x"), {QStringLiteral("/x")})
        << false;
}

void TestBrowserState::locationEquality()
{
    QFETCH(Location, a);
    QFETCH(Location, b);
    QFETCH(bool, equal);
    QCOMPARE(a == b, equal);
    // Compared the other way round as well, so equality has to be symmetric.
    QCOMPARE(b == a, equal);
}

void TestBrowserState::viewModeRawValues()
{
    // Goes through allCases, so a mode added there is covered without a change here: its text must
    // lead back to the same mode.
    for (ViewMode mode : ViewModes::allCases)
        QCOMPARE(ViewModes::fromRaw(ViewModes::rawValue(mode)), mode);
    QVERIFY(!ViewModes::fromRaw(QStringLiteral("List")));
    QVERIFY(ViewModes::isHierarchical(ViewMode::tree) && ViewModes::isHierarchical(ViewMode::columns));
    QVERIFY(!ViewModes::isHierarchical(ViewMode::list) && !ViewModes::isHierarchical(ViewMode::grid));
    QCOMPARE(SidePanels::fromRaw(QStringLiteral("assistant")), SidePanel::assistant);
    QVERIFY(!SidePanels::fromRaw(QStringLiteral("Info")));
}

// Separates two effects of a setter. Writing the value the pane already holds sends no signal, yet
// it stores the preference, so a default becomes an explicit entry in the settings.
void TestBrowserState::equalWriteNotifiesNobodyButStillWritesDefault()
{
    PaneFixture fixture;
    BrowserState state(QStringLiteral("/data"), fixture.services());
    QSignalSpy dual(&state, &BrowserState::dualPaneChanged);
    QSignalSpy info(&state, &BrowserState::showItemInfoChanged);
    state.setDualPane(false);
    state.setShowItemInfo(false);
    checkPaneInvariants(state);
    QCOMPARE(dual.count(), 0);
    QCOMPARE(info.count(), 0);
    QVERIFY(fixture.settings->contains(QStringLiteral("dualPane")));
    // The fallback passed is the opposite of the expected value, so false can only come from the
    // store. The check for a stored true further down passes false for the same reason.
    QCOMPARE(fixture.settings->boolValue(QStringLiteral("dualPane"), true), false);
    QVERIFY(fixture.settings->contains(QStringLiteral("showItemInfo")));

    state.setDualPane(true);
    checkPaneInvariants(state);
    QCOMPARE(dual.count(), 1);
    QCOMPARE(fixture.settings->boolValue(QStringLiteral("dualPane"), false), true);
}

// Unlike the dual pane setting, the remote is not compared with its old value: setting it, setting
// the same pointer again and clearing it give three signals.
void TestBrowserState::remoteNotifiesOnEveryWrite()
{
    PaneFixture fixture;
    BrowserState state(QStringLiteral("/data"), fixture.services());
    QSignalSpy spy(&state, &BrowserState::remoteChanged);
    auto remote = std::make_shared<RemoteModel>();
    state.setRemote(remote);
    state.setRemote(remote);
    state.setRemote(nullptr);
    checkPaneInvariants(state);
    QCOMPARE(spy.count(), 3);
}

void TestBrowserState::hasSelectionFollowsSelection()
{
    PaneFixture fixture;
    BrowserState state(QStringLiteral("/data"), fixture.services());
    QSignalSpy selection(&state, &BrowserState::selectionChanged);
    QSignalSpy has(&state, &BrowserState::hasSelectionChanged);
    state.setSelection({QStringLiteral("/data/a")});
    checkPaneInvariants(state);
    QVERIFY(state.hasSelection());
    // Writing an equal set must stay silent, so both counts are still 1 afterwards. Clearing the
    // selection then flips hasSelection() back, which makes its second signal.
    state.setSelection({QStringLiteral("/data/a")});
    checkPaneInvariants(state);
    QCOMPARE(selection.count(), 1);
    QCOMPARE(has.count(), 1);
    state.setSelection({});
    checkPaneInvariants(state);
    QVERIFY(!state.hasSelection());
    QCOMPARE(has.count(), 2);
}

namespace {

// Stands in for a real agent and copies the hooks it is given into a list that belongs to the
// test. The copies therefore outlast both agent and pane, which lets the test call them after the
// pane is gone.
class RecordingAgent final : public PaneAgent
{
public:
    explicit RecordingAgent(AgentMode mode, QList<AgentHooks> *hooks) : m_mode(mode), m_hooks(hooks) {}
    AgentMode mode() const override { return m_mode; }
    void setHooks(const AgentHooks &hooks) override { m_hooks->append(hooks); }

private:
    AgentMode m_mode;
    // Not owned. The list must be alive whenever setHooks() runs, so the test declares it before
    // the pane.
    QList<AgentHooks> *m_hooks;
};

} // namespace

void TestBrowserState::agentsGetHooksThatNavigate()
{
    PaneFixture fixture;
    QList<AgentHooks> hooks;
    BrowserServices services = fixture.services();
    // Has to be replaced before the pane is constructed: the pane makes its agents in the
    // constructor, which is why two sets of hooks are there right afterwards.
    services.makeAgent = [&hooks](AgentMode mode) { return std::make_unique<RecordingAgent>(mode, &hooks); };
    auto state = std::make_unique<BrowserState>(QStringLiteral("/data"), services);
    QCOMPARE(hooks.size(), 2);
    // Both agents learn where the person is from the pane.
    state->setSelection({QStringLiteral("/data/a.txt")});
    for (const AgentHooks &each : hooks) {
        QCOMPARE(each.context().folder, QStringLiteral("/data"));
        QCOMPARE(each.context().selected, QStringList{QStringLiteral("/data/a.txt")});
    }
    // The first agent's hook opens a folder and the second's a result list, so hooks of either
    // agent steer the same pane, and the location changes within the call.
    hooks[0].navigate(QStringLiteral("/elsewhere"));
    QCOMPARE(state->location(), Location::folder(QStringLiteral("/elsewhere")));
    hooks[1].showResults(QStringLiteral("Found"), {QStringLiteral("/a")});
    QVERIFY(state->location().isResults());
    // The hooks hold the pane weakly: once it is gone they do nothing.
    state.reset();
    hooks[0].navigate(QStringLiteral("/gone"));
    // With no pane left to ask, the context names the home folder instead of the last one shown.
    QCOMPARE(hooks[0].context().folder, QDir::homePath());
}

// An absent setting counts as true; only the stored false turns it off. The function reads the
// settings on each call, so the change shows without building a pane.
void TestBrowserState::playsAudioInternallyFollowsTheSetting()
{
    PaneFixture fixture;
    QVERIFY(playsAudioInternally(*fixture.settings));
    fixture.settings->setBool(QStringLiteral("playAudioInVelto"), false);
    QVERIFY(!playsAudioInternally(*fixture.settings));
}

// Defines a main function of its own, so these tests must be built as a separate program from the
// selection tests.
QTEST_GUILESS_MAIN(TestBrowserState)
#include "tst_browserstate.moc"
