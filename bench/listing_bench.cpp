// The whole listing as a pane sees it: listFolder on its worker threads, the result handed
// to the main thread's event loop, hidden entries left out.
#include "BenchTimer.h"

#include "core/FolderListing.h"

#include <QCoreApplication>
#include <QEventLoop>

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
    FolderListing last;
    const double seconds = medianSeconds(runs, [&] {
        QEventLoop loop;
        listFolder(folder, false).then(&app, [&](FolderListing listing) {
            last = std::move(listing);
            loop.quit();
        });
        loop.exec();
    });
    std::printf("items %lld %s\n", static_cast<long long>(last.items.size()), qPrintable(last.error));
    if (!last.ok() || last.items.isEmpty())
        return 1;
    printSeconds(seconds);
    return 0;
}
