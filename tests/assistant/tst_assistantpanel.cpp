// The side panel's Assistant tab: its transcript grouping and painting, the submit rules,
// the quick prompts, the setup card, the tab switch and the links of an answer.
#include "ai/AISettings.h"
#include "assistant/AssistantLinks.h"
#include "assistant/AssistantPanel.h"
#include "assistant/MarkdownLayout.h"
#include "assistant/SidePanelView.h"
#include "assistant/TranscriptView.h"
#include "browser/BrowserTestSupport.h"
#include "shell/VeltoApp.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>

// Runs the Assistant tab's widgets against a scripted agent, so no model is ever asked. The tests
// that need a browser build a Fixture, whose agent factory hands out ScriptAgents. They then press
// keys and buttons on the widgets, or change the agent through its own methods, and read the
// outcome from the calls the agent recorded or from the widgets themselves. The rules for grouping
// entries and folding runs are checked as plain functions over table rows. A Fixture is declared
// ahead of the widgets built on it, so that it outlives them.
Q_DECLARE_METATYPE(QList<ChatEntry>)
Q_DECLARE_METATYPE(QList<ChatEntry::Kind>)

namespace {

using Kind = ChatEntry::Kind;
using State = ChatEntry::StepState;

// The state defaults to done, so a test that names no state gets finished steps, which is what
// lets a run of them fold.
ChatEntry entry(Kind kind, const QString &text = QStringLiteral("x"), State state = State::done)
{
    ChatEntry e = ChatEntry::make(kind, text);
    e.state = state;
    return e;
}

// An agent the test drives by hand, announcing each change as the real one does.
class ScriptAgent final : public PaneAgent
{
public:
    explicit ScriptAgent(AgentMode mode) : m_mode(mode) {}
    AgentMode mode() const override { return m_mode; }
    void setHooks(const AgentHooks &) override {}
    // Only records the text: it adds no entry and starts no run, so a test that needs those calls
    // append and setRunning itself.
    void send(const QString &text) override { sent.append(text); }
    // Keeps one list per call, so a test can tell one call with two paths from two calls with one.
    void explainSelection(const QStringList &paths) override { explained.append(paths); }
    // Drops the running flag within the same call, so a panel listening to runningChanged can
    // bring back its send button before stop returns.
    void stop() override { ++stops; setRunning(false); }
    void reset() override
    {
        // The list is emptied before the signal, because a listener that reads transcript() in
        // response must find the new state.
        entries.clear();
        Q_EMIT transcriptReset();
        setRunning(false);
    }
    bool isRunning() const override { return running; }
    QList<ChatEntry> transcript() const override { return entries; }
    void setTranscript(const QList<ChatEntry> &list) override
    {
        // Replaces everything and announces it as a reset, not as single appends; the running flag
        // is left as it was.
        entries = list;
        Q_EMIT transcriptReset();
    }

    void append(const ChatEntry &e)
    {
        entries.append(e);
        // The signal carries the index of the new entry, so the entry must already be in the list:
        // appending to 40 entries announces index 40.
        Q_EMIT entryAppended(int(entries.size()) - 1);
    }
    void setRunning(bool value)
    {
        running = value;
        // Emitted even when the value did not change, so listeners have to cope with a repeated
        // announcement.
        Q_EMIT runningChanged();
    }

    AgentMode m_mode;
    QList<ChatEntry> entries;
    QStringList sent;
    QList<QStringList> explained;
    bool running = false;
    int stops = 0;
};

// Member order matters here: aiFolder must exist before ai is built from its path, and state comes
// last so that it is destroyed first, while the folders and settings are still there.
struct Fixture
{
    PaneFixture pane;
    QTemporaryDir aiFolder;
    AISettings ai{aiFolder.path(), {}};
    std::unique_ptr<BrowserState> state;

    explicit Fixture(bool configured = true)
    {
        if (configured) {
            // The address only has to count as set up, since ScriptAgent never contacts it.
            ai.setBaseURL(QStringLiteral("http://127.0.0.1:9/v1"));
            ai.setModel(QStringLiteral("local-model"));
        }
        // Written before the browser state is made, so the folder already holds the file when it
        // is listed.
        writeFile(pane.dir.filePath(QStringLiteral("a.txt")), "x");
        BrowserServices services = pane.services(false);
        // Must be set before the state is built from these services, or the state would get them
        // without the scripted factory.
        services.makeAgent = [](AgentMode mode) { return std::make_unique<ScriptAgent>(mode); };
        state = std::make_unique<BrowserState>(pane.dir.path(), services);
    }
    // The cast holds because the factory above makes nothing but ScriptAgents.
    ScriptAgent &agent() { return static_cast<ScriptAgent &>(state->agent()); }
};

} // namespace

class TestAssistantPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void grouping_data();
    void grouping();
    void longRuns_data();
    void longRuns();
    void submitRules();
    void notConfiguredShowsTheSetupCard();
    void quickPromptsFollowSelection();
    void switchingTabsDiscardsTheRequest();
    void escapeLeavesTheField();
    void longConversationLaysOutWhatIsInView();
    void staysWhereThePersonScrolled();
    void foldedCardOpensOnClick();
    void onlyWebAndMailLinksAreActive();
};

void TestAssistantPanel::grouping_data()
{
    QTest::addColumn<QList<Kind>>("kinds");
    QTest::addColumn<QString>("expected"); // one letter an item: s single, or the steps count
    QTest::newRow("empty") << QList<Kind>{} << "";
    // Traced: the user entry gives s, two steps and the activity note form one run of 3, the
    // answer gives s, and the last step is a run of 1, hence "s3s1".
    QTest::newRow("runs and answers")
        << QList<Kind>{Kind::user, Kind::step, Kind::step, Kind::activity, Kind::assistant, Kind::step} << "s3s1";
    QTest::newRow("to-do splits a run") << QList<Kind>{Kind::step, Kind::todos, Kind::step} << "1s1";
    QTest::newRow("error splits a run") << QList<Kind>{Kind::step, Kind::error, Kind::activity} << "1s1";
    QTest::newRow("note after answer") << QList<Kind>{Kind::assistant, Kind::activity} << "s1";
}

void TestAssistantPanel::grouping()
{
    QFETCH(QList<Kind>, kinds);
    QFETCH(QString, expected);
    QList<ChatEntry> entries;
    for (Kind kind : kinds)
        entries.append(entry(kind));
    QString got;
    for (const TranscriptItem &item : transcriptItems(entries)) {
        got += item.kind == TranscriptItem::Kind::single ? QStringLiteral("s") : QString::number(item.count);
        // An item carries the id of its first entry, so a run keeps its identity while steps are
        // added at its end. The open state of a card depends on that.
        QCOMPARE(item.id, entries.at(item.first).id);
    }
    QCOMPARE(got, expected);
}

void TestAssistantPanel::longRuns_data()
{
    QTest::addColumn<QList<ChatEntry>>("steps");
    QTest::addColumn<bool>("folded");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("count");
    const ChatEntry done = entry(Kind::step, QStringLiteral("a"));
    const ChatEntry running = entry(Kind::step, QStringLiteral("r"), State::running);
    const ChatEntry failed = entry(Kind::step, QStringLiteral("f"), State::failed);
    // Marked running on purpose: a note's state must not hold a run open, as the "three and a
    // note" row shows.
    const ChatEntry note = entry(Kind::activity, QStringLiteral("Stopped."), State::running);
    QTest::newRow("one done") << QList<ChatEntry>{done} << false << false << "1 step";
    QTest::newRow("three done") << QList<ChatEntry>{done, done, done} << false << false << "3 steps";
    // Four entries are the least that fold, and a note counts towards them; a step still running
    // keeps even five entries open.
    QTest::newRow("four done") << QList<ChatEntry>{done, done, done, done} << true << false << "4 steps";
    QTest::newRow("one still running") << QList<ChatEntry>{done, done, running, done, done} << false << false << "5 steps";
    QTest::newRow("three and a note") << QList<ChatEntry>{done, done, done, note} << true << false << "4 steps";
    QTest::newRow("stopped run") << QList<ChatEntry>{done, done, failed, note} << true << true << "4 steps";
}

void TestAssistantPanel::longRuns()
{
    QFETCH(QList<ChatEntry>, steps);
    QFETCH(bool, folded);
    QFETCH(bool, failed);
    QFETCH(QString, count);
    QCOMPARE(isLongRun(steps), folded);
    QCOMPARE(runHasFailure(steps), failed);
    QCOMPARE(runCountText(steps), count);
    // The preview names at most three entries, so it has one separator fewer than that: none for 1
    // step, two for 3 steps and still two for 5.
    QCOMPARE(runPreview(steps).count(QStringLiteral(" \u00b7 ")), std::min<qsizetype>(steps.size(), 3) - 1);
}

void TestAssistantPanel::submitRules()
{
    Fixture f;
    AssistantPanel panel(*f.state, f.ai);
    QPlainTextEdit *input = panel.input();

    input->setPlainText(QStringLiteral("  \t "));
    QVERIFY(!panel.sendButton()->isEnabled());
    // Return on a blank field neither sends nor adds a line break, and leaves the typed blanks
    // alone.
    QTest::keyClick(input, Qt::Key_Return);
    QVERIFY(f.agent().sent.isEmpty());
    QCOMPARE(input->toPlainText(), QStringLiteral("  \t "));

    // Line breaks alone enable the button, which still sends nothing.
    input->setPlainText(QStringLiteral("\n\n"));
    QVERIFY(panel.sendButton()->isEnabled());
    panel.sendButton()->click();
    QVERIFY(f.agent().sent.isEmpty());

    // The text is trimmed at both ends before it is sent, and the field is cleared only once
    // something was sent.
    input->setPlainText(QStringLiteral("\n  find my invoices \n"));
    QTest::keyClick(input, Qt::Key_Return);
    QCOMPARE(f.agent().sent, QStringList{QStringLiteral("find my invoices")});
    QVERIFY(input->toPlainText().isEmpty());

    f.agent().append(entry(Kind::user, QStringLiteral("find my invoices")));
    f.agent().setRunning(true);
    // The panel is never shown here, so isVisible would be false throughout; isVisibleTo asks
    // whether the button would show if the panel did.
    QVERIFY(panel.stopButton()->isVisibleTo(&panel));
    QVERIFY(!panel.sendButton()->isVisibleTo(&panel));
    input->setPlainText(QStringLiteral("again"));
    // While the agent runs, Return must not send a second request, nor lose the text typed for
    // later.
    QTest::keyClick(input, Qt::Key_Return);
    QCOMPARE(f.agent().sent.size(), 1);
    QCOMPARE(input->toPlainText(), QStringLiteral("again"));
    panel.stopButton()->click();
    QCOMPARE(f.agent().stops, 1);
    QVERIFY(panel.sendButton()->isVisibleTo(&panel));
    QVERIFY(panel.newChatButton()->isVisibleTo(&panel));
}

void TestAssistantPanel::notConfiguredShowsTheSetupCard()
{
    Fixture f(false);
    AssistantPanel panel(*f.state, f.ai);
    QVERIFY(panel.setupCard()->isVisibleTo(&panel));
    panel.input()->setPlainText(QStringLiteral("hello"));
    QVERIFY(!panel.sendButton()->isEnabled());
    // Called directly to get past the disabled button: submit has to check the setup itself.
    panel.submit();
    QVERIFY(f.agent().sent.isEmpty());
    for (QPushButton *prompt : panel.quickPrompts())
        QVERIFY(!prompt->isEnabled());

    // The settings signal comes from the shared application object, while the tab to open travels
    // separately, as a stored setting.
    QSignalSpy open(&VeltoApp::shared(), &VeltoApp::veltoOpenSettings);
    panel.addKeyButton()->click();
    QCOMPARE(open.size(), 1);
    QCOMPARE(f.pane.settings->stringValue(QStringLiteral("settingsTab"), {}), QStringLiteral("ai"));

    // The card goes as soon as an endpoint is set up.
    f.ai.setBaseURL(QStringLiteral("http://localhost:11434/v1"));
    f.ai.setModel(QStringLiteral("qwen3"));
    QVERIFY(!panel.setupCard()->isVisibleTo(&panel));
    // The "hello" typed earlier is still in the field, so the button must turn on from the
    // settings change alone, without another edit.
    QVERIFY(panel.sendButton()->isEnabled());
}

void TestAssistantPanel::quickPromptsFollowSelection()
{
    Fixture f;
    const QString file = f.pane.dir.filePath(QStringLiteral("a.txt"));
    // The folder is listed asynchronously, so this waits in the event loop until the file can be
    // selected.
    QTRY_VERIFY(f.state->isListed(file));
    AssistantPanel panel(*f.state, f.ai);
    const auto shown = [&] {
        QStringList titles;
        // Visibility is read afresh on each call, because the prompts come and go with the
        // selection.
        for (QPushButton *prompt : panel.quickPrompts()) {
            if (prompt->isVisibleTo(&panel))
                titles << prompt->text();
        }
        return titles;
    };
    QCOMPARE(shown().size(), 4);
    f.state->setSelection({file});
    QCOMPARE(shown().size(), 6);
    QCOMPARE(shown().last(), QStringLiteral("Give these better names"));
    QVERIFY(panel.contextText().endsWith(QStringLiteral("\u00b7 1 selected")));
    // This prompt passes the selected paths to explainSelection rather than sending its title as
    // text.
    panel.quickPrompts().at(4)->click();
    QCOMPARE(f.agent().explained, QList<QStringList>{QStringList{file}});
}

void TestAssistantPanel::switchingTabsDiscardsTheRequest()
{
    Fixture f;
    SidePanelView side(f.state.get(), &f.ai);
    QVERIFY(side.infoPanel());
    // The panel exists only while its tab is open, so a pointer to it must not be kept across a
    // switch.
    QVERIFY(!side.assistantPanel());
    f.state->focusAssistant();
    QVERIFY(side.assistantPanel());
    QVERIFY(side.assistantButton()->isChecked());
    side.assistantPanel()->input()->setPlainText(QStringLiteral("half typed"));
    side.infoButton()->click();
    QCOMPARE(f.state->sidePanel(), SidePanel::info);
    QVERIFY(!side.assistantPanel());
    side.assistantButton()->click();
    QCOMPARE(f.state->sidePanel(), SidePanel::assistant);
    // The panel was rebuilt on return, and the half-typed text went with the old one.
    QVERIFY(side.assistantPanel()->input()->toPlainText().isEmpty());
}

void TestAssistantPanel::escapeLeavesTheField()
{
    Fixture f;
    SidePanelView side(f.state.get(), &f.ai);
    f.state->focusAssistant();
    QSignalSpy left(&side, &SidePanelView::leaveRequested);
    QPlainTextEdit *input = side.assistantPanel()->input();
    input->setPlainText(QStringLiteral("half typed"));
    QTest::keyClick(input, Qt::Key_Escape);
    // Escape only asks to leave, once; acting on it is up to whoever listens to the signal.
    QCOMPARE(left.size(), 1);
    // The half-typed request stays for when the person comes back.
    QCOMPARE(input->toPlainText(), QStringLiteral("half typed"));
}

void TestAssistantPanel::longConversationLaysOutWhatIsInView()
{
    Fixture f;
    QList<ChatEntry> entries;
    for (int i = 0; i < 250; ++i) {
        entries << entry(Kind::user, QStringLiteral("question %1").arg(i));
        entries << entry(Kind::assistant, QStringLiteral("## Answer %1\n\n- one\n- two\n\n`code`").arg(i));
    }
    // Set before the view is made, so the view has to pick up entries that already exist, not just
    // announced ones.
    f.agent().setTranscript(entries);
    TranscriptView view(f.agent());
    view.resize(340, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // User entries and answers each stand alone, so 250 pairs make 500 items.
    QCOMPARE(view.items().size(), 500);
    // Far fewer than 500 items may be measured: the cost of opening must follow what is in view,
    // not the length of the conversation.
    QVERIFY2(view.measuredCount() < 60, qPrintable(QString::number(view.measuredCount())));
    QVERIFY(view.sticksToBottom());
    QCOMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    // itemRect is in viewport coordinates, so this says the last item ends within the visible
    // area.
    QVERIFY(view.itemRect(499).bottom() <= view.viewport()->height());
}

void TestAssistantPanel::staysWhereThePersonScrolled()
{
    Fixture f;
    QList<ChatEntry> entries;
    for (int i = 0; i < 40; ++i)
        entries << entry(Kind::assistant, QStringLiteral("Answer %1, long enough to take a few lines in a narrow panel.").arg(i));
    f.agent().setTranscript(entries);
    TranscriptView view(f.agent());
    view.resize(340, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // At the bottom, arriving text keeps the bottom in view.
    f.agent().append(entry(Kind::assistant, QStringLiteral("New answer")));
    QCOMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());

    // Moving away from the end is what turns sticking off; after that, new entries must leave the
    // scroll position at 50.
    view.verticalScrollBar()->setValue(50);
    QVERIFY(!view.sticksToBottom());
    f.agent().append(entry(Kind::assistant, QStringLiteral("Another")));
    QCOMPARE(view.verticalScrollBar()->value(), 50);

    // Scrolling back to the end is enough to turn sticking on again.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    QVERIFY(view.sticksToBottom());
}

void TestAssistantPanel::foldedCardOpensOnClick()
{
    Fixture f;
    // The user entry is item 0 and the four finished steps form item 1, just long enough to start
    // folded.
    f.agent().setTranscript({entry(Kind::user), entry(Kind::step, QStringLiteral("Looking in Docs")),
                             entry(Kind::step, QStringLiteral("Reading a.txt")), entry(Kind::step, QStringLiteral("Reading b.txt")),
                             entry(Kind::step, QStringLiteral("Reading c.txt"))});
    TranscriptView view(f.agent());
    view.resize(340, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.items().size(), 2);
    const QUuid card = view.items().at(1).id;
    const int folded = view.itemRect(1).height();
    // The point lies near the card's top, on the part that stays put when it opens, so the same
    // offset closes it again below.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.itemRect(1).topLeft() + QPoint(40, 12));
    QVERIFY(view.isExpanded(card));
    QVERIFY(view.itemRect(1).height() > folded * 2);
    // A step appended to the open card keeps it open.
    ChatEntry more = entry(Kind::step, QStringLiteral("Reading d.txt"));
    f.agent().append(more);
    QVERIFY(view.isExpanded(card));
    // The four steps and the new one: the run grew in place, under the same id, instead of
    // starting another card.
    QCOMPARE(view.items().at(1).count, 5);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.itemRect(1).topLeft() + QPoint(40, 12));
    QVERIFY(!view.isExpanded(card));
}

void TestAssistantPanel::onlyWebAndMailLinksAreActive()
{
    QWidget host;
    MarkdownLayout md(QStringLiteral("[web](https://example.com) [mail](mailto:a@b.c) [file](file:///etc/passwd) "
                                     "[js](javascript:alert(1)) <a href=\"https://evil.example\">html</a>"),
                      false, host.font(), host.palette());
    // Wide enough to keep the whole paragraph on one line, so that a single sweep at one height
    // passes over every link.
    md.layout(2000);
    QSet<QString> found;
    // Steps of 2 pixels are narrower than a link's text, so none is skipped; places without a link
    // add an empty string, removed next.
    for (qreal x = 0; x < 2000; x += 2)
        found.insert(md.linkAt(QPointF(x, 6)));
    found.remove(QString());
    QCOMPARE(found, (QSet<QString>{QStringLiteral("https://example.com"), QStringLiteral("mailto:a@b.c")}));
    // HTML in an answer is shown as the characters typed and does not become a link.
    QVERIFY(md.plainText().contains(QStringLiteral("<a href=")));

    // The handler refuses any other target before asking, and opens only what was agreed to.
    QStringList asked, opened;
    bool agree = false;
    // Stands in for the question to the person. It captures locals by reference, so both hooks are
    // cleared before the test ends.
    AssistantLinks::setConfirmForTesting([&](QWidget *, const QString &target) {
        asked << target;
        return agree;
    });
    AssistantLinks::setOpenerForTesting([&](const QString &target) { opened << target; });
    QVERIFY(!AssistantLinks::open(nullptr, QStringLiteral("file:///etc/passwd")));
    QVERIFY(!AssistantLinks::open(nullptr, QStringLiteral("javascript:alert(1)")));
    QVERIFY(asked.isEmpty());
    QVERIFY(!AssistantLinks::open(nullptr, QStringLiteral("https://example.com")));
    agree = true;
    QVERIFY(AssistantLinks::open(nullptr, QStringLiteral("https://example.com")));
    // Asked twice but opened once: the first web link was declined, and the two refused targets
    // never reached the question.
    QCOMPARE(asked.size(), 2);
    QCOMPARE(opened, QStringList{QStringLiteral("https://example.com")});
    AssistantLinks::setConfirmForTesting({});
    AssistantLinks::setOpenerForTesting({});
}

// Creates the QApplication that widgets need and runs the slots in declared order, feeding each
// test the rows of its matching _data slot.
QTEST_MAIN(TestAssistantPanel)
#include "tst_assistantpanel.moc"
