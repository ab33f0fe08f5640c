// The file list view over a real pane on a private folder: columns and their stored
// arrangement, sorting by the header, group sections, tree indents, the Name cell's
// rename field, tag dots, dimming, drops and the rows surviving reloads without a reset.
#include "../browser/BrowserTestSupport.h"

#include "browser/ArrangedItemsModel.h"
#include "fileops/FileOps.h"
#include "views/FileListView.h"
#include "views/ListColumns.h"
#include "views/NameCell.h"
#include "views/RenameField.h"
#include "views/TagDots.h"
#include "views/TreeIndent.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QTimer>
#include <QHeaderView>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QStandardPaths>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// Bundles a temporary folder, a pane's services, a file engine and a BrowserState for one test.
// Members are destroyed in reverse order, so the state goes before the engine it holds a raw
// pointer to, and before the folder is deleted. Declare the fixture ahead of any view, so that the
// view goes before the state it refers to.
struct ViewFixture
{
    PaneFixture pane;
    QTemporaryDir root;
    FileOps engine;
    std::shared_ptr<PaneHandOffs> offs = std::make_shared<PaneHandOffs>();
    QList<std::tuple<QStringList, QString, bool>> drops;
    std::unique_ptr<BrowserState> state;

    // The beep hand-off becomes a function that does nothing, so a test that triggers it makes no
    // sound.
    ViewFixture() { offs->beep = [] {}; }
    QString path(const QString &relative) const { return root.filePath(relative); }
    Settings &settings() { return *pane.settings; }

    // A pane on the fixture's folder, loaded.
    BrowserState &open(const QString &folder = {})
    {
        // The services are filled in before the state is built, because the constructor receives
        // them. Settings a test needs at load time must therefore be written before open(). A
        // second call replaces the state and leaves earlier references dangling.
        BrowserServices services = pane.services(false);
        services.fileOps = &engine;
        services.handOffs = offs;
        state = std::make_unique<BrowserState>(folder.isEmpty() ? root.path() : folder, services);
        BrowserState *s = state.get();
        // Loading finishes on the event loop, so this spins it for up to ten seconds. A timeout
        // just warns and still returns the state; the test's own checks then fail on the missing
        // items.
        if (!QTest::qWaitFor([s] { return !s->loading(); }, 10'000))
            qWarning("the pane did not load");
        return *state;
    }
};

// Walks the header by visual position and maps each place back to its logical column, so the
// titles come out left to right as the user sees them, with moved columns in their new places. The
// lookup relies on ListColumns::all() being in the order of the logical columns.
QStringList shownColumnTitles(const FileListView &view)
{
    QStringList titles;
    const QHeaderView *bar = view.header();
    for (int visual = 0; visual < bar->count(); ++visual) {
        const int column = bar->logicalIndex(visual);
        if (!bar->isSectionHidden(column))
            titles.append(ListColumns::all().at(column).title);
    }
    return titles;
}

// What "listColumns" holds now, decoded; none while nothing decodable is stored.
std::optional<ColumnCustomization> columnsIn(const Settings &settings)
{
    // An absent or unparsable setting is turned into an empty object first, so both cases go
    // through the same decoder. Tests poll the result with has_value() to learn when a change has
    // been stored.
    return ColumnCustomization::fromJson(settings.jsonObject(QStringLiteral("listColumns")).value_or(QJsonObject()));
}

// Reads column 0 of the top-level rows in model order. In a grouped listing the header rows are
// among them.
QStringList rowTexts(const ArrangedItemsModel &model)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts.append(model.index(row, 0).data().toString());
    return texts;
}

} // namespace

class TestFileListView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test and points the standard locations at test folders, so
    // settings or caches kept there do not mix with the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // QTest runs private slots as tests, except that a slot ending in _data supplies the rows for
    // the test of the same name. The two must be kept as a pair.
    void storedColumns_data();
    void storedColumns();
    void columnChangesAreStoredAndShared();
    void dateGroupingShowsItsColumn();
    void headerClickSortsAndStores();
    void groupSections();
    void treeIndentAndDisclosure();
    void renameSelection_data();
    void renameSelection();
    void renameFieldCommitsAndCancels_data();
    void renameFieldCommitsAndCancels();
    void tagDots();
    void hiddenAndCutNamesAreDimmed();
    void dropDestinations_data();
    void dropDestinations();
    void reloadsKeepRowsSelectionAndScroll();
    void thumbnailsForImagesOnly();
    void openingAndContextPaths();
    void keysReachNames_data();
    void keysReachNames();
};

void TestFileListView::storedColumns_data()
{
    QTest::addColumn<QByteArray>("stored"); // "listColumns"; empty: absent
    QTest::addColumn<QStringList>("shown");

    // The visual order with nothing stored. Date Created and Date Added are left out because they
    // start hidden.
    const QStringList defaults{"Name", "Date Modified", "Size", "Kind", "Tags"};
    QTest::newRow("absent: the defaults") << QByteArray() << defaults;
    QTest::newRow("not JSON") << QByteArray("{columns: nope") << defaults;
    QTest::newRow("not an array") << QByteArray(R"({"columns": 3})") << defaults;
    // Valid JSON with an id that names no column. One bad entry makes the whole arrangement fall
    // back to the defaults; it is not just skipped.
    QTest::newRow("unknown id")
        << QByteArray(R"({"columns": [{"id": "colour", "visible": true, "position": 0, "width": 90}]})") << defaults;
    QTest::newRow("width of the wrong type")
        << QByteArray(R"({"columns": [{"id": "kind", "visible": true, "position": 0, "width": "wide"}]})") << defaults;
    // Both entries claim position 0, which leaves their order undecided, so neither is applied.
    QTest::newRow("two columns at one place")
        << QByteArray(R"({"columns": [{"id": "name", "visible": true, "position": 0, "width": 300},
                                      {"id": "kind", "visible": true, "position": 0, "width": 90}]})")
        << defaults;
    // Date Modified and Tags are missing from the stored list. They keep their default visibility
    // and follow the stored columns in default order: Kind, Name, (Size hidden), Date Created,
    // then Date Modified and Tags.
    QTest::newRow("kind first, size hidden, created shown")
        << QByteArray(R"({"columns": [{"id": "kind", "visible": true, "position": 0, "width": 90},
                                      {"id": "name", "visible": true, "position": 1, "width": 300},
                                      {"id": "size", "visible": false, "position": 2, "width": 80},
                                      {"id": "created", "visible": true, "position": 3, "width": 150}]})")
        << QStringList{"Kind", "Name", "Date Created", "Date Modified", "Tags"};
    // The entry is accepted but its visible flag is overridden: Name stays at position 0 and the
    // columns not listed follow it, which gives the default row of titles again.
    QTest::newRow("Name cannot be hidden")
        << QByteArray(R"({"columns": [{"id": "name", "visible": false, "position": 0, "width": 300}]})") << defaults;
}

void TestFileListView::storedColumns()
{
    QFETCH(QByteArray, stored);
    QFETCH(QStringList, shown);
    ViewFixture f;
    // Must come before the view is built, since the view reads the arrangement while it is
    // constructed.
    if (!stored.isEmpty())
        f.settings().setString(QStringLiteral("listColumns"), QString::fromUtf8(stored));
    FileListView view(f.open(), false);
    QCOMPARE(shownColumnTitles(view), shown);
    // Loading alone writes nothing back.
    QCoreApplication::processEvents();
    // The events processed above give a queued write the chance to show itself. An absent key has
    // to stay absent, and stored text, even undecodable text, has to stay the same byte for byte.
    if (stored.isEmpty())
        QVERIFY(!f.settings().contains(QStringLiteral("listColumns")));
    else
        QCOMPARE(f.settings().stringValue(QStringLiteral("listColumns")).toUtf8(), stored);
    // The index here is the logical column. Hidden sections are left out because QHeaderView
    // reports their size as 0, which would fail against any positive minimum.
    for (int column = 0; column < ListColumns::all().size(); ++column) {
        if (!view.header()->isSectionHidden(column))
            QVERIFY(view.header()->sectionSize(column) >= ListColumns::all().at(column).minWidth);
    }
}

void TestFileListView::columnChangesAreStoredAndShared()
{
    ViewFixture f;
    f.settings().setString(QStringLiteral("listColumns"), QStringLiteral("garbage"));
    BrowserState &state = f.open();
    {
        // The inner block destroys this view before the next one is made, so the second view can
        // learn of the changes only through the settings.
        FileListView list(state, false);
        list.setColumnVisible(ArrangedItemsModel::kindColumn, false);
        list.setColumnVisible(ArrangedItemsModel::nameColumn, false); // refused
        // moveSection() takes visual positions, not logical columns, so the Size column is
        // translated first. Passing the column number itself would move the wrong section once
        // anything had been rearranged.
        list.header()->moveSection(list.header()->visualIndex(ArrangedItemsModel::sizeColumn), 0);
        list.header()->resizeSection(ArrangedItemsModel::modifiedColumn, 30); // below its minimum
        QCOMPARE(list.header()->sectionSize(ArrangedItemsModel::modifiedColumn), 110);
        // The write may come later than the change, so the test waits for it here, while the view
        // that makes it is still alive. Garbage does not decode, hence a value proves that it was
        // replaced.
        QTRY_VERIFY(columnsIn(f.settings()).has_value());
    }
    // The corrupt data was replaced; the next view, list or tree, shows the same columns.
    const std::optional<ColumnCustomization> stored = columnsIn(f.settings());
    // The decoded columns are indexed by logical column, not by their place on screen, so the
    // ArrangedItemsModel constants work here even though Size was moved to the front.
    QVERIFY(!stored->columns.at(ArrangedItemsModel::kindColumn).visible);
    FileListView tree(state, true);
    QCOMPARE(shownColumnTitles(tree), (QStringList{"Size", "Name", "Date Modified", "Tags"}));
    QCOMPARE(tree.header()->sectionSize(ArrangedItemsModel::modifiedColumn), 110);
}

void TestFileListView::dateGroupingShowsItsColumn()
{
    ViewFixture f;
    touch(f.path("a.txt"));
    BrowserState &state = f.open();
    FileListView view(state, false);
    QVERIFY(view.header()->isSectionHidden(ArrangedItemsModel::createdColumn));
    // Hides a column that is shown by default, so that grouping by it has something to bring back.
    view.setColumnVisible(ArrangedItemsModel::modifiedColumn, false);
    state.setGroupBy(GroupKey::modified);
    QVERIFY(!view.header()->isSectionHidden(ArrangedItemsModel::modifiedColumn));
    state.setGroupBy(GroupKey::created);
    QVERIFY(!view.header()->isSectionHidden(ArrangedItemsModel::createdColumn));
    // Grouping by something other than a date, and then by nothing, must not hide the date columns
    // again: grouping shows a column for good, and the checks below find it in the settings too.
    state.setGroupBy(GroupKey::kind);
    state.setGroupBy(GroupKey::none);
    QVERIFY(!view.header()->isSectionHidden(ArrangedItemsModel::modifiedColumn));
    QVERIFY(!view.header()->isSectionHidden(ArrangedItemsModel::createdColumn));
    QTRY_VERIFY(columnsIn(f.settings()).has_value());
    QVERIFY(columnsIn(f.settings())->columns.at(ArrangedItemsModel::createdColumn).visible);
}

void TestFileListView::headerClickSortsAndStores()
{
    ViewFixture f;
    writeFile(f.path("b.txt"), "12345");
    writeFile(f.path("a.txt"), "1");
    QVERIFY(QDir().mkpath(f.path("c")));
    BrowserState &state = f.open();
    // The folder has to sort among the files, because the descending check below expects c at the
    // end.
    state.setFoldersFirst(false);
    FileListView view(state, false);
    view.resize(800, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Takes a logical column and clicks the middle of its section, away from the edges, where a
    // press would start a resize. The position is in the coordinates of the header's viewport, so
    // the click is sent there.
    auto clickHeader = [&](int column) {
        QHeaderView *bar = view.header();
        const QPoint at(bar->sectionViewportPosition(column) + bar->sectionSize(column) / 2, bar->height() / 2);
        QTest::mouseClick(bar->viewport(), Qt::LeftButton, {}, at);
    };

    clickHeader(ArrangedItemsModel::sizeColumn);
    QVERIFY(SortKeys::matches(SortKey::size, state.sortOrder().first()));
    QVERIFY(state.sortOrder().first().ascending);
    QCOMPARE(f.settings().stringValue(QStringLiteral("sortKey")), QStringLiteral("size"));
    // The fallback is false, so a key that was never written fails the check instead of passing by
    // accident.
    QCOMPARE(f.settings().boolValue(QStringLiteral("sortAscending"), false), true);
    // Folders have no size and sort as -1: first when ascending.
    QCOMPARE(rowTexts(*view.itemsModel()), (QStringList{"c", "a.txt", "b.txt"}));
    // The arrow may follow the click a little later, so it is polled; the sort order itself was
    // already checked without waiting.
    QTRY_COMPARE(view.header()->sortIndicatorSection(), int(ArrangedItemsModel::sizeColumn));
    QCOMPARE(view.header()->sortIndicatorOrder(), Qt::AscendingOrder);

    clickHeader(ArrangedItemsModel::sizeColumn);
    QVERIFY(!state.sortOrder().first().ascending);
    // The sizes are 5 for b.txt, 1 for a.txt and -1 for the folder, so descending order puts the
    // folder last.
    QCOMPARE(rowTexts(*view.itemsModel()), (QStringList{"b.txt", "a.txt", "c"}));
    QTRY_COMPARE(view.header()->sortIndicatorOrder(), Qt::DescendingOrder);

    // A comparator from elsewhere (the Sort menu) names its column; a click reverses it.
    view.setColumnVisible(ArrangedItemsModel::addedColumn, true);
    // Sets a descending order from outside the header. The click further down must therefore turn
    // it to ascending, and the indicator must already have moved to this column without a click.
    state.setSortOrder({SortKeys::comparator(SortKey::added, false)});
    QCOMPARE(view.header()->sortIndicatorSection(), int(ArrangedItemsModel::addedColumn));
    clickHeader(ArrangedItemsModel::addedColumn);
    QVERIFY(SortKeys::matches(SortKey::added, state.sortOrder().first()));
    QVERIFY(state.sortOrder().first().ascending);
}

void TestFileListView::groupSections()
{
    ViewFixture f;
    touch(f.path("a.txt"));
    touch(f.path("b.txt"));
    touch(f.path("c.png"));
    BrowserState &state = f.open();
    FileListView view(state, false);
    // Only 60 pixels high, so that five rows overflow and the scroll position can be tested.
    view.resize(800, 60);
    view.show();
    QCOMPARE(FileListView::tableIdentity(state, false), QStringLiteral("flat"));
    // Counts from here to the end of the test. Grouping and new files must reach the view as row
    // changes, so the count is still 0 at the last line.
    QSignalSpy resets(view.itemsModel(), &QAbstractItemModel::modelReset);

    state.setGroupBy(GroupKey::kind);
    const ArrangedItemsModel &model = *view.itemsModel();
    QStringList headers;
    // Group headers are ordinary top-level rows of the model. Each must span the full width and
    // must not be selectable, or a selection could include a row that stands for no file.
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.isGroupHeader(row)) {
            headers.append(model.index(row, 0).data().toString());
            QVERIFY(view.isFirstColumnSpanned(row, {}));
            QVERIFY(!(model.flags(model.index(row, 0)) & Qt::ItemIsSelectable));
        }
    }
    QCOMPARE(headers.size(), 2);
    // A header ends in a middle dot and its item count. Which kind comes first is left open: the
    // two text files give 2, the picture gives 1.
    QVERIFY(headers.at(0).endsWith(QStringLiteral(" \u00B7 1")) || headers.at(0).endsWith(QStringLiteral(" \u00B7 2")));
    // Three files and two headers make 5 rows.
    QCOMPARE(model.rowCount(), 5);
    // The identity of a grouped table is its group titles joined by a bar, so it changes when a
    // group appears or goes, but not when a group merely grows. A tree has no sections and stays
    // "flat" even while grouping is set.
    QCOMPARE(FileListView::tableIdentity(state, false), state.groups().at(0).title + "|" + state.groups().at(1).title);
    QCOMPARE(FileListView::tableIdentity(state, true), QStringLiteral("flat"));

    // A file of a kind already shown keeps the table (and its scroll); a new kind starts it again.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    const int scrolled = view.verticalScrollBar()->value();
    QVERIFY(scrolled > 0);
    touch(f.path("d.txt"));
    QTRY_COMPARE(model.rowCount(), 6);
    QCOMPARE(view.verticalScrollBar()->value(), scrolled);
    // The first file of a new kind adds two rows, its header and itself: 6 + 2 = 8. The set of
    // titles changes with it, so the table starts again at the top.
    touch(f.path("e.pdf"));
    QTRY_COMPARE(model.rowCount(), 8);
    QCOMPARE(view.verticalScrollBar()->value(), 0);
    QCOMPARE(resets.count(), 0);
}

void TestFileListView::treeIndentAndDisclosure()
{
    ViewFixture f;
    touch(f.path("top/mid/deep.txt"));
    QVERIFY(QDir().mkpath(f.path("Tool.app")));
    BrowserState &state = f.open();
    state.setViewMode(ViewMode::tree);
    FileListView view(state, true);
    view.resize(800, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    ArrangedItemsModel &model = *view.itemsModel();
    // Works out the chevron's centre from the row's rectangle and its depth. The path must already
    // have a row, so the clicks below wait for a child to appear before aiming at it.
    auto chevronAt = [&](const QString &path) {
        const QModelIndex index = model.index(model.row(path), ArrangedItemsModel::nameColumn);
        return TreeIndent::disclosureRect(view.visualRect(index), view.depthOf(path)).center();
    };
    QCOMPARE(view.viewport()->toolTip(), QString());

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, chevronAt(f.path("top")));
    QTRY_VERIFY(model.row(f.path("top/mid")) >= 0);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, chevronAt(f.path("top/mid")));
    QTRY_VERIFY(model.row(f.path("top/mid/deep.txt")) >= 0);
    QVERIFY(state.expanded().contains(f.path("top/mid")));

    // Names start after 16 pixels a level and the 14-pixel square, folder or not.
    const QRect cell(0, 0, 300, 22);
    const FileItem top = state.item(f.path("top"));
    const FileItem deep = state.item(f.path("top/mid/deep.txt"));
    // A top-level item has depth 0: 0 × 16 + 14 = 14. The file two levels down starts at 2 × 16 +
    // 14 = 46, although it has no chevron to draw in the square.
    QCOMPARE(view.nameContentRect(cell, top).left(), 14);
    QCOMPARE(view.depthOf(deep.path()), 2);
    QCOMPARE(view.nameContentRect(cell, deep).left(), 32 + 14);
    QCOMPARE(TreeIndent::disclosureRect(cell, 2).left(), 32);

    // A package is a file: a click where its chevron would be selects it and opens nothing.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, chevronAt(f.path("Tool.app")));
    QVERIFY(!state.expanded().contains(f.path("Tool.app")));
    QCOMPARE(state.selection(), QSet<QString>{f.path("Tool.app")});

    // Alt on an open folder closes it and everything open inside it.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::AltModifier, chevronAt(f.path("top")));
    // Both top and top/mid were open. A plain close of top could leave top/mid in the set, so an
    // empty set shows that the inner folder was closed as well.
    QTRY_VERIFY(state.expanded().isEmpty());
    // row() gives -1 for a path that is not in the listing now.
    QCOMPARE(model.row(f.path("top/mid")), -1);
    QCOMPARE(TreeIndent::disclosureToolTip(), QStringLiteral("Show contents (Alt-click opens everything inside)"));
}

void TestFileListView::renameSelection_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("selected");

    QTest::newRow("folder with an extension-like ending") << "photos.2024" << true << "photos.2024";
    // The name is cut at its last dot, after 6 characters. The row above has the same name but is
    // a folder, where a dot starts no extension.
    QTest::newRow("file of the same name") << "photos.2024" << false << "photos";
    QTest::newRow("dot-file") << ".gitignore" << false << ".gitignore";
    QTest::newRow("two extensions") << "backup.tar.gz" << false << "backup.tar";
    QTest::newRow("no extension") << "Makefile" << false << "Makefile";
    QTest::newRow("trailing dot") << "notes." << false << "notes.";
    // Lengths are counted in UTF-16 units. The emoji and the clef take two each, so the part
    // before ".txt" is 2 + 1 + 1 + 2 = 6 units long, though it shows four characters; counting
    // characters would cut too early.
    QTest::newRow("outside the basic plane") << QString::fromUtf8("\U0001F600 f\U0001D11E.txt") << false
                                             << QString::fromUtf8("\U0001F600 f\U0001D11E");
}

void TestFileListView::renameSelection()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(QString, selected);
    // The rule is checked on its own first, without a widget. The result is a length from the
    // start of the name, which is also what a selection starting at 0 needs.
    QCOMPARE(name.left(renameSelectionLength(name, folder)), selected);

    // The field selects the same range once it has the keyboard.
    ViewFixture f;
    if (folder)
        QVERIFY(QDir().mkpath(f.path(name)));
    else
        touch(f.path(name));
    BrowserState &state = f.open();
    // The ".gitignore" row would list nothing without this. The next line waits until the item is
    // there, because state.item() is asked for it below.
    state.setShowHidden(true);
    QTRY_COMPARE(state.items().size(), 1);
    FileListView view(state, false);
    view.show();
    // On X nothing activates a new window but a window manager, and Xvfb has none.
    view.activateWindow();
    // A widget gets the keyboard only inside an active window, and the field makes its selection
    // when focus arrives.
    QVERIFY(QTest::qWaitForWindowActive(&view));
    state.setRenaming(state.item(f.path(name)));
    RenameField *field = view.renameField();
    QVERIFY(field);
    QCOMPARE(field->text(), name);
    // Polled, because the field exists as soon as renaming is set while its focus and selection
    // may come later.
    QTRY_COMPARE(field->selectedText(), selected);
    QVERIFY(field->hasFocus());
}

void TestFileListView::renameFieldCommitsAndCancels_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("ending"); // "return", "escape", "click elsewhere"
    QTest::addColumn<QString>("nameAfter");

    QTest::newRow("Return commits") << "renamed.txt" << "return" << "renamed.txt";
    QTest::newRow("Escape keeps the name") << "renamed.txt" << "escape" << "one.txt";
    QTest::newRow("a click on another row commits") << "clicked.txt" << "click elsewhere" << "clicked.txt";
    QTest::newRow("empty text renames nothing") << "" << "return" << "one.txt";
    QTest::newRow("the same name renames nothing") << "one.txt" << "return" << "one.txt";
}

void TestFileListView::renameFieldCommitsAndCancels()
{
    QFETCH(QString, typed);
    QFETCH(QString, ending);
    QFETCH(QString, nameAfter);
    ViewFixture f;
    touch(f.path("one.txt"));
    touch(f.path("two.txt"));
    BrowserState &state = f.open();
    FileListView view(state, false);
    view.resize(600, 300);
    view.show();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    state.setRenaming(state.item(f.path("one.txt")));
    // The view removes the field when renaming ends. A QPointer turns null if the field is
    // deleted, where a plain pointer would dangle.
    QPointer<RenameField> field = view.renameField();
    QVERIFY(field);
    QTRY_VERIFY(field->hasFocus());
    // The field starts with just the stem selected. Selecting everything makes the typed text
    // replace the extension too, so the result is exactly the text in the table.
    field->selectAll();
    // keyClicks() with an empty string sends no keys and would leave the old name in place;
    // Backspace deletes the selection instead.
    if (typed.isEmpty())
        QTest::keyClick(field, Qt::Key_Backspace);
    else
        QTest::keyClicks(field, typed);

    if (ending == QLatin1String("return")) {
        QTest::keyClick(field, Qt::Key_Return);
    } else if (ending == QLatin1String("escape")) {
        QTest::keyClick(field, Qt::Key_Escape);
    } else {
        // Aims at column 2 of the other row, away from the field in the Name column, so that the
        // click ends the editing from outside.
        const QModelIndex other = view.itemsModel()->index(view.itemsModel()->row(f.path("two.txt")), 2);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(other).center());
    }
    // The pane leaves renaming at once, but the field may go later and the file is renamed later
    // still, so the next two checks wait.
    QVERIFY(!state.renaming());
    QTRY_VERIFY(!view.renameField());
    QTRY_VERIFY(QFileInfo::exists(f.path(nameAfter)));
    // For the rows that keep "one.txt" the wait above is over at once. Letting pending work finish
    // gives an unwanted rename time to show in the folder listing.
    waitForPendingWork();
    // Sorted because entryList() returns names in order, and "two.txt" need not come last for
    // every name.
    QStringList expected{nameAfter, QStringLiteral("two.txt")};
    expected.sort();
    QCOMPARE(QDir(f.root.path()).entryList(QDir::Files, QDir::Name), expected);
    // A real rename leaves one undo step. Escape, empty text and the unchanged name must leave
    // none, or Undo would have a step that does nothing.
    QCOMPARE(f.engine.undoStack().size(), nameAfter == QLatin1String("one.txt") ? 0 : 1);
}

void TestFileListView::tagDots()
{
    const QStringList tags{"Red", "work", "Blue", "Green", "Yellow", "Purple"};
    QPalette palette;
    // Six tags are cut to the first five, in their own order; Purple is dropped.
    QCOMPARE(TagDots::shown(tags), (QStringList{"Red", "work", "Blue", "Green", "Yellow"}));
    QCOMPARE(TagDots::colorOf(QStringLiteral("Red"), palette), TagColors::color(TagColor::red));
    QCOMPARE(TagDots::colorOf(QStringLiteral("work"), palette), palette.color(QPalette::PlaceholderText));
    // The match with the standard colours is case-sensitive: "Red" gets its colour, while "red" is
    // treated like any other tag.
    QCOMPARE(TagDots::colorOf(QStringLiteral("red"), palette), palette.color(QPalette::PlaceholderText));
    // Dots are 10 pixels wide and start 7 apart, so five of them take 10 + 4 × 7 = 38 pixels.
    QCOMPARE(TagDots::width(tags), 10 + 4 * 7);
    QCOMPARE(TagDots::width({}), 0);

    const QRect cell(0, 0, 60, 22);
    const QList<QRect> dots = TagDots::dotRects(cell, tags);
    QCOMPARE(dots.size(), 5);
    QCOMPARE(dots.at(1).left() - dots.at(0).left(), 7); // 3 pixels of overlap
    QCOMPARE(TagDots::tagAt(cell, tags, dots.at(1).center()), QStringLiteral("work"));
    // Dot 0 covers offsets 0 to 9 and dot 1 starts at 7, so this pixel lies in both. The later dot
    // must win, which means a hit test cannot simply return the first match.
    QCOMPARE(TagDots::tagAt(cell, tags, QPoint(dots.at(1).left(), dots.at(1).center().y())), QStringLiteral("work"));
    QCOMPARE(TagDots::tagAt(cell, tags, QPoint(55, 11)), std::nullopt);

    // Painted: the first dot's centre is red, the second's the placeholder colour.
    QImage image(cell.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    TagDots::paint(&painter, cell, tags, palette);
    painter.end();
    QCOMPARE(image.pixelColor(dots.at(0).center() - QPoint(1, 0)), TagColors::color(TagColor::red));
    // The fifth dot is the last one shown, so no later dot overlaps its centre.
    QCOMPARE(image.pixelColor(dots.at(4).center()), TagColors::color(TagColor::yellow));
}

void TestFileListView::hiddenAndCutNamesAreDimmed()
{
    ViewFixture f;
    touch(f.path(".hidden"));
    touch(f.path("cut.txt"));
    touch(f.path("plain.txt"));
    BrowserState &state = f.open();
    state.setShowHidden(true);
    QTRY_COMPARE(state.items().size(), 3);
    FileListView view(state, false);
    QVERIFY(view.isDimmed(state.item(f.path(".hidden"))));
    QVERIFY(!view.isDimmed(state.item(f.path("cut.txt"))));
    // The view is not rebuilt or reloaded between these calls: dimming is worked out from the
    // pane's current cut paths each time it is asked.
    state.setCutPaths({f.path("cut.txt")});
    QVERIFY(view.isDimmed(state.item(f.path("cut.txt"))));
    state.setCutPaths({});
    QVERIFY(!view.isDimmed(state.item(f.path("cut.txt"))));
    QVERIFY(!view.isDimmed(state.item(f.path("plain.txt"))));
}

void TestFileListView::dropDestinations_data()
{
    QTest::addColumn<QString>("target"); // a row's name, or "" for the space below the rows
    QTest::addColumn<bool>("results");
    QTest::addColumn<QString>("destination"); // relative to the folder; "-" declined

    QTest::newRow("folder row") << "inbox" << false << "inbox";
    QTest::newRow("file row goes to its folder") << "note.txt" << false << ".";
    // Tool.app is a directory on disk, yet as a package it counts as a file, so the drop goes to
    // the folder around it.
    QTest::newRow("package row goes to its folder") << "Tool.app" << false << ".";
    QTest::newRow("empty space of a folder") << "" << false << ".";
    // A result list gathers items from several folders, so its empty space names no folder to drop
    // into. A file row still does: the folder that holds that file.
    QTest::newRow("empty space of a result list") << "" << true << "-";
    QTest::newRow("file row of a result list") << "inbox/deep.txt" << true << "inbox";
}

void TestFileListView::dropDestinations()
{
    QFETCH(QString, target);
    QFETCH(bool, results);
    QFETCH(QString, destination);
    ViewFixture f;
    touch(f.path("note.txt"));
    touch(f.path("inbox/deep.txt"));
    QVERIFY(QDir().mkpath(f.path("Tool.app")));
    BrowserState &state = f.open();
    // Results replace the folder's items, so the count drops to the two given paths. The view is
    // built after that and starts with the result rows.
    if (results) {
        state.showResults(QStringLiteral("Found"), {f.path("inbox/deep.txt"), f.path("note.txt")});
        QTRY_COMPARE(state.items().size(), 2);
    }
    FileListView view(state, false);
    view.resize(600, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Five pixels above the bottom edge. With 400 pixels of height and so few rows, this is below
    // the last one.
    QPoint point(100, view.viewport()->height() - 5);
    if (!target.isEmpty()) {
        const int row = view.itemsModel()->row(f.path(target));
        QVERIFY(row >= 0);
        point = view.visualRect(view.itemsModel()->index(row, 0)).center();
    }
    const std::optional<QString> got = view.dropDestination(point);
    // No value means the drop is declined. The other paths are cleaned before comparing, because
    // f.path(".") ends in "/.".
    if (destination == QLatin1String("-"))
        QCOMPARE(got, std::nullopt);
    else
        QCOMPARE(QDir::cleanPath(got.value_or(QStringLiteral("(none)"))), QDir::cleanPath(f.path(destination)));
}

void TestFileListView::reloadsKeepRowsSelectionAndScroll()
{
    ViewFixture f;
    // Numbers are padded to three digits, so that name order and number order agree: f007 comes
    // before f010.
    for (int i = 0; i < 400; ++i)
        touch(f.path(QStringLiteral("f%1.txt").arg(i, 3, 10, QLatin1Char('0'))));
    BrowserState &state = f.open();
    FileListView view(state, false);
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    ArrangedItemsModel &model = *view.itemsModel();
    QCOMPARE(model.rowCount(), 400);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    const QSet<QString> chosen{f.path("f200.txt"), f.path("f201.txt")};
    state.setSelection(chosen);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
    const int scrolled = view.verticalScrollBar()->value();
    QVERIFY(scrolled > 0);

    // A quiet reload bringing a file at the end.
    touch(f.path("z-new.txt"));
    // "z-new.txt" sorts after "f399.txt", so the new row lands below the visible part and nothing
    // above it may move.
    QTRY_COMPARE(model.rowCount(), 401);
    QCOMPARE(view.verticalScrollBar()->value(), scrolled);

    // A filter keystroke hiding every other row, then cleared.
    state.setFilter(QStringLiteral("0"));
    QVERIFY(model.rowCount() < 401);
    QCOMPARE(state.selection(), chosen); // the pane keeps what the filter hides
    state.setFilter(QString());
    QCOMPARE(model.rowCount(), 401);
    // Counted in the view's selection model, not in the pane: rows that leave and return lose
    // their place in Qt's selection, so the view has to select them again.
    QCOMPARE(view.selectionModel()->selectedRows().size(), 2);

    // A re-sort: the selected rows move, the selection follows.
    state.setSortOrder({SortKeys::comparator(SortKey::name, false)});
    // Name order is now reversed, which puts the file that was last at row 0 and moves both
    // selected rows. Their paths are checked below, since the same row numbers would now mean
    // other files.
    QCOMPARE(model.item(0).name, QStringLiteral("z-new.txt"));
    QCOMPARE(view.selectionModel()->selectedRows().size(), 2);
    for (const QModelIndex &index : view.selectionModel()->selectedRows())
        QVERIFY(chosen.contains(model.item(index.row()).path()));
    QCOMPARE(state.selection(), chosen);
    // Covers the reload, the filter and the sort. A model reset would make Qt drop the view's
    // selection and current row.
    QCOMPARE(resets.count(), 0);
}

void TestFileListView::thumbnailsForImagesOnly()
{
    ViewFixture f;
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(f.path("picture.png")));
    writeFile(f.path("notes.txt"), "text");
    BrowserState &state = f.open();
    FileListView view(state, false);
    const FileItem image = state.item(f.path("picture.png"));
    const FileItem text = state.item(f.path("notes.txt"));
    QVERIFY(NameCell::wantsThumbnail(image));
    QVERIFY(!NameCell::wantsThumbnail(text));
    QVERIFY(!view.thumbnail(text));
    QVERIFY(!view.thumbnail(image)); // asked for, made off the main thread
    // The first call found nothing and started the work. Each poll asks again until the finished
    // thumbnail is there.
    QTRY_VERIFY(view.thumbnail(image).has_value());
    // The picture is 200 × 100, so its width is the longer side and the one that comes out at the
    // full thumbnail size.
    QCOMPARE(view.thumbnail(image)->width(), NameCell::thumbnailSize);

    // A copy of the text item that still ends in ".txt". Only its content type changes, which
    // shows that the decision rests on the type and not on the name.
    FileItem pdf = text;
    pdf.setContentType(QStringLiteral("application/pdf"));
    QVERIFY(NameCell::wantsThumbnail(pdf));
}

void TestFileListView::openingAndContextPaths()
{
    ViewFixture f;
    touch(f.path("a.txt"));
    touch(f.path("b.txt"));
    touch(f.path("inner/x.txt"));
    BrowserState &state = f.open();
    FileListView view(state, false);
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    ArrangedItemsModel &model = *view.itemsModel();
    // Looks the row up at every call, so it stays right if rows move. The point is in viewport
    // coordinates, as the mouse and context-menu events below need it.
    auto centre = [&](const QString &name) {
        return view.visualRect(model.index(model.row(f.path(name)), 0)).center();
    };
    state.setSelection({f.path("a.txt"), f.path("b.txt")});
    // On a selected row the menu is for the whole selection; on an unselected row it is for that
    // row alone, and on empty space for nothing. The paths are compared as a set because their
    // order is not promised.
    const QStringList both = view.contextPaths(centre("a.txt"));
    QCOMPARE(QSet<QString>(both.cbegin(), both.cend()), (QSet<QString>{f.path("a.txt"), f.path("b.txt")}));
    QCOMPARE(view.contextPaths(centre("inner")), QStringList{f.path("inner")});
    QCOMPARE(view.contextPaths(QPoint(10, view.viewport()->height() - 3)), QStringList());
    QCOMPARE(state.selection().size(), 2); // asking leaves the selection alone

    // A right-click arrives through the viewport, in its coordinates: the menu is for the row
    // under the pointer (not the one a header height above it), which it selects alone. The
    // menu is closed as soon as it shows.
    QTimer::singleShot(0, &view, [] {
        // Queued before the event is sent, since a menu that runs its own event loop would hold
        // sendEvent() until something closes it. Without a popup there is nothing to close, hence
        // the check.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    });
    QContextMenuEvent click(QContextMenuEvent::Mouse, centre("b.txt") + QPoint(0, 2),
                            view.viewport()->mapToGlobal(centre("b.txt")));
    // Another row is selected first, so the right-click has to change the selection for the last
    // check to hold.
    state.setSelection({f.path("a.txt")});
    QApplication::sendEvent(view.viewport(), &click);
    QCOMPARE(state.selection(), QSet<QString>{f.path("b.txt")});

    // A double-click on a folder row goes into it.
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, centre("inner"));
    // Going into the folder may take until a later turn of the event loop, so the location is
    // polled.
    QTRY_COMPARE(state.location().folderPath(), f.path("inner"));
}

void TestFileListView::keysReachNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("clickedColumn"); // -1: no click
    QTest::addColumn<QString>("typed");     // a key name ("Down", "Up") or letters typed
    QTest::addColumn<QString>("selected");

    // Qt's own keyboard search looks in the column of the current cell. After a click on Size it
    // would compare the typed letters with sizes, so the view has to search the names instead.
    QTest::newRow("type-ahead after a click on the Size cell")
        << QStringList{QStringLiteral("apple.txt"), QStringLiteral("banana.txt"), QStringLiteral("cherry.txt")}
        << int(ArrangedItemsModel::sizeColumn) << QStringLiteral("ch") << QStringLiteral("cherry.txt");
    QTest::newRow("type-ahead after a click on the Kind cell")
        << QStringList{QStringLiteral("apple.txt"), QStringLiteral("banana.txt")}
        << int(ArrangedItemsModel::kindColumn) << QStringLiteral("b") << QStringLiteral("banana.txt");
    // With a single row there is nowhere to move to, but the key must still select it.
    QTest::newRow("Down in a one-item folder") << QStringList{QStringLiteral("only.txt")} << -1
                                               << QStringLiteral("Down") << QStringLiteral("only.txt");
    QTest::newRow("Up in a one-item folder") << QStringList{QStringLiteral("only.txt")} << -1
                                             << QStringLiteral("Up") << QStringLiteral("only.txt");
    // The first press selects the first row; it must not count as already being there and step on
    // to b.txt.
    QTest::newRow("Down with nothing selected") << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")} << -1
                                                << QStringLiteral("Down") << QStringLiteral("a.txt");
}

void TestFileListView::keysReachNames()
{
    QFETCH(QStringList, names);
    QFETCH(int, clickedColumn);
    QFETCH(QString, typed);
    QFETCH(QString, selected);
    ViewFixture f;
    for (const QString &name : names)
        touch(f.path(name));
    BrowserState &state = f.open();
    FileListView view(state, false);
    view.resize(700, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setFocus();
    // Every column is shown, so that the clicked cell has a rectangle whatever the defaults hide.
    for (int column = 0; column < ArrangedItemsModel::columns; ++column)
        view.setColumnHidden(column, false);
    ArrangedItemsModel &model = *view.itemsModel();
    QCOMPARE(model.rowCount(), names.size());
    if (clickedColumn >= 0) {
        // Row 0 is the first name of the test row, which holds only while the names in the table
        // above are listed in sorted order.
        const QRect cell = view.visualRect(model.index(0, clickedColumn));
        QVERIFY(cell.isValid());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(state.selection(), QSet<QString>{f.path(names.constFirst())});
        // The setup the type-ahead rows depend on: the current cell really is outside the Name
        // column before any key is sent.
        QCOMPARE(view.currentIndex().column(), clickedColumn);
    } else {
        QVERIFY(state.selection().isEmpty());
    }
    // The words "Down" and "Up" stand for the arrow keys; any other text is typed letter by
    // letter. A type-ahead test for a name starting with either whole word would need another
    // marker.
    if (typed == QLatin1String("Down") || typed == QLatin1String("Up"))
        QTest::keyClick(&view, typed == QLatin1String("Down") ? Qt::Key_Down : Qt::Key_Up);
    else
        QTest::keyClicks(&view, typed);
    QCOMPARE(state.selection(), QSet<QString>{f.path(selected)});
}

// Makes the main() that runs the slots. The class with Q_OBJECT is defined in this source file, so
// the generated .moc has to be included after it.
QTEST_MAIN(TestFileListView)
#include "tst_filelistview.moc"
