// search_bench: times Velto's own search.
//   search_bench make-tree ROOT FILES     writes the search tree
//   search_bench name ROOT TEXT           every name containing TEXT, case ignored
//   search_bench word ROOT WORD LIMIT     the first LIMIT names or text contents holding WORD
#include "BenchData.h"
#include "BenchTimer.h"

#include "core/FileSearch.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

int runs()
{
    const int n = qEnvironmentVariableIntValue("BENCH_RUNS");
    return n > 0 ? n : 5;
}

const char *const words[] = {"report", "budget", "holiday", "invoice", "draft", "notes", "summary", "photo",
                             "letter", "plan", "meeting", "archive", "scan", "recipe", "travel", "music"};

// FILES files in 10 * 10 * 10 folders: text files of a few hundred words (one in a hundred
// holds "zephyr"), and binary-named files of the same size.
int makeTree(const QString &root, int files)
{
    for (int i = 0; i < files; ++i) {
        const QString dir = root + QStringLiteral("/a%1/b%2/c%3").arg(i % 10).arg((i / 10) % 10).arg((i / 100) % 10);
        if (i < 1000)
            QDir().mkpath(dir);
        const uint64_t h = BenchData::mix(uint64_t(i));
        const bool text = h % 3 != 0;
        const QString name = QStringLiteral("%1-%2-%3.%4")
                                 .arg(QLatin1String(words[h % 16]), QLatin1String(words[(h >> 8) % 16]))
                                 .arg(i)
                                 .arg(text ? QStringLiteral("txt") : QStringLiteral("bin"));
        QByteArray content;
        if (text) {
            for (int w = 0; w < 200; ++w) {
                content += words[BenchData::mix(h + uint64_t(w)) % 16];
                content += (w % 12 == 11) ? '\n' : ' ';
            }
            if (h % 100 == 7)
                content += "zephyr\n";
        } else {
            content = BenchData::bytes(h, 1200);
        }
        if (!BenchData::write(dir + QLatin1Char('/') + name, content))
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: search_bench make-tree ROOT FILES | name ROOT TEXT | word ROOT WORD LIMIT\n");
        return 2;
    }
    const QString mode = args[1];
    const QString root = args[2];
    if (mode == QLatin1String("make-tree"))
        return makeTree(root, args[3].toInt());

    QString query;
    int limit = 10'000'000;
    if (mode == QLatin1String("name")) {
        query = QStringLiteral("kMDItemFSName == \"*") + args[3] + QStringLiteral("*\"c");
    } else if (mode == QLatin1String("word")) {
        query = args[3];
        limit = args.value(4, QStringLiteral("150")).toInt();
    } else {
        return 2;
    }
    QStringList found;
    const double seconds = medianSeconds(runs(), [&] {
        CancellationFlag flag;
        found = searchFiles(query, {root}, limit, flag);
    });
    std::printf("found %lld\n", qint64(found.size()));
    printSeconds(seconds);
    return 0;
}
