#include "core/DirCache.h"
#include "diagnostics/SelfTest.h"

#include <QDir>
#include <QFile>

namespace {

void writeWatchedFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}

} // namespace

// The cache behind the tree and the columns: a first load, then its own watcher picking up
// a file added afterwards (one debounced reload).
void runTreeColumnsWatcherChecks(const SelfTestContext &context)
{
    const QString folder = context.root + QStringLiteral("/dircache");
    QDir().mkpath(folder + QStringLiteral("/sub"));
    writeWatchedFile(folder + QStringLiteral("/one.txt"), "1");

    DirCache cache;
    QFuture<QList<FileItem>> first = cache.fetch(folder);
    selfTestWait([&first] { return first.isFinished(); }, 30000);
    const qsizetype n = first.isFinished() ? first.result().size() : 0;
    selfTestCheck(n == 2, QStringLiteral("tree/columns: folder contents loaded (%1)").arg(n));

    writeWatchedFile(folder + QStringLiteral("/two.txt"), "2");
    const auto shown = [&] { return cache.contents().contains(folder) ? cache.contents().value(folder).size() : -1; };
    selfTestWait([&] { return shown() == 3; }, 10'000);
    const qsizetype m = shown();
    selfTestCheck(m == 3, QStringLiteral("tree/columns: watcher picks up a new file (%1)").arg(m));
    cache.invalidateAll();
}
