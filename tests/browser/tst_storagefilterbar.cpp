/*
 * Drives a StorageFilterBar on top of a BrowserState and checks that the two agree. A fixed
 * classifier splits a small result list into two places, which gives the bar one chip for the
 * whole list and one for each place. Clicks and menu actions go in through the bar; their effect
 * is read back from the state's filter, items and location, and from which chips are selected. The
 * bar is built once the state has its groups, and checkPaneInvariants runs after the steps that
 * change the state in the click and menu tests.
 */
#include "BrowserTestSupport.h"

#include "browser/StorageFilterBar.h"
#include "core/FolderListing.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>

namespace {

// Sorts by path text alone, so neither place has to exist on the machine. The first field is the
// id that the filter later holds: "…/drop/c" gets "/home/u/Dropbox", while "…/local/a" falls
// through to "/".
Storage placeOf(const QString &path)
{
    if (path.contains(QLatin1String("/drop/")))
        return {QStringLiteral("/home/u/Dropbox"), QStringLiteral("Dropbox"), Storage::Kind::cloud, std::nullopt};
    return {QStringLiteral("/"), QStringLiteral("This Computer"), Storage::Kind::local, std::nullopt};
}

// Two files in one place and one in the other, so the counts tell the places apart. The tests rely
// on the resulting chip order: 0 for all, 1 for This Computer, 2 for Dropbox.
const QStringList resultFiles = {QStringLiteral("local/a"), QStringLiteral("local/b"), QStringLiteral("drop/c")};

// Names the selected chips in bar order; a chip without a storage is the one for all. Comparing
// the result with a list of one name therefore also proves that no second chip is selected.
QStringList selectedChips(const StorageFilterBar &bar)
{
    QStringList titles;
    for (StorageChip *chip : bar.chips()) {
        if (chip->isSelected())
            titles.append(chip->storage() ? chip->storage()->name : QStringLiteral("All"));
    }
    return titles;
}

// Matches the whole text exactly and gives null when no action has it.
QAction *actionNamed(QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

class TestStorageFilterBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chipsFollowThePane();
    void contextMenu();
    void countsAndLongNames();
    void allChipSaysFirstForAListCutShort_data();
    void allChipSaysFirstForAListCutShort();
};

void TestStorageFilterBar::chipsFollowThePane()
{
    ResultsPaneFixture results;
    // Set before show(), because the groups are checked as soon as it returns.
    results.fixture.classify = placeOf;
    QVERIFY(results.show(resultFiles));
    BrowserState &state = results.state();
    QCOMPARE(state.storageGroups().size(), 2);
    checkPaneInvariants(state);

    StorageFilterBar bar(&state);
    bar.resize(520, bar.sizeHint().height());
    bar.show();
    // One chip for all plus one for each of the two groups.
    QCOMPARE(bar.chips().size(), 3);
    QCOMPARE(bar.chips().at(0)->countText(), QStringLiteral("3"));
    QCOMPARE(bar.chips().at(1)->storage()->name, QStringLiteral("This Computer"));
    QCOMPARE(selectedChips(bar), QStringList{QStringLiteral("All")});
    // The symbol is active only while a place is chosen: not here, but after the click on Dropbox
    // below.
    QVERIFY(!bar.symbolActive());
    // U+2026 is the ellipsis; at a width of 520 no title may be shortened.
    for (StorageChip *chip : bar.chips())
        QVERIFY(!chip->shownTitle().contains(QChar(0x2026)));
    // VELTO_BAR_PICTURE=/some/folder keeps pictures of the bar for a look.
    const QString pictures = qEnvironmentVariable("VELTO_BAR_PICTURE");
    if (!pictures.isEmpty())
        bar.grab().save(pictures + QStringLiteral("/bar-all.png"));

    QTest::mouseClick(bar.chips().at(2), Qt::LeftButton);
    checkPaneInvariants(state);
    // The filter holds the place's id, here a path, and not the name on the chip.
    QCOMPARE(state.storageFilter(), std::optional<QString>(QStringLiteral("/home/u/Dropbox")));
    QCOMPARE(selectedChips(bar), QStringList{QStringLiteral("Dropbox")});
    QVERIFY(bar.symbolActive());
    // Of the three files only drop/c is left.
    QCOMPARE(state.items().size(), 1);
    if (!pictures.isEmpty())
        bar.grab().save(pictures + QStringLiteral("/bar-dropbox.png"));

    // A second click on the chosen place shows all again.
    QTest::mouseClick(bar.chips().at(2), Qt::LeftButton);
    checkPaneInvariants(state);
    QVERIFY(!state.storageFilter());
    QCOMPARE(selectedChips(bar), QStringList{QStringLiteral("All")});

    // The chip for all is the other way out of a filter, besides clicking the chosen place again.
    QTest::mouseClick(bar.chips().at(1), Qt::LeftButton);
    QTest::mouseClick(bar.chips().at(0), Qt::LeftButton);
    checkPaneInvariants(state);
    QVERIFY(!state.storageFilter());
}

void TestStorageFilterBar::contextMenu()
{
    ResultsPaneFixture results;
    results.fixture.classify = placeOf;
    QVERIFY(results.show(resultFiles));
    BrowserState &state = results.state();
    QCOMPARE(state.storageGroups().size(), 2);
    checkPaneInvariants(state);
    StorageFilterBar bar(&state);

    // A copy, because the actions below change the list that the chips are built from, and Dropbox
    // is needed once more at the end.
    const Storage dropbox = *bar.chips().at(2)->storage();
    std::unique_ptr<QMenu> menu = bar.contextMenu(dropbox);
    QCOMPARE(menu->actions().size(), 2);
    QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Show Only Dropbox"));
    QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("Open Dropbox"));
    // "Show Only" on the chosen place keeps it chosen.
    menu->actions().at(0)->trigger();
    menu->actions().at(0)->trigger();
    checkPaneInvariants(state);
    // A toggle would have left no filter after two triggers, as a second click on a chip does.
    QCOMPARE(state.storageFilter(), std::optional<QString>(dropbox.id));

    // This computer opens at home, not at "/"; leaving the list clears the filter.
    const Storage computer = *bar.chips().at(1)->storage();
    std::unique_ptr<QMenu> other = bar.contextMenu(computer);
    QAction *open = actionNamed(*other, QStringLiteral("Open This Computer"));
    QVERIFY(open);
    open->trigger();
    checkPaneInvariants(state);
    QCOMPARE(state.location(), Location::folder(homeFolderPath()));
    QVERIFY(!state.storageFilter());
    // Either sign will do that the places of the old list are gone: no chip beyond the one for
    // all, or no groups in the state.
    QVERIFY(bar.chips().size() <= 1 || state.storageGroups().isEmpty());

    // The menu is made from the Storage value alone, so it still works when the pane no longer
    // shows the result list.
    std::unique_ptr<QMenu> drive = bar.contextMenu(dropbox);
    actionNamed(*drive, QStringLiteral("Open Dropbox"))->trigger();
    checkPaneInvariants(state);
    QCOMPARE(state.location(), Location::folder(QStringLiteral("/home/u/Dropbox")));
}

void TestStorageFilterBar::countsAndLongNames()
{
    PaneFixture fixture;
    BrowserState state(QStringLiteral("/data"), fixture.services());
    const QString longName = QStringLiteral("A Very Long Network Share Name On The Office Server");
    // Groups and total are set by hand, with no files behind them. The total differs from the
    // group's 1234 on purpose: the first chip must show the total and not a sum over the groups.
    state.setStorageGroups({{Storage{QStringLiteral("/mnt/share"), longName, Storage::Kind::network, std::nullopt}, 1234}});
    state.setStorageTotal(12345);
    StorageFilterBar bar(&state);
    QCOMPARE(bar.chips().at(0)->countText(), QStringLiteral("12345"));
    QCOMPARE(bar.chips().at(1)->countText(), QStringLiteral("1234"));

    StorageChip *chip = bar.chips().at(1);
    // At its preferred size the chip has room for the whole title; 40 pixels above the minimum is
    // too little for these 51 characters.
    chip->resize(chip->sizeHint());
    QCOMPARE(chip->shownTitle(), longName);
    chip->resize(chip->minimumSizeHint().width() + 40, chip->height());
    const QString shown = chip->shownTitle();
    QVERIFY(shown.contains(QChar(0x2026)));
    // The first and the last letter both survive, so the title is cut in the middle.
    QVERIFY(shown.startsWith(QLatin1Char('A')));
    QVERIFY(shown.endsWith(QLatin1Char('r')));
    QVERIFY(!shown.contains(QLatin1Char('\n')));
}

void TestStorageFilterBar::allChipSaysFirstForAListCutShort_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<QString>("title");
    QTest::newRow("a whole list") << false << "All";
    // "All 500" would be untrue when the search stopped there with more to find.
    QTest::newRow("a search stopped at its limit") << true << "First";
}

void TestStorageFilterBar::allChipSaysFirstForAListCutShort()
{
    QFETCH(bool, stopped);
    QFETCH(QString, title);
    ResultsPaneFixture results;
    results.fixture.classify = placeOf;
    QVERIFY(results.show(resultFiles));
    BrowserState &state = results.state();
    // Shows the same three paths again, now with the flag that says whether the search stopped
    // early. Loading runs on after the call, so the bar is built only when all three items are in.
    state.showResults(QStringLiteral("\u201Creport\u201D in Home"), results.paths, stopped);
    QTRY_VERIFY(!state.loading() && state.allItems().size() == 3);
    StorageFilterBar bar(&state);
    bar.resize(520, bar.sizeHint().height());
    bar.show();
    QCOMPARE(bar.chips().first()->shownTitle(), title);
    QCOMPARE(bar.chips().first()->countText(), QStringLiteral("3"));
    // The tool tip is there exactly when the list was cut short; the count stays 3 in both rows.
    QCOMPARE(bar.chips().first()->toolTip().isEmpty(), !stopped);
}

QTEST_MAIN(TestStorageFilterBar)
#include "tst_storagefilterbar.moc"
