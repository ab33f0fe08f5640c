#include "diagnostics/SelfTest.h"
#include "fileops/ActivityLog.h"

// Two entries written through one log and read back through a second log on the same file:
// the history survives a fresh load, newest first, with its paths. The file is left in the
// fixture folder for the runner's clean-up.
void runActivityLogChecks(const SelfTestContext &context)
{
    const QString file = context.root + QStringLiteral("/activity-test.jsonl");
    {
        ActivityLog writer(file);
        writer.record(QStringLiteral("move"), QStringLiteral("Moved 2 items"), QStringLiteral("to Desktop"),
                      {QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b")}, true);
        writer.record(QStringLiteral("trash"), QStringLiteral("Moved 1 item to Trash"), QString(), {}, false);
    }
    ActivityLog reader(file);
    reader.load();
    // Read on the log's own thread; the writer finished its file work when it went.
    selfTestWait([&reader] { return reader.hasReadHistory(); }, 10000);
    const QList<ActivityEntry> &entries = reader.entries();
    selfTestCheck(entries.size() == 2 && entries.first().title == QStringLiteral("Moved 1 item to Trash"),
                  QStringLiteral("activity: entries saved and read back newest first"));
    selfTestCheck(!entries.isEmpty()
                      && entries.last().paths == QStringList{QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b")},
                  QStringLiteral("activity: paths kept"));
}
