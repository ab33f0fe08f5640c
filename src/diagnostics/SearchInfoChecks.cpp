/*
 * Searches the fixture folder for one name pattern and prints the number of hits as a line that
 * never counts as a failure.
 */
#include "core/FileSearch.h"
#include "diagnostics/SelfTest.h"

// The search information line: not graded, it only shows that search answers here.
void runSearchInfo(const SelfTestContext &context)
{
    const QString pattern = QStringLiteral("*.txt");
    QFuture<QStringList> future =
        fileSearchIn(QStringLiteral("kMDItemFSName == '") + pattern + QLatin1Char('\''), context.root, 50);
    selfTestWait([&] { return future.isFinished(); }, 30'000);
    // A search still running after 30 seconds is cancelled and shown as 0 hits, so result() cannot
    // block.
    if (!future.isFinished())
        future.cancel();
    const qsizetype hits = future.isFinished() && !future.isCanceled() ? future.result().size() : 0;
    selfTestInfo(QStringLiteral("search returned %1 hits for %2 here (not graded: Google Drive folders may not be indexed)")
                     .arg(hits)
                     .arg(pattern));
}
