// The plan review sheet in a window: it is up exactly while the pane's chat agent holds a
// plan, Apply hands on the switched-on items in the order shown and waits for the agent,
// Cancel and Escape refuse the plan, and nothing can be done while it applies.
#include "WindowTestSupport.h"

#include "assistant/PlanReviewSheet.h"
#include "fileops/FileOps.h"
#include "window/BrowserSheets.h"
#include "window/WindowToolbar.h"

#include "support/HostileMarkup.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A chat agent that holds the plan it is given and records what the sheet asks of it.
class PlanAgent final : public PaneAgent
{
public:
    explicit PlanAgent(AgentMode mode) : m_mode(mode) {}
    AgentMode mode() const override { return m_mode; }
    void setHooks(const AgentHooks &) override {}
    void reset() override { resolve(); }
    const Plan *pendingPlan() const override { return pending ? &*pending : nullptr; }
    void resolvePlan(bool approved, const std::optional<OpOutcome> &) override
    {
        resolved.append(approved);
        resolve();
    }
    void applyPlan(const Plan &reviewed) override { applied.append(reviewed); }

    void propose(const Plan &plan)
    {
        pending = plan;
        Q_EMIT pendingPlanChanged();
    }
    void resolve()
    {
        pending.reset();
        Q_EMIT pendingPlanChanged();
    }

    AgentMode m_mode;
    std::optional<Plan> pending;
    QList<bool> resolved;
    QList<Plan> applied;
};

// A trash first, a rename, and a move that is blocked.
Plan threeItems(const QString &root)
{
    Plan plan{QUuid::createUuid(), QStringLiteral("Tidy the folder"), {}};
    plan.items = {
        {QUuid::createUuid(), FileOp::trash(root + "/old.txt"), true, std::nullopt, std::nullopt},
        {QUuid::createUuid(), FileOp::rename(root + "/a.txt", "b.txt"), true, std::nullopt, std::nullopt},
        {QUuid::createUuid(), FileOp::move(root + "/c.txt", QDir::homePath() + "/.ssh"), false,
         QStringLiteral("Destination is outside the allowed folders"), std::nullopt},
    };
    return plan;
}

} // namespace

class TestPlanSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void theSheetIsUpWhileThePlanIsPending();
    void applyHandsOnTheShownOrderAndWaits();
    void theApplyButtonFollowsTheSwitches();
    void theSummaryShowsMarkupAsWritten_data();
    void theSummaryShowsMarkupAsWritten();
    void anAppliedPlanLeavesTheKeyboardInTheList_data();
    void anAppliedPlanLeavesTheKeyboardInTheList();

private:
    PlanReviewSheet *propose(const Plan &plan);

    std::unique_ptr<WindowFixture> m_fixture;
    PlanAgent *m_agent = nullptr;
};

void TestPlanSheet::init()
{
    m_fixture = std::make_unique<WindowFixture>(QStringList{"a.txt", "old.txt", "c.txt"});
    BrowserServices services = m_fixture->services();
    services.makeAgent = [this](AgentMode mode) -> std::unique_ptr<PaneAgent> {
        auto agent = std::make_unique<PlanAgent>(mode);
        if (mode == AgentMode::chat)
            m_agent = agent.get();
        return agent;
    };
    m_fixture->window = new BrowserWindow(services);
    m_fixture->window->openTab(BrowserWindowRequest::forFolder(m_fixture->root.path()));
    m_fixture->window->show();
    m_fixture->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_fixture->window));
    QVERIFY(m_agent);
    QCOMPARE(&m_fixture->state().agent(), static_cast<PaneAgent *>(m_agent));
}

void TestPlanSheet::cleanup()
{
    m_fixture.reset();
    m_agent = nullptr;
}

PlanReviewSheet *TestPlanSheet::propose(const Plan &plan)
{
    m_agent->propose(plan);
    PlanReviewSheet *sheet = m_fixture->tab().sheets()->planReviewSheet();
    if (!sheet || !QTest::qWaitFor([sheet] { return sheet->isVisible() && sheet->model().isReady(); }))
        return nullptr;
    return sheet;
}

void TestPlanSheet::theSheetIsUpWhileThePlanIsPending()
{
    BrowserSheets *sheets = m_fixture->tab().sheets();
    QVERIFY(!sheets->current());
    PlanReviewSheet *sheet = propose(threeItems(m_fixture->root.path()));
    QVERIFY(sheet);
    QCOMPARE(sheet->countLabel()->text(), QString("1 rename \u00B7 1 to Trash"));
    QVERIFY(sheet->blockedLabel()->isVisible());
    QVERIFY(sheet->blockedLabel()->text().endsWith("1 blocked"));
    // Rows paint (three sections with their items, the blocked one with its issue).
    QVERIFY(!sheet->list()->viewport()->grab().isNull());

    // Cancel refuses the plan; the sheet goes because the plan went.
    sheet->cancelButton()->click();
    QCOMPARE(m_agent->resolved, QList<bool>{false});
    QTRY_VERIFY(!sheets->current());
    QVERIFY(m_agent->applied.isEmpty());

    // Escape refuses too.
    sheet = propose(threeItems(m_fixture->root.path()));
    QVERIFY(sheet);
    QTest::keyClick(sheet, Qt::Key_Escape);
    QCOMPARE(m_agent->resolved, (QList<bool>{false, false}));
    QTRY_VERIFY(!sheets->current());

    // A new conversation drops the plan, and the sheet with it, without resolving it.
    QVERIFY(propose(threeItems(m_fixture->root.path())));
    m_agent->reset();
    QTRY_VERIFY(!sheets->current());
    QCOMPARE(m_agent->resolved.size(), 2);
}

void TestPlanSheet::applyHandsOnTheShownOrderAndWaits()
{
    const QString root = m_fixture->root.path();
    PlanReviewSheet *sheet = propose(threeItems(root));
    QVERIFY(sheet);
    QCOMPARE(sheet->applyButton()->text(), QString("Apply 2 Changes"));
    QTest::keyClick(sheet, Qt::Key_Return);
    QCOMPARE(m_agent->applied.size(), 1);
    // The rename is shown first and so runs first; the trash goes last.
    QList<FileOp> ops;
    QList<bool> enabled;
    for (const PlanItem &item : m_agent->applied[0].items) {
        ops.append(item.op);
        enabled.append(item.enabled);
    }
    QCOMPARE(ops, (QList<FileOp>{FileOp::rename(root + "/a.txt", "b.txt"), FileOp::move(root + "/c.txt", QDir::homePath() + "/.ssh"),
                                 FileOp::trash(root + "/old.txt")}));
    QCOMPARE(enabled, (QList<bool>{true, false, true}));
    QCOMPARE(m_agent->applied[0].summary, QString("Tidy the folder"));

    // While it applies nothing else can happen.
    QVERIFY(sheet->isApplying());
    QCOMPARE(sheet->applyButton()->text(), QString("Applying\u2026"));
    QVERIFY(!sheet->applyButton()->isEnabled());
    QVERIFY(!sheet->cancelButton()->isEnabled());
    QTest::keyClick(sheet, Qt::Key_Escape);
    QTest::keyClick(sheet, Qt::Key_Return);
    QVERIFY(sheet->isVisible());
    QVERIFY(m_agent->resolved.isEmpty());
    QCOMPARE(m_agent->applied.size(), 1);

    // The agent resolves the plan when the batch ends; the sheet goes with it.
    m_agent->resolvePlan(true, OpOutcome{});
    QTRY_VERIFY(!m_fixture->tab().sheets()->current());
    // The sheet itself touched nothing.
    QVERIFY(QFileInfo::exists(root + "/a.txt"));
    QVERIFY(QFileInfo::exists(root + "/old.txt"));
}

void TestPlanSheet::theApplyButtonFollowsTheSwitches()
{
    PlanReviewSheet *sheet = propose(threeItems(m_fixture->root.path()));
    QVERIFY(sheet);
    PlanReviewModel &model = sheet->model();
    // Rows: Renames, a.txt, Into ~/.ssh, c.txt, Move to Trash, old.txt.
    QCOMPARE(model.rowCount(), 6);
    QVERIFY(model.setData(model.index(1), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(sheet->applyButton()->text(), QString("Apply 1 Change"));
    QVERIFY(model.setData(model.index(4), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(sheet->applyButton()->text(), QString("Apply 0 Changes"));
    QVERIFY(!sheet->applyButton()->isEnabled());
    QTest::keyClick(sheet, Qt::Key_Return);
    QVERIFY(m_agent->applied.isEmpty());
    // Space on the current row switches it, as its checkbox does.
    sheet->list()->setCurrentIndex(model.index(1));
    sheet->list()->setFocus();
    QTest::keyClick(sheet->list(), Qt::Key_Space);
    QCOMPARE(sheet->applyButton()->text(), QString("Apply 1 Change"));
    QVERIFY(sheet->applyButton()->isEnabled());
    // "All" leaves the blocked move off.
    model.selectAll();
    QCOMPARE(sheet->applyButton()->text(), QString("Apply 2 Changes"));
    sheet->cancelButton()->click();
    QTRY_VERIFY(!m_fixture->tab().sheets()->current());
}

// The model writes the summary: markup in it reads as written and loads nothing.
void TestPlanSheet::theSummaryShowsMarkupAsWritten_data()
{
    static QTemporaryDir pictures;
    addHostileMarkupRows(hostilePicture(pictures.path()));
}

void TestPlanSheet::theSummaryShowsMarkupAsWritten()
{
    QFETCH(QString, markup);
    Plan plan = threeItems(m_fixture->root.path());
    plan.summary = QStringLiteral("Tidy ") + markup;
    PlanReviewSheet *sheet = propose(plan);
    QVERIFY(sheet);
    verifyShownAsWritten(sheet->findChild<QLabel *>(QStringLiteral("planSummary")), plan.summary);
}


void TestPlanSheet::anAppliedPlanLeavesTheKeyboardInTheList_data()
{
    QTest::addColumn<bool>("apply");
    QTest::addColumn<bool>("inList");
    // The transcript then says "Press Ctrl+Z to undo.": the key must reach the files.
    QTest::newRow("applied: the list") << true << true;
    // Nothing changed: the field keeps the keyboard for the next question.
    QTest::newRow("cancelled: the field") << false << false;
}

void TestPlanSheet::anAppliedPlanLeavesTheKeyboardInTheList()
{
    QFETCH(bool, apply);
    QFETCH(bool, inList);
    const QString root = m_fixture->root.path();
    // The request was typed into a text field, which had the keyboard when the plan came.
    QLineEdit *field = m_fixture->tab().toolbar()->searchField();
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);
    PlanReviewSheet *sheet = propose(threeItems(root));
    QVERIFY(sheet);
    if (apply) {
        sheet->applyButton()->click();
        // As the agent does: the batch runs on the pane's engine, then the plan is resolved.
        FileOps *ops = m_fixture->state().services().fileOps;
        QFuture<OpOutcome> done = (ops ? *ops : FileOps::shared()).run({FileOp::rename(root + "/a.txt", "b.txt")}, QStringLiteral("AI: Tidy"));
        QTRY_VERIFY(done.isFinished());
        m_agent->resolvePlan(true, done.result());
    } else {
        sheet->cancelButton()->click();
    }
    QTRY_VERIFY(!m_fixture->tab().sheets()->current());
    // The widget the window gives the keyboard to when it is active again.
    QWidget *list = m_fixture->tab().paneColumn()->contentArea();
    BrowserWindow *window = m_fixture->window;
    if (inList) {
        QTRY_VERIFY(list->isAncestorOf(window->focusWidget()));
    } else {
        QTRY_COMPARE(window->focusWidget(), field);
    }
}

QTEST_MAIN(TestPlanSheet)
#include "tst_plansheet.moc"
