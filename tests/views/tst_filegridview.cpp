// The icon grid over a real pane on a private folder: the column count and the arrow moves as
// arithmetic, the layout with pinned group headers, Ctrl, Shift and rubber-band selection,
// type-ahead, drop destinations, the shared size setting, and thumbnails that arrive for
// an item no longer shown or for an earlier generation being dropped.
#include "../browser/BrowserTestSupport.h"

#include "core/FileFacts.h"
#include "core/IconCache.h"
#include "views/FileGridView.h"
#include "views/GridLayout.h"
#include "views/ThumbnailQueue.h"

#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>

namespace {

struct GridFixture
{
    PaneFixture pane;
    QTemporaryDir root;
    std::unique_ptr<BrowserState> state;

    QString path(const QString &relative) const { return root.filePath(relative); }

    BrowserState &open()
    {
        state = std::make_unique<BrowserState>(root.path(), pane.services(false));
        BrowserState *s = state.get();
        if (!QTest::qWaitFor([s] { return !s->loading(); }, 10'000))
            qWarning("the pane did not load");
        return *state;
    }
};

// Twelve files a.txt … l.txt, sorted by name.
void makeLetters(GridFixture &f, int count = 12)
{
    for (int i = 0; i < count; ++i)
        touch(f.path(QString(QChar('a' + i)) + QStringLiteral(".txt")));
}

QStringList namesOf(const BrowserState &state, const QSet<QString> &paths)
{
    QStringList names;
    for (const FileItem &item : state.items())
        if (paths.contains(item.path()))
            names.append(item.name);
    return names;
}

void writeImage(const QString &path, Qt::GlobalColor colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY(image.save(path, "PNG"));
}

} // namespace

class TestFileGridView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void columnsPerRow_data();
    void columnsPerRow();
    void moveTarget_data();
    void moveTarget();
    void sectionsAndPinnedHeaders();
    void arrowKeysMoveByRowAndColumn();
    void clickSelection();
    void rubberBand();
    void typeAhead();
    void dropDestinations_data();
    void dropDestinations();
    void sizeSliderIsSharedAndStored();
    void thumbnailsOfEarlierGenerationsAreDropped();
    void bigListingIsLaidOutWithoutCells();
};

void TestFileGridView::columnsPerRow_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("size");
    QTest::addColumn<int>("columns");
    QTest::newRow("600 wide at 96: 584 / 128") << 600.0 << 96.0 << 4;
    QTest::newRow("exactly two at 48") << 24.0 + 80 + 72 << 48.0 << 2;
    QTest::newRow("one point short of two") << 24.0 + 80 + 71 << 48.0 << 1;
    QTest::newRow("narrower than the insets") << 10.0 << 96.0 << 1;
    QTest::newRow("zero width") << 0.0 << 220.0 << 1;
    QTest::newRow("largest size, wide") << 1400.0 << 220.0 << 5;
    QTest::newRow("smallest size, wide") << 1400.0 << 48.0 << 17;
}

void TestFileGridView::columnsPerRow()
{
    QFETCH(double, width);
    QFETCH(double, size);
    QFETCH(int, columns);
    QCOMPARE(GridLayout::columnsPerRow(width, size), columns);
    // The layout lays out as many columns as the arrows count with.
    QCOMPARE(GridLayout::Geometry(int(width), int(size), 100, 20, {{QString(), 0, 40}}).columns(), columns);
}

void TestFileGridView::moveTarget_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("first"); // -1: nothing selected
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("target"); // -1: no move
    const int c = 4;
    Q_UNUSED(c);
    QTest::newRow("down a row") << 10 << 1 << int(Qt::Key_Down) << 5;
    QTest::newRow("up a row") << 10 << 5 << int(Qt::Key_Up) << 1;
    QTest::newRow("right") << 10 << 5 << int(Qt::Key_Right) << 6;
    QTest::newRow("left") << 10 << 5 << int(Qt::Key_Left) << 4;
    QTest::newRow("right on the last stays") << 10 << 9 << int(Qt::Key_Right) << 9;
    QTest::newRow("left on the first stays") << 10 << 0 << int(Qt::Key_Left) << 0;
    QTest::newRow("down from the last row goes to the last") << 10 << 7 << int(Qt::Key_Down) << 9;
    QTest::newRow("up from the first row goes to the first") << 10 << 2 << int(Qt::Key_Up) << 0;
    QTest::newRow("nothing selected: down starts at the first") << 10 << -1 << int(Qt::Key_Down) << 0;
    QTest::newRow("nothing selected: up starts at the first") << 10 << -1 << int(Qt::Key_Up) << 0;
    QTest::newRow("no items") << 0 << -1 << int(Qt::Key_Down) << -1;
    QTest::newRow("another key") << 10 << 3 << int(Qt::Key_PageDown) << -1;
}

void TestFileGridView::moveTarget()
{
    QFETCH(int, count);
    QFETCH(int, first);
    QFETCH(int, key);
    QFETCH(int, target);
    const auto got = GridLayout::moveTarget(count, first < 0 ? std::nullopt : std::optional<int>(first), 4, key);
    QCOMPARE(got.value_or(-1), target);
}

void TestFileGridView::sectionsAndPinnedHeaders()
{
    // Two groups of 5 and 3 items, 4 columns of 100 × 50 cells, headers 20 high.
    const GridLayout::Geometry g(24 + 4 * 100 + 3 * 8, 76, 50, 20, {{"A", 0, 5}, {"B", 5, 3}});
    QCOMPARE(g.columns(), 4);
    QCOMPARE(g.cellWidth(), 100);
    QCOMPARE(g.cellRect(0), QRect(12, 12 + 20, 100, 50));
    QCOMPARE(g.cellRect(4), QRect(12, 12 + 20 + 60, 100, 50)); // the second row of A
    const int topOfB = 12 + 20 + 50 + 10 + 50 + 10;
    QCOMPARE(g.headerRect(1).top(), topOfB);
    QCOMPARE(g.cellRect(5).topLeft(), QPoint(12, topOfB + 20)); // B starts a row of its own
    QCOMPARE(g.contentHeight(), topOfB + 20 + 50 + 12);
    QCOMPARE(g.indexAt(g.cellRect(6).center()), std::optional<int>(6));
    QCOMPARE(g.indexAt(QPoint(12 + 100 + 4, 40)), std::nullopt); // the gap between cells
    QCOMPARE(g.indicesIn(QRect(0, 0, 130, topOfB + 30)), (QList<int>{0, 1, 4, 5, 6}));
    QCOMPARE(g.indicesIn(QRect(0, 0, 100, topOfB)), (QList<int>{0, 4}));
    QCOMPARE(g.itemCount(), 8);

    // A's header stays at the top while A scrolls, then B's pushes it up and takes over.
    QCOMPARE(g.pinnedHeader(0)->second.top(), 12);
    QCOMPARE(g.pinnedHeader(50)->first, 0);
    QCOMPARE(g.pinnedHeader(50)->second.top(), 50);
    QCOMPARE(g.pinnedHeader(topOfB - 10)->second.top(), topOfB - 20);
    QCOMPARE(g.pinnedHeader(topOfB + 5)->first, 1);
    QCOMPARE(g.pinnedHeader(topOfB + 5)->second.top(), topOfB + 5);
    // An ungrouped listing has no headers.
    QCOMPARE(GridLayout::Geometry(400, 96, 50, 20, {{QString(), 0, 3}}).pinnedHeader(0), std::nullopt);
}

void TestFileGridView::arrowKeysMoveByRowAndColumn()
{
    GridFixture f;
    makeLetters(f, 10);
    BrowserState &state = f.open();
    FileGridView view(state);
    view.setIconSize(96);
    view.resize(600 + view.verticalScrollBar()->sizeHint().width(), 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_COMPARE(view.viewport()->width(), 600);
    QCOMPARE(view.columnsPerRow(), 4);
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Up);
    QCOMPARE(namesOf(state, state.selection()), QStringList{"a.txt"});
    QTest::keyClick(&view, Qt::Key_Down);
    QCOMPARE(namesOf(state, state.selection()), QStringList{"e.txt"});
    QCOMPARE(state.gridAnchor(), std::optional<QString>(f.path("e.txt")));
    QTest::keyClick(&view, Qt::Key_Right);
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Down);
    QCOMPARE(namesOf(state, state.selection()), QStringList{"j.txt"}); // clamped to the last
    QTest::keyClick(&view, Qt::Key_Left);
    QCOMPARE(namesOf(state, state.selection()), QStringList{"i.txt"});
}

void TestFileGridView::clickSelection()
{
    GridFixture f;
    makeLetters(f);
    BrowserState &state = f.open();
    FileGridView view(state);
    view.setIconSize(96);
    view.resize(620, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto clickAt = [&](int index, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, view.visualRect(index).center());
    };
    clickAt(1);
    QCOMPARE(namesOf(state, state.selection()), QStringList{"b.txt"});
    clickAt(5, Qt::ShiftModifier);
    QCOMPARE(namesOf(state, state.selection()), (QStringList{"b.txt", "c.txt", "d.txt", "e.txt", "f.txt"}));
    // A second Shift-click measures from the same anchor.
    clickAt(0, Qt::ShiftModifier);
    QCOMPARE(namesOf(state, state.selection()), (QStringList{"a.txt", "b.txt"}));
    clickAt(3, Qt::ControlModifier);
    QCOMPARE(namesOf(state, state.selection()), (QStringList{"a.txt", "b.txt", "d.txt"}));
    // Ctrl on a selected item removes it and anchors there.
    clickAt(1, Qt::ControlModifier);
    QCOMPARE(namesOf(state, state.selection()), (QStringList{"a.txt", "d.txt"}));
    clickAt(3, Qt::ShiftModifier);
    QCOMPARE(namesOf(state, state.selection()), (QStringList{"b.txt", "c.txt", "d.txt"}));
    // A click on empty space clears the selection and keeps the anchor.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(300, view.viewport()->height() - 5));
    QVERIFY(state.selection().isEmpty());
    QCOMPARE(state.gridAnchor(), std::optional<QString>(f.path("b.txt")));
}

void TestFileGridView::rubberBand()
{
    GridFixture f;
    makeLetters(f);
    BrowserState &state = f.open();
    FileGridView view(state);
    view.setIconSize(96);
    view.resize(620, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.columnsPerRow(), 4);
    // From the gap above the first row, across the first two columns of two rows.
    const QPoint from(view.visualRect(0).left() + 2, 4);
    const QPoint to(view.visualRect(5).center());
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view.viewport(), from + QPoint(10, 10));
    QTest::mouseMove(view.viewport(), to);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, to);
    QCOMPARE(namesOf(state, state.selection()), (QStringList{"a.txt", "b.txt", "e.txt", "f.txt"}));
    QCOMPARE(view.pathsIn(QRect(from, to)).size(), 4);

    // With Ctrl the band adds to what was selected.
    state.setSelection({f.path("l.txt")});
    const QPoint start(view.visualRect(2).left() - 3, 4);
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::ControlModifier, start);
    QTest::mouseMove(view.viewport(), start + QPoint(10, 10));
    QTest::mouseMove(view.viewport(), view.visualRect(3).center());
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::ControlModifier, view.visualRect(3).center());
    QCOMPARE(namesOf(state, state.selection()), (QStringList{"c.txt", "d.txt", "l.txt"}));
}

void TestFileGridView::typeAhead()
{
    GridFixture f;
    touch(f.path("Apple.txt"));
    touch(f.path("banana.txt"));
    touch(f.path("Bandit.txt"));
    BrowserState &state = f.open();
    FileGridView view(state);
    view.resize(600, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.typeAheadMatch(QStringLiteral("BAND")).value_or(-1), 2);
    QCOMPARE(view.typeAheadMatch(QStringLiteral("zz")), std::nullopt);
    view.setFocus();
    QTest::keyClicks(&view, QStringLiteral("band"));
    QCOMPARE(namesOf(state, state.selection()), QStringList{"Bandit.txt"});
}

void TestFileGridView::dropDestinations_data()
{
    QTest::addColumn<QString>("target"); // the cell dropped on; empty: empty space
    QTest::addColumn<bool>("results");
    QTest::addColumn<QString>("destination"); // relative; "-": declined
    QTest::newRow("folder cell") << "inbox" << false << "inbox";
    QTest::newRow("file cell: the folder that holds it") << "note.txt" << false << ".";
    QTest::newRow("package cell counts as a file") << "Tool.app" << false << ".";
    QTest::newRow("empty space: the shown folder") << QString() << false << ".";
    QTest::newRow("file cell of a result list: its own folder") << "inbox/deep.txt" << true << "inbox";
    QTest::newRow("empty space of a result list: declined") << QString() << true << "-";
}

void TestFileGridView::dropDestinations()
{
    QFETCH(QString, target);
    QFETCH(bool, results);
    QFETCH(QString, destination);
    GridFixture f;
    touch(f.path("note.txt"));
    touch(f.path("inbox/deep.txt"));
    QVERIFY(QDir().mkpath(f.path("Tool.app")));
    BrowserState &state = f.open();
    if (results) {
        state.showResults(QStringLiteral("Found"), {f.path("inbox/deep.txt"), f.path("note.txt")});
        QTRY_COMPARE(state.items().size(), 2);
    }
    FileGridView view(state);
    view.resize(600, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QPoint point(300, view.viewport()->height() - 5);
    if (!target.isEmpty()) {
        const auto at = std::find_if(state.items().cbegin(), state.items().cend(),
                                     [&](const FileItem &item) { return item.path() == f.path(target); });
        QVERIFY(at != state.items().cend());
        point = view.visualRect(int(at - state.items().cbegin())).center();
    }
    const std::optional<QString> got = view.dropDestination(point);
    if (destination == QLatin1String("-"))
        QCOMPARE(got, std::nullopt);
    else
        QCOMPARE(QDir::cleanPath(got.value_or(QStringLiteral("(none)"))), QDir::cleanPath(f.path(destination)));
}

void TestFileGridView::sizeSliderIsSharedAndStored()
{
    GridFixture f;
    makeLetters(f, 30);
    BrowserState &state = f.open();
    FileGridView one(state);
    FileGridView two(state);
    one.resize(620, 400);
    one.show();
    QVERIFY(QTest::qWaitForWindowExposed(&one));
    QCOMPARE(one.iconSize(), GridLayout::defaultSize);
    const int before = one.columnsPerRow();
    const int generation = one.thumbnails().generation();
    one.sizeSlider()->setValue(48);
    QCOMPARE(f.pane.settings->intValue(QStringLiteral("gridSize"), 0), 48);
    QCOMPARE(two.iconSize(), 48);
    QVERIFY(one.columnsPerRow() > before);
    QVERIFY(one.thumbnails().generation() > generation); // every visible cell asks again
    one.setIconSize(500);
    QCOMPARE(one.iconSize(), GridLayout::maxSize);
    // A new grid starts at the stored size.
    FileGridView three(state);
    QCOMPARE(three.iconSize(), GridLayout::maxSize);
}

void TestFileGridView::thumbnailsOfEarlierGenerationsAreDropped()
{
    QTemporaryDir dir;
    const QString red = dir.filePath(QStringLiteral("red.png"));
    const QString blue = dir.filePath(QStringLiteral("blue.png"));
    writeImage(red, Qt::red);
    writeImage(blue, Qt::blue);
    IconCache cache(PlaceEnvironment::system());
    QHash<QString, FileItem> shown{{red, makeFileItem(red)}, {blue, makeFileItem(blue)}};
    ThumbnailQueue queue(cache, [&shown](const QString &path) -> std::optional<FileItem> {
        const auto it = shown.constFind(path);
        return it == shown.constEnd() ? std::nullopt : std::optional<FileItem>(*it);
    });
    queue.reset(64);
    QSignalSpy ready(&queue, &ThumbnailQueue::ready);

    // Asked, then another folder (a new generation) before the answer: dropped.
    queue.want({shown.value(red)});
    queue.reset(64);
    QTRY_COMPARE(queue.inFlight(), 0);
    QCOMPARE(ready.count(), 0);
    QCOMPARE(queue.loadedCount(), 0);

    // An item the listing no longer holds when its answer comes: dropped. It leaves the listing
    // before the ask, since a quick worker can answer inside want() itself.
    const FileItem gone = shown.take(blue);
    queue.want({gone});
    QTRY_COMPARE(queue.inFlight(), 0);
    QCOMPARE(ready.count(), 0);

    // Asked, then the file changes and is listed again: the old picture is dropped and the
    // new state is asked for. (Another size: red at 64 is in the cache by now.)
    queue.reset(80);
    const FileItem before = shown.value(red);
    queue.want({before});
    QImage green(64, 48, QImage::Format_RGB32);
    green.fill(Qt::green);
    QVERIFY(green.save(red, "PNG"));
    QFile(red).setFileTime(before.modified->addSecs(5), QFileDevice::FileModificationTime);
    shown.insert(red, makeFileItem(red));
    QVERIFY(shown.value(red).modified != before.modified);
    QTRY_COMPARE(queue.inFlight(), 0);
    QCOMPARE(ready.count(), 0);
    // What shows now is of the new state (the old picture never counts); asked when missing.
    if (!queue.thumbnail(shown.value(red))) {
        queue.want({shown.value(red)});
        QTRY_COMPARE(ready.count(), 1);
    }
    const std::optional<QPixmap> now = queue.thumbnail(shown.value(red));
    QVERIFY(now);
    QCOMPARE(now->toImage().pixelColor(now->width() / 2, now->height() / 2), QColor(Qt::green));
}

void TestFileGridView::bigListingIsLaidOutWithoutCells()
{
    // 100,000 items: the layout is arithmetic, a hit test and a band touch only what they meet.
    const GridLayout::Geometry g(1000, 96, 140, 24, {{QString(), 0, 100'000}});
    QCOMPARE(g.columns(), 7);
    const QRect last = g.cellRect(99'999);
    QCOMPARE(g.indexAt(last.center()), std::optional<int>(99'999));
    QCOMPARE(g.contentHeight(), last.bottom() + 1 + GridLayout::inset);
    QCOMPARE(g.indicesIn(QRect(0, last.top() - 5, 1000, 10)).size(), 99'999 % 7 + 1);
}

QTEST_MAIN(TestFileGridView)
#include "tst_filegridview.moc"
