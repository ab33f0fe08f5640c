// A pane's arrangement of 100,000 items on the main thread: a keystroke in the filter field
// re-filters, re-groups and re-publishes the visible items. Types and erases a word with
// grouping by kind on; each keystroke's time is its median over the runs, and the figure is
// the slowest keystroke (every keystroke counts, the narrowing ones included).
#include "BenchTimer.h"

#include "browser/BrowserState.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPromise>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

QList<FileItem> makeItems(int count)
{
    const char *kinds[] = {"Plain Text", "JPEG Image", "PDF Document", "Markdown", "PNG Image"};
    const char *extensions[] = {"txt", "jpg", "pdf", "md", "png"};
    QList<FileItem> items;
    items.reserve(count);
    const QDateTime base = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        FileItem item;
        // Names out of order, so the sort has work to do.
        const int n = int((qint64(i) * 7919) % count);
        item.name = QStringLiteral("file-%1.%2").arg(n, 6, 10, QLatin1Char('0')).arg(QLatin1String(extensions[i % 5]));
        item.setPath(QStringLiteral("/bench/"), item.name);
        item.isDirectory = i % 100 == 0;
        if (!item.isDirectory)
            item.size = (i * 37) % 100000;
        item.setKind(item.isDirectory ? QStringLiteral("Folder") : QString::fromLatin1(kinds[i % 5]));
        item.modified = base.addSecs(-qint64(i) * 60);
        items.append(item);
    }
    return items;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS") : 5;
    const QList<FileItem> items = makeItems(100000);

    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("Velto.conf")));
    settings.setString(QStringLiteral("groupBy"), QStringLiteral("kind"));
    BrowserServices services;
    services.settings = &settings;
    services.listFolder = [&items](const QString &, bool) {
        QPromise<FolderListing> promise;
        promise.start();
        promise.addResult(FolderListing{items, {}, 0});
        promise.finish();
        return promise.future();
    };
    services.availableCapacity = [](const QString &) { return std::optional<qint64>(); };
    services.classifyStorage = [](const QString &) { return Storage{}; };

    // The longest time the event loop did not come round while the listing was applied: what
    // a window would feel as a freeze.
    QElapsedTimer load;
    load.start();
    qint64 lastTick = 0;
    qint64 longestStall = 0;
    QTimer ticker;
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = load.nsecsElapsed();
        longestStall = std::max(longestStall, now - lastTick);
        lastTick = now;
    });
    ticker.start();
    BrowserState state(QStringLiteral("/bench"), services);
    while (state.loading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ticker.stop();
    std::printf("first load: %.4f s until shown, longest main-thread stall %.4f s\n", double(load.nsecsElapsed()) / 1e9,
                double(longestStall) / 1e9);

    const QStringList typed = {QStringLiteral("f"),       QStringLiteral("fi"),       QStringLiteral("fil"),
                               QStringLiteral("file"),    QStringLiteral("file-"),    QStringLiteral("file-0"),
                               QStringLiteral("file-01"), QStringLiteral("file-012"), QStringLiteral("file-01"),
                               QStringLiteral("file-0"),  QStringLiteral("file-"),    QStringLiteral("file"),
                               QStringLiteral("fil"),     QStringLiteral("fi"),       QStringLiteral("f"),
                               QString()};
    // times[k]: keystroke k's time in each run.
    std::vector<std::vector<double>> times(size_t(typed.size()));
    const double whole = medianSeconds(runs, [&] {
        for (qsizetype k = 0; k < typed.size(); ++k) {
            QElapsedTimer clock;
            clock.start();
            state.setFilter(typed.at(k));
            times[size_t(k)].push_back(double(clock.nsecsElapsed()) / 1e9);
        }
    });
    std::vector<double> keystrokes;
    for (qsizetype k = 0; k < typed.size(); ++k) {
        std::vector<double> &mine = times[size_t(k)];
        std::sort(mine.begin(), mine.end());
        keystrokes.push_back(mine[mine.size() / 2]);
        if (qEnvironmentVariableIsSet("BENCH_VERBOSE"))
            std::printf("  \"%s\" %.4f s (slowest run %.4f s)\n", qPrintable(typed.at(k)), keystrokes.back(), mine.back());
    }
    const double slowest = *std::max_element(keystrokes.begin(), keystrokes.end());
    std::sort(keystrokes.begin(), keystrokes.end());
    std::printf("typed and erased word (%lld keystrokes) %.4f s; median keystroke %.4f s; slowest keystroke %.4f s\n",
                static_cast<long long>(typed.size()), whole, keystrokes[keystrokes.size() / 2], slowest);

    // Correctness after the timed part: every item back, grouped by kind, folders first.
    state.setFilter(QStringLiteral("file-012"));
    const qsizetype narrowed = state.items().size();
    state.setFilter(QString());
    if (state.items().size() != items.size() || state.groups().size() != 6 || narrowed != 1000) {
        std::fprintf(stderr, "wrong arrangement: %lld items, %lld groups, %lld for file-012\n",
                     static_cast<long long>(state.items().size()), static_cast<long long>(state.groups().size()),
                     static_cast<long long>(narrowed));
        return 1;
    }
    printSeconds(slowest);
    return 0;
}
