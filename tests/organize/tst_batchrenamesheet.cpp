// The batch rename sheet: its batch, its live preview and footer, the controls that show
// with their choices, Reset, the snapshot presets, and a rename that is one undoable change
// after which the renamed items are selected. Opened through the pane's flag like the
// window's other sheets.
#include "../window/WindowTestSupport.h"

#include "fileops/FileOps.h"
#include "organize/BatchRenameSheet.h"
#include "organize/RenamePreviewModel.h"
#include "shell/Features.h"
#include "window/BrowserSheets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

namespace {

// A window on the fixture's files with its listing in, and a private engine for the sheet.
struct SheetFixture
{
    // Members are destroyed in reverse order, so the sheet goes first, while the engine and the
    // window it was built on still exist. Keep this order.
    WindowFixture window;
    FileOps engine{[](const QString &, const QString &, const QString &, const QStringList &, bool) {}};
    std::unique_ptr<BatchRenameSheet> sheet;

    explicit SheetFixture(const QStringList &files)
        : window(files)
    {
    }
    // Brings the window's listing in, sets the selection, then builds the sheet and waits until it
    // is ready. The selection has to be in place before the sheet is made, because it decides the
    // batch. With no names given the selection is emptied, and the batch is the whole listing.
    // False when the window does not open or the sheet is not ready in time.
    [[nodiscard]] bool open(const QStringList &selected = {})
    {
        if (!window.open())
            return false;
        QSet<QString> selection;
        for (const QString &name : selected)
            selection.insert(window.at(name));
        window.state().setSelection(selection);
        sheet = std::make_unique<BatchRenameSheet>(window.state(), engine, *window.pane.settings, window.window);
        sheet->show();
        BatchRenameSheet *made = sheet.get();
        return QTest::qWaitFor([made] { return made->isReady(); });
    }
    BatchRenameSheet &s() { return *sheet; }
    // Finds a control by object name and type. The result is null when either does not match, and
    // the tests use it unchecked, so renaming a control in the sheet crashes them here.
    template <typename T>
    T *control(const char *name)
    {
        return sheet->findChild<T *>(QString::fromLatin1(name));
    }
    // The preview's new names in row order, including rows whose name stays the same.
    QStringList newNames()
    {
        QStringList names;
        for (const RenamePreview &row : sheet->model().rows())
            names.append(row.newName);
        return names;
    }
};

// Picks the entry by its stored enum value, not its position or label, so entries can be reordered
// or reworded. A value the box does not hold gives index -1, which clears the choice.
void choose(QComboBox *box, int value)
{
    box->setCurrentIndex(box->findData(value));
}

} // namespace

// The tests build their own window and files, so none depends on what another left behind. What
// they share is the feature installed once in initTestCase.
class TestBatchRenameSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void batchIsTheSelectionElseEveryItem();
    void defaultsChangeNothing();
    void footerCounts_data();
    void footerCounts();
    void controlsShowWithTheirChoices();
    void resetBringsTheDefaultsBack();
    void everyKeystrokeUpdatesThePreviewInPlace();
    void renameIsOneUndoableChangeAndSelectsTheItems();
    void snapshotPresets();
    void theFlagOpensAndClosesIt();
};

void TestBatchRenameSheet::initTestCase()
{
    // The window shows the sheet only where the program installed it.
    Features::install(CommandFeature::batchRenameSheet);
}

void TestBatchRenameSheet::batchIsTheSelectionElseEveryItem()
{
    SheetFixture selected({"a.txt", "b.txt", "c.txt"});
    // Names are given in reverse on purpose: the batch below has to come out as a, c.
    QVERIFY(selected.open({"c.txt", "a.txt"}));
    QCOMPARE(selected.s().title(), QStringLiteral("Rename 2 Items"));
    QCOMPARE(selected.s().windowTitle(), QStringLiteral("Rename 2 Items"));
    // Display order, not the order of selecting.
    QCOMPARE(selected.s().paths(), QStringList({selected.window.at("a.txt"), selected.window.at("c.txt")}));

    SheetFixture all({"a.txt", "b.txt", "c.txt"});
    QVERIFY(all.open());
    QCOMPARE(all.s().title(), QStringLiteral("Rename 3 Items"));
    QCOMPARE(all.s().model().rowCount(), 3);
    // The singular is for exactly one; zero takes the plural.
    QCOMPARE(BatchRenameSheet::renameTitle(1), QStringLiteral("Rename 1 Item"));
    QCOMPARE(BatchRenameSheet::renameTitle(0), QStringLiteral("Rename 0 Items"));
}

void TestBatchRenameSheet::defaultsChangeNothing()
{
    SheetFixture f({"a.txt", "b.txt"});
    QVERIFY(f.open());
    for (int row = 0; row < f.s().model().rowCount(); ++row)
        QCOMPARE(f.s().model().index(row).data(RenamePreviewModel::StateRole).toInt(),
                 int(RenamePreviewModel::RowState::unchanged));
    QCOMPARE(f.s().statusText(), QStringLiteral("No names change yet"));
    // The two buttons follow different things: Rename needs a name that can change, Reset needs
    // rules that differ from the defaults. Neither holds yet.
    QVERIFY(!f.s().renameButton()->isEnabled());
    QVERIFY(!f.s().resetButton()->isEnabled());
    // Rename with nothing to do keeps the sheet open.
    f.s().rename();
    // The slot was called directly because a click on the disabled button would do nothing and
    // prove nothing.
    QVERIFY(f.s().isVisible());
    QVERIFY(!f.s().isWorking());
}

void TestBatchRenameSheet::footerCounts_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replace");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("renameEnabled");
    QTest::newRow("one name") << QStringList{"a.txt", "b.txt"} << "a" << "z" << "1 name will change. You can undo with Ctrl+Z."
                              << true;
    QTest::newRow("three names") << QStringList{"x1.txt", "x2.txt", "x3.txt"} << "x" << "y"
                                 << "3 names will change. You can undo with Ctrl+Z." << true;
    // a.txt would become b.txt, which b.txt keeps, so both rows of the clash count as problems.
    // xa.txt becomes xb.txt without trouble, and that one name keeps Rename enabled.
    QTest::newRow("problems win, Rename stays for the others")
        << QStringList{"a.txt", "b.txt", "xa.txt"} << "a" << "b" << "2 can't be renamed" << true;
    // The same clash without a third file: no row is left that could be renamed.
    QTest::newRow("only problems") << QStringList{"a.txt", "b.txt"} << "a" << "b" << "2 can't be renamed" << false;
}

void TestBatchRenameSheet::footerCounts()
{
    QFETCH(QStringList, files);
    QFETCH(QString, find);
    QFETCH(QString, replace);
    QFETCH(QString, status);
    QFETCH(bool, renameEnabled);
    SheetFixture f(files);
    QVERIFY(f.open());
    f.control<QLineEdit>("find")->setText(find);
    f.control<QLineEdit>("replace")->setText(replace);
    // Read straight after setText with no waiting, so preview and footer have to be updated within
    // the text change itself.
    QCOMPARE(f.s().statusText(), status);
    QCOMPARE(f.s().renameButton()->isEnabled(), renameEnabled);
    // Holds for the rows where Rename is disabled too: rules that lead only to problems can still
    // be reset.
    QVERIFY(f.s().resetButton()->isEnabled());
}

void TestBatchRenameSheet::controlsShowWithTheirChoices()
{
    SheetFixture f({"a.txt"});
    QVERIFY(f.open());
    const QStringList numbering = {"numberPosition", "start", "padding", "separator"};
    const QStringList dating = {"dateFormat", "datePosition", "dateSeparator"};
    for (const QString &name : numbering + dating + QStringList{"newExt"})
        QVERIFY2(!f.s().showsControl(name), qPrintable(name));

    f.control<QCheckBox>("number")->setChecked(true);
    for (const QString &name : numbering)
        QVERIFY2(f.s().showsControl(name), qPrintable(name));
    // When the number takes the place of the name there is nothing to separate it from, so the
    // separator goes while the start value stays.
    choose(f.control<QComboBox>("numberPosition"), int(RenameRules::NumberPosition::replace));
    QVERIFY(!f.s().showsControl("separator"));
    QVERIFY(f.s().showsControl("start"));

    choose(f.control<QComboBox>("dateSource"), int(RenameRules::DateSource::created));
    for (const QString &name : dating)
        QVERIFY2(f.s().showsControl(name), qPrintable(name));
    choose(f.control<QComboBox>("dateSource"), int(RenameRules::DateSource::none));
    QVERIFY(!f.s().showsControl("dateFormat"));

    choose(f.control<QComboBox>("extMode"), int(RenameRules::ExtMode::change));
    QVERIFY(f.s().showsControl("newExt"));
    QTest::keyClicks(f.control<QLineEdit>("newExt"), "md");
    // The number has replaced the name: start 1 padded to two digits gives 01, then the typed
    // extension. The date source is back at none and adds nothing.
    QCOMPARE(f.newNames(), QStringList({"01.md"}));

    // The find field's placeholder follows the pattern switch.
    QCOMPARE(f.control<QLineEdit>("find")->placeholderText(), QStringLiteral("Text to find"));
    f.control<QCheckBox>("regex")->setChecked(true);
    QCOMPARE(f.control<QLineEdit>("find")->placeholderText(), QStringLiteral("Pattern, like (\\d+)"));
    QCOMPARE(f.control<QLineEdit>("replace")->placeholderText(), QStringLiteral("Use $1, $2 for groups"));
}

void TestBatchRenameSheet::resetBringsTheDefaultsBack()
{
    SheetFixture f({"a.txt"});
    QVERIFY(f.open());
    f.control<QLineEdit>("prefix")->setText("new ");
    f.control<QCheckBox>("number")->setChecked(true);
    f.control<QSpinBox>("start")->setValue(5);
    choose(f.control<QComboBox>("caseMode"), int(RenameRules::CaseMode::upper));
    // Shows the order in which the rules apply. The name a is raised to A, the prefix is put
    // before it with its own case kept, and 5 follows as 05 after a space. Raising the case last
    // would have given NEW.
    QCOMPARE(f.newNames(), QStringList({"new A 05.txt"}));
    QVERIFY(f.s().resetButton()->isEnabled());
    f.s().resetButton()->click();
    // Checked in the rules and again in the controls, since resetting one without the other would
    // leave the sheet showing choices that are not in force.
    QVERIFY(f.s().rules() == RenameRules());
    QCOMPARE(f.control<QLineEdit>("prefix")->text(), QString());
    QVERIFY(!f.control<QCheckBox>("number")->isChecked());
    QCOMPARE(f.control<QSpinBox>("start")->value(), 1);
    QCOMPARE(f.control<QComboBox>("caseMode")->currentData().toInt(), int(RenameRules::CaseMode::keep));
    QVERIFY(!f.s().showsControl("start"));
    QVERIFY(!f.s().resetButton()->isEnabled());
    QCOMPARE(f.newNames(), QStringList({"a.txt"}));
}

void TestBatchRenameSheet::everyKeystrokeUpdatesThePreviewInPlace()
{
    SheetFixture f({"IMG_1.jpg", "IMG_2.jpg"});
    QVERIFY(f.open());
    // The spies are attached after opening, so the first filling of the preview is not counted.
    QSignalSpy updates(&f.s(), &BatchRenameSheet::previewUpdated);
    QSignalSpy resets(&f.s().model(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(&f.s().model(), &QAbstractItemModel::dataChanged);
    QTest::keyClicks(f.control<QLineEdit>("find"), "IMG_");
    // One update for each typed character: four for IMG_, then five for the replacement with its
    // trailing space, nine in all.
    QCOMPARE(updates.count(), 4);
    QTest::keyClicks(f.control<QLineEdit>("replace"), "Trip ");
    QCOMPARE(updates.count(), 9);
    QCOMPARE(f.newNames(), QStringList({"Trip 1.jpg", "Trip 2.jpg"}));
    // A model reset would make an attached view drop its selection and current row at each
    // keystroke, so the rows have to be changed in place.
    QCOMPARE(resets.count(), 0);
    // Nine and not eighteen: one signal covers both rows of a keystroke.
    QCOMPARE(changes.count(), 9);
}

void TestBatchRenameSheet::renameIsOneUndoableChangeAndSelectsTheItems()
{
    SheetFixture f({"a.txt", "b.txt", "lower.txt", "other.txt"});
    // other.txt stays outside the batch, so the test also shows that an unselected file is left
    // alone.
    QVERIFY(f.open({"a.txt", "b.txt", "lower.txt"}));
    // a → b and b → a need temporary names; lower → LOWER only changes case.
    RenameRules rules;
    rules.caseMode = RenameRules::CaseMode::upper;
    rules.extMode = RenameRules::ExtMode::lower;
    // Names are raised and extensions lowered separately, so lower.txt becomes LOWER.txt and not
    // LOWER.TXT.
    f.s().setRules(rules);
    QCOMPARE(f.newNames(), QStringList({"A.txt", "B.txt", "LOWER.txt"}));
    // Both spies have to exist before the click, or an early signal would be missed.
    QSignalSpy renamed(&f.s(), &BatchRenameSheet::renamed);
    QSignalSpy finished(&f.s(), &QDialog::finished);
    f.s().renameButton()->click();
    // The work goes on after the click returns. Meanwhile Rename is disabled, so a second click
    // cannot start the same batch again.
    QVERIFY(f.s().isWorking());
    QVERIFY(!f.s().renameButton()->isEnabled());
    QVERIFY(renamed.wait(20000));
    // By the time the sheet reports the rename it has also closed, and just once.
    QCOMPARE(finished.count(), 1);
    QVERIFY(existsOnDisk(f.window.at("A.txt")) && existsOnDisk(f.window.at("LOWER.txt")));
    QVERIFY(!existsOnDisk(f.window.at("lower.txt")));
    // One undo group named for the items, not the operations.
    QCOMPARE(f.engine.undoStack().size(), 1);
    QCOMPARE(f.engine.undoTitle(), QStringLiteral("Undo Rename 3 Items"));
    // The selection holds the new paths; the old ones no longer name anything in the listing.
    QCOMPARE(f.window.state().selection(),
             QSet<QString>({f.window.at("A.txt"), f.window.at("B.txt"), f.window.at("LOWER.txt")}));

    // Undo runs in the background as well, so the folder is read once the engine has finished. The
    // single undo brings back all three names.
    f.engine.undo();
    QVERIFY(QTest::qWaitFor([&] { return !f.engine.isUndoing(); }, 20000));
    QCOMPARE(QDir(f.window.root.path()).entryList(QDir::Files, QDir::Name),
             QStringList({"a.txt", "b.txt", "lower.txt", "other.txt"}));
}

void TestBatchRenameSheet::snapshotPresets()
{
    SheetFixture f({"IMG_1.jpg"});
    Settings &settings = *f.window.pane.settings;
    // Set before opening, so the options are there when the sheet is built.
    settings.setLaunchOptions({"velto", "-VeltoSnapshot", "rename", "-VeltoRenameFind", "IMG_", "-VeltoRenamePrefix", "Paris "});
    QVERIFY(f.open());
    QCOMPARE(f.s().rules().find, QStringLiteral("IMG_"));
    // No replacement was given, so it stays empty and the found text is simply removed: IMG_1
    // becomes 1, and the prefix makes it Paris 1.
    QCOMPARE(f.s().rules().replace, QString());
    QCOMPARE(f.control<QLineEdit>("prefix")->text(), QStringLiteral("Paris "));
    QCOMPARE(f.newNames(), QStringList({"Paris 1.jpg"}));

    SheetFixture plain({"IMG_1.jpg"});
    // The same key as a stored setting, with no launch options given, must not preset anything.
    // Otherwise a leftover value could fill in rules nobody chose.
    plain.window.pane.settings->setString("VeltoRenameFind", "IMG_");
    QVERIFY(plain.open());
    QVERIFY(plain.s().rules() == RenameRules());
}

void TestBatchRenameSheet::theFlagOpensAndClosesIt()
{
    WindowFixture fixture({"a.txt", "b.txt"});
    QVERIFY(fixture.open());
    fixture.state().setSelection({fixture.at("b.txt")});
    fixture.state().setShowBatchRename(true);
    // Fetched straight after the flag is set, so the window has to create its sheet at once; being
    // visible and ready may come later.
    BatchRenameSheet *sheet = fixture.tab().sheets()->batchRenameSheet();
    QVERIFY(sheet);
    QVERIFY(QTest::qWaitFor([sheet] { return sheet->isVisible() && sheet->isReady(); }));
    QCOMPARE(sheet->paths(), QStringList({fixture.at("b.txt")}));
    QTest::keyClick(sheet, Qt::Key_Escape);
    // Escape has to clear the flag as well as close the sheet. A flag left on would disagree with
    // the window, and setting it again would be no change.
    QVERIFY(QTest::qWaitFor([&] { return !fixture.state().showBatchRename(); }));
    QVERIFY(!fixture.tab().sheets()->current());
}

// Widgets need a QApplication, which this macro creates; the guiless variant would not do here.
QTEST_MAIN(TestBatchRenameSheet)
#include "tst_batchrenamesheet.moc"
