// The privacy filter over one folder's listing, as the assistant's listing tool applies it
// before anything reaches the AI: every entry judged by its path, links also by where they
// lead. The listing itself is made before the clock starts. Prints how many entries were
// kept (checked against one-by-one isPrivateResolvingSymlinks after the timed part) and
// the median time of one pass.
#include "BenchTimer.h"

#include "ai/PrivacyFilter.h"
#include "core/FolderListing.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: privacy_bench FOLDER\n");
        return 2;
    }
    const int runs = qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS") : 5;
    const FolderListing listing = listFolderNow(QString::fromLocal8Bit(argv[1]), true);
    if (!listing.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(listing.error));
        return 1;
    }
    QList<FileItem> kept;
    const double seconds = medianSeconds(runs, [&] { kept = withoutPrivateItems(listing.items); });

    qsizetype expected = 0;
    for (const FileItem &item : listing.items)
        expected += isPrivateResolvingSymlinks(item.path) ? 0 : 1;
    std::printf("entries %lld kept %lld%s\n", qint64(listing.items.size()), qint64(kept.size()),
                expected == kept.size() ? "" : " (differs from one-by-one!)");
    printSeconds(seconds);
    return expected == kept.size() ? 0 : 1;
}
