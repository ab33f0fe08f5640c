// The shared cache of mounted volumes and the roots of name searches.
#include "core/FolderListing.h"
#include "platform/Settings.h"
#include "core/VolumeCache.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

using Insights::VolumeCache;

// Apart from theSystemsVolumes, each test hands the cache its own measuring function and starting
// list, and so decides what a refresh finds without touching the machine's volumes.
class TestVolumeCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refreshStoresAndCounts();
    void olderRefreshNeverOverwritesNewer();
    void searchRoots_data();
    void searchRoots();
    void theSystemsVolumes();
};

void TestVolumeCache::refreshStoresAndCounts()
{
    const VolumeInfo root{"/", "Computer", 5, 10, true, false};
    const VolumeInfo disk{"/media/al/Disk", "Disk", 1, 2, false, true};
    // Atomic because the measuring function may run on another thread than the test.
    std::atomic<int> measured{0};
    VolumeCache cache([&] { return ++measured == 1 ? QList<VolumeInfo>{root, disk} : QList<VolumeInfo>{root}; }, {root});
    // Before the first refresh the cache serves the starting list at version 0.
    QCOMPARE(cache.values(), QList<VolumeInfo>{root});
    QCOMPARE(cache.version(), 0);
    QSignalSpy changes(&cache, &VolumeCache::versionChanged);

    QFuture<QList<VolumeInfo>> first = cache.refresh();
    QTRY_VERIFY(first.isFinished());
    // By the time the future answers, the cache holds the list and the version has moved.
    QCOMPARE(first.result(), (QList<VolumeInfo>{root, disk}));
    QCOMPARE(cache.values(), (QList<VolumeInfo>{root, disk}));
    QCOMPARE(cache.version(), 1);
    // Every refresh counts, changed or not; the unmounted disk goes with the next one.
    QFuture<QList<VolumeInfo>> second = cache.refresh();
    QTRY_VERIFY(second.isFinished());
    QCOMPARE(cache.values(), QList<VolumeInfo>{root});
    QCOMPARE(cache.version(), 2);
    // One signal for each refresh.
    QCOMPARE(changes.size(), 2);
}

void TestVolumeCache::olderRefreshNeverOverwritesNewer()
{
    const VolumeInfo root{"/", "Computer", 5, 10, true, false};
    const VolumeInfo disk{"/media/al/Disk", "Disk", 1, 2, false, true};
    // The first measurement (the disk still mounted) is held back until the second is stored.
    QSemaphore releaseFirst;
    std::atomic<int> calls{0};
    VolumeCache cache(
        [&]() -> QList<VolumeInfo> {
            // Only the first call blocks; the second passes straight through and finishes first.
            if (++calls == 1) {
                releaseFirst.acquire();
                return {root, disk};
            }
            return {root};
        },
        {root});
    QFuture<QList<VolumeInfo>> older = cache.refresh();
    // The first measurement must have begun before the second is asked for. Otherwise the second
    // could take call number 1 and block in its place.
    QTRY_COMPARE(calls.load(), 1);
    QFuture<QList<VolumeInfo>> newer = cache.refresh();
    QTRY_VERIFY(newer.isFinished());
    QCOMPARE(cache.values(), QList<VolumeInfo>{root});
    releaseFirst.release();
    QTRY_VERIFY(older.isFinished());
    QCOMPARE(cache.values(), QList<VolumeInfo>{root});
    // The overtaken refresh answers with the list the cache holds, not with the root and disk it
    // measured itself.
    QCOMPARE(older.result(), QList<VolumeInfo>{root});
    // Both refreshes count, although the older list was dropped.
    QCOMPARE(cache.version(), 2);
}

void TestVolumeCache::searchRoots_data()
{
    QTest::addColumn<bool>("homeOnly");
    QTest::addColumn<QStringList>("roots");
    // /mnt/data is marked internal, like /, and gets no root of its own. The disk and the share
    // differ in their last flag, yet both are searched.
    QTest::newRow("home and the drives that are not internal")
        << false << QStringList{homeFolderPath(), "/media/al/Disk", "/run/user/1000/gvfs/smb-share:server=nas,share=films"};
    QTest::newRow("VeltoHomeOnly") << true << QStringList{homeFolderPath()};
}

void TestVolumeCache::searchRoots()
{
    QFETCH(bool, homeOnly);
    QFETCH(QStringList, roots);
    QTemporaryDir folder;
    // A file in a temporary folder keeps the user's own settings out of the test.
    Settings settings(folder.filePath("Velto.conf"));
    settings.setBool("VeltoHomeOnly", homeOnly);
    const QList<VolumeInfo> volumes{{"/", "Computer", 5, 10, true, false},
                                    {"/mnt/data", "Data", 5, 10, true, false},
                                    {"/media/al/Disk", "Disk", 1, 2, false, true},
                                    {"/run/user/1000/gvfs/smb-share:server=nas,share=films", "films on nas", 1, 2, false, false}};
    // No refresh is made, so the roots come from the starting list and the empty measurement plays
    // no part.
    VolumeCache cache([] { return QList<VolumeInfo>(); }, volumes);
    QCOMPARE(Insights::searchRoots(cache, settings), roots);
}

void TestVolumeCache::theSystemsVolumes()
{
    // The root file system is always there, internal and first.
    const QList<VolumeInfo> volumes = Insights::measureVolumes();
    QVERIFY(!volumes.isEmpty());
    QCOMPARE(volumes.first().path, QString("/"));
    QVERIFY(volumes.first().isInternal);
    for (qsizetype i = 1; i < volumes.size(); ++i) {
        const VolumeInfo &a = volumes[i - 1];
        const VolumeInfo &b = volumes[i];
        // Internal volumes come first, and names ascend within each group; true counts as greater
        // than false.
        QVERIFY(a.isInternal > b.isInternal || (a.isInternal == b.isInternal && a.name <= b.name));
        QVERIFY(b.total > 0);
    }
}

// The waits above need an event loop but no display.
QTEST_GUILESS_MAIN(TestVolumeCache)
#include "tst_volumecache.moc"
