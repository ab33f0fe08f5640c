// The command palette over a real browser window: it opens with the pane's flag and takes
// the keyboard, the window's shortcuts rest while it is open and come back when it closes by
// any path (Escape, Return running a row, a click on the backdrop, another window taking the
// keyboard), and each opening starts empty.
#include "WindowTestSupport.h"
#include "search/CommandPalette.h"
#include "search/CommandPaletteView.h"
#include "shell/Features.h"

#include <QAction>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>

namespace {

// The tests lean on these names: "beta.t" is typed to find beta.txt, docs is a folder to go into,
// and alpha.txt is a file whose row selects it.
const QStringList entries{"alpha.txt", "beta.txt", "docs/"};

// Call open() first: until then `shortcut` is null. The lambda connected there keeps `this`, so
// the struct has to stay where it was built.
struct PaletteWindow
{
    WindowFixture fixture{entries};
    QAction *shortcut = nullptr;
    // Counts how often the F7 action fired, so a test can tell a resting shortcut (0) from one
    // that works again (1).
    int triggered = 0;

    [[nodiscard]] bool open()
    {
        // Installed before the window opens; the test class's cleanup() takes it out again.
        Features::install(CommandFeature::palette);
        if (!fixture.open())
            return false;
        // A shortcut of the window's own, as the menu bar's and the tab's are.
        shortcut = new QAction(fixture.window);
        shortcut->setShortcut(QKeySequence(Qt::Key_F7));
        shortcut->setShortcutContext(Qt::WindowShortcut);
        fixture.window->addAction(shortcut);
        QObject::connect(shortcut, &QAction::triggered, [this] { ++triggered; });
        return true;
    }
    CommandPaletteView *palette() const { return fixture.tab().palette(); }
    // The view has to exist as soon as the flag is set, or this returns false without waiting.
    // Only the keyboard focus is waited for, since keys sent earlier could miss the field.
    [[nodiscard]] bool showPalette()
    {
        fixture.state().setShowPalette(true);
        CommandPaletteView *view = palette();
        return view && QTest::qWaitFor([view] { return view->field()->hasFocus(); });
    }
    // Waits for the flag and the view both, as one may go before the other.
    [[nodiscard]] bool closed()
    {
        BrowserTab &tab = fixture.tab();
        BrowserState &state = fixture.state();
        return QTest::qWaitFor([&] { return !state.showPalette() && !tab.palette(); });
    }
    // F7 reaches whatever has the keyboard now.
    void pressShortcut() const
    {
        // Null when no widget of the application has the keyboard; the key then goes to the window
        // itself.
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : fixture.window.data(), Qt::Key_F7);
    }
};

} // namespace

class TestCommandPaletteView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test and each data row, failed ones too, so the feature doesn't stay
    // installed for the next.
    void cleanup() { Features::install(CommandFeature::palette, false); }
    void closesByEveryPathAndGivesTheKeysBack_data();
    void closesByEveryPathAndGivesTheKeysBack();
    void returnRunsTheHighlightedRowAndClickRunsItsRow();
    void opensEmptyEachTime();
};

void TestCommandPaletteView::closesByEveryPathAndGivesTheKeysBack_data()
{
    // The test compares these strings; one it doesn't know, as "toggle", falls to its last branch,
    // which clears the flag. A misspelt path would therefore run as that row.
    QTest::addColumn<QString>("path");
    QTest::newRow("Escape") << "escape";
    QTest::newRow("a click on the backdrop") << "backdrop";
    QTest::newRow("running a row") << "run";
    QTest::newRow("another window takes the keyboard") << "other window";
    QTest::newRow("the Command Palette command") << "toggle";
}

void TestCommandPaletteView::closesByEveryPathAndGivesTheKeysBack()
{
    QFETCH(QString, path);
    PaletteWindow w;
    QVERIFY(w.open());
    QVERIFY(w.showPalette());
    w.pressShortcut();
    // Delete goes to the empty field and must leave the palette open.
    QTest::keyClick(w.palette()->field(), Qt::Key_Delete);
    QCOMPARE(w.triggered, 0);
    QVERIFY(w.fixture.state().showPalette());

    QWidget other;
    if (path == QLatin1String("escape")) {
        QTest::keyClick(w.palette()->field(), Qt::Key_Escape);
    } else if (path == QLatin1String("backdrop")) {
        CommandPaletteView *view = w.palette();
        // A click on the panel's own margin keeps it open.
        QTest::mouseClick(view->panel(), Qt::LeftButton, {}, QPoint(view->panel()->width() - 4, view->panel()->height() - 4));
        QVERIFY(w.fixture.state().showPalette());
        // Halfway between the view's left edge and the panel's, near the bottom: a panel starting
        // at x = 200 gives x = 101. The check below fails if a changed layout puts the panel
        // there.
        const QPoint outside(view->panel()->geometry().left() / 2 + 1, view->height() - 5);
        QVERIFY(!view->panel()->geometry().contains(outside));
        QTest::mouseClick(view, Qt::LeftButton, {}, outside);
    } else if (path == QLatin1String("run")) {
        QTest::keyClicks(w.palette()->field(), QStringLiteral("beta.t"));
        QTest::keyClick(w.palette()->field(), Qt::Key_Return);
    } else if (path == QLatin1String("other window")) {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
    } else {
        // The menu bar's Command Palette command flips the flag.
        w.fixture.state().setShowPalette(false);
    }
    QVERIFY(w.closed());
    // A Qt::WindowShortcut fires only in the active window, so the browser window has to be active
    // again before F7 is pressed.
    if (path == QLatin1String("other window")) {
        other.hide();
        w.fixture.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.fixture.window));
    }
    w.pressShortcut();
    // Exactly one: the F7 pressed while the palette was open was neither counted nor delivered
    // late.
    QCOMPARE(w.triggered, 1);
}

void TestCommandPaletteView::returnRunsTheHighlightedRowAndClickRunsItsRow()
{
    PaletteWindow w;
    QVERIFY(w.open());
    QVERIFY(w.showPalette());
    CommandPaletteView *view = w.palette();
    QTest::keyClicks(view->field(), QStringLiteral("docs"));
    CommandPalette &palette = view->palette();
    // The row is looked up by its key, as its place among the results isn't fixed; -1 means it
    // wasn't listed.
    int docs = -1;
    for (int i = 0; i < palette.list().size(); ++i) {
        if (palette.list().at(i).key == QStringLiteral("file:") + w.fixture.at(QStringLiteral("docs")))
            docs = i;
    }
    QVERIFY(docs >= 0);
    // One Down per row from the first: docs at index 2 takes two presses. The comparison after the
    // loop confirms where the highlight landed.
    for (int i = 0; i < docs; ++i)
        QTest::keyClick(view->field(), Qt::Key_Down);
    QCOMPARE(palette.index(), docs);
    QTest::keyClick(view->field(), Qt::Key_Return);
    QVERIFY(w.closed());
    BrowserState &state = w.fixture.state();
    QTRY_COMPARE(state.location().folderPath(), w.fixture.at(QStringLiteral("docs")));

    // One click on a row runs it; a heading does nothing.
    state.goTo(w.fixture.root.path());
    // The folder has to be listed again before the palette is searched for one of its files.
    QTRY_VERIFY(!state.loading() && !state.items().isEmpty());
    QVERIFY(w.showPalette());
    // Fetched anew, since the earlier view went when the palette closed.
    view = w.palette();
    QTest::keyClicks(view->field(), QStringLiteral("alpha"));
    const QList<PaletteItem> &list = view->palette().list();
    int alpha = -1;
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).title == QLatin1String("alpha.txt"))
            alpha = i;
    }
    QVERIFY(alpha >= 0);
    const QRect row = view->rowRect(alpha);
    QVERIFY(row.isValid());
    // Just above the row's top edge, which is a heading only while alpha.txt is the first row
    // beneath one.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(row.center().x(), row.top() - 4));
    QVERIFY(state.showPalette());
    // QTest hands the click straight to the widget it is given, so the child under the row's
    // centre is found first and the point mapped into its coordinates.
    QTest::mouseClick(view->childAt(row.center()), Qt::LeftButton, {},
                      view->childAt(row.center())->mapFrom(view, row.center()));
    QVERIFY(w.closed());
    QCOMPARE(state.selection(), QSet<QString>{w.fixture.at(QStringLiteral("alpha.txt"))});
}

void TestCommandPaletteView::opensEmptyEachTime()
{
    PaletteWindow w;
    QVERIFY(w.open());
    QVERIFY(w.showPalette());
    QTest::keyClicks(w.palette()->field(), QStringLiteral("half typed"));
    // Closed with text still in the field, so the next opening has something it could wrongly
    // keep.
    QTest::keyClick(w.palette()->field(), Qt::Key_Escape);
    QVERIFY(w.closed());
    QVERIFY(w.showPalette());
    QVERIFY(w.palette()->field()->text().isEmpty());
    QCOMPARE(w.palette()->palette().index(), 0);
    QCOMPARE(w.palette()->field()->placeholderText(),
             QStringLiteral("Command, folder, or ask Velto about ") + QFileInfo(w.fixture.root.path()).fileName()
                 + QStringLiteral("…"));
}

QTEST_MAIN(TestCommandPaletteView)
#include "tst_commandpaletteview.moc"
