/*
 * Checks how storeViewMode and storedViewMode remember a view mode per folder in the settings
 * value folderViews, a JSON dictionary from folder path to mode name. The tests store through
 * these functions, or put content straight into the settings, and then look at what is read back
 * and how many entries remain. The later ones cover the size limit, where a new folder pushes out
 * an old one.
 */
#include "browser/FolderViewMemory.h"
#include "platform/Settings.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

class TestFolderViewMemory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void storeAndReadBackStandardized();
    void unreadableValues_data();
    void unreadableValues();
    void keepsTheNewest600();
    void overwritingKeepsTheCount();
    void oversizedDictionaryShrinksOnePerStore();

private:
    // Declared before m_settings, so that when the test object is destroyed the folder outlives
    // the Settings object with its file in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Settings> m_settings;
};

// Qt Test calls init before each test and each data row, so every one starts with no remembered
// views.
void TestFolderViewMemory::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<Settings>(m_dir->filePath(QStringLiteral("Velto.conf")));
}

void TestFolderViewMemory::storeAndReadBackStandardized()
{
    QVERIFY(!storedViewMode(QStringLiteral("/a/b"), *m_settings));
    storeViewMode(ViewMode::grid, QStringLiteral("/a/./b/"), *m_settings);
    QCOMPARE(storedViewMode(QStringLiteral("/a/b"), *m_settings), ViewMode::grid);
    // Reads the raw value to pin the stored form: the key is the cleaned path, the value the
    // mode's name in lower case.
    QCOMPARE(m_settings->jsonObject(QStringLiteral("folderViews"))->value(QStringLiteral("/a/b")).toString(),
             QStringLiteral("grid"));
    // The reset of remembered views removes the dictionary; nothing is remembered then.
    m_settings->remove(QStringLiteral("folderViews"));
    QVERIFY(!storedViewMode(QStringLiteral("/a/b"), *m_settings));
}

void TestFolderViewMemory::unreadableValues_data()
{
    QTest::addColumn<QString>("json");
    QTest::newRow("unknown mode") << R"({"/a":"gallery"})";
    // Mode names are compared with case, so Grid is as unknown as gallery.
    QTest::newRow("mode in capitals") << R"({"/a":"Grid"})";
    QTest::newRow("a number") << R"({"/a":3})";
    // Valid JSON, but an array has no keys to look up.
    QTest::newRow("not a dictionary") << R"(["/a","grid"])";
    QTest::newRow("not JSON") << "grid";
}

void TestFolderViewMemory::unreadableValues()
{
    QFETCH(QString, json);
    m_settings->setString(QStringLiteral("folderViews"), json);
    QVERIFY(!storedViewMode(QStringLiteral("/a"), *m_settings));
    // A store over unreadable content starts a fresh dictionary.
    storeViewMode(ViewMode::tree, QStringLiteral("/b"), *m_settings);
    QCOMPARE(storedViewMode(QStringLiteral("/b"), *m_settings), ViewMode::tree);
}

void TestFolderViewMemory::keepsTheNewest600()
{
    for (int i = 0; i < 601; ++i)
        storeViewMode(ViewMode::columns, QStringLiteral("/f") + QString::number(i), *m_settings);
    // 601 stores are one too many, so /f0 goes and /f1 to /f600 stay. QJsonObject sorts its keys
    // and keeps no insertion order, so its key order cannot tell which entry is oldest.
    QCOMPARE(m_settings->jsonObject(QStringLiteral("folderViews"))->size(), maxFolderViews);
    QVERIFY(!storedViewMode(QStringLiteral("/f0"), *m_settings));
    QCOMPARE(storedViewMode(QStringLiteral("/f1"), *m_settings), ViewMode::columns);
    QCOMPARE(storedViewMode(QStringLiteral("/f600"), *m_settings), ViewMode::columns);

    // Storing an old folder again makes it the newest: the next eviction takes /f2.
    storeViewMode(ViewMode::grid, QStringLiteral("/f1"), *m_settings);
    storeViewMode(ViewMode::grid, QStringLiteral("/new"), *m_settings);
    QCOMPARE(storedViewMode(QStringLiteral("/f1"), *m_settings), ViewMode::grid);
    QVERIFY(!storedViewMode(QStringLiteral("/f2"), *m_settings));
    QCOMPARE(storedViewMode(QStringLiteral("/new"), *m_settings), ViewMode::grid);
}

void TestFolderViewMemory::overwritingKeepsTheCount()
{
    for (int i = 0; i < 600; ++i)
        storeViewMode(ViewMode::columns, QStringLiteral("/f") + QString::number(i), *m_settings);
    // The dictionary is exactly full here. Evicting without looking whether the key exists would
    // drop a folder needlessly and leave 599.
    storeViewMode(ViewMode::list, QStringLiteral("/f0"), *m_settings);
    QCOMPARE(m_settings->jsonObject(QStringLiteral("folderViews"))->size(), 600);
    QCOMPARE(storedViewMode(QStringLiteral("/f0"), *m_settings), ViewMode::list);
}

void TestFolderViewMemory::oversizedDictionaryShrinksOnePerStore()
{
    // Written by hand, without the order of stores: every old entry counts as older than a new one.
    QJsonObject views;
    for (int i = 0; i < 650; ++i)
        views.insert(QStringLiteral("/old") + QString::number(i), QStringLiteral("tree"));
    m_settings->setJson(QStringLiteral("folderViews"), views);
    storeViewMode(ViewMode::grid, QStringLiteral("/zzz-newest"), *m_settings);
    // 650 plus the new one makes 651, and one old entry goes. The surplus over 600 is not cleared
    // in one store.
    QCOMPARE(m_settings->jsonObject(QStringLiteral("folderViews"))->size(), 650);
    QCOMPARE(storedViewMode(QStringLiteral("/zzz-newest"), *m_settings), ViewMode::grid);
}

QTEST_APPLESS_MAIN(TestFolderViewMemory)
#include "tst_folderviewmemory.moc"
