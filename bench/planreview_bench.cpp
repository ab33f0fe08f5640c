// Opening the review sheet of a big change plan:
//   planreview_bench [ITEMS]   a plan of ITEMS operations (default 100,000: renames, moves into
//                              200 folders, trashes) opens in the sheet's model. Prints the
//                              longest time the main thread went without handling its events
//                              until the rows were in ("seconds"), and the time the grouping
//                              takes when done in one piece ("grouping"), which the worker spares
//                              the main thread.
#include "BenchTimer.h"

#include "assistant/PlanReview.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

Plan bigPlan(int count, const QString &home)
{
    Plan plan{QUuid::createUuid(), QStringLiteral("Tidy up"), {}};
    plan.items.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString item = home + QStringLiteral("/Inbox/file %1.txt").arg(i);
        const FileOp op = i % 3 == 0 ? FileOp::move(item, home + QStringLiteral("/Sorted/Folder %1").arg(i % 200))
                          : i % 3 == 1 ? FileOp::rename(item, QStringLiteral("renamed %1.txt").arg(i))
                                       : FileOp::trash(item);
        plan.items.append({QUuid::createUuid(), op, true, std::nullopt, std::nullopt});
    }
    return plan;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const QString home = QStringLiteral("/home/ada");
    const Plan plan = bigPlan(count, home);

    std::vector<double> longest;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 worst = 0;
        PlanReviewModel model(plan, home);
        while (!model.isReady()) {
            const qint64 now = clock.nsecsElapsed();
            worst = std::max(worst, now - last);
            last = now;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        worst = std::max(worst, clock.nsecsElapsed() - last);
        if (model.rowCount() != count + 202) {
            std::fprintf(stderr, "wrong rows: %d\n", model.rowCount());
            return 1;
        }
        longest.push_back(double(worst) / 1e9);
    }
    std::sort(longest.begin(), longest.end());
    const double grouping = medianSeconds(5, [&] {
        const QList<PlanGroup> groups = PlanReview::groups(plan, home);
        const QString line = PlanReview::countSummary(plan);
        if (groups.size() != 202 || line.isEmpty())
            std::abort();
    });
    std::printf("items %d grouping %.6f\n", count, grouping);
    printSeconds(longest[longest.size() / 2]);
    return 0;
}
