// walks_bench: times folder statistics, the duplicate scan and file hashing.
//   walks_bench make-tree ROOT FILES       writes the duplicate-rich tree
//   walks_bench make-file PATH MIB         writes one file of MIB MiB
//   walks_bench stats ROOT | dupes ROOT | sha FILE
#include "BenchData.h"
#include "BenchTimer.h"

#include "core/DuplicateScan.h"
#include "core/FileHashing.h"
#include "core/FolderStats.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

int runs()
{
    const int n = qEnvironmentVariableIntValue("BENCH_RUNS");
    return n > 0 ? n : 5;
}

// FILES files in 20 * 20 folders; sizes from 512 B to 12.5 KB, so many share a size
// without sharing contents; every fourth file copies an earlier one; ten 8 MiB files,
// five of them twins.
int makeTree(const QString &root, int files)
{
    for (int i = 0; i < files; ++i) {
        const QString dir = root + QStringLiteral("/p%1/q%2").arg(i % 20).arg((i / 20) % 20);
        if (i < 400)
            QDir().mkpath(dir);
        const int source = (i % 4 == 3) ? int(BenchData::mix(i) % uint64_t(i)) : i;
        const qint64 size = 512 + qint64(BenchData::mix(uint64_t(source) * 7 + 1) % 12000);
        if (!BenchData::write(dir + QStringLiteral("/file%1.dat").arg(i), BenchData::bytes(uint64_t(source), size)))
            return 1;
    }
    for (int i = 0; i < 10; ++i) {
        const QString path = root + QStringLiteral("/large/big%1.bin").arg(i);
        QDir().mkpath(root + QStringLiteral("/large"));
        if (!BenchData::write(path, BenchData::bytes(uint64_t(1'000'000 + i / 2), 8 << 20)))
            return 1;
    }
    return 0;
}

int makeFile(const QString &path, int mib)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    for (int i = 0; i < mib; ++i)
        file.write(BenchData::bytes(uint64_t(i), 1 << 20));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: walks_bench make-tree ROOT FILES | make-file PATH MIB | stats ROOT | dupes ROOT | sha FILE\n");
        return 2;
    }
    const QString mode = args[1];
    const QString path = args[2];
    if (mode == QLatin1String("make-tree"))
        return makeTree(path, args.value(3, QStringLiteral("40000")).toInt());
    if (mode == QLatin1String("make-file"))
        return makeFile(path, args.value(3, QStringLiteral("1024")).toInt());

    if (mode == QLatin1String("stats")) {
        FolderStats stats;
        const double seconds = medianSeconds(runs(), [&] {
            CancellationFlag flag;
            stats = folderStats(path, flag, 3'000'000, 40);
        });
        std::printf("files %lld folders %lld bytes %lld\n", stats.files, stats.folders, stats.bytes);
        printSeconds(seconds);
    } else if (mode == QLatin1String("dupes")) {
        QList<DuplicateGroup> groups;
        const double seconds = medianSeconds(runs(), [&] {
            CancellationFlag flag;
            groups = duplicateScan(path, flag, {});
        });
        qint64 items = 0;
        for (const DuplicateGroup &group : groups)
            items += group.size();
        std::printf("groups %lld files %lld\n", qint64(groups.size()), items);
        printSeconds(seconds);
    } else if (mode == QLatin1String("sha")) {
        std::optional<QString> hash;
        const double seconds = medianSeconds(runs(), [&] { hash = sha256OfFile(path); });
        std::printf("sha256 %s\n", qPrintable(hash.value_or(QStringLiteral("-"))));
        printSeconds(seconds);
    } else {
        return 2;
    }
    return 0;
}
