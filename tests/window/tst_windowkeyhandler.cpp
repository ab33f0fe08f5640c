// The window's key handler: what each key does to the key pane, when a key passes to the
// focused widget instead, the guards, F5/F6 between the panes, and keys with Caps Lock or
// Num Lock on. Keys go to a probe widget inside the tab, which records what reaches it.
#include "WindowTestSupport.h"

#include "shell/Features.h"
#include "window/WindowKeyHandler.h"
#include "window/WindowToolbar.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

// Stands in for the web page widget of QtWebEngine, which the guard knows by class name.
class QWebEngineView : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
};

namespace {

// Takes the keyboard and counts the key presses that reach it (QTest presses the modifier
// keys themselves too: those are not counted).
class KeyProbe : public QWidget
{
public:
    explicit KeyProbe(QWidget *parent = nullptr) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    // Stays at 0 when the handler keeps a key and grows by one when the key is passed on; the
    // tests read it that way.
    int presses = 0;

protected:
    // Counts here and not in keyPressEvent, because QWidget::event may turn Tab and Backtab into a
    // focus move without calling it. Passing the event on keeps that focus move working.
    bool event(QEvent *event) override
    {
        static const QList<int> modifierKeys{Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta};
        if (event->type() == QEvent::KeyPress && !modifierKeys.contains(static_cast<QKeyEvent *>(event)->key()))
            ++presses;
        return QWidget::event(event);
    }
};

// A probe inside the tab with the keyboard.
KeyProbe *focusedProbe(WindowFixture &fixture)
{
    // The tab owns the probe and deletes it. Callers open the fixture first: a child added to a
    // window already on screen stays hidden until show(), and a hidden widget can't take the
    // keyboard.
    auto *probe = new KeyProbe(&fixture.tab());
    probe->setGeometry(0, 0, 10, 10);
    probe->show();
    probe->setFocus();
    return probe;
}

// A trailing slash marks a folder. The tests create these names below the fixture's root and turn
// them into full paths with at().
const QStringList entries{"a.txt", "b.txt", "docs/", "docs/inner.txt", "other/"};

} // namespace

// Drives the key handler through a whole window. The tests open a fixture with its own folder, set
// the selection or pane state, and send a key to a probe in the tab. They then check two sides:
// the probe's press count tells whether the key was kept, and the browser state, the files or the
// queued jobs tell what it did. A new fixture for each run matters, since keys rename, trash and
// change folders. The last test sends no key and checks how a selection picks the active pane.
class TestWindowKeyHandler : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keys_data();
    void keys();
    void spaceClosesThePreview();
    void guards_data();
    void guards();
    void lockKeysAreNoModifiers_data();
    void lockKeysAreNoModifiers();
    void tabSwitchesPanes();
    void remotePaneTakesOnlyTab();
    void treeArrows();
    void otherPane_data();
    void otherPane();
    void selectingInTheMainPaneActivatesIt();
};

// Empty strings in renaming and preview mean that nothing was started, and an empty folderAfter
// means the window stays in the root folder.
void TestWindowKeyHandler::keys_data()
{
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // Kept apart from the effects because they can differ: Space with nothing selected is consumed
    // and does nothing.
    QTest::addColumn<bool>("consumed");
    QTest::addColumn<QString>("renaming");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<QString>("folderAfter");
    QTest::addColumn<QStringList>("trashed");

    // Test rows must hold the exact type of their column. Qt::NoModifier alone is a plain enum
    // value, not Qt::KeyboardModifiers, hence the typed constants here and the int() around the
    // keys.
    const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier;
    QTest::newRow("F2 renames the one selected item")
        << QStringList{"a.txt"} << int(Qt::Key_F2) << none << true << "a.txt" << "" << "" << QStringList();
    QTest::newRow("F2 with two selected goes on")
        << QStringList{"a.txt", "b.txt"} << int(Qt::Key_F2) << none << false << "" << "" << "" << QStringList();
    QTest::newRow("Return opens the selection")
        << QStringList{"docs"} << int(Qt::Key_Return) << none << true << "" << "" << "docs" << QStringList();
    // The keypad's Enter carries KeypadModifier, so a handler that asks for no modifiers at all
    // would miss it.
    QTest::newRow("keypad Enter opens the selection") << QStringList{"docs"} << int(Qt::Key_Enter)
                                                      << Qt::KeyboardModifiers(Qt::KeypadModifier) << true << ""
                                                      << "" << "docs" << QStringList();
    QTest::newRow("Ctrl+Down opens the selection")
        << QStringList{"docs"} << int(Qt::Key_Down) << ctrl << true << "" << "" << "docs" << QStringList();
    QTest::newRow("Return with nothing selected goes on")
        << QStringList() << int(Qt::Key_Return) << none << false << "" << "" << "" << QStringList();
    QTest::newRow("Shift+Return goes on") << QStringList{"docs"} << int(Qt::Key_Return)
                                          << Qt::KeyboardModifiers(Qt::ShiftModifier) << false << "" << ""
                                          << "" << QStringList();
    // The selection is a set, so first means first in the listing: with b.txt and a.txt selected
    // the preview shows a.txt.
    QTest::newRow("Space previews the first selected")
        << QStringList{"b.txt", "a.txt"} << int(Qt::Key_Space) << none << true << "" << "a.txt" << "" << QStringList();
    QTest::newRow("Space with nothing selected is swallowed")
        << QStringList() << int(Qt::Key_Space) << none << true << "" << "" << "" << QStringList();
    QTest::newRow("Delete moves to the Trash")
        << QStringList{"a.txt"} << int(Qt::Key_Delete) << none << true << "" << "" << "" << QStringList{"a.txt"};
    QTest::newRow("Ctrl+Backspace moves to the Trash")
        << QStringList{"b.txt"} << int(Qt::Key_Backspace) << ctrl << true << "" << "" << "" << QStringList{"b.txt"};
    QTest::newRow("Backspace alone goes on")
        << QStringList{"a.txt"} << int(Qt::Key_Backspace) << none << false << "" << "" << "" << QStringList();
    QTest::newRow("Ctrl+Alt+Backspace goes on") << QStringList{"a.txt"} << int(Qt::Key_Backspace)
                                                << (ctrl | Qt::AltModifier) << false << "" << "" << ""
                                                << QStringList();
    QTest::newRow("Tab without a second pane goes on")
        << QStringList() << int(Qt::Key_Tab) << none << false << "" << "" << "" << QStringList();
    QTest::newRow("arrows in the list go to the list")
        << QStringList{"a.txt"} << int(Qt::Key_Right) << none << false << "" << "" << "" << QStringList();
    QTest::newRow("an unbound key goes on")
        << QStringList{"a.txt"} << int(Qt::Key_F7) << none << false << "" << "" << "" << QStringList();
}

void TestWindowKeyHandler::keys()
{
    QFETCH(QStringList, selected);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, consumed);
    QFETCH(QString, renaming);
    QFETCH(QString, preview);
    QFETCH(QString, folderAfter);
    QFETCH(QStringList, trashed);

    WindowFixture fixture(entries);
    QVERIFY(fixture.open());
    BrowserState &state = fixture.state();
    QSet<QString> selection;
    for (const QString &each : selected)
        selection.insert(fixture.at(each));
    state.setSelection(selection);
    KeyProbe *probe = focusedProbe(fixture);

    QTest::keyClick(probe, Qt::Key(key), modifiers);
    // A click is one press and one release, and the probe ignores a Ctrl or Shift press, so a key
    // passed on counts exactly once.
    QCOMPARE(probe->presses, consumed ? 0 : 1);
    QCOMPARE(state.renaming() ? state.renaming()->path() : QString(), renaming.isEmpty() ? QString() : fixture.at(renaming));
    QCOMPARE(state.preview().value_or(QString()), preview.isEmpty() ? QString() : fixture.at(preview));
    QCOMPARE(state.location().folderPath(), folderAfter.isEmpty() ? fixture.root.path() : fixture.at(folderAfter));
    for (const QString &each : entries) {
        if (each.endsWith(QLatin1Char('/')))
            continue;
        // The move to the Trash may end after the key returns, so this polls; the files that must
        // stay are checked at once.
        if (trashed.contains(each))
            QTRY_VERIFY2(!QFileInfo::exists(fixture.at(each)), qPrintable(each));
        else
            QVERIFY2(QFileInfo::exists(fixture.at(each)), qPrintable(each));
    }
}

void TestWindowKeyHandler::spaceClosesThePreview()
{
    WindowFixture fixture(entries);
    QVERIFY(fixture.open());
    BrowserState &state = fixture.state();
    state.setSelection({fixture.at("a.txt")});
    KeyProbe *probe = focusedProbe(fixture);
    QTest::keyClick(probe, Qt::Key_Space);
    QCOMPARE(state.preview(), std::optional<QString>(fixture.at("a.txt")));
    // Sent with the preview open: the same key now closes it, and the probe still sees neither
    // press.
    QTest::keyClick(probe, Qt::Key_Space);
    QCOMPARE(state.preview(), std::nullopt);
    QCOMPARE(probe->presses, 0);
}

void TestWindowKeyHandler::guards_data()
{
    QTest::addColumn<QString>("guard");
    QTest::addColumn<bool>("acts");
    QTest::newRow("no guard: F2 renames") << "none" << true;
    QTest::newRow("a text field has the keyboard") << "text field" << false;
    QTest::newRow("a web page has the keyboard") << "web page" << false;
    QTest::newRow("the main pane shows mail") << "mail" << false;
    QTest::newRow("a sheet is up") << "sheet" << false;
    QTest::newRow("the command palette is open") << "palette" << false;
    QTest::newRow("a palette flag without a palette in the program") << "palette flag" << true;
    QTest::newRow("the pane browses a remote host") << "remote" << false;
    QTest::newRow("the keys are another window's") << "other window" << false;
}

void TestWindowKeyHandler::guards()
{
    QFETCH(QString, guard);
    QFETCH(bool, acts);
    // Installed features outlive the fixture. The guard takes the palette out again on each way
    // out, also after a failed check, so later rows start without it.
    const auto noPalette = qScopeGuard([] { Features::install(CommandFeature::palette, false); });

    WindowFixture fixture(entries);
    QVERIFY(fixture.open());
    BrowserState &state = fixture.state();
    state.setSelection({fixture.at("a.txt")});
    QWidget *target = focusedProbe(fixture);
    // Declared after the fixture so that they are destroyed first. The sheet is a child of the
    // fixture's window: if the window went first, it would delete the sheet and the pointer would
    // delete it again.
    std::unique_ptr<QWidget> elsewhere;
    std::unique_ptr<QDialog> sheet;
    if (guard == QLatin1String("text field")) {
        target = fixture.tab().toolbar()->searchField();
    } else if (guard == QLatin1String("web page")) {
        // The keyboard goes to a probe inside the page, so the guard must look up through the
        // parents. The probe declares no Q_OBJECT and reports the class name QWidget, so only its
        // parent can match.
        auto *page = new QWebEngineView(&fixture.tab());
        page->setGeometry(0, 0, 20, 20);
        target = new KeyProbe(page);
        target->setGeometry(0, 0, 10, 10);
        page->show();
    } else if (guard == QLatin1String("mail")) {
        state.setMailAccount(QUuid::createUuid());
    } else if (guard == QLatin1String("sheet")) {
        sheet = std::make_unique<QDialog>(fixture.window);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->show();
        // Waits until the sheet really blocks its parent window; a key sent earlier would test the
        // window without it.
        QTRY_VERIFY(QApplication::activeModalWidget());
    } else if (guard == QLatin1String("palette")) {
        // The feature has to be in before the flag is raised, or the flag drops at once as in the
        // next case.
        Features::install(CommandFeature::palette);
        state.setShowPalette(true);
    } else if (guard == QLatin1String("palette flag")) {
        // Raised with no palette to show: lowered at once, the keys stay the tab's.
        state.setShowPalette(true);
        QVERIFY(!state.showPalette());
    } else if (guard == QLatin1String("remote")) {
        state.setRemote(std::make_shared<RemoteModel>());
    } else if (guard == QLatin1String("other window")) {
        // A probe without a parent is a window of its own, so keys sent to it do not belong to the
        // tab's window.
        elsewhere = std::make_unique<KeyProbe>();
        target = elsewhere.get();
    }
    target->setFocus();
    // In these two cases the guard rests on which widget has the keyboard, so a focus that did not
    // arrive would make the result meaningless.
    if (guard == QLatin1String("text field") || guard == QLatin1String("web page"))
        QCOMPARE(QApplication::focusWidget(), target);

    QTest::keyClick(target, Qt::Key_F2);
    QCOMPARE(state.renaming().has_value(), acts);
    state.setRenaming(std::nullopt);
    // The rename field took the keyboard; it goes back where the key is sent.
    target->setFocus();
    // The same holds for every key: Delete trashes nothing behind a guard.
    QTest::keyClick(target, Qt::Key_Delete);
    if (acts)
        QTRY_VERIFY(!QFileInfo::exists(fixture.at("a.txt")));
    else
        QVERIFY(QFileInfo::exists(fixture.at("a.txt")));
}

void TestWindowKeyHandler::lockKeysAreNoModifiers_data()
{
    // X11 modifier masks: LockMask is Caps Lock, Mod2Mask is Num Lock on common layouts.
    QTest::addColumn<quint32>("nativeModifiers");
    // Qt's own decoding, which says nothing about Caps Lock or Num Lock; those show only in the
    // native bits.
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Caps Lock on") << quint32(0x02) << Qt::KeyboardModifiers();
    QTest::newRow("Num Lock on") << quint32(0x10) << Qt::KeyboardModifiers();
    QTest::newRow("Caps Lock and Num Lock on") << quint32(0x12) << Qt::KeyboardModifiers();
    QTest::newRow("keypad flag") << quint32(0x10) << Qt::KeyboardModifiers(Qt::KeypadModifier);
    QTest::newRow("another layout group") << quint32(0x2000) << Qt::KeyboardModifiers(Qt::GroupSwitchModifier);
}

void TestWindowKeyHandler::lockKeysAreNoModifiers()
{
    QFETCH(quint32, nativeModifiers);
    QFETCH(Qt::KeyboardModifiers, modifiers);

    WindowFixture fixture(entries);
    QVERIFY(fixture.open());
    BrowserState &state = fixture.state();
    state.setSelection({fixture.at("a.txt")});
    KeyProbe *probe = focusedProbe(fixture);
    // Built by hand because QTest::keyClick has no parameter for native modifiers. sendEvent
    // delivers the event before it returns, so it can live on the stack.
    const auto press = [&](int key) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, 0, 0, nativeModifiers);
        QApplication::sendEvent(probe, &event);
    };
    press(Qt::Key_F2);
    QVERIFY(state.renaming().has_value());
    state.setRenaming(std::nullopt);
    probe->setFocus(); // the rename field had taken the keyboard
    // Return opens what is selected, so the selection moves from the file to a folder, where the
    // change of location can be checked.
    state.setSelection({fixture.at("docs")});
    press(Qt::Key_Return);
    QCOMPARE(state.location().folderPath(), fixture.at("docs"));
    QCOMPARE(probe->presses, 0);
}

void TestWindowKeyHandler::tabSwitchesPanes()
{
    WindowFixture fixture(entries);
    QVERIFY(fixture.open());
    QVERIFY(fixture.addSecondPane(fixture.at("other")));
    PaneModel &panes = fixture.tab().panes();
    KeyProbe *probe = focusedProbe(fixture);

    QTest::keyClick(probe, Qt::Key_Tab);
    QVERIFY(panes.activeOther());
    QTest::keyClick(probe, Qt::Key_Tab);
    QVERIFY(!panes.activeOther());
    QCOMPARE(probe->presses, 0);

    // Shift+Tab, Alt+Tab and Ctrl+Tab are not the pane switch.
    probe->setFocus();
    // Qt reports Shift+Tab as Key_Backtab with Shift, not as Key_Tab.
    QTest::keyClick(probe, Qt::Key_Backtab, Qt::ShiftModifier);
    probe->setFocus();
    QTest::keyClick(probe, Qt::Key_Tab, Qt::AltModifier);
    QCOMPARE(probe->presses, 2);
    // Shift+Tab passed on may have moved the keyboard into the second pane, activating it.
    panes.setActiveOther(false);
    probe->setFocus();
    QTest::keyClick(probe, Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(!panes.activeOther());
}

void TestWindowKeyHandler::remotePaneTakesOnlyTab()
{
    WindowFixture fixture(entries);
    QVERIFY(fixture.open());
    BrowserState *other = fixture.addSecondPane(fixture.at("other"));
    QVERIFY(other);
    PaneModel &panes = fixture.tab().panes();
    fixture.state().setRemote(std::make_shared<RemoteModel>());
    fixture.state().setSelection({fixture.at("a.txt")});
    KeyProbe *probe = focusedProbe(fixture);

    // These keys reach the probe, one press each, so the count is 3. F5 does not even beep, though
    // with a local pane in front it is kept and may beep.
    for (int key : {int(Qt::Key_F2), int(Qt::Key_Right), int(Qt::Key_F5)})
        QTest::keyClick(probe, Qt::Key(key));
    QCOMPARE(probe->presses, 3);
    QVERIFY(!fixture.state().renaming());
    QCOMPARE(fixture.beeps, 0);
    QTest::keyClick(probe, Qt::Key_Tab);
    QVERIFY(panes.activeOther());
    QCOMPARE(probe->presses, 3);
}

void TestWindowKeyHandler::treeArrows()
{
    WindowFixture fixture(entries);
    QVERIFY(fixture.open());
    BrowserState &state = fixture.state();
    // Without the tree view Right would go to the list, as a row of keys_data expects.
    state.setViewMode(ViewMode::tree);
    state.setSelection({fixture.at("docs")});
    KeyProbe *probe = focusedProbe(fixture);

    QTest::keyClick(probe, Qt::Key_Right);
    QCOMPARE(state.expanded(), QSet<QString>{fixture.at("docs")});
    QTest::keyClick(probe, Qt::Key_Left, Qt::ShiftModifier);
    QVERIFY(state.expanded().isEmpty());
    QCOMPARE(probe->presses, 0);
    // Ctrl+Right is not a tree key; Up and Down are the table's.
    QTest::keyClick(probe, Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(probe, Qt::Key_Down);
    QCOMPARE(probe->presses, 2);
    // docs is closed and still selected here, so a Ctrl+Right taken for a tree key would have
    // opened it again.
    QVERIFY(state.expanded().isEmpty());
}

// A row either beeps once and queues no job, or stays silent and queues one copy. With copied
// filled in, an empty copiedTo means the root folder.
void TestWindowKeyHandler::otherPane_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("beeps");
    QTest::addColumn<QString>("copied"); // the transfer job's source, relative; "" for none
    QTest::addColumn<QString>("copiedTo");

    QTest::newRow("F5 beeps without a second pane") << "single" << int(Qt::Key_F5) << 1 << "" << "";
    QTest::newRow("F6 beeps without a second pane") << "single" << int(Qt::Key_F6) << 1 << "" << "";
    QTest::newRow("F5 beeps with nothing selected") << "nothing selected" << int(Qt::Key_F5) << 1 << "" << "";
    QTest::newRow("F5 beeps when the target shows results") << "target results" << int(Qt::Key_F5) << 1 << "" << "";
    QTest::newRow("F5 beeps when the target is remote") << "target remote" << int(Qt::Key_F5) << 1 << "" << "";
    QTest::newRow("F5 copies into the second pane's folder") << "main active" << int(Qt::Key_F5) << 0 << "a.txt"
                                                             << "other";
    QTest::newRow("F5 from the active second pane copies into the main folder")
        << "second active" << int(Qt::Key_F5) << 0 << "other/o.txt" << "";
}

void TestWindowKeyHandler::otherPane()
{
    QFETCH(QString, setup);
    QFETCH(int, key);
    QFETCH(int, beeps);
    QFETCH(QString, copied);
    QFETCH(QString, copiedTo);

    WindowFixture fixture(entries + QStringList{"other/o.txt"});
    QVERIFY(fixture.open());
    BrowserState &main = fixture.state();
    // Selected in the single setup too, so the beep there comes from the missing second pane and
    // not from an empty selection.
    main.setSelection({fixture.at("a.txt")});
    if (setup != QLatin1String("single")) {
        BrowserState *other = fixture.addSecondPane(fixture.at("other"));
        QVERIFY(other);
        // The second pane keeps a selection when the main one is emptied, so that row shows that
        // only the active pane's selection counts.
        other->setSelection({fixture.at("other/o.txt")});
        if (setup == QLatin1String("nothing selected"))
            main.setSelection({});
        else if (setup == QLatin1String("target results"))
            other->showResults(QStringLiteral("Found"), {fixture.at("b.txt")});
        else if (setup == QLatin1String("target remote"))
            other->setRemote(std::make_shared<RemoteModel>());
        // Selecting in the second pane made it the active one.
        fixture.tab().panes().setActiveOther(setup == QLatin1String("second active"));
    }
    // Focus sits outside both panes, so the active flag set above decides which pane is the
    // source.
    KeyProbe *probe = focusedProbe(fixture);

    QTest::keyClick(probe, Qt::Key(key));
    // The key is kept even when it only beeps.
    QCOMPARE(probe->presses, 0);
    QCOMPARE(fixture.beeps, beeps);
    if (copied.isEmpty()) {
        QVERIFY(fixture.jobs.isEmpty());
        return;
    }
    // The volumes are asked of the disk on a worker before the job is queued.
    QTRY_COMPARE(fixture.jobs.size(), 1);
    QCOMPARE(fixture.jobs.first()->kind().which, TransferJob::Kind::copy);
    QCOMPARE(fixture.jobs.first()->sources(), QStringList{fixture.at(copied)});
    QCOMPARE(fixture.jobs.first()->destination().value_or(QString()), copiedTo.isEmpty() ? fixture.root.path() : fixture.at(copiedTo));
}

void TestWindowKeyHandler::selectingInTheMainPaneActivatesIt()
{
    WindowFixture fixture(entries);
    QVERIFY(fixture.open());
    QVERIFY(fixture.addSecondPane(fixture.at("other")));
    PaneModel &panes = fixture.tab().panes();
    panes.setActiveOther(true);
    fixture.state().setSelection({fixture.at("a.txt")});
    QVERIFY(!panes.activeOther());
    // Made active again so the next check can tell: clearing the selection must leave the active
    // pane alone, where selecting an item switched it.
    panes.setActiveOther(true);
    fixture.state().setSelection({});
    QVERIFY(panes.activeOther());
}

QTEST_MAIN(TestWindowKeyHandler)
#include "tst_windowkeyhandler.moc"
