// The column browser over a real pane on a private folder: one column per trail folder plus
// the pane's own, clicks that open and close columns, the column status, the preview column's
// rules and facts, and a preview result for an item no longer shown being dropped.
#include "../browser/BrowserTestSupport.h"

#include "core/FileFacts.h"
#include "core/Formatters.h"
#include "views/ColumnBrowserView.h"
#include "views/ColumnPreview.h"

#include <QPromise>
#include <QStandardPaths>
#include <QTest>

namespace {

// Members are destroyed in reverse order, so the browser state goes first, while the pane services
// and the folder it was built on still exist.
struct ColumnFixture
{
    PaneFixture pane;
    QTemporaryDir root;
    std::unique_ptr<BrowserState> state;

    QString path(const QString &relative) const { return root.filePath(relative); }

    // Files should be on disk before this call, so that the first listing has them. The view mode
    // is written to the settings before the state is built, because the state is expected to start
    // in columns without being switched. If loading takes longer than ten seconds there is only a
    // warning: the state is still returned, and the test fails at a later check.
    BrowserState &open()
    {
        pane.settings->setString(QStringLiteral("viewMode"), QStringLiteral("columns"));
        state = std::make_unique<BrowserState>(root.path(), pane.services(false));
        BrowserState *s = state.get();
        if (!QTest::qWaitFor([s] { return !s->loading(); }, 10'000))
            qWarning("the pane did not load");
        return *state;
    }
};

// Gives -1 both for a path that is not listed and for a column whose items have not arrived yet,
// so callers wait for items() to have a value first.
int rowOf(const BrowserColumn &column, const QString &path)
{
    const QList<FileItem> items = column.items().value_or(QList<FileItem>());
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).path() == path)
            return i;
    return -1;
}

// A failed QVERIFY2 returns from this helper only: the failure is recorded, but the calling test
// runs on to its next check.
void clickRow(BrowserColumn &column, const QString &path, Qt::KeyboardModifiers modifiers = {})
{
    const int row = rowOf(column, path);
    QVERIFY2(row >= 0, qPrintable(path));
    QTest::mouseClick(column.viewport(), Qt::LeftButton, modifiers, column.rowRect(row).center());
}

} // namespace

class TestColumnBrowser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode moves the standard paths to separate locations, away from the user's own settings
    // and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void columnsFollowTheTrail();
    void columnStatus();
    void previewColumnRules();
    void previewFacts();
    void lateResultForAnEarlierItemIsDropped();
};

void TestColumnBrowser::columnsFollowTheTrail()
{
    ColumnFixture f;
    touch(f.path("a/b/c/deep.txt"));
    touch(f.path("a/other.txt"));
    touch(f.path("top.txt"));
    BrowserState &state = f.open();
    QCOMPARE(state.viewMode(), ViewMode::columns);
    ColumnBrowserView view(state);
    view.resize(1200, 400);
    view.show();
    // The clicks below are aimed with row rectangles, so the window has to be up and laid out
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.columns().size(), 1);

    clickRow(*view.columns().at(0), f.path("a"));
    QTRY_COMPARE(view.columns().size(), 2);
    // A column can exist before its folder has been read. Waiting for the count alone would let
    // the next click look for a row that is not there yet.
    QTRY_VERIFY(view.columns().at(1)->items().has_value());
    clickRow(*view.columns().at(1), f.path("a/b"));
    QTRY_VERIFY(view.columns().size() == 3 && view.columns().at(2)->items().has_value());
    clickRow(*view.columns().at(2), f.path("a/b/c"));
    QTRY_COMPARE(view.columns().size(), 4);
    // There is always one column more than the trail has folders here: three folders in the trail,
    // four columns on screen.
    QCOMPARE(state.columnTrail(), (QStringList{f.path("a"), f.path("a/b"), f.path("a/b/c")}));

    // A folder clicked in column 0 with three columns open leaves two.
    clickRow(*view.columns().at(0), f.path("a"));
    QTRY_COMPARE(view.columns().size(), 2);
    QCOMPARE(state.columnTrail(), QStringList{f.path("a")});

    // Blank space in column 0 clears the selection and closes the columns to its right.
    BrowserColumn &first = *view.columns().at(0);
    // The root lists only "a" and "top.txt", so a point 4 pixels above the bottom of a 400 pixel
    // high view lies well below the last row.
    QTest::mouseClick(first.viewport(), Qt::LeftButton, {}, QPoint(20, first.viewport()->height() - 4));
    QVERIFY(state.selection().isEmpty());
    QTRY_COMPARE(view.columns().size(), 1);
    QCOMPARE(state.columnFocus(), 0);
    QCOMPARE(first.menuTitles().size(), 4);
}

void TestColumnBrowser::columnStatus()
{
    ColumnFixture f;
    QVERIFY(QDir().mkpath(f.path("empty")));
    BrowserState &state = f.open();
    ColumnBrowserView view(state);
    view.resize(900, 300);
    view.show();
    // The folder is selected through the state instead of by a click, so this test does not need
    // to wait for the window to be exposed.
    state.selectInColumn(f.path("empty"), 0, false);
    QTRY_COMPARE(view.columns().size(), 2);
    // Polled, since the column may appear before its folder has been read and found empty.
    QTRY_COMPARE(view.columns().at(1)->statusText(), QStringLiteral("Empty"));
}

void TestColumnBrowser::previewColumnRules()
{
    ColumnFixture f;
    touch(f.path("docs/one.txt"));
    touch(f.path("docs/two.txt"));
    QVERIFY(QDir().mkpath(f.path("docs/sub")));
    QVERIFY(QDir().mkpath(f.path("docs/Tool.app")));
    BrowserState &state = f.open();
    ColumnBrowserView view(state);
    view.resize(1200, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    clickRow(*view.columns().at(0), f.path("docs"));
    QTRY_VERIFY(view.columns().size() == 2 && view.columns().at(1)->items().has_value());
    // A folder selected alone gets a column and no preview.
    QVERIFY(view.preview()->isHidden());

    clickRow(*view.columns().at(1), f.path("docs/one.txt"));
    QTRY_VERIFY(view.preview()->isVisible());
    QCOMPARE(view.preview()->item()->path(), f.path("docs/one.txt"));
    // Two selected: no preview.
    clickRow(*view.columns().at(1), f.path("docs/two.txt"), Qt::ControlModifier);
    QCOMPARE(state.selection().size(), 2);
    // Checked without waiting: the preview is hidden within the click that changes the selection.
    // The same holds for the package and folder clicks below.
    QVERIFY(view.preview()->isHidden());
    // A package is previewed like a file; a folder opens a column instead.
    clickRow(*view.columns().at(1), f.path("docs/Tool.app"));
    QVERIFY(view.preview()->isVisible());
    QCOMPARE(view.columns().size(), 2);
    clickRow(*view.columns().at(1), f.path("docs/sub"));
    QVERIFY(view.preview()->isHidden());
    QTRY_COMPARE(view.columns().size(), 3);
    // The selected item in a column left of the last: no preview.
    state.setSelection({f.path("docs/one.txt")});
    state.setColumnFocus(1);
    QVERIFY(view.preview()->isHidden());
    // The rule is a static function of the state, so it can be asked without the widget. Columns 0
    // to 2 are open here and the focus is on 1, so the selected file is not in the last one.
    QVERIFY(!ColumnBrowserView::previewItem(state));
}

void TestColumnBrowser::previewFacts()
{
    ColumnFixture f;
    BrowserState &state = f.open();
    ColumnPreview preview(state);
    // With no data coming from the loader, the texts checked below can only come from the item
    // itself.
    preview.setLoader([](const PreviewRequest &) { return QFuture<PreviewData>(); }); // never answers
    FileItem folderless;
    folderless.setPath(f.path("thing.bin"));
    folderless.setKind(QStringLiteral("Binary"));
    preview.setItem(folderless);
    QCOMPARE(preview.nameText(), QStringLiteral("thing.bin"));
    QCOMPARE(preview.kindText(), QStringLiteral("Binary · --"));
    // Size and dates were never set, so each shows "--" instead of a made-up value, and without
    // tags there is no tag row at all.
    QCOMPARE(preview.detailRows(), (QStringList{"Created: --", "Modified: --"}));

    FileItem tagged = folderless;
    tagged.setPath(f.path("tagged.txt"));
    tagged.tags = QStringList{"Red", "Work"};
    // Zero is a known size: it has to be formatted as zero bytes and must not fall back to the
    // "--" of an unset size.
    tagged.size = 0;
    preview.setItem(tagged);
    // The expected size text comes from the same formatter, so the check does not depend on its
    // exact wording.
    QVERIFY(preview.kindText().endsWith(QStringLiteral(" · ") + byteFormatter().string(0)));
    QCOMPARE(preview.detailRows().last(), QStringLiteral("Tags: Red, Work"));
}

void TestColumnBrowser::lateResultForAnEarlierItemIsDropped()
{
    ColumnFixture f;
    BrowserState &state = f.open();
    ColumnPreview preview(state);
    // Promises are kept by path so that the test decides when, and in which order, each request is
    // answered. They are shared pointers because a QPromise cannot be copied, and because one
    // destroyed before it finishes would cancel its future.
    QHash<QString, std::shared_ptr<QPromise<PreviewData>>> pending;
    preview.setLoader([&pending](const PreviewRequest &request) {
        auto promise = std::make_shared<QPromise<PreviewData>>();
        promise->start();
        pending.insert(request.path, promise);
        return promise->future();
    });
    // Call this only for a path the loader has been asked for. For another path the lookup gives a
    // null pointer, which is then dereferenced.
    auto answer = [&pending](const QString &path, Qt::GlobalColor colour) {
        PreviewData data;
        data.kind = PreviewKind::image;
        data.path = path;
        data.image = QImage(40, 30, QImage::Format_RGB32);
        data.image.fill(colour);
        const auto promise = pending.value(path);
        promise->addResult(data);
        promise->finish();
    };
    const FileItem first = makeFileItem(f.path("first.png"));
    FileItem second = first;
    second.setPath(f.path("second.png"));
    preview.setItem(first);
    preview.setItem(second);
    // Both requests went out at once from setItem, and the second did not wait for the first to be
    // answered.
    QCOMPARE(pending.size(), 2);
    // The first item's picture arrives after the second was chosen: dropped.
    answer(f.path("first.png"), Qt::red);
    // Gives the late result time to be delivered. Without this the check below could pass merely
    // because nothing had arrived yet.
    waitForPendingWork();
    QCOMPARE(preview.picturePath(), std::nullopt);
    answer(f.path("second.png"), Qt::blue);
    QTRY_COMPARE(preview.picturePath(), std::optional<QString>(f.path("second.png")));
    // A picture stays while the next item's is read.
    FileItem third = first;
    third.setPath(f.path("third.png"));
    preview.setItem(third);
    // The third request is left unanswered, so the second picture is still the one on show.
    QCOMPARE(preview.picturePath(), std::optional<QString>(f.path("second.png")));
}

QTEST_MAIN(TestColumnBrowser)
#include "tst_columnbrowser.moc"
