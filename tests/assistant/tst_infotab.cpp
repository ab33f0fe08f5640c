// The side panel's Info tab: what one item, several items and a result list show, and that
// a size or a summary found for one item never shows on another.
#include "ai/AISettings.h"
#include "assistant/BoundedMarkdown.h"
#include "assistant/InfoPanel.h"
#include "assistant/InfoRows.h"
#include "assistant/InfoViews.h"
#include "assistant/ItemDetails.h"
#include "browser/BrowserTestSupport.h"
#include "core/Formatters.h"
#include "fileops/FileOps.h"
#include "platform/ExtendedAttributes.h"
#include "platform/Tags.h"
#include "platform/Paths.h"

#include "ChatServer.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QToolButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QUuid>
#include <QSignalSpy>

#include <atomic>

namespace {

// What the panel shows of a stats result, for comparing with what the walk would give.
QString sizeOfWalk(const QString &folder)
{
    // Nothing cancels this walk, so it ends at the last file or at the limits ItemDetails itself
    // names. Those limits matter: with others, a big folder could be cut off at another count and
    // the compared texts would differ.
    CancellationFlag flag;
    return ItemInfoText::folderSize(folderStats(folder, flag, ItemDetails::maxWalkEntries, ItemDetails::walkSeconds));
}

// The order of the members matters. C++ destroys them in reverse, so the state goes first, while
// the pane's services and the temporary folders it was built on still exist.
struct InfoFixture
{
    PaneFixture pane;
    QTemporaryDir aiFolder;
    // The settings live in a temporary folder of their own, so they put no extra file into the
    // folder the pane lists and the tests count.
    AISettings ai{aiFolder.path(), {}};
    std::unique_ptr<BrowserState> state;

    // The state opens the folder as soon as the fixture exists, before a test has written its
    // files. A test that needs them in the listing calls reload() and then loaded().
    InfoFixture() { state = std::make_unique<BrowserState>(pane.dir.path(), pane.services(false)); }
    QString path(const QString &name) const { return pane.dir.filePath(name); }
    bool loaded() const
    {
        // qWaitFor runs the event loop until both load flags are clear and returns false on a
        // timeout, so callers have to wrap loaded() in QVERIFY.
        return QTest::qWaitFor([this] { return !state->loading() && !state->isLoadInFlight(); });
    }
};

} // namespace

// Qt Test runs the private slots one by one, and a slot with a _data partner once per row of its
// table. Each test builds its own fixture and so its own temporary folder, which is why no test
// depends on what another left behind.
class TestInfoTab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void itemFacts_data();
    void itemFacts();
    void unreadableFolderSaysWhy();
    void tagDotsToggleThroughTheEngine();
    void rapidSelectionNeverShowsAStaleSize();
    void passingOverFoldersStartsNoWalk();
    void summaryStaysWithItsItem();
    void folderSizeCountsInWords_data();
    void folderSizeCountsInWords();
    void summaryButtonSaysWhatItDoesAgain_data();
    void summaryButtonSaysWhatItDoesAgain();
    void whereAbbreviatesOnlyTheLeadingHome_data();
    void whereAbbreviatesOnlyTheLeadingHome();
    void summaryKeepsLinesAndEscapesMarkup_data();
    void summaryKeepsLinesAndEscapesMarkup();
    void panelChoosesWhatToDescribe();
    void folderFiguresFollowATrash();
    void listingNotShownIsNotDescribed_data();
    void listingNotShownIsNotDescribed();
    void severalItemsCountFilesAndKinds();
    void kindCountsKeepTheMostFrequent();
    void storageRowsAndTheirFilter();
    void headerCountsAndBytesCoverTheSameResults();
};

void TestInfoTab::itemFacts_data()
{
    // The value picks the branch that builds the item; whatever is not "file", "folder" or "link"
    // is built as the download.
    QTest::addColumn<QString>("make");     // file, folder, link, download
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("size");     // "walk": what a walk of the folder gives
    QTest::addColumn<QString>("from");     // empty: no "From" row

    // 11 is the length of "hello world". Going through byteFormatter() keeps the row right
    // whatever wording the formatter uses for bytes.
    QTest::newRow("text file") << "file" << "Plain text document" << byteFormatter().string(11) << "";
    QTest::newRow("folder") << "folder" << "Folder" << "walk" << "";
    QTest::newRow("link to a folder") << "link" << "" << "" << "";
    // An empty kind means the kind is not checked in this row. The address serves twice: it is
    // written into the file's attribute and then expected back in the "From" row.
    QTest::newRow("downloaded file") << "download" << "" << byteFormatter().string(3)
                                     << "https://example.org/report.pdf";
}

void TestInfoTab::itemFacts()
{
    QFETCH(QString, make);
    QFETCH(QString, kind);
    QFETCH(QString, size);
    QFETCH(QString, from);
    InfoFixture f;
    QString path;
    if (make == QLatin1String("file")) {
        path = f.path(QStringLiteral("notes.txt"));
        writeFile(path, "hello world");
    } else if (make == QLatin1String("folder")) {
        path = f.path(QStringLiteral("Project"));
        // Two files, one of them in a subfolder: a walk that stopped at the first level would
        // count one file and miss the " · 2 files" checked below.
        writeFile(path + QStringLiteral("/a.txt"), QByteArray(5000, 'a'));
        writeFile(path + QStringLiteral("/sub/b.txt"), "b");
    } else if (make == QLatin1String("link")) {
        // The target holds 9000 bytes, so a panel that followed the link would show a size quite
        // unlike that of the link itself.
        writeFile(f.path(QStringLiteral("Target/inside.txt")), QByteArray(9000, 'x'));
        path = f.path(QStringLiteral("Shortcut"));
        QVERIFY(QFile::link(f.path(QStringLiteral("Target")), path));
    } else {
        path = f.path(QStringLiteral("report.pdf"));
        writeFile(path, "pdf");
        // Not every file system stores user attributes. A failed write leaves nothing to read
        // back, so the row is skipped rather than failed.
        if (ExtendedAttributes::write(path, "user.xdg.origin.url", from.toUtf8()) != 0)
            QSKIP("the temporary folder's file system keeps no user attributes");
    }
    QVERIFY(f.loaded());
    // The panel starts from what the listing knows of the item, which may be nothing yet, since
    // the file was written after the state was opened and no reload is asked for.
    ItemInfo info(f.state.get(), &f.ai, path, f.state->knownItem(path));
    // The details may arrive later than the constructor returns. The facts below are compared
    // without waiting, so they need the item to be there first.
    QTRY_VERIFY(info.details().item() && info.details().item()->path() == path);
    QCOMPARE(info.nameText(), itemName(path));
    QCOMPARE(info.fact(QStringLiteral("Where")), f.pane.dir.path());
    if (!kind.isEmpty())
        QCOMPARE(info.fact(QStringLiteral("Kind")), kind);
    if (make == QLatin1String("folder")) {
        // The walk waits a moment, then counts every file below.
        QCOMPARE(info.fact(QStringLiteral("Size")), QStringLiteral("--"));
        QTRY_COMPARE(info.fact(QStringLiteral("Size")), sizeOfWalk(path));
        // The comparison above uses the same folderStats() on both sides, so an error in counting
        // would pass it. The literal count catches that.
        QVERIFY(info.fact(QStringLiteral("Size")).endsWith(QStringLiteral(" · 2 files")));
    } else if (make == QLatin1String("link")) {
        // The link itself: never followed, never walked.
        const FileItem &item = *info.details().item();
        // The snapshot has to describe the link and not what it points to; isFolder() is false
        // although the target is a folder.
        QVERIFY(item.isSymlink);
        QVERIFY(!info.details().isFolder());
        QCOMPARE(info.fact(QStringLiteral("Size")),
                 item.size ? byteFormatter().string(*item.size) : QStringLiteral("--"));
        // what is checked is that no walk starts; one would have by now.
        QTest::qWait(ItemDetails::walkDelayMs * 2); // UNAVOIDABLE: nothing to wait for when nothing may start
        // The wait above is twice the delay before a walk. A walk still running would show in
        // computing(), one already finished in stats(), so both are checked.
        QVERIFY(!info.details().computing());
        QVERIFY(!info.details().stats());
    } else {
        QCOMPARE(info.fact(QStringLiteral("Size")), size);
    }
    // The origin may be filled in after the other facts, hence the wait. For rows without one the
    // expected text is empty and the first try can already pass.
    QTRY_COMPARE(info.fact(QStringLiteral("From")), from);
    // A text file's head is previewed; a folder and a link show their icon.
    if (make == QLatin1String("file"))
        QTRY_COMPARE(info.previewShows(), QStringLiteral("text"));
    else if (make != QLatin1String("download"))
        QCOMPARE(info.previewShows(), QStringLiteral("icon"));
}

void TestInfoTab::unreadableFolderSaysWhy()
{
    if (!modesBind())
        QSKIP("running as root, which reads every folder whatever its mode");
    InfoFixture f;
    const QString locked = f.path(QStringLiteral("Locked"));
    writeFile(locked + QStringLiteral("/secret.txt"), "x");
    // The mode is taken away only after the file is written, because nothing can be created in a
    // folder with mode 0.
    QVERIFY(setMode(locked, 0));
    ItemDetails details;
    // Only the path is given here, without a listing's snapshot, so ItemDetails has to find out
    // for itself that this is a folder.
    details.show(locked);
    QTRY_VERIFY(details.stats().has_value());
    // The mode is given back before the first comparison. A failing QCOMPARE leaves the function
    // at once, and the temporary folder could then not be removed with a locked folder inside.
    QVERIFY(setMode(locked, 0755));
    // A walk that fails still produces stats, with the errno value in the error field. Code that
    // reads stats() must look at the error before it uses the counts.
    QCOMPARE(details.stats()->error, EACCES);
    QCOMPARE(details.sizeText(), QStringLiteral("-- (Velto has no permission to read this folder)"));
    QVERIFY(!details.sizeText().contains(QStringLiteral("0 files")));

    // An empty folder is still an empty folder.
    QVERIFY(QDir().mkpath(f.path(QStringLiteral("Empty"))));
    // The same object is used again on purpose: show() has to drop the stats of Locked, or the
    // wait below would pass at once and the old error text would be compared.
    details.show(f.path(QStringLiteral("Empty")));
    QTRY_VERIFY(details.stats().has_value());
    QCOMPARE(details.sizeText(), byteFormatter().string(0) + QStringLiteral(" · 0 files"));
}

void TestInfoTab::tagDotsToggleThroughTheEngine()
{
    // InfoFixture is not used here because its state is built without a FileOps. The services need
    // the pointer before the state is made from them.
    PaneFixture pane;
    QTemporaryDir aiFolder;
    AISettings ai{aiFolder.path(), {}};
    // Declared before the state and the panel, so it is destroyed after them and the pointer in
    // the services stays valid as long as they live.
    FileOps ops;
    BrowserServices services = pane.services(false);
    services.fileOps = &ops;
    const QString file = pane.dir.filePath(QStringLiteral("a.txt"));
    writeFile(file, "a");
    // The list holds "Red" twice and "red" once, to show that removal takes each exact match and
    // respects case. Tags::write() reports success with an empty result.
    if (!Tags::write(file, {QStringLiteral("Red"), QStringLiteral("work"), QStringLiteral("red"), QStringLiteral("Red")}).isEmpty())
        QSKIP("the temporary folder's file system keeps no user attributes");
    BrowserState state(pane.dir.path(), services);
    QTRY_VERIFY(state.knownItem(file).has_value());
    // The selection is set before the panel is built, so the panel's very first content is already
    // the view of this file.
    state.setSelection({file});
    InfoPanel panel(&state, &ai);
    auto *info = qobject_cast<ItemInfo *>(panel.content());
    QVERIFY(info);
    // QAbstractButton::click() does nothing on a disabled button, so a click before the dot is
    // enabled would be lost without a trace.
    QTRY_VERIFY(info->tagButton(TagColor::red)->isEnabled());

    // One click on a colour the item has takes every entry of it; "red" is another tag.
    info->tagButton(TagColor::red)->click();
    // From Red, work, red, Red both "Red" entries go, and the other two keep their order. The tags
    // are read from the file itself, not from the panel.
    QTRY_COMPARE(Tags::read(file), (QStringList{QStringLiteral("work"), QStringLiteral("red")}));
    // The undo title shows that the change went through FileOps and can be undone, which a direct
    // write to the attribute would not give.
    QTRY_COMPARE(ops.undoTitle(), QStringLiteral("Undo Remove Tag"));
    // The pane reloads after the change; the panel follows with the same item's view.
    QTRY_VERIFY(state.knownItem(file) && !state.knownItem(file)->tags.contains(QStringLiteral("Red")));
    // The view must be the same object after the reload. The rest of the test goes on using the
    // info pointer, which a replaced view would leave dangling.
    QCOMPARE(panel.content(), info);
    QTRY_VERIFY(!info->tagButton(TagColor::red)->property("has").toBool());
    // A colour it lacks is added at the end.
    info->tagButton(TagColor::blue)->click();
    QTRY_COMPARE(Tags::read(file), (QStringList{QStringLiteral("work"), QStringLiteral("red"), QStringLiteral("Blue")}));
    QTRY_COMPARE(ops.undoTitle(), QStringLiteral("Undo Add Tag"));
}

void TestInfoTab::rapidSelectionNeverShowsAStaleSize()
{
    InfoFixture f;
    // Three files against one: the count in a size text tells which folder it was measured from.
    const QString slow = f.path(QStringLiteral("Slow"));
    const QString quick = f.path(QStringLiteral("Quick"));
    writeFile(slow + QStringLiteral("/one.txt"), "1");
    writeFile(slow + QStringLiteral("/two.txt"), "2");
    writeFile(slow + QStringLiteral("/three.txt"), "3");
    writeFile(quick + QStringLiteral("/only.txt"), "1");

    // The walk of Slow is held until the panel has moved on to Quick, then let go.
    QSemaphore release;
    // The walker sets this while the test goes on running in its own thread, so the flag has to be
    // atomic.
    std::atomic<bool> slowStarted{false};
    ItemDetails details;
    // The replacement walker differs from a plain walk only for Slow, which it holds at the
    // semaphore. Quick passes straight through to folderStats().
    details.setWalker([&](const QString &path, const CancellationFlag &flag) {
        if (path == slow) {
            slowStarted = true;
            // This blocks the walking thread, not the test. It returns once one permit is
            // released, either by the test or by the scope guard.
            release.acquire();
        }
        return folderStats(path, flag, ItemDetails::maxWalkEntries, ItemDetails::walkSeconds);
    });
    QStringList shown;
    // Each change is recorded as "path|size text", so that a wrong size shown for just a moment is
    // caught as well as one that stays.
    connect(&details, &ItemDetails::changed, &details, [&] { shown.append(details.path() + QLatin1Char('|') + details.sizeText()); });

    // Never leave the held walk behind, whatever fails below.
    auto letGo = qScopeGuard([&] { release.release(); });
    details.show(slow);
    // Moving on before the walk of Slow has begun would only test the delay before a walk. The
    // case wanted here is a result that is already on its way.
    QTRY_VERIFY(slowStarted.load());
    QVERIFY(details.computing());
    details.show(quick);
    release.release();
    // The permit was released on the line above; without the dismissal the guard would release a
    // second one at the end.
    letGo.dismiss();
    QTRY_VERIFY(details.stats().has_value());
    QCOMPARE(details.path(), quick);
    QCOMPARE(details.stats()->files, 1);
    // Gives the late result of Slow time to arrive. If it were taken, the count checked next would
    // be 3 instead of 1.
    waitForPendingWork();
    QCOMPARE(details.stats()->files, 1);
    // Slow's result came after the change and was dropped: Slow never showed a size, and
    // Quick showed only its own.
    const QString quickSize = sizeOfWalk(quick);
    // An entry passes if it is a placeholder, for either folder, or if it is exactly Quick's path
    // with Quick's size. Slow's path followed by a text ending in "3 files" would fail, and so
    // would that text under Quick's path.
    for (const QString &entry : std::as_const(shown)) {
        const QString text = entry.section(QLatin1Char('|'), 1);
        const bool placeholder = text == QLatin1String("--") || text == QStringLiteral("Calculating…");
        QVERIFY2(placeholder || entry == quick + QLatin1Char('|') + quickSize, qPrintable(entry));
    }
}

void TestInfoTab::passingOverFoldersStartsNoWalk()
{
    InfoFixture f;
    QStringList walked;
    ItemDetails details;
    details.setWalker([&](const QString &path, const CancellationFlag &flag) {
        // The walker may run in another thread. Invoking through details moves the append to the
        // thread details lives in, so the list is changed and read in one thread. The path is
        // captured by value because the call can run after the walker has returned.
        QMetaObject::invokeMethod(&details, [&walked, path] { walked.append(path); });
        return folderStats(path, flag, 10, 30);
    });
    // The loop never returns to the event loop, so a delay started for A or B cannot run out
    // before the next show() takes its place.
    for (const char *name : {"A", "B", "C"}) {
        QVERIFY(QDir().mkpath(f.path(QString::fromLatin1(name))));
        // The listing's snapshot says it is a folder: the wait starts at once.
        FileItem folder;
        folder.setPath(f.path(QString::fromLatin1(name)));
        folder.isDirectory = true;
        details.show(folder.path(), folder);
    }
    QTRY_VERIFY(details.stats().has_value());
    // The whole list is compared, so a walk of A or B would fail the test even if C was walked
    // too.
    QTRY_COMPARE(walked, QStringList{f.path(QStringLiteral("C"))});
}

void TestInfoTab::summaryStaysWithItsItem()
{
    ChatServer server;
    QVERIFY(server.isListening());
    InfoFixture f;
    writeFile(f.path(QStringLiteral("first.txt")), "the first file");
    writeFile(f.path(QStringLiteral("second.txt")), "the second file");
    AISummary::Setup setup;
    setup.client.baseURL = server.baseURL();
    setup.client.model = QStringLiteral("text-model");
    // The first answer is delayed, so it is still outstanding when the details move on to the
    // second file.
    server.enqueue(ChatServer::Reply::text(QStringLiteral("About the first.")).after(300));
    server.enqueue(ChatServer::Reply::text(QStringLiteral("About the second.")));

    ItemDetails details;
    details.show(f.path(QStringLiteral("first.txt")));
    details.summarize(setup);
    QVERIFY(details.summarizing());
    // Waits until the first request has reached the server and taken the delayed reply. Otherwise
    // the second request could be given the text meant for the first.
    QTRY_COMPARE(server.requestCount(), 1);
    details.show(f.path(QStringLiteral("second.txt")));
    // show() alone has to end the summarizing state. It is checked without a wait, so this must
    // have happened by the time the call returns.
    QVERIFY(!details.summarizing());
    QVERIFY(!details.summary());
    details.summarize(setup);
    QTRY_VERIFY(details.summary().has_value());
    QCOMPARE(*details.summary(), QStringLiteral("About the second."));
    // The right reply alone would not prove much, since replies are queued beforehand. The text
    // sent must come from the second file.
    QVERIFY(server.lastRequest().messages().at(1).toObject().value(QStringLiteral("content")).toString().contains(
        QStringLiteral("the second file")));
    // Leaves room for work still under way from the first request; the summary must be unchanged
    // afterwards.
    waitForPendingWork();
    QCOMPARE(*details.summary(), QStringLiteral("About the second."));
}

void TestInfoTab::folderSizeCountsInWords_data()
{
    QTest::addColumn<qint64>("files");
    QTest::addColumn<bool>("truncated");
    QTest::addColumn<QString>("text");
    // The rows set only the file count and the truncated flag, so the byte part reads "0 bytes"
    // throughout and any difference comes from the wording of the count.
    QTest::newRow("empty") << qint64(0) << false << "0 bytes · 0 files";
    QTest::newRow("one file") << qint64(1) << false << "0 bytes · 1 file";
    // The plus sign marks a count that is only a lower bound, because the walk stopped before the
    // end. It follows the word, after the grouped number.
    QTest::newRow("many, stopped early") << qint64(50000) << true << "0 bytes · 50,000 files+";
}

void TestInfoTab::folderSizeCountsInWords()
{
    QFETCH(qint64, files);
    QFETCH(bool, truncated);
    QFETCH(QString, text);
    FolderStats stats;
    stats.files = files;
    stats.truncated = truncated;
    QCOMPARE(ItemInfoText::folderSize(stats), text);
}

void TestInfoTab::summaryButtonSaysWhatItDoesAgain_data()
{
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("button");
    QTest::newRow("a summary came") << false << "Redo";
    // An error offers to try again, never to redo what did not happen.
    QTest::newRow("the request failed") << true << "Try Again";
}

void TestInfoTab::summaryButtonSaysWhatItDoesAgain()
{
    QFETCH(bool, fails);
    QFETCH(QString, button);
    ChatServer server;
    QVERIFY(server.isListening());
    InfoFixture f;
    // The view reads its settings from f.ai, while the request below is started with a setup made
    // by hand. Both name the same server and model.
    f.ai.setBaseURL(server.baseURL());
    f.ai.setModel(QStringLiteral("text-model"));
    const QString path = f.path(QStringLiteral("report.txt"));
    writeFile(path, "quarterly figures");
    QVERIFY(f.loaded());
    server.enqueue(fails ? ChatServer::Reply::error(400, QStringLiteral("The model is not loaded."))
                         : ChatServer::Reply::text(QStringLiteral("A report.")));
    ItemInfo info(f.state.get(), &f.ai, path, f.state->knownItem(path));
    QCOMPARE(info.summarizeButton()->text(), QStringLiteral("Summarize"));
    AISummary::Setup setup;
    setup.client.baseURL = server.baseURL();
    setup.client.model = QStringLiteral("text-model");
    info.details().summarize(setup);
    // summary() gets a value in both rows, also when the request fails. Only summaryFailed() tells
    // an answer from an error, so a caller must not take a present summary for a success.
    QTRY_VERIFY(info.details().summary().has_value());
    QCOMPARE(info.details().summaryFailed(), fails);
    QTRY_COMPARE(info.summarizeButton()->text(), button);
}

void TestInfoTab::whereAbbreviatesOnlyTheLeadingHome_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("where");
    // The expected text is the folder that holds the item, not the item: /home/al/notes.txt lies
    // in /home/al, which becomes "~".
    QTest::newRow("in home") << "/home/al/notes.txt" << "~";
    QTest::newRow("below home") << "/home/al/Documents/a.txt" << "~/Documents";
    // "/home/alice" begins with the characters of "/home/al" but is another folder. A plain prefix
    // test would turn it into "~ice".
    QTest::newRow("longer name") << "/home/alice/a.txt" << "/home/alice";
    QTest::newRow("home inside") << "/backup/home/al/a.txt" << "/backup/home/al";
    QTest::newRow("home again below") << "/home/al/copy/home/al/a.txt" << "~/copy/home/al";
}

void TestInfoTab::whereAbbreviatesOnlyTheLeadingHome()
{
    QFETCH(QString, path);
    QFETCH(QString, where);
    // The home folder is passed in, so the result does not depend on the account that runs the
    // tests.
    QCOMPARE(ItemInfoText::where(path, QStringLiteral("/home/al")), where);
}

// The summary as the Info tab reads it: one paragraph of inline Markdown per line, styles
// written {b:…}, {i:…}, {code:…}, {link <target>:…}; lines joined with "\n".
static QString summaryReading(const QString &text)
{
    QStringList lines;
    for (const auto &run : MarkdownText::readBounded(text, MarkdownText::Reading::inlineLines).runs) {
        for (const MarkdownText::Block &block : run) {
            // Returns a text that no row expects, so a line read as a heading or a list fails the
            // comparison visibly.
            if (block.kind != MarkdownText::Block::Kind::paragraph)
                return QStringLiteral("not a paragraph");
            QString line;
            for (const MarkdownText::InlineRun &inline_ : MarkdownText::parseInline(block.text)) {
                QString styled = inline_.text;
                // The styles are flags and can be combined. They are wrapped from the inside out
                // as code, bold, italic, link: a run x that is both bold and italic reads
                // {i:{b:x}}.
                if (inline_.style & MarkdownText::InlineRun::code)
                    styled = QStringLiteral("{code:") + styled + u'}';
                if (inline_.style & MarkdownText::InlineRun::strong)
                    styled = QStringLiteral("{b:") + styled + u'}';
                if (inline_.style & MarkdownText::InlineRun::emphasis)
                    styled = QStringLiteral("{i:") + styled + u'}';
                if (!inline_.link.isEmpty())
                    styled = QStringLiteral("{link ") + inline_.link + u':' + styled + u'}';
                line += styled;
            }
            lines.append(line);
        }
    }
    return lines.join(u'\n');
}

void TestInfoTab::summaryKeepsLinesAndEscapesMarkup_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // The dashes would start a list in full Markdown. Here the lines must come back one for one,
    // with their dashes.
    QTest::newRow("lines kept") << "An invoice.\n- total 42\n- due today" << "An invoice.\n- total 42\n- due today";
    QTest::newRow("heading as written") << "# Report\n> quoted" << "# Report\n> quoted";
    QTest::newRow("inline styles") << "A **big** *file* with `code`" << "A {b:big} {i:file} with {code:code}";
    QTest::newRow("markup stays text") << "<img src=x onerror=y> & <b>" << "<img src=x onerror=y> & <b>";
    QTest::newRow("web link") << "[site](https://example.org)" << "{link https://example.org:site}";
    // Only the label is left and the target is gone: a summary is text from a model and must not
    // offer a link to a local file. The web link in the row above is kept.
    QTest::newRow("file link stays text") << "[passwd](file:///etc/passwd)" << "passwd";
}

void TestInfoTab::summaryKeepsLinesAndEscapesMarkup()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(summaryReading(text), shown);
}

void TestInfoTab::panelChoosesWhatToDescribe()
{
    InfoFixture f;
    writeFile(f.path(QStringLiteral("a.txt")), "a");
    writeFile(f.path(QStringLiteral("b.txt")), "b");
    // Both files were written after the state had opened the folder, so the listing has to be read
    // again before they are selected.
    f.state->reload();
    QVERIFY(f.loaded());
    InfoPanel panel(f.state.get(), &f.ai);
    // Nothing selected: the folder shown.
    auto *folder = qobject_cast<ItemInfo *>(panel.content());
    QVERIFY(folder);
    QCOMPARE(folder->path(), f.pane.dir.path());
    f.state->setSelection({f.path(QStringLiteral("a.txt"))});
    auto *one = qobject_cast<ItemInfo *>(panel.content());
    // A change of item gives a new view instead of pointing the old one at another path. The
    // folder pointer is only compared here and must not be used after this.
    QVERIFY(one && one != folder);
    QCOMPARE(panel.heading(), QStringLiteral("a.txt"));
    f.state->setSelection({f.path(QStringLiteral("a.txt")), f.path(QStringLiteral("b.txt"))});
    QVERIFY(qobject_cast<MultiInfo *>(panel.content()));
    QCOMPARE(panel.heading(), QStringLiteral("2 items"));
    // A result list without storage groups has nothing to describe.
    f.state->showResults(QStringLiteral("Nothing"), {});
    QTRY_VERIFY(!f.state->loading());
    // In a folder, an empty selection would bring back the view of that folder. A result list has
    // no such folder to fall back on.
    f.state->setSelection({});
    QCOMPARE(panel.heading(), QStringLiteral("Nothing selected"));
}

// Duplicates trashed from the folder shown: its file count is measured again, not kept.
void TestInfoTab::folderFiguresFollowATrash()
{
    PaneFixture pane;
    QTemporaryDir aiFolder;
    AISettings ai{aiFolder.path(), {}};
    FileOps ops;
    BrowserServices services = pane.services(false);
    services.fileOps = &ops;
    // A subfolder of its own, so that the count covers these three files and nothing else in the
    // temporary folder.
    const QString folder = pane.dir.filePath(QStringLiteral("Photos"));
    for (const char *name : {"a.jpg", "a copy.jpg", "a copy 2.jpg"})
        writeFile(folder + QLatin1Char('/') + QString::fromLatin1(name), "same");
    BrowserState state(folder, services);
    QTRY_COMPARE(state.items().size(), 3);
    InfoPanel panel(&state, &ai);
    auto *info = qobject_cast<ItemInfo *>(panel.content());
    QVERIFY(info);
    QTRY_VERIFY2(info->fact(QStringLiteral("Size")).endsWith(QStringLiteral(" · 3 files")), qPrintable(info->fact(QStringLiteral("Size"))));
    QFuture<OpOutcome> trashed = ops.run({FileOp::trash(folder + QStringLiteral("/a copy.jpg")),
                                          FileOp::trash(folder + QStringLiteral("/a copy 2.jpg"))},
                                         QStringLiteral("Trash Duplicates"));
    // The wait keeps the event loop running. Blocking on the future would stall any part of the
    // operation that needs this thread.
    QTRY_VERIFY(trashed.isFinished());
    // Checked before the panel is looked at, so that a failed trash is not mistaken for a panel
    // that did not measure again.
    QCOMPARE(trashed.result().done.size(), 2);
    // Three files less two leaves one, and the text changes to the singular. Nothing is selected
    // or reopened in between: the panel has to notice the change by itself.
    QTRY_VERIFY2(info->fact(QStringLiteral("Size")).endsWith(QStringLiteral(" · 1 file")), qPrintable(info->fact(QStringLiteral("Size"))));
    QCOMPARE(qobject_cast<ItemInfo *>(panel.content()), info);
}

void TestInfoTab::listingNotShownIsNotDescribed_data()
{
    QTest::addColumn<QString>("shown"); // remote, mail
    QTest::newRow("a server's folder") << "remote";
    QTest::newRow("a mail page") << "mail";
}

// A server's folder or a mail page in the pane: the local folder and selection behind it are
// not described; they are again once the listing is back.
void TestInfoTab::listingNotShownIsNotDescribed()
{
    QFETCH(QString, shown);
    InfoFixture f;
    writeFile(f.path(QStringLiteral("a.txt")), "a");
    f.state->reload();
    QVERIFY(f.loaded());
    // The selection is made before the listing is covered and not repeated later, so the final
    // check also shows that the state kept it.
    f.state->setSelection({f.path(QStringLiteral("a.txt"))});
    InfoPanel panel(f.state.get(), &f.ai);
    QCOMPARE(panel.heading(), QStringLiteral("a.txt"));
    if (shown == QLatin1String("remote"))
        f.state->setRemote(std::make_shared<RemoteModel>());
    else
        f.state->setMailAccount(QUuid::createUuid());
    // Compared without a wait: the panel has to follow the state before setRemote() or
    // setMailAccount() returns.
    QCOMPARE(panel.heading(), QStringLiteral("Nothing selected"));
    QVERIFY(!qobject_cast<ItemInfo *>(panel.content()));
    if (shown == QLatin1String("remote"))
        f.state->setRemote(nullptr);
    else
        f.state->setMailAccount(std::nullopt);
    QCOMPARE(panel.heading(), QStringLiteral("a.txt"));
}

void TestInfoTab::severalItemsCountFilesAndKinds()
{
    InfoFixture f;
    // The sizes 100, 20 and 3 add up to 123, so a file left out can be told from the total. The
    // folder adds nothing, which is what "(files only)" says.
    writeFile(f.path(QStringLiteral("a.txt")), QByteArray(100, 'a'));
    writeFile(f.path(QStringLiteral("b.txt")), QByteArray(20, 'b'));
    writeFile(f.path(QStringLiteral("c.png")), QByteArray(3, 'c'));
    QVERIFY(QDir().mkpath(f.path(QStringLiteral("Folder"))));
    f.state->reload();
    QVERIFY(f.loaded());
    f.state->setSelection({f.path(QStringLiteral("a.txt")), f.path(QStringLiteral("b.txt")), f.path(QStringLiteral("c.png")),
                           f.path(QStringLiteral("Folder"))});
    MultiInfo multi(f.state.get());
    QCOMPARE(multi.countText(), QStringLiteral("4 items"));
    QCOMPARE(multi.totalText(), byteFormatter().string(123) + QStringLiteral(" (files only)"));
    // The most frequent first; equal counts in display order, where folders come first.
    QCOMPARE(multi.kindRows(), (QStringList{QStringLiteral("Plain text document: 2"), QStringLiteral("Folder: 1"),
                                            QStringLiteral("PNG image: 1")}));

    // Explain goes to the assistant once the click has returned, with the selection.
    QSignalSpy focus(f.state.get(), &BrowserState::assistantFocusTokenChanged);
    // The signal is waited for and not expected at once, because the request is passed on after
    // click() has returned.
    multi.button(QStringLiteral("Explain with AI"))->click();
    QTRY_COMPARE(focus.count(), 1);
    QCOMPARE(f.state->sidePanel(), SidePanel::assistant);
    for (const char *title : {"Rename with AI", "Suggest Tags", "Compress"})
        QVERIFY(multi.button(QString::fromLatin1(title)));
}

void TestInfoTab::kindCountsKeepTheMostFrequent()
{
    // The items have a kind and nothing else; the counting needs no files on disk.
    QList<FileItem> items;
    const auto add = [&](const QString &kind, int count) {
        for (int i = 0; i < count; ++i) {
            FileItem item;
            item.setKind(kind);
            items.append(item);
        }
    };
    // A comes first in the list but has the lowest count, so it ends last only if the count
    // outweighs the order of arrival.
    add(QStringLiteral("A"), 1);
    add(QStringLiteral("B"), 3);
    // Eight kinds with two items each, besides A and B, make ten kinds. B leads with 3, K0 to K7
    // fill places 1 to 8 and A closes with 1.
    for (int k = 0; k < 8; ++k)
        add(QStringLiteral("K%1").arg(k), 2);
    const auto counts = MultiInfoFigures::kindCounts(items);
    QCOMPARE(counts.size(), 10);
    QCOMPARE(counts.first(), qMakePair(QStringLiteral("B"), 3));
    QCOMPARE(counts.last(), qMakePair(QStringLiteral("A"), 1));
    // Equal counts keep the order in which they first came.
    QCOMPARE(counts.at(1).first, QStringLiteral("K0"));
    QCOMPARE(counts.at(8).first, QStringLiteral("K7"));
}

void TestInfoTab::storageRowsAndTheirFilter()
{
    ResultsPaneFixture results;
    const Storage local{QStringLiteral("/"), QStringLiteral("This Computer"), Storage::Kind::local, std::nullopt};
    const Storage usb{QStringLiteral("/media/usb"), QStringLiteral("USB"), Storage::Kind::external, std::nullopt};
    // Set before show(), as the results are sorted into storage groups by it. The lambda refers to
    // both Storage objects, which therefore have to stay in scope.
    results.fixture.classify = [&](const QString &path) { return path.contains(QStringLiteral("/usb/")) ? usb : local; };
    QVERIFY(results.show({QStringLiteral("usb/a.txt"), QStringLiteral("usb/b.txt"), QStringLiteral("usb/Folder/c.txt"),
                          QStringLiteral("home/d.txt")}));
    BrowserState &state = results.state();
    QCOMPARE(state.storageGroups().size(), 2);

    const QList<ResultsInfoRows::Row> rows = ResultsInfoRows::rows(state);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).storage, usb);
    QCOMPARE(rows.at(0).count, 3);
    // The files hold one byte each, so here the byte figure equals the number of results.
    QCOMPARE(rows.at(0).bytes, 3);
    QCOMPARE(ResultsInfoRows::detailLine(rows.at(0)), QStringLiteral("3 items · ") + byteFormatter().string(3));
    QCOMPARE(ResultsInfoRows::detailLine(rows.at(1)), QStringLiteral("1 item · ") + byteFormatter().string(1));
    // Bars share the total; a row with nothing is still 4 wide.
    QCOMPARE(ResultsInfoRows::barWidth(rows.at(0), 4, 200), 150.0);
    // The bar above is 3 of 4 bytes on a width of 200, which is 150. This row has no bytes, so its
    // share is 0 and the minimum of 4 takes over.
    QCOMPARE(ResultsInfoRows::barWidth(ResultsInfoRows::Row{local, 1, 0, 0}, 4, 200), 4.0);
    // A total of zero must not be divided by; the bar falls back to the minimum even though the
    // row itself has bytes.
    QCOMPARE(ResultsInfoRows::barWidth(rows.at(0), 0, 200), 4.0);
    QCOMPARE(ResultsInfoRows::barColor(usb), QColor(0xff, 0x95, 0x00));
    // Built by hand with the fields storage, count, bytes and number online only. The last one
    // adds its own part to the end of the line.
    const ResultsInfoRows::Row cloudOnly{usb, 1, 0, 3};
    QVERIFY(ResultsInfoRows::detailLine(cloudOnly).endsWith(QStringLiteral(" · 3 online only")));

    // A click filters to the place; a second click shows everything again.
    ResultsInfo view(&state);
    QCOMPARE(view.rowButtons().size(), 2);
    // The buttons are asked for again at each click. A pointer kept from before could be stale if
    // the view rebuilds its rows when the filter changes.
    view.rowButtons().at(0)->click();
    QTRY_COMPARE(state.storageFilter(), std::optional<QString>(usb.id));
    QTRY_COMPARE(state.items().size(), 3);
    QTRY_COMPARE(view.rowButtons().size(), 2); // every place keeps its row
    view.rowButtons().at(0)->click();
    QTRY_VERIFY(!state.storageFilter());
    QCOMPARE(state.items().size(), 4);
    view.rowButtons().at(1)->click();
    // With the filter cleared, a click on the other row sets that row's place, so the button acts
    // on its own storage and not on the last one used.
    QTRY_COMPARE(state.storageFilter(), std::optional<QString>(local.id));
}

void TestInfoTab::headerCountsAndBytesCoverTheSameResults()
{
    ResultsPaneFixture results;
    QVERIFY(results.show({QStringLiteral("apple.txt"), QStringLiteral("banana.txt"), QStringLiteral("cherry.txt")}));
    BrowserState &state = results.state();
    // One of the three one-byte files grows to 1000 bytes, so the total becomes 1000 + 1 + 1 =
    // 1002 and a single result can be told from the whole.
    writeFile(results.paths.at(0), QByteArray(1000, 'a'));
    state.reload();
    // The old listing has three items too, so the count alone would accept it. Only the size of
    // 1000 proves that the new listing has arrived.
    QTRY_VERIFY(!state.loading() && state.allItems().size() == 3
                && std::any_of(state.allItems().begin(), state.allItems().end(),
                               [](const FileItem &item) { return item.size == 1000; }));
    QCOMPARE(ResultsInfoRows::headerLine(state), QStringLiteral("3 items · ") + byteFormatter().string(1002));
    // Filtered to "an": one result, and the bytes of that one result only.
    state.setFilter(QStringLiteral("an"));
    // Of the three names only banana.txt contains "an". The header follows the filter, while the
    // row checked last keeps the full 1002 bytes.
    QTRY_COMPARE(state.storageTotal(), 1);
    QCOMPARE(ResultsInfoRows::headerLine(state), QStringLiteral("1 item · ") + byteFormatter().string(1));
    // The row's size still covers every result of its place.
    QCOMPARE(ResultsInfoRows::rows(state).first().bytes, 1002);
}

// Supplies main() and runs the slots. The moc include after it is needed because the Q_OBJECT
// class is declared in a source file and not in a header.
QTEST_MAIN(TestInfoTab)
#include "tst_infotab.moc"
