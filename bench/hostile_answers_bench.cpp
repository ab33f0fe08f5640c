// Hostile AI text in every place that shows it, offscreen, with the scripted chat server on
// 127.0.0.1 where the text comes from a request: the Info tab's summary, the mail
// assistant's answer, the answer card's reply (its compact transcript) and the plan sheet's
// summary, each given a list nested 100,000 deep, 5 MB without a space, quotes 100,000 deep
// and a table of 100,000 rows (tests/support/HostileAnswers.h). From the request (or the
// view's making) until the text is on screen and scrolled through, a 1 ms timer on the main
// thread measures the longest time the thread went without handling its events.
// Prints that stall per place and shape in milliseconds; "seconds" is the longest of all.
// Goal: no stall over 0.1 s.
#include "BenchTimer.h"

#include "ai/AISettings.h"
#include "assistant/InfoViews.h"
#include "assistant/ItemDetails.h"
#include "assistant/MarkdownTextView.h"
#include "assistant/PlanReviewSheet.h"
#include "assistant/TranscriptView.h"
#include "browser/PaneServices.h"
#include "mail/MailAIPanel.h"

#include "ChatServer.h"
#include "HostileAnswers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

class BenchAgent final : public PaneAgent
{
public:
    AgentMode mode() const override { return AgentMode::quick; }
    void setHooks(const AgentHooks &) override {}
    QList<ChatEntry> transcript() const override { return entries; }
    void setTranscript(const QList<ChatEntry> &list) override
    {
        entries = list;
        Q_EMIT transcriptReset();
    }
    QList<ChatEntry> entries;
};

// The longest gap between two ticks of a 1 ms timer while `scenario` runs the event loop.
double longestStall(const std::function<void(const std::function<void(const std::function<bool()> &)> &)> &scenario)
{
    QElapsedTimer sinceLast;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceLast.nsecsElapsed());
        sinceLast.restart();
    });
    sinceLast.start();
    tick.start();
    scenario([&](const std::function<bool()> &done) {
        while (!done())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // A few more ticks, so a stall at the very end is seen too.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 20)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    });
    tick.stop();
    return double(longest) / 1e6;
}

// Scrolls `bar` from the top to the bottom a page at a time, painting each step.
void scrollThrough(QScrollBar *bar, const std::function<void(const std::function<bool()> &)> &wait)
{
    for (int value = 0; value <= bar->maximum(); value += std::max(bar->pageStep(), 100)) {
        bar->setValue(value);
        QElapsedTimer frame;
        frame.start();
        wait([&frame] { return frame.elapsed() >= 2; });
    }
}

double infoSummary(const QString &text)
{
    ChatServer server;
    QTemporaryDir folder;
    AISettings ai(folder.filePath(QStringLiteral("ai")), {});
    ai.setBaseURL(server.baseURL());
    ai.setModel(QStringLiteral("text-model"));
    const QString file = folder.filePath(QStringLiteral("report.txt"));
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write("quarterly figures");
    out.close();
    ItemInfo info(nullptr, &ai, file, std::nullopt);
    info.resize(320, 560);
    info.show();
    QCoreApplication::processEvents();
    AISummary::Setup setup;
    setup.client.baseURL = server.baseURL();
    setup.client.model = QStringLiteral("text-model");
    server.enqueue(ChatServer::Reply::text(text));
    return longestStall([&](const auto &wait) {
        info.details().summarize(setup);
        MarkdownTextView *view = info.summaryView();
        wait([&] { return info.details().summary() && !view->isReading() && view->laidOutWeight() > 0; });
        scrollThrough(info.verticalScrollBar(), wait);
    });
}

double mailAnswer(const QString &text)
{
    ChatServer server;
    QTemporaryDir folder;
    AISettings ai(folder.path(), {});
    ai.setBaseURL(server.baseURL());
    ai.setModel(QStringLiteral("text-model"));
    MailAIPanel panel([] { return QtFuture::makeReadyFuture(QStringLiteral("A letter from Ann: the quarterly figures are in, March was the best month, and the budget for next year needs your answer by Friday.").repeated(4)); }, ai);
    panel.resize(320, 560);
    panel.show();
    QCoreApplication::processEvents();
    server.enqueue(ChatServer::Reply::text(text));
    return longestStall([&](const auto &wait) {
        panel.assistant().run(QStringLiteral("Summarize this page."));
        MarkdownTextView *view = panel.answerView();
        wait([&] { return !panel.assistant().working() && !view->isReading() && view->laidOutWeight() > 0; });
        scrollThrough(panel.findChild<QScrollArea *>()->verticalScrollBar(), wait);
    });
}

double answerCard(const QString &text)
{
    BenchAgent agent;
    return longestStall([&](const auto &wait) {
        // As the card holds it: a compact transcript sized to its content in a scroll area.
        QScrollArea area;
        auto *content = new QWidget;
        auto *transcript = new TranscriptView(agent, content, true);
        QObject::connect(transcript, &TranscriptView::contentHeightChanged, content, [transcript, content](int height) {
            transcript->setFixedSize(680, std::max(height, 1));
            content->setFixedSize(680, std::max(height, 1));
        });
        area.setWidget(content);
        area.resize(700, 280);
        area.show();
        agent.setTranscript({ChatEntry::make(ChatEntry::Kind::assistant, text)});
        wait([&] { return transcript->measuredCount() > 0; });
        scrollThrough(area.verticalScrollBar(), wait);
    });
}

double planSummary(const QString &text)
{
    BenchAgent agent;
    Plan plan;
    plan.summary = text;
    return longestStall([&](const auto &wait) {
        PlanReviewSheet sheet(plan, agent);
        sheet.show();
        QElapsedTimer shown;
        shown.start();
        wait([&] { return shown.elapsed() >= 20; });
    });
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    struct Place
    {
        const char *name;
        double (*run)(const QString &);
    };
    const Place places[] = {{"Info summary", infoSummary}, {"mail answer", mailAnswer},
                            {"answer card", answerCard}, {"plan summary", planSummary}};
    double worst = 0;
    for (const HostileAnswer &answer : hostileAnswers()) {
        for (const Place &place : places) {
            const double stall = place.run(answer.text);
            std::printf("%-14s %-26s longest stall %8.1f ms\n", place.name, answer.name, stall);
            std::fflush(stdout);
            worst = std::max(worst, stall);
        }
    }
    printSeconds(worst / 1000);
    return 0;
}
