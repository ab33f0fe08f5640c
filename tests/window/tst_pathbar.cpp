// The path bar in a real window (offscreen): its crumbs and selection crumbs, clicks and
// drops on crumbs, the crumb menu, typing a path and Go to Folder (their keys: tst_menubar).
#include "WindowTestSupport.h"

#include "browser/FileClipboard.h"
#include "core/Volumes.h"
#include "platform/FileNames.h"
#include "shell/ContextMenuHooks.h"
#include "window/BrowserSheets.h"
#include "window/CrumbTrail.h"
#include "window/GoToFolderSheet.h"
#include "platform/Trash.h"
#include "window/PathBar.h"
#include "window/PathCrumb.h"
#include "window/StatusBar.h"
#include "window/TypedPath.h"

#include <QClipboard>
#include <QCompleter>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QSignalSpy>

namespace {

// The tables name these entries by hand, so each has a part to play: deep.txt lies three levels
// down, "docs" holds a subfolder, and "pkg.app/" is a folder on disk that gets a file crumb.
const QStringList entries{"a.txt", "b.txt", "docs/", "docs/inner/", "docs/inner/deep.txt", "pkg.app/", "other/"};

// A folder whose name holds the byte 0xE9, which is not UTF-8, with a folder inside; made
// by its bytes under the fixture's root. Its name as Velto holds it.
QString makeFolderNotUtf8(WindowFixture &fixture)
{
    const QString name = FileNames::fromKernel("caf\xe9");
    // The path goes back to bytes and straight into ::mkdir, so no text conversion stands between
    // the name and the disk, and the folder really holds the single byte 0xE9.
    const QByteArray bytes = FileNames::toKernel(fixture.at(name));
    const QByteArray inner = bytes + "/inner";
    // The outer folder comes first because ::mkdir makes one level at a time. It also fails on a
    // folder that exists already, so a second call on the same fixture gives the empty name, which
    // callers take as failure.
    if (::mkdir(bytes.constData(), 0755) != 0 || ::mkdir(inner.constData(), 0755) != 0)
        return {};
    return name;
}

// Makes the folder whose name is not UTF-8, puts its name where each of `texts` says
// NOTUTF8, and opens the window.
[[nodiscard]] bool openWithNameNotUtf8(WindowFixture &fixture, std::initializer_list<QString *> texts)
{
    // The folder is made before the window opens, so it is already there when the window first
    // lists the root.
    const QString notUtf8 = makeFolderNotUtf8(fixture);
    if (notUtf8.isEmpty())
        return false;
    // The strings are changed in place: "NOTUTF8/inner" becomes the real name followed by
    // "/inner". A text without the marker stays as it is, so every row of a table can pass through
    // here.
    for (QString *text : texts)
        text->replace("NOTUTF8", notUtf8);
    return fixture.open();
}

// A folder as a table row names it: relative to the root, "~" for home, ".." for the root's parent.
QString rowFolder(const WindowFixture &fixture, const QString &folder)
{
    // The special words are tested before the fall-through, which would take them for names under
    // the root. So "docs" becomes a path below the root, while "/root" is returned unchanged.
    if (folder == "~")
        return Paths::homeFolder();
    if (folder == "..")
        return parentFolder(fixture.root.path());
    if (folder.startsWith(QLatin1Char('/')))
        return folder;
    return fixture.at(folder);
}

// The sentence under a typed path of the tables that leads nowhere.
QString expectedFailure(const QString &text)
{
    // Matching by prefix covers both "~velto-no-such-user" and "~velto-no-such-user/x"; the
    // sentence names the user alone, without the rest of the path.
    if (text.startsWith(QLatin1String("~velto-no-such-user")))
        return QStringLiteral("There is no user called \u201Cvelto-no-such-user\u201D on this computer.");
    return missingPathMessage(text);
}

// Tests keep this reference across navigations, for the bar stays while its crumbs are replaced. A
// crumb pointer has no such life: look it up again after each move.
PathBar &pathBar(WindowFixture &fixture)
{
    return *fixture.tab().paneColumn()->statusBar()->pathBar();
}

// Opens the window with docs/inner/deep.txt selected: the crumbs run down to the file.
[[nodiscard]] bool openDownToTheFile(WindowFixture &fixture)
{
    if (!fixture.open())
        return false;
    // The pane itself still shows the root; the crumbs for docs, docs/inner and the file come from
    // the selection alone. Tests that read the location afterwards depend on this.
    fixture.state().setSelection({fixture.at("docs/inner/deep.txt")});
    return true;
}

// Paths are compared as exact strings, so give the path without a trailing slash. Null means that
// the bar has no such crumb at this moment.
PathCrumb *crumbAt(PathBar &bar, const QString &path)
{
    for (PathCrumb *crumb : bar.crumbs()) {
        if (crumb->path() == path)
            return crumb;
    }
    return nullptr;
}

// Looks at the menu's own actions only; for an entry of a submenu, pass that submenu. Null also
// serves as proof that a title is absent, as with "Add to Shelf" once its hook is removed.
QAction *actionTitled(const QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

// A crumb's menu dies with its crumb, which a navigation replaces: held weakly.
struct CrumbMenu
{
    QPointer<QMenu> menu;
    // A null crumb gives a null menu rather than a crash, and the bool operator then tells the
    // test so.
    explicit CrumbMenu(PathCrumb *crumb) : menu(crumb ? crumb->makeMenu() : nullptr) {}
    // If the crumb has already taken the menu with it, the QPointer is null and the delete does
    // nothing; otherwise the menu is freed here. A plain owning pointer would delete it twice
    // after a navigation.
    ~CrumbMenu() { delete menu.data(); }
    QMenu *get() const { return menu; }
    QMenu *operator->() const { return menu; }
    explicit operator bool() const { return menu; }
};

// The caller owns the data. Passing filesData(...).get() straight into a call works because the
// temporary lives until that whole expression ends; the bare pointer must not be stored.
std::unique_ptr<QMimeData> filesData(const QStringList &paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

// Types `text` into the open field and presses Return.
void typeAndCommit(PathBar &bar, const QString &text)
{
    // The field gets the keyboard some time after editing begins, so the keys wait for it.
    // Selecting all makes the new text replace the folder path shown there instead of being added
    // to it.
    QTRY_VERIFY(bar.field()->hasFocus());
    bar.field()->selectAll();
    // No key types a byte that is not UTF-8: such a name comes in as a completion puts it.
    if (FileNames::hasEscapedBytes(text))
        bar.field()->insert(text);
    else
        QTest::keyClicks(bar.field(), text);
    QTest::keyClick(bar.field(), Qt::Key_Return);
}

} // namespace

// Each test builds its own WindowFixture, acts through BrowserState or on the crumbs, and reads
// the result back from the bar and the state. What outlives a fixture is process-wide: the FileOps
// undo stack, the clipboard and the ContextMenuHooks, so a test that changes the hooks has to put
// them back.
class TestPathBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void crumbsOfTheFolder();
    void crumbsOfANameThatIsNotUtf8();
    void selectionCrumbs_data();
    void selectionCrumbs();
    void resultListShowsItsTitle();
    void clickingAFolderCrumbGoesThere();
    void keepsTheEndInView();
    void dropOnACrumb_data();
    void dropOnACrumb();
    void dropMovesUndoably();
    void crumbMenu_data();
    void crumbMenu();
    void crumbMenuActions();
    void copyPathAsSubmenu();
    void typedPath_data();
    void typedPath();
    void typingEndsWithEscapeOrFocusLoss();
    void goToFolderSheet_data();
    void goToFolderSheet();
};

void TestPathBar::crumbsOfTheFolder()
{
    WindowFixture fixture(entries);
    QVERIFY(fixture.open());
    PathBar &bar = pathBar(fixture);
    // The expected trail comes from crumbTrail itself, so this checks that the bar follows that
    // function, not that the function splits a path correctly.
    QCOMPARE(bar.crumbPaths(), crumbTrail(fixture.root.path()));
    const QList<PathCrumb *> crumbs = bar.crumbs();
    QCOMPARE(crumbs.first()->text(), locationDisplayName(QStringLiteral("/")));
    QCOMPARE(crumbs.last()->text(), locationDisplayName(fixture.root.path()));
    QCOMPARE(crumbs.last()->toolTip(), fixture.root.path());
    // Nothing is selected yet, so every crumb must stand for a folder on the way down and none for
    // a selection.
    for (const PathCrumb *crumb : crumbs)
        QVERIFY(crumb->isDirectory() && !crumb->isSelection());

    fixture.state().goTo(QStringLiteral("/"));
    QTRY_COMPARE(bar.crumbPaths(), QStringList{"/"});

    // The Trash starts its own row, named "Trash", never "files" under ".local/share".
    const QString trash = Trash::homeTrash() + QStringLiteral("/files");
    // mkpath also makes the missing parents, so the test does not need a Trash that has been used
    // before.
    QVERIFY(QDir().mkpath(trash + QStringLiteral("/old")));
    fixture.state().goTo(trash + QStringLiteral("/old"));
    QTRY_COMPARE(bar.crumbPaths(), (QStringList{trash, trash + QStringLiteral("/old")}));
    QCOMPARE(bar.crumbs().first()->text(), QStringLiteral("Trash"));
    QCOMPARE(bar.crumbs().last()->text(), QStringLiteral("old"));
}

// The crumbs, the crumb menu and the completions reach the folder by its exact bytes and
// show the byte as U+FFFD.
void TestPathBar::crumbsOfANameThatIsNotUtf8()
{
    WindowFixture fixture(entries);
    const QString name = makeFolderNotUtf8(fixture);
    QVERIFY(!name.isEmpty());
    const QString folder = fixture.at(name);
    QVERIFY(fixture.open());
    BrowserState &state = fixture.state();
    PathBar &bar = pathBar(fixture);
    state.goTo(folder + "/inner");
    // Only the last two crumbs are compared, since how many come before them depends on where the
    // fixture's root lies.
    QTRY_COMPARE(bar.crumbPaths().mid(bar.crumbPaths().size() - 2), QStringList({folder, folder + "/inner"}));
    PathCrumb *crumb = crumbAt(bar, folder);
    QVERIFY(crumb);
    // The crumb was found by its exact path, yet its text and tool tip hold the shown form. The
    // two forms must stay apart, as U+FFFD cannot be turned back into the byte.
    QCOMPARE(crumb->text(), QStringLiteral("caf\uFFFD"));
    QCOMPARE(crumb->toolTip(), FileNames::shown(folder));

    {
        // The inner scope frees the menu before the click below navigates. That click replaces the
        // crumb, which would delete its menu too, and the unique_ptr would then free it a second
        // time.
        std::unique_ptr<QMenu> menu(crumb->makeMenu());
        QVERIFY(actionTitled(menu.get(), QStringLiteral("Copy \u201Ccaf\uFFFD\u201D as Pathname")));
        QMenu *copyAs = actionTitled(menu.get(), "Copy Path As")->menu();
        // The URL is encoded from the raw bytes, with a "/" added for a folder. The next check
        // spells out the end: byte 0xE9 gives "%E9", where the replacement character would have
        // given "%EF%BF%BD".
        QCOMPARE(actionTitled(copyAs, "File URL")->toolTip(), QString::fromLatin1(FileNames::fileUri(folder, "!$&'()*+,:;=@") + "/"));
        QVERIFY(actionTitled(copyAs, "File URL")->toolTip().endsWith("/caf%E9/"));
    }

    QTest::mouseClick(crumb, Qt::LeftButton);
    QCOMPARE(state.location().folderPath(), folder);
    // The location changes with the click itself, but the listing arrives later; it is waited for
    // before the test navigates again.
    QTRY_VERIFY(!state.loading());

    // Completing "ca" in the field offers the folder under its own name.
    state.goTo(fixture.root.path());
    state.setEditingPath(true);
    QTRY_VERIFY(bar.field()->hasFocus());
    bar.field()->selectAll();
    QTest::keyClicks(bar.field(), "ca");
    const QAbstractItemModel *offered = bar.field()->completer()->model();
    // No other entry of the root begins with "ca", so exactly one row is offered. The rows are
    // filled in after the typing, hence the wait.
    QTRY_COMPARE(offered->rowCount(), 1);
    // The offer holds the exact name, not the shown one, since this is the text that would be put
    // in the field and looked up on disk.
    QCOMPARE(offered->index(0, 0).data().toString(), name + "/");
}

void TestPathBar::selectionCrumbs_data()
{
    // "extra" lists the crumbs expected after the root's own trail, relative to the root.
    // "lastIsFolder" has no effect where "extra" is empty, because the test ends before reading
    // it.
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<bool>("lastIsFolder");
    QTest::newRow("a file three levels down") << QStringList{"docs/inner/deep.txt"}
                                              << QStringList{"docs", "docs/inner", "docs/inner/deep.txt"} << false;
    QTest::newRow("a folder of the folder") << QStringList{"docs"} << QStringList{"docs"} << true;
    QTest::newRow("a package is a file crumb") << QStringList{"pkg.app"} << QStringList{"pkg.app"} << false;
    QTest::newRow("two items give none") << QStringList{"a.txt", "b.txt"} << QStringList{} << false;
}

void TestPathBar::selectionCrumbs()
{
    QFETCH(QStringList, selected);
    QFETCH(QStringList, extra);
    QFETCH(bool, lastIsFolder);
    WindowFixture fixture(entries);
    QVERIFY(fixture.open());
    PathBar &bar = pathBar(fixture);
    QSet<QString> selection;
    for (const QString &each : selected)
        selection.insert(fixture.at(each));
    fixture.state().setSelection(selection);

    // For deep.txt this gives the root's trail followed by docs, docs/inner and
    // docs/inner/deep.txt, each as a full path.
    QStringList expected = crumbTrail(fixture.root.path());
    for (const QString &each : extra)
        expected.append(fixture.at(each));
    QCOMPARE(bar.crumbPaths(), expected);
    // Without a selection crumb the last crumb is the pane's own folder, and the checks below
    // would test the wrong thing.
    if (extra.isEmpty())
        return;
    const QList<PathCrumb *> crumbs = bar.crumbs();
    // Folders between the pane's folder and the selected item are plain folder crumbs, although
    // they are shown only because of the selection. Only the last crumb counts as the selection.
    for (qsizetype i = 0; i < crumbs.size() - 1; ++i)
        QVERIFY(crumbs.at(i)->isDirectory() && !crumbs.at(i)->isSelection());
    QVERIFY(crumbs.last()->isSelection());
    QCOMPARE(crumbs.last()->isDirectory(), lastIsFolder);
    // Drops follow isDirectory(), so the package refuses them like a file even though it is a
    // folder on disk.
    QCOMPARE(crumbs.last()->acceptDrops(), lastIsFolder);
}

void TestPathBar::resultListShowsItsTitle()
{
    WindowFixture fixture(entries);
    QVERIFY(fixture.open());
    PathBar &bar = pathBar(fixture);
    fixture.state().showResults(QStringLiteral("Found"), {fixture.at("a.txt")});
    QCOMPARE(bar.resultsTitle(), QStringLiteral("Found"));
    QVERIFY(bar.crumbs().isEmpty());
    fixture.state().setEditingPath(true);
    // A result list has no folder of its own to offer for editing, so the field starts at home.
    QCOMPARE(bar.field()->text(), QStringLiteral("~"));
}

void TestPathBar::clickingAFolderCrumbGoesThere()
{
    WindowFixture fixture(entries);
    QVERIFY(openDownToTheFile(fixture));
    PathBar &bar = pathBar(fixture);
    PathCrumb *docs = crumbAt(bar, fixture.at("docs"));
    QVERIFY(docs);
    QTest::mouseClick(docs, Qt::LeftButton);
    QCOMPARE(fixture.state().location().folderPath(), fixture.at("docs"));
    // The crumbs below docs came from the old selection, so once the pane has moved and the bar
    // has followed, docs itself is last.
    QTRY_COMPARE(bar.crumbPaths().last(), fixture.at("docs"));

    // A double-click on the file crumb opens it and does not start typing.
    fixture.state().setSelection({fixture.at("docs/inner/deep.txt")});
    PathCrumb *file = crumbAt(bar, fixture.at("docs/inner/deep.txt"));
    QVERIFY(file && !file->isDirectory());
    QTest::mouseDClick(file, Qt::LeftButton);
    // The bar starts typing on a double-click of its own, as the end of this test shows, so the
    // crumb must not let the event through to it.
    QVERIFY(!fixture.state().editingPath());
    QCOMPARE(fixture.state().location().folderPath(), fixture.at("docs"));

    // A double-click on the bar outside the crumbs starts typing.
    QScrollArea *scroll = bar.findChild<QScrollArea *>();
    QVERIFY(scroll);
    // Two pixels from the right edge of the scrolled widget lies beyond the last crumb, so the bar
    // gets the double-click and not a crumb.
    QTest::mouseDClick(scroll->widget(), Qt::LeftButton, {}, QPoint(scroll->widget()->width() - 2, 5));
    QVERIFY(fixture.state().editingPath());
}

void TestPathBar::keepsTheEndInView()
{
    WindowFixture fixture;
    const QString deep = fixture.at("a-rather-long-folder-name/another-long-folder-name/and-one-more-long-name");
    QVERIFY(QDir().mkpath(deep));
    touch(deep + "/x.txt");
    QVERIFY(fixture.open());
    // The window is kept narrow so that the trail of long names does not fit and the bar has to
    // fold some crumbs.
    fixture.window->resize(700, 500);
    fixture.state().goTo(deep);
    PathBar &bar = pathBar(fixture);
    // Every crumb shown shows whole, the last one always: the middle ones fold (the first
    // too when even that is not enough), never a crumb cut at the bar's edge.
    const auto lastShowsWhole = [&bar] {
        // A crumb cut at the edge has a visible region smaller than its rectangle, which is how
        // cutting is found. Folded crumbs are hidden and are skipped. An empty list counts as
        // failure, so the wait goes on until there are crumbs.
        const QList<PathCrumb *> crumbs = bar.crumbs();
        for (const PathCrumb *crumb : crumbs) {
            if (crumb->isVisible() && crumb->visibleRegion() != QRegion(crumb->rect()))
                return false;
        }
        return !crumbs.isEmpty() && crumbs.last()->isVisible();
    };
    // The path is tested as well because, until the bar has followed the navigation, the old trail
    // could pass the check for whole crumbs.
    QTRY_VERIFY(bar.crumbs().last()->path() == deep && lastShowsWhole());
    QTRY_COMPARE(bar.scrollPosition(), bar.scrollEnd());
    // No crumb is squeezed below its name.
    for (const PathCrumb *crumb : bar.crumbs())
        QVERIFY2(crumb->width() >= crumb->sizeHint().width(), qPrintable(crumb->text() + QString(" %1 < %2").arg(crumb->width()).arg(crumb->sizeHint().width())));
    // A new width and one more crumb at the end both change the layout, so the bar must fold and
    // scroll to the end once more.
    fixture.window->resize(760, 500);
    fixture.state().setSelection({deep + "/x.txt"});
    QTRY_VERIFY(bar.crumbs().last()->path() == deep + "/x.txt" && lastShowsWhole());
    QTRY_COMPARE(bar.scrollPosition(), bar.scrollEnd());
}

void TestPathBar::dropOnACrumb_data()
{
    // Paths are relative to the root, and an empty "onto" means the root's own crumb. "accepted"
    // is what remains of "dragged" after the items that cannot go there are taken out.
    QTest::addColumn<QStringList>("dragged");
    QTest::addColumn<QString>("onto");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QStringList>("accepted");
    QTest::newRow("files into a folder") << QStringList{"a.txt", "b.txt"} << "docs/inner" << false
                                         << QStringList{"a.txt", "b.txt"};
    QTest::newRow("moving into the folder that holds it is refused") << QStringList{"a.txt"} << "" << false
                                                                     << QStringList{};
    QTest::newRow("copying into the folder that holds it is kept") << QStringList{"a.txt"} << "" << true
                                                                   << QStringList{"a.txt"};
    // This row copies, to show that copying lifts only the ban on the folder that already holds
    // the item, not the ban on a folder going into itself.
    QTest::newRow("a folder into itself is refused") << QStringList{"docs"} << "docs" << true << QStringList{};
    QTest::newRow("a folder into its own subfolder is refused") << QStringList{"docs"} << "docs/inner" << false
                                                                << QStringList{};
    // docs cannot go into docs/inner, which lies inside it, but b.txt can. One refused item does
    // not refuse the whole drag.
    QTest::newRow("only the items that can go are kept") << QStringList{"docs", "b.txt"} << "docs/inner" << false
                                                         << QStringList{"b.txt"};
}

void TestPathBar::dropOnACrumb()
{
    QFETCH(QStringList, dragged);
    QFETCH(QString, onto);
    QFETCH(bool, copy);
    QFETCH(QStringList, accepted);
    WindowFixture fixture(entries);
    QVERIFY(openDownToTheFile(fixture));
    PathBar &bar = pathBar(fixture);
    PathCrumb *crumb = crumbAt(bar, onto.isEmpty() ? fixture.root.path() : fixture.at(onto));
    QVERIFY(crumb);
    QStringList paths;
    for (const QString &each : dragged)
        paths.append(fixture.at(each));
    QStringList expected;
    for (const QString &each : accepted)
        expected.append(fixture.at(each));
    // Whole lists are compared, so the accepted items must also keep the order in which they were
    // dragged.
    QCOMPARE(crumb->acceptedDrop(filesData(paths).get(), copy), expected);

    // A file crumb takes no drop at all; nor does a drag of something that is no local file.
    PathCrumb *file = crumbAt(bar, fixture.at("docs/inner/deep.txt"));
    QVERIFY(file->acceptedDrop(filesData(paths).get(), copy).isEmpty());
    auto web = std::make_unique<QMimeData>();
    web->setUrls({QUrl(QStringLiteral("https://example.org/a.txt"))});
    QVERIFY(crumb->acceptedDrop(web.get(), copy).isEmpty());
}

void TestPathBar::dropMovesUndoably()
{
    WindowFixture fixture(entries);
    QVERIFY(openDownToTheFile(fixture));
    PathBar &bar = pathBar(fixture);
    PathCrumb *inner = crumbAt(bar, fixture.at("docs/inner"));
    QVERIFY(inner);
    // The spy is set up before the drop, so the signal cannot come before anyone listens.
    QSignalSpy recorded(&FileOps::shared(), &FileOps::undoStackChanged);
    QVERIFY(inner->takeDrop(filesData({fixture.at("a.txt")}).get(), false));
    QTRY_VERIFY(QFileInfo::exists(fixture.at("docs/inner/a.txt")));
    QVERIFY(!QFileInfo::exists(fixture.at("a.txt")));
    // The move runs on a worker; its undo step is recorded once the result is back.
    QTRY_VERIFY(recorded.count() > 0);
    // undo() acts on the shared stack, so it may be called only once the move's step is there;
    // earlier, it would find no step of this move to take back.
    FileOps::shared().undo();
    QTRY_VERIFY(QFileInfo::exists(fixture.at("a.txt")));
    QVERIFY(!QFileInfo::exists(fixture.at("docs/inner/a.txt")));

    // A refused drop is not accepted.
    PathCrumb *root = crumbAt(bar, fixture.root.path());
    QVERIFY(!root->takeDrop(filesData({fixture.at("b.txt")}).get(), false));
    // Pending work is let finish first, so that a move started in spite of the refusal would have
    // had its effect before b.txt is looked for.
    waitForPendingWork();
    QVERIFY(QFileInfo::exists(fixture.at("b.txt")));
}

void TestPathBar::crumbMenu_data()
{
    QTest::addColumn<QString>("crumb"); // "/" the root, "" the pane's folder, else relative
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<bool>("belowRootEnabled");
    const QString terminal = QStringLiteral("Open in Terminal"); // no "terminalApp" in the test's settings
    // The root is a folder, so it gets "Open in New Tab", which the file's row below lacks. It has
    // no parent, so the two actions that need one are disabled but keep their places.
    QTest::newRow("the root") << "/"
                              << QStringList{"Open", "Open in New Tab", "Open With", "Show in Enclosing Folder", "-", "Get Info",
                                             "Preview", "-",
                                             QStringLiteral("Copy \u201C%1\u201D as Pathname").arg(locationDisplayName("/")),
                                             "Copy Path As", "-", terminal, "Show in Folder"}
                              << false;
    QTest::newRow("the selected file") << "docs/inner/deep.txt"
                                       << QStringList{"Open", "Open With", "Show in Enclosing Folder", "-", "Get Info", "Preview",
                                                      "-", "Copy \u201Cdeep.txt\u201D as Pathname", "Copy Path As", "-",
                                                      terminal, "Show in Folder"}
                                       << true;
}

void TestPathBar::crumbMenu()
{
    QFETCH(QString, crumb);
    QFETCH(QStringList, titles);
    QFETCH(bool, belowRootEnabled);
    WindowFixture fixture(entries);
    QVERIFY(openDownToTheFile(fixture));
    PathBar &bar = pathBar(fixture);
    // "/" is used as it stands, since fixture.at() would turn it into a path under the fixture's
    // root.
    PathCrumb *item = crumbAt(bar, crumb == "/" ? crumb : fixture.at(crumb));
    QVERIFY(item);
    std::unique_ptr<QMenu> menu(item->makeMenu());
    QCOMPARE(actionTitles(menu.get()), titles);
    QCOMPARE(actionTitled(menu.get(), "Show in Enclosing Folder")->isEnabled(), belowRootEnabled);
    // Get Info on a folder crumb goes to the folder's parent and selects it there, so it is
    // disabled for "/" just like Show in Enclosing Folder.
    QCOMPARE(actionTitled(menu.get(), "Get Info")->isEnabled(), belowRootEnabled);
}

void TestPathBar::crumbMenuActions()
{
    WindowFixture fixture(entries);
    QStringList terminals, shown;
    // The hand-offs to a terminal and to a file manager are replaced by lists that record the
    // call, so the test starts no other program and can check which path was passed.
    fixture.offs->openTerminal = [&](const QString &folder) {
        terminals.append(folder);
        return true;
    };
    fixture.offs->showInFolder = [&](const QStringList &items) { shown += items; };
    QVERIFY(fixture.open());
    BrowserState &state = fixture.state();
    PathBar &bar = pathBar(fixture);
    state.setSelection({fixture.at("docs/inner/deep.txt")});
    // The crumb is looked up at each call, because the actions below navigate and a crumb kept
    // from before would be gone.
    const auto menuOf = [&](const QString &relative) { return std::make_unique<CrumbMenu>(crumbAt(bar, fixture.at(relative))); };

    // The file's terminal opens in its folder; Show in Folder hands the item itself over.
    {
        auto menu = menuOf("docs/inner/deep.txt");
        QVERIFY(*menu);
        for (QAction *action : (*menu)->actions()) {
            // The prefix finds the terminal entry whatever terminal its title names. On a file
            // crumb nothing else begins this way; on a folder crumb "Open in New Tab" would be
            // triggered too.
            if (action->text().startsWith("Open in "))
                action->trigger();
        }
        actionTitled(menu->get(), "Show in Folder")->trigger();
        actionTitled(menu->get(), "Preview")->trigger();
    }
    QCOMPARE(terminals, QStringList{fixture.at("docs/inner")});

    // Open With is the item menu's submenu for the crumb's item; Add to Shelf is there once a
    // shelf takes items.
    QStringList shelved;
    // The hook is set before the menu is made, since the entry is there only if a shelf takes
    // items at that time. It must be removed again below: it refers to the local list, and it
    // would show up in the menus of later tests.
    ContextMenuHooks::install([&](ContextMenuHooks &hooks) { hooks.addToShelf = [&](const QStringList &paths) { shelved += paths; }; });
    {
        auto menu = menuOf("docs");
        QAction *openWith = actionTitled(menu->get(), "Open With");
        QVERIFY(openWith && openWith->menu());
        QCOMPARE(openWith->menu()->actions().last()->text(), QStringLiteral("Other Application\u2026"));
        actionTitled(menu->get(), "Add to Shelf")->trigger();
    }
    ContextMenuHooks::install([](ContextMenuHooks &hooks) { hooks.addToShelf = {}; });
    QCOMPARE(shelved, QStringList{fixture.at("docs")});
    // A new menu is made for this check; one built while the hook was set would still hold the
    // entry.
    QVERIFY(!actionTitled(menuOf("docs")->get(), "Add to Shelf"));
    QCOMPARE(shown, QStringList{fixture.at("docs/inner/deep.txt")});
    QCOMPARE(state.preview().value_or(QString()), fixture.at("docs/inner/deep.txt"));

    // Get Info on the selected file stays; on a folder above, it goes to the folder's parent
    // with the folder selected. Both show the Info tab.
    state.setShowSidePanel(false);
    // The panel is hidden and put on another tab first, so that the checks after Get Info can fail
    // if it changes neither.
    state.setSidePanel(SidePanel::assistant);
    actionTitled(menuOf("docs/inner/deep.txt")->get(), "Get Info")->trigger();
    QCOMPARE(state.location().folderPath(), fixture.root.path());
    QVERIFY(state.showSidePanel());
    QCOMPARE(state.sidePanel(), SidePanel::info);
    actionTitled(menuOf("docs/inner")->get(), "Get Info")->trigger();
    QCOMPARE(state.location().folderPath(), fixture.at("docs"));
    // The location changes at once, but the folder can be selected only after its parent has been
    // listed, hence the wait here and after Show in Enclosing Folder.
    QTRY_COMPARE(state.selection(), QSet<QString>{fixture.at("docs/inner")});

    // Show in Enclosing Folder selects the crumb's item in its parent; Open goes into it.
    actionTitled(menuOf("docs/inner")->get(), "Open")->trigger();
    QCOMPARE(state.location().folderPath(), fixture.at("docs/inner"));
    PathCrumb *docs = crumbAt(bar, fixture.at("docs"));
    // Triggering the action navigates and so replaces the crumb this menu belongs to; CrumbMenu
    // copes with the menu being gone by the end of the test.
    CrumbMenu docsMenu(docs);
    actionTitled(docsMenu.get(), "Show in Enclosing Folder")->trigger();
    QCOMPARE(state.location().folderPath(), fixture.root.path());
    QTRY_COMPARE(state.selection(), QSet<QString>{fixture.at("docs")});

    // Open in New Tab opens the folder beside this tab.
    PathCrumb *other = crumbAt(bar, fixture.root.path());
    CrumbMenu rootMenu(other);
    actionTitled(rootMenu.get(), "Open in New Tab")->trigger();
    QTRY_COMPARE(fixture.window->tabCount(), 2);
}

void TestPathBar::copyPathAsSubmenu()
{
    WindowFixture fixture(entries);
    QVERIFY(openDownToTheFile(fixture));
    PathBar &bar = pathBar(fixture);
    PathCrumb *file = crumbAt(bar, fixture.at("docs/inner/deep.txt"));
    std::unique_ptr<QMenu> menu(file->makeMenu());
    QMenu *copyAs = actionTitled(menu.get(), "Copy Path As")->menu();
    QVERIFY(copyAs);
    QStringList titles, tips;
    for (const QAction *action : copyAs->actions()) {
        titles.append(action->text());
        tips.append(action->toolTip());
    }
    QCOMPARE(titles, QStringList({"Path with Tilde", "Shell Quoted Path", "File URL", "Name", "Name Without Extension",
                                  "Parent Path", "Markdown Link", "cd Command"}));
    const QString path = fixture.at("docs/inner/deep.txt");
    // The tool tip shows the text that the action would copy, so two entries are checked without
    // using the clipboard. Index 1 is "Shell Quoted Path" and index 7 is "cd Command", which for a
    // file names its parent folder.
    QCOMPARE(tips.at(1), shellQuoted(path));
    QCOMPARE(tips.at(7), QStringLiteral("cd ") + shellQuoted(fixture.at("docs/inner")));

    // A copy leaves only its text on the clipboard.
    auto *seed = new QMimeData;
    seed->setUrls({QUrl::fromLocalFile(fixture.at("a.txt"))});
    QGuiApplication::clipboard()->setMimeData(seed);
    actionTitled(copyAs, "Name")->trigger();
    const QMimeData *now = QGuiApplication::clipboard()->mimeData();
    QCOMPARE(now->text(), QStringLiteral("deep.txt"));
    QVERIFY(!now->hasUrls());
    actionTitled(menu.get(), QStringLiteral("Copy \u201Cdeep.txt\u201D as Pathname"))->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), path);
}

void TestPathBar::typedPath_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folder");    // where the pane is afterwards, relative; "~" home
    QTest::addColumn<QString>("selected");  // relative, empty for none
    QTest::addColumn<bool>("found");
    QTest::newRow("a bare name in the pane's folder") << "docs" << "docs" << "" << true;
    // The path goes down to docs/inner and one step up again, so the pane ends in docs.
    QTest::newRow("a relative path with ..") << "docs/inner/.." << "docs" << "" << true;
    QTest::newRow("a file selects it in its folder") << "docs/inner/deep.txt" << "docs/inner" << "docs/inner/deep.txt" << true;
    QTest::newRow("tilde with blanks around") << "  ~  " << "~" << "" << true;
    QTest::newRow("up") << ".." << ".." << "" << true;
    QTest::newRow("a missing path says so") << "nope/x" << "" << "" << false;
    // root's home from the user database, whoever runs the test and wherever HOME points.
    QTest::newRow("another user's home") << "~root" << "/root" << "" << true;
    // The blank is dropped, "~root" becomes /root, and ".." then leads to "/". The user's home
    // must be put in before the ".." is resolved.
    QTest::newRow("above another user's home") << " ~root/.. " << "/" << "" << true;
    QTest::newRow("an unknown user says so") << "~velto-no-such-user/x" << "" << "" << false;
    QTest::newRow("a name that is not UTF-8") << "NOTUTF8/inner" << "NOTUTF8/inner" << "" << true;
}

void TestPathBar::typedPath()
{
    QFETCH(QString, text);
    QFETCH(QString, folder);
    QFETCH(QString, selected);
    QFETCH(bool, found);
    WindowFixture fixture(entries);
    // The texts are patched before anything is compared, so both the typed path and the expected
    // folder hold the name that was really made.
    QVERIFY(openWithNameNotUtf8(fixture, {&text, &folder}));
    BrowserState &state = fixture.state();
    PathBar &bar = pathBar(fixture);
    state.setEditingPath(true);
    QVERIFY(bar.isTyping());
    QCOMPARE(bar.field()->text(), Paths::abbreviatedWithTilde(fixture.root.path()));
    typeAndCommit(bar, text);

    if (!found) {
        // The beep is waited for, as the answer to a typed path may come after the Return key has
        // been handled. After a failure the field stays open with its text, so the user can
        // correct it.
        QTRY_COMPARE(fixture.beeps, 1);
        QCOMPARE(bar.message(), expectedFailure(text));
        QVERIFY(state.editingPath());
        QCOMPARE(bar.field()->text(), text);
        QCOMPARE(state.location().folderPath(), fixture.root.path());
        // Editing the text takes the sentence away.
        QTest::keyClick(bar.field(), Qt::Key_Backspace);
        QCOMPARE(bar.message(), QString());
        return;
    }
    QTRY_COMPARE(state.location().folderPath(), rowFolder(fixture, folder));
    QVERIFY(!state.editingPath());
    QVERIFY(!bar.isTyping());
    if (!selected.isEmpty())
        QTRY_COMPARE(state.selection(), QSet<QString>{fixture.at(selected)});
    // Counted last, after the navigation, so that a beep during a path that worked would also be
    // caught.
    QCOMPARE(fixture.beeps, 0);
}

void TestPathBar::typingEndsWithEscapeOrFocusLoss()
{
    WindowFixture fixture(entries);
    QVERIFY(fixture.open());
    BrowserState &state = fixture.state();
    PathBar &bar = pathBar(fixture);
    state.setEditingPath(true);
    QTRY_VERIFY(bar.field()->hasFocus());
    QTest::keyClicks(bar.field(), "docs");
    QTest::keyClick(bar.field(), Qt::Key_Escape);
    QVERIFY(!state.editingPath());
    QVERIFY(!bar.isTyping());
    // "docs" is a folder that exists, so the pane would have moved there if Escape had committed
    // the text.
    QCOMPARE(state.location().folderPath(), fixture.root.path());

    // Shown again, the field starts afresh; a click elsewhere ends typing.
    state.setEditingPath(true);
    // The field shows the folder again and not the abandoned "docs".
    QCOMPARE(bar.field()->text(), Paths::abbreviatedWithTilde(fixture.root.path()));
    QTRY_VERIFY(bar.field()->hasFocus());
    fixture.tab().paneColumn()->contentArea()->focusContent();
    QTRY_VERIFY(!state.editingPath());
}

void TestPathBar::goToFolderSheet_data()
{
    QTest::addColumn<QString>("text");
    // An empty folder marks a row that must fail, so this table needs no "found" column like the
    // one for typed paths.
    QTest::addColumn<QString>("folder"); // relative; "~" home; empty: the sheet stays
    QTest::addColumn<QString>("selected");
    QTest::newRow("a bare name is looked up in the pane's folder") << "docs" << "docs" << "";
    QTest::newRow("tilde goes home") << "~" << "~" << "";
    QTest::newRow("tilde with a path") << "~/" << "~" << "";
    // The root's path is not known when the table is built, so ABS stands in its place until the
    // test replaces it.
    QTest::newRow("an absolute path is taken as it is") << "ABS/docs/inner" << "docs/inner" << "";
    QTest::newRow("a file opens its folder with the file selected") << "docs/inner/deep.txt" << "docs/inner"
                                                                     << "docs/inner/deep.txt";
    QTest::newRow("a missing path keeps the sheet open") << "docs/none" << "" << "";
    QTest::newRow("another user's home") << "~root/" << "/root" << "";
    QTest::newRow("an unknown user keeps the sheet open") << "~velto-no-such-user" << "" << "";
    QTest::newRow("a name that is not UTF-8") << "NOTUTF8/inner" << "NOTUTF8/inner" << "";
}

void TestPathBar::goToFolderSheet()
{
    QFETCH(QString, text);
    QFETCH(QString, folder);
    QFETCH(QString, selected);
    WindowFixture fixture(entries);
    QVERIFY(openWithNameNotUtf8(fixture, {&text, &folder}));
    BrowserState &state = fixture.state();
    auto *sheets = fixture.tab().findChild<BrowserSheets *>();
    QVERIFY(sheets);
    state.setShowGoTo(true);
    // The sheet exists as soon as the state asks for it, though it may become visible later.
    // Before and after that the pointer is null.
    GoToFolderSheet *sheet = sheets->goToFolderSheet();
    QVERIFY(sheet);
    QTRY_VERIFY(sheet->isVisible());
    QCOMPARE(sheet->field()->text(), Paths::abbreviatedWithTilde(fixture.root.path()));
    // replace() changes "text" itself, so the message expected below is built from the very text
    // that was entered.
    sheet->field()->setText(text.replace("ABS", fixture.root.path()));
    QTest::keyClick(sheet->field(), Qt::Key_Return);

    if (folder.isEmpty()) {
        QTRY_COMPARE(fixture.beeps, 1);
        QCOMPARE(sheet->message(), expectedFailure(text));
        QVERIFY(sheet->isVisible());
        QVERIFY(state.showGoTo());
        QCOMPARE(state.location().folderPath(), fixture.root.path());
        QTest::keyClick(sheet->field(), Qt::Key_Escape); // Cancel
        QTRY_VERIFY(!state.showGoTo());
        // The sheet is removed after closing, so the "sheet" pointer must not be used beyond this
        // point; the test asks its owner again.
        QTRY_VERIFY(!sheets->goToFolderSheet());
        return;
    }
    QTRY_COMPARE(state.location().folderPath(), rowFolder(fixture, folder));
    QTRY_VERIFY(!state.showGoTo());
    QTRY_VERIFY(!sheets->goToFolderSheet());
    if (!selected.isEmpty())
        QTRY_COMPARE(state.selection(), QSet<QString>{fixture.at(selected)});
}

QTEST_MAIN(TestPathBar)
#include "tst_pathbar.moc"
