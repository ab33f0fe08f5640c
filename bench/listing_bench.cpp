// The whole listing as a pane sees it: listFolder on its worker threads, the result handed
// to the main thread's event loop, hidden entries left out.
#include "BenchTimer.h"

#include "core/FolderListing.h"
#include "core/FutureResult.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <vector>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: listing_bench FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int runs = qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS") : 5;
    // The previous run's items are freed before the clock starts: freeing belongs to
    // whoever replaces a listing, not to the listing.
    FolderListing last;
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        last = FolderListing();
        QEventLoop loop;
        QElapsedTimer clock;
        clock.start();
        onFutureResult(&app, listFolder(folder, false), [&](FolderListing listing) {
            last = std::move(listing);
            loop.quit();
        });
        loop.exec();
        times.push_back(double(clock.nsecsElapsed()) / 1e9);
    }
    std::sort(times.begin(), times.end());
    const double seconds = times[times.size() / 2];
    std::printf("items %lld %s\n", static_cast<long long>(last.items.size()), qPrintable(last.error));
    if (!last.ok() || last.items.isEmpty())
        return 1;
    printSeconds(seconds);
    return 0;
}
