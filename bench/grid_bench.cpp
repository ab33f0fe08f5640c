// The icon grid, offscreen. With a folder of pictures: the first paint, the time until every
// visible cell shows its thumbnail (made off the main thread), the longest the main thread
// went without turning its event loop meanwhile, and the peak memory. With a folder of plain
// files: a hundred pages of scrolling, each painted at once, and the slowest page.
// Usage: grid_bench pictures FOLDER | grid_bench scroll FOLDER. Prints "firstpaint",
// "thumbnails", "stall", "peakmib" or "page" lines with their values, then "seconds".
#include "BenchTimer.h"

#include "browser/BrowserState.h"
#include "platform/Settings.h"
#include "views/FileGridView.h"
#include "views/ThumbnailQueue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include <sys/resource.h>

namespace {

double since(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

double peakMiB()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The longest gap between two turns of the event loop, as a stall watchdog sees it.
struct StallWatch
{
    QTimer timer;
    QElapsedTimer clock;
    double longest = 0;

    StallWatch()
    {
        timer.setInterval(5);
        clock.start();
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longest = std::max(longest, since(clock));
            clock.restart();
        });
        timer.start();
    }
};

bool everyVisibleThumbnailShown(FileGridView &view)
{
    // Only the cells in view: the check runs on the main thread between turns, so it must not
    // add a stall of its own.
    const QStringList visible = view.pathsIn(view.viewport()->rect());
    if (visible.isEmpty())
        return false;
    for (const QString &path : visible) {
        const std::optional<FileItem> item = view.state().listedItem(path);
        if (item && !view.thumbnails().thumbnail(*item) && !view.thumbnails().hasNone(*item))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: grid_bench pictures|scroll FOLDER\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);

    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("Velto.conf")));
    BrowserServices services = BrowserServices::shared();
    services.settings = &settings;
    services.fileOps = nullptr;

    QElapsedTimer clock;
    clock.start();
    StallWatch watch;
    BrowserState state(folder, services);
    FileGridView view(state);
    view.resize(1100, 760);
    view.show();
    while (state.loading() || state.items().isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    view.viewport()->repaint();
    const double firstPaint = since(clock);
    std::printf("first paint %.4f s, %lld items, %d columns; longest stall until then %.4f s (the listing)\n", firstPaint,
                static_cast<long long>(state.items().size()), view.columnsPerRow(), watch.longest);
    watch.longest = 0;
    watch.clock.restart();

    if (mode == QLatin1String("pictures")) {
        while (!everyVisibleThumbnailShown(view) && since(clock) < 120)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        const double thumbnails = since(clock);
        const double stall = watch.longest;
        std::printf("every visible thumbnail shown after %.4f s; longest main-thread stall meanwhile %.4f s; peak %.1f MiB\n",
                    thumbnails, stall, peakMiB());
        std::printf("firstpaint %.6f\nthumbnails %.6f\nstall %.6f\npeakmib %.1f\n", firstPaint, thumbnails, stall,
                    peakMiB());
        if (!everyVisibleThumbnailShown(view)) {
            std::fprintf(stderr, "the visible thumbnails did not all arrive\n");
            return 1;
        }
        printSeconds(thumbnails);
        return 0;
    }

    // A hundred pages down, each painted at once; the slowest is the stall felt.
    QScrollBar *bar = view.verticalScrollBar();
    double slowest = 0;
    QElapsedTimer all;
    all.start();
    for (int page = 0; page < 100; ++page) {
        QElapsedTimer one;
        one.start();
        bar->setValue(bar->value() + bar->pageStep());
        view.viewport()->repaint();
        QCoreApplication::processEvents();
        slowest = std::max(slowest, since(one));
    }
    std::printf("scroll 100 pages %.4f s, slowest page %.4f s (goal 0.050), slowest paint %.4f s\n", since(all), slowest,
                view.slowestPaintSeconds());
    std::printf("page %.6f\nfirstpaint %.6f\n", slowest, firstPaint);
    // Correctness after the timed part: the view sits where it was scrolled to.
    if (bar->value() == 0) {
        std::fprintf(stderr, "the grid did not scroll\n");
        return 1;
    }
    printSeconds(slowest);
    return 0;
}
