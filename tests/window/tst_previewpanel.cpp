// The preview panel: who owns it, what it shows, its keys, and the generation rules (a
// close followed at once by a show keeps it open; a preview for an item that is no longer
// selected never appears). Reads go through a loader the test finishes by hand.
#include "WindowTestSupport.h"

#include "window/PreviewPanel.h"
#include "window/PreviewWindow.h"
#include "window/SecondPane.h"

#include <QKeyEvent>
#include <QPromise>
#include <QTest>

#include <memory>

namespace {

// Hands out futures that stay open until the test finishes them.
struct ManualLoader
{
    struct Pending
    {
        PreviewRequest request;
        std::shared_ptr<QPromise<PreviewData>> promise;
    };
    QList<Pending> pending;

    PreviewPanel::Loader function()
    {
        return [this](const PreviewRequest &request) {
            auto promise = std::make_shared<QPromise<PreviewData>>();
            promise->start();
            pending.append({request, promise});
            return promise->future();
        };
    }
    QStringList askedPaths() const
    {
        QStringList paths;
        for (const Pending &one : pending)
            paths.append(one.request.path);
        return paths;
    }
    // Finishes every open read of `path` as a text showing its own path.
    void finish(const QString &path)
    {
        for (const Pending &one : std::as_const(pending)) {
            if (one.request.path != path || one.promise->future().isFinished())
                continue;
            PreviewData data;
            data.kind = PreviewKind::text;
            data.path = path;
            data.text = path;
            one.promise->addResult(data);
            one.promise->finish();
        }
    }
    bool wasCancelled(const QString &path) const
    {
        for (const Pending &one : pending) {
            if (one.request.path == path && one.promise->isCanceled())
                return true;
        }
        return false;
    }
};

const QStringList entries{"a.txt", "b.txt", "c.txt", "sub/", "sub/x.txt", "sub/y.txt"};

QWidget *mainView(WindowFixture &fixture)
{
    return fixture.tab().paneColumn()->contentArea()->content()->view();
}

void press(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QCoreApplication::sendEvent(widget, &event);
}

} // namespace

class TestPreviewPanel : public QObject
{
    Q_OBJECT

    ManualLoader *m_loader = nullptr;
    PreviewPanel &panel() { return PreviewPanel::shared(); }

private Q_SLOTS:
    void init()
    {
        m_loader = new ManualLoader;
        panel().setLoader(m_loader->function());
    }
    void cleanup()
    {
        panel().closePreview();
        waitForPendingWork();
        panel().setLoader(&PreviewContent::start);
        delete m_loader;
    }

    // Space in the list opens the panel on the selection in display order; Left and Right
    // step inside the panel; Escape closes it and ends the pane's preview.
    void spaceShowsTheSelection()
    {
        WindowFixture fixture(entries);
        QVERIFY(fixture.open());
        BrowserState &state = fixture.state();
        state.setSelection({fixture.at("c.txt"), fixture.at("a.txt")});
        QWidget *view = mainView(fixture);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Space);

        QCOMPARE(panel().owner(), &state);
        QCOMPARE(panel().items(), QStringList({fixture.at("a.txt"), fixture.at("c.txt")}));
        PreviewWindow *window = panel().window();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->currentPath(), fixture.at("a.txt"));
        QCOMPARE(window->page(), PreviewWindow::Page::loading);
        m_loader->finish(fixture.at("a.txt"));
        QTRY_COMPARE(window->page(), PreviewWindow::Page::text);

        press(window, Qt::Key_Right);
        QCOMPARE(window->currentPath(), fixture.at("c.txt"));
        press(window, Qt::Key_Right); // wraps around
        QCOMPARE(window->currentPath(), fixture.at("a.txt"));
        QCOMPARE(state.selection().size(), 2); // stepping inside the panel leaves the selection

        press(window, Qt::Key_Space, Qt::ShiftModifier); // left to the panel
        QVERIFY(window->isVisible());
        press(window, Qt::Key_Escape);
        QVERIFY(!window->isVisible());
        QCOMPARE(panel().owner(), nullptr);
        QTRY_COMPARE(state.preview(), std::nullopt);
        // The cleared preview does not reopen the panel.
        waitForPendingWork();
        QVERIFY(!window->isVisible());
    }

    // Up and Down in the panel move the list's selection; the panel follows it, and the read
    // for the item left behind is cancelled and never shown, even when it finishes last.
    void panelFollowsTheSelection()
    {
        WindowFixture fixture({"a.txt", "b.txt", "c.txt"});
        QVERIFY(fixture.open());
        BrowserState &state = fixture.state();
        auto *view = qobject_cast<FileListView *>(mainView(fixture));
        QVERIFY(view);
        // On a real X server without a window manager nothing activates the window for us.
        fixture.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fixture.window));
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Down); // the first row: a.txt
        QTRY_COMPARE(state.selection(), QSet<QString>{fixture.at("a.txt")});
        QTest::keyClick(view, Qt::Key_Space);
        PreviewWindow *window = panel().window();
        QVERIFY(window && window->isVisible());

        press(window, Qt::Key_Down);
        QTRY_COMPARE(state.selection(), QSet<QString>{fixture.at("b.txt")});
        QCOMPARE(state.preview(), std::optional<QString>(fixture.at("b.txt")));
        QCOMPARE(window->currentPath(), fixture.at("b.txt"));
        QCOMPARE(m_loader->askedPaths(), QStringList({fixture.at("a.txt"), fixture.at("b.txt")}));
        QVERIFY(m_loader->wasCancelled(fixture.at("a.txt")));

        m_loader->finish(fixture.at("a.txt"));
        waitForPendingWork();
        QCOMPARE(window->shown(), std::nullopt);
        QCOMPARE(window->page(), PreviewWindow::Page::loading);
        m_loader->finish(fixture.at("b.txt"));
        QTRY_VERIFY(window->shown());
        QCOMPARE(window->shown()->path, fixture.at("b.txt"));

        // With one item, Left and Right go to the browser too (the list ignores them).
        press(window, Qt::Key_Up);
        QTRY_COMPARE(state.selection(), QSet<QString>{fixture.at("a.txt")});
        QCOMPARE(window->currentPath(), fixture.at("a.txt"));
    }

    void closeThenShowKeepsThePanelOpen()
    {
        WindowFixture fixture(entries);
        QVERIFY(fixture.open());
        BrowserState &state = fixture.state();
        QWidget *view = mainView(fixture);
        const QString a = fixture.at("a.txt");
        panel().show(state, view, a, {a}, false);
        const int shown = panel().generation();
        panel().show(state, view, a, {a}, false); // the same owner and item: a new generation
        QCOMPARE(panel().generation(), shown + 1);

        panel().closePreview();
        panel().show(state, view, a, {a}, false);
        QCOMPARE(panel().generation(), shown + 3);
        QTRY_COMPARE(panel().pendingLateHides(), 0);
        QVERIFY(panel().isVisible());
        QCOMPARE(panel().owner(), &state);

        panel().closePreview();
        QVERIFY(!panel().isVisible());
        QTRY_COMPARE(panel().pendingLateHides(), 0);
        QVERIFY(!panel().isVisible());
        QCOMPARE(state.preview(), std::nullopt);
    }

    // An item that is not selected (the crumb menu, the palette), or any item of a remote
    // pane, is shown alone.
    void itemsShown_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("index");
        QTest::newRow("the selection") << "b.txt" << QStringList{"a.txt", "b.txt"} << false
                                       << QStringList{"a.txt", "b.txt"} << 1;
        QTest::newRow("not selected") << "c.txt" << QStringList{"a.txt", "b.txt"} << false << QStringList{"c.txt"} << 0;
        QTest::newRow("remote") << "b.txt" << QStringList{"a.txt", "b.txt"} << true << QStringList{"b.txt"} << 0;
    }

    void itemsShown()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, selection);
        QFETCH(bool, remote);
        QFETCH(QStringList, items);
        QFETCH(int, index);
        WindowFixture fixture(entries);
        QVERIFY(fixture.open());
        const auto paths = [&fixture](const QStringList &names) {
            QStringList made;
            for (const QString &name : names)
                made.append(fixture.at(name));
            return made;
        };
        panel().show(fixture.state(), nullptr, fixture.at(path), paths(selection), remote);
        QCOMPARE(panel().items(), paths(items));
        QCOMPARE(panel().window()->index(), index);
    }

    // A preview opened in the second pane takes the panel over: the main pane's preview is
    // cleared and does not come back. Closing the second pane closes its preview.
    void ownershipMovesBetweenPanes()
    {
        WindowFixture fixture(entries);
        QVERIFY(fixture.open());
        BrowserState &main = fixture.state();
        BrowserState *other = fixture.addSecondPane(fixture.at("sub"));
        QVERIFY(other);
        QVERIFY(fixture.tab().secondPane()->column());
        main.setSelection({fixture.at("a.txt")});
        main.setPreview(fixture.at("a.txt"));
        QCOMPARE(panel().owner(), &main);

        other->setSelection({fixture.at("sub/x.txt")});
        other->setPreview(fixture.at("sub/x.txt"));
        QCOMPARE(panel().owner(), other);
        QTRY_COMPARE(main.preview(), std::nullopt);
        waitForPendingWork();
        QCOMPARE(panel().owner(), other);
        QVERIFY(panel().isVisible());
        QCOMPARE(panel().window()->currentPath(), fixture.at("sub/x.txt"));

        fixture.tab().panes().closeOther();
        QTRY_VERIFY(!panel().isVisible());
        QCOMPARE(panel().owner(), nullptr);
    }

    // The window's own close button ends the preview, so Space opens it again later.
    void closeButtonEndsThePreview()
    {
        WindowFixture fixture(entries);
        QVERIFY(fixture.open());
        BrowserState &state = fixture.state();
        state.setSelection({fixture.at("a.txt")});
        state.setPreview(fixture.at("a.txt"));
        PreviewWindow *window = panel().window();
        QVERIFY(window->isVisible());
        const int generation = panel().generation();
        window->close();
        QCOMPARE(panel().owner(), nullptr);
        QCOMPARE(panel().items(), QStringList());
        QCOMPARE(state.preview(), std::nullopt);
        QCOMPARE(panel().generation(), generation);

        QWidget *view = mainView(fixture);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Space);
        QVERIFY(window->isVisible());
        QCOMPARE(panel().owner(), &state);
    }
};

QTEST_MAIN(TestPreviewPanel)
#include "tst_previewpanel.moc"
