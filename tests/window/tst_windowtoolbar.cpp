// The toolbar, its search field with the live answer and the answer card, and the AI
// actions menu, on a window over a private folder.
#include "WindowTestSupport.h"

#include <QTimer>

#include "ai/ActionPrompts.h"
#include "assistant/SidePanelView.h"
#include "search/AnswerBar.h"
#include "shell/Features.h"
#include "window/AIActionsMenu.h"
#include "window/WindowToolbar.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {

// The names with a trailing slash are the ones the tests enter as folders; they are addressed
// without the slash, as in at("docs").
const QStringList entries{"a.txt", "b.txt", "notes.md", "docs/", "other/"};

} // namespace

class TestWindowToolbar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void backAndForwardFollowHistory();
    void newFolderOnlyForAFolder();
    void dualPaneAndSidePanelSwitches();
    void itemsActOnTheMainPane();
    void typingFiltersTheMainPane();
    void liveAnswerOnceTypingStops();
    void returnOnAQuestionShowsTheAnswerCard();
    void answerCardCopiesWithoutBoldMarks();
    void aiMenuEnabledStates_data();
    void aiMenuEnabledStates();
    void aiMenuRequests();
};

void TestWindowToolbar::backAndForwardFollowHistory()
{
    WindowFixture fixture(entries);
    QVERIFY(fixture.open());
    WindowToolbar &bar = *fixture.tab().toolbar();
    QVERIFY(!bar.backButton()->isEnabled());
    QVERIFY(!bar.forwardButton()->isEnabled());
    // One step away from the start gives the history a single entry to go back to. Going back uses
    // it up, so afterwards only Forward is enabled.
    fixture.state().goTo(fixture.at("docs"));
    QVERIFY(bar.backButton()->isEnabled());
    bar.backButton()->click();
    QCOMPARE(fixture.state().location().folderPath(), fixture.root.path());
    QVERIFY(bar.forwardButton()->isEnabled());
    QVERIFY(!bar.backButton()->isEnabled());
}

void TestWindowToolbar::newFolderOnlyForAFolder()
{
    WindowFixture fixture(entries);
    QVERIFY(fixture.open());
    WindowToolbar &bar = *fixture.tab().toolbar();
    QVERIFY(bar.newFolderButton()->isEnabled());
    // A result list has no folder of its own to create anything in. It is a step in the history
    // too, which is why goBack() returns to the folder and enables the button again.
    fixture.state().showResults(QStringLiteral("Found"), {fixture.at("a.txt")});
    QVERIFY(!bar.newFolderButton()->isEnabled());
    fixture.state().goBack();
    QVERIFY(bar.newFolderButton()->isEnabled());
    // An ssh folder shown in place of the folder has a New Folder of its own.
    fixture.state().setRemote(std::make_shared<RemoteModel>());
    QVERIFY(!bar.newFolderButton()->isEnabled());
    fixture.state().setRemote(nullptr);
    QVERIFY(bar.newFolderButton()->isEnabled());
    bar.newFolderButton()->click();
    // The folder is made on disk after the click has returned, so the check polls for it.
    QTRY_VERIFY(QFileInfo(fixture.at("untitled folder")).isDir());
}

void TestWindowToolbar::dualPaneAndSidePanelSwitches()
{
    WindowFixture fixture(entries);
    QVERIFY(fixture.open());
    WindowToolbar &bar = *fixture.tab().toolbar();
    BrowserState &state = fixture.state();
    QVERIFY(!bar.dualPaneButton()->isChecked());
    bar.dualPaneButton()->click();
    QVERIFY(state.dualPane());
    QVERIFY(bar.dualPaneButton()->isChecked());
    // The fallback passed in is the opposite of the value expected, here and after the second
    // click. A key that was never written would therefore fail the check instead of passing by
    // default.
    QVERIFY(fixture.pane.settings->boolValue(QStringLiteral("dualPane"), false));
    bar.dualPaneButton()->click();
    QVERIFY(!fixture.pane.settings->boolValue(QStringLiteral("dualPane"), true));

    // The starting value is read, not assumed, so the test holds whether the panel is shown or
    // hidden at first. The second click has to bring that value back.
    const bool shown = state.showSidePanel();
    bar.sidePanelButton()->click();
    QCOMPARE(state.showSidePanel(), !shown);
    QCOMPARE(bar.sidePanelButton()->isChecked(), !shown);
    QCOMPARE(fixture.tab().sidePanel()->isVisible(), !shown);
    bar.sidePanelButton()->click();
    QCOMPARE(state.showSidePanel(), shown);
    // Unlike the dual pane switch, these clicks leave no key of this name in the settings.
    QVERIFY(!fixture.pane.settings->contains(QStringLiteral("showSidePanel")));
}

void TestWindowToolbar::itemsActOnTheMainPane()
{
    WindowFixture fixture(entries);
    QVERIFY(fixture.open());
    BrowserState *other = fixture.addSecondPane(fixture.at("other"));
    QVERIFY(other);
    // The second pane is made the active one on purpose. With the main pane active, a toolbar that
    // followed the active pane would pass as well.
    fixture.tab().panes().setActiveOther(true);
    WindowToolbar &bar = *fixture.tab().toolbar();
    BrowserState &main = fixture.state();

    bar.viewButton(int(ViewMode::tree))->click();
    QCOMPARE(main.viewMode(), ViewMode::tree);
    QCOMPARE(other->viewMode(), ViewMode::list);
    // The opposite direction: a view mode set on the state, not by a click, has to move the
    // checked button.
    main.setViewMode(ViewMode::grid);
    QVERIFY(bar.viewButton(int(ViewMode::grid))->isChecked());

    main.goTo(fixture.at("docs"));
    bar.backButton()->click();
    QCOMPARE(main.location().folderPath(), fixture.root.path());
    QCOMPARE(other->location().folderPath(), fixture.at("other"));
    // Using the toolbar acts on the main pane without making it the active one.
    QVERIFY(fixture.tab().panes().activeOther());
}

void TestWindowToolbar::typingFiltersTheMainPane()
{
    WindowFixture fixture(entries);
    QVERIFY(fixture.open());
    BrowserState *other = fixture.addSecondPane(fixture.at("other"));
    QVERIFY(other);
    fixture.tab().panes().setActiveOther(true);
    QLineEdit *field = fixture.tab().toolbar()->searchField();
    QCOMPARE(field->placeholderText(), QStringLiteral("Filter, search or ask anything"));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("txt"));
    // The filter text follows each key at once, but the filtered items may come later, so only the
    // list is waited for.
    QCOMPARE(fixture.state().filter(), QStringLiteral("txt"));
    QTRY_COMPARE(itemNames(fixture.state().items()), (QStringList{"a.txt", "b.txt"}));
    QVERIFY(other->filter().isEmpty());
    // The other way round: the pane's filter shows in the field.
    fixture.state().setFilter(QStringLiteral("notes"));
    QCOMPARE(field->text(), QStringLiteral("notes"));
}

void TestWindowToolbar::liveAnswerOnceTypingStops()
{
    WindowFixture fixture(entries);
    QStringList asked;
    // Records every text it is asked about, which lets the test count the questions as well as see
    // the answer.
    fixture.offs->spaceAnswer = [&asked](const QString &text) -> std::optional<LocalSpaceAnswer> {
        asked.append(text);
        return LocalSpaceAnswer{QStringLiteral("**40 GB** free"), {}};
    };
    QVERIFY(fixture.open());
    QLineEdit *field = fixture.tab().toolbar()->searchField();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("free space"));
    QVERIFY(asked.isEmpty()); // nothing before the pause
    // Ten keys were typed, yet the one question holds the whole text. Asking per key would have
    // recorded "f", "fr" and so on.
    QTRY_COMPARE(asked, QStringList{QStringLiteral("free space")});
    QVERIFY(fixture.state().answerIsLive());
    // Nothing more is due: the pause's timer has run out and nothing started it again.
    waitForPendingWork();
    // A running timer with the pause's interval would mean another question is still to come.
    // Looking for one avoids having to sit through a further pause to show that the count stays at
    // one.
    const QList<QTimer *> timers = fixture.tab().toolbar()->findChildren<QTimer *>();
    QVERIFY(std::none_of(timers.begin(), timers.end(), [](const QTimer *timer) {
        return timer->isActive() && timer->interval() == WindowToolbar::liveAnswerDelayMs;
    }));
    QCOMPARE(asked.size(), 1);
}

void TestWindowToolbar::returnOnAQuestionShowsTheAnswerCard()
{
    WindowFixture fixture(entries);
    QVERIFY(fixture.open());
    AnswerBar *card = fixture.tab().paneColumn()->answerBar();
    QVERIFY(card);
    QVERIFY(!card->isVisible());
    QLineEdit *field = fixture.tab().toolbar()->searchField();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("how many files are here?"));
    QTest::keyClick(field, Qt::Key_Return);

    QVERIFY(card->isVisible());
    // The card shows the question with a capital first letter, while the recent queries checked
    // below keep it as it was typed.
    QCOMPARE(card->questionText(), QStringLiteral("How many files are here?"));
    QCOMPARE(card->answerText(), BrowserState::noEndpointHint()); // no AI endpoint, no count
    QVERIFY(field->text().isEmpty());
    QCOMPARE(fixture.recentQueries, QStringList{QStringLiteral("how many files are here?")});
    // It sits over the bottom of the pane's content.
    const QWidget *content = fixture.tab().paneColumn()->contentArea();
    QCOMPARE(card->parentWidget(), content);
    // QRect's bottom() is the last row inside the rectangle, one less than top plus height. With a
    // 10 pixel margin and content 400 high, the card ends at row 389.
    QCOMPARE(card->geometry().bottom(), content->height() - 10 - 1);

    fixture.state().clearAnswer();
    QVERIFY(!card->isVisible());
}

void TestWindowToolbar::answerCardCopiesWithoutBoldMarks()
{
    WindowFixture fixture(entries);
    fixture.offs->spaceAnswer = [](const QString &) -> std::optional<LocalSpaceAnswer> {
        return LocalSpaceAnswer{QStringLiteral("**Home**: *40 GB* free"), {}};
    };
    QVERIFY(fixture.open());
    // Asking through the state skips the field and its typing pause, so the card is expected to be
    // visible as soon as the call returns.
    fixture.state().ask(QStringLiteral("free space"));
    AnswerBar *card = fixture.tab().paneColumn()->answerBar();
    QVERIFY(card->isVisible());
    // Only the double asterisks are dropped: "**Home**" becomes "Home", while the single ones
    // around "40 GB" are copied as they are.
    QCOMPARE(card->copyText(), QStringLiteral("Home: *40 GB* free"));
    QCOMPARE(card->attributionText(), QStringLiteral("Answered on this computer, no AI used"));
}

void TestWindowToolbar::aiMenuEnabledStates_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("selection");
    QTest::addColumn<bool>("remote");
    QTest::newRow("folder, selection") << true << true << false;
    QTest::newRow("folder, nothing selected") << true << false << false;
    QTest::newRow("result list, selection") << false << true << false;
    QTest::newRow("result list, nothing selected") << false << false << false;
    // Both flags are true here although the expected result is the same as with neither: the
    // folder and selection still exist, but the remote covers them.
    QTest::newRow("folder and selection behind an ssh folder") << true << true << true;
}

void TestWindowToolbar::aiMenuEnabledStates()
{
    QFETCH(bool, folder);
    QFETCH(bool, selection);
    QFETCH(bool, remote);
    WindowFixture fixture(entries);
    QVERIFY(fixture.open());
    BrowserState &state = fixture.state();
    if (!folder)
        state.showResults(QStringLiteral("Found"), {fixture.at("a.txt")});
    // The selection is made once loading has ended, when the items it refers to are listed.
    QTRY_VERIFY(!state.loading());
    state.setSelection(selection ? QSet<QString>{fixture.at("a.txt")} : QSet<QString>());
    if (remote) {
        state.setRemote(std::make_shared<RemoteModel>());
        // From here on the two flags serve as the expected enabled states in the table below. The
        // state itself keeps its folder and selection; only the expectation changes.
        folder = selection = false;
    }
    AIActionsMenu &menu = *fixture.tab().toolbar()->aiMenu();
    QCOMPARE(menu.toolTip(), QStringLiteral("AI actions"));
    // Entries tied to the folder or to the selection follow that flag, while Ask Velto is expected
    // to be enabled in every data row.
    const struct
    {
        const char *title;
        bool enabled;
    } rows[] = {
        // The palette and the duplicate finder are not installed in this test's program.
        {"Command Palette\u2026 (Ctrl+K)", false}, {"Ask Velto\u2026 (Ctrl+Shift+K)", true},
        {"Organize This Folder", folder},           {"Rename Selection with AI", selection},
        {"Suggest Tags", selection},                {"Explain Selection", selection},
        {"Clean Up This Folder", folder},           {"Find Duplicates\u2026", false},
    };
    for (const auto &row : rows) {
        // Actions are found by their full title, including the ellipsis and the shortcut text, so
        // a changed title has to be changed here too. The null check comes first and names the
        // title that was not found.
        QAction *action = menu.action(QString::fromUtf8(row.title));
        QVERIFY2(action, row.title);
        QVERIFY2(action->isEnabled() == row.enabled, row.title);
    }
}

void TestWindowToolbar::aiMenuRequests()
{
    WindowFixture fixture(entries);
    QVERIFY(fixture.open());
    BrowserState &state = fixture.state();
    // Hidden first, so that finding it shown after the request proves that the request opened it.
    state.setShowSidePanel(false);
    // The selection is a set and has no order of its own. The explain request below is expected to
    // list a.txt before b.txt, although b.txt is named first here.
    state.setSelection({fixture.at("b.txt"), fixture.at("a.txt")});
    AIActionsMenu &menu = *fixture.tab().toolbar()->aiMenu();

    menu.action(QStringLiteral("Organize This Folder"))->trigger();
    QVERIFY(state.showSidePanel());
    QCOMPARE(state.sidePanel(), SidePanel::assistant);
    menu.action(QStringLiteral("Rename Selection with AI"))->trigger();
    menu.action(QStringLiteral("Suggest Tags"))->trigger();
    menu.action(QStringLiteral("Clean Up This Folder"))->trigger();
    // Compared in one go, so the prompts must have been sent once each and in the order they were
    // triggered. Explain Selection comes after this check because the fake records it in a
    // separate list.
    QCOMPARE(fixture.chat().sent, (QStringList{ActionPrompts::organizeFolder(), ActionPrompts::renameSelection(),
                                               ActionPrompts::suggestTags(), ActionPrompts::cleanUpFolder()}));
    menu.action(QStringLiteral("Explain Selection"))->trigger();
    QCOMPARE(fixture.chat().explained, (QList<QStringList>{{fixture.at("a.txt"), fixture.at("b.txt")}}));
    // The requests belong to the chat agent; the quick one must have been sent nothing. The cast
    // relies on the fixture supplying fake agents for both.
    QVERIFY(static_cast<FakeAgent &>(state.quick()).sent.isEmpty());

    // The token is a counter, so the test compares it with its value just before. The earlier
    // requests may already have raised it.
    const int token = state.assistantFocusToken();
    menu.action(QStringLiteral("Ask Velto\u2026 (Ctrl+Shift+K)"))->trigger();
    QCOMPARE(state.assistantFocusToken(), token + 1);
    // With their features installed, the palette and the duplicate finder open.
    Features::install(CommandFeature::palette);
    Features::install(CommandFeature::duplicatesSheet);
    // Installed features are shared by the whole program. The guard removes them even when a
    // failed check returns early, as another test would otherwise find the two entries enabled
    // that aiMenuEnabledStates() expects disabled.
    const auto uninstall = qScopeGuard([] {
        Features::install(CommandFeature::palette, false);
        Features::install(CommandFeature::duplicatesSheet, false);
    });
    // Stands in for opening the menu, so that its entries can pick up the features just installed.
    // Triggering a disabled action does nothing, so the two requests below depend on this.
    Q_EMIT menu.menu()->aboutToShow();
    menu.action(QStringLiteral("Command Palette\u2026 (Ctrl+K)"))->trigger();
    QVERIFY(state.showPalette());
    menu.action(QStringLiteral("Find Duplicates\u2026"))->trigger();
    QVERIFY(state.showDuplicates());
}

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TestWindowToolbar)
#include "tst_windowtoolbar.moc"
