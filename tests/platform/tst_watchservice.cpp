/*
 * Checks that folder watches are shared, counted and released, comparing the service's own count
 * with what the kernel reports under /proc. A test subscribes handlers to temporary folders,
 * changes something in them and lets the event loop run until the handlers have been called. Most
 * tests make a service of their own; one uses the shared instance to count descriptors in the
 * whole process. Subscriptions are ended by the id that subscribe returned.
 */
#include "platform/WatchService.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// Watches the kernel holds on the descriptor, read from the kernel itself.
int kernelWatches(int fd)
{
    QFile info(QStringLiteral("/proc/self/fdinfo/%1").arg(fd));
    // An unreadable descriptor gives -1 and not 0, so it can't pass for a descriptor without
    // watches.
    if (!info.open(QIODevice::ReadOnly))
        return -1;
    // The kernel writes one "inotify wd:" line per watch, so counting lines counts watches.
    int count = 0;
    for (const QByteArray &line : info.readAll().split('\n'))
        count += line.startsWith("inotify wd:") ? 1 : 0;
    return count;
}

// inotify descriptors open in this process (their links read "anon_inode:inotify").
int inotifyDescriptors()
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // Links to inotify descriptors, pipes and sockets lead to no real path. QDir lists such
    // entries only with the System filter.
    for (const QString &name : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[256] = {};
        const QByteArray link = QFile::encodeName(fds.filePath(name));
        // readlink adds no closing zero, so n gives the length. A target cut at 255 bytes can't
        // equal the 18 characters looked for.
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        count += (n > 0 && QByteArray(target, int(n)) == "anon_inode:inotify") ? 1 : 0;
    }
    return count;
}

} // namespace

class TestWatchService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ownersOfOneFolderShareOneWatch();
    void wholeProcessUsesOneDescriptor();
    void deletedFolderEndsItsWatch();
    void handlersMayEndSubscriptionsDuringDelivery();
    void unwatchableFolders_data();
    void unwatchableFolders();
};

void TestWatchService::ownersOfOneFolderShareOneWatch()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The link lies beside the folder, so making it is no change inside the folder. The temporary
    // folder doesn't remove it either, which is why the test does so at the end.
    QVERIFY(QFile::link(dir.path(), dir.path() + QStringLiteral("-link")));
    WatchService service;

    int first = 0, second = 0, third = 0;
    const auto a = service.subscribe(dir.path(), [&](WatchService::Events) { ++first; });
    const auto b = service.subscribe(dir.path() + QStringLiteral("/."), [&](WatchService::Events) { ++second; });
    const auto c = service.subscribe(dir.path() + QStringLiteral("-link"), [&](WatchService::Events) { ++third; });
    QVERIFY(a && b && c);
    // The plain path, the one ending in "/." and the link are three spellings of one folder: three
    // subscriptions, one watch.
    QCOMPARE(service.watchCount(), 1);
    QCOMPARE(kernelWatches(service.descriptor()), 1);

    touch(dir.filePath(QStringLiteral("one")));
    // One touch can cause several events, so the counts are lower bounds.
    QTRY_VERIFY(first >= 1 && second >= 1 && third >= 1);

    // One owner leaving keeps the watch for the others.
    service.unsubscribe(*a);
    const int firstBefore = first;
    touch(dir.filePath(QStringLiteral("two")));
    QTRY_VERIFY(second >= 2 && third >= 2);
    // The others have been told about "two" by now, so a call to the ended subscription would have
    // shown.
    QCOMPARE(first, firstBefore);
    QCOMPARE(kernelWatches(service.descriptor()), 1);

    service.unsubscribe(*b);
    service.unsubscribe(*c);
    QCOMPARE(service.watchCount(), 0);
    QCOMPARE(kernelWatches(service.descriptor()), 0);
    QFile::remove(dir.path() + QStringLiteral("-link"));
}

void TestWatchService::wholeProcessUsesOneDescriptor()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WatchService &service = WatchService::shared();
    QVERIFY(service.descriptor() >= 0);
    // Counted after the shared service has its descriptor, so that one is already included.
    const int descriptors = inotifyDescriptors();
    QVERIFY(descriptors >= 1);

    // Twenty folders: twenty kernel watches, not one more descriptor.
    QList<WatchService::SubscriptionId> ids;
    for (int i = 0; i < 20; ++i) {
        const QString folder = dir.filePath(QString::number(i));
        QVERIFY(QDir().mkpath(folder));
        const auto id = service.subscribe(folder, [](WatchService::Events) {});
        QVERIFY(id);
        ids.append(*id);
    }
    QCOMPARE(inotifyDescriptors(), descriptors);
    // Exactly 20 also means the shared service held no watch before this test; one left over would
    // make 21.
    QCOMPARE(kernelWatches(service.descriptor()), 20);
    for (auto id : ids)
        service.unsubscribe(id);
    QCOMPARE(kernelWatches(service.descriptor()), 0);
}

void TestWatchService::deletedFolderEndsItsWatch()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("gone"));
    QVERIFY(QDir().mkpath(folder));
    WatchService service;

    WatchService::Events seen;
    int calls = 0;
    const auto id = service.subscribe(folder, [&](WatchService::Events events) {
        // Flags are collected over all calls, as the deletion may come in a later call than other
        // events.
        seen |= events;
        ++calls;
    });
    QVERIFY(id);
    QVERIFY(QDir(folder).removeRecursively());
    QTRY_VERIFY(seen.testFlag(WatchService::Event::FolderDeleted));
    // The watch goes away without an unsubscribe, because the folder itself is gone.
    QTRY_COMPARE(service.watchCount(), 0);
    QCOMPARE(kernelWatches(service.descriptor()), 0);

    // A new folder under the old name is a new watch; the ended subscription stays silent.
    QVERIFY(QDir().mkpath(folder));
    int fresh = 0;
    const auto again = service.subscribe(folder, [&](WatchService::Events) { ++fresh; });
    QVERIFY(again);
    const int callsBefore = calls;
    touch(folder + QStringLiteral("/new"));
    QTRY_VERIFY(fresh >= 1);
    QCOMPARE(calls, callsBefore);

    service.unsubscribe(*id); // an ended subscription may still be released
    service.unsubscribe(*again);
    QCOMPARE(service.watchCount(), 0);
}

void TestWatchService::handlersMayEndSubscriptionsDuringDelivery()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WatchService service;

    // The first subscriber ends its own subscription and the next one's within its call.
    std::optional<WatchService::SubscriptionId> first, second, third;
    int firstCalls = 0, secondCalls = 0, thirdCalls = 0;
    // The handler reads first and second by reference. They are filled when subscribe returns, and
    // events arrive later from the event loop, so both ids are set before it runs.
    first = service.subscribe(dir.path(), [&](WatchService::Events) {
        ++firstCalls;
        service.unsubscribe(*first);
        service.unsubscribe(*second);
    });
    second = service.subscribe(dir.path(), [&](WatchService::Events) { ++secondCalls; });
    third = service.subscribe(dir.path(), [&](WatchService::Events) { ++thirdCalls; });
    QVERIFY(first && second && third);

    touch(dir.filePath(QStringLiteral("a")));
    QTRY_COMPARE(thirdCalls, 1);
    QCOMPARE(firstCalls, 1);
    // The second subscription was still valid when delivery began, so the service has to notice
    // its end before calling the next handler.
    QCOMPARE(secondCalls, 0);
    QCOMPARE(service.watchCount(), 1);
    service.unsubscribe(*third);
    QCOMPARE(kernelWatches(service.descriptor()), 0);
}

void TestWatchService::unwatchableFolders_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("missing folder") << QStringLiteral("missing");
    QTest::newRow("a file, not a folder") << QStringLiteral("file.txt");
    QTest::newRow("empty path") << QString();
}

void TestWatchService::unwatchableFolders()
{
    QFETCH(QString, relative);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    touch(dir.filePath(QStringLiteral("file.txt")));
    WatchService service;
    // dir.filePath of an empty name would give the temporary folder itself, which can be watched,
    // so the empty path is passed on directly.
    const QString path = relative.isEmpty() ? QString() : dir.filePath(relative);
    QVERIFY(!service.subscribe(path, [](WatchService::Events) {}));
    // A refused subscription must leave no entry behind.
    QCOMPARE(service.watchCount(), 0);
}

QTEST_GUILESS_MAIN(TestWatchService)
#include "tst_watchservice.moc"
