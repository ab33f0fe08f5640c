// Hostile AI text in every place that shows it outside the transcript: the Info tab's summary
// and the mail assistant's answer from the scripted chat server, the plan sheet's summary.
// Each must take the answers' bounded path: what is held is cut, a long text is read on a
// worker, and only what is in view is laid out. (How long the main thread stalls is measured
// in bench/hostile_answers_bench.cpp.)
#include "ai/AISettings.h"
#include "ai/CharacterLimit.h"
#include "assistant/BoundedMarkdown.h"
#include "assistant/InfoViews.h"
#include "assistant/ItemDetails.h"
#include "assistant/MarkdownTextView.h"
#include "assistant/PlanReviewSheet.h"
#include "browser/BrowserTestSupport.h"
#include "assistant/TranscriptView.h"
#include "mail/MailAIPanel.h"
#include "search/AnswerBar.h"

#include "ChatServer.h"
#include "HostileAnswers.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

namespace {

// Held after the cut: the characters kept and the mark that says so.
const qsizetype maxHeld = maxMessageCharacters + QStringLiteral("\n…(shortened)").size();
// What a view about 500 pixels tall lays out at most: the few runs that reach into it.
const qsizetype maxLaidOut = 4 * MarkdownText::splitCharacters;

qsizetype weightOfAll(const QString &text, MarkdownText::Reading reading)
{
    qsizetype weight = 0;
    for (const auto &run : MarkdownText::readBounded(text, reading).runs) {
        for (const MarkdownText::Block &block : run)
            weight += MarkdownText::weightOf(block);
    }
    return weight;
}

// The bounds every bounded view keeps, once it has read its text and been painted on screen.
void checkBounded(MarkdownTextView &view, const QString &sent, MarkdownText::Reading reading)
{
    QVERIFY(QTest::qWaitFor([&view] { return !view.isReading(); }));
    QVERIFY(view.heldCharacters() > 0);
    QVERIFY2(view.heldCharacters() <= maxHeld, qPrintable(QString::number(view.heldCharacters())));
    QCOMPARE(view.readOnWorker(), sent.size() >= MarkdownText::workerCharacters);
    QVERIFY(QTest::qWaitFor([&view] { return view.laidOutWeight() > 0; }));
    view.window()->grab(); // paints whatever is in view
    QVERIFY2(view.laidOutWeight() <= maxLaidOut, qPrintable(QString::number(view.laidOutWeight())));
    // The rest waits until it comes into view.
    QVERIFY(view.laidOutWeight() < weightOfAll(sent, reading));
}

} // namespace

class TestHostileAnswers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsAreBoundedAndKeepTheText_data();
    void runsAreBoundedAndKeepTheText();
    void infoSummary_data();
    void infoSummary();
    void mailAnswer_data();
    void mailAnswer();
    void answerCard_data();
    void answerCard();
    void planSummary_data();
    void planSummary();
    void aTextSetMeanwhileDropsTheOneBeingRead();
    void selectionSpansRunsNotLaidOut();

private:
    void hostileRows();
};

void TestHostileAnswers::hostileRows()
{
    QTest::addColumn<QString>("text");
    for (const HostileAnswer &answer : hostileAnswers())
        QTest::newRow(answer.name) << answer.text;
}

void TestHostileAnswers::runsAreBoundedAndKeepTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("reading");
    for (const HostileAnswer &answer : hostileAnswers()) {
        QTest::addRow("%s, blocks", answer.name) << answer.text << int(MarkdownText::Reading::blocks);
        QTest::addRow("%s, lines", answer.name) << answer.text << int(MarkdownText::Reading::inlineLines);
    }
    const QString ordinary = QStringLiteral("An invoice from **ACME**.\n\n- total 42\n- due today\n\n| a | b |\n|---|---|\n| 1 | 2 |\n");
    QTest::newRow("ordinary answer") << ordinary << int(MarkdownText::Reading::blocks);
    QTest::newRow("long paragraph") << QStringLiteral("word ").repeated(3000) << int(MarkdownText::Reading::blocks);
    QTest::newRow("long code") << QStringLiteral("```\n") + QStringLiteral("line\n").repeated(3000) + QStringLiteral("```")
                               << int(MarkdownText::Reading::blocks);
}

void TestHostileAnswers::runsAreBoundedAndKeepTheText()
{
    QFETCH(QString, text);
    QFETCH(int, reading);
    const auto mode = MarkdownText::Reading(reading);
    const MarkdownText::BoundedText bounded = MarkdownText::readBounded(text, mode);
    QVERIFY(bounded.characters <= maxHeld);
    QVERIFY(!bounded.runs.isEmpty());
    qsizetype characters = 0;
    for (const auto &run : bounded.runs) {
        qsizetype weight = 0;
        for (const MarkdownText::Block &block : run) {
            weight += MarkdownText::weightOf(block);
            characters += block.text.size();
            for (const MarkdownText::ListItem &item : block.items)
                characters += item.text.size();
            for (const QStringList &row : block.rows) {
                for (const QString &cell : row)
                    characters += cell.size();
            }
        }
        // A run is over its weight only when it is one piece of a single block.
        QVERIFY2(weight <= MarkdownText::runWeight || run.size() == 1, qPrintable(QString::number(weight)));
        QVERIFY(weight <= MarkdownText::splitCharacters + 4 * MarkdownText::blockWeight || run.size() > 1);
    }
    // What the runs hold came from the text, no more than it.
    QVERIFY(characters <= bounded.characters);
    if (bounded.characters < MarkdownText::workerCharacters && text.size() < maxMessageCharacters)
        QCOMPARE(bounded.runs.size(), 1);
}

void TestHostileAnswers::infoSummary_data()
{
    hostileRows();
}

void TestHostileAnswers::infoSummary()
{
    QFETCH(QString, text);
    ChatServer server;
    QVERIFY(server.isListening());
    PaneFixture pane;
    QTemporaryDir aiFolder;
    AISettings ai(aiFolder.path(), {});
    ai.setBaseURL(server.baseURL());
    ai.setModel(QStringLiteral("text-model"));
    writeFile(pane.dir.filePath(QStringLiteral("report.txt")), "quarterly figures");
    auto state = std::make_unique<BrowserState>(pane.dir.path(), pane.services(false));
    ItemInfo info(state.get(), &ai, pane.dir.filePath(QStringLiteral("report.txt")), std::nullopt);
    info.resize(320, 1000);
    info.show();
    QVERIFY(QTest::qWaitForWindowExposed(&info));

    AISummary::Setup setup;
    setup.client.baseURL = server.baseURL();
    setup.client.model = QStringLiteral("text-model");
    server.enqueue(ChatServer::Reply::text(text));
    info.details().summarize(setup);
    QVERIFY(QTest::qWaitFor([&info] { return info.details().summary().has_value(); }, 60000));
    // Kept only in part, as the assistant's answers are.
    QVERIFY(info.details().summary()->size() <= maxHeld);
    checkBounded(*info.summaryView(), text, MarkdownText::Reading::inlineLines);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!info.summaryText().isEmpty());
}

void TestHostileAnswers::mailAnswer_data()
{
    hostileRows();
}

void TestHostileAnswers::mailAnswer()
{
    QFETCH(QString, text);
    ChatServer server;
    QVERIFY(server.isListening());
    QTemporaryDir aiFolder;
    AISettings ai(aiFolder.path(), {});
    ai.setBaseURL(server.baseURL());
    ai.setModel(QStringLiteral("text-model"));
    MailAIPanel panel([] { return QtFuture::makeReadyFuture(QStringLiteral("A letter from Ann: the quarterly figures are in, March was the best month, and the budget for next year needs your answer by Friday.").repeated(4)); }, ai);
    panel.resize(320, 520);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    server.enqueue(ChatServer::Reply::text(text));
    panel.assistant().run(QStringLiteral("Summarize this page."));
    QVERIFY(QTest::qWaitFor([&panel] { return !panel.assistant().working(); }, 60000));
    QVERIFY2(!panel.assistant().error(), qPrintable(panel.assistant().error().value_or(QString())));
    QVERIFY(panel.assistant().answer().size() <= maxHeld);
    checkBounded(*panel.answerView(), text.trimmed(), MarkdownText::Reading::blocks);
}

void TestHostileAnswers::answerCard_data()
{
    hostileRows();
}

void TestHostileAnswers::answerCard()
{
    QFETCH(QString, text);
    PaneFixture pane;
    QTemporaryDir root;
    FakeAgent *quick = nullptr;
    BrowserServices services = pane.services();
    services.makeAgent = [&quick](AgentMode mode) {
        auto agent = std::make_unique<FakeAgent>(mode);
        if (mode == AgentMode::quick)
            quick = agent.get();
        return std::unique_ptr<PaneAgent>(std::move(agent));
    };
    BrowserState state(root.path(), services);
    QWidget host;
    host.resize(900, 700);
    auto *card = new AnswerBar(state, &host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    state.setAnswerQuestion(QStringLiteral("what is in it"));
    QVERIFY(quick);
    quick->entries = {ChatEntry::make(ChatEntry::Kind::user, QStringLiteral("what is in it")),
                      ChatEntry::make(ChatEntry::Kind::assistant, text)};
    Q_EMIT quick->transcriptReset();
    // A card is for short answers: a long one is laid out only as far as the card's cut, so
    // the transcript it holds stays a few screens tall whatever the answer's shape.
    TranscriptView *transcript = card->transcript();
    QVERIFY(QTest::qWaitFor([transcript] { return transcript->measuredCount() == 1; }));
    QVERIFY2(transcript->contentHeight() <= 3000, qPrintable(QString::number(transcript->contentHeight())));
    QVERIFY(transcript->contentHeight() > 0);
}

void TestHostileAnswers::planSummary_data()
{
    hostileRows();
}

void TestHostileAnswers::planSummary()
{
    QFETCH(QString, text);
    FakeAgent agent(AgentMode::chat);
    Plan plan;
    plan.summary = text;
    PlanReviewSheet sheet(plan, agent);
    auto *summary = sheet.findChild<QLabel *>(QStringLiteral("planSummary"));
    QVERIFY(summary);
    // Four lines show it: no more than those hold is laid out, and nothing of it is markup.
    QCOMPARE(summary->textFormat(), Qt::PlainText);
    QVERIFY(summary->text().size() <= PlanReviewSheet::shownSummaryCharacters + 20);
    QVERIFY(text.startsWith(summary->text().left(PlanReviewSheet::shownSummaryCharacters / 2)));
}

void TestHostileAnswers::aTextSetMeanwhileDropsTheOneBeingRead()
{
    QScrollArea area;
    area.setWidgetResizable(true);
    auto *view = new MarkdownTextView;
    area.setWidget(view);
    area.resize(320, 400);
    area.show();
    QSignalSpy read(view, &MarkdownTextView::textRead);
    view->setText(hostileAnswers().at(1).text);
    QVERIFY(view->isReading());
    QCOMPARE(view->runCount(), 0);
    view->setText(QStringLiteral("A **short** answer."));
    QVERIFY(!view->isReading());
    QCOMPARE(view->plainText(), QStringLiteral("A short answer."));
    QCOMPARE(read.size(), 1);
    // The long text's reading ends on its worker; its result is dropped.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(read.size(), 1);
    QCOMPARE(view->plainText(), QStringLiteral("A short answer."));
}

void TestHostileAnswers::selectionSpansRunsNotLaidOut()
{
    // Many paragraphs: several runs, read on a worker, most never laid out.
    QStringList paragraphs;
    for (int i = 0; i < 400; ++i)
        paragraphs << QStringLiteral("Paragraph %1 says a few **plain** words.").arg(i);
    QStringList shown = paragraphs;
    for (QString &line : shown)
        line.remove(QStringLiteral("**"));
    const QString whole = shown.join(QStringLiteral("\n\n"));
    QScrollArea area;
    area.setWidgetResizable(true);
    auto *view = new MarkdownTextView;
    area.setWidget(view);
    area.resize(320, 300);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    view->setText(paragraphs.join(QStringLiteral("\n\n")));
    QVERIFY(view->readOnWorker());
    QVERIFY(QTest::qWaitFor([view] { return !view->isReading(); }));
    QVERIFY(view->runCount() > 3);
    area.grab();
    const qsizetype laidOut = view->laidOutWeight();
    QVERIFY(laidOut > 0);
    view->selectAll();
    QCOMPARE(view->selectedText(), whole);
    view->copySelection();
    QCOMPARE(QApplication::clipboard()->text(), whole);
    QCOMPARE(view->laidOutWeight(), laidOut);
    // A drag from the first paragraph to below the last run selects to the end.
    const int start = int(whole.indexOf(QStringLiteral("plain")));
    const auto send = [view](QEvent::Type type, const QPointF &at) {
        QMouseEvent event(type, at, view->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
        QApplication::sendEvent(view, &event);
    };
    const QPointF from = view->positionOf(start);
    send(QEvent::MouseButtonPress, from);
    send(QEvent::MouseMove, from + QPointF(0, 40));
    send(QEvent::MouseMove, QPointF(from.x(), 1e7));
    send(QEvent::MouseButtonRelease, QPointF(from.x(), 1e7));
    QCOMPARE(view->selectedText(), whole.mid(start));
    // Another text drops the selection.
    view->setText(QStringLiteral("Something else."));
    QVERIFY(view->selectedText().isEmpty());
}

QTEST_MAIN(TestHostileAnswers)
#include "tst_hostileanswers.moc"
