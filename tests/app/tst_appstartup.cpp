// Start-up: the one-time copy of Quarn's settings, the launch options, and the values that
// open and restore browser windows.
#include "shell/BrowserWindowRequest.h"
#include "shell/LaunchOptions.h"
#include "app/QuarnMigration.h"
#include "app/Startup.h"
#include "shell/VeltoApp.h"
#include "app/WindowSession.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "platform/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// Each test works on its own settings files in a temporary folder, but VeltoApp::shared() is one
// object for the whole run, so what a test leaves there is still present in the next.
class TestAppStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void quarnSettingsAreCopiedOnce();
    void noQuarnSettingsStillMarksTheCopy();
    void quarnFileThatIsNotTheUsersOwnIsNotRead();
    void launchDefaultsQueueTheFolder();
    void selfTestArgument_data();
    void selfTestArgument();
    void clickPoint_data();
    void clickPoint();
    void snapshotOptions();
    void requestCoding_data();
    void requestCoding();
    void requestKeepsTheFolderName_data();
    void requestKeepsTheFolderName();
    void sessionRoundTrip();

private:
    // Declared before m_settings, so that when the test object is destroyed the settings go first,
    // while their folder still exists.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Settings> m_settings;
    // Only a path: the temporary folder starts empty, so there is no Quarn file until a test
    // writes one.
    QString quarnFile() const { return m_dir->filePath(QStringLiteral("Quarn/Quarn.conf")); }
};

// Qt Test calls this before every test function and every data row, so no row sees settings stored
// by an earlier one.
void TestAppStartup::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<Settings>(m_dir->filePath(QStringLiteral("Velto/Velto.conf")));
    // Empties the shared queue. A folder left from an earlier test would break the exact
    // comparison of pendingFolders() in launchDefaultsQueueTheFolder.
    while (VeltoApp::shared().takePendingFolder()) {
    }
}

void TestAppStartup::quarnSettingsAreCopiedOnce()
{
    {
        // The block ends the life of this QSettings, whose destructor writes its pending changes,
        // so the file is complete before the copy reads it.
        QSettings quarn(quarnFile(), QSettings::IniFormat);
        quarn.setValue(QStringLiteral("viewMode"), QStringLiteral("grid"));
        quarn.setValue(QStringLiteral("recentFolders"), QStringLiteral("[\"/srv\"]"));
        quarn.setValue(QStringLiteral("NSWindow Frame main"), QStringLiteral("0 0 800 600"));
        quarn.setValue(QStringLiteral("QuarnLastVersion"), QStringLiteral("0.9"));
        quarn.setValue(QStringLiteral("nsLower"), QStringLiteral("kept: the test is case-sensitive"));
    }
    // Velto already has a value of its own for this key. The first copy replaces it: "list"
    // becomes "grid".
    m_settings->setString(QStringLiteral("viewMode"), QStringLiteral("list"));

    // Five keys were written and two are left out, the window frame and Quarn's last version,
    // which makes three. "nsLower" counts because the "NS" prefix is matched with its case.
    QCOMPARE(migrateQuarnSettings(*m_settings, quarnFile()), 3);
    QCOMPARE(m_settings->stringValue(QStringLiteral("viewMode")), QStringLiteral("grid"));
    // Quarn's value was JSON text in a string, and it must still read as a list after the copy.
    QCOMPARE(m_settings->stringList(QStringLiteral("recentFolders")), QStringList{QStringLiteral("/srv")});
    QCOMPARE(m_settings->stringValue(QStringLiteral("nsLower")), QStringLiteral("kept: the test is case-sensitive"));
    QVERIFY(!m_settings->contains(QStringLiteral("NSWindow Frame main")));
    QVERIFY(!m_settings->contains(QStringLiteral("QuarnLastVersion")));
    QVERIFY(m_settings->boolValue(QStringLiteral("migratedFromQuarn"), false));

    // Quarn's file changes later, and Velto's value too: nothing is copied again.
    QSettings(quarnFile(), QSettings::IniFormat).setValue(QStringLiteral("viewMode"), QStringLiteral("columns"));
    m_settings->setString(QStringLiteral("viewMode"), QStringLiteral("tree"));
    // The count is 0 although Quarn's file now says "columns", and the user's later choice "tree"
    // survives.
    QCOMPARE(migrateQuarnSettings(*m_settings, quarnFile()), 0);
    QCOMPARE(m_settings->stringValue(QStringLiteral("viewMode")), QStringLiteral("tree"));
    // Nothing is taken out of Quarn's file.
    QVERIFY(QSettings(quarnFile(), QSettings::IniFormat).contains(QStringLiteral("QuarnLastVersion")));
}

// A missing file counts as a finished copy: nothing is copied, yet the mark is set.
void TestAppStartup::noQuarnSettingsStillMarksTheCopy()
{
    QCOMPARE(migrateQuarnSettings(*m_settings, quarnFile()), 0);
    QVERIFY(m_settings->boolValue(QStringLiteral("migratedFromQuarn"), false));
}

void TestAppStartup::quarnFileThatIsNotTheUsersOwnIsNotRead()
{
    // A link in Quarn's place (to anything: another user's file, a device) is not followed.
    const QString real = m_dir->filePath(QStringLiteral("elsewhere.conf"));
    // The target holds a good setting, so a count of 0 can only mean that the link was refused,
    // not that there was nothing to copy. The temporary QSettings writes the file when the
    // statement ends.
    QSettings(real, QSettings::IniFormat).setValue(QStringLiteral("viewMode"), QStringLiteral("grid"));
    // QFile::link does not create parent folders, so Quarn's folder has to exist first.
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("Quarn"))));
    QVERIFY(QFile::link(real, quarnFile()));
    QCOMPARE(migrateQuarnSettings(*m_settings, quarnFile()), 0);
    QVERIFY(!m_settings->contains(QStringLiteral("viewMode")));
    QVERIFY(m_settings->boolValue(QStringLiteral("migratedFromQuarn"), false));
}

// applyLaunchDefaults does several jobs in one call: it takes in the options, queues the folder,
// and runs the settings copy. Passing quarnFile() keeps the copy within the temporary folder.
void TestAppStartup::launchDefaultsQueueTheFolder()
{
    applyLaunchDefaults({QStringLiteral("velto"), QStringLiteral("-VeltoFolder"), QStringLiteral("~/Projects"),
                         QStringLiteral("-VeltoPlay"), QStringLiteral("~/Music")},
                        *m_settings, quarnFile());
    // The "~" is expanded before the folder is queued, so "~/Projects" arrives as a full path
    // under the home folder.
    QCOMPARE(VeltoApp::shared().pendingFolders(), QStringList{Paths::homeFolder() + "/Projects"});
    QCOMPARE(VeltoApp::shared().launchOptions().play, std::optional<QString>(Paths::homeFolder() + "/Music"));
    QVERIFY(!VeltoApp::shared().launchOptions().snapshotMode());
    // Launch options hold for the run only.
    QVERIFY(!m_settings->storedKeys().contains(QStringLiteral("VeltoFolder")));
    // No Quarn file exists here, so the mark alone shows that the copy was run.
    QVERIFY(m_settings->boolValue(QStringLiteral("migratedFromQuarn"), false));
}

void TestAppStartup::selfTestArgument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("selfTest");
    QTest::addColumn<QString>("batch");
    QTest::newRow("alone") << QStringList{"velto", "--selftest"} << true << QString();
    QTest::newRow("among others") << QStringList{"velto", "-VeltoFolder", "/tmp", "--selftest"} << true << QString();
    QTest::newRow("one batch") << QStringList{"velto", "--selftest=conversions"} << true << QStringLiteral("conversions");
    QTest::newRow("a batch among others")
        << QStringList{"velto", "-VeltoFolder", "/tmp", "--selftest=fileops"} << true << QStringLiteral("fileops");
    // The argument must be exactly "--selftest" or go on with "=". A plain prefix test would
    // wrongly accept "--selftests".
    QTest::newRow("a longer argument") << QStringList{"velto", "--selftests"} << false << QString();
    QTest::newRow("a longer argument with a batch") << QStringList{"velto", "--selftests=ai"} << false << QString();
    // The first argument is the program's name and is not looked at, even when it reads like the
    // option.
    QTest::newRow("the program's own name") << QStringList{"--selftest"} << false << QString();
}

void TestAppStartup::selfTestArgument()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, selfTest);
    QFETCH(QString, batch);
    QCOMPARE(isSelfTestMode(arguments), selfTest);
    QCOMPARE(selfTestBatch(arguments), batch);
}

void TestAppStartup::clickPoint_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("clicks");
    QTest::addColumn<QPointF>("point");
    QTest::newRow("two numbers") << "120,48.5" << true << QPointF(120, 48.5);
    // The empty piece between the commas is passed over, which leaves 120 and 48.
    QTest::newRow("two commas between them") << "120,,48" << true << QPointF(120, 48);
    // " 48" with its blank does not count as a number, so only 120 is left and there is no point.
    QTest::newRow("a blank after the comma") << "120, 48" << false << QPointF();
    QTest::newRow("one number") << "120" << false << QPointF();
    // "x" is passed over like an empty piece. What counts is that two numbers remain, here 1 and
    // 2.
    QTest::newRow("a word among three") << "1,x,2" << true << QPointF(1, 2);
}

void TestAppStartup::clickPoint()
{
    QFETCH(QString, text);
    QFETCH(bool, clicks);
    QFETCH(QPointF, point);
    const std::optional<QPointF> parsed = LaunchOptions::parseClick(text);
    QCOMPARE(parsed.has_value(), clicks);
    // Rows without a click carry an empty point as a filler, and reading an empty optional would
    // be undefined.
    if (clicks)
        QCOMPARE(*parsed, point);
}

void TestAppStartup::snapshotOptions()
{
    m_settings->setLaunchOptions({QStringLiteral("velto"), QStringLiteral("-VeltoSnapshot"), QStringLiteral("list"),
                                  QStringLiteral("-VeltoSnapshotDelay"), QStringLiteral("10"),
                                  QStringLiteral("-VeltoClick"), QStringLiteral("5,6")});
    LaunchOptions options = LaunchOptions::read(*m_settings);
    QCOMPARE(options.snapshot, std::optional<QString>(QStringLiteral("list")));
    QCOMPARE(options.snapshotDelay, 10.0);
    // A snapshot delay of 10 puts the click at 8, two before it. With the delay of 0 further down
    // the click delay is 2, not the -2 that plain subtraction would give.
    QCOMPARE(options.clickDelay(), 8.0);
    QCOMPARE(options.click, std::optional<QPointF>(QPointF(5, 6)));

    m_settings->setLaunchOptions({QStringLiteral("velto"), QStringLiteral("-VeltoSnapshot"), QStringLiteral("list"),
                                  QStringLiteral("-VeltoSnapshotDelay"), QStringLiteral("soon")});
    options = LaunchOptions::read(*m_settings);
    // A delay that is no number reads as 0. It does not fall back to the 4 expected when the
    // option is not read at all.
    QCOMPARE(options.snapshotDelay, 0.0);
    QCOMPARE(options.clickDelay(), 2.0);

    // Without snapshot mode the snapshot family is not read.
    m_settings->setLaunchOptions({QStringLiteral("velto"), QStringLiteral("-VeltoSnapshotDelay"), QStringLiteral("1")});
    // The result is 4 and not the 1 that was passed. This also needs setLaunchOptions to replace
    // the earlier options: a "-VeltoSnapshot" left from the call before would turn snapshot mode
    // on.
    QCOMPARE(LaunchOptions::read(*m_settings).snapshotDelay, 4.0);
}

void TestAppStartup::requestCoding_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("decodes");
    // The folder is stored as a file URL, so "%20" must come back as a blank; requestCoding
    // compares it with "/srv/My Files".
    QTest::newRow("both keys") << R"({"id":"2b1e9c1a-6a0e-4bbe-9a57-5d1d3a1f0c11","folder":"file:///srv/My%20Files"})"
                               << true;
    QTest::newRow("no id") << R"({"folder":"file:///srv"})" << false;
    QTest::newRow("an id that is no uuid") << R"({"id":"abc","folder":"file:///srv"})" << false;
    QTest::newRow("no folder") << R"({"id":"2b1e9c1a-6a0e-4bbe-9a57-5d1d3a1f0c11"})" << false;
    // The id is valid here, so the address alone makes the request fail: only a file URL names a
    // folder.
    QTest::newRow("a web address") << R"({"id":"2b1e9c1a-6a0e-4bbe-9a57-5d1d3a1f0c11","folder":"https://x.org/"})"
                                   << false;
}

// A saved tab comes back in its own folder, also when its name is not UTF-8 (stored as
// U+FFFD, it came back in that folder's twin) or holds characters past U+FFFF.
void TestAppStartup::requestKeepsTheFolderName_data()
{
    QTest::addColumn<QByteArray>("folder");
    // In UTF-8 the byte e9 opens a longer sequence, so at the end of a name it is incomplete and
    // cannot be decoded.
    QTest::newRow("a byte that is not UTF-8") << QByteArray("/srv/caf\xe9");
    // The first four bytes are one complete character. The second 80 is a continuation byte with
    // nothing to continue, so a valid character and a stray byte stand side by side.
    QTest::newRow("a byte after a character past U+FFFF") << QByteArray("/srv/\xf0\x9f\x92\x80\x80");
    QTest::newRow("skull, folder and floppy") << QByteArray("/srv/\xf0\x9f\x92\x80 \xf0\x9f\x93\x81\xf0\x9f\x92\xbe");
    // Left unescaped in a URL, "#" would start a fragment and "?" a query, and "%41" would turn
    // into "A".
    QTest::newRow("signs URLs keep for themselves") << QByteArray("/srv/a #1 ?b %41");
}

void TestAppStartup::requestKeepsTheFolderName()
{
    QFETCH(QByteArray, folder);
    const BrowserWindowRequest request = BrowserWindowRequest::forFolder(FileNames::fromKernel(folder));
    // Goes through real JSON bytes rather than handing the object straight back, so a name that
    // survives in memory but not as written text is caught too.
    const QByteArray stored = QJsonDocument(request.toJson()).toJson();
    const std::optional<BrowserWindowRequest> back = BrowserWindowRequest::fromJson(QJsonDocument::fromJson(stored).object());
    QVERIFY(back);
    // Compared as kernel bytes, because those decide which folder is opened; two names can look
    // alike and still differ here.
    QCOMPARE(FileNames::toKernel(back->folder), folder);
    QCOMPARE(back->id, request.id);
}

void TestAppStartup::requestCoding()
{
    QFETCH(QString, json);
    QFETCH(bool, decodes);
    const std::optional<BrowserWindowRequest> request =
        BrowserWindowRequest::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
    QCOMPARE(request.has_value(), decodes);
    // The rest reads through the optional, which is empty for these rows.
    if (!decodes)
        return;
    QCOMPARE(request->folder, QStringLiteral("/srv/My Files"));
    // Coding the decoded request once more must give an equal one, with the id as well as the
    // folder.
    QCOMPARE(BrowserWindowRequest::fromJson(request->toJson()), request);
    // Two requests for one folder are two windows.
    QVERIFY(!(BrowserWindowRequest::forFolder(QStringLiteral("/srv")) == BrowserWindowRequest::forFolder(QStringLiteral("/srv"))));
}

void TestAppStartup::sessionRoundTrip()
{
    // The number after the tabs is the place of the current one: 1 picks "/tmp" in the first
    // window, 0 the only tab of the second.
    const QList<SavedBrowserWindow> windows = {
        {{BrowserWindowRequest::forFolder(QStringLiteral("/srv")), BrowserWindowRequest::forFolder(QStringLiteral("/tmp"))}, 1},
        {{BrowserWindowRequest::forFolder(QStringLiteral("/usr/share/doc"))}, 0},
    };
    WindowSession::save(*m_settings, windows);
    // Loads through a second Settings object on the same path, so the windows cannot come just
    // from what m_settings holds in memory.
    QCOMPARE(WindowSession::load(Settings(m_dir->filePath(QStringLiteral("Velto/Velto.conf")))), windows);

    // A tab that does not decode is left out; an index out of range becomes 0.
    QJsonArray stored = m_settings->jsonArray(QStringLiteral("browserWindows")).value();
    QJsonObject first = stored.at(0).toObject();
    QJsonArray tabs = first.value(QStringLiteral("tabs")).toArray();
    // This tab has no id, so it does not decode, as in the "no id" row of requestCoding_data.
    tabs.append(QJsonObject{{QStringLiteral("folder"), QStringLiteral("file:///x")}});
    first.insert(QStringLiteral("tabs"), tabs);
    first.insert(QStringLiteral("current"), 7);
    // Qt's JSON objects and arrays are values: the changes above were made to copies, and each
    // copy has to be put back into its parent.
    stored.replace(0, first);
    stored.append(QJsonObject{{QStringLiteral("tabs"), QJsonArray()}});
    m_settings->setJson(QStringLiteral("browserWindows"), stored);
    const QList<SavedBrowserWindow> loaded = WindowSession::load(*m_settings);
    // Three windows are stored by now, and the one without tabs is left out. The first keeps its
    // two good tabs, and its current index of 7 is beyond them, so it becomes 0.
    QCOMPARE(loaded.size(), 2);
    QCOMPARE(loaded.first().tabs, windows.first().tabs);
    QCOMPARE(loaded.first().current, 0);
}

QTEST_MAIN(TestAppStartup)
#include "tst_appstartup.moc"
