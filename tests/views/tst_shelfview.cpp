/*
 * Drives the shelf's panel through its public calls, its menu and hand-made drop events, and
 * checks what it passes on. Copies are judged by the TransferJob objects that a recording hook
 * catches and never runs, while moves within one volume go through a real FileOps engine and
 * change the files. The place to deliver to is settled at the time of the action: the target
 * pane's folder if it has one, otherwise the answer of a folder chooser. An action takes the
 * selected items, or the whole shelf when nothing is selected. Moves and queued jobs appear later,
 * so they are awaited with QTRY macros.
 */
#include "window/WindowTestSupport.h"

#include "views/Shelf.h"
#include "views/ShelfView.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// A shelf, a pane on the folder "to" and an engine of their own, over private settings.
// The folder "from" holds a.txt, b.txt, c.txt and the folder "box" with "box/inner".
struct ShelfViewFixture
{
    PaneFixture pane;
    QTemporaryDir root;
    // The pane gets a raw pointer to this engine, so it is declared before state and outlives it.
    FileOps engine;
    std::shared_ptr<PaneHandOffs> offs = std::make_shared<PaneHandOffs>();
    QList<std::shared_ptr<TransferJob>> jobs;
    QList<FolderChoice> choices;
    // The chooser's answer; unset, as it is at the start, it means Cancel.
    std::optional<QString> chosen;
    int beeps = 0;
    std::unique_ptr<Shelf> shelf;
    std::unique_ptr<BrowserState> state;
    // Declared last so that it is destroyed first: it works on *shelf and, through its hook, on
    // state.
    std::unique_ptr<ShelfView> view;

    explicit ShelfViewFixture(const QString &shown = QStringLiteral("to"))
    {
        // One byte per file, which is where the "2 bytes" in the summary check comes from.
        for (const char *name : {"from/a.txt", "from/b.txt", "from/c.txt", "from/box/inner/x.txt", "to/old.txt"})
            writeFile(path(QString::fromLatin1(name)), "x");
        offs->beep = [this] { ++beeps; };
        // Jobs are kept and not run, so a copy never makes a file appear in "to"; tests look at
        // the job's kind, sources and destination instead.
        offs->enqueueTransfer = [this](std::shared_ptr<TransferJob> job) { jobs.append(std::move(job)); };
        offs->chooseFolder = [this](const FolderChoice &choice) {
            choices.append(choice);
            return chosen;
        };
        BrowserServices services = pane.services(false);
        services.fileOps = &engine;
        services.handOffs = offs;
        state = std::make_unique<BrowserState>(path(shown), services);
        shelf = std::make_unique<Shelf>(*pane.settings);
        ShelfHooks hooks;
        // Evaluated anew at each call, so the view gets null once state has been reset.
        hooks.targetPane = [this] { return state.get(); };
        view = std::make_unique<ShelfView>(*shelf, hooks);
    }
    QString path(const QString &name) const { return root.filePath(name); }
    QStringList paths(const QStringList &names) const { return pathsIn(root, names); }
};

} // namespace

class TestShelfView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void moveHereIsOneUndoStepAndKeepsWhatStayed();
    void copyHereLeavesTheShelfAndAsksForAFolderBesideResults();
    void withoutABrowserTabAsksForAFolderAndDelivers_data();
    void withoutABrowserTabAsksForAFolderAndDelivers();
    void headerFooterAndMenuFollowTheShelf();
    void rowRemovalTakesTheSelection();
    void dropsOnlyAsCopyOrLinkWithFiles_data();
    void dropsOnlyAsCopyOrLinkWithFiles();
    void folderTextAbbreviatesOnlyALeadingHome_data();
    void folderTextAbbreviatesOnlyALeadingHome();
};

void TestShelfView::moveHereIsOneUndoStepAndKeepsWhatStayed()
{
    // Into "from/box/inner": the three files go; "box" cannot go into itself and the item
    // already there does not move, so both stay on the shelf.
    ShelfViewFixture f(QStringLiteral("from/box/inner"));
    f.shelf->add(f.paths({"from/a.txt", "from/b.txt", "from/box", "from/c.txt", "from/box/inner/x.txt"}));
    f.view->copyOrMoveHere(true);
    QTRY_COMPARE(f.engine.undoStack().size(), 1);
    QCOMPARE(f.engine.undoStack().first().label, QStringLiteral("Move from Shelf"));
    // Five items were acted on, but the two that cannot move leave no step, so one entry with
    // three steps undoes the whole move.
    QCOMPARE(f.engine.undoStack().first().steps.size(), 3);
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        QVERIFY(existsOnDisk(f.path(QStringLiteral("from/box/inner/") + QLatin1String(name))));
    QTRY_COMPARE(f.shelf->items(), f.paths({"from/box", "from/box/inner/x.txt"}));
    QCOMPARE(f.pane.settings->stringList(Shelf::key), f.shelf->items());
    // Within one volume the engine moves the files itself and no transfer job is queued.
    QVERIFY(f.jobs.isEmpty());

    // Undo moves them back without putting them on the shelf again.
    f.engine.undo();
    // Both conditions are awaited together, so the files are looked at only after the undo has
    // ended.
    QTRY_VERIFY(f.engine.undoStack().isEmpty() && !f.engine.isUndoing());
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        QVERIFY(existsOnDisk(f.path(QStringLiteral("from/") + QLatin1String(name))));
    QCOMPARE(f.shelf->items(), f.paths({"from/box", "from/box/inner/x.txt"}));
}

void TestShelfView::copyHereLeavesTheShelfAndAsksForAFolderBesideResults()
{
    ShelfViewFixture f;
    f.shelf->add(f.paths({"from/a.txt", "from/b.txt"}));
    // With one of two items selected, the job's sources must be that one alone.
    f.view->setSelectedItems({f.path("from/b.txt")});
    QCOMPARE(f.view->targetText(), QStringLiteral("\u2192 to"));
    f.view->copyOrMoveHere(false);
    QTRY_COMPARE(f.jobs.size(), 1);
    QCOMPARE(f.jobs.first()->kind(), TransferJob::Kind::copy);
    QCOMPARE(f.jobs.first()->sources(), f.paths({"from/b.txt"}));
    QCOMPARE(f.jobs.first()->destination(), f.path("to"));
    // Delivering clears the selection, which is why the confirmed copy further down takes both
    // items.
    QVERIFY(f.view->selectedItems().isEmpty());
    QVERIFY(f.choices.isEmpty());

    // A result list has no folder: the chooser asks, with "Copy Here"; Cancel does nothing.
    f.state->showResults(QStringLiteral("Found"), f.paths({"from/c.txt"}));
    QCOMPARE(f.view->targetText(), QString());
    f.view->copyOrMoveHere(false);
    // chosen is still unset here, so this first question is answered with Cancel.
    QCOMPARE(f.choices.size(), 1);
    QCOMPARE(f.choices.first().prompt, QStringLiteral("Copy Here"));
    f.chosen = f.path("to");
    f.view->copyOrMoveHere(false);
    // Two, not three: the first copy and the confirmed one. The cancelled question added nothing.
    QTRY_COMPARE(f.jobs.size(), 2);
    QCOMPARE(f.jobs.last()->sources(), f.paths({"from/a.txt", "from/b.txt"}));
    QCOMPARE(f.shelf->items(), f.paths({"from/a.txt", "from/b.txt"}));

    // The tab's end takes its folder out of the footer.
    f.view->show();
    f.state->goTo(f.path("from"));
    QTRY_COMPARE(f.view->targetText(), QStringLiteral("\u2192 from"));
    f.view->setSelectedItems({f.path("from/a.txt")}); // any change re-reads the footer
    QCOMPARE(f.view->targetLabel()->text(), QStringLiteral("\u2192 from"));
    f.state.reset();
    // The view must not hold on to a destroyed pane; its label empties here without any call on
    // the view.
    QTRY_COMPARE(f.view->targetLabel()->text(), QString());

    // Without a browser tab, and no chooser to ask, nothing is queued.
    ShelfView lonely(*f.shelf, {});
    // Neither a target pane nor a chooser hook is set on this view, so it has to test for them
    // before calling.
    lonely.copyOrMoveHere(false);
    QCOMPARE(f.jobs.size(), 2);
}

void TestShelfView::withoutABrowserTabAsksForAFolderAndDelivers_data()
{
    QTest::addColumn<bool>("move");
    QTest::addColumn<bool>("confirmed");

    // The two flags are crossed in full, because a cancelled question must leave shelf, jobs and
    // undo stack alone for a move as well as for a copy.
    QTest::newRow("copy") << false << true;
    QTest::newRow("move") << true << true;
    QTest::newRow("copy cancelled") << false << false;
    QTest::newRow("move cancelled") << true << false;
}

void TestShelfView::withoutABrowserTabAsksForAFolderAndDelivers()
{
    QFETCH(bool, move);
    QFETCH(bool, confirmed);

    ShelfViewFixture f;
    f.shelf->add(f.paths({"from/a.txt", "from/b.txt"}));
    QList<FolderChoice> asked;
    // The chooser captures this by reference, so assigning it later changes the next answer.
    QString destination = f.path("to");
    int panesMade = 0;
    ShelfHooks hooks;
    // Here the hook is set but answers null, the other way of having no tab beside a hook that is
    // not set.
    hooks.targetPane = [] { return nullptr; };
    hooks.chooseFolder = [&](const FolderChoice &choice) -> std::optional<QString> {
        asked.append(choice);
        return confirmed ? std::optional<QString>(destination) : std::nullopt;
    };
    // Makes a pane that no window shows. The view receives it as a unique_ptr and so owns it; the
    // counter tells whether it is made once or again for each delivery.
    hooks.windowlessPane = [&](const QString &folder) {
        ++panesMade;
        BrowserServices services = f.pane.services(false);
        services.fileOps = &f.engine;
        services.handOffs = f.offs;
        return std::make_unique<BrowserState>(folder, services);
    };
    // Declared after the locals its hooks refer to, so it is destroyed before them.
    ShelfView lonely(*f.shelf, hooks);
    QCOMPARE(lonely.targetText(), QString());
    lonely.copyOrMoveHere(move);

    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().prompt, move ? QStringLiteral("Move Here") : QStringLiteral("Copy Here"));
    QCOMPARE(f.beeps, 0);
    if (!confirmed) {
        // The pane is made only once a folder has been confirmed.
        QCOMPARE(panesMade, 0);
        QCOMPARE(f.shelf->items(), f.paths({"from/a.txt", "from/b.txt"}));
        QVERIFY(f.jobs.isEmpty() && f.engine.undoStack().isEmpty());
        return;
    }
    QCOMPARE(panesMade, 1);
    if (move) {
        // One volume: the engine's undoable move, and the moved items leave the shelf.
        QTRY_COMPARE(f.engine.undoStack().size(), 1);
        QCOMPARE(f.engine.undoStack().first().label, QStringLiteral("Move from Shelf"));
        QVERIFY(existsOnDisk(f.path("to/a.txt")) && existsOnDisk(f.path("to/b.txt")));
        QTRY_VERIFY(f.shelf->items().isEmpty());
    } else {
        QTRY_COMPARE(f.jobs.size(), 1);
        QCOMPARE(f.jobs.first()->kind(), TransferJob::Kind::copy);
        QCOMPARE(f.jobs.first()->sources(), f.paths({"from/a.txt", "from/b.txt"}));
        QCOMPARE(f.jobs.first()->destination(), f.path("to"));
        QCOMPARE(f.shelf->items(), f.paths({"from/a.txt", "from/b.txt"}));
    }

    // A later delivery elsewhere goes through the same pane.
    destination = f.path("other");
    QVERIFY(QDir().mkpath(destination));
    writeFile(f.path("from/d.txt"), "x");
    f.shelf->add(f.paths({"from/d.txt"}));
    // After a copy a.txt and b.txt are still on the shelf; selecting d.txt keeps them out of this
    // job.
    lonely.setSelectedItems({f.path("from/d.txt")});
    // 0 after a move, which queued no job, and 1 after a copy.
    const qsizetype queued = f.jobs.size();
    lonely.copyOrMoveHere(false);
    QCOMPARE(asked.size(), 2);
    QTRY_COMPARE(f.jobs.size(), queued + 1);
    QCOMPARE(f.jobs.last()->sources(), f.paths({"from/d.txt"}));
    // The pane was made for "to", so the new folder has to reach the job even though the pane is
    // reused.
    QCOMPARE(f.jobs.last()->destination(), destination);
    QCOMPARE(panesMade, 1);
}

void TestShelfView::headerFooterAndMenuFollowTheShelf()
{
    ShelfViewFixture f;
    f.view->show();
    // isVisible() is false for any child of a hidden widget, so without show() above these checks
    // would pass for the wrong reason.
    QVERIFY(!f.view->dragAllHandle()->isVisible());
    QVERIFY(!f.view->actionsButton()->isEnabled());
    QVERIFY(!f.view->list()->isVisible());
    QCOMPARE(f.view->summaryLabel()->text(), QString());

    f.shelf->add(f.paths({"from/a.txt", "from/box", "from/b.txt"}));
    QVERIFY(f.view->dragAllHandle()->isVisible());
    QCOMPARE(f.view->dragAllHandle()->paths(), f.shelf->items());
    QVERIFY(f.view->actionsButton()->isEnabled());
    QVERIFY(f.view->list()->isVisible());
    QCOMPARE(f.view->list()->count(), 3);
    // The folder adds nothing to the total.
    QTRY_COMPARE(f.view->summaryLabel()->text(), QStringLiteral("3 \u00B7 2 bytes"));
    QCOMPARE(f.view->actionsTitle(), QStringLiteral("All Items"));
    QCOMPARE(actionTitles(f.view->actionsMenu()).last(), QStringLiteral("Clear Shelf"));

    f.view->setSelectedItems(f.paths({"from/a.txt", "from/b.txt"}));
    QCOMPARE(f.view->actionsButton()->text(), QStringLiteral("2 Selected"));
    QCOMPARE(f.view->actingItems(), f.paths({"from/a.txt", "from/b.txt"}));
    const QStringList texts = actionTitles(f.view->actionsMenu());
    // "-" marks a separator. The extra parentheses keep the commas inside the braces from
    // splitting the macro's arguments.
    QCOMPARE(texts, (QStringList{"Copy Here", "Move Here", "-", "Compress to Zip", "-", "Remove Selected"}));

    // The last entry depends on the selection: here it is Remove Selected and leaves "box"; with
    // nothing selected, the second trigger below hits Clear Shelf and empties the rest.
    f.view->actionsMenu()->actions().last()->trigger();
    QCOMPARE(f.shelf->items(), f.paths({"from/box"}));
    QCOMPARE(f.view->actionsTitle(), QStringLiteral("All Items"));
    f.view->actionsMenu()->actions().last()->trigger();
    QVERIFY(f.shelf->items().isEmpty());
    QVERIFY(!f.view->list()->isVisible());
}

void TestShelfView::rowRemovalTakesTheSelection()
{
    ShelfViewFixture f;
    f.shelf->add(f.paths({"from/a.txt", "from/b.txt", "from/c.txt"}));
    f.view->setSelectedItems(f.paths({"from/a.txt", "from/c.txt"}));
    // b.txt is outside the selection and leaves alone. c.txt below is part of it, so its removal
    // takes a.txt along and the shelf is empty.
    f.view->removeFromShelf(f.path("from/b.txt"));
    QCOMPARE(f.shelf->items(), f.paths({"from/a.txt", "from/c.txt"}));
    f.view->removeFromShelf(f.path("from/c.txt"));
    QVERIFY(f.shelf->items().isEmpty());
}

void TestShelfView::dropsOnlyAsCopyOrLinkWithFiles_data()
{
    QTest::addColumn<QStringList>("uris");
    QTest::addColumn<int>("actions");
    QTest::addColumn<int>("taken"); // the action accepted; 0 refused
    QTest::addColumn<QStringList>("added");

    const int copyMove = Qt::CopyAction | Qt::MoveAction;
    QTest::newRow("files offered as copy or move: a copy")
        << QStringList{"from/a.txt", "from/box"} << copyMove << int(Qt::CopyAction) << QStringList{"from/a.txt", "from/box"};
    QTest::newRow("a web link beside a file: the file")
        << QStringList{"https://example.org/x", "from/b.txt"} << copyMove << int(Qt::CopyAction) << QStringList{"from/b.txt"};
    QTest::newRow("offered only as a link") << QStringList{"from/c.txt"} << int(Qt::LinkAction) << int(Qt::LinkAction)
                                            << QStringList{"from/c.txt"};
    // Accepting a move would let the drag's source delete its files, while the shelf keeps paths
    // and not contents.
    QTest::newRow("offered only as a move: refused") << QStringList{"from/a.txt"} << int(Qt::MoveAction) << 0 << QStringList{};
    QTest::newRow("web links only: refused") << QStringList{"https://example.org/x"} << copyMove << 0 << QStringList{};
    QTest::newRow("text only: refused") << QStringList{} << copyMove << 0 << QStringList{};
}

void TestShelfView::dropsOnlyAsCopyOrLinkWithFiles()
{
    QFETCH(QStringList, uris);
    QFETCH(int, actions);
    QFETCH(int, taken);
    QFETCH(QStringList, added);
    ShelfViewFixture f;
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &uri : uris)
        urls.append(uri.startsWith(QLatin1String("https:")) ? QUrl(uri) : QUrl::fromLocalFile(f.path(uri)));
    // With no URLs the data holds text alone, as the last row wants.
    if (!urls.isEmpty())
        data.setUrls(urls);
    data.setText(QStringLiteral("some text"));
    const auto possible = Qt::DropActions(actions);

    QDragEnterEvent enter(QPoint(10, 10), possible, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so the view's answer can be read from the event right
    // away.
    QCoreApplication::sendEvent(f.view.get(), &enter);
    QCOMPARE(enter.isAccepted(), taken != 0);
    QCOMPARE(f.view->isTargeted(), taken != 0);
    // Sent even when the enter was refused, so that the drop handler is seen to refuse by itself.
    QDropEvent drop(QPointF(10, 10), possible, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.view.get(), &drop);
    QCOMPARE(drop.isAccepted(), taken != 0);
    if (taken)
        QCOMPARE(int(drop.dropAction()), taken);
    QVERIFY(!f.view->isTargeted());
    QCOMPARE(f.shelf->items(), f.paths(added));
}

void TestShelfView::folderTextAbbreviatesOnlyALeadingHome_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");

    QTest::newRow("in a folder of home") << "/home/al/docs/a.txt" << "~/docs";
    QTest::newRow("directly in home") << "/home/al/a.txt" << "~";
    // "/home/al" is also the beginning of "/home/alice", so a match counts only when it ends at a
    // whole path component.
    QTest::newRow("a longer name beginning like home") << "/home/alice/a.txt" << "/home/alice";
    QTest::newRow("home's path further down") << "/data/home/al/a.txt" << "/data/home/al";
    QTest::newRow("a tilde in a name") << "/srv/~/a.txt" << "/srv/~";
    // The folder of a file at the top is "/", not an empty text.
    QTest::newRow("at the top") << "/a.txt" << "/";
}

void TestShelfView::folderTextAbbreviatesOnlyALeadingHome()
{
    QFETCH(QString, path);
    QFETCH(QString, text);
    // Home is passed in, so the result does not hang on the account that runs the tests.
    QCOMPARE(ShelfList::folderText(path, QStringLiteral("/home/al")), text);
}

QTEST_MAIN(TestShelfView)
#include "tst_shelfview.moc"
