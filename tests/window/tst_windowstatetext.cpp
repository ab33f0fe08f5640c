// The state text of a pane that the snapshot harness writes beside its pictures.
#include "../browser/BrowserTestSupport.h"

#include "ai/ChangePlan.h"
#include "window/WindowStateText.h"

#include <QTest>

namespace {

// An agent with a transcript, a running flag and a plan waiting for review.
class StagedAgent final : public PaneAgent
{
public:
    explicit StagedAgent(AgentMode mode) : m_mode(mode) {}
    AgentMode mode() const override { return m_mode; }
    void setHooks(const AgentHooks &) override {}
    bool isRunning() const override { return running; }
    QList<ChatEntry> transcript() const override { return entries; }
    // The pointer reaches into this agent's own optional, so it holds only while the agent lives
    // and its plan is not replaced. Without a plan it is null.
    const Plan *pendingPlan() const override { return plan ? &*plan : nullptr; }

    AgentMode m_mode;
    // These three are public so that the factory in text() can fill them before it hands the agent
    // over.
    bool running = false;
    QList<ChatEntry> entries;
    std::optional<Plan> plan;
};

ChatEntry entry(ChatEntry::Kind kind, const QString &text, const QString &detail = {})
{
    ChatEntry made = ChatEntry::make(kind, text);
    made.detail = detail;
    return made;
}

// The third field is derived from the issue: an item without one gets true, an item with one gets
// false, so a row can't set the two against each other.
PlanItem planItem(const FileOp &op, const std::optional<QString> &issue = std::nullopt)
{
    return PlanItem{QUuid::createUuid(), op, !issue, issue, std::nullopt};
}

} // namespace

class TestWindowStateText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void text_data();
    void text();
    void resultListShowsItsTitle();
    void releasedStateGivesEmptyText();
};

void TestWindowStateText::text_data()
{
    QTest::addColumn<QList<ChatEntry>>("chat");
    QTest::addColumn<QList<ChatEntry>>("quick");
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::addColumn<std::optional<Plan>>("plan");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("expected");

    // Shared ending of the expected texts. The two items are the files a and b that text() lists,
    // and the location is the last part of the folder's path, not the whole path.
    const QString tail = QStringLiteral("items=2 location=Shown");
    // With no entries in either transcript the text still starts with a line break, and a missing
    // answer is written as a dash.
    QTest::newRow("empty transcripts begin with the break before the answer")
        << QList<ChatEntry>() << QList<ChatEntry>() << std::optional<QString>() << std::optional<Plan>() << false
        << QStringLiteral("\n[answer] -\n[running=false] ") + tail;
    // A line is the kind in brackets, the text, a space and the detail. "Sort my photos" has no
    // detail, so its line ends in a space, while the step's line ends in "12 items".
    QTest::newRow("chat lines, then quick lines; an empty detail keeps its space")
        << QList<ChatEntry>{entry(ChatEntry::Kind::user, QStringLiteral("Sort my photos")),
                            entry(ChatEntry::Kind::step, QStringLiteral("Listed Pictures"), QStringLiteral("12 items"))}
        << QList<ChatEntry>{entry(ChatEntry::Kind::error, QStringLiteral("No endpoint"))}
        << std::optional<QString>(QStringLiteral("You have 40 GB free.")) << std::optional<Plan>() << true
        << QStringLiteral("[user] Sort my photos \n[step] Listed Pictures 12 items\n[error] No endpoint \n"
                          "[answer] You have 40 GB free.\n[running=true] ")
               + tail;
    QTest::newRow("every kind by its case name")
        << QList<ChatEntry>{entry(ChatEntry::Kind::assistant, QStringLiteral("a")),
                            entry(ChatEntry::Kind::activity, QStringLiteral("b")),
                            entry(ChatEntry::Kind::todos, QString())}
        << QList<ChatEntry>() << std::optional<QString>() << std::optional<Plan>() << false
        << QStringLiteral("[assistant] a \n[activity] b \n[todos]  \n[answer] -\n[running=false] ") + tail;
    QTest::newRow("a plan without items leaves an empty line")
        << QList<ChatEntry>() << QList<ChatEntry>() << std::optional<QString>()
        << std::optional<Plan>(Plan{QUuid::createUuid(), QStringLiteral("Tidy up"), {}}) << false
        << QStringLiteral("\n[answer] -\n[PLAN] Tidy up\n\n[running=false] ") + tail;
    // Each item line is indented by two spaces and holds the verb, then the issue or "ok". The
    // paths and the tag given to the operations do not appear.
    QTest::newRow("plan items by verb, with their issue or ok")
        << QList<ChatEntry>() << QList<ChatEntry>() << std::optional<QString>()
        << std::optional<Plan>(Plan{QUuid::createUuid(), QStringLiteral("Tidy up"),
                                    {planItem(FileOp::createFolder(QStringLiteral("/h"), QStringLiteral("Old"))),
                                     planItem(FileOp::move(QStringLiteral("/h/a"), QStringLiteral("/h/Old")),
                                              QStringLiteral("The item is gone.")),
                                     planItem(FileOp::trash(QStringLiteral("/h/b"))),
                                     planItem(FileOp::addTags(QStringLiteral("/h/c"), {QStringLiteral("Red")}))}})
        << false
        << QStringLiteral("\n[answer] -\n[PLAN] Tidy up\n  New folder ok\n  Move The item is gone.\n"
                          "  Move to Trash ok\n  Add tags ok\n[running=false] ")
               + tail;
}

void TestWindowStateText::text()
{
    QFETCH(QList<ChatEntry>, chat);
    QFETCH(QList<ChatEntry>, quick);
    QFETCH(std::optional<QString>, answer);
    QFETCH(std::optional<Plan>, plan);
    QFETCH(bool, running);
    QFETCH(QString, expected);

    // The state is declared after everything its services and the agent factory refer to. Locals
    // are destroyed in reverse order, so it goes first and the references captured by the factory
    // stay valid for as long as it lives.
    PaneFixture fixture;
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("Shown"));
    QVERIFY(QDir().mkpath(folder));
    BrowserServices services = fixture.services();
    services.makeAgent = [&](AgentMode mode) {
        auto agent = std::make_unique<StagedAgent>(mode);
        // The factory runs once per mode it is asked for, and the mode picks the transcript. The
        // expected text puts chat lines before quick lines.
        agent->entries = mode == AgentMode::chat ? chat : quick;
        // Only the chat agent gets the plan and the running flag. The quick agent keeps its
        // defaults, so the plan and "running=true" in the expected texts can come from the chat
        // agent alone.
        if (mode == AgentMode::chat) {
            agent->plan = plan;
            agent->running = running;
        }
        return agent;
    };
    BrowserState state(folder, services);
    // The listing is requested some time after construction. Call 0 has to exist before it can be
    // finished, and its two files have to arrive before the count in the text can be 2.
    QTRY_COMPARE(fixture.lister.calls.size(), 1);
    fixture.lister.finish(0, {fakeFile(folder + QStringLiteral("/a")), fakeFile(folder + QStringLiteral("/b"))});
    QTRY_COMPARE(state.items().size(), 2);
    state.setLocalAnswer(answer);

    QCOMPARE(windowStateText(&state), expected);
}

void TestWindowStateText::resultListShowsItsTitle()
{
    PaneFixture fixture;
    BrowserState state(QStringLiteral("/"), fixture.services());
    state.showResults(QStringLiteral("Large Files (> 500 MB)"), {});
    // Only the ending is compared, as this test is about the title taking the place of a folder
    // name.
    QVERIFY(windowStateText(&state).endsWith(QStringLiteral("location=Large Files (> 500 MB)")));
}

void TestWindowStateText::releasedStateGivesEmptyText()
{
    PaneFixture fixture;
    auto *state = new BrowserState(QStringLiteral("/"), fixture.services());
    // A QPointer turns null when its object is destroyed, so the function is handed a null state
    // here and not a dangling pointer.
    const QPointer<BrowserState> held(state);
    delete state;
    QCOMPARE(windowStateText(held), QString());
}

// Runs on a QCoreApplication without a GUI, so tests added here can't create widgets.
QTEST_GUILESS_MAIN(TestWindowStateText)
#include "tst_windowstatetext.moc"
