// Builds one FileItem per entry of a folder on one thread, the names read beforehand:
// the per-entry cost of the file facts (statx, tag attribute, MIME guess by extension).
#include "BenchTimer.h"

#include "core/FileFacts.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstdio>
#include <dirent.h>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: fileitems_bench FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    std::vector<QByteArray> names;
    DIR *dir = ::opendir(argv[1]);
    if (!dir)
        return 1;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);

    const int runs = qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS") : 5;
    qsizetype built = 0, tagged = 0, folders = 0;
    const double seconds = medianSeconds(runs, [&] {
        const FolderFacts facts(folder);
        built = tagged = folders = 0;
        for (const QByteArray &name : names) {
            const FileItem item = facts.item(name);
            ++built;
            tagged += item.tags.isEmpty() ? 0 : 1;
            folders += item.isDirectory ? 1 : 0;
        }
    });
    std::printf("items %lld tagged %lld\n", static_cast<long long>(built), static_cast<long long>(tagged));
    if (built != qsizetype(names.size()))
        return 1;
    printSeconds(seconds);
    return 0;
}
