#include "core/DirCache.h"
#include "platform/WatchService.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestDirCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void loadStartsOneFetchUnlessForced();
    void onlyTheNewestFetchIsStored();
    void invalidatedFetchStoresNothing();
    void burstOfChangesReloadsOnce();
    void deletedFolderBecomesAnError();
    void errorClearsAfterASuccessfulReload();
    void hiddenEntriesFollowTheRule();
    void emptyCacheStaysQuiet();
    void lateResultAfterTheCacheIsGone();

private:
    QString folder(const QString &name) const { return m_dir->filePath(name); }
    static QList<FileItem> await(QFuture<QList<FileItem>> future);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<WatchService> m_service;
};

QList<FileItem> TestDirCache::await(QFuture<QList<FileItem>> future)
{
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 20'000) || future.resultCount() == 0)
        return {};
    return future.result();
}

void TestDirCache::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Each test gets its own descriptor: watches of one test never reach the next.
    m_service = std::make_unique<WatchService>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("a/sub")));
    writeFile(folder(QStringLiteral("a/one.txt")), "x");
    writeFile(folder(QStringLiteral("a/.dot")), "x");
}

void TestDirCache::loadStartsOneFetchUnlessForced()
{
    DirCache cache(nullptr, m_service.get());
    const QString a = folder(QStringLiteral("a"));
    cache.load(a);
    cache.load(a);
    QCOMPARE(cache.generation(a), 1);
    QVERIFY(cache.loading().contains(a));
    QTRY_VERIFY(cache.loading().isEmpty());
    QCOMPARE(cache.contents().value(a).size(), 2);
    QVERIFY(cache.isWatching(a));
    cache.load(a); // has a listing
    QCOMPARE(cache.generation(a), 1);
    cache.load(a, true);
    cache.load(a, true);
    QCOMPARE(cache.generation(a), 3);
    QTRY_VERIFY(cache.loading().isEmpty());
}

void TestDirCache::onlyTheNewestFetchIsStored()
{
    DirCache cache(nullptr, m_service.get());
    const QString a = folder(QStringLiteral("a"));
    QFuture<QList<FileItem>> older = cache.fetch(a);
    writeFile(folder(QStringLiteral("a/two.txt")), "x");
    QFuture<QList<FileItem>> newer = cache.fetch(a);
    QCOMPARE(await(newer).size(), 3);
    await(older); // may have listed before or after the write: either way it is not stored
    QCOMPARE(cache.contents().value(a).size(), 3);
    QVERIFY(cache.loading().isEmpty());
}

void TestDirCache::invalidatedFetchStoresNothing()
{
    DirCache cache(nullptr, m_service.get());
    const QString a = folder(QStringLiteral("a"));
    const QString sub = folder(QStringLiteral("a/sub"));
    await(cache.fetch(a));
    QSignalSpy contents(&cache, &DirCache::contentsChanged);
    QFuture<QList<FileItem>> inFlight = cache.fetch(sub);
    // On a busy machine the listing can finish before fetch returns, and then it has been
    // stored (and announced) already: count from here.
    const qsizetype before = contents.count();
    cache.invalidateAll();
    QCOMPARE(contents.count(), before + 1);
    QVERIFY(!cache.isWatching(a));
    await(inFlight);
    QVERIFY(cache.contents().isEmpty());
    QVERIFY(cache.loading().isEmpty());
    QCOMPARE(contents.count(), before + 1);
    QCOMPARE(cache.generation(a), 2);
    QCOMPARE(cache.generation(sub), 2);
}

void TestDirCache::burstOfChangesReloadsOnce()
{
    DirCache cache(nullptr, m_service.get());
    const QString a = folder(QStringLiteral("a"));
    await(cache.fetch(a));
    QVERIFY(cache.isWatching(a));
    QSignalSpy contents(&cache, &DirCache::contentsChanged);
    for (int i = 0; i < 10; ++i) {
        writeFile(folder(QStringLiteral("a/burst-%1.txt").arg(i)), "x");
        // UNAVOIDABLE: the burst itself is timed: each change comes well inside the quiet
        // time the cache waits for, so every one restarts the wait.
        QTest::qWait(20);
    }
    QTRY_COMPARE(contents.count(), 1);
    // Once the changes' notes have arrived, nothing more is due.
    waitForPendingWork();
    QVERIFY(cache.isSettled());
    QCOMPARE(contents.count(), 1);
    QCOMPARE(cache.generation(a), 2);
    QCOMPARE(cache.contents().value(a).size(), 12);
    QVERIFY(cache.hasPendingReload(a)); // the spent reload stays until it is replaced or cleared
}

void TestDirCache::deletedFolderBecomesAnError()
{
    DirCache cache(nullptr, m_service.get());
    const QString sub = folder(QStringLiteral("a/sub"));
    await(cache.fetch(sub));
    QVERIFY(cache.contents().contains(sub));
    QVERIFY(QDir(sub).removeRecursively());
    QTRY_VERIFY(cache.errors().contains(sub));
    QCOMPARE(cache.errors().value(sub), QStringLiteral("The folder “sub” doesn’t exist."));
    QVERIFY(cache.contents().contains(sub));
    QVERIFY(cache.contents().value(sub).isEmpty());
}

void TestDirCache::errorClearsAfterASuccessfulReload()
{
    DirCache cache(nullptr, m_service.get());
    const QString later = folder(QStringLiteral("later"));
    QSignalSpy errors(&cache, &DirCache::errorsChanged);
    QVERIFY(await(cache.fetch(later)).isEmpty());
    QVERIFY(cache.errors().contains(later));
    QVERIFY(!cache.isWatching(later));
    cache.load(later); // has an entry: no retry
    QCOMPARE(cache.generation(later), 1);

    QVERIFY(QDir().mkpath(later));
    writeFile(later + QStringLiteral("/new.txt"), "x");
    cache.reloadAll();
    QVERIFY(cache.hasPendingReload(later));
    QTRY_COMPARE(cache.generation(later), 2);
    QTRY_VERIFY(!cache.errors().contains(later));
    QCOMPARE(cache.contents().value(later).size(), 1);
    QVERIFY(cache.isWatching(later));
    QCOMPARE(errors.count(), 2);
}

void TestDirCache::hiddenEntriesFollowTheRule()
{
    DirCache cache(nullptr, m_service.get());
    const QString a = folder(QStringLiteral("a"));
    QCOMPARE(await(cache.fetch(a)).size(), 2);
    bool show = true;
    cache.setShowHidden([&show] { return show; });
    QCOMPARE(await(cache.fetch(a)).size(), 3);
}

void TestDirCache::emptyCacheStaysQuiet()
{
    DirCache cache(nullptr, m_service.get());
    QSignalSpy contents(&cache, &DirCache::contentsChanged);
    QSignalSpy errors(&cache, &DirCache::errorsChanged);
    cache.invalidateAll();
    cache.reloadAll();
    QVERIFY(cache.isSettled());
    waitForPendingWork();
    QCOMPARE(contents.count(), 0);
    QCOMPARE(errors.count(), 0);
    QVERIFY(cache.contents().isEmpty());
}

void TestDirCache::lateResultAfterTheCacheIsGone()
{
    // A listing whose worker finishes before fetch() has handed over the future is stored
    // at once, on the main thread, and is not late at all: such a try proves nothing here.
    for (int attempt = 0; attempt < 50; ++attempt) {
        auto cache = std::make_unique<DirCache>(nullptr, m_service.get());
        QFuture<QList<FileItem>> inFlight = cache->fetch(folder(QStringLiteral("a")));
        const bool late = !inFlight.isFinished();
        cache.reset();
        if (!late)
            continue;
        // The listing finishes with nobody to store it: the caller's future ends without a
        // result, and no watch was set up for the gone cache.
        QTRY_VERIFY_WITH_TIMEOUT(inFlight.isFinished(), 20'000);
        QVERIFY(inFlight.isCanceled());
        QCOMPARE(inFlight.resultCount(), 0);
        QCOMPARE(m_service->watchCount(), 0);
        return;
    }
    QFAIL("every listing finished before fetch() returned");
}

QTEST_GUILESS_MAIN(TestDirCache)
#include "tst_dircache.moc"
