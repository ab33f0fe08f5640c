// The launch snapshot harness: its option readers, the window log, the pictures and the
// state text of a known window, the click record, and the exit status of a run.
#include "../window/WindowTestSupport.h"

#include "shell/LaunchOptions.h"
#include "shell/VeltoApp.h"
#include "diagnostics/QAScenario.h"
#include "diagnostics/SnapshotHarness.h"

#include <QDialog>
#include <QImage>
#include <QTest>

// Most state is local to a test: settings lie in a temporary folder and windows belong to a
// fixture. The VeltoApp singleton and the scenario runner registered with BrowserTab outlast a
// single test, which is why there is a step before the first test and one after each.
class TestSnapshotHarness : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void sizeOption_data();
    void sizeOption();
    void scaleOption_data();
    void scaleOption();
    void scenarioEntriesFromSettings();
    void windowLogLine();
    void captureOfAKnownWindow();
    void clickRecordsTheViewsHit();
    void runWithoutWindowsEndsWithFailure();
    void runStagesTheScenarioAndEndsWithSuccess();

private:
    static QString readText(const QString &path);
};

void TestSnapshotHarness::initTestCase()
{
    // The program installs the scenario driver at start-up; the tabs here stage it the same way.
    BrowserTab::setScenarioRunner(runQAScenario);
}

// Runs after each test. The state text is held by the shared VeltoApp object, so without this a
// later test could find the text of a window that is gone; the run without windows expects nothing
// after the separator.
void TestSnapshotHarness::cleanup()
{
    VeltoApp::shared().setSnapshotStateText({});
}

// A file that cannot be opened gives a marker in place of an empty text, so a comparison that
// fails tells a missing file from an empty one.
QString TestSnapshotHarness::readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

void TestSnapshotHarness::sizeOption_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("size"); // invalid: no size

    QTest::newRow("plain") << "900x600" << QSize(900, 600);
    // Splitting at x gives five pieces, three of them empty; with those dropped, 900 and 600
    // remain and form a size.
    QTest::newRow("empty pieces dropped") << "x900xx600x" << QSize(900, 600);
    QTest::newRow("a blank spoils a number") << "900 x600" << QSize();
    QTest::newRow("one number") << "900" << QSize();
    QTest::newRow("three numbers") << "9x6x3" << QSize();
    // Both pieces are numbers here, yet a side of zero makes the whole size invalid.
    QTest::newRow("zero") << "0x600" << QSize();
    QTest::newRow("absurdly large") << "1e9x600" << QSize();
}

void TestSnapshotHarness::sizeOption()
{
    QFETCH(QString, text);
    QFETCH(QSize, size);
    const std::optional<QSizeF> parsed = LaunchOptions::parseSize(text);
    // No result is turned into a default QSize, the same invalid value the rows use for no size,
    // so one comparison serves both cases.
    QCOMPARE(parsed ? parsed->toSize() : QSize(), size);
}

void TestSnapshotHarness::scaleOption_data()
{
    QTest::addColumn<QString>("value"); // empty: not set
    QTest::addColumn<double>("scale");

    QTest::newRow("default") << "" << 2.0;
    QTest::newRow("one pixel a point") << "1" << 1.0;
    QTest::newRow("not a number") << "big" << 2.0;
    // A value beyond the limit falls back to the default of 2.0; it is not cut down to the largest
    // scale allowed.
    QTest::newRow("too large a picture") << "1000" << 2.0;
}

void TestSnapshotHarness::scaleOption()
{
    QFETCH(QString, value);
    QFETCH(double, scale);
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("Velto.conf")));
    // For an empty value no options are set at all, so the default row covers an absent option and
    // not an option with empty text.
    if (!value.isEmpty())
        settings.setLaunchOptions({QStringLiteral("velto"), QStringLiteral("-VeltoSnapshotScale"), value});
    QCOMPARE(LaunchOptions::snapshotScale(settings), scale);
}

void TestSnapshotHarness::scenarioEntriesFromSettings()
{
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("Velto.conf")));
    // The list has the form of a command line: the program name first, then option names and
    // values in turn.
    settings.setLaunchOptions({QStringLiteral("velto"), QStringLiteral("-VeltoSelect"), QStringLiteral("3"),
                               QStringLiteral("-VeltoView"), QStringLiteral("grid"), QStringLiteral("-VeltoPalette"),
                               QStringLiteral("true")});
    const QVariantMap entries = LaunchOptions::scenarioEntries(settings);
    // Three options are given but 17 entries come back, as options left out are present with their
    // defaults. Adding or removing an entry changes this number.
    QCOMPARE(entries.size(), 17);
    // The option texts come out typed: 3 as a number, true as a bool, and grid still as text.
    QCOMPARE(entries.value(QStringLiteral("select")), QVariant(qint64(3)));
    QCOMPARE(entries.value(QStringLiteral("view")), QVariant(QStringLiteral("grid")));
    QCOMPARE(entries.value(QStringLiteral("palette")), QVariant(true));
    QCOMPARE(entries.value(QStringLiteral("panel")), QVariant(QString()));
    QCOMPARE(entries.value(QStringLiteral("transfers")), QVariant(false));
    // No remote path given: present, and holding nothing.
    QVERIFY(entries.contains(QStringLiteral("remotePath")));
    // An absent key would also give an invalid value here, so the line before has to establish
    // that the key exists.
    QVERIFY(!entries.value(QStringLiteral("remotePath")).isValid());
}

void TestSnapshotHarness::windowLogLine()
{
    // The window is never shown, which is why its log line says visible=false.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Notes"));
    window.setGeometry(10, 22, 300, 40);
    // Whole numbers are written with one decimal as well.
    QCOMPARE(SnapshotHarness::rectText(QRectF(0, 22, 300, 40)), QStringLiteral("(0.0, 22.0, 300.0, 40.0)"));
    // The start and the end of the line are compared, and the frame's numbers between them are
    // left open.
    QVERIFY(SnapshotHarness::windowLogLine(&window).startsWith(QStringLiteral("QWidget visible=false frame=(")));
    QVERIFY(SnapshotHarness::windowLogLine(&window).endsWith(QStringLiteral(" title=Notes")));
}

void TestSnapshotHarness::captureOfAKnownWindow()
{
    WindowFixture fixture({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    QVERIFY(fixture.open());
    fixture.window->resize(1200, 640);
    // Scale 1 makes picture pixels equal to widget sizes, so they can be compared directly. At the
    // default of 2, the 1200 by 640 window would give a picture of 2400 by 1280.
    fixture.pane.settings->setLaunchOptions({QStringLiteral("velto"), QStringLiteral("-VeltoSnapshotScale"),
                                             QStringLiteral("1")});
    Q_EMIT VeltoApp::shared().veltoDebug({{QStringLiteral("select"), 1}});

    // A sheet over the window, another window wide enough to picture and one too narrow.
    QDialog sheet(fixture.window);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.resize(300, 200);
    sheet.show();
    QWidget other;
    other.setWindowTitle(QStringLiteral("Other"));
    other.resize(200, 100);
    other.show();
    QWidget narrow;
    // At 150 wide this window gets no picture, while the one of 200 does, so the width limit lies
    // between the two.
    narrow.resize(150, 100);
    narrow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));

    QTemporaryDir out;
    const QString name = out.filePath(QStringLiteral("shot"));
    const QStringList written = SnapshotHarness::capture(name, *fixture.pane.settings);
    QVERIFY(written.contains(name));
    QVERIFY(written.contains(name + QStringLiteral(".txt")));
    QVERIFY(written.contains(name + QStringLiteral("-sheet.png")));
    // The main picture is written under the bare name without an extension, so the format has to
    // be named when it is read.
    const QImage picture(name, "PNG");
    QCOMPARE(picture.size(), fixture.window->size());
    QCOMPARE(QImage(name + QStringLiteral("-sheet.png"), "PNG").size(), QSize(300, 200));

    const QList<QWidget *> windows = SnapshotHarness::windowList();
    // The browser window must come first in the list, although three other windows are open.
    QCOMPARE(windows.first(), fixture.window.data());
    // Pictures of further windows are numbered by their position in windowList, so the expected
    // name is worked out from the index: position 2 gives "-win2.png".
    const QString otherPicture = name + QStringLiteral("-win%1.png").arg(windows.indexOf(&other));
    QVERIFY2(written.contains(otherPicture), qPrintable(written.join(QLatin1Char(' '))));
    QVERIFY(!written.contains(name + QStringLiteral("-win%1.png").arg(windows.indexOf(&narrow))));

    const QString text = readText(name + QStringLiteral(".txt"));
    // The text file has two parts around a line of three dashes: the window log, then the state
    // text.
    const QStringList parts = text.split(QStringLiteral("\n---\n"));
    QCOMPARE(parts.size(), 2);
    QVERIFY(parts.first().startsWith(QStringLiteral("BrowserWindow visible=true frame=(")));
    // The log has one line for each listed window, including the narrow one that got no picture.
    QCOMPARE(parts.first().split(QLatin1Char('\n')).size(), windows.size());
    // The location is the last part of the folder's path, and items=2 counts the two files of the
    // fixture.
    QCOMPARE(parts.last(), QStringLiteral("\n[answer] -\n[running=false] items=2 location=")
                               + fixture.root.path().section(QLatin1Char('/'), -1));
}

void TestSnapshotHarness::clickRecordsTheViewsHit()
{
    WindowFixture fixture({QStringLiteral("a.txt")});
    QVERIFY(fixture.open());
    QTemporaryDir out;
    const QString name = out.filePath(QStringLiteral("shot"));
    SnapshotHarness::click(QPointF(400, 200), name);
    const QString hit = readText(name + QStringLiteral(".click.txt"));
    QVERIFY2(hit.startsWith(QStringLiteral("hit: ")), qPrintable(hit));
    // Seven separators join at most eight views, so the record of the hit chain is limited in
    // length.
    QVERIFY(hit.count(QStringLiteral(" < ")) <= 7);
    // The record begins with a class name and its rectangle, whose four numbers have one decimal
    // each.
    QVERIFY(QRegularExpression(QStringLiteral(R"(^hit: \w+ \(\d+\.0, \d+\.0, \d+\.0, \d+\.0\))")).match(hit).hasMatch());
}

void TestSnapshotHarness::runWithoutWindowsEndsWithFailure()
{
    QTemporaryDir out;
    Settings settings(out.filePath(QStringLiteral("Velto.conf")));
    LaunchOptions options;
    options.snapshot = out.filePath(QStringLiteral("shot"));
    options.snapshotDelay = 0.1;
    // Stays without a value until the callback runs, so a run that has not ended differs from one
    // that ended with 0.
    std::optional<int> status;
    // The expected warning has to be announced before the run starts. The test also fails if the
    // warning does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^snapshot: no window could be pictured")));
    SnapshotHarness::start(options, settings, [&status](int code) { status = code; });
    QTRY_VERIFY(status.has_value());
    QCOMPARE(*status, 1);
    // The text file is written even when nothing could be pictured; with no state text set, it
    // ends right after the separator.
    QVERIFY(readText(*options.snapshot + QStringLiteral(".txt")).endsWith(QStringLiteral("\n---\n")));
}

void TestSnapshotHarness::runStagesTheScenarioAndEndsWithSuccess()
{
    // Four files are made so that a selection of three can be told from selecting everything.
    WindowFixture fixture({QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt"),
                           QStringLiteral("d.txt")});
    QVERIFY(fixture.open());
    QTemporaryDir out;
    fixture.pane.settings->setLaunchOptions({QStringLiteral("velto"), QStringLiteral("-VeltoSelect"),
                                             QStringLiteral("3"), QStringLiteral("-VeltoPanel"),
                                             QStringLiteral("info"), QStringLiteral("-VeltoSize"),
                                             QStringLiteral("1200x650"), QStringLiteral("-VeltoSnapshotScale"),
                                             QStringLiteral("1")});
    LaunchOptions options;
    options.snapshot = out.filePath(QStringLiteral("run"));
    options.snapshotDelay = 2;
    std::optional<int> status;
    SnapshotHarness::start(options, *fixture.pane.settings, [&status](int code) { status = code; });
    // QTRY_VERIFY would give up after 5 seconds; the longer limit leaves room for the delay, the
    // staging and the pictures.
    QTRY_VERIFY_WITH_TIMEOUT(status.has_value(), 10000);
    QCOMPARE(*status, 0);
    // The selection comes from the launch options alone, so three selected items show that the
    // scenario was staged in the window.
    QCOMPARE(fixture.state().selection().size(), 3);
    // The size option asks for 1200 by 650 and the scale is 1, so the picture has exactly these
    // pixels.
    QCOMPARE(QImage(*options.snapshot, "PNG").size(), QSize(1200, 650));
    QVERIFY(readText(*options.snapshot + QStringLiteral(".txt")).endsWith(QStringLiteral("items=4 location=")
                                                                           + fixture.root.path().section(QLatin1Char('/'), -1)));
}

// The tests open widgets, which need a full QApplication and not just a core application.
QTEST_MAIN(TestSnapshotHarness)
#include "tst_snapshotharness.moc"
