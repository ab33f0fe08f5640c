#include "platform/Settings.h"

#include <QTemporaryDir>
#include <QTest>

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typedReadsFallBack_data();
    void typedReadsFallBack();
    void launchOptionsWinAndAreNeverStored();
    void launchOptionParsing_data();
    void launchOptionParsing();
    void listsAndDictionariesAreJson();

private:
    QTemporaryDir m_dir;
    QString file() const { return m_dir.filePath(QStringLiteral("Velto.conf")); }
};

void TestSettings::typedReadsFallBack_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<qint64>("intRead");
    QTest::addColumn<double>("doubleRead");
    QTest::addColumn<bool>("boolRead");

    // Defaults below: int 240, double 0.8, bool true.
    QTest::newRow("text where a number belongs") << "wide" << qint64(240) << 0.8 << true;
    QTest::newRow("a plain integer") << "300" << qint64(300) << 300.0 << true;
    QTest::newRow("false") << "false" << qint64(240) << 0.8 << false;
    QTest::newRow("a decimal is no integer") << "0.5" << qint64(240) << 0.5 << true;
    QTest::newRow("empty text") << "" << qint64(240) << 0.8 << true;
    QTest::newRow("a JSON list") << "[1,2]" << qint64(240) << 0.8 << true;
}

void TestSettings::typedReadsFallBack()
{
    QFETCH(QString, stored);
    QFETCH(qint64, intRead);
    QFETCH(double, doubleRead);
    QFETCH(bool, boolRead);

    Settings settings(file());
    settings.setString(QStringLiteral("value"), stored);
    QCOMPARE(settings.intValue(QStringLiteral("value"), 240), intRead);
    QCOMPARE(settings.doubleValue(QStringLiteral("value"), 0.8), doubleRead);
    QCOMPARE(settings.boolValue(QStringLiteral("value"), true), boolRead);
    QCOMPARE(settings.intValue(QStringLiteral("absent"), 7), qint64(7));
    QVERIFY(!settings.string(QStringLiteral("absent")).has_value());
    settings.remove(QStringLiteral("value"));
}

void TestSettings::launchOptionsWinAndAreNeverStored()
{
    {
        Settings settings(file());
        settings.setInt(QStringLiteral("gridSize"), 96);
        settings.setLaunchOptions({QStringLiteral("velto"), QStringLiteral("-gridSize"), QStringLiteral("128"),
                                   QStringLiteral("-VeltoSnapshot"), QStringLiteral("1")});
        QCOMPARE(settings.intValue(QStringLiteral("gridSize"), 0), qint64(128));
        QCOMPARE(settings.string(QStringLiteral("VeltoSnapshot")), std::optional<QString>(QStringLiteral("1")));
        QVERIFY(!settings.storedKeys().contains(QStringLiteral("VeltoSnapshot")));
        settings.sync();
    }
    Settings again(file());
    QCOMPARE(again.intValue(QStringLiteral("gridSize"), 0), qint64(96));
    QVERIFY(!again.contains(QStringLiteral("VeltoSnapshot")));
}

void TestSettings::launchOptionParsing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("pairs after the program") << QStringList{"velto", "-A", "1", "-B", "two"} << QStringList{"A", "B"};
    QTest::newRow("double dash is an argument, not an option")
        << QStringList{"velto", "--selftest", "-A", "1"} << QStringList{"A"};
    QTest::newRow("a trailing key without value is ignored") << QStringList{"velto", "-A"} << QStringList{};
    QTest::newRow("the program name is never a key") << QStringList{"-velto", "x"} << QStringList{};
}

void TestSettings::launchOptionParsing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, keys);
    QStringList parsed = Settings::parseLaunchOptions(arguments).keys();
    parsed.sort();
    QCOMPARE(parsed, keys);
}

void TestSettings::listsAndDictionariesAreJson()
{
    Settings settings(file());
    settings.setStringList(QStringLiteral("recentFolders"), {QStringLiteral("/a, b"), QStringLiteral("/c")});
    QCOMPARE(settings.stringList(QStringLiteral("recentFolders")), (QStringList{"/a, b", "/c"}));
    QCOMPARE(settings.string(QStringLiteral("recentFolders")), std::optional<QString>(QStringLiteral("[\"/a, b\",\"/c\"]")));

    settings.setJson(QStringLiteral("folderViews"), QJsonObject{{QStringLiteral("/x"), QStringLiteral("grid")}});
    QCOMPARE(settings.jsonObject(QStringLiteral("folderViews"))->value(QStringLiteral("/x")).toString(),
             QStringLiteral("grid"));
    // A list holding something other than strings is of the wrong type.
    settings.setString(QStringLiteral("recentQueries"), QStringLiteral("[1, 2]"));
    QCOMPARE(settings.stringList(QStringLiteral("recentQueries"), {QStringLiteral("d")}), QStringList{"d"});
    QVERIFY(!settings.jsonObject(QStringLiteral("recentQueries")).has_value());
}

QTEST_APPLESS_MAIN(TestSettings)
#include "tst_settings.moc"
