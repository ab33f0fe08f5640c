// The remote folder model against a real sshd: listing and its history, late answers dropped,
// the visible entries (hidden names, filter, sort, folders first), the changes with their
// questions, reports and reloads (also after a failure), the Trash script on its own, fetches
// into the cache and their reuse, uploads and downloads through the queue, copied paths, and a
// new host key offered for trust.
#include "fileops/FileOps.h"
#include "platform/ChildProcess.h"
#include "platform/FileNames.h"
#include "platform/ProcessRunner.h"
#include "remote/RemoteFolderModel.h"
#include "transfers/TransferJob.h"
#include "transfers/TransferManager.h"
#include "SshServer.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>
#include <utime.h>

namespace {

// One call of the recordActivity hook, without its last argument, which the hook below doesn't
// keep.
struct Activity
{
    QString kind, title, detail;
    QStringList paths;
};

// A model with hooks that answer as the test says and remember what was asked.
struct ModelFixture
{
    QList<RemoteTextQuestion> prompts;
    // Empty stands for a prompt that was cancelled.
    std::optional<QString> promptAnswer;
    QList<RemoteConfirmation> confirmations;
    bool confirmAnswer = true;
    QList<HostKeyOffer> offers;
    bool trustAnswer = true;
    QList<std::shared_ptr<TransferJob>> jobs;
    QList<Activity> activity;
    QStringList opened;
    QString copied;
    QTemporaryDir cache;
    // The order of these three matters: the manager is built on ops, and the model's hooks use the
    // manager and the lists above. The model is destroyed first, ops last.
    FileOps ops;
    std::unique_ptr<TransferManager> manager;
    std::unique_ptr<RemoteFolderModel> model;

    // The hooks hold a pointer to this fixture and read the answers when called, so a test may
    // change an answer between two calls. The fixture must stay where it is while the model lives.
    RemoteHooks hooks()
    {
        RemoteHooks h;
        h.promptForText = [this](const RemoteTextQuestion &question) {
            prompts.append(question);
            return promptAnswer;
        };
        h.confirm = [this](const RemoteConfirmation &question) {
            confirmations.append(question);
            return confirmAnswer;
        };
        h.trustHostKey = [this](const HostKeyOffer &offer) {
            offers.append(offer);
            return trustAnswer;
        };
        h.enqueueTransfer = [this](std::shared_ptr<TransferJob> job) {
            jobs.append(job);
            // Without a manager a job is only recorded and never runs. A test that waits for a
            // transfer has to create the manager first.
            if (manager)
                manager->enqueue(job);
        };
        h.recordActivity = [this](const QString &kind, const QString &title, const QString &detail,
                                  const QStringList &paths, bool) { activity.append({kind, title, detail, paths}); };
        h.openFile = [this](const QString &path) -> std::optional<QString> {
            // The path is recorded and no application is started.
            opened.append(path);
            return std::nullopt;
        };
        h.copyText = [this](const QString &text) { copied = text; };
        h.cacheRoot = cache.path();
        return h;
    }

    // A model on `host`, listed (or failed) before it is returned.
    RemoteFolderModel &open(const QString &host, const std::optional<QString> &path, bool showHidden = false)
    {
        // A second call replaces the model, so a reference returned earlier must not be used after
        // it.
        model = std::make_unique<RemoteFolderModel>(host, path, hooks(), showHidden);
        settle();
        return *model;
    }
    // Waits until no listing is in flight.
    void settle()
    {
        // qWaitFor keeps the event loop running, which the answers need in order to arrive.
        RemoteFolderModel *m = model.get();
        // On a timeout QVERIFY marks the test as failed but leaves only settle(); the caller goes
        // on.
        QVERIFY(QTest::qWaitFor([m] { return !m->loading(); }, 60'000));
    }
    // Waits for a change, then for the listing that follows it, and gives the change's own result.
    // False can mean declined, failed or timed out, so tests also look at the error, the activity
    // or the files.
    bool finished(QFuture<bool> future)
    {
        if (!QTest::qWaitFor([&] { return future.isFinished(); }, 60'000))
            return false;
        // Without this, m.all() could still show the folder as it was before the change.
        settle();
        return future.result();
    }
};

// Keeps the order of the entries, so the result can be used to check sorting too.
QStringList names(const QList<RemoteEntry> &entries)
{
    QStringList list;
    for (const RemoteEntry &entry : entries)
        list.append(entry.name);
    return list;
}

void setModified(const QString &path, qint64 seconds)
{
    // Access and modification time are both set, in whole seconds.
    const utimbuf times{time_t(seconds), time_t(seconds)};
    QVERIFY(::utime(FileNames::toKernel(path).constData(), &times) == 0);
}

} // namespace

class TestRemoteFolderModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void listsTheLoginFolder();
    void historyAndEnclosingFolder();
    void failedStepKeepsTheHistory();
    void onlyTheNewestListingCounts();
    void visibleEntries_data();
    void visibleEntries();
    void selectionFollowsTheListing();
    void pathsAndCrumbs();
    void newFolder();
    void renames_data();
    void renames();
    void deleteOnAServerWithoutTrash();
    void trashScriptOnItsOwn();
    void failedChangeReloads();
    void fetchesAndTheirReuse();
    void uploadAndDownloadThroughTheQueue();
    void copiedPaths();
    void newHostKeyIsOffered_data();
    void newHostKeyIsOffered();
    void unreachableServer();

private:
    std::unique_ptr<SshServer> m_server;
    QString m_folder; // a fresh folder on the server for each test
};

void TestRemoteFolderModel::initTestCase()
{
    m_server = std::make_unique<SshServer>();
}

void TestRemoteFolderModel::init()
{
    // Leaves without failing, so that trashScriptOnItsOwn, which runs on this machine alone, works
    // without a server.
    if (!m_server->isRunning())
        return;
    // Each data row gets its own folder too: "case only" of renames gives "renames-case_only".
    m_folder = m_server->remoteHome() + QStringLiteral("/") + QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        m_folder += QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    // The server's home is on the local disk, so files are prepared and checked directly, without
    // going through ssh.
    QDir(m_folder).removeRecursively();
    QVERIFY(QDir().mkpath(m_folder));
}

void TestRemoteFolderModel::listsTheLoginFolder()
{
    REQUIRE_SSHD(*m_server);
    // The login folder is common to all tests and holds their folders, so the test looks for this
    // one name and doesn't compare the whole list.
    writeFile(m_server->remoteHome() + QStringLiteral("/at-home.txt"), "h");
    ModelFixture f;
    // Without a path the server decides where to start, and the model learns the real path from
    // the answer.
    RemoteFolderModel &m = f.open(m_server->alias(), std::nullopt);
    QCOMPARE(m.error(), std::nullopt);
    QCOMPARE(m.path(), m_server->remoteHome());
    QCOMPARE(m.os(), QStringLiteral("Linux"));
    QVERIFY(names(m.all()).contains(QStringLiteral("at-home.txt")));
    QVERIFY(m.back().isEmpty() && m.forward().isEmpty());
    QCOMPARE(m.shownHost(), m_server->alias());
    // The first listing is the only load so far.
    QCOMPARE(m.loadGeneration(), 1);
}

void TestRemoteFolderModel::historyAndEnclosingFolder()
{
    REQUIRE_SSHD(*m_server);
    QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/a/b")));
    ModelFixture f;
    RemoteFolderModel &m = f.open(m_server->urlTarget(), m_folder);
    QCOMPARE(m.shownHost(), displayHost(m_server->urlTarget()));
    // Childs are opened by full path; the second argument asks for a history step.
    m.load(m.childPath(QStringLiteral("a")), true);
    f.settle();
    QCOMPARE(m.path(), m_folder + QStringLiteral("/a"));
    QCOMPARE(m.back(), QStringList{m_folder});
    // The folder already shown, asked for again: no history step.
    m.load(m.path(), true);
    f.settle();
    QCOMPARE(m.back(), QStringList{m_folder});
    // From here back holds m_folder and "a", with "a/b" shown. Stepping back takes "a" off back
    // and puts "a/b" onto forward.
    m.load(m.childPath(QStringLiteral("b")), true);
    f.settle();
    m.stepBack();
    f.settle();
    QCOMPARE(m.path(), m_folder + QStringLiteral("/a"));
    QCOMPARE(m.forward(), QStringList{m_folder + QStringLiteral("/a/b")});
    // Opening a folder after going back empties forward.
    m.goUp();
    f.settle();
    QCOMPARE(m.path(), m_folder);
    QVERIFY(m.forward().isEmpty());
    // Going up is a step like any other: "a" goes onto back, although the folder it leads to is
    // already there.
    QCOMPARE(m.back(), (QStringList{m_folder, m_folder + QStringLiteral("/a")}));
    m.load(QStringLiteral("/"), true);
    f.settle();
    const int generation = m.loadGeneration();
    m.goUp();
    // The root has nothing above it. The unchanged generation shows that no listing was started,
    // so there is nothing to settle.
    QCOMPARE(m.loadGeneration(), generation);
}

void TestRemoteFolderModel::failedStepKeepsTheHistory()
{
    REQUIRE_SSHD(*m_server);
    QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/doomed")));
    ModelFixture f;
    RemoteFolderModel &m = f.open(m_server->alias(), m_folder);
    m.load(m.childPath(QStringLiteral("doomed")), true);
    f.settle();
    QVERIFY(QDir(m_folder).rmdir(QStringLiteral("doomed")));
    m.load(m_folder, true);
    f.settle();
    m.stepForward();
    f.settle();
    QCOMPARE(m.error(), QStringLiteral("Can't open ") + m_folder + QStringLiteral("/doomed"));
    QCOMPARE(m.path(), m_folder);
    QCOMPARE(m.forward(), QStringList());
    QCOMPARE(m.back(), (QStringList{m_folder, m_folder + QStringLiteral("/doomed")}));
}

void TestRemoteFolderModel::onlyTheNewestListingCounts()
{
    REQUIRE_SSHD(*m_server);
    QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/first")));
    QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/second")));
    ModelFixture f;
    RemoteFolderModel &m = f.open(m_server->alias(), m_folder);
    // The spies are made after the first listing, so they count just the two loads below.
    QSignalSpy listings(&m, &RemoteFolderModel::listingChanged);
    QSignalSpy finishes(&m, &RemoteFolderModel::loadFinished);
    // Both loads start before the event loop runs again, so the first can't have been handled when
    // the second replaces it.
    m.load(m.childPath(QStringLiteral("first")), true);
    m.load(m.childPath(QStringLiteral("second")), true);
    QVERIFY(m.loading());
    QVERIFY(finishes.wait(60'000));
    // The older listing's answer arrives too and is dropped: the pool drained, still one.
    QTRY_COMPARE(ChildProcess::runningCount(), 0);
    // A process that has ended may still have an answer queued, so pending work is let through
    // before the counts are read. Otherwise a late second signal would be missed.
    waitForPendingWork();
    QCOMPARE(listings.size(), 1);
    QCOMPARE(finishes.size(), 1);
    QCOMPARE(m.path(), m_folder + QStringLiteral("/second"));
    // The dropped load leaves no trace in the history: "first" is not on back.
    QCOMPARE(m.back(), QStringList{m_folder});
}

void TestRemoteFolderModel::visibleEntries_data()
{
    // The sort key given, then the name: ties among the files are decided by name here; the
    // stability under one key alone is checked in the test itself.
    QTest::addColumn<bool>("showHidden");
    QTest::addColumn<QString>("filter");
    // The key travels through the table as an int and is cast back in the test.
    QTest::addColumn<int>("key"); // RemoteFolderModel::SortKey
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QStringList>("expected");
    const int name = int(RemoteFolderModel::SortKey::name);
    const int size = int(RemoteFolderModel::SortKey::size);
    const int modified = int(RemoteFolderModel::SortKey::modified);
    const int kind = int(RemoteFolderModel::SortKey::kind);
    // 2 comes before 10 although "1" sorts before "2" as text, and case is ignored: by plain
    // character codes File10.txt would stand before file2.txt and "Zeta dir" before "b-dir".
    QTest::newRow("names, numbers by value, folders first")
        << false << "" << name << true << QStringList{"b-dir", "Zeta dir", "file2.txt", "File10.txt", "note.md", "x-same.bin", "y-same.bin"};
    // The hidden folder joins the folders and the hidden file the files; neither forms a group of
    // its own.
    QTest::newRow("hidden names shown") << true << "" << name << true
                                        << QStringList{".hidden-dir", "b-dir", "Zeta dir", ".profile", "file2.txt", "File10.txt",
                                                       "note.md", "x-same.bin", "y-same.bin"};
    // The filter works as "file". ".profile" contains it as well but stays out, as hidden names
    // are off in this row.
    QTest::newRow("filter ignores case and blanks at its ends") << false << " \tFILE " << name << true
                                                                 << QStringList{"file2.txt", "File10.txt"};
    // Descending turns the names around within the folders and within the files, and the folders
    // still come first.
    QTest::newRow("a filter of blanks filters nothing, descending")
        << false << "  " << name << false
        << QStringList{"Zeta dir", "b-dir", "y-same.bin", "x-same.bin", "note.md", "File10.txt", "file2.txt"};
    // The sizes run 300, 200, 200, 100, 50. The two files of 200 bytes are put in order by the
    // second key, which is ascending by name.
    QTest::newRow("size descending, folders still first")
        << false << "" << size << false << QStringList{"b-dir", "Zeta dir", "File10.txt", "x-same.bin", "y-same.bin", "file2.txt", "note.md"};
    // note.md has time 500, then two files share 1000 and two share 2000. Each pair is ordered by
    // name, so file2 comes before File10.
    QTest::newRow("modified ascending") << false << "" << modified << true
                                        << QStringList{"b-dir", "Zeta dir", "note.md", "file2.txt", "File10.txt", "x-same.bin", "y-same.bin"};
    // The kinds come as .bin, .md, .txt, and files of one kind are ordered by name.
    QTest::newRow("kind") << false << "" << kind << true
                          << QStringList{"b-dir", "Zeta dir", "x-same.bin", "y-same.bin", "note.md", "file2.txt", "File10.txt"};
}

void TestRemoteFolderModel::visibleEntries()
{
    REQUIRE_SSHD(*m_server);
    QFETCH(bool, showHidden);
    QFETCH(QString, filter);
    QFETCH(int, key);
    QFETCH(bool, ascending);
    QFETCH(QStringList, expected);
    for (const char *folder : {"Zeta dir", "b-dir", ".hidden-dir"})
        QVERIFY(QDir().mkpath(m_folder + QLatin1Char('/') + QLatin1String(folder)));
    // Name, size in bytes and modification time in seconds. The .bin pair ties in both numbers and
    // the two "file" names tie in time only, which gives the second sort key something to decide.
    const QList<std::tuple<const char *, int, qint64>> files = {{"File10.txt", 300, 1000}, {"file2.txt", 100, 1000},
                                                                {"note.md", 50, 500},      {"x-same.bin", 200, 2000},
                                                                {"y-same.bin", 200, 2000}, {".profile", 5, 10}};
    for (const auto &[file, bytes, when] : files) {
        writeFile(m_folder + QLatin1Char('/') + QLatin1String(file), QByteArray(bytes, 'a'));
        // Set after the content, because writing a file gives it the current time.
        setModified(m_folder + QLatin1Char('/') + QLatin1String(file), when);
    }
    ModelFixture f;
    RemoteFolderModel &m = f.open(m_server->alias(), m_folder, showHidden);
    QSignalSpy sorted(&m, &RemoteFolderModel::sortOrderChanged);
    m.setFilter(filter);
    // Name as the second key makes the order of files definite whatever the first key finds equal.
    m.setSortOrder({{RemoteFolderModel::SortKey(key), ascending}, {RemoteFolderModel::SortKey::name, true}});
    QCOMPARE(names(m.visibleEntries()), expected);
    // Setting the filter must not count as a new sort order.
    QCOMPARE(sorted.size(), 1);

    // One key alone: what it finds equal keeps the listing's order (the folders among
    // themselves, the two files of one size among themselves).
    m.setSortOrder({{RemoteFolderModel::SortKey::size, true}});
    for (const bool folders : {true, false}) {
        auto tiedIn = [&](const QList<RemoteEntry> &entries) {
            QStringList tied;
            for (const RemoteEntry &entry : entries) {
                if (folders ? entry.isDirectory && m.visibleEntries().contains(entry) : entry.size == 200)
                    tied.append(entry.name);
            }
            return tied;
        };
        QCOMPARE(tiedIn(m.visibleEntries()), tiedIn(m.all()));
    }
}

void TestRemoteFolderModel::selectionFollowsTheListing()
{
    REQUIRE_SSHD(*m_server);
    writeFile(m_folder + QStringLiteral("/stays.txt"), "s");
    writeFile(m_folder + QStringLiteral("/goes.txt"), "g");
    ModelFixture f;
    RemoteFolderModel &m = f.open(m_server->alias(), m_folder);
    m.setSelection({QStringLiteral("stays.txt"), QStringLiteral("goes.txt")});
    // Removed directly on the disk, so the model still lists and selects the file until it
    // reloads.
    QVERIFY(QFile::remove(m_folder + QStringLiteral("/goes.txt")));
    // Made after the selection was set, so the one signal counted below comes from the reload
    // dropping "goes.txt".
    QSignalSpy selection(&m, &RemoteFolderModel::selectionChanged);
    m.reload();
    f.settle();
    QCOMPARE(m.selection(), QSet<QString>{QStringLiteral("stays.txt")});
    QCOMPARE(selection.size(), 1);
}

void TestRemoteFolderModel::pathsAndCrumbs()
{
    REQUIRE_SSHD(*m_server);
    ModelFixture f;
    RemoteFolderModel &m = f.open(m_server->alias(), QStringLiteral("/"));
    // At the root no second slash is added: "/etc" and not "//etc".
    QCOMPARE(m.childPath(QStringLiteral("etc")), QStringLiteral("/etc"));
    QCOMPARE(m.crumbs(), (QList<std::pair<QString, QString>>{{"/", "/"}}));
    m.load(QStringLiteral("/usr/share"), true);
    f.settle();
    QCOMPARE(m.childPath(QStringLiteral("doc")), QStringLiteral("/usr/share/doc"));
    // A crumb is a title with the full path it leads to, beginning with the root.
    QCOMPARE(m.crumbs(), (QList<std::pair<QString, QString>>{{"/", "/"}, {"usr", "/usr"}, {"share", "/usr/share"}}));
}

void TestRemoteFolderModel::newFolder()
{
    REQUIRE_SSHD(*m_server);
    ModelFixture f;
    RemoteFolderModel &m = f.open(m_server->alias(), m_folder);
    f.promptAnswer = std::nullopt;
    // A cancelled prompt ends the change with false. It is no failure, so no activity is recorded.
    QVERIFY(!f.finished(m.newFolder()));
    QCOMPARE(f.prompts.size(), 1);
    QCOMPARE(f.prompts.constFirst().message, QStringLiteral("New folder on ") + m_server->alias());
    QCOMPARE(f.prompts.constFirst().informative, QStringLiteral("In ") + m_folder);
    QCOMPARE(f.prompts.constFirst().defaultValue, QStringLiteral("untitled folder"));
    QCOMPARE(f.prompts.constFirst().confirmTitle, QStringLiteral("Create"));
    QVERIFY(f.activity.isEmpty());

    // The space in the name also checks that it reaches the server as one word, as ssh hands its
    // command to a shell there.
    f.promptAnswer = QStringLiteral("untitled folder");
    // Made after the cancelled attempt, so the two signals belong to the change that runs.
    QSignalSpy status(&m, &RemoteFolderModel::statusChanged);
    QVERIFY(f.finished(m.newFolder()));
    QVERIFY(QFileInfo(m_folder + QStringLiteral("/untitled folder")).isDir());
    QCOMPARE(status.size(), 2); // "New Folder…", then none
    // finished() has waited for the listing after the change, so the folder is already in it.
    QVERIFY(names(m.all()).contains(QStringLiteral("untitled folder")));
    QCOMPARE(f.activity.size(), 1);
    QCOMPARE(f.activity.constFirst().kind, QStringLiteral("remote"));
    QCOMPARE(f.activity.constFirst().title, QStringLiteral("New Folder on ") + m_server->alias());
    QCOMPARE(f.activity.constFirst().detail, m_folder + QStringLiteral("/untitled folder"));
}

void TestRemoteFolderModel::renames_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("madeMeanwhile"); // a file the listing does not know yet
    QTest::addColumn<QString>("error");         // empty: the rename happens
    QTest::newRow("plain") << "old.txt" << "new name.txt" << "" << "";
    // Refused because of the listing, with a message that names the file; the next row's message
    // has another form because the name is not listed there.
    QTest::newRow("a name the listing holds") << "old.txt" << "other.txt" << "" << "“other.txt” already exists here.";
    // The listing was made before late.txt existed, so only a check at the time of the rename can
    // find it.
    QTest::newRow("a name made since the listing") << "old.txt" << "late.txt" << "late.txt"
                                                   << "Rename failed: already exists";
    // On a disk that tells case apart, OLD.TXT is another file, which a case change must not
    // replace.
    QTest::newRow("case only, onto another file") << "old.txt" << "OLD.txt" << "OLD.txt" << "Rename failed: already exists";
    // No other file has the new name here, so a change of case alone must not be refused as a
    // clash.
    QTest::newRow("case only") << "old.txt" << "Old.txt" << "" << "";
    // Passed on bare, "-rf" would be read as options by a command on the server.
    QTest::newRow("a name beginning with a dash") << "old.txt" << "-rf" << "" << "";
}

void TestRemoteFolderModel::renames()
{
    REQUIRE_SSHD(*m_server);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, madeMeanwhile);
    QFETCH(QString, error);
    writeFile(m_folder + QLatin1Char('/') + from, "mine");
    writeFile(m_folder + QStringLiteral("/other.txt"), "other");
    ModelFixture f;
    RemoteFolderModel &m = f.open(m_server->alias(), m_folder);
    // Written after open() has listed the folder, which is what keeps it unknown to the model.
    if (!madeMeanwhile.isEmpty())
        writeFile(m_folder + QLatin1Char('/') + madeMeanwhile, "theirs");
    f.promptAnswer = to;
    const bool done = f.finished(m.rename(from));
    QCOMPARE(f.prompts.constFirst().message, QStringLiteral("Rename “") + from + QStringLiteral("”"));
    QCOMPARE(f.prompts.constFirst().defaultValue, from);
    if (error.isEmpty()) {
        QVERIFY(done);
        // The files hold different words, so the content tells which file now has the name; its
        // existence alone would not.
        QCOMPARE(readExact(m_folder + QLatin1Char('/') + to), QByteArray("mine"));
        QVERIFY(names(m.all()).contains(to));
        // The detail gives the full old path, an arrow and the new name alone.
        QCOMPARE(f.activity.constFirst().detail, m_folder + QLatin1Char('/') + from + QStringLiteral(" → ") + to);
    } else {
        QVERIFY(!done);
        QCOMPARE(m.error(), error);
        // A refused rename leaves both files as they were, with "mine" under the old name and
        // "theirs" under the wanted one.
        QCOMPARE(readExact(m_folder + QLatin1Char('/') + from), QByteArray("mine"));
        if (!madeMeanwhile.isEmpty())
            QCOMPARE(readExact(m_folder + QLatin1Char('/') + madeMeanwhile), QByteArray("theirs"));
    }
}

void TestRemoteFolderModel::deleteOnAServerWithoutTrash()
{
    REQUIRE_SSHD(*m_server);
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        writeFile(m_folder + QLatin1Char('/') + QLatin1String(name), "x");
    // A folder with something in it needs a recursive delete, and its name would pass for options
    // if it were handed over bare.
    QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/-rf/inside")));
    ModelFixture f;
    RemoteFolderModel &m = f.open(m_server->alias(), m_folder);
    f.confirmAnswer = false;
    QVERIFY(!f.finished(m.trash({QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("-rf")})));
    // Several items are counted in the question; a single one is named, as the b.txt case below
    // shows.
    QCOMPARE(f.confirmations.constFirst().message,
             QStringLiteral("Delete 3 items on ") + m_server->alias() + QStringLiteral("?"));
    QVERIFY(f.confirmations.constFirst().critical);
    // The answer was no, so nothing may be gone yet.
    QVERIFY(QFile::exists(m_folder + QStringLiteral("/a.txt")));

    f.confirmAnswer = true;
    QVERIFY(f.finished(m.trash({QStringLiteral("a.txt"), QStringLiteral("-rf")})));
    QCOMPARE(f.confirmations.constLast().message, QStringLiteral("Delete 2 items on ") + m_server->alias() + QStringLiteral("?"));
    // c.txt was never named in a call and must survive all of them.
    QCOMPARE(names(m.all()), (QStringList{"b.txt", "c.txt"}));
    QVERIFY(f.finished(m.trash({QStringLiteral("b.txt")})));
    QCOMPARE(f.confirmations.constLast().message, QStringLiteral("Delete “b.txt” on ") + m_server->alias() + QStringLiteral("?"));
    QCOMPARE(f.activity.constLast().title, QStringLiteral("Delete on ") + m_server->alias());
}

void TestRemoteFolderModel::trashScriptOnItsOwn()
{
    // The macOS server's Trash, run by a local sh with a home of its own: taken names get
    // " 2", " 3" after the whole name, and a dangling link in the Trash holds its name.
    QTemporaryDir home, folder;
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral(".Trash"))));
    writeFile(home.filePath(QStringLiteral(".Trash/report.txt")), "old 1");
    // A plain existence test follows links and calls this name free, so a move would replace the
    // link.
    QVERIFY(QFile::link(QStringLiteral("nowhere"), home.filePath(QStringLiteral(".Trash/report.txt 2"))));
    writeFile(folder.filePath(QStringLiteral("report.txt")), "new");
    QVERIFY(QFile::link(QStringLiteral("nowhere"), folder.filePath(QStringLiteral("-dangling"))));
    ProcessRequest run;
    run.program = QStringLiteral("/bin/sh");
    // With "sh -c" the first word after the script becomes $0, so the paths begin at $1. Without
    // that extra word the first path would be lost to $0.
    run.arguments = {QStringLiteral("-c"), RemoteFolderModel::trashScript(), QStringLiteral("velto"),
                     folder.filePath(QStringLiteral("report.txt")), folder.filePath(QStringLiteral("-dangling"))};
    // Starts from the real environment so that PATH and the rest stay, and replaces HOME so that
    // the script uses the test's Trash and not the user's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    run.environment = environment;
    const ProcessResult result = runProcess(run);
    QVERIFY2(result.ok(), result.errorOutput.constData());
    // "report.txt" is taken and "report.txt 2" is held by the dangling link, so the new file
    // becomes "report.txt 3".
    QCOMPARE(readExact(home.filePath(QStringLiteral(".Trash/report.txt 3"))), QByteArray("new"));
    QVERIFY(QFileInfo(home.filePath(QStringLiteral(".Trash/report.txt 2"))).isSymLink());
    // exists() follows links and is false for a dangling one, so the link itself is asked for.
    QVERIFY(QFileInfo(home.filePath(QStringLiteral(".Trash/-dangling"))).isSymLink());
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("report.txt"))));
}

void TestRemoteFolderModel::failedChangeReloads()
{
    REQUIRE_SSHD(*m_server);
    ModelFixture f;
    RemoteFolderModel &m = f.open(m_server->alias(), m_folder);
    // Someone else made a file meanwhile, and the change fails: the listing shows both truths.
    writeFile(m_folder + QStringLiteral("/appeared.txt"), "a");
    // There is no "a/b" to hold "c", so making the folder fails on the server.
    f.promptAnswer = QStringLiteral("a/b/c");
    QVERIFY(!f.finished(m.newFolder()));
    // Only the first 20 characters are compared; the text after them is left open.
    QCOMPARE(m.error()->left(20), QStringLiteral("New Folder failed: m"));
    // The file was made after the first listing, so finding it proves that the failed change was
    // followed by a reload.
    QVERIFY(names(m.all()).contains(QStringLiteral("appeared.txt")));
    QCOMPARE(f.activity.constLast().kind, QStringLiteral("error"));
    QCOMPARE(f.activity.constLast().title, QStringLiteral("New Folder on ") + m_server->alias() + QStringLiteral(" failed"));
    // A failure is recorded with the path that was wanted, though nothing exists there.
    QCOMPARE(f.activity.constLast().paths, QStringList{m_folder + QStringLiteral("/a/b/c")});
}

void TestRemoteFolderModel::fetchesAndTheirReuse()
{
    REQUIRE_SSHD(*m_server);
    writeFile(m_folder + QStringLiteral("/doc.txt"), "version one");
    // A fixed time in the past makes sure that the later rewrite changes the time as well as the
    // size.
    setModified(m_folder + QStringLiteral("/doc.txt"), 1'700'000'000);
    writeFile(m_folder + QStringLiteral("/target.txt"), "pointed at");
    QVERIFY(QFile::link(QStringLiteral("target.txt"), m_folder + QStringLiteral("/link")));
    ModelFixture f;
    RemoteFolderModel &m = f.open(m_server->alias(), m_folder);
    // Waits with the event loop running, so that the fetch can finish and its status signals
    // arrive.
    auto fetched = [&](const QString &name) {
        QFuture<std::optional<QString>> future = m.fetch(name);
        QTest::qWaitFor([&] { return future.isFinished(); }, 60'000);
        return future.result();
    };
    QSignalSpy status(&m, &RemoteFolderModel::statusChanged);
    const std::optional<QString> first = fetched(QStringLiteral("doc.txt"));
    // The copy lies under the cache root, then the host, then the full remote path, so equal names
    // from different servers or folders don't collide.
    QCOMPARE(first, f.cache.path() + QLatin1Char('/') + m_server->alias() + m_folder + QStringLiteral("/doc.txt"));
    QCOMPARE(readExact(*first), QByteArray("version one"));
    // A fetch that goes to the server changes the status twice, which makes this count a way to
    // see whether ssh was used.
    QCOMPARE(status.size(), 2);

    // Unchanged on the server: the copy is used again without ssh.
    struct stat before;
    QVERIFY(::stat(FileNames::toKernel(*first).constData(), &before) == 0);
    QCOMPARE(fetched(QStringLiteral("doc.txt")), first);
    // Still two: the second fetch never touched the status.
    QCOMPARE(status.size(), 2);

    // Grown on the server: fetched again.
    writeFile(m_folder + QStringLiteral("/doc.txt"), "version two, longer");
    // The model still holds the old size and time; the reload brings the new ones, from 11 to 19
    // bytes.
    m.reload();
    f.settle();
    QCOMPARE(readExact(*fetched(QStringLiteral("doc.txt"))), QByteArray("version two, longer"));
    QCOMPARE(status.size(), 4);

    // A link brings what it points to, every time.
    QCOMPARE(readExact(*fetched(QStringLiteral("link"))), QByteArray("pointed at"));
    QCOMPARE(readExact(*fetched(QStringLiteral("link"))), QByteArray("pointed at"));
    // Four before, and two more for each of the two link fetches, so the second one didn't reuse
    // the copy.
    QCOMPARE(status.size(), 8);

    // Open hands the copy to its application.
    QFuture<std::optional<QString>> opened = m.open(QStringLiteral("doc.txt"));
    QTest::qWaitFor([&] { return opened.isFinished(); }, 60'000);
    // The same path as the first fetch, as a newer version takes the place of the old copy.
    QCOMPARE(f.opened, QStringList{*first});

    // A name the server doesn't have: the download's error, nothing returned.
    QCOMPARE(fetched(QStringLiteral("missing.txt")), std::nullopt);
    // The rest of the message depends on the server and isn't compared.
    QVERIFY(m.error()->startsWith(QStringLiteral("Couldn't download from ")));
}

void TestRemoteFolderModel::uploadAndDownloadThroughTheQueue()
{
    REQUIRE_SSHD(*m_server);
    QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/inbox")));
    writeFile(m_folder + QStringLiteral("/remote.txt"), "from the server");
    ModelFixture f;
    // Created before the first upload, because the hook passes jobs on only when a manager is
    // there.
    f.manager = std::make_unique<TransferManager>(f.ops);
    RemoteFolderModel &m = f.open(m_server->alias(), m_folder);
    QTemporaryDir local;
    writeFile(local.filePath(QStringLiteral("up.txt")), "to the server");

    // The job comes back already queued, and the test shares it with the queue, so it can be
    // watched until it ends.
    const std::shared_ptr<TransferJob> up = m.upload({local.filePath(QStringLiteral("up.txt"))});
    QVERIFY(up);
    // Without a folder of its own the upload goes to the folder shown.
    QCOMPARE(up->kind(), TransferJob::Kind::sendTo(m_server->alias(), m_folder));
    QCOMPARE(up->destName(), m_server->alias() + QLatin1Char(':') + shortRemotePath(m_folder));
    QTRY_VERIFY_WITH_TIMEOUT(up->isFinished(), 60'000);
    // Finished also covers jobs that failed, so the phase is checked on top.
    QCOMPARE(up->phase(), TransferJob::Phase(TransferJob::Phase::done));
    // The finished upload lists the folder again.
    QTRY_VERIFY_WITH_TIMEOUT(names(m.all()).contains(QStringLiteral("up.txt")), 60'000);

    // The second argument sends the files to another folder than the one shown.
    const std::shared_ptr<TransferJob> into = m.upload({local.filePath(QStringLiteral("up.txt"))}, m.childPath(QStringLiteral("inbox")));
    QTRY_VERIFY_WITH_TIMEOUT(into->isFinished(), 60'000);
    QCOMPARE(readExact(m_folder + QStringLiteral("/inbox/up.txt")), QByteArray("to the server"));

    // Filled by the callback with the local paths that the download made.
    QStringList created;
    const std::shared_ptr<TransferJob> down =
        m.download({QStringLiteral("remote.txt")}, local.path(), [&](const QStringList &made) { created = made; });
    QCOMPARE(down->kind(), TransferJob::Kind::downloadFrom(m_server->alias(), m_folder));
    QCOMPARE(down->sources(), QStringList{m_folder + QStringLiteral("/remote.txt")});
    QTRY_VERIFY_WITH_TIMEOUT(down->isFinished(), 60'000);
    // Compared without waiting: the callback has to have run by the time the job counts as
    // finished.
    QCOMPARE(created, QStringList{local.filePath(QStringLiteral("remote.txt"))});
    QCOMPARE(readExact(local.filePath(QStringLiteral("remote.txt"))), QByteArray("from the server"));
    // With no names there is nothing to transfer, so no job is made and the pointer is null.
    QVERIFY(!m.upload({}));
    QVERIFY(!m.download({}, local.path()));
}

void TestRemoteFolderModel::copiedPaths()
{
    REQUIRE_SSHD(*m_server);
    ModelFixture f;
    RemoteFolderModel &m = f.open(m_server->urlTarget(), m_folder);
    const QString host = displayHost(m_server->urlTarget());
    // No names copies the folder shown itself.
    m.copyPaths({});
    QCOMPARE(f.copied, host + QLatin1Char(':') + m_folder);
    m.copyPaths({QStringLiteral("b"), QStringLiteral("a")});
    // One line per name in the order given, "b" before "a", with no line break after the last.
    QCOMPARE(f.copied, host + QLatin1Char(':') + m_folder + QStringLiteral("/b\n") + host + QLatin1Char(':') + m_folder
                           + QStringLiteral("/a"));
}

void TestRemoteFolderModel::newHostKeyIsOffered_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::newRow("trusted") << true;
    QTest::newRow("refused") << false;
}

void TestRemoteFolderModel::newHostKeyIsOffered()
{
    REQUIRE_SSHD(*m_server);
    QFETCH(bool, trusted);
    // Kept so that the file can be put back at the end; the server and its known hosts serve the
    // other tests too.
    const QByteArray known = readExact(m_server->knownHostsFile());
    // Without this file the server's key is new to ssh, which is what brings up the offer.
    QVERIFY(QFile::remove(m_server->knownHostsFile()));
    ModelFixture f;
    f.trustAnswer = trusted;
    RemoteFolderModel &m = f.open(m_server->alias(), m_folder);
    // The first listing can settle before the offer is made, so the test waits for the offer
    // itself.
    QTRY_COMPARE_WITH_TIMEOUT(f.offers.size(), 1, 60'000);
    // An offer can hold several keys; the server's own has to be among them.
    QVERIFY(f.offers.constFirst().keys.contains(m_server->hostKey()));
    if (trusted) {
        // After a yes the model lists the folder by itself; the test doesn't call reload().
        QTRY_VERIFY_WITH_TIMEOUT(!m.loading() && m.path() == m_folder, 60'000);
        QCOMPARE(m.error(), std::nullopt);
    } else {
        // Lets anything still under way finish, so that the checks see the final state after the
        // refusal.
        waitForPendingWork();
        QVERIFY(m.path().isEmpty());
        QVERIFY(m.error()->contains(QLatin1String("isn't in ~/.ssh/known_hosts yet")));
        // Asked once per connection.
        m.reload();
        f.settle();
        // The reload fails on the unknown key again, but the refusal is remembered and no second
        // offer is made.
        QCOMPARE(f.offers.size(), 1);
    }
    writeFile(m_server->knownHostsFile(), known);
}

void TestRemoteFolderModel::unreachableServer()
{
    REQUIRE_SSHD(*m_server);
    ModelFixture f;
    // Port 1 on the loopback address is expected to have no listener, so the connection is refused
    // quickly and no network is needed.
    RemoteFolderModel &m = f.open(QStringLiteral("ssh://%1@127.0.0.1:1").arg(m_server->user()), std::nullopt);
    // The reason after the colon comes from the failed connection and isn't compared.
    QVERIFY(m.error()->startsWith(QStringLiteral("Can't reach %1@127.0.0.1:1: ").arg(m_server->user())));
    QVERIFY(m.path().isEmpty() && m.all().isEmpty());
    // No server answered, so there was no key to offer.
    QVERIFY(f.offers.isEmpty());
}

QTEST_GUILESS_MAIN(TestRemoteFolderModel)
#include "tst_remotefoldermodel.moc"
