// Folders and files handed over by other programs: which window and tab shows what, what is
// left out, the paths on a command line, and the FileManager1 service on a private session
// bus driven by gdbus as other programs drive it.
#include "../browser/BrowserTestSupport.h"

#include "app/FolderHandOver.h"
#include "app/LeftOutNote.h"
#include "shell/LaunchOptions.h"
#include "app/Scenes.h"
#include "shell/VeltoApp.h"
#include "platform/FileManagerService.h"
#include "platform/FileNames.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "window/BrowserTab.h"
#include "window/BrowserWindow.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QtConcurrentRun>

using Facts = FolderHandOver::PathFacts;

namespace {

// `gdbus call` of a FileManager1 method, as other programs make it, with `uris` as the list.
// Run on a worker while this thread serves the call; failed when it does not end in time.
ProcessResult callFileManager(const QString &method, const QStringList &uris)
{
    QStringList quoted;
    for (const QString &uri : uris)
        quoted.append(QLatin1Char('\'') + uri + QLatin1Char('\''));
    ProcessRequest request;
    request.program = QStringLiteral("gdbus");
    // The FileManager1 methods take the list of URIs and then a startup id, so the last argument
    // must be present even when there is no id to give.
    request.arguments = {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                         QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("--object-path"),
                         QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("--method"),
                         QStringLiteral("org.freedesktop.FileManager1.") + method,
                         QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']'), QString()};
    // Shorter than the 30 seconds waited below, so a hanging gdbus is ended by its own limit and
    // its result still comes back.
    request.timeoutMs = 20'000;
    // The service lives in this thread, so blocking here would leave the call unanswered. The
    // request is captured by value because this function may return while the worker is still
    // running.
    QFuture<ProcessResult> result = QtConcurrent::run([request] { return runProcess(request); });
    if (!QTest::qWaitFor([&] { return result.isFinished(); }, 30'000))
        return {};
    return result.result();
}

QString fileUri(const QString &path)
{
    return QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
}

} // namespace
Q_DECLARE_METATYPE(QList<FolderHandOver::PathFacts>)

class TestFolderHandOver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void plan_data();
    void plan();
    void leftOutSentences_data();
    void leftOutSentences();
    void factsComeFromTheDisk();
    void commandLinePaths_data();
    void commandLinePaths();
    void fileUris_data();
    void fileUris();

    void oneFolderGoesToTheWindowUsedLast();
    void furtherFoldersOpenAsTabsInOrder();
    void aHugeHandOverOpensALimitedFewLazily();
    void withNoWindowOnScreenANewWindowOpens_data();
    void withNoWindowOnScreenANewWindowOpens();
    void aFileIsShownSelectedInItsFolder();
    void aFileWithNoWindowIsSelectedInTheNewWindow();
    void aProgramFileIsShownNeverRun();
    void nothingThereOpensNothing();
    void anEmptyHandOverBringsAWindow();

    void showItemsOverTheSessionBus();
    void showFoldersOverTheSessionBus();
    void aNameAnotherProgramHoldsIsLeftToIt();

private:
    // m_handOver calls back into m_scenes, and m_scenes uses the fixture. The order of declaration
    // makes them go in the reverse order, the same order cleanup() follows by hand.
    std::unique_ptr<PaneFixture> m_fixture;
    std::unique_ptr<Scenes> m_scenes;
    std::unique_ptr<FolderHandOver> m_handOver;
    std::unique_ptr<QTemporaryDir> m_folders;

    QString folder(const QString &name) const;
    QString file(const QString &name) const;
    BrowserWindow *openWindow();
    // Hands `paths` over and waits until the hand-over took effect; how many it showed.
    int handOver(const QStringList &paths, bool reveal = false);
    static QString shownFolder(BrowserTab *tab) { return tab->state().location().folderPath(); }
    static QSet<QString> selection(BrowserTab *tab) { return tab->state().selection(); }
};

QString TestFolderHandOver::folder(const QString &name) const
{
    // Calling this again for a folder that exists does no harm, so the tests also use it to get
    // the path of one made earlier.
    const QString path = m_folders->filePath(name);
    QDir().mkpath(path);
    return path;
}

QString TestFolderHandOver::file(const QString &name) const
{
    const QString path = m_folders->filePath(name);
    writeFile(path, "x");
    return path;
}

BrowserWindow *TestFolderHandOver::openWindow()
{
    BrowserWindow *window = m_scenes->openBrowserWindow({BrowserWindowRequest::forFolder(folder(QStringLiteral("start")))});
    // Says outright which window was used last, so the tests do not depend on the platform really
    // activating it.
    VeltoApp::shared().setLastKeyBrowserWindow(window->currentTab());
    return window;
}

int TestFolderHandOver::handOver(const QStringList &paths, bool reveal)
{
    // The spy is in place before the call, and wait() below sees only signals sent after it
    // begins. A hand-over that finished inside openPaths() would therefore run into the time
    // limit; this relies on it finishing later.
    QSignalSpy applied(m_handOver.get(), &FolderHandOver::applied);
    if (reveal)
        m_handOver->revealPaths(paths);
    else
        m_handOver->openPaths(paths);
    // -1 stands for no answer in time, which the tests must be able to tell from 0, a hand-over
    // that showed nothing.
    if (!applied.wait(20'000))
        return -1;
    return applied.first().first().toInt();
}

void TestFolderHandOver::init()
{
    m_fixture = std::make_unique<PaneFixture>();
    m_folders = std::make_unique<QTemporaryDir>();
    m_scenes = std::make_unique<Scenes>(m_fixture->services(false), m_fixture->settings.get());
    m_scenes->setEndProcess([] {});
    // Makes a window when a hand-over needs one. It reads m_scenes at the time of the call, so the
    // scenes must outlive the hand-over object.
    m_handOver = std::make_unique<FolderHandOver>([this] { return m_scenes->newWindow(); });
    VeltoApp &app = VeltoApp::shared();
    // The application object is shared by all cases. A folder still queued by an earlier one would
    // open in the next new window, so the queue is emptied until it gives nothing.
    while (app.takePendingFolder()) {
    }
    // The tab remembered from the case before belongs to scenes that are gone; with null, a case
    // begins with no window used last.
    app.setLastKeyBrowserWindow(nullptr);
}

void TestFolderHandOver::cleanup()
{
    // Goes before the scenes because its callback reaches into them.
    m_handOver.reset();
    m_scenes.reset();
    QApplication::processEvents();
}

void TestFolderHandOver::plan_data()
{
    QTest::addColumn<QList<Facts>>("facts");
    QTest::addColumn<bool>("reveal");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("missing");
    QTest::addColumn<int>("beyondLimit");

    // The fields are the path, whether it exists and whether it is browsed as a folder. These rows
    // never touch the disk, since plan() works from the facts alone.
    const Facts a{QStringLiteral("/d/a"), true, true}, b{QStringLiteral("/d/b"), true, true};
    const Facts x{QStringLiteral("/d/a/x.txt"), true, false}, y{QStringLiteral("/d/a/y.txt"), true, false};
    const Facts z{QStringLiteral("/e/z.txt"), true, false}, gone{QStringLiteral("/d/gone"), false, false};
    const Facts relative{QStringLiteral("d/rel"), false, false};
    // Given x, a, z, b, the folders come out as a, b and the files as x, z: each kind keeps its
    // own order.
    QTest::newRow("folders first, then files") << QList<Facts>{x, a, z, b} << false
                                              << QStringList{a.path, b.path} << QStringList{x.path, z.path}
                                              << QStringList{} << 0;
    // y and x both lie in /d/a, so only y, which came first, is kept; z lies in /e and stays.
    QTest::newRow("one file per folder, the first") << QList<Facts>{y, x, z} << false << QStringList{}
                                                    << QStringList{y.path, z.path} << QStringList{} << 0;
    QTest::newRow("nothing there or not absolute: left out")
        << QList<Facts>{gone, relative, a} << false << QStringList{a.path} << QStringList{}
        << QStringList{gone.path, relative.path} << 0;
    // With reveal set, a folder is shown as an item in its parent. Here a is selected in /d and y
    // in /d/a, so the two do not compete for one folder.
    QTest::newRow("shown items: folders are items too") << QList<Facts>{a, y} << true << QStringList{}
                                                         << QStringList{a.path, y.path} << QStringList{} << 0;
    // The root has no parent to be selected in, so even a reveal has to open it.
    QTest::newRow("the root is always browsed") << QList<Facts>{{QStringLiteral("/"), true, true}} << true
                                                << QStringList{QStringLiteral("/")} << QStringList{} << QStringList{}
                                                << 0;

    // Past the limit items are left out and counted; missing ones and second files of a
    // folder, which would not be shown anyway, are not.
    QList<Facts> many;
    QStringList shown;
    // Makes five more folders than the limit. With a limit of 20 that is 25 in, the first 20
    // expected as shown and 5 counted as beyond it.
    for (int i = 0; i < OpeningLimits::itemsPerHandOver + 5; ++i) {
        many.append({QStringLiteral("/many/f%1").arg(i), true, true});
        if (i < OpeningLimits::itemsPerHandOver)
            shown.append(many.last().path);
    }
    QTest::newRow("more folders than one hand-over shows") << many << false << shown << QStringList{} << QStringList{} << 5;
    // Of the three extra items only x adds to the count, giving 5 + 1 = 6. `gone` goes to the
    // missing list, and y is a second file of /d/a.
    QTest::newRow("past the limit, missing items and second files are not counted")
        << many + QList<Facts>{gone, x, y} << false << shown << QStringList{} << QStringList{gone.path} << 6;
}

void TestFolderHandOver::plan()
{
    QFETCH(QList<Facts>, facts);
    QFETCH(bool, reveal);
    const FolderHandOver::Plan plan = FolderHandOver::plan(facts, reveal);
    QTEST(plan.folders, "folders");
    QTEST(plan.files, "files");
    QTEST(plan.missing, "missing");
    QTEST(plan.beyondLimit, "beyondLimit");
}

void TestFolderHandOver::factsComeFromTheDisk()
{
    const QString dir = folder(QStringLiteral("dir"));
    // A directory with this suffix counts as existing but not as a folder, so it is treated as an
    // item to select and is not entered.
    const QString package = folder(QStringLiteral("Tool.app"));
    const QString plain = file(QStringLiteral("plain.txt"));
    const QString toDir = m_folders->filePath(QStringLiteral("to-dir"));
    const QString dangling = m_folders->filePath(QStringLiteral("dangling"));
    // A link to a directory counts as a folder, as its target does. The dangling link counts as
    // existing, because the link itself is there to be shown, but not as a folder.
    QVERIFY(QFile::link(dir, toDir));
    QVERIFY(QFile::link(m_folders->filePath(QStringLiteral("nowhere")), dangling));
    const QString missing = m_folders->filePath(QStringLiteral("missing"));

    const QList<Facts> facts = FolderHandOver::readFacts({dir + QStringLiteral("/"), package, plain, toDir, dangling, missing});
    const QList<std::pair<bool, bool>> expected{{true, true}, {true, false}, {true, false}, {true, true}, {true, false}, {false, false}};
    QCOMPARE(facts.size(), expected.size());
    // Each comparison names its path, so a failure tells which of the six kinds went wrong.
    for (qsizetype i = 0; i < facts.size(); ++i) {
        QVERIFY2(facts.at(i).exists == expected.at(i).first, qPrintable(facts.at(i).path));
        QVERIFY2(facts.at(i).folder == expected.at(i).second, qPrintable(facts.at(i).path));
    }
    QCOMPARE(facts.first().path, dir); // standardized
}

void TestFolderHandOver::commandLinePaths_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("paths");
    // Relative arguments are resolved against the working directory and tidied: "b/../c" under
    // /work becomes /work/c.
    QTest::newRow("absolute and relative") << QStringList{QStringLiteral("velto"), QStringLiteral("/a"), QStringLiteral("b/../c")}
                                           << QStringList{QStringLiteral("/a"), QStringLiteral("/work/c")};
    // -VeltoFolder takes the next argument as its value, so /x is skipped along with it. --verbose
    // takes none, and /a after it is still a path.
    QTest::newRow("launch options and flags are no paths")
        << QStringList{QStringLiteral("velto"), QStringLiteral("-VeltoFolder"), QStringLiteral("/x"), QStringLiteral("--verbose"),
                       QStringLiteral("/a")}
        << QStringList{QStringLiteral("/a")};
    // A leading dash means nothing after "--", which is how a file with such a name can be given
    // at all.
    QTest::newRow("after -- every argument is a path")
        << QStringList{QStringLiteral("velto"), QStringLiteral("--"), QStringLiteral("-odd name")}
        << QStringList{QStringLiteral("/work/-odd name")};
    // File URIs are decoded, so %20 becomes a space. A URI of another scheme is dropped and not
    // mistaken for a relative path.
    QTest::newRow("file URIs from a desktop entry")
        << QStringList{QStringLiteral("velto"), QStringLiteral("file:///srv/a%20b"), QStringLiteral("sftp://host/x")}
        << QStringList{QStringLiteral("/srv/a b")};
    QTest::newRow("a colon in a name is no scheme") << QStringList{QStringLiteral("velto"), QStringLiteral("notes:2024")}
                                                    << QStringList{QStringLiteral("/work/notes:2024")};
}

void TestFolderHandOver::commandLinePaths()
{
    QFETCH(QStringList, arguments);
    QTEST(handedOverPaths(arguments, QStringLiteral("/work")), "paths");
}

void TestFolderHandOver::fileUris_data()
{
    QTest::addColumn<QStringList>("uris");
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("percent-encoded") << QStringList{QStringLiteral("file:///home/al/Caf%C3%A9%20bar")}
                                     << QStringList{QStringLiteral("/home/al/Caf\u00E9 bar")};
    // The byte 0xFF becomes 0xDC00 + 0xFF = 0xDCFF, a lone surrogate. Valid UTF-8 never decodes to
    // one, so the original byte stays recoverable and the file can still be found.
    QTest::newRow("a byte that is not UTF-8 keeps its place")
        << QStringList{QStringLiteral("file:///home/al/x%FF")} << QStringList{QStringLiteral("/home/al/x") + QChar(0xDCFF)};
    QTest::newRow("localhost counts, another host does not")
        << QStringList{QStringLiteral("file://localhost/a"), QStringLiteral("file://server/b")} << QStringList{QStringLiteral("/a")};
    // Nothing usable gives an empty list, not an error.
    QTest::newRow("other schemes and junk dropped")
        << QStringList{QStringLiteral("trash:///x"), QStringLiteral("http://h/y"), QStringLiteral("not a uri")} << QStringList{};
}

void TestFolderHandOver::fileUris()
{
    QFETCH(QStringList, uris);
    QTEST(FileManagerService::localPaths(uris), "paths");
}

void TestFolderHandOver::oneFolderGoesToTheWindowUsedLast()
{
    BrowserWindow *window = openWindow();
    const QString a = folder(QStringLiteral("a"));
    QCOMPARE(handOver({a}), 1);
    QCOMPARE(m_scenes->browserWindows().size(), 1);
    QCOMPARE(window->tabCount(), 1);
    // The count is known once the hand-over has been applied, but the tab may still be on its way
    // to the folder, hence the waiting comparison.
    QTRY_COMPARE(shownFolder(window->currentTab()), a);
}

void TestFolderHandOver::furtherFoldersOpenAsTabsInOrder()
{
    BrowserWindow *window = openWindow();
    BrowserTab *first = window->currentTab();
    const QString a = folder(QStringLiteral("a")), b = folder(QStringLiteral("b")), c = folder(QStringLiteral("c"));
    // Three folders make three tabs, not four: the first reuses the tab that was open, and only b
    // and c get new ones.
    QCOMPARE(handOver({a, b, c}), 3);
    QCOMPARE(m_scenes->browserWindows().size(), 1);
    QCOMPARE(window->tabCount(), 3);
    // Compares the object itself, so replacing the first tab by a new one would fail even with the
    // right folder in it.
    QCOMPARE(window->tab(0), first);
    QTRY_COMPARE(shownFolder(window->tab(0)), a);
    QCOMPARE(shownFolder(window->tab(1)), b);
    QCOMPARE(shownFolder(window->tab(2)), c);
    QCOMPARE(window->currentIndex(), 2);
}

// 2,000 folders handed over (a second `velto` or FileManager1) held the window for half a
// minute: one hand-over shows a limited few, says what it left out, and builds only the tab
// it shows. Names that are not UTF-8 and astral ones among them.
void TestFolderHandOver::aHugeHandOverOpensALimitedFewLazily()
{
    BrowserWindow *window = openWindow();
    QStringList folders;
    // i % 3 picks the kind of name: a byte that is not valid UTF-8, a four-byte character, or
    // plain ASCII. The number after it keeps the names distinct.
    for (int i = 0; i < 2000; ++i) {
        const QByteArray prefix = i % 3 == 0 ? QByteArray("d\xff") : i % 3 == 1 ? QByteArray("\xf0\x9f\x93\x81") : QByteArray("plain");
        const QByteArray name = prefix + QByteArray::number(i);
        const QString path = m_folders->path() + QLatin1Char('/') + FileNames::fromKernel(name);
        // The folder is made by the system call with the name's raw bytes, so what lands on the
        // disk is exactly what toKernel() gives back.
        QCOMPARE(::mkdir(FileNames::toKernel(path).constData(), 0755), 0);
        folders.append(path);
    }
    QSignalSpy leftOut(m_handOver.get(), &FolderHandOver::leftOut);
    QCOMPARE(handOver(folders), OpeningLimits::itemsPerHandOver);
    QCOMPARE(leftOut.size(), 1);
    // 2,000 less 20 leaves 1,980. The sentence has the limit written out, so it must be changed
    // together with itemsPerHandOver.
    QCOMPARE(leftOut.first().first().toString(),
             QStringLiteral("Velto showed 20 of the 2,000 items handed to it; the other 1,980 were left out."));
    QCOMPARE(window->tabCount(), OpeningLimits::itemsPerHandOver);
    QCOMPARE(window->currentIndex(), OpeningLimits::itemsPerHandOver - 1);
    // In the order handed over; only the first (the tab that was there) and the one shown
    // were built.
    int built = 0;
    for (int i = 0; i < window->tabCount(); ++i) {
        // folder() is asked here and not shownFolder(), since a tab that has not been built can
        // answer it without going through its state.
        QCOMPARE(window->tab(i)->folder(), folders.at(i));
        built += window->tab(i)->isBuilt() ? 1 : 0;
    }
    // Tab 0, which was open before, and tab 19, the current one. More would mean that the
    // hand-over again pays for tabs nobody looks at.
    QCOMPARE(built, 2);
    QTRY_COMPARE(shownFolder(window->currentTab()), folders.at(OpeningLimits::itemsPerHandOver - 1));
    // A tab chosen later is built then, on its own folder.
    window->setCurrentIndex(5);
    // Checked without waiting: choosing the tab has to build it before setCurrentIndex() returns.
    QVERIFY(window->tab(5)->isBuilt());
    QCOMPARE(shownFolder(window->tab(5)), folders.at(5));
}

void TestFolderHandOver::withNoWindowOnScreenANewWindowOpens_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("no window") << QStringLiteral("none");
    QTest::newRow("the window used last is minimized") << QStringLiteral("minimized");
    QTest::newRow("the window used last is hidden") << QStringLiteral("hidden");
}

void TestFolderHandOver::withNoWindowOnScreenANewWindowOpens()
{
    QFETCH(QString, window);
    // openWindow() also records the window as the one used last. The minimized and hidden rows
    // thus test that being last is not enough; it has to be on screen.
    BrowserWindow *old = window == QLatin1String("none") ? nullptr : openWindow();
    if (window == QLatin1String("minimized"))
        old->showMinimized();
    else if (old)
        old->hide();
    const QString a = folder(QStringLiteral("a")), b = folder(QStringLiteral("b"));
    QCOMPARE(handOver({a, b}), 2);
    const QList<BrowserWindow *> windows = m_scenes->browserWindows();
    // The old window still exists although it cannot be seen, so it counts beside the new one. The
    // new window is the last in the list.
    QCOMPARE(windows.size(), old ? 2 : 1);
    BrowserWindow *made = windows.last();
    QVERIFY(made != old);
    QCOMPARE(made->tabCount(), 2);
    QCOMPARE(shownFolder(made->tab(0)), a);
    QCOMPARE(shownFolder(made->tab(1)), b);
    // The folders must have been taken from the queue; one left there would open again in the next
    // new window.
    QVERIFY(VeltoApp::shared().pendingFolders().isEmpty());
    // The old window must not have been sent anywhere while out of sight.
    if (old)
        QCOMPARE(shownFolder(old->currentTab()), folder(QStringLiteral("start")));
}

void TestFolderHandOver::aFileIsShownSelectedInItsFolder()
{
    BrowserWindow *window = openWindow();
    const QString x = file(QStringLiteral("a/x.txt")), y = file(QStringLiteral("a/y.txt"));
    const QString z = file(QStringLiteral("b/z.txt"));
    const QString a = folder(QStringLiteral("a"));

    // A folder and a file inside it: the window goes to the folder and selects the file.
    QCOMPARE(handOver({a, y}), 2);
    // Both items count, though they end in one tab: the folder is opened there, and the file is
    // then selected in it.
    QTRY_COMPARE(selection(window->currentTab()), QSet<QString>{y});
    QCOMPARE(shownFolder(window->currentTab()), a);
    QCOMPARE(window->tabCount(), 1);

    // Files of two folders: both go to the same tab, which ends on the second.
    QCOMPARE(handOver({x, y, z}), 2);
    // The result was 2 because y is the second file of folder a and is dropped. x and z are shown
    // one after the other in the same tab, so it ends in b with z selected.
    QTRY_COMPARE(selection(window->currentTab()), QSet<QString>{z});
    QCOMPARE(window->tabCount(), 1);
    QCOMPARE(m_scenes->browserWindows().size(), 1);
}

void TestFolderHandOver::aFileWithNoWindowIsSelectedInTheNewWindow()
{
    const QString x = file(QStringLiteral("a/x.txt"));
    const QString a = folder(QStringLiteral("a"));
    QCOMPARE(handOver({x}), 1);
    QCOMPARE(m_scenes->browserWindows().size(), 1);
    BrowserTab *tab = m_scenes->browserWindows().first()->currentTab();
    QCOMPARE(shownFolder(tab), a);
    QTRY_COMPARE(selection(tab), QSet<QString>{x});
    // The selection waits under its folder's path until the new window takes it. Still finding it
    // here would mean that a later visit to the folder selects x again.
    QVERIFY(!VeltoApp::shared().takePendingSelection(a));
}

void TestFolderHandOver::aProgramFileIsShownNeverRun()
{
    BrowserWindow *window = openWindow();
    const QString marker = m_folders->filePath(QStringLiteral("ran"));
    const QString script = file(QStringLiteral("bin/run-me.sh"));
    // Replaces the placeholder content. Running the script would create the marker file, and so
    // would launching the desktop entry below.
    writeFile(script, QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
    // Without the execute bit the script could not run anyway, and the test would prove nothing.
    QVERIFY(setMode(script, 0755));
    const QString entry = file(QStringLiteral("bin/tool.desktop"));
    writeFile(entry, QStringLiteral("[Desktop Entry]\nType=Application\nName=T\nExec=touch %1\n").arg(marker).toUtf8());

    QCOMPARE(handOver({script}), 1);
    QTRY_COMPARE(selection(window->currentTab()), QSet<QString>{script});
    // The second file goes in as a reveal, so both ways of handing over are covered.
    QCOMPARE(handOver({entry}, true), 1);
    QTRY_COMPARE(selection(window->currentTab()), QSet<QString>{entry});
    // A program started by mistake would need a moment to create the marker, so pending work
    // finishes before its absence is checked.
    waitForPendingWork();
    QVERIFY(!existsOnDisk(marker));
}

void TestFolderHandOver::nothingThereOpensNothing()
{
    BrowserWindow *window = openWindow();
    const QString before = shownFolder(window->currentTab());
    // The result is 0 and not -1: the hand-over still reports that it is done when nothing in it
    // could be shown.
    QCOMPARE(handOver({m_folders->filePath(QStringLiteral("gone")), QStringLiteral("relative/path")}), 0);
    waitForPendingWork();
    QCOMPARE(shownFolder(window->currentTab()), before);
    QCOMPARE(m_scenes->browserWindows().size(), 1);

    // The second half has no window at all, and a missing path must not bring one up.
    window->close();
    waitForPendingWork();
    QCOMPARE(handOver({m_folders->filePath(QStringLiteral("gone"))}), 0);
    QVERIFY(m_scenes->browserWindows().isEmpty());
}

void TestFolderHandOver::anEmptyHandOverBringsAWindow()
{
    // An empty list differs from a list of missing paths: it asks for the program itself, so a
    // window opens if none is there.
    QCOMPARE(handOver({}), 0);
    QCOMPARE(m_scenes->browserWindows().size(), 1);
    BrowserWindow *window = m_scenes->browserWindows().first();
    // Marks the new window as used last, so the second empty hand-over finds it and must not open
    // another.
    VeltoApp::shared().setLastKeyBrowserWindow(window->currentTab());
    QCOMPARE(handOver({}), 0);
    QCOMPARE(m_scenes->browserWindows().size(), 1);
}

void TestFolderHandOver::showItemsOverTheSessionBus()
{
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("no session bus (run under dbus-run-session)");
    FileManagerService service;
    // start() must get the service name on the bus; on failure the note gives the reason.
    QVERIFY2(service.start(), qPrintable(service.note()));
    // The bus requests lead to the same two methods that handOver() calls. Only the way in differs
    // from the cases above.
    connect(&service, &FileManagerService::openRequested, m_handOver.get(), &FolderHandOver::openPaths);
    connect(&service, &FileManagerService::revealRequested, m_handOver.get(), &FolderHandOver::revealPaths);
    BrowserWindow *window = openWindow();
    const QString a = file(QStringLiteral("docs/a.txt"));
    // A second file in the folder shows that the item asked for is selected, and not everything
    // there.
    file(QStringLiteral("docs/b.txt"));

    // The call another program's "Show in Folder" makes.
    QSignalSpy applied(m_handOver.get(), &FolderHandOver::applied);
    const ProcessResult call = callFileManager(QStringLiteral("ShowItems"), {fileUri(a)});
    QVERIFY2(call.ok(), qPrintable(call.message));
    // The caller's reply may arrive before the hand-over has been applied, so the signal is waited
    // for separately.
    QTRY_COMPARE(applied.size(), 1);
    QTRY_COMPARE(selection(window->currentTab()), QSet<QString>{a});
    QCOMPARE(shownFolder(window->currentTab()), folder(QStringLiteral("docs")));
}

void TestFolderHandOver::showFoldersOverTheSessionBus()
{
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("no session bus (run under dbus-run-session)");
    FileManagerService service;
    QVERIFY2(service.start(), qPrintable(service.note()));
    connect(&service, &FileManagerService::openRequested, m_handOver.get(), &FolderHandOver::openPaths);
    BrowserWindow *window = openWindow();
    const QString a = folder(QStringLiteral("one")), b = folder(QStringLiteral("two"));

    QSignalSpy applied(m_handOver.get(), &FolderHandOver::applied);
    const ProcessResult call =
        callFileManager(QStringLiteral("ShowFolders"), {fileUri(a), fileUri(b), QStringLiteral("sftp://host/x")});
    QVERIFY2(call.ok(), qPrintable(call.message));
    QTRY_COMPARE(applied.size(), 1);
    // Three URIs were sent and two are counted, because the sftp one is not a local path. It
    // neither fails the call nor opens a tab.
    QCOMPARE(applied.first().first().toInt(), 2);
    QCOMPARE(window->tabCount(), 2);
    QTRY_COMPARE(shownFolder(window->tab(0)), a);
    QCOMPARE(shownFolder(window->tab(1)), b);
}

void TestFolderHandOver::aNameAnotherProgramHoldsIsLeftToIt()
{
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("no session bus (run under dbus-run-session)");
    const QString name = QString::fromLatin1(FileManagerService::serviceName);
    // A second connection to the same bus has a unique name of its own, so it can play the other
    // program within this process.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other-file-manager"));
    QVERIFY(other.registerService(name));
    {
        // The inner scope ends the service while the other connection still owns the name, so it
        // goes away without ever having held it.
        FileManagerService service;
        QVERIFY(!service.start());
        QVERIFY2(service.note().contains(QLatin1String("another program")), qPrintable(service.note()));
        // The owner is unchanged: start() must give way and not take the name over.
        QCOMPARE(QDBusConnection::sessionBus().interface()->serviceOwner(name).value(), other.baseService());
    }
    // Releases the name, so that a later service in this process can claim it, and then closes the
    // extra connection.
    other.unregisterService(name);
    QDBusConnection::disconnectFromBus(QStringLiteral("other-file-manager"));
}

void TestFolderHandOver::leftOutSentences_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("asked");
    QTest::addColumn<QString>("text");
    // 21 less 20 leaves one, which takes the singular wording; the other row covers the plural and
    // the thousands separators.
    QTest::newRow("one left out") << 20 << 21
                                  << "Velto showed 20 of the 21 items handed to it; the other one was left out.";
    QTest::newRow("many left out")
        << 20 << 2000 << "Velto showed 20 of the 2,000 items handed to it; the other 1,980 were left out.";
}

void TestFolderHandOver::leftOutSentences()
{
    QFETCH(int, shown);
    QFETCH(int, asked);
    QFETCH(QString, text);
    // The session sentence is derived from the same text, so the two cannot drift apart: for 20 of
    // 21 it is expected to read "Velto reopened 20 of the 21 windows from last time; the other one
    // was left out." A copy is edited because replace() changes the string in place.
    QCOMPARE(OpeningLimits::handOverLeftOut(shown, asked), text);
    // The windows of last time read the same way.
    QCOMPARE(OpeningLimits::sessionLeftOut(shown, asked, 0),
             QString(text).replace(QStringLiteral("showed"), QStringLiteral("reopened"))
                 .replace(QStringLiteral("items handed to it"), QStringLiteral("windows from last time")));
}

QTEST_MAIN(TestFolderHandOver)
#include "tst_folderhandover.moc"
