// The table model over a pane's arranged items: every change is told as rows, or as one
// layout change when that would take too many ranges, never as a reset; persistent indexes
// (selection, current item) follow their items through removals, moves and insertions.
#include "browser/ArrangedItemsModel.h"
#include "core/FileFacts.h"
#include "core/IconCache.h"
#include "platform/FileNames.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Applies one arrangement after another to table models and checks the signals, texts and
// persistent indexes that come out. Most tests turn a short string such as "a b c" into file
// items, apply it, attach signal spies only then, and apply the next arrangement, so that just the
// second change is counted. Items reach the model alone, with an order over a numbered listing, or
// as rows with group headers. Comparison by index is checked against a second model that gets the
// same items without an order. The icon test alone uses real files and waits for background work.
QList<FileItem> itemsNamed(const QString &names)
{
    QList<FileItem> items;
    // Skipping empty parts makes "" an empty list; otherwise it would give one item without a
    // name.
    for (const QString &name : names.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        FileItem item;
        item.setPath(QStringLiteral("/f/") + name);
        // One size for all, so items of the same name from two calls do not differ by size, and a
        // test that wants a changed file sets another size itself.
        item.size = 1;
        items.append(item);
    }
    return items;
}

// The way back from itemsNamed: the first column's texts joined by spaces, so a whole table
// compares with one string. Group headers appear in it with their title and count.
QString namesOf(const ArrangedItemsModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.append(model.index(row, 0).data().toString());
    return names.join(QLatin1Char(' '));
}

} // namespace

// Has no fields: each test makes its own models and spies, so nothing in the class carries over
// from one test to the next. The icon cache of the last test is shared, which is why that test
// works on files in a fresh folder.
class TestArrangedItemsModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void changesAreToldAsRows_data();
    void changesAreToldAsRows();
    void persistentIndexesFollowTheirItems();
    void changedItemIsDataChanged();
    void scatteredChangesNeverReset();
    void oneListingIsComparedByIndex_data();
    void oneListingIsComparedByIndex();
    void anotherListingIsComparedByPath();
    void groupHeadersAreRowsOfTheirOwn();
    void dataOfColumns();
    void nameColumnShowsEveryCharacter_data();
    void nameColumnShowsEveryCharacter();
    void iconMadeInTheBackgroundUpdatesItsRow();
};

// The counts are for the change from before to after; the first filling is not counted. One signal
// stands for a run of neighbouring rows, however long.
void TestArrangedItemsModel::changesAreToldAsRows_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("inserted"); // rowsInserted signals
    QTest::addColumn<int>("removed");  // rowsRemoved signals
    QTest::addColumn<int>("layouts");  // layoutChanged signals

    QTest::newRow("first listing is one insertion") << "" << "a b c" << 1 << 0 << 0;
    QTest::newRow("emptied is one removal") << "a b c" << "" << 0 << 1 << 0;
    QTest::newRow("one file added in the middle") << "a b d e" << "a b c d e" << 1 << 0 << 0;
    QTest::newRow("one file removed") << "a b c d" << "a c d" << 0 << 1 << 0;
    // "b c" is one run and "e" another, hence two signals for three rows.
    QTest::newRow("two runs removed") << "a b c d e f" << "a d f" << 0 << 2 << 0;
    QTest::newRow("added and removed at once") << "a b c" << "b c d" << 1 << 1 << 0;
    // The same items in another order are told as a layout change, with no row removed or
    // inserted.
    QTest::newRow("a changed file moves to the top") << "a b c d" << "d a b c" << 0 << 0 << 1;
    // The kept items turn from "a b c" to "c b a", which is the layout change; "x" is the
    // insertion.
    QTest::newRow("reordered and one added") << "a b c" << "c x b a" << 1 << 0 << 1;
    QTest::newRow("unchanged tells nothing") << "a b c" << "a b c" << 0 << 0 << 0;
    // Few rows beside many: another folder is told without indexing the many.
    QTest::newRow("few to many others") << "a b" << "c d e f g h i j k" << 1 << 1 << 0;
    QTest::newRow("many to few others") << "c d e f g h i j k" << "a b" << 1 << 1 << 0;
    QTest::newRow("few to many, one kept") << "a b" << "a c d e f g h i j" << 1 << 1 << 0;
    // The eight rows before "j" go as one run, "j" stays, and "x" comes after it.
    QTest::newRow("many to few, one kept") << "a c d e f g h i j" << "j x" << 1 << 1 << 0;
    QTest::newRow("many to none") << "a c d e f g h i j" << "" << 0 << 1 << 0;
}

void TestArrangedItemsModel::changesAreToldAsRows()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, inserted);
    QFETCH(int, removed);
    QFETCH(int, layouts);

    ArrangedItemsModel model(nullptr);
    // Watches the model from before the first filling and fails the test when a signal and the
    // model's contents disagree.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.apply(itemsNamed(before));
    // Attached after the first filling, or its insertion would be counted too.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy layoutChanges(&model, &QAbstractItemModel::layoutChanged);

    model.apply(itemsNamed(after));

    QCOMPARE(namesOf(model), after);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(inserts.count(), inserted);
    QCOMPARE(removes.count(), removed);
    QCOMPARE(layoutChanges.count(), layouts);
    // The lookup from path to row has to be brought up to date with each change; a stale entry
    // would show here as a wrong row.
    for (int row = 0; row < model.rowCount(); ++row)
        QCOMPARE(model.row(model.item(row).path()), row);
}

// One change that removes "c", swaps the order of "b" and "d" and inserts "x". Held indexes must
// end up at their items' new rows: "b" goes from row 1 to 3, "d" from row 3 to 1.
void TestArrangedItemsModel::persistentIndexesFollowTheirItems()
{
    ArrangedItemsModel model(nullptr);
    model.apply(itemsNamed(QStringLiteral("a b c d e")));
    const QPersistentModelIndex b = model.index(1, 0);
    // Held in another column than the first, to show that a move changes the row and keeps the
    // column.
    const QPersistentModelIndex d = model.index(3, 2);
    const QPersistentModelIndex c = model.index(2, 0);

    model.apply(itemsNamed(QStringLiteral("x d a b e")));

    QVERIFY(!c.isValid()); // removed
    QCOMPARE(b.data().toString(), QStringLiteral("b"));
    QCOMPARE(b.row(), 3);
    QCOMPARE(d.row(), 1);
    QCOMPARE(d.column(), 2);
}

void TestArrangedItemsModel::changedItemIsDataChanged()
{
    ArrangedItemsModel model(nullptr);
    QList<FileItem> items = itemsNamed(QStringLiteral("a b c"));
    model.apply(items);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    // Writing through [] detaches this list, so a copy that shares its data keeps the old size and
    // the difference can be seen.
    items[1].size = 4000;

    model.apply(items);

    QCOMPARE(inserts.count(), 0);
    QCOMPARE(changed.count(), 1);
    // The signal's first two arguments are the top left and bottom right corners; both in row 1
    // means no other row was told.
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 1);
    QCOMPARE(model.index(1, ArrangedItemsModel::sizeColumn).data().toString(), QStringLiteral("4 KB"));
}

void TestArrangedItemsModel::scatteredChangesNeverReset()
{
    ArrangedItemsModel model(nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QStringList all, everyOther;
    for (int i = 0; i < 400; ++i) {
        // Padded to three digits: "n000" to "n399". The even ones, 200 of them, are the rows that
        // stay.
        all.append(QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0')));
        if (i % 2 == 0)
            everyOther.append(all.last());
    }
    model.apply(itemsNamed(all.join(QLatin1Char(' '))));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    // One index on a row that stays and one on a row that goes, taken before the filter is
    // applied.
    const QPersistentModelIndex kept = model.index(10, 1);  // n010
    const QPersistentModelIndex hidden = model.index(11, 0); // n011

    // A filter keystroke that hides every other row: 200 ranges, told as one layout change.
    model.apply(itemsNamed(everyOther.join(QLatin1Char(' '))));
    QCOMPARE(model.lastUpdate(), ArrangedItemsModel::Update::layout);
    QCOMPARE(layouts.count(), 1);
    QCOMPARE(model.rowCount(), 200);
    // Of n000 to n010 the six even names stay, so n010 moves from row 10 to row 5.
    QCOMPARE(kept.row(), 5);
    QCOMPARE(kept.column(), 1);
    QVERIFY(!hidden.isValid());

    // A navigation: nothing kept, the old rows go and the new ones come.
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    // None of the 200 rows is kept, so they form a single run and one removal is enough, unlike
    // the scattered rows above.
    model.apply(itemsNamed(QStringLiteral("p q")));
    QCOMPARE(removes.count(), 1);
    QCOMPARE(inserts.count(), 1);

    // A result list may name one path twice: one layout change, the first row counts.
    QList<FileItem> repeated = itemsNamed(QStringLiteral("p q"));
    // Gives "p q p": the lookup by path has two candidates, rows 0 and 2, and must answer 0.
    repeated.append(repeated.first());
    model.apply(repeated);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.row(QStringLiteral("/f/p")), 0);
    // The spy has been in place since the first filling, so this covers the filter, the navigation
    // and the repeated path.
    QCOMPARE(resets.count(), 0);
}

namespace {

// Arrangements of one listing of items "i0" … "i9": the rows given as listing indices.
ArrangedOrder orderOf(quint64 listing, const QList<int> &indices)
{
    // The indices are copied into a vector of their own behind a shared pointer to const, so an
    // order stays as made whatever becomes of the list passed in.
    return {listing, 10, std::make_shared<const std::vector<int>>(indices.cbegin(), indices.cend())};
}

// Picks items in the order of the indices, so row k holds listing item indices[k]. Pass the same
// indices to orderOf, or the order would describe other rows. Each index must lie within the
// listing.
QList<FileItem> itemsAt(const QList<FileItem> &listing, const QList<int> &indices)
{
    QList<FileItem> items;
    for (int index : indices)
        items.append(listing.at(index));
    return items;
}

// Empty text gives no indices. A part that is not a number would count as 0, so the data rows must
// hold plain numbers.
QList<int> indicesOf(const QString &text)
{
    QList<int> indices;
    for (const QString &part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        indices.append(part.toInt());
    return indices;
}

} // namespace

// A re-sort or a filter keystroke of one listing is compared by the items' indices; it must
// tell the same rows and move the same persistent indexes as the comparison by path.
void TestArrangedItemsModel::oneListingIsComparedByIndex_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("layouts");

    QTest::newRow("re-sort") << "0 1 2 3 4 5 6 7 8 9" << "9 8 7 6 5 4 3 2 1 0" << 0 << 0 << 1;
    // The hidden indices form four runs: 0, 3 4, 6 7 and 9.
    QTest::newRow("filter keystroke") << "0 1 2 3 4 5 6 7 8 9" << "1 2 5 8" << 0 << 4 << 0;
    QTest::newRow("filter cleared") << "1 2 5 8" << "0 1 2 3 4 5 6 7 8 9" << 4 << 0 << 0;
    // The same four runs go, then the kept "2 5 8" turns into "8 5 2", which adds one layout
    // change.
    QTest::newRow("narrowed and re-sorted") << "0 1 2 3 4 5 6 7 8 9" << "8 5 2" << 0 << 4 << 1;
    QTest::newRow("nothing in common") << "0 1 2" << "7 8" << 1 << 1 << 0;
    // Not in ascending order on purpose: what counts is that the order is the same as before, not
    // that it is sorted.
    QTest::newRow("same order") << "3 1 2" << "3 1 2" << 0 << 0 << 0;
}

void TestArrangedItemsModel::oneListingIsComparedByIndex()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, inserted);
    QFETCH(int, removed);
    QFETCH(int, layouts);
    const QList<FileItem> listing = itemsNamed(QStringLiteral("i0 i1 i2 i3 i4 i5 i6 i7 i8 i9"));
    const QList<int> from = indicesOf(before), to = indicesOf(after);

    // Both models get the same items, but only the first is given orders. The second shows what
    // the comparison by path makes of the change and so sets the expected result.
    ArrangedItemsModel byIndex(nullptr), byPath(nullptr);
    QAbstractItemModelTester tester(&byIndex, QAbstractItemModelTester::FailureReportingMode::QtTest);
    byIndex.apply(itemsAt(listing, from), orderOf(7, from));
    byPath.apply(itemsAt(listing, from));
    QList<QPersistentModelIndex> heldByIndex, heldByPath;
    for (int row = 0; row < byIndex.rowCount(); ++row) {
        // The column goes round with the row, so the held indexes are spread over the columns and
        // not all in the first.
        heldByIndex.append(byIndex.index(row, row % ArrangedItemsModel::columns));
        heldByPath.append(byPath.index(row, row % ArrangedItemsModel::columns));
    }
    QSignalSpy resets(&byIndex, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&byIndex, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(&byIndex, &QAbstractItemModel::rowsRemoved);
    QSignalSpy layoutChanges(&byIndex, &QAbstractItemModel::layoutChanged);

    // The same listing number as in the first filling, 7, is what lets the model take equal
    // indices for equal items.
    byIndex.apply(itemsAt(listing, to), orderOf(7, to));
    byPath.apply(itemsAt(listing, to));

    QCOMPARE(namesOf(byIndex), namesOf(byPath));
    QCOMPARE(resets.count(), 0);
    QCOMPARE(inserts.count(), inserted);
    QCOMPARE(removes.count(), removed);
    QCOMPARE(layoutChanges.count(), layouts);
    // An index whose row was removed turns invalid and reports -1 for row and column, so these
    // comparisons hold for removed rows as well.
    for (qsizetype k = 0; k < heldByIndex.size(); ++k) {
        QCOMPARE(heldByIndex.at(k).isValid(), heldByPath.at(k).isValid());
        QCOMPARE(heldByIndex.at(k).row(), heldByPath.at(k).row());
        QCOMPARE(heldByIndex.at(k).column(), heldByPath.at(k).column());
    }
    for (int row = 0; row < byIndex.rowCount(); ++row)
        QCOMPARE(byIndex.row(byIndex.item(row).path()), row);
}

// The same indices of another listing name other files: they are never taken for the same
// items, nor is a changed file of a new listing taken for unchanged.
void TestArrangedItemsModel::anotherListingIsComparedByPath()
{
    ArrangedItemsModel model(nullptr);
    const QList<int> all{0, 1, 2};
    model.apply(itemsNamed(QStringLiteral("a b c")), orderOf(1, all));
    const QPersistentModelIndex b = model.index(1, 0);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    QList<FileItem> reloaded = itemsNamed(QStringLiteral("a b c"));
    // The index list is the same as before, so a comparison by index alone would miss this new
    // size. It must be told as a change of row 2.
    reloaded[2].size = 4000;
    model.apply(reloaded, orderOf(2, all));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 2);
    QCOMPARE(b.row(), 1);

    // Again indices 0 1 2, now naming other files. Compared by index, the held "b" would live on
    // as "y".
    model.apply(itemsNamed(QStringLiteral("x y z")), orderOf(3, all));
    QCOMPARE(namesOf(model), QStringLiteral("x y z"));
    QVERIFY(!b.isValid());
}

void TestArrangedItemsModel::groupHeadersAreRowsOfTheirOwn()
{
    ArrangedItemsModel model(nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Builds the flat list the model takes: for each group a header row with an empty item, its
    // title and its count, then one row per file.
    auto grouped = [](const QList<std::pair<QString, QString>> &groups) {
        QList<ArrangedItemsModel::Row> rows;
        for (const auto &[title, names] : groups) {
            const QList<FileItem> items = itemsNamed(names);
            rows.append({FileItem(), true, title, int(items.size())});
            for (const FileItem &item : items)
                rows.append({item, false, {}, 0});
        }
        return rows;
    };
    model.applyRows(grouped({{QStringLiteral("Text"), QStringLiteral("a b")}, {QStringLiteral("Image"), QStringLiteral("c")}}));
    QCOMPARE(namesOf(model), QStringLiteral("Text \u00B7 2 a b Image \u00B7 1 c"));
    QVERIFY(model.isGroupHeader(0));
    // Enabled but not selectable, so a header cannot become part of a selection.
    QCOMPARE(model.flags(model.index(0, 0)), Qt::ItemIsEnabled);
    QCOMPARE(model.index(0, ArrangedItemsModel::sizeColumn).data(), QVariant());
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);

    // A file of an existing kind: one inserted row and a changed header count.
    model.applyRows(grouped({{QStringLiteral("Text"), QStringLiteral("a b d")}, {QStringLiteral("Image"), QStringLiteral("c")}}));
    // The header with the new count has to be recognised as the same row; taken for a new one, it
    // would add a second insertion.
    QCOMPARE(inserts.count(), 1);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("Text \u00B7 3"));
    QCOMPARE(resets.count(), 0);
}

void TestArrangedItemsModel::dataOfColumns()
{
    ArrangedItemsModel model(nullptr);
    QList<FileItem> items = itemsNamed(QStringLiteral("notes.txt folder"));
    items[0].setKind(QStringLiteral("Plain text document"));
    items[0].size = 1500;
    items[1].isDirectory = true;
    // The size is optional: a folder without one shows "--", which is not the same as a size of 0.
    items[1].size.reset();
    model.apply(items);

    QCOMPARE(model.index(0, ArrangedItemsModel::nameColumn).data().toString(), QStringLiteral("notes.txt"));
    // 1500 bytes show as 2 KB, so the figure is not simply cut off.
    QCOMPARE(model.index(0, ArrangedItemsModel::sizeColumn).data().toString(), QStringLiteral("2 KB"));
    QCOMPARE(model.index(0, ArrangedItemsModel::kindColumn).data().toString(), QStringLiteral("Plain text document"));
    QCOMPARE(model.index(1, ArrangedItemsModel::sizeColumn).data().toString(), QStringLiteral("--"));
    // No date was set on the item, and a missing date shows as "--" too.
    QCOMPARE(model.index(0, ArrangedItemsModel::modifiedColumn).data().toString(), QStringLiteral("--"));
    QCOMPARE(model.index(1, 0).data(ArrangedItemsModel::pathRole).toString(), QStringLiteral("/f/folder"));
    QCOMPARE(model.headerData(ArrangedItemsModel::modifiedColumn, Qt::Horizontal).toString(),
             QStringLiteral("Date Modified"));

    // A name that is not UTF-8 shows its byte as the replacement character; the path stays
    // exact, so it still reaches that very item.
    FileItem odd;
    odd.name = QStringLiteral("x") + QChar(0xDCFF);
    odd.path() = QStringLiteral("/f/") + odd.name;
    model.apply({odd});
    QCOMPARE(model.index(0, ArrangedItemsModel::nameColumn).data().toString(), QStringLiteral("x\uFFFD"));
    QCOMPARE(model.index(0, 0).data(ArrangedItemsModel::pathRole).toString(), odd.path());
}

// Characters past U+FFFF whose low half lies among the escaped bytes (💀 is U+D83D U+DC80)
// show whole; only a byte that is not UTF-8 shows as U+FFFD.
void TestArrangedItemsModel::nameColumnShowsEveryCharacter_data()
{
    QTest::addColumn<QByteArray>("name"); // as the kernel lists it
    QTest::addColumn<QString>("shown");
    QTest::newRow("skull") << QByteArray("\xf0\x9f\x92\x80 skull.txt") << QString::fromUtf8("\xf0\x9f\x92\x80 skull.txt");
    QTest::newRow("folder, floppy, bulb") << QByteArray("\xf0\x9f\x93\x81\xf0\x9f\x92\xbe\xf0\x9f\x92\xa1")
                                          << QString::fromUtf8("\xf0\x9f\x93\x81\xf0\x9f\x92\xbe\xf0\x9f\x92\xa1");
    // U+10FFFF has the low half U+DFFF, the very top of the low surrogates, where a range check is
    // easily off by one.
    QTest::newRow("last code point") << QByteArray("\xf4\x8f\xbf\xbf") << QString::fromUtf8("\xf4\x8f\xbf\xbf");
    // The last byte, 0x80, has no lead byte before it, so it alone becomes U+FFFD (ef bf bd) while
    // the skull stays whole.
    QTest::newRow("skull beside a byte that is not UTF-8")
        << QByteArray("\xf0\x9f\x92\x80\x80") << QString::fromUtf8("\xf0\x9f\x92\x80\xef\xbf\xbd");
}

void TestArrangedItemsModel::nameColumnShowsEveryCharacter()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, shown);
    ArrangedItemsModel model(nullptr);
    FileItem item;
    item.setPath(QStringLiteral("/f/") + FileNames::fromKernel(name));
    model.apply({item});
    QCOMPARE(model.index(0, ArrangedItemsModel::nameColumn).data().toString(), shown);
    // The shown text may lose a byte, the path may not: turned back, it must give the very bytes
    // the kernel listed, or the file could not be reached.
    QCOMPARE(FileNames::toKernel(model.index(0, 0).data(ArrangedItemsModel::pathRole).toString()), "/f/" + name);
}

// The test defined below still runs: the macro goes by the slots declared in the class, not by
// where their bodies stand.
QTEST_MAIN(TestArrangedItemsModel)
// Names that say nothing get their icon from their contents, read in the background; the
// icon that lands updates the row that showed its placeholder, also after the rows moved,
// and a model that never showed it is not told.
void TestArrangedItemsModel::iconMadeInTheBackgroundUpdatesItsRow()
{
    QTemporaryDir dir;
    QList<FileItem> items;
    for (const char *name : {"first", "second", "third"}) {
        // The names have no extension, so only these first bytes tell what the file is.
        writeFile(dir.filePath(QLatin1String(name)), "%PDF-1.4\n");
        items.append(makeFileItem(dir.filePath(QLatin1String(name))));
    }
    ArrangedItemsModel shown(nullptr), unseen(nullptr);
    shown.apply(items);
    unseen.apply(items);
    QSignalSpy shownChanges(&shown, &QAbstractItemModel::dataChanged);
    QSignalSpy unseenChanges(&unseen, &QAbstractItemModel::dataChanged);

    // Asking for the icon is what starts the background work; the placeholder returned is of no
    // interest. The unseen model is never asked.
    shown.index(1, ArrangedItemsModel::nameColumn).data(Qt::DecorationRole);
    QVERIFY(IconCache::shared().iconPending(items.at(1).path()));
    // Done while the icon is still pending, so the answer has to find its row by the item and not
    // by the row 1 it was asked from.
    shown.apply({items.at(1), items.at(0), items.at(2)}); // "second" moves to the top

    // Runs the event loop until the count is right or the time is up; a plain comparison would
    // look before the icon could land.
    QTRY_COMPARE(shownChanges.count(), 1);
    QCOMPARE(shownChanges.first().at(0).toModelIndex().row(), 0);
    // The third argument lists the changed roles. Only the picture is named, so views need not
    // take the row's texts for changed.
    QCOMPARE(shownChanges.first().at(2).value<QList<int>>(), QList<int>{Qt::DecorationRole});
    QCOMPARE(unseenChanges.count(), 0);
    QVERIFY(!IconCache::shared().iconPending(items.at(1).path()));
}

#include "tst_arrangeditemsmodel.moc"
