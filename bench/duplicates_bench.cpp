// The duplicates sheet on a folder of many duplicate groups: it opens, scans on its workers,
// lists every group and is scrolled to the end page by page. A timer on the main thread that
// fires whenever the event loop is free measures the longest time it was not (the stall a
// person would feel), in wall time and in the main thread's own time. Prints "groups N",
// "stall S" and "cpustall S" (seconds; "list…" for the scan and listing alone) and
// "seconds S" (open to listed).
#include "ViewBench.h"

#include "fileops/FileOps.h"
#include "organize/DuplicatesModel.h"
#include "organize/DuplicatesView.h"

#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <ctime>

int main(int argc, char **argv)
{
    ViewBench bench(argc, argv);
    if (!bench.ok())
        return 2;
    FileOps engine;
    QElapsedTimer clock;
    double longest = 0;
    qint64 last = 0;
    // The same measured in the main thread's own time: on a loaded machine the wall time
    // includes waiting for a core.
    double longestCpu = 0;
    double lastCpu = 0;
    const auto threadSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    };
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, double(now - last) / 1e9);
        last = now;
        const double cpuNow = threadSeconds();
        longestCpu = std::max(longestCpu, cpuNow - lastCpu);
        lastCpu = cpuNow;
    });

    clock.start();
    DuplicatesView view(bench.folder, engine, {});
    view.show();
    // The first window of the process loads fonts and the style once: not the sheet's work.
    QCoreApplication::processEvents();
    last = clock.nsecsElapsed();
    lastCpu = threadSeconds();
    ticker.start();
    bool listed = false;
    QObject::connect(&view, &DuplicatesView::scanned, [&] { listed = true; });
    while (!listed)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double listing = longest;
    const double listingCpu = longestCpu;

    // Page by page to the end, each page painted.
    QListView *list = view.findChild<QListView *>();
    QScrollBar *bar = list->verticalScrollBar();
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + bar->pageStep());
        list->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    ticker.stop();
    std::printf("groups %lld\n", static_cast<long long>(view.model().groups().size()));
    std::printf("stall %.4f\n", longest);
    std::printf("liststall %.4f\n", listing);
    std::printf("cpustall %.4f\n", longestCpu);
    std::printf("listcpustall %.4f\n", listingCpu);
    std::printf("seconds %.4f\n", seconds);
    return 0;
}
