/*
 * Shows two files from one folder as a result list and follows the storage filter through its
 * life. The steps build on each other: the groups must be counted before one can be chosen, and
 * the filter must be tried before the list is left.
 */
#include "browser/BrowserState.h"
#include "diagnostics/SelfTest.h"

#include <QDir>
#include <QFile>

namespace {

void writeSampleFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}

} // namespace

// The storage filter of a result list in a real pane: groups per place, narrowing to a
// place, a place that has gone, and leaving the list.
void runStorageFilterChecks(const SelfTestContext &context)
{
    const QString a = QDir(context.root).filePath(QStringLiteral("storage-a.txt"));
    const QString b = QDir(context.root).filePath(QStringLiteral("storage-b.txt"));
    writeSampleFile(a, "a");
    writeSampleFile(b, "b");

    BrowserState state(context.root);
    state.showResults(QStringLiteral("Storage test"), {a, b});
    // The items may arrive after showResults() returns, so the counts below wait for both.
    selfTestWait([&] { return state.items().size() >= 2; }, 5000);

    QStringList groups;
    for (const StorageGroup &group : state.storageGroups())
        groups.append(group.storage.name + QLatin1Char('=') + QString::number(group.count));
    // Both files lie in the same folder, hence on one storage: one group with a count of 2.
    selfTestCheck(state.storageTotal() == 2 && state.storageGroups().size() == 1,
                  QStringLiteral("storage filter: groups counted (%1)").arg(selfTestList(groups)));

    // first() needs a group to exist; without one the check above has already failed.
    if (!state.storageGroups().isEmpty()) {
        state.setStorageFilter(state.storageGroups().first().storage.id);
        selfTestCheck(state.items().size() == 2, QStringLiteral("storage filter: matching storage keeps items"));
        // No group has this id, so the filter must clear itself and show both items again.
        state.setStorageFilter(QStringLiteral("/nonexistent-storage"));
        selfTestCheck(!state.storageFilter() && state.items().size() == 2,
                      QStringLiteral("storage filter: a storage that's gone resets the filter"));
    }

    state.goTo(context.root);
    selfTestCheck(!state.storageFilter() && state.storageGroups().isEmpty(),
                  QStringLiteral("storage filter: cleared on leaving results"));
}
