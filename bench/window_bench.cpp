// A browser window going to a large folder, offscreen: the time from the click (goTo) until
// its list has painted its first rows, against the listing alone, and the longest time the
// main thread did not come round meanwhile (what the person would feel as a freeze).
// Usage: window_bench FOLDER. Prints "listing", "first rows" and "longest stall" lines, then
// "seconds <first rows>".
#include "BenchTimer.h"
#include "ViewBench.h"

#include "shell/VeltoApp.h"
#include "browser/ArrangedItemsModel.h"
#include "browser/BrowserState.h"
#include "core/FolderListing.h"
#include "views/FileListView.h"
#include "window/BrowserTab.h"
#include "window/BrowserWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {

// Waits for the event that ends a run: paint of a list that has rows.
class FirstRows : public QObject
{
public:
    bool painted = false;
    ArrangedItemsModel *model = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && model && model->rowCount() > 0)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

struct Run
{
    double arranged = 0; // the pane's items are in, before the window draws them
    double firstRows = 0;
    double longestStall = 0;
    double leavingStall = 0; // going back to the small folder, until it is shown and settled
    int rows = 0;
};

Run openOnce(const QString &folder, const QString &start, const BrowserServices &services)
{
    Run run;
    FirstRows watch;
    BrowserWindow window(services);
    window.resize(BrowserWindow::defaultSize);
    BrowserTab *tab = window.openTab(BrowserWindowRequest::forFolder(start));
    window.show();
    auto *list = tab->findChild<FileListView *>();
    watch.model = list->itemsModel();
    // The window is up and idle on a small folder; what is timed is going to the large one.
    while (tab->state().loading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
    });
    ticker.start();
    list->viewport()->installEventFilter(&watch);
    QObject::connect(&tab->state(), &BrowserState::itemsChanged, &ticker, [&] {
        if (run.arranged == 0 && !tab->state().items().isEmpty())
            run.arranged = double(clock.nsecsElapsed()) / 1e9;
    });
    tab->state().goTo(folder);
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run.firstRows = double(clock.nsecsElapsed()) / 1e9;
    // Stalls still count while the pane settles (status text, free space, side panel).
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    run.rows = watch.model->rowCount();
    list->viewport()->removeEventFilter(&watch);
    run.longestStall = double(longest) / 1e9;

    // Leaving the large folder: its listing, keys and rows are let go meanwhile.
    longest = 0;
    lastTick = clock.nsecsElapsed();
    tab->state().goTo(start);
    while (tab->state().loading() || watch.model->rowCount() != 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    settle.restart();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ticker.stop();
    run.leavingStall = double(longest) / 1e9;
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    ViewBench bench(argc, argv);
    if (!bench.ok())
        return 2;

    const double listing = medianSeconds(bench.runs, [&] { listFolder(bench.folder, false).waitForFinished(); });

    std::vector<double> firstRows;
    std::vector<double> windowShares;
    double worstStall = 0;
    double worstLeaving = 0;
    int rows = 0;
    const QString start = bench.dir.filePath(QStringLiteral("start"));
    QDir().mkpath(start);
    openOnce(bench.folder, start, bench.services); // warms the icon theme and the MIME database
    for (int i = 0; i < bench.runs; ++i) {
        const Run run = openOnce(bench.folder, start, bench.services);
        firstRows.push_back(run.firstRows);
        windowShares.push_back(run.firstRows - run.arranged);
        worstStall = std::max(worstStall, run.longestStall);
        worstLeaving = std::max(worstLeaving, run.leavingStall);
        rows = run.rows;
    }
    std::sort(firstRows.begin(), firstRows.end());
    std::sort(windowShares.begin(), windowShares.end());
    const double median = firstRows[firstRows.size() / 2];
    std::printf("listing %.4f\n", listing);
    std::printf("first rows %.4f s (listing + %.4f s, of which the window from the arranged items to the "
                "painted rows %.4f s), %d rows; longest main-thread stall %.4f s\n",
                median, median - listing, windowShares[windowShares.size() / 2], rows, worstStall);
    std::printf("leaving it: longest main-thread stall %.4f s\n", worstLeaving);
    std::printf("stall %.6f\nleaving %.6f\n", worstStall, worstLeaving);
    // Correctness after the timed part: every visible entry is a row.
    const FolderListing check = listFolder(bench.folder, false).result();
    if (!check.ok() || check.items.size() != rows) {
        std::fprintf(stderr, "wrong rows: %d shown, %lld listed\n", rows, static_cast<long long>(check.items.size()));
        return 1;
    }
    printSeconds(median);
    return 0;
}
