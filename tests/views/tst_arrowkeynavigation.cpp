// The Left and Right arrows of the tree and the arrows of the column view, on a pane over a
// real folder:
//   docs/ (sub/ with x.txt, a.txt)   empty/   pkg.app/ (a package)   top.txt
#include "../browser/BrowserTestSupport.h"

#include "core/DirCache.h"
#include "views/ArrowKeyNavigation.h"

#include <QDir>
#include <QTest>

namespace {

// Feeds arrow keys to the tree and column handlers over a real temporary folder and checks the
// selection, the open folders or the focused column afterwards. Fixture writes the files, stores
// the view mode in the settings and only then builds the BrowserState that the handlers change.
// Listings arrive through the event loop, so a test first calls loaded() and then waits for each
// opened folder before sending a key that depends on its rows. Each table row gets a new fixture,
// so no state passes from one row to the next.
struct Fixture
{
    QTemporaryDir dir;
    PaneFixture pane;
    // Built in the constructor's body, once files and settings exist. Declared last, it is
    // destroyed first, while the pane and folder it uses are still there.
    std::unique_ptr<BrowserState> state;

    explicit Fixture(ViewMode mode)
    {
        QDir root(dir.path());
        // mkpath makes the parents too, so "docs/sub" also creates docs.
        for (const char *folder : {"docs/sub", "empty", "pkg.app"})
            root.mkpath(QString::fromLatin1(folder));
        for (const char *file : {"docs/sub/x.txt", "docs/a.txt", "top.txt"})
            touch(at(QString::fromLatin1(file)));
        // Has to come before the state is made, since nothing later in the fixture sets the mode.
        pane.settings->setString(QStringLiteral("viewMode"), ViewModes::rawValue(mode));
        state = std::make_unique<BrowserState>(dir.path(), pane.services(false));
    }
    // The empty name stands for the folder itself and is answered directly, without joining
    // anything to the path.
    QString at(const QString &relative) const { return relative.isEmpty() ? dir.path() : dir.filePath(relative); }
    // The state keeps its selection and open folders as sets, so the order of the names given here
    // does not matter.
    QSet<QString> paths(const QStringList &relative) const
    {
        QSet<QString> made;
        for (const QString &each : relative)
            made.insert(at(each));
        return made;
    }
    [[nodiscard]] bool loaded() const
    {
        BrowserState *pane = state.get();
        // Four is the number of top-level entries: docs, empty, pkg.app and top.txt. Adding one to
        // the fixture means changing this number, or each test fails after the wait.
        return QTest::qWaitFor([pane] { return !pane->loading() && pane->items().size() == 4; });
    }
};

} // namespace

class TestArrowKeyNavigation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void treeKeys_data();
    void treeKeys();
    void treeJudgesAnUnlistedItemByTheDisk();
    void columnKeys_data();
    void columnKeys();
};

void TestArrowKeyNavigation::treeKeys_data()
{
    QTest::addColumn<QStringList>("expanded");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // True means the handler used up the key, even if nothing changed; false leaves it to the
    // table.
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QStringList>("wantSelected");
    QTest::addColumn<QStringList>("wantExpanded");

    const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier;
    const int left = Qt::Key_Left, right = Qt::Key_Right;
    QTest::newRow("right opens a closed folder and keeps it selected")
        << QStringList() << QStringList{"docs"} << right << none << true << QStringList{"docs"} << QStringList{"docs"};
    // The first row inside docs is sub and not a.txt, because folders are listed before files.
    QTest::newRow("right on an open folder selects its first row")
        << QStringList{"docs"} << QStringList{"docs"} << right << none << true << QStringList{"docs/sub"}
        << QStringList{"docs"};
    // There is no first row to go to, so the selection stays; the key still counts as handled.
    QTest::newRow("right on an open empty folder does nothing")
        << QStringList{"empty"} << QStringList{"empty"} << right << none << true << QStringList{"empty"}
        << QStringList{"empty"};
    QTest::newRow("right on a file is handled and does nothing")
        << QStringList() << QStringList{"top.txt"} << right << none << true << QStringList{"top.txt"} << QStringList();
    QTest::newRow("right on a package is handled and does nothing")
        << QStringList() << QStringList{"pkg.app"} << right << none << true << QStringList{"pkg.app"} << QStringList();
    // The inner folder is not listed when the key arrives, so it may open later than docs. The
    // test waits for the full set.
    QTest::newRow("shift right opens every folder inside")
        << QStringList() << QStringList{"docs"} << right << shift << true << QStringList{"docs"}
        << QStringList{"docs", "docs/sub"};
    QTest::newRow("left closes an open folder and keeps it selected")
        << QStringList{"docs"} << QStringList{"docs"} << left << none << true << QStringList{"docs"} << QStringList();
    QTest::newRow("shift left closes the open folders below too")
        << QStringList{"docs", "docs/sub"} << QStringList{"docs"} << left << shift << true << QStringList{"docs"}
        << QStringList();
    // docs/sub stays in the set of open folders although its row disappears with its parent. This
    // is the difference from the shift row above.
    QTest::newRow("left closes only the folder without shift")
        << QStringList{"docs", "docs/sub"} << QStringList{"docs"} << left << none << true << QStringList{"docs"}
        << QStringList{"docs/sub"};
    // The file itself cannot close, so the step goes to its parent, which stays open.
    QTest::newRow("left inside an open folder selects that folder")
        << QStringList{"docs"} << QStringList{"docs/a.txt"} << left << none << true << QStringList{"docs"}
        << QStringList{"docs"};
    QTest::newRow("left on a top-level item does nothing")
        << QStringList() << QStringList{"top.txt"} << left << none << true << QStringList{"top.txt"} << QStringList();
    // The handler acts on exactly one selected item; with two, or none as in the next row, it
    // changes nothing.
    QTest::newRow("two selected go to the table")
        << QStringList() << QStringList{"docs", "top.txt"} << right << none << false << QStringList{"docs", "top.txt"}
        << QStringList();
    QTest::newRow("nothing selected goes to the table")
        << QStringList() << QStringList() << left << none << false << QStringList() << QStringList();
    QTest::newRow("down is the table's") << QStringList() << QStringList{"docs"} << int(Qt::Key_Down) << none << false
                                         << QStringList{"docs"} << QStringList();
    QTest::newRow("up is the table's") << QStringList() << QStringList{"docs"} << int(Qt::Key_Up) << none << false
                                       << QStringList{"docs"} << QStringList();
}

void TestArrowKeyNavigation::treeKeys()
{
    QFETCH(QStringList, expanded);
    QFETCH(QStringList, selected);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, handled);
    QFETCH(QStringList, wantSelected);
    QFETCH(QStringList, wantExpanded);

    Fixture fixture(ViewMode::tree);
    BrowserState &state = *fixture.state;
    QVERIFY(fixture.loaded());
    // Opened as a person would, each folder's rows in before the next one opens.
    for (const QString &folder : expanded) {
        // The row count shows when a listing has arrived: it grows once the folder's children are
        // in. Parents must come before children in the table, as docs does before docs/sub.
        const qsizetype before = state.treeRows().size();
        state.toggleExpanded(fixture.at(folder), false);
        // An empty folder adds no rows, so waiting for growth would run into the timeout.
        if (folder != QLatin1String("empty"))
            QTRY_VERIFY(state.treeRows().size() > before);
    }
    // Confirms the starting point, so a wrong result below is the key's doing.
    QCOMPARE(state.expanded(), fixture.paths(expanded));
    state.setSelection(fixture.paths(selected));

    QCOMPARE(handleTreeArrowKey(key, modifiers, state), handled);
    // This wait comes before the selection check, so deeper folders have time to open first.
    QTRY_COMPARE(state.expanded(), fixture.paths(wantExpanded));
    QCOMPARE(state.selection(), fixture.paths(wantSelected));
}

void TestArrowKeyNavigation::treeJudgesAnUnlistedItemByTheDisk()
{
    Fixture fixture(ViewMode::tree);
    BrowserState &state = *fixture.state;
    QVERIFY(fixture.loaded());
    // Made after the listing: not among the rows, still a folder.
    QVERIFY(QDir(fixture.dir.path()).mkdir(QStringLiteral("fresh")));
    // The event loop does not run between making the folder and pressing the key, so the rows
    // cannot have been refreshed in the meantime.
    state.setSelection({fixture.at("fresh")});
    QVERIFY(handleTreeArrowKey(Qt::Key_Right, Qt::NoModifier, state));
    QCOMPARE(state.expanded(), QSet<QString>{fixture.at("fresh")});
}

void TestArrowKeyNavigation::columnKeys_data()
{
    QTest::addColumn<QString>("selected"); // in the first column; "" for none
    // True and false test different states of the same folder: listed, or chosen with nothing
    // cached for it yet.
    QTest::addColumn<bool>("waitForNext"); // the selected folder's listing is in before the keys
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<bool>("handled");     // by the last key
    QTest::addColumn<QString>("wantSelected");
    // Columns count from 0, so 1 is the column that shows the contents of the selected folder.
    QTest::addColumn<int>("wantFocus");

    const int left = Qt::Key_Left, right = Qt::Key_Right, up = Qt::Key_Up, down = Qt::Key_Down;
    // Folders first: docs, empty, pkg.app, top.txt.
    QTest::newRow("down with nothing selected takes the first") << "" << false << QList<int>{down} << true << "docs" << 0;
    // With nothing selected both directions start at the top; up does not wrap round to the last
    // item.
    QTest::newRow("up with nothing selected takes the first") << "" << false << QList<int>{up} << true << "docs" << 0;
    QTest::newRow("down moves one") << "docs" << false << QList<int>{down} << true << "empty" << 0;
    QTest::newRow("up moves one") << "empty" << false << QList<int>{up} << true << "docs" << 0;
    QTest::newRow("down on the last stays") << "top.txt" << false << QList<int>{down} << true << "top.txt" << 0;
    QTest::newRow("up on the first stays") << "docs" << false << QList<int>{up} << true << "docs" << 0;
    // Entering moves both things at once: the first item inside becomes the selection and the
    // focus goes to column 1.
    QTest::newRow("right on a listed folder enters it") << "docs" << true << QList<int>{right} << true << "docs/sub" << 1;
    // Without a listing there is no first item to select, so the focus must not move into a column
    // with no rows.
    QTest::newRow("right on a folder not listed yet does nothing") << "docs" << false << QList<int>{right} << true << "docs" << 0;
    QTest::newRow("right on an empty folder does nothing") << "empty" << true << QList<int>{right} << true << "empty" << 0;
    QTest::newRow("right on a file does nothing") << "top.txt" << false << QList<int>{right} << true << "top.txt" << 0;
    QTest::newRow("right with nothing selected does nothing") << "" << false << QList<int>{right} << true << "" << 0;
    QTest::newRow("left in the first column does nothing") << "docs" << false << QList<int>{left} << true << "docs" << 0;
    // The keys pass through docs/sub and docs/a.txt; left then selects docs again, the folder
    // whose contents were shown, and not the column's first or last item as such.
    QTest::newRow("left goes back to the folder shown")
        << "docs" << true << QList<int>{right, down, left} << true << "docs" << 0;
    QTest::newRow("down in the second column") << "docs" << true << QList<int>{right, down} << true << "docs/a.txt" << 1;
    QTest::newRow("other keys go on") << "docs" << false << QList<int>{int(Qt::Key_Return)} << false << "docs" << 0;
}

void TestArrowKeyNavigation::columnKeys()
{
    QFETCH(QString, selected);
    QFETCH(bool, waitForNext);
    QFETCH(QList<int>, keys);
    QFETCH(bool, handled);
    QFETCH(QString, wantSelected);
    QFETCH(int, wantFocus);

    Fixture fixture(ViewMode::columns);
    BrowserState &state = *fixture.state;
    QVERIFY(fixture.loaded());
    // The up and down rows of the table depend on this order, so it is checked before any key is
    // sent.
    QCOMPARE(itemNames(state.items()), (QStringList{"docs", "empty", "pkg.app", "top.txt"}));
    if (!selected.isEmpty()) {
        state.selectInColumn(fixture.at(selected), 0, false);
        // The column's items are an optional value: none means not listed yet, while an empty list
        // means listed with nothing inside. Waiting for a value therefore works for the empty
        // folder too.
        if (waitForNext)
            QTRY_VERIFY(state.columnItems(1).has_value());
        else
            // A listing whose worker finishes before the hand-over is stored at once; a folder
            // not listed yet is one the cache holds nothing for.
            state.dirs().invalidateAll();
    }
    // Only the last key's result is kept, so a row with several keys says nothing about whether
    // the earlier ones were handled.
    bool last = false;
    for (int key : keys) {
        last = handleColumnArrowKey(key, state);
        // Each step's folder is listed before the next key, as a person's pace allows.
        if (waitForNext)
            QTRY_VERIFY(!state.columnFolder(state.columnFocus() + 1) || state.columnItems(state.columnFocus() + 1));
    }
    QCOMPARE(last, handled);
    // An empty name in the table means no selection at all, not the path of the root folder that
    // at() would return for it.
    QCOMPARE(state.selection(), wantSelected.isEmpty() ? QSet<QString>() : QSet<QString>{fixture.at(wantSelected)});
    QCOMPARE(state.columnFocus(), wantFocus);
}

// Starts the full application object for the test, where the transfer tests make do with a core
// one.
QTEST_MAIN(TestArrowKeyNavigation)
#include "tst_arrowkeynavigation.moc"
