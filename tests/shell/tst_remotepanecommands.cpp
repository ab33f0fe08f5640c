// The menu bar's commands on a pane that shows a folder of a real sshd in place of its own:
// each command on the folder or the selection either acts on the server's folder (Select All,
// Copy, Copy Path, Paste as an upload, New Folder, Show Hidden Files) or is disabled and does
// nothing when run anyway. Whatever the command, the local folder hidden behind the server's,
// its selection and the clipboard's local files stay as they were.
#include "../browser/BrowserTestSupport.h"

#include "browser/FileClipboard.h"
#include "fileops/FileOps.h"
#include "remotebrowser/RemoteBrowserView.h"
#include "shell/VeltoCommands.h"
#include "transfers/TransferJob.h"
#include "transfers/TransferManager.h"
#include "SshServer.h"
#include "TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDirIterator>
#include <QItemSelectionModel>
#include <QStandardPaths>
#include <QTest>
#include <QTreeView>

namespace {

// In milliseconds, the upper limit for a wait on the server. qWaitFor returns as soon as its
// condition holds, so a quick server costs no extra time.
constexpr int serverWait = 60'000;

// Runs the event loop until the listing is done. A status that stays set counts as not settled, so
// a listing that ends with one makes this return false after the full wait.
bool settle(const RemoteFolderModel &model)
{
    return QTest::qWaitFor([&model] { return !model.loading() && !model.status(); }, serverWait);
}

// Every item under `root` with its content ("docs/" for a folder), sorted.
QStringList tree(const QString &root)
{
    // For the local folder of the test below this gives "a.txt=a.txt", "b.zip=b.zip", "docs/" and
    // "docs/inner.txt=docs/inner.txt", so a changed, added, renamed or removed item alters the
    // list.
    QStringList lines;
    QDirIterator walk(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QFileInfo info(walk.next());
        const QString relative = QDir(root).relativeFilePath(info.filePath());
        // A link to a folder is not walked into, so it is listed like a file and not marked as a
        // folder.
        if (info.isDir() && !info.isSymLink())
            lines.append(relative + QLatin1Char('/'));
        else
            lines.append(relative + QLatin1Char('=') + QString::fromUtf8(readExact(info.filePath())));
    }
    // The iterator promises no order; without the sort two walks of an unchanged folder could
    // differ.
    lines.sort();
    return lines;
}

} // namespace

class TestRemotePaneCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void commandActsOnTheServerOrNotAtAll_data();
    void commandActsOnTheServerOrNotAtAll();

private:
    // Started once in initTestCase and shared by the rows, which keep apart by using a folder
    // each.
    std::unique_ptr<SshServer> m_server;
    QTemporaryDir m_elsewhere;
    // Numbers the server folder of each row, box1, box2 and so on, so that what one row made or
    // uploaded cannot satisfy the check of a later one.
    int m_round = 0;
};

void TestRemotePaneCommands::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    m_server = std::make_unique<SshServer>();
    writeFile(m_elsewhere.filePath(QStringLiteral("up.txt")), "uploaded");
}

void TestRemotePaneCommands::commandActsOnTheServerOrNotAtAll_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("enabled");
    // What it does on the server: "" (nothing), "newFolder", "copy", "paste", "selectAll",
    // "showHidden".
    QTest::addColumn<QString>("effect");

    QTest::newRow("New Folder makes the folder on the server") << "file.newFolder" << true << "newFolder";
    QTest::newRow("Select All selects the server's listed items") << "edit.selectAll" << true << "selectAll";
    QTest::newRow("Copy copies the server items' addresses") << "edit.copy" << true << "copy";
    QTest::newRow("Copy Path copies the server items' addresses") << "edit.copyPath" << true << "copy";
    QTest::newRow("Paste uploads the clipboard's files") << "edit.paste" << true << "paste";
    QTest::newRow("Show Hidden Files shows the server's") << "view.hiddenFiles" << true << "showHidden";
    // The empty effect sends these rows to the last branch of the test, which checks that the
    // server's side stayed unchanged as well.
    for (const char *id : {"file.newTextFile", "file.open", "file.extractHere", "edit.cut", "edit.moveItemsHere",
                           "tools.batchRename", "tools.compareFolders", "ai.organizeFolder", "ai.cleanUpFolder",
                           "ai.renameSelection", "ai.suggestTags", "ai.explainSelection", "ai.findDuplicates"})
        QTest::addRow("%s is off", id) << QString::fromLatin1(id) << false << QString();
}

void TestRemotePaneCommands::commandActsOnTheServerOrNotAtAll()
{
    REQUIRE_SSHD(*m_server);
    QFETCH(QString, id);
    QFETCH(bool, enabled);
    QFETCH(QString, effect);

    // The local pane: a folder with an archive selected, so that every local command could act.
    PaneFixture fixture;
    QTemporaryDir local;
    for (const char *file : {"a.txt", "b.zip", "docs/inner.txt"})
        writeFile(local.filePath(QString::fromLatin1(file)), file);
    FileOps engine;
    // These hand-offs record and do no work, so a local transfer, extraction or beep set off by
    // mistake shows up in the checks at the end.
    auto offs = std::make_shared<PaneHandOffs>();
    int beeps = 0;
    QList<std::shared_ptr<TransferJob>> localJobs;
    QStringList extracted;
    offs->beep = [&beeps] { ++beeps; };
    offs->enqueueTransfer = [&localJobs](std::shared_ptr<TransferJob> job) { localJobs.append(std::move(job)); };
    offs->extract = [&extracted](const QStringList &archives) {
        extracted += archives;
        return QtFuture::makeReadyFuture(QStringList());
    };
    BrowserServices services = fixture.services(false);
    services.fileOps = &engine;
    services.handOffs = offs;
    FakeAgent *agent = nullptr;
    // The pane gets the agent and the test keeps a plain pointer to the chat one. It stays null if
    // the pane asks for none, which is why the last checks test it first.
    services.makeAgent = [&agent](AgentMode mode) {
        auto made = std::make_unique<FakeAgent>(mode);
        if (mode == AgentMode::chat)
            agent = made.get();
        return made;
    };
    BrowserState pane(local.path(), services);
    // Three items: a.txt, b.zip and docs. The file inside docs is not part of the listing.
    QVERIFY(QTest::qWaitFor([&pane] { return !pane.loading() && pane.allItems().size() == 3; }));
    const QString archive = local.filePath(QStringLiteral("b.zip"));
    pane.setSelection({archive});
    const QStringList before = tree(local.path());

    // A local file on the clipboard, copied.
    const QString upload = m_elsewhere.filePath(QStringLiteral("up.txt"));
    FileClipboard::shared().write({upload}, false);

    // The server's folder, one file selected.
    const QString box = m_server->remoteHome() + QStringLiteral("/box") + QString::number(++m_round);
    // Two visible files and a hidden one: Select All has to take two, and .dot stays out while
    // hidden files are off.
    writeFile(box + QStringLiteral("/one.txt"), "1");
    writeFile(box + QStringLiteral("/two.txt"), "2");
    writeFile(box + QStringLiteral("/.dot"), "");
    QString serverClipboard;
    QList<std::shared_ptr<TransferJob>> serverJobs;
    RemoteFolderModel::Services remoteServices;
    // The prompt for a name is answered at once, so New Folder makes "made here" without a dialog.
    remoteServices.promptForText = [](const QString &, const QString &, const QString &, const QString &) {
        return std::optional<QString>(QStringLiteral("made here"));
    };
    remoteServices.confirm = [](bool, const QString &, const QString &, const QString &) { return false; };
    remoteServices.enqueueTransfer = [&serverJobs](std::shared_ptr<TransferJob> job) { serverJobs.append(std::move(job)); };
    remoteServices.setClipboardText = [&serverClipboard](const QString &text) { serverClipboard = text; };
    auto remote = std::make_shared<RemoteFolderModel>(m_server->urlTarget(), box, remoteServices);
    pane.setRemote(remote);
    RemoteBrowserView view(remote, pane);
    view.resize(800, 400);
    QVERIFY(settle(*remote));
    // The server's selection holds names within the folder, the local pane's full paths. Each side
    // has one file selected, so a command that acts on the wrong side leaves a trace there.
    remote->setSelection({QStringLiteral("one.txt")});

    VeltoCommands::Hooks hooks;
    hooks.ops = &engine;
    hooks.settings = fixture.settings.get();
    hooks.hasPanes = true;
    // Every feature is reported as present and no text field takes the editing commands, so an
    // entry that is off is not off for want of a feature.
    hooks.has = [](CommandFeature) { return true; };
    hooks.editInFocus = [](KeyCommand) { return false; };
    VeltoCommands commands(hooks);
    commands.setPanes(&pane, &pane);

    const MenuEntry *entry = commands.entry(id);
    QVERIFY2(entry, qPrintable(id));
    QCOMPARE(entry->isEnabled(), enabled);
    // A disabled command that runs all the same (a stale menu) does nothing either.
    entry->run();

    const QString host = remote->displayHost();
    if (effect == u"newFolder") {
        // The server's home can be reached as an ordinary folder, so the result is read from the
        // disk and not from the model that asked for it.
        QVERIFY2(QTest::qWaitFor([&] { return QFileInfo(box + QStringLiteral("/made here")).isDir(); }, serverWait),
                 "no folder was made on the server");
    } else if (effect == u"selectAll") {
        QCOMPARE(remote->selection(), (QSet<QString>{QStringLiteral("one.txt"), QStringLiteral("two.txt")}));
        QCOMPARE(view.table()->selectionModel()->selectedRows().size(), 2);
    } else if (effect == u"copy") {
        // The form is host, colon, full path, and both Copy and Copy Path must give it.
        QCOMPARE(serverClipboard, host + QLatin1Char(':') + box + QStringLiteral("/one.txt"));
    } else if (effect == u"paste") {
        QCOMPARE(serverJobs.size(), 1);
        const std::shared_ptr<TransferJob> job = serverJobs.first();
        QCOMPARE(job->kind(), TransferJob::Kind::sendTo(m_server->urlTarget(), box));
        QCOMPARE(job->sources(), QStringList{upload});
        QVERIFY(pane.showTransfers());
        // The command only handed the job over; the test runs it here. A separate engine keeps
        // `engine` untouched, so its undo stack and running batches can still be checked below.
        FileOps transferOps;
        TransferManager manager(transferOps);
        manager.enqueue(job);
        QTRY_VERIFY_WITH_TIMEOUT(job->isFinished(), serverWait);
        QCOMPARE(readExact(box + QStringLiteral("/up.txt")), QByteArray("uploaded"));
    } else if (effect == u"showHidden") {
        QVERIFY(remote->showHidden());
        // The switch belongs to the server's folder: the local pane keeps its own setting while
        // the menu title follows the server's.
        QVERIFY(!pane.showHidden());
        QCOMPARE(entry->currentTitle(), QStringLiteral("Hide Hidden Files"));
    } else {
        QVERIFY(serverClipboard.isEmpty());
        QCOMPARE(remote->selection(), QSet<QString>{QStringLiteral("one.txt")});
        QVERIFY(!remote->showHidden());
    }
    if (effect != u"paste")
        QVERIFY(serverJobs.isEmpty());
    // Late work gets its chance to finish first. Checked right after run(), a wrong local action
    // might not have left a trace yet.
    QVERIFY(settle(*remote));
    waitForPendingWork();

    // Nothing happened on this computer.
    QCOMPARE(tree(local.path()), before);
    QCOMPARE(pane.selection(), QSet<QString>{archive});
    QVERIFY(pane.cutPaths().isEmpty());
    const FileClipboard::Contents clipboard = FileClipboard::read();
    QCOMPARE(clipboard.paths, QStringList{upload});
    QVERIFY(!clipboard.markedCut);
    QVERIFY(localJobs.isEmpty());
    QVERIFY(extracted.isEmpty());
    QVERIFY(engine.undoStack().isEmpty());
    QCOMPARE(engine.runningBatches(), 0);
    QVERIFY(!pane.showBatchRename() && !pane.showCompare() && !pane.showDuplicates());
    QVERIFY(!agent || (agent->sent.isEmpty() && agent->explained.isEmpty()));
    QVERIFY(!pane.preview());
    QCOMPARE(beeps, 0);
}

// A QApplication is needed here, since RemoteBrowserView is a widget.
QTEST_MAIN(TestRemotePaneCommands)
#include "tst_remotepanecommands.moc"
