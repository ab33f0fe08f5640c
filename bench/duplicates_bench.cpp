// The duplicates sheet on a folder of many duplicate groups: it opens, scans on its workers,
// lists every group and is scrolled to the end page by page. A timer on the main thread that
// fires whenever the event loop is free measures the longest time it was not (the stall a
// person would feel). Prints "groups N", "stall S" (seconds) and "seconds S" (open to listed).
#include "ViewBench.h"

#include "fileops/FileOps.h"
#include "organize/DuplicatesModel.h"
#include "organize/DuplicatesView.h"

#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

int main(int argc, char **argv)
{
    ViewBench bench(argc, argv);
    if (!bench.ok())
        return 2;
    FileOps engine;
    QElapsedTimer clock;
    double longest = 0;
    qint64 last = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, double(now - last) / 1e9);
        last = now;
    });

    clock.start();
    DuplicatesView view(bench.folder, engine, {});
    view.show();
    // The first window of the process loads fonts and the style once: not the sheet's work.
    QCoreApplication::processEvents();
    last = clock.nsecsElapsed();
    ticker.start();
    bool listed = false;
    QObject::connect(&view, &DuplicatesView::scanned, [&] { listed = true; });
    while (!listed)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::processEvents();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const double listing = longest;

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
    std::printf("seconds %.4f\n", seconds);
    return 0;
}
