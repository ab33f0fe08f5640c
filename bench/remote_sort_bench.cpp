// A new sort order for a remote folder of 100,000 entries, as the main thread does it when a
// column header is clicked: the order of every entry from the keys made once per listing,
// then the filter. Three data shapes (plain names, names with numbers, mixed case with many
// kinds); each order's time is its median over the runs, and the figure is the slowest order.
// The sort that called the collator for every comparison is timed alongside as the peer.
#include "BenchTimer.h"

#include "core/SortKey.h"
#include "remotebrowser/RemoteListingOrder.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace {

QList<RemoteEntry> makeEntries(int count, int shape)
{
    const char *extensions[] = {"txt", "jpg", "pdf", "md", "png", "tar.gz", "c", "h"};
    QList<RemoteEntry> entries;
    entries.reserve(count);
    const QDateTime base = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        const int n = int((qint64(i) * 7919) % count);
        RemoteEntry entry;
        switch (shape) {
        case 0: entry.name = QStringLiteral("file-%1.%2").arg(n, 6, 10, QLatin1Char('0')).arg(QLatin1String(extensions[i % 5])); break;
        case 1: entry.name = QStringLiteral("photo %1 (%2).jpg").arg(n % 977).arg(n); break;
        default: entry.name = (i % 2 ? QStringLiteral("Report_") : QStringLiteral("report-")) + QString::number(n, 36)
                     + QLatin1Char('.') + QLatin1String(extensions[i % 8]); break;
        }
        entry.isDirectory = i % 100 == 0;
        entry.size = (qint64(i) * 37) % 100000;
        entry.modified = base.addSecs(-qint64(n) * 60);
        entries.append(entry);
    }
    return entries;
}

// The earlier way: the collator (and the kind's name) for every comparison.
bool collatingLess(const QList<RemoteEntry> &entries, const QList<RemoteSortRule> &rules, int a, int b)
{
    const RemoteEntry &x = entries.at(a), &y = entries.at(b);
    if (x.isDirectory != y.isDirectory)
        return x.isDirectory;
    for (const RemoteSortRule &rule : rules) {
        int c = 0;
        switch (rule.key) {
        case RemoteSortKey::name: c = SortKeys::standardCollator().compare(x.name, y.name); break;
        case RemoteSortKey::modified: c = x.modifiedSortDate() < y.modifiedSortDate() ? -1 : y.modifiedSortDate() < x.modifiedSortDate() ? 1 : 0; break;
        case RemoteSortKey::size: c = x.sortSize() < y.sortSize() ? -1 : y.sortSize() < x.sortSize() ? 1 : 0; break;
        case RemoteSortKey::kind: c = x.kindName().compare(y.kindName()); break;
        }
        if (c != 0)
            return rule.ascending ? c < 0 : c > 0;
    }
    return false;
}

QList<int> collatingSort(const QList<RemoteEntry> &entries, const QList<RemoteSortRule> &rules)
{
    QList<int> indices(entries.size());
    std::iota(indices.begin(), indices.end(), 0);
    std::stable_sort(indices.begin(), indices.end(), [&](int a, int b) { return collatingLess(entries, rules, a, b); });
    return indices;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS") : 5;
    const QList<QList<RemoteSortRule>> orders = {{{RemoteSortKey::name, false}},
                                                 {{RemoteSortKey::kind, true}, {RemoteSortKey::name, true}},
                                                 {{RemoteSortKey::modified, false}},
                                                 {{RemoteSortKey::size, true}}};
    double slowest = 0, slowestPeer = 0;
    for (int shape = 0; shape < 3; ++shape) {
        const QList<RemoteEntry> entries = makeEntries(100'000, shape);
        const double keys = medianSeconds(1, [&] { RemoteListingOrder order(entries); });
        const RemoteListingOrder order(entries);
        for (const QList<RemoteSortRule> &rules : orders) {
            QList<int> sorted;
            const double seconds = medianSeconds(runs, [&] { sorted = order.sorted(entries, rules); });
            QList<int> peer;
            const double peerSeconds = medianSeconds(std::min(runs, 3), [&] { peer = collatingSort(entries, rules); });
            // Checked after the clock: in order as the collating sort sees it.
            bool same = sorted.size() == peer.size();
            for (qsizetype i = 1; same && i < sorted.size(); ++i)
                same = !collatingLess(entries, rules, sorted.at(i), sorted.at(i - 1));
            std::fprintf(stderr, "shape %d, keys %.4f s, order by %d: %.4f s (collating %.4f s)%s\n", shape, keys,
                         int(rules.first().key), seconds, peerSeconds, same ? "" : "  ORDER DIFFERS");
            slowest = std::max(slowest, seconds);
            slowestPeer = std::max(slowestPeer, peerSeconds);
        }
    }
    std::printf("peer %.6f\n", slowestPeer);
    printSeconds(slowest);
    return 0;
}
