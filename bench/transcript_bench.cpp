// The Assistant tab's transcript, offscreen: a conversation of 500 entries (prompts, Markdown
// answers with lists, tables and code, runs of steps) scrolled from the bottom to the top a
// screenful at a time, and an answer growing a token at a time as streamed text would.
// Prints the longest frame of each ("scroll frame", "stream frame", milliseconds) and the
// first layout; "seconds" is the longest frame of all. Goal: no frame over 0.016 s.
#include "BenchTimer.h"

#include "assistant/TranscriptView.h"
#include "browser/PaneServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <cstdio>

namespace {

class BenchAgent final : public PaneAgent
{
public:
    AgentMode mode() const override { return AgentMode::chat; }
    void setHooks(const AgentHooks &) override {}
    QList<ChatEntry> transcript() const override { return entries; }
    void setTranscript(const QList<ChatEntry> &list) override
    {
        entries = list;
        Q_EMIT transcriptReset();
    }
    void change(int index, const QString &text)
    {
        entries[index].text = text;
        Q_EMIT entryChanged(index);
    }
    QList<ChatEntry> entries;
};

QList<ChatEntry> conversation(int count)
{
    QList<ChatEntry> entries;
    for (int i = 0; entries.size() < count; ++i) {
        entries << ChatEntry::make(ChatEntry::Kind::user, QStringLiteral("What is in folder %1?").arg(i));
        for (int s = 0; s < 3; ++s) {
            ChatEntry step = ChatEntry::make(ChatEntry::Kind::step, QStringLiteral("Reading file-%1.txt").arg(s));
            step.detail = QStringLiteral("%1 lines").arg(s * 10);
            entries << step;
        }
        entries << ChatEntry::make(ChatEntry::Kind::assistant,
                                   QStringLiteral("## Folder %1\n\nIt holds **12 files**, mostly *invoices*:\n\n- a.pdf\n- b.pdf\n"
                                                  "  - nested\n\n| Name | Size |\n|---|---|\n| a.pdf | 2 MB |\n\n```\nls -l\n```\n"
                                                  "See [the guide](https://example.com).")
                                       .arg(i));
    }
    return entries.mid(0, count);
}

double frame(QWidget *viewport)
{
    QElapsedTimer clock;
    clock.start();
    viewport->repaint();
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchAgent agent;
    agent.entries = conversation(500);

    QElapsedTimer clock;
    clock.start();
    TranscriptView view(agent);
    view.resize(340, 700);
    view.show();
    QApplication::processEvents();
    const double firstLayout = double(clock.nsecsElapsed()) / 1e6;

    double scrollFrame = 0;
    QScrollBar *bar = view.verticalScrollBar();
    for (int value = bar->maximum(); value > 0; value -= 350) {
        clock.restart();
        bar->setValue(value);
        const double paint = frame(view.viewport());
        Q_UNUSED(paint);
        scrollFrame = std::max(scrollFrame, double(clock.nsecsElapsed()) / 1e6);
    }

    // Streaming: the last answer grows by a token, 300 times, from the bottom of the view.
    bar->setValue(bar->maximum());
    agent.entries << ChatEntry::make(ChatEntry::Kind::assistant, QString());
    agent.setTranscript(agent.entries);
    double streamFrame = 0;
    QString text;
    for (int t = 0; t < 300; ++t) {
        text += t % 40 == 39 ? QStringLiteral("\n\n") : QStringLiteral("word%1 ").arg(t);
        clock.restart();
        agent.change(int(agent.entries.size()) - 1, text);
        frame(view.viewport());
        streamFrame = std::max(streamFrame, double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("first layout   %.2f ms (%d of %lld items measured)\n", firstLayout, view.measuredCount(),
                static_cast<long long>(view.items().size()));
    std::printf("scroll frame   %.2f ms (longest)\n", scrollFrame);
    std::printf("stream frame   %.2f ms (longest)\n", streamFrame);
    printSeconds(std::max(scrollFrame, streamFrame) / 1000);
    return 0;
}
