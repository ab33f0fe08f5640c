// The command palette's list for each keystroke of a typed and erased word, over a pane
// showing 100,000 items (plus the commands, 20 recent folders and the fixed folders), on the
// main thread, each run a fresh opening. Each keystroke's time is its median over the runs;
// the figure is the slowest keystroke. Half the names are not plain ASCII, so both scoring
// paths are measured. Then the opening of the palette's panel over a window-sized widget
// (offscreen unless QT_QPA_PLATFORM names a platform), until it has painted once: its median
// is printed as "opening".
#include "BenchTimer.h"

#include "browser/BrowserState.h"
#include "platform/Settings.h"
#include "search/CommandPalette.h"
#include "search/CommandPaletteView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPromise>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

QList<FileItem> makeItems(int count)
{
    const char *words[] = {"report", "budget", "holiday", "invoice", "draft", "notes", "résumé", "photo",
                           "letter", "plan", "meeting", "archive", "scan", "recette", "voyage", "müsik"};
    QList<FileItem> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        FileItem item;
        const int n = int((qint64(i) * 7919) % count);
        item.name = QStringLiteral("%1 %2 %3.txt")
                        .arg(QString::fromUtf8(words[n % 16]), QString::fromUtf8(words[(n / 16) % 16]))
                        .arg(n, 6, 10, QLatin1Char('0'));
        item.setPath(QStringLiteral("/bench/"), item.name);
        item.isDirectory = i % 100 == 0;
        item.setKind(item.isDirectory ? QStringLiteral("Folder") : QStringLiteral("Plain Text"));
        items.append(item);
    }
    return items;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS") : 5;
    const QList<FileItem> items = makeItems(100000);

    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("Velto.conf")));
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
    BrowserState state(QStringLiteral("/bench"), services);
    while (state.loading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    PaletteHooks hooks;
    hooks.recentFolders = [] {
        QStringList recent;
        for (int i = 0; i < 20; ++i)
            recent.append(QStringLiteral("/bench/recent/folder %1").arg(i));
        return recent;
    };
    hooks.cloudPaths = [] { return QStringList(); };
    CommandPalette palette(state, hooks);
    palette.prepare();

    const QStringList typed = {QStringLiteral("r"),        QStringLiteral("re"),      QStringLiteral("rep"),
                               QStringLiteral("repo"),     QStringLiteral("report"),  QStringLiteral("report "),
                               QStringLiteral("report b"), QStringLiteral("report"),  QStringLiteral("rep"),
                               QStringLiteral("r"),        QStringLiteral("rsm"),     QStringLiteral("résumé"),
                               QString()};
    std::vector<std::vector<double>> times(size_t(typed.size()));
    std::vector<std::vector<double>> cpu(size_t(typed.size())); // the main thread's own time
    medianSeconds(runs, [&] {
        // Each run is an opening: nothing a previous run scored is kept.
        palette.prepare();
        for (qsizetype k = 0; k < typed.size(); ++k) {
            QElapsedTimer clock;
            const double cpuStart = threadSeconds();
            clock.start();
            palette.setQuery(typed.at(k));
            times[size_t(k)].push_back(double(clock.nsecsElapsed()) / 1e9);
            cpu[size_t(k)].push_back(threadSeconds() - cpuStart);
        }
    });
    std::vector<double> keystrokes;
    for (qsizetype k = 0; k < typed.size(); ++k) {
        std::vector<double> &mine = times[size_t(k)];
        std::sort(mine.begin(), mine.end());
        keystrokes.push_back(mine[mine.size() / 2]);
        std::printf("  \"%s\" %.4f s\n", qPrintable(typed.at(k)), keystrokes.back());
    }
    const double slowest = *std::max_element(keystrokes.begin(), keystrokes.end());
    double slowestCpu = 0;
    for (std::vector<double> &mine : cpu) {
        std::sort(mine.begin(), mine.end());
        slowestCpu = std::max(slowestCpu, mine[mine.size() / 2]);
    }
    // On a loaded machine the wall time includes waiting for a core; this is the work itself.
    std::printf("cpu %.4f\n", slowestCpu);

    // Correctness after the timed part: the six best items of the folder, the assistant last.
    palette.setQuery(QStringLiteral("report budget 000"));
    int files = 0;
    for (const PaletteItem &item : palette.list())
        files += item.section == PaletteItem::Section::file;
    if (files != 6 || palette.list().last().key != QLatin1String("ai")
        || !palette.list().at(palette.list().size() - 2 - 5).title.startsWith(QLatin1String("report budget 000"))) {
        std::fprintf(stderr, "palette_bench: wrong list for \"report budget 000\"\n");
        return 1;
    }

    QWidget window;
    window.resize(1100, 760);
    window.show();
    const double opening = medianSeconds(runs, [&] {
        auto *view = new CommandPaletteView(state, hooks, window);
        view->repaint();
        delete view;
    });
    std::printf("opening %.6f\n", opening);
    printSeconds(slowest);
    return 0;
}
