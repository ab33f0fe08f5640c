// The file list on a large folder, offscreen: the first painted rows, a re-sort, a filter
// keystroke and scrolling, each timed from the pane's change to the repainted rows. The
// model must never reset on the way.
// Usage: listview_bench FOLDER. Prints "first paint", "re-sort", "filter keystroke" and
// "scroll" lines with seconds, then "seconds <re-sort>".
#include "BenchTimer.h"
#include "ViewBench.h"

#include "browser/ArrangedItemsModel.h"
#include "browser/BrowserState.h"
#include "core/FolderListing.h"
#include "views/FileListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>

namespace {

double since(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    ViewBench bench(argc, argv);
    if (!bench.ok())
        return 2;
    bench.services.fileOps = nullptr;

    QElapsedTimer clock;
    clock.start();
    BrowserState state(bench.folder, bench.services);
    FileListView view(state, false);
    view.resize(1100, 760);
    view.show();
    while (state.loading() || view.itemsModel()->rowCount() == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    view.viewport()->repaint();
    const double firstPaint = since(clock);
    const int rows = view.itemsModel()->rowCount();
    QCoreApplication::processEvents();

    // The model's own share of each change, beside the pane's arrangement.
    QElapsedTimer modelClock;
    double modelSeconds = 0;
    QObject::connect(view.itemsModel(), &ArrangedItemsModel::updateStarted, [&] { modelClock.restart(); });
    QObject::connect(view.itemsModel(), &ArrangedItemsModel::updateFinished, [&] { modelSeconds += since(modelClock); });
    long long resets = 0;
    QObject::connect(view.itemsModel(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    // The longest the main thread went without ticking while a re-sort ran: the sort itself
    // runs on a worker, the rows move when it lands.
    qint64 lastTick = 0, longestGap = 0;
    QTimer ticker;
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });
    std::vector<double> sorts, keystrokes, clears, sortModel, keystrokeModel, sortStalls;
    for (int i = 0; i < bench.runs; ++i) {
        modelSeconds = 0;
        clock.restart();
        lastTick = 0;
        longestGap = 0;
        ticker.start();
        state.setSortOrder({SortKeys::comparator(i % 2 ? SortKey::name : SortKey::size, i % 2 == 0)});
        while (state.isResorting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        view.viewport()->repaint();
        sorts.push_back(since(clock));
        longestGap = std::max(longestGap, clock.nsecsElapsed() - lastTick);
        ticker.stop();
        sortStalls.push_back(double(longestGap) / 1e9);
        sortModel.push_back(modelSeconds);
        QCoreApplication::processEvents();

        // The first keystroke in an empty filter: hides most rows, scattered.
        modelSeconds = 0;
        clock.restart();
        state.setFilter(QStringLiteral("7"));
        view.viewport()->repaint();
        keystrokes.push_back(since(clock));
        keystrokeModel.push_back(modelSeconds);
        QCoreApplication::processEvents();
        clock.restart();
        state.setFilter(QString());
        view.viewport()->repaint();
        clears.push_back(since(clock));
        QCoreApplication::processEvents();
    }

    // The same column in the other direction: the order turned around, ties kept.
    std::vector<double> reversals;
    for (int i = 0; i < bench.runs; ++i) {
        clock.restart();
        lastTick = 0;
        ticker.start();
        state.setSortAscending(!state.sortOrder().first().ascending);
        while (state.isResorting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        view.viewport()->repaint();
        reversals.push_back(since(clock));
        longestGap = std::max(longestGap, clock.nsecsElapsed() - lastTick);
        ticker.stop();
        sortStalls.push_back(double(longestGap) / 1e9);
        QCoreApplication::processEvents();
    }

    // A hundred pages down, each page painted at once; the slowest is the stall felt.
    QScrollBar *bar = view.verticalScrollBar();
    bar->setValue(0);
    double slowestPage = 0;
    clock.restart();
    for (int page = 0; page < 100; ++page) {
        QElapsedTimer one;
        one.start();
        bar->setValue(bar->value() + bar->pageStep());
        view.viewport()->repaint();
        QCoreApplication::processEvents();
        slowestPage = std::max(slowestPage, since(one));
    }
    const double scrolling = since(clock);

    const double sort = median(sorts), keystroke = median(keystrokes), clear = median(clears);
    std::printf("first paint %.4f s, %d rows\n", firstPaint, rows);
    std::printf("re-sort %.4f s (goal 0.150), of which the list's rows %.4f s; longest main-thread stall %.4f s\n", sort,
                median(sortModel), *std::max_element(sortStalls.begin(), sortStalls.end()));
    std::printf("filter keystroke %.4f s (goal 0.050), of which the list's rows %.4f s; clearing it %.4f s\n",
                keystroke, median(keystrokeModel), clear);
    std::printf("scroll 100 pages %.4f s, slowest page %.4f s (goal 0.050)\n", scrolling, slowestPage);
    std::printf("model resets %lld\n", resets);
    std::printf("same column turned around %.4f s\n", median(reversals));
    std::printf("reversed %.6f\nresortstall %.6f\n", median(reversals), *std::max_element(sortStalls.begin(), sortStalls.end()));
    std::printf("keystroke %.6f\nclear %.6f\npage %.6f\nfirstpaint %.6f\n", keystroke, clear, slowestPage, firstPaint);
    // Correctness after the timed part: every visible entry is a row, and nothing reset.
    const FolderListing check = listFolder(bench.folder, false).result();
    if (!check.ok() || check.items.size() != rows || resets != 0) {
        std::fprintf(stderr, "wrong rows or a reset: %d shown, %lld listed, %lld resets\n", rows,
                     static_cast<long long>(check.items.size()), resets);
        return 1;
    }
    printSeconds(sort);
    return 0;
}
