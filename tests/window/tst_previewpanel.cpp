// The preview panel: who owns it, what it shows, its keys, and the generation rules (a
// close followed at once by a show keeps it open; a preview for an item that is no longer
// selected never appears). Reads go through a loader the test finishes by hand.
#include "WindowTestSupport.h"

#include "platform/FileNames.h"
#include "window/MediaPreview.h"
#include "window/PreviewPanel.h"
#include "window/PreviewWindow.h"
#include "window/SecondPane.h"

#include "support/HostileMarkup.h"

#include <QKeyEvent>
#include <QMediaPlayer>
#include <QProcess>
#include <QPromise>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QTest>

#include <sys/stat.h>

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
        if (PreviewWindow *window = panel().window())
            window->setPatience(PreviewWindow::defaultPatienceMs);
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

    // Space on an .mp4 that is an HLS playlist whose segment is a FIFO held the window for
    // good: the player opened the segment on the main thread. Media is opened and checked by
    // the loader off the main thread; what would lead the player elsewhere shows its facts
    // with a sentence, and the window answers all along.
    void hostileMediaNeverHoldsTheWindow_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("content"); // "fifo" for a FIFO itself
        QTest::addColumn<bool>("sentence");      // the facts say why
        QTest::newRow("HLS playlist named .mp4, its segment a FIFO")
            << QByteArray("clip.mp4") << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:5\n#EXTINF:5,\nseg.ts\n#EXT-X-ENDLIST\n")
            << true;
        QTest::newRow("the same, a name that is not UTF-8")
            << QByteArray("clip\xff.mp4") << QByteArray("#EXTM3U\n#EXTINF:5,\nseg.ts\n") << true;
        QTest::newRow("the same, an astral name")
            << QByteArray("\xf0\x9f\x8e\xac \xf0\x9f\x92\x80.mp4") << QByteArray("#EXTM3U\n#EXTINF:5,\nseg.ts\n") << true;
        QTest::newRow("a FIFO named .mp4") << QByteArray("pipe.mp4") << QByteArray("fifo") << false;
        QTest::newRow("a sound file that is a stream description")
            << QByteArray("stream.mp3") << QByteArray("v=0\nc=IN IP4 127.0.0.1\nm=audio 9 RTP/AVP 0\n") << true;
    }

    void hostileMediaNeverHoldsTheWindow()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, sentence);
        panel().setLoader(&PreviewContent::start);
        WindowFixture fixture(entries);
        QVERIFY(fixture.open());
        const QByteArray folder = QFile::encodeName(fixture.root.path());
        QCOMPARE(::mkfifo(QByteArray(folder + "/seg.ts").constData(), 0600), 0);
        const QString path = FileNames::fromKernel(QByteArray(folder + '/' + name));
        if (content == "fifo")
            QCOMPARE(::mkfifo(FileNames::toKernel(path).constData(), 0600), 0);
        else
            QVERIFY(writeExact(path, content));

        panel().show(fixture.state(), nullptr, path, {path}, false);
        PreviewWindow *window = panel().window();
        QTRY_COMPARE_WITH_TIMEOUT(window->page(), PreviewWindow::Page::facts, 30'000);
        if (sentence)
            QVERIFY2(window->factsDetail().contains(QLatin1String("can't be played here")), qPrintable(window->factsDetail()));
        QVERIFY(!window->media() || window->media()->path().isEmpty());
    }

    // A Markdown file's HTML reads as written, and its pictures are never read: one from a
    // device would be read forever, a large one would fill the page.
    void markdownLoadsNothing_data()
    {
        static QTemporaryDir pictures;
        const QString picture = hostilePicture(pictures.path());
        addHostileMarkupRows(picture);
        QTest::newRow("Markdown picture read from a device") << QStringLiteral("![zero](/dev/zero)");
        QTest::newRow("large Markdown picture") << QStringLiteral("![large](%1)").arg(picture);
    }

    void markdownLoadsNothing()
    {
        QFETCH(QString, markup);
        panel().setLoader(&PreviewContent::start);
        WindowFixture fixture(entries);
        QVERIFY(fixture.open());
        const QString path = fixture.root.filePath(QStringLiteral("readme.md"));
        QVERIFY(writeExact(path, QStringLiteral("# Notes\n\n%1\n").arg(markup).toUtf8()));

        panel().show(fixture.state(), nullptr, path, {path}, false);
        PreviewWindow *window = panel().window();
        QTRY_COMPARE_WITH_TIMEOUT(window->page(), PreviewWindow::Page::markdown, 30'000);
        auto *browser = window->findChild<QTextBrowser *>();
        QVERIFY(browser && browser->isVisible());
        browser->viewport()->grab(); // lays the page out, as painting it does
        const QString text = browser->document()->toPlainText();
        // Entities are Markdown's own and read as the characters they name.
        if (markup.startsWith(QLatin1Char('<')))
            QVERIFY2(text.contains(markup), qPrintable(text));
        QVERIFY2(browser->document()->size().height() < 200, qPrintable(QString::number(browser->document()->size().height())));
    }

    // A real video plays from the descriptor the loader opened and checked, never from its
    // path (a name that is not UTF-8 here).
    void realVideoPlaysFromTheCheckedFile()
    {
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty())
            QSKIP("ffmpeg is not installed");
        panel().setLoader(&PreviewContent::start);
        WindowFixture fixture(entries);
        QVERIFY(fixture.open());
        const QString made = fixture.root.filePath(QStringLiteral("made.mp4"));
        QProcess encode;
        encode.start(ffmpeg, {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                              QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=duration=1:size=64x48:rate=10"),
                              made});
        QVERIFY(encode.waitForFinished(120'000));
        QVERIFY2(encode.exitCode() == 0, encode.readAllStandardError().constData());
        const QByteArray exact = QFile::encodeName(fixture.root.path()) + "/clip\xff.mp4";
        QCOMPARE(::rename(QFile::encodeName(made).constData(), exact.constData()), 0);
        const QString path = FileNames::fromKernel(exact);

        panel().show(fixture.state(), nullptr, path, {path}, false);
        PreviewWindow *window = panel().window();
        QTRY_COMPARE_WITH_TIMEOUT(window->page(), PreviewWindow::Page::media, 30'000);
        QMediaPlayer *player = window->media()->player();
        QVERIFY(player->source().isEmpty());
        QVERIFY(player->sourceDevice());
        QTRY_COMPARE_WITH_TIMEOUT(player->mediaStatus(), QMediaPlayer::LoadedMedia, 30'000);
        QVERIFY(player->duration() > 0);
    }

    // A read that does not end (a disk that stopped answering) says so after a while; the
    // answer still shows when it comes.
    void aSlowReadSaysSoThenShows()
    {
        WindowFixture fixture(entries);
        QVERIFY(fixture.open());
        BrowserState &state = fixture.state();
        state.setSelection({fixture.at("a.txt")});
        state.setPreview(fixture.at("a.txt"));
        PreviewWindow *window = panel().window();
        QVERIFY(window);
        window->setPatience(50); // the behaviour is a time; 50 ms keeps the test short
        state.setSelection({fixture.at("b.txt")});
        state.setPreview(fixture.at("b.txt"));
        QCOMPARE(window->currentPath(), fixture.at("b.txt"));
        QTRY_COMPARE(window->page(), PreviewWindow::Page::facts);
        QCOMPARE(window->factsDetail(), QStringLiteral("“b.txt” is taking too long to read."));
        m_loader->finish(fixture.at("b.txt"));
        QTRY_COMPARE(window->page(), PreviewWindow::Page::text);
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
