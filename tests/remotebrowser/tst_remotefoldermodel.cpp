// The remote folder model against a real sshd on 127.0.0.1: listing and history, what the
// pane shows of a listing, the changes it makes on the server's disk (new folder, rename,
// delete, the Trash script), the failed change that lists the folder again, and the fetches
// and downloads that bring files here.
#include "fileops/FileOps.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "remotebrowser/RemoteFolderModel.h"
#include "remote/RemoteShell.h"
#include "transfers/TransferJob.h"
#include "transfers/TransferManager.h"
#include "HostileNames.h"
#include "LyingTar.h"
#include "SshServer.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <mutex>

#include <archive_entry.h>
#include <dirent.h>

#include <sys/stat.h>
#include <utime.h>

namespace {

// Milliseconds, an upper bound for waits on the server. A wait ends as soon as its condition
// holds.
constexpr int serverWait = 60'000;

// One call of the recordActivity service. Its last argument, a bool, is not kept.
struct Activity
{
    QString kind, title, detail;
    QStringList paths;
};

// The model's window: answers the prompt and the alert as the test says, keeps what it was
// asked and what it recorded.
struct Window
{
    // What the prompt returns. Empty, as it starts out, stands for a cancelled prompt, so tests of
    // newFolder() and rename() set it first.
    std::optional<QString> answer;
    bool confirms = true;
    // Messages of prompts and of alerts, in the order they came.
    QStringList asked;
    // One entry per alert. Prompts add to `asked` but not here, so the two lists need not have
    // matching indexes.
    QList<bool> critical;
    QList<Activity> activity;
    // Jobs are stored and do not run until a test hands them to a TransferManager.
    QList<std::shared_ptr<TransferJob>> jobs;
    QStringList opened;
    QString clipboard;
    // Copied into the services when services() is called, so it has to be set before that.
    QString cache;

    // The callbacks capture `this`, so the Window has to stay at its address for as long as a
    // model may call them. The fixture keeps it as a member and init() assigns over it in place.
    // The models are locals of the tests and are gone by then.
    RemoteFolderModel::Services services()
    {
        RemoteFolderModel::Services made;
        // Notes the message and returns the prepared answer at once, so no dialog runs and the
        // test goes straight on after the call.
        made.promptForText = [this](const QString &message, const QString &, const QString &, const QString &) {
            asked.append(message);
            return answer;
        };
        made.confirm = [this](bool isCritical, const QString &message, const QString &, const QString &) {
            asked.append(message);
            critical.append(isCritical);
            return confirms;
        };
        made.recordActivity = [this](const QString &kind, const QString &title, const QString &detail,
                                     const QStringList &paths, bool) { activity.append({kind, title, detail, paths}); };
        made.enqueueTransfer = [this](std::shared_ptr<TransferJob> job) { jobs.append(std::move(job)); };
        made.openFile = [this](const QString &path) { opened.append(path); };
        made.setClipboardText = [this](const QString &text) { clipboard = text; };
        made.cacheRoot = cache;
        return made;
    }
};

// Waits until nothing of the model is running: no listing, no script, no fetch.
bool settle(const RemoteFolderModel &model)
{
    // False after the time limit. A change on the server is followed by a new listing, so tests
    // call this before looking at the entries.
    return QTest::qWaitFor([&model] { return !model.loading() && !model.status(); }, serverWait);
}

// Keeps the order of the entries, so it can check sorting as well as content.
QStringList names(const QList<RemoteEntry> &entries)
{
    QStringList result;
    for (const RemoteEntry &entry : entries)
        result.append(entry.name);
    return result;
}

// Asks the model's listing, not the disk. Tests pair it with a look at the real file where both
// matter.
bool listed(const RemoteFolderModel &model, const QString &name)
{
    return model.entry(name).has_value();
}

// While it lives, every login to `server` runs `wrapper` (an sh script; the command asked
// for is in $SSH_ORIGINAL_COMMAND) instead: a server that sends what a hostile one would.
// The key's options hold from a login on, so a connection shared before (or during) ends.
class ForcedCommand
{
public:
    // Puts the command option in front of the saved key, so that sshd runs the script for a login
    // with that key instead of what the client asked for.
    ForcedCommand(const SshServer &server, const QByteArray &wrapper)
        : m_keys(server.folder() + QStringLiteral("/authorized_keys"))
        , m_saved(readExact(m_keys))
    {
        const QString script = server.folder() + QStringLiteral("/wrapper.sh");
        // The script is in place before the key refers to it, so no login can meet a forced
        // command whose script is missing.
        writeFile(script, wrapper);
        writeFile(m_keys, "command=\"/bin/sh " + script.toUtf8() + "\" " + m_saved);
        RemoteShell::endSharedConnections();
    }
    ~ForcedCommand()
    {
        // Puts the keys back as they were read, then ends shared connections so that the next
        // command logs in under the restored options.
        writeFile(m_keys, m_saved);
        RemoteShell::endSharedConnections();
    }
    // Two copies would each restore the key file, the first of them while the other still counts
    // on its wrapper.
    ForcedCommand(const ForcedCommand &) = delete;
    ForcedCommand &operator=(const ForcedCommand &) = delete;

private:
    // Declared before m_saved, whose initializer reads this path: members are initialized in the
    // order of declaration.
    QString m_keys;
    QByteArray m_saved;
};

// The names in a local folder, as the kernel gives them, sorted.
QList<QByteArray> kernelNamesIn(const QString &folder)
{
    // Works with the raw bytes from readdir(), so names that are not valid UTF-8 are compared
    // exactly. A folder that can't be opened gives an empty list, the same as an empty folder.
    QList<QByteArray> found;
    if (DIR *d = ::opendir(FileNames::toKernel(folder).constData())) {
        while (dirent *e = ::readdir(d)) {
            const QByteArray n(e->d_name);
            if (n != "." && n != "..")
                found.append(n);
        }
        ::closedir(d);
    }
    // readdir() promises no order, so the names are sorted to make them comparable.
    std::sort(found.begin(), found.end());
    return found;
}

// Fetches and waits in one call. An empty result stands for a failed fetch and for a wait that ran
// out of time alike.
std::optional<QString> fetched(RemoteFolderModel &model, const QString &name)
{
    QFuture<std::optional<QString>> future = model.fetch(name);
    // Waits by running the event loop, not by blocking in result(), so that work delivered to this
    // thread can go on.
    if (!QTest::qWaitFor([&future] { return future.isFinished(); }, serverWait))
        return std::nullopt;
    return future.result();
}

} // namespace

// init() runs before every test function and every data row and gives it a new Window, a new local
// folder and a new folder on the server. The server process is shared, along with its home folder,
// so what a test changes there has to be undone or cleared.
class TestRemoteFolderModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void listsAndWalksHistory();
    void failedListingKeepsWhatIsShown();
    void visibleEntries_data();
    void visibleEntries();
    void hostileListingsAreCut_data();
    void hostileListingsAreCut();
    void listingIsReadOnAWorker();
    void rootCrumbsAndCopiedPaths();
    void newFolderAndRename();
    void renameRefusals_data();
    void renameRefusals();
    void failedChangeListsAgain();
    void deletesOnServerWithoutTrash();
    void trashScriptKeepsEveryName();
    void fetchesOnceAndAgainWhenChanged();
    void fetchesNeverReachOutsideTheCache();
    void nameNotUtf8KeepsOneCopy();
    void downloadsIntoLocalFolder();
    void hostileNamesOnTheServer_data();
    void hostileNamesOnTheServer();
    void chattyLoginFiles();
    void unconfirmedDeleteIsNotLogged_data();
    void unconfirmedDeleteIsNotLogged();

private:
    std::unique_ptr<SshServer> m_server;
    // Replaced in init(). The assignment deletes the QTemporaryDir of the test before, and its
    // files with it.
    std::unique_ptr<QTemporaryDir> m_local;
    QString m_work; // a fresh folder in the server's home for each test
    // Services made from it point back here, so a model must not outlive the test that built it.
    Window m_window;
};

void TestRemoteFolderModel::initTestCase()
{
    // Started once for the whole class. init() checks for each test that it can be used.
    m_server = std::make_unique<SshServer>();
}

void TestRemoteFolderModel::init()
{
    REQUIRE_SSHD(*m_server);
    m_local = std::make_unique<QTemporaryDir>();
    // The reset comes before the cache path is set, and both come before a test can call
    // services(), which copies that path.
    m_window = Window();
    m_window.cache = m_local->path() + QStringLiteral("/cache");
    // Counts on across tests and data rows: the first gets "/work1", the next "/work2". A folder
    // left behind by one run is therefore not listed by another.
    static int count = 0;
    m_work = m_server->remoteHome() + QStringLiteral("/work") + QString::number(++count);
    QVERIFY(QDir().mkpath(m_work));
}

void TestRemoteFolderModel::listsAndWalksHistory()
{
    QDir().mkpath(m_work + QStringLiteral("/a/b"));
    // Without a path the model opens the login's home folder, as the path check below shows. It
    // already lists when the constructor returns.
    RemoteFolderModel model(m_server->alias(), std::nullopt, m_window.services());
    QVERIFY(model.loading());
    QVERIFY(settle(model));
    QCOMPARE(model.error(), std::nullopt);
    QCOMPARE(model.path(), m_server->remoteHome());
    // The server runs on the machine of the test, so this expects the tests to run on Linux.
    QCOMPARE(model.os(), QStringLiteral("Linux"));
    QVERIFY(model.back().isEmpty());

    const QString a = m_work + QStringLiteral("/a"), b = a + QStringLiteral("/b");
    // Asked for and at once replaced by the next line. m_work therefore does not appear in the
    // history checked below, where home is the one entry.
    model.load(m_work, true);
    model.load(a, true); // the older request is dropped unapplied
    QVERIFY(settle(model));
    QCOMPARE(model.path(), a);
    QCOMPARE(model.back(), QStringList{m_server->remoteHome()});
    // Waiting for this one makes it a real step: the history behind b is home, then a.
    model.load(model.childPath(QStringLiteral("b")), true);
    QVERIFY(settle(model));
    QCOMPARE(model.path(), b);
    // The trailing slash is ignored in the comparison with the current folder, so the back list
    // still has its two entries afterwards.
    model.load(b + QStringLiteral("/"), true); // the folder shown: no history step
    QVERIFY(settle(model));
    QCOMPARE(model.back(), (QStringList{m_server->remoteHome(), a}));

    // Back moves b into the forward list, and the forward step after it takes it out again.
    model.stepHistory(RemoteFolderModel::HistoryAction::back);
    QVERIFY(settle(model));
    QCOMPARE(model.path(), a);
    QCOMPARE(model.forward(), QStringList{b});
    model.stepHistory(RemoteFolderModel::HistoryAction::forward);
    QVERIFY(settle(model));
    QCOMPARE(model.path(), b);
    QVERIFY(model.forward().isEmpty());

    // Going up is a navigation like any other: b goes on the back list, and it is not treated as a
    // step back to a.
    model.goUp();
    QVERIFY(settle(model));
    QCOMPARE(model.path(), a);
    QCOMPARE(model.back().last(), b);
    // Returns to b and leaves a in the forward list, so that the goUp() that follows has something
    // to empty.
    model.stepHistory(RemoteFolderModel::HistoryAction::back);
    QVERIFY(settle(model));
    model.goUp(); // a navigation after going back empties forward
    QVERIFY(settle(model));
    QCOMPARE(model.path(), a);
    QVERIFY(model.forward().isEmpty());
}

// Covers three failures: a folder that has vanished from the history, a host that does not answer,
// and a start folder that does not exist yet.
void TestRemoteFolderModel::failedListingKeepsWhatIsShown()
{
    QDir().mkpath(m_work + QStringLiteral("/gone"));
    touch(m_work + QStringLiteral("/file"));
    RemoteFolderModel model(m_server->urlTarget(), m_work, m_window.services());
    QVERIFY(settle(model));
    // A selection is set as well, so the failing step later meets a pane that is in use.
    model.setSelection({QStringLiteral("file")});
    model.load(model.childPath(QStringLiteral("gone")), true);
    QVERIFY(settle(model));
    QDir(m_work + QStringLiteral("/gone")).removeRecursively();
    // Two steps back without waiting in between. There is one folder behind this one, so the pane
    // must end in m_work and go no further.
    model.stepHistory(RemoteFolderModel::HistoryAction::back);
    model.stepHistory(RemoteFolderModel::HistoryAction::back);
    QVERIFY(settle(model));
    QCOMPARE(model.path(), m_work);
    // Forward leads to "gone", which has been deleted since it was visited.
    model.stepHistory(RemoteFolderModel::HistoryAction::forward);
    QVERIFY(settle(model));
    // The folder is gone: the error names it, and the listing, path and history stay.
    QVERIFY(model.error().has_value());
    QVERIFY2(model.error()->contains(QStringLiteral("Can't open")), qPrintable(*model.error()));
    QCOMPARE(model.path(), m_work);
    // The entry stays in the forward list, so the step can be tried again.
    QCOMPARE(model.forward(), QStringList{m_work + QStringLiteral("/gone")});
    QVERIFY(listed(model, QStringLiteral("file")));

    // A host that cannot be reached is named without "ssh://".
    RemoteFolderModel nowhere(QStringLiteral("ssh://nobody@127.0.0.1:1"), std::nullopt, m_window.services());
    // Nothing was ever listed for this model, so its path stays empty.
    QVERIFY(settle(nowhere));
    QVERIFY(nowhere.error().has_value());
    QVERIFY(nowhere.path().isEmpty());
    QVERIFY2(!nowhere.error()->contains(QStringLiteral("ssh://")), qPrintable(*nowhere.error()));

    // Trying again after a failed start retries the folder asked for.
    const QString later = m_work + QStringLiteral("/later");
    // The folder does not exist yet, so the first listing fails. It is made afterwards, and
    // reload() must ask for it again and not fall back to the home folder.
    RemoteFolderModel start(m_server->alias(), later, m_window.services());
    QVERIFY(settle(start));
    QVERIFY(start.error().has_value());
    QVERIFY(QDir().mkpath(later));
    start.reload();
    QVERIFY(settle(start));
    QCOMPARE(start.error(), std::nullopt);
    QCOMPARE(start.path(), later);
}

void TestRemoteFolderModel::visibleEntries_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("showHidden");
    QTest::addColumn<QList<RemoteFolderModel::SortRule>>("order");
    QTest::addColumn<QStringList>("expected");
    using Key = RemoteFolderModel::SortKey;
    // The second value of a rule is true for ascending and false for descending.
    const QList<RemoteFolderModel::SortRule> byName = {{Key::name, true}};
    // Case is ignored, so "b dir" precedes "Z dir" and "a.txt" precedes "B.log". Digits count as
    // numbers, so file9 comes before file10, where a comparison by characters would put "1" before
    // "9".
    QTest::newRow("names, folders first, digits by value")
        << QString() << false << byName
        << QStringList{"b dir", "Z dir", "a.txt", "B.log", "file9", "file10", "note.txt"};
    // Hidden entries join their own group: .cache leads the folders and .profile leads the files.
    QTest::newRow("hidden shown") << QString() << true << byName
                                  << QStringList{".cache", "b dir", "Z dir", ".profile", "a.txt", "B.log", "file9",
                                                 "file10", "note.txt"};
    // The spaces and the tab around the text are dropped before matching, and TXT in capitals
    // finds .txt. Folders are filtered like files, so neither of them remains.
    QTest::newRow("filter trimmed, any case") << QStringLiteral("  TXT\t") << false << byName
                                              << QStringList{"a.txt", "note.txt"};
    // Trimmed to nothing, this must act like no filter, not like a search for spaces.
    QTest::newRow("filter of spaces") << QStringLiteral("   ") << false << byName
                                      << QStringList{"b dir", "Z dir", "a.txt", "B.log", "file9", "file10", "note.txt"};
    // The contents written in visibleEntries() are 5, 4, 3, 2 and 1 bytes long, for file10, file9,
    // note.txt, B.log and a.txt. Descending order applies to the files, while the folders stay
    // above them in name order.
    QTest::newRow("size descending keeps folders first")
        << QString() << false
        << QList<RemoteFolderModel::SortRule>{{Key::size, false}, {Key::name, true}}
        << QStringList{"b dir", "Z dir", "file10", "file9", "note.txt", "B.log", "a.txt"};
    // Entries of the same kind are ordered by the second rule: the two without an extension, then
    // the log, then the two text files.
    QTest::newRow("kind then name") << QString() << false
                                    << QList<RemoteFolderModel::SortRule>{{Key::kind, true}, {Key::name, true}}
                                    << QStringList{"b dir", "Z dir", "file9", "file10", "B.log", "a.txt", "note.txt"};
    // Each group is reversed by itself, so the folders stay on top even in descending order.
    QTest::newRow("name descending") << QString() << false << QList<RemoteFolderModel::SortRule>{{Key::name, false}}
                                     << QStringList{"Z dir", "b dir", "note.txt", "file10", "file9", "B.log", "a.txt"};
}

void TestRemoteFolderModel::visibleEntries()
{
    QFETCH(QString, filter);
    QFETCH(bool, showHidden);
    QFETCH(QList<RemoteFolderModel::SortRule>, order);
    QFETCH(QStringList, expected);
    // The length of each content is what the rows sorted by size depend on. Changing a text here
    // changes their expected order.
    writeFile(m_work + QStringLiteral("/a.txt"), "1");
    writeFile(m_work + QStringLiteral("/B.log"), "22");
    writeFile(m_work + QStringLiteral("/note.txt"), "333");
    writeFile(m_work + QStringLiteral("/file9"), "4444");
    writeFile(m_work + QStringLiteral("/file10"), "55555");
    writeFile(m_work + QStringLiteral("/.profile"), "");
    QDir().mkpath(m_work + QStringLiteral("/.cache"));
    QDir().mkpath(m_work + QStringLiteral("/Z dir"));
    QDir().mkpath(m_work + QStringLiteral("/b dir"));
    // Chosen after the listing, and while it is read (the worker sorts by the order it was
    // given, so the model sorts again).
    RemoteFolderModel model(m_server->alias(), m_work, m_window.services(), showHidden);
    // The first model has its listing when the filter and the order arrive, so they work on
    // entries that are already there.
    QVERIFY(settle(model));
    model.setFilter(filter);
    model.setSortOrder(order);
    QCOMPARE(names(model.visibleEntries()), expected);
    RemoteFolderModel early(m_server->alias(), m_work, m_window.services(), showHidden);
    // The second model gets the same settings before its listing has arrived and must end with the
    // same rows.
    early.setFilter(filter);
    early.setSortOrder(order);
    QVERIFY(settle(early));
    QCOMPARE(names(early.visibleEntries()), expected);
    // The count has to agree with the list it counts.
    QCOMPARE(early.visibleCount(), expected.size());
}

void TestRemoteFolderModel::hostileListingsAreCut_data()
{
    QTest::addColumn<QByteArray>("wrapper"); // empty: the server runs the listing as asked
    QTest::addColumn<int>("files");          // "entry-NNNN" files in the folder
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("outcome"); // "cut", "late" (some entries shown) or "silent" (an error)
    // 32 MiB, or 33,554,432 bytes: far more than 3000 short entries take, so rows using it test
    // another limit than the bytes.
    const qint64 plenty = qint64(32) << 20;
    // 3000 entries need well over 20,000 bytes, so the byte limit cuts first. The entry limit of
    // 250,000 is out of reach.
    QTest::newRow("folder past the byte limit") << QByteArray() << 3000 << qint64(20'000) << 250'000
                                                << QStringLiteral("cut");
    QTest::newRow("folder past the entry limit") << QByteArray() << 3000 << plenty << 100 << QStringLiteral("cut");
    // The wrapper first sends the true listing and then adds entries in the same form, ending in a
    // NUL, without stopping. Counting starts above 100000, so these names have six digits and the
    // pattern in the test can tell them from real files.
    QTest::newRow("server sending entries without end")
        << QByteArray("sh -c \"$SSH_ORIGINAL_COMMAND\"; i=100000; "
                      "while :; do i=$((i+1)); printf 'f\\t1\\t1\\tflood%s\\000' $i; done")
        << 3 << qint64(50'000) << 250'000 << QStringLiteral("cut");
    // Passes on the first 20,000 bytes and then keeps the connection open for 20 seconds, longer
    // than the 6 seconds allowed. The end of the data is not marked as a true end of the listing.
    QTest::newRow("server stalling inside an entry")
        << QByteArray("sh -c \"$SSH_ORIGINAL_COMMAND\" | head -c 20000; sleep 20") << 3000 << plenty << 250'000
        << QStringLiteral("late");
    // Not a single byte arrives before the time is up, so there is nothing to show and the result
    // is an error instead of a note.
    QTest::newRow("server sending nothing") << QByteArray("sleep 20") << 3 << plenty << 250'000
                                            << QStringLiteral("silent");
}

void TestRemoteFolderModel::hostileListingsAreCut()
{
    QFETCH(QByteArray, wrapper);
    QFETCH(int, files);
    QFETCH(qint64, bytes);
    QFETCH(int, entries);
    QFETCH(QString, outcome);
    // Numbers are padded to four digits, so 7 gives "entry-0007", which fits the pattern used
    // below.
    for (int i = 0; i < files; ++i)
        touch(m_work + QStringLiteral("/entry-%1").arg(i, 4, 10, QLatin1Char('0')));
    // An optional, so the forced command can be ended in mid-test. If a check fails earlier,
    // leaving the function ends it too.
    std::optional<ForcedCommand> forced;
    if (!wrapper.isEmpty())
        forced.emplace(*m_server, wrapper);
    RemoteFolderModel::Services services = m_window.services();
    // In order: bytes, entries and seconds. The time limit has to stay below the 20 seconds the
    // wrappers sleep.
    services.listingLimits = {bytes, entries, 6.0};
    RemoteFolderModel model(m_server->alias(), m_work, services);
    QVERIFY(settle(model));

    // A first listing with no data leaves the model as if it had not connected: no entries, no
    // path and no note.
    if (outcome == u"silent") {
        QCOMPARE(model.error(), std::optional<QString>(QStringLiteral("velto-test didn't list the folder within 6 seconds.")));
        QVERIFY(model.all().isEmpty());
        QVERIFY(model.path().isEmpty());
        QCOMPARE(model.note(), std::nullopt);
        return;
    }
    // A cut listing is not an error. The pane shows what came and explains it in the note.
    QCOMPARE(model.error(), std::nullopt);
    QCOMPARE(model.path(), m_work);
    const qsizetype shown = model.all().size();
    QVERIFY(shown > 0);
    // Only the row with an entry limit of 100 for 3000 files gets here; it must show exactly 100.
    // Where bytes or time cut the listing, the count depends on the data, so it just has to be
    // above zero.
    if (entries < files)
        QCOMPARE(shown, entries);
    // The number in the note is the number of entries really shown, not the limit that was set.
    const QString first = QStringLiteral("Velto shows the first %1 items of this folder: ").arg(shown);
    const QString reason = outcome == u"late" ? QStringLiteral("the server didn't send the rest within 6 seconds.")
                                              : QStringLiteral("the server sent more than Velto reads.");
    QCOMPARE(model.note(), std::optional<QString>(first + reason));
    // Only whole names: an entry cut in two is never shown.
    static const QRegularExpression whole(QStringLiteral("^(entry-\\d{4}|flood\\d{6})$"));
    for (const RemoteEntry &entry : model.all())
        QVERIFY2(whole.match(entry.name).hasMatch(), qPrintable(entry.name));
    // Nothing here is hidden or filtered, so the visible entries are as many as those listed.
    QCOMPARE(model.visibleCount(), shown);

    // A whole listing afterwards says nothing more.
    forced.reset();
    // Set before the reload to show that the filter stays in force for the next listing.
    model.setFilter(QStringLiteral("entry-000"));
    QDir work(m_work);
    // Empties the folder and leaves one file, so the same limits no longer cut anything and the
    // note must go.
    for (const QString &name : work.entryList(QDir::Files))
        work.remove(name);
    touch(m_work + QStringLiteral("/entry-0001"));
    model.reload();
    QVERIFY(settle(model));
    QCOMPARE(model.note(), std::nullopt);
    QCOMPARE(names(model.visibleEntries()), QStringList{QStringLiteral("entry-0001")});
}

// Parsing on the thread of the window would stall it for long listings. The test replaces the
// parser with one that notes its thread and then calls the real one.
void TestRemoteFolderModel::listingIsReadOnAWorker()
{
    for (int i = 0; i < 50; ++i)
        touch(m_work + QStringLiteral("/entry-%1").arg(i, 4, 10, QLatin1Char('0')));
    // The worker threads append to the list and this thread reads it, so both take the lock.
    std::mutex lock;
    QList<QThread *> threads;
    RemoteFolderModel::Services services = m_window.services();
    // Captures locals by reference, so no listing may still be running when the test ends. The
    // settle() calls see to that.
    services.parseListing = [&](QByteArrayView output, bool complete, qsizetype maxEntries) {
        {
            std::lock_guard guard(lock);
            threads.append(QThread::currentThread());
        }
        // Outside the inner block, so the lock is not held while parsing.
        return parseRemoteListing(output, complete, maxEntries);
    };
    RemoteFolderModel model(m_server->alias(), m_work, services);
    QVERIFY(settle(model));
    QCOMPARE(model.all().size(), 50);
    model.reload();
    QVERIFY(settle(model));
    std::lock_guard guard(lock);
    // The first listing and the reload, so two calls. A different number would mean a parse that
    // was skipped or done twice.
    QCOMPARE(threads.size(), 2);
    for (QThread *thread : threads)
        QVERIFY(thread != QThread::currentThread());
}

void TestRemoteFolderModel::rootCrumbsAndCopiedPaths()
{
    RemoteFolderModel root(m_server->urlTarget(), QStringLiteral("/"), m_window.services());
    QVERIFY(settle(root));
    QCOMPARE(root.path(), QStringLiteral("/"));
    // The root has a single crumb, with "/" as its name and its path.
    QCOMPARE(root.crumbs(), (QList<std::pair<QString, QString>>{{"/", "/"}}));
    // The root already ends in a slash, so joining must not give "//etc".
    QCOMPARE(root.childPath(QStringLiteral("etc")), QStringLiteral("/etc"));
    // The generation goes up when a listing starts. Unchanged after goUp(), it shows that nothing
    // is asked of the server at the root.
    const int generation = root.loadGeneration();
    root.goUp();
    QCOMPARE(root.loadGeneration(), generation);
    root.copyPaths({});
    const QString shown = m_server->user() + QStringLiteral("@127.0.0.1:") + QString::number(m_server->port());
    QCOMPARE(m_window.clipboard, shown + QStringLiteral(":/"));

    RemoteFolderModel work(m_server->alias(), m_work, m_window.services());
    QVERIFY(settle(work));
    // The expected crumbs are the root and then the pieces of the path: "/home/u/work3" gives "/",
    // "home", "u", "work3".
    QStringList expected = {"/"};
    for (const QString &piece : m_work.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        expected.append(piece);
    QStringList crumbNames;
    for (const auto &crumb : work.crumbs())
        crumbNames.append(crumb.first);
    QCOMPARE(crumbNames, expected);
    QCOMPARE(work.crumbs().last().second, m_work);
    // The lines follow the order the names were given in, b before a, with one full location per
    // line.
    work.copyPaths({QStringLiteral("b"), QStringLiteral("a")});
    QCOMPARE(m_window.clipboard, QStringLiteral("velto-test:") + m_work + QStringLiteral("/b\nvelto-test:") + m_work
                                     + QStringLiteral("/a"));
}

void TestRemoteFolderModel::newFolderAndRename()
{
    writeFile(m_work + QStringLiteral("/report.txt"), "report");
    RemoteFolderModel model(m_server->alias(), m_work, m_window.services());
    QVERIFY(settle(model));

    // Set before newFolder(), which asks for the name through the prompt service.
    m_window.answer = QStringLiteral("untitled folder");
    model.newFolder();
    // The status appears at once, before the event loop has run, so the user sees the step from
    // its start.
    QCOMPARE(model.status(), QStringLiteral("New Folder\u2026"));
    QVERIFY(settle(model));
    QCOMPARE(m_window.asked, QStringList{QStringLiteral("New folder on velto-test")});
    // Looks at the server's disk as well as at the listing: the folder has to exist and the model
    // has to have listed again.
    QVERIFY(QFileInfo(m_work + QStringLiteral("/untitled folder")).isDir());
    QVERIFY(listed(model, QStringLiteral("untitled folder")));
    // One successful change gives one entry, with the full path on the server as its detail.
    QCOMPARE(m_window.activity.size(), 1);
    QCOMPARE(m_window.activity[0].kind, QStringLiteral("remote"));
    QCOMPARE(m_window.activity[0].title, QStringLiteral("New Folder on velto-test"));
    QCOMPARE(m_window.activity[0].detail, m_work + QStringLiteral("/untitled folder"));

    // A name that a shell or a tool would read as something else arrives as it is.
    const QString hostile = QStringLiteral("-rf $(touch CANARY) it's");
    // The name starts like an option, holds a command substitution and has a single quote, which
    // would end a quoted shell word. It has to reach the disk unchanged.
    m_window.answer = hostile;
    model.rename(QStringLiteral("report.txt"));
    QVERIFY(settle(model));
    QCOMPARE(model.error(), std::nullopt);
    QCOMPARE(readExact(m_work + QLatin1Char('/') + hostile), QByteArray("report"));
    QVERIFY(!QFileInfo::exists(m_work + QStringLiteral("/report.txt")));
    // A shell that ran the substitution would have left this file in the home folder.
    QVERIFY(!QFileInfo::exists(m_server->remoteHome() + QStringLiteral("/CANARY")));
    QVERIFY(listed(model, hostile));
    QCOMPARE(m_window.activity.last().title, QStringLiteral("Rename on velto-test"));

    // A change of case only.
    QFuture<bool> renamed = model.renameTo(QStringLiteral("untitled folder"), QStringLiteral("Untitled Folder"));
    // The future tells how the rename ended. The listing that follows it has its own end, so
    // settle() comes after it.
    QTRY_VERIFY_WITH_TIMEOUT(renamed.isFinished(), serverWait);
    QVERIFY(renamed.result());
    QVERIFY(settle(model));
    QVERIFY(QFileInfo(m_work + QStringLiteral("/Untitled Folder")).isDir());
    QVERIFY(listed(model, QStringLiteral("Untitled Folder")));
}

void TestRemoteFolderModel::renameRefusals_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // What appears under the target name after the model has listed the folder, so that the model
    // can't know of it.
    QTest::addColumn<QString>("madeSince"); // "file", "link" (dangling) or "" (nothing)
    QTest::addColumn<QString>("error");
    // The name is in the listing, so this has its own message. The other rows get theirs from the
    // failed rename.
    QTest::newRow("a name of the listing") << "a.txt" << "b.txt" << "" << "\u201Cb.txt\u201D already exists here.";
    QTest::newRow("made since the listing") << "a.txt" << "c.txt" << "file" << "Rename failed: already exists";
    // A test for existence that follows links would take the name for free, and the link would be
    // overwritten.
    QTest::newRow("a dangling link made since") << "a.txt" << "c.txt" << "link" << "Rename failed: already exists";
    // A change of case alone is a valid rename, as newFolderAndRename() shows. Here a.txt and
    // A.txt are two different files, so it must be refused.
    QTest::newRow("case only, another file made since") << "a.txt" << "A.txt" << "file" << "Rename failed: already exists";
    QTest::newRow("case only, a dangling link made since") << "a.txt" << "A.txt" << "link"
                                                           << "Rename failed: already exists";
}

void TestRemoteFolderModel::renameRefusals()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, madeSince);
    QFETCH(QString, error);
    writeFile(m_work + QStringLiteral("/a.txt"), "a");
    writeFile(m_work + QStringLiteral("/b.txt"), "b");
    // The listing has to be complete before the target is made below; otherwise the model would
    // already have the name.
    RemoteFolderModel model(m_server->alias(), m_work, m_window.services());
    QVERIFY(settle(model));
    const QString target = m_work + QLatin1Char('/') + to;
    if (madeSince == u"file")
        writeFile(target, "there first");
    else if (madeSince == u"link")
        QVERIFY(::symlink("nowhere", FileNames::toKernel(target).constData()) == 0);

    QFuture<bool> renamed = model.renameTo(from, to);
    QTRY_VERIFY_WITH_TIMEOUT(renamed.isFinished(), serverWait);
    // A refusal is a finished future holding false.
    QVERIFY(!renamed.result());
    QVERIFY(settle(model));
    // Checked after the new listing, which must not wipe the message.
    QCOMPARE(model.error(), error);
    // The source keeps its name and content, and whatever stood at the target is still there.
    QCOMPARE(readExact(m_work + QLatin1Char('/') + from), QByteArray("a"));
    if (madeSince == u"file")
        QCOMPARE(readExact(target), QByteArray("there first"));
    else if (madeSince == u"link")
        QCOMPARE(QFileInfo(target).symLinkTarget().endsWith(QStringLiteral("nowhere")), true);
    // What the server has is what the listing shows.
    QCOMPARE(listed(model, to), true);
}

void TestRemoteFolderModel::failedChangeListsAgain()
{
    writeFile(m_work + QStringLiteral("/old.txt"), "old");
    RemoteFolderModel model(m_server->alias(), m_work, m_window.services());
    QVERIFY(settle(model));
    QVERIFY(listed(model, QStringLiteral("old.txt")));
    // Both changes happen behind the model's back: old.txt is still listed but gone from the disk,
    // and since.txt is there but not listed.
    QFile::remove(m_work + QStringLiteral("/old.txt"));
    writeFile(m_work + QStringLiteral("/since.txt"), "since");

    // The new name is free, so it is the missing source that makes this fail.
    QFuture<bool> renamed = model.renameTo(QStringLiteral("old.txt"), QStringLiteral("new.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(renamed.isFinished(), serverWait);
    QVERIFY(!renamed.result());
    QVERIFY(settle(model));
    QVERIFY(model.error().has_value());
    QVERIFY2(model.error()->startsWith(QStringLiteral("Rename failed: ")), qPrintable(*model.error()));
    // The old row is gone and the new file has appeared, which takes a fresh listing after the
    // failure. The error message survives it.
    QCOMPARE(names(model.visibleEntries()), QStringList{QStringLiteral("since.txt")});
    // The failure is logged once, under the kind "error", and no entry claims success.
    QCOMPARE(m_window.activity.size(), 1);
    QCOMPARE(m_window.activity[0].kind, QStringLiteral("error"));
    QCOMPARE(m_window.activity[0].title, QStringLiteral("Rename on velto-test failed"));
}

void TestRemoteFolderModel::deletesOnServerWithoutTrash()
{
    writeFile(m_work + QStringLiteral("/one"), "1");
    writeFile(m_work + QStringLiteral("/keep"), "k");
    // A folder whose name reads like options to rm, with a file inside, so deleting it has to
    // handle both the name and the contents.
    writeFile(m_work + QStringLiteral("/-rf dir/inside"), "2");
    RemoteFolderModel model(m_server->alias(), m_work, m_window.services());
    QVERIFY(settle(model));

    // Declined first: the question is asked as critical, no status appears and the files stay.
    m_window.confirms = false;
    model.trash({QStringLiteral("-rf dir"), QStringLiteral("one")});
    QCOMPARE(m_window.asked, QStringList{QStringLiteral("Delete 2 items on velto-test?")});
    QCOMPARE(m_window.critical, QList<bool>{true});
    QVERIFY(!model.status());
    QVERIFY(QFileInfo::exists(m_work + QStringLiteral("/one")));

    m_window.confirms = true;
    // The same call, now confirmed. The neighbour "keep" must survive.
    model.trash({QStringLiteral("-rf dir"), QStringLiteral("one")});
    QCOMPARE(m_window.asked.last(), QStringLiteral("Delete 2 items on velto-test?"));
    QVERIFY(settle(model));
    QVERIFY(!QFileInfo::exists(m_work + QStringLiteral("/one")));
    QVERIFY(!QFileInfo::exists(m_work + QStringLiteral("/-rf dir")));
    QVERIFY(QFileInfo::exists(m_work + QStringLiteral("/keep")));
    QCOMPARE(names(model.visibleEntries()), QStringList{QStringLiteral("keep")});
    QCOMPARE(m_window.activity.last().title, QStringLiteral("Delete on velto-test"));
    // A single item is named in the question; two or more are counted.
    model.trash({QStringLiteral("keep")});
    QCOMPARE(m_window.asked.last(), QStringLiteral("Delete \u201Ckeep\u201D on velto-test?"));
    QVERIFY(settle(model));
}

// A macOS server keeps a Trash in the home folder; the script is the same sh on any server,
// so it is tried here on this one.
void TestRemoteFolderModel::trashScriptKeepsEveryName()
{
    const QString trash = m_server->remoteHome() + QStringLiteral("/.Trash");
    // The home folder is shared by the tests, so the Trash is emptied first to make the numbering
    // below predictable.
    QDir(trash).removeRecursively();
    QVERIFY(QDir().mkpath(trash));
    writeFile(trash + QStringLiteral("/x"), "first");
    writeFile(trash + QStringLiteral("/x 2"), "second");
    // A dangling link also takes up a name. A check that follows links would treat "x 3" as free
    // and replace it.
    QVERIFY(::symlink("gone", FileNames::toKernel(trash + QStringLiteral("/x 3")).constData()) == 0);
    // Must end as "x 4", because "x", "x 2" and "x 3" are taken.
    writeFile(m_work + QStringLiteral("/x"), "third");
    // The name ends in a newline, which command substitution in sh strips, so a script that passes
    // names through it would lose the last character.
    writeFile(m_work + QStringLiteral("/line\n"), "fourth");
    // A dangling link as the item itself: the link has to be moved, although its target does not
    // exist.
    QVERIFY(::symlink("nothing", FileNames::toKernel(m_work + QStringLiteral("/dangling")).constData()) == 0);

    // Runs the script directly, without a model, with the paths as its arguments. The call returns
    // when the script has ended.
    const RemoteShell::Output output = RemoteShell::run(
        m_server->alias(), RemoteFolderModel::trashScript(),
        {m_work + QStringLiteral("/x"), m_work + QStringLiteral("/line\n"), m_work + QStringLiteral("/dangling")},
        RemoteShell::defaultTimeLimit);
    QCOMPARE(output.status, 0);
    // What was in the Trash before keeps its names and contents; the newcomer gives way.
    QCOMPARE(readExact(trash + QStringLiteral("/x")), QByteArray("first"));
    QCOMPARE(readExact(trash + QStringLiteral("/x 2")), QByteArray("second"));
    QVERIFY(QFileInfo(trash + QStringLiteral("/x 3")).isSymLink());
    QCOMPARE(readExact(trash + QStringLiteral("/x 4")), QByteArray("third"));
    QCOMPARE(readExact(trash + QStringLiteral("/line\n")), QByteArray("fourth"));
    QVERIFY(QFileInfo(trash + QStringLiteral("/dangling")).isSymLink());
    // The flags include hidden entries and, through System, broken links. Without them a dangling
    // link left behind could go unnoticed.
    QVERIFY(QDir(m_work).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

void TestRemoteFolderModel::fetchesOnceAndAgainWhenChanged()
{
    const QString remote = m_work + QStringLiteral("/photo notes.txt");
    writeFile(remote, "version one");
    RemoteFolderModel model(m_server->alias(), m_work, m_window.services());
    QVERIFY(settle(model));

    // The first fetch has nothing in the cache to use, so it goes to the server and shows its
    // status straight away.
    QFuture<std::optional<QString>> first = model.fetch(QStringLiteral("photo notes.txt"));
    QCOMPARE(model.status(), QStringLiteral("Fetching photo notes.txt\u2026"));
    QTRY_VERIFY_WITH_TIMEOUT(first.isFinished(), serverWait);
    QVERIFY(first.result().has_value());
    const QString local = *first.result();
    // The place in the cache is the host's name followed by the full path on the server, so files
    // of the same name from different folders don't meet.
    QVERIFY2(local.startsWith(m_window.cache + QStringLiteral("/velto-test") + m_work), qPrintable(local));
    QCOMPARE(readExact(local), QByteArray("version one"));

    // Same size and date on the server: the copy here is used without asking the server.
    struct stat info {};
    // Taken before the file is rewritten, to put the old date back afterwards.
    QVERIFY(::stat(FileNames::toKernel(remote).constData(), &info) == 0);
    // "version two" has 11 bytes like "version one". With the date restored, size and date give no
    // sign of the change.
    writeFile(remote, "version two");
    utimbuf times{info.st_atime, info.st_mtime};
    QVERIFY(::utime(FileNames::toKernel(remote).constData(), &times) == 0);
    QFuture<std::optional<QString>> second = model.fetch(QStringLiteral("photo notes.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(second.isFinished(), serverWait);
    QCOMPARE(second.result(), std::optional<QString>(local));
    // The old text proves that the file was not fetched again. It also marks the limit of the
    // check: a change that keeps both size and date is not noticed.
    QCOMPARE(readExact(local), QByteArray("version one"));

    // Grown on the server: fetched anew, and opened.
    writeFile(remote, "version three, longer");
    // The text went from 11 to 21 bytes. The reload gives the model the new size to compare with
    // that of its copy.
    model.reload();
    QVERIFY(settle(model));
    // open() fetches first and passes the local path to the openFile service when the file is
    // here, so the result is awaited there.
    model.open(QStringLiteral("photo notes.txt"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window.opened, QStringList{local}, serverWait);
    QCOMPARE(readExact(local), QByteArray("version three, longer"));

    // A name the server does not have: the future still finishes, with no path, and the model
    // keeps an error.
    QFuture<std::optional<QString>> missing = model.fetch(QStringLiteral("not there"));
    QTRY_VERIFY_WITH_TIMEOUT(missing.isFinished(), serverWait);
    QCOMPARE(missing.result(), std::nullopt);
    QVERIFY(model.error().has_value());
}

void TestRemoteFolderModel::fetchesNeverReachOutsideTheCache()
{
    // A folder of this computer a lying server would like to write into.
    const QString victim = m_local->path() + QStringLiteral("/victim");
    // Holds one file, whose content and whose being alone in the folder are checked at the end.
    QVERIFY(QDir().mkpath(victim));
    QVERIFY(writeExact(victim + QStringLiteral("/evil.txt"), "precious"));
    writeFile(m_work + QStringLiteral("/docs/evil.txt"), "the server's copy");
    RemoteFolderModel model(m_server->alias(), m_work, m_window.services());
    QVERIFY(settle(model));
    // Where the copies of this folder go: the cache root, the host's name and the path on the
    // server.
    const QString cacheFolder = m_window.cache + QStringLiteral("/velto-test") + m_work;

    // Opening "docs" as a file, the server sends a link by that name.
    {
        // Lives as long as this block, so the fetches after it get honest answers again.
        LyingTar lying(*m_server);
        QVERIFY(lying.isReady());
        // The member has the name that was asked for, but it is a symbolic link to the victim
        // folder and not a file.
        QVERIFY(lying.send({LyingTar::Member{"docs", AE_IFLNK, {}, QFile::encodeName(victim), false, 0777}}));
        QCOMPARE(fetched(model, QStringLiteral("docs")), std::nullopt);
        QVERIFY(model.error() && model.error()->contains(QLatin1String("1 link left out")));
        // Refusing is not enough: a link left in the cache could lead a later fetch astray.
        QVERIFY(!QFileInfo(cacheFolder + QStringLiteral("/docs")).isSymLink());

        // A link then a file through it, in one stream.
        QVERIFY(lying.send({LyingTar::Member{"evil.txt", AE_IFLNK, {}, QFile::encodeName(victim + "/evil.txt"), false, 0777},
                            LyingTar::Member{"evil.txt/x", AE_IFREG, "x", {}, false, 0644}}));
        // The second member's path goes through the first, so unpacking in order would write
        // through the link if the link had been made.
        QCOMPARE(fetched(model, QStringLiteral("evil.txt")), std::nullopt);
        QVERIFY(!QFileInfo(cacheFolder + QStringLiteral("/evil.txt")).isSymLink());
    }

    // A link left in the cache (by an older Velto) where a folder goes is never followed: the
    // file opened in the server's "docs" lands in the cache, and the victim keeps its own.
    QVERIFY(QFile::link(victim, cacheFolder + QStringLiteral("/docs")));
    // Lists the server's real "docs" folder, whose place in the cache is now taken by the link to
    // the victim.
    model.load(m_work + QStringLiteral("/docs"), true);
    QVERIFY(settle(model));
    const std::optional<QString> copy = fetched(model, QStringLiteral("evil.txt"));
    QVERIFY2(copy, qPrintable(model.error().value_or(QString())));
    QCOMPARE(*copy, cacheFolder + QStringLiteral("/docs/evil.txt"));
    // The link has been replaced by a real folder, so later files go there as well.
    QVERIFY(!QFileInfo(cacheFolder + QStringLiteral("/docs")).isSymLink());
    QCOMPARE(readExact(*copy), QByteArray("the server's copy"));
    // Both the content and the list of names are checked, so a changed file and an added one would
    // each show up.
    QCOMPARE(readExact(victim + QStringLiteral("/evil.txt")), QByteArray("precious"));
    QCOMPARE(kernelNamesIn(victim), QList<QByteArray>{"evil.txt"});
}

void TestRemoteFolderModel::nameNotUtf8KeepsOneCopy()
{
    // The byte 0xE9 on its own is not valid UTF-8. fromKernel() and toKernel() carry it through
    // QString, and a plain decoding would lose it.
    const QString name = FileNames::fromKernel("caf\xe9.txt");
    const QString remote = m_work + QLatin1Char('/') + name;
    QVERIFY(writeExact(remote, "first"));
    RemoteFolderModel model(m_server->alias(), m_work, m_window.services());
    QVERIFY(settle(model));
    // The name must come through the listing in the same form, or the fetch below would ask for a
    // file that does not exist.
    QVERIFY(listed(model, name));
    const QString cacheFolder = m_window.cache + QStringLiteral("/velto-test") + m_work;

    const std::optional<QString> first = fetched(model, name);
    QVERIFY2(first, qPrintable(model.error().value_or(QString())));
    QCOMPARE(*first, cacheFolder + QLatin1Char('/') + name);
    QCOMPARE(readExact(*first), QByteArray("first"));

    // Unchanged: the same copy, not "café 2.txt".
    QCOMPARE(fetched(model, name), first);
    // Compares raw bytes on the disk: one file, under exactly the server's name.
    QCOMPARE(kernelNamesIn(cacheFolder), QList<QByteArray>{"caf\xe9.txt"});

    // Changed on the server: replaced in place.
    QCOMPARE(::unlink(FileNames::toKernel(remote).constData()), 0);
    // The new content is longer, so the changed size makes the next fetch replace the copy.
    QVERIFY(writeExact(remote, "second, longer"));
    model.reload();
    QVERIFY(settle(model));
    // The same local path as before, so whoever holds it finds the new content there.
    QCOMPARE(fetched(model, name), first);
    QCOMPARE(readExact(*first), QByteArray("second, longer"));
    QCOMPARE(kernelNamesIn(cacheFolder), QList<QByteArray>{"caf\xe9.txt"});
    FileSystem::removeTree(m_local->path());
}

void TestRemoteFolderModel::downloadsIntoLocalFolder()
{
    writeFile(m_work + QStringLiteral("/a.txt"), "alpha");
    writeFile(m_work + QStringLiteral("/folder/b.txt"), "beta");
    RemoteFolderModel model(m_server->urlTarget(), m_work, m_window.services());
    QVERIFY(settle(model));
    const QString into = m_local->path() + QStringLiteral("/into");
    QVERIFY(QDir().mkpath(into));
    // Written by the callback when the job is done, so it is declared ahead of the manager that
    // runs the job.
    QStringList created;
    model.download({QStringLiteral("a.txt"), QStringLiteral("folder")}, into,
                   [&created](const QStringList &made) { created = made; });
    // download() has queued the job and nothing has been copied yet. The job is first checked for
    // its kind and destination.
    QCOMPARE(m_window.jobs.size(), 1);
    const std::shared_ptr<TransferJob> job = m_window.jobs.first();
    QCOMPARE(job->kind(), TransferJob::Kind::downloadFrom(m_server->urlTarget(), m_work));
    QCOMPARE(job->destination(), std::optional<QString>(into));

    FileOps ops;
    TransferManager manager(ops);
    // The test plays the part of the window here and gives the queued job to a real manager.
    manager.enqueue(job);
    QTRY_VERIFY_WITH_TIMEOUT(job->isFinished(), serverWait);
    QCOMPARE(job->phase().which, TransferJob::Phase::done);
    QCOMPARE(readExact(into + QStringLiteral("/a.txt")), QByteArray("alpha"));
    QCOMPARE(readExact(into + QStringLiteral("/folder/b.txt")), QByteArray("beta"));
    // The two requested items, a.txt and folder. The file inside the folder is not counted by
    // itself.
    QCOMPARE(created.size(), 2);

    // An upload into a folder of the listing refreshes the model when it is done.
    writeFile(m_local->path() + QStringLiteral("/up.txt"), "up");
    // The second argument is the folder on the server to send to, here one below the folder shown.
    model.upload({m_local->path() + QStringLiteral("/up.txt")}, model.childPath(QStringLiteral("folder")));
    QCOMPARE(m_window.jobs.size(), 2);
    // Taken before the job starts, so a listing begun by its end can't be missed.
    const int generation = model.loadGeneration();
    manager.enqueue(m_window.jobs.last());
    QTRY_VERIFY_WITH_TIMEOUT(m_window.jobs.last()->isFinished(), serverWait);
    QCOMPARE(readExact(m_work + QStringLiteral("/folder/up.txt")), QByteArray("up"));
    // A higher number means that a listing was started. settle() then lets it finish before the
    // model goes away.
    QVERIFY(model.loadGeneration() > generation);
    QVERIFY(settle(model));
}

void TestRemoteFolderModel::hostileNamesOnTheServer_data()
{
    QTest::addColumn<QString>("name");
    // One row per name. A newline in a name is written as <LF>, so the row titles stay on one
    // line.
    for (const QString &name : hostileNames())
        QTest::addRow("%s", qPrintable(FileNames::shown(name).replace(QLatin1Char('\n'), QStringLiteral("<LF>"))))
            << name;
}

// Among files holding every hostile name (each beside its twins for a tool that reads
// escapes), one is listed, renamed away and back, fetched, and deleted: each step touches that
// file and no other, and the activity names its path.
void TestRemoteFolderModel::hostileNamesOnTheServer()
{
    QFETCH(QString, name);
    // Each file holds text made from its own name, so content under a wrong name gives away a
    // mix-up.
    for (const QString &each : hostileNames())
        QVERIFY(writeExact(m_work + QLatin1Char('/') + each, "content of " + FileNames::toKernel(each)));
    const QByteArray content = "content of " + FileNames::toKernel(name);
    const QString path = m_work + QLatin1Char('/') + name;
    // Reads the other files back from the disk. A file that was moved, changed or removed by
    // mistake makes it false.
    const auto othersIntact = [this, &name] {
        for (const QString &each : hostileNames()) {
            if (each != name && readExact(m_work + QLatin1Char('/') + each) != "content of " + FileNames::toKernel(each))
                return false;
        }
        return true;
    };
    RemoteFolderModel model(m_server->alias(), m_work, m_window.services());
    QVERIFY(settle(model));
    QCOMPARE(model.error(), std::nullopt);
    QStringList listedNames = names(model.all());
    QStringList expected = hostileNames();
    // Both lists are sorted the same way, since the order is not the point here; a missing, extra
    // or altered name is.
    listedNames.sort();
    expected.sort();
    QCOMPARE(listedNames, expected);

    // First the hostile name is the source, and further down it is the target, so both places in
    // the rename are tried.
    QFuture<bool> away = model.renameTo(name, QStringLiteral("renamed"));
    QTRY_VERIFY_WITH_TIMEOUT(away.isFinished(), serverWait);
    QVERIFY2(away.result(), qPrintable(model.error().value_or(QString())));
    QVERIFY(settle(model));
    QCOMPARE(readExact(m_work + QStringLiteral("/renamed")), content);
    // Checked on the disk and not through the model, to be independent of how the listing shows
    // the name.
    QVERIFY(!existsOnDisk(path));
    QVERIFY(othersIntact());
    QFuture<bool> backAgain = model.renameTo(QStringLiteral("renamed"), name);
    QTRY_VERIFY_WITH_TIMEOUT(backAgain.isFinished(), serverWait);
    QVERIFY2(backAgain.result(), qPrintable(model.error().value_or(QString())));
    QVERIFY(settle(model));
    QCOMPARE(readExact(path), content);
    QVERIFY(listed(model, name));

    // The file has its old name again, so the fetch has to ask the server for the hostile name
    // itself.
    QFuture<std::optional<QString>> fetched = model.fetch(name);
    QTRY_VERIFY_WITH_TIMEOUT(fetched.isFinished(), serverWait);
    QVERIFY2(fetched.result().has_value(), qPrintable(model.error().value_or(QString())));
    QCOMPARE(readExact(*fetched.result()), content);
    QVERIFY(settle(model));

    // The two renames were logged as well; clearing them leaves the deletion to be counted alone.
    m_window.activity.clear();
    model.trash({name});
    QVERIFY(settle(model));
    QCOMPARE(model.error(), std::nullopt);
    QVERIFY(!existsOnDisk(path));
    QVERIFY(othersIntact());
    QVERIFY(!listed(model, name));
    QCOMPARE(m_window.activity.size(), 1);
    QCOMPARE(m_window.activity[0].title, QStringLiteral("Delete on velto-test"));
    QCOMPARE(m_window.activity[0].detail, path);
    // A name that a shell had run as a command would have left this file behind.
    QVERIFY(!QFile::exists(m_server->remoteHome() + QStringLiteral("/CANARY")));
    FileSystem::removeTree(m_work);
    FileSystem::removeTree(m_window.cache);
}

// Login files that print text (NULs and tabs included) before and after every command: the
// listing shows the folder as it is, and a new folder, a rename, a deletion, a fetch, a
// download and an upload all do their work and are logged as done.
void TestRemoteFolderModel::chattyLoginFiles()
{
    // Set up before the login is changed, so a failed check or a skip also puts the quiet login
    // back. The server is shared with the tests that follow.
    const auto quiet = qScopeGuard([this] { m_server->setLogin(SshServer::Login::quiet); });
    // False when the login files have no effect, in which case there would be nothing to test.
    if (!m_server->setLogin(SshServer::Login::chatty))
        QSKIP("the server's shell reads none of the login files");
    writeFile(m_work + QStringLiteral("/a.txt"), "alpha");
    writeFile(m_work + QStringLiteral("/gone.txt"), "g");
    RemoteFolderModel model(m_server->alias(), m_work, m_window.services());
    QVERIFY(settle(model));
    QCOMPARE(model.error(), std::nullopt);
    QCOMPARE(model.path(), m_work);
    // The system's name is read from the output too, so extra text before it must not be taken for
    // it.
    QCOMPARE(model.os(), QStringLiteral("Linux"));
    QCOMPARE(names(model.visibleEntries()), (QStringList{QStringLiteral("a.txt"), QStringLiteral("gone.txt")}));

    m_window.answer = QStringLiteral("made");
    model.newFolder();
    QVERIFY(settle(model));
    QVERIFY(QFileInfo(m_work + QStringLiteral("/made")).isDir());
    QFuture<bool> renamed = model.renameTo(QStringLiteral("a.txt"), QStringLiteral("b.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(renamed.isFinished(), serverWait);
    QVERIFY2(renamed.result(), qPrintable(model.error().value_or(QString())));
    QVERIFY(settle(model));
    QCOMPARE(readExact(m_work + QStringLiteral("/b.txt")), QByteArray("alpha"));
    model.trash({QStringLiteral("gone.txt")});
    QVERIFY(settle(model));
    QCOMPARE(model.error(), std::nullopt);
    QVERIFY(!QFileInfo::exists(m_work + QStringLiteral("/gone.txt")));
    // The folder comes first, then the renamed file; gone.txt is no longer there.
    QCOMPARE(names(model.visibleEntries()), (QStringList{QStringLiteral("made"), QStringLiteral("b.txt")}));
    QStringList titles;
    for (const Activity &entry : std::as_const(m_window.activity))
        titles.append(entry.kind + QLatin1Char(' ') + entry.title);
    // Three changes, three entries in the order they were made, and none of them an error.
    QCOMPARE(titles, (QStringList{QStringLiteral("remote New Folder on velto-test"), QStringLiteral("remote Rename on velto-test"),
                                  QStringLiteral("remote Delete on velto-test")}));
    QCOMPARE(m_window.activity.last().detail, m_work + QStringLiteral("/gone.txt"));

    QFuture<std::optional<QString>> fetched = model.fetch(QStringLiteral("b.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(fetched.isFinished(), serverWait);
    QVERIFY2(fetched.result().has_value(), qPrintable(model.error().value_or(QString())));
    QCOMPARE(readExact(*fetched.result()), QByteArray("alpha"));

    const QString into = m_local->path() + QStringLiteral("/into");
    QVERIFY(QDir().mkpath(into));
    model.download({QStringLiteral("b.txt")}, into);
    writeFile(m_local->path() + QStringLiteral("/up.txt"), "up");
    // Without a destination the upload goes to the folder shown, which is where up.txt is looked
    // for below.
    model.upload({m_local->path() + QStringLiteral("/up.txt")});
    QCOMPARE(m_window.jobs.size(), 2);
    FileOps ops;
    TransferManager manager(ops);
    // One after the other, each waited for. This needs the finished state as well as the phase
    // `done`, since a failed job is finished too.
    for (const std::shared_ptr<TransferJob> &job : std::as_const(m_window.jobs)) {
        manager.enqueue(job);
        QTRY_VERIFY_WITH_TIMEOUT(job->isFinished(), serverWait);
        QCOMPARE(job->phase().which, TransferJob::Phase::done);
    }
    QCOMPARE(readExact(into + QStringLiteral("/b.txt")), QByteArray("alpha"));
    QCOMPARE(readExact(m_work + QStringLiteral("/up.txt")), QByteArray("up"));
    // The upload into the shown folder makes the model list again, so that is allowed to end
    // before the model goes.
    QVERIFY(settle(model));
}

void TestRemoteFolderModel::unconfirmedDeleteIsNotLogged_data()
{
    QTest::addColumn<bool>("loginExits");
    // The expected end of the logged detail, not the whole of it, since a path or other text may
    // come before.
    QTest::addColumn<QString>("error");
    // The shell is gone before the script starts, so neither file may be touched or reported as
    // deleted.
    QTest::newRow("login files end the shell before the script")
        << true << "The server's login files kept Velto's command from running.";
    // One of the two paths is missing by the time the script runs, so the outcome has to be told
    // apart path by path.
    QTest::newRow("removed since the listing") << false << "isn't there.";
}

// A deletion the server did not confirm is logged as a failure, never as done.
void TestRemoteFolderModel::unconfirmedDeleteIsNotLogged()
{
    QFETCH(bool, loginExits);
    QFETCH(QString, error);
    // As in chattyLoginFiles(), the login goes back to quiet on whichever way the test is left.
    const auto quiet = qScopeGuard([this] { m_server->setLogin(SshServer::Login::quiet); });
    writeFile(m_work + QStringLiteral("/one"), "1");
    writeFile(m_work + QStringLiteral("/two"), "2");
    RemoteFolderModel model(m_server->alias(), m_work, m_window.services());
    // The first listing needs a login that works, so the login files are changed after it.
    QVERIFY(settle(model));
    QVERIFY(listed(model, QStringLiteral("one")));
    if (loginExits) {
        if (!m_server->setLogin(SshServer::Login::exits))
            QSKIP("the server's shell reads none of the login files");
    } else {
        // Removed directly on the disk: the model still lists "one" and sends it to the script.
        QVERIFY(QFile::remove(m_work + QStringLiteral("/one")));
    }

    // Calls perform() directly, without the question that trash() asks. The same paths are passed
    // twice, and eachPath asks for an outcome for each of them.
    QFuture<bool> done = model.perform(QStringLiteral("Delete"), RemoteFolderModel::deleteScript(),
                                       {model.childPath(QStringLiteral("one")), model.childPath(QStringLiteral("two"))},
                                       {model.childPath(QStringLiteral("one")), model.childPath(QStringLiteral("two"))},
                                       RemoteFolderModel::Confirmation::eachPath);
    QTRY_VERIFY_WITH_TIMEOUT(done.isFinished(), serverWait);
    // False in both rows: one path without a confirmation is enough to make the whole step a
    // failure.
    QVERIFY(!done.result());
    QVERIFY(settle(model));
    QVERIFY(model.error().has_value());
    // Entries of kind "remote" are changes that were done; whatever has another kind goes into
    // `failed`.
    QStringList remote, failed;
    for (const Activity &entry : std::as_const(m_window.activity))
        (entry.kind == u"remote" ? remote : failed).append(entry.detail);
    if (loginExits) {
        QVERIFY(QFileInfo::exists(m_work + QStringLiteral("/one")));
        QVERIFY(QFileInfo::exists(m_work + QStringLiteral("/two")));
        QCOMPARE(remote, QStringList());
        // Nothing ran, so a single failure names both paths.
        QCOMPARE(m_window.activity.size(), 1);
        QCOMPARE(m_window.activity[0].paths, (QStringList{m_work + QStringLiteral("/one"), m_work + QStringLiteral("/two")}));
    } else {
        // The one there is deleted and logged; the one that was not is not.
        QVERIFY(!QFileInfo::exists(m_work + QStringLiteral("/two")));
        // Two entries: first the deletion of "two" as done, then the failure, which names "one"
        // alone.
        QCOMPARE(remote, QStringList{m_work + QStringLiteral("/two")});
        QCOMPARE(m_window.activity.size(), 2);
        QCOMPARE(m_window.activity[1].paths, QStringList{m_work + QStringLiteral("/one")});
    }
    // Exactly one failure in either row, ending in the text the row expects. If that does not
    // hold, the details are joined with "|" in the message.
    QVERIFY2(failed.size() == 1 && failed.first().endsWith(error), qPrintable(failed.join(QLatin1Char('|'))));
}

QTEST_GUILESS_MAIN(TestRemoteFolderModel)
#include "tst_remotefoldermodel.moc"
