/*
 * Checks that local files are not taken for cloud items and that the two cloud menu entries depend
 * on the flags of the selected items. The first test uses real files and counts the application's
 * timers, so a watcher left running would show. The second sets the flags by hand, which lets it
 * cover states that the first test says a file on disk does not reach.
 */
#include "core/CloudItems.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestCloudItems : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nothingIsEverInTheCloudOnly();
    void menuEntriesFollowTheItems_data();
    void menuEntriesFollowTheItems();
};

void TestCloudItems::nothingIsEverInTheCloudOnly()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Dropbox/a.txt"));
    // The folder's name alone must not turn its files into cloud items.
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Dropbox"))));
    QFile(file).open(QIODevice::WriteOnly);
    QVERIFY(!isCloudItem(file));
    QVERIFY(!isCloudOnly(file));

    // Nothing to download or remove: no request, and nothing left running to watch it.
    const auto timersBefore = QAbstractEventDispatcher::instance()->registeredTimers(QCoreApplication::instance()).size();
    QCOMPARE(downloadCloudItems({file, dir.path()}), 0);
    QCOMPARE(removeCloudDownloads({file}), 0);
    QCOMPARE(QAbstractEventDispatcher::instance()->registeredTimers(QCoreApplication::instance()).size(), timersBefore);
}

void TestCloudItems::menuEntriesFollowTheItems_data()
{
    QTest::addColumn<bool>("cloudItem");
    QTest::addColumn<bool>("cloudOnly");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("download");
    QTest::addColumn<bool>("remove");
    QTest::newRow("local file") << false << false << false << false << false;
    QTest::newRow("placeholder") << true << true << false << true << false;
    QTest::newRow("downloaded file") << true << false << false << false << true;
    // Unlike a downloaded file, a downloaded folder is not offered for removal.
    QTest::newRow("downloaded folder") << true << false << true << false << false;
}

void TestCloudItems::menuEntriesFollowTheItems()
{
    QFETCH(bool, cloudItem);
    QFETCH(bool, cloudOnly);
    QFETCH(bool, folder);
    QFETCH(bool, download);
    QFETCH(bool, remove);
    FileItem local;
    local.path = QStringLiteral("/home/ann/a.txt");
    FileItem item = local;
    item.isCloudItem = cloudItem;
    item.isCloudOnly = cloudOnly;
    item.isDirectory = folder;
    // The plain local item comes first, so one suitable item anywhere in the selection has to be
    // enough.
    QCOMPARE(offersDownloadNow({local, item}), download);
    QCOMPARE(offersRemoveDownload({local, item}), remove);
    // An empty selection offers no download.
    QVERIFY(!offersDownloadNow({}));
}

QTEST_GUILESS_MAIN(TestCloudItems)
#include "tst_clouditems.moc"
