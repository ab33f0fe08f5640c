// Saved workspaces: their stored JSON form, and the store that saves, updates, renames and
// keeps what it cannot read.
#include "shell/Workspace.h"
#include "shell/WorkspaceStore.h"
#include "fileops/ActivityLog.h"
#include "platform/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs the workspace store against a settings file and an activity log in a temporary folder that
// is made anew for each test. The tests feed the store through hooks that read the fixture's tabs
// and clock, so changing those members between two calls changes what the next save or update
// captures. Results are checked in the store's list, in the stored JSON, in the log and often in a
// second store made on the same settings, which sees only what was written. The JSON form is also
// tested by itself, without a store.
const QUuid firstId = QUuid::fromString(QStringLiteral("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b"));

// A key that is absent or holds no array comes back as an empty array, so a size check fails
// cleanly instead of reading an empty optional.
QJsonArray storedArray(const Settings &settings)
{
    return settings.jsonArray(WorkspaceStore::key).value_or(QJsonArray{});
}

// The second pane's folder and view are separate optionals, so a test can leave out both or give
// either one alone.
Workspace::Tab tab(const QString &folder, const QString &view = QStringLiteral("list"),
                   std::optional<QString> other = std::nullopt, std::optional<QString> otherView = std::nullopt)
{
    return {folder, view, std::move(other), std::move(otherView)};
}

} // namespace

// Qt Test runs init() before and cleanup() after each test function and each data row, so no
// stored value, log entry or beep count carries over.
class TestWorkspaceStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void storedFormRoundTrips();
    void decodingIsStrict_data();
    void decodingIsStrict();
    void saveAppendsThenReplacesByNameIgnoringCase();
    void saveWithoutTabsBeepsAndWritesNothing();
    void updateRenameAndRemove();
    void oneBadElementKeepsTheOthersAndItsText();
    void aValueThatIsNoArrayIsKeptAside();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<ActivityLog> m_log;
    // What the store's captureTabs hook returns at the moment it is called; an empty list stands
    // for nothing to capture.
    QList<Workspace::Tab> m_tabs;
    int m_beeps = 0;
    // The store's clock. It moves only when a test moves it, so saved times can be compared
    // exactly.
    QDateTime m_now;
    std::unique_ptr<WorkspaceStore> makeStore();
};

void TestWorkspaceStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<Settings>(m_dir->filePath(QStringLiteral("Velto.conf")));
    m_log = std::make_unique<ActivityLog>(m_dir->filePath(QStringLiteral("activity.jsonl")));
    m_tabs = {tab(QStringLiteral("/srv/a"))};
    m_beeps = 0;
    // The 250 ms are there on purpose: they show that fractions of a second survive, and .25 is
    // exact as a double.
    m_now = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 250), Qt::UTC);
}

void TestWorkspaceStore::cleanup()
{
    // The log and the settings go before the folder that holds their files, since QTemporaryDir
    // deletes it when destroyed. The stores are locals of the tests and are already gone here.
    m_log.reset();
    m_settings.reset();
    m_dir.reset();
}

// Each call builds a store that loads from the same settings, so a second one shows what really
// was written. The hooks capture the fixture, not copies of its values.
std::unique_ptr<WorkspaceStore> TestWorkspaceStore::makeStore()
{
    auto store = std::make_unique<WorkspaceStore>(*m_settings, m_log.get());
    WorkspaceStore::Hooks hooks;
    hooks.captureTabs = [this] { return m_tabs; };
    hooks.beep = [this] { ++m_beeps; };
    hooks.now = [this] { return m_now; };
    store->setHooks(hooks);
    return store;
}

void TestWorkspaceStore::storedFormRoundTrips()
{
    // The three tabs cover a single pane, a full second pane, and a second view without a second
    // folder.
    const Workspace workspace{firstId, QStringLiteral("Client Work"),
                              {tab(QStringLiteral("/home/u/Projects"), QStringLiteral("columns")),
                               tab(QStringLiteral("/"), QStringLiteral("grid"), QStringLiteral("/home/u/Downloads"),
                                   QStringLiteral("tree")),
                               tab(QStringLiteral("/home/u"), QStringLiteral("list"), std::nullopt,
                                   QStringLiteral("grid"))},
                              m_now};
    const QJsonObject json = workspace.toJson();
    // Written in upper case and without braces, unlike QUuid's own text form.
    QCOMPARE(json.value(QStringLiteral("id")).toString(), QStringLiteral("6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B"));
    // 2026-03-04 05:06:07.25 UTC in seconds since 2001-01-01 00:00:00 UTC.
    QCOMPARE(json.value(QStringLiteral("saved")).toDouble(), 794293567.25);
    const QJsonArray tabs = json.value(QStringLiteral("tabs")).toArray();
    // QJsonObject returns its keys sorted. An absent second pane leaves its keys out altogether
    // rather than writing null.
    QCOMPARE(tabs.at(0).toObject().keys(), (QStringList{QStringLiteral("folder"), QStringLiteral("view")}));
    QVERIFY(!tabs.at(2).toObject().contains(QStringLiteral("other")));
    QCOMPARE(tabs.at(2).toObject().value(QStringLiteral("otherView")).toString(), QStringLiteral("grid"));

    // Through the text, as it is stored.
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
    const std::optional<Workspace> back = Workspace::fromJson(QJsonDocument::fromJson(text).object());
    QVERIFY(back);
    QCOMPARE(*back, workspace);
    QCOMPARE(qHash(*back), qHash(workspace));
    // An absent second pane differs from any present one.
    QVERIFY(qHash(tab(QStringLiteral("/a"))) != qHash(tab(QStringLiteral("/a"), QStringLiteral("list"), QString())));

    // A date written by another program with a sub-millisecond fraction reads to the millisecond.
    QJsonObject foreign = json;
    // 0.0004 s is 0.4 ms, which reads as 0 ms: exactly the start of 2001.
    foreign.insert(QStringLiteral("saved"), 0.0004);
    // Lower case is accepted on reading, although writing gives upper case.
    foreign.insert(QStringLiteral("id"), QStringLiteral("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b"));
    const std::optional<Workspace> read = Workspace::fromJson(foreign);
    QVERIFY(read);
    QCOMPARE(read->saved, QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    QCOMPARE(read->id, firstId);
}

void TestWorkspaceStore::decodingIsStrict_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");
    const QByteArray id = "\"id\":\"6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B\"";
    // Puts a valid id in front, so a row varies only the rest. The stated return type makes a real
    // QByteArray even where Qt's + gives a string builder that refers to its operands.
    const auto object = [&id](const QByteArray &rest) -> QByteArray { return "{" + id + "," + rest + "}"; };
    // The view "odd" passes too: decoding asks for a string there, not for a known view.
    QTest::newRow("complete, unknown key ignored")
        << object(R"("name":"A","saved":1.5,"tabs":[{"folder":"/a","view":"odd","extra":1}],"more":true)") << true;
    QTest::newRow("null second pane reads as absent")
        << object(R"("name":"A","saved":1,"tabs":[{"folder":"/a","view":"list","other":null}])") << true;
    QTest::newRow("no saved") << object(R"("name":"A","tabs":[])") << false;
    QTest::newRow("saved as text") << object(R"("name":"A","saved":"1","tabs":[])") << false;
    QTest::newRow("name not a string") << object(R"("name":3,"saved":1,"tabs":[])") << false;
    QTest::newRow("tab without view") << object(R"("name":"A","saved":1,"tabs":[{"folder":"/a"}])") << false;
    QTest::newRow("other of the wrong type")
        << object(R"("name":"A","saved":1,"tabs":[{"folder":"/a","view":"list","other":5}])") << false;
    QTest::newRow("id not a UUID") << QByteArray(R"({"id":"nope","name":"A","saved":1,"tabs":[]})") << false;
    // QUuid::fromString takes braces as well, so the decoder has to be stricter than that call.
    QTest::newRow("id in braces")
        << QByteArray(R"({"id":"{6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B}","name":"A","saved":1,"tabs":[]})") << false;
}

void TestWorkspaceStore::decodingIsStrict()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // Malformed JSON would give an empty object, and a row expecting false would then pass for the
    // wrong reason.
    QVERIFY(document.isObject());
    QCOMPARE(Workspace::fromJson(document.object()).has_value(), readable);
}

void TestWorkspaceStore::saveAppendsThenReplacesByNameIgnoringCase()
{
    auto store = makeStore();
    m_tabs = {tab(QStringLiteral("/one"))};
    store->save(QStringLiteral("client work"));
    m_tabs = {tab(QStringLiteral("/two"))};
    store->save(QStringLiteral("Other"));
    QCOMPARE(store->all().size(), 2);
    const QUuid id = store->all().first().id;

    // A later time and a different number of tabs make the replacement tell itself apart from the
    // first save.
    m_now = m_now.addSecs(60);
    m_tabs = {tab(QStringLiteral("/three")), tab(QStringLiteral("/four"), QStringLiteral("grid")),
              tab(QStringLiteral("/five"))};
    QSignalSpy changed(store.get(), &WorkspaceStore::changed);
    store->save(QStringLiteral("Client Work"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(store->all().size(), 2);
    const Workspace &replaced = store->all().first();
    // Replacing keeps the id, the place in the list and the name as first written; the tabs and
    // the time are new.
    QCOMPARE(replaced.id, id);
    QCOMPARE(replaced.name, QStringLiteral("client work"));
    QCOMPARE(replaced.tabs, m_tabs);
    QCOMPARE(replaced.saved, m_now);
    QCOMPARE(store->all().at(1).name, QStringLiteral("Other"));

    // The activity shows the name as typed and counts the tabs.
    QCOMPARE(m_log->entries().first().title, QStringLiteral("Saved workspace “Client Work”"));
    QCOMPARE(m_log->entries().first().detail, QStringLiteral("3 tabs"));
    // Entries run newest first, so the second is the save of "Other" with its single tab.
    QCOMPARE(m_log->entries().at(1).detail, QStringLiteral("1 tab"));
    QCOMPARE(m_log->entries().first().kind, ActivityKind::workspace);

    // What was written reads back the same in a new store.
    QCOMPARE(makeStore()->all(), store->all());
    QCOMPARE(m_beeps, 0);
}

void TestWorkspaceStore::saveWithoutTabsBeepsAndWritesNothing()
{
    auto store = makeStore();
    m_tabs.clear();
    store->save(QStringLiteral("Empty"));
    QCOMPARE(m_beeps, 1);
    QVERIFY(store->all().isEmpty());
    // The key is not even created, so an empty array written here would fail the test.
    QVERIFY(!m_settings->contains(WorkspaceStore::key));
    QVERIFY(m_log->entries().isEmpty());
}

void TestWorkspaceStore::updateRenameAndRemove()
{
    auto store = makeStore();
    store->save(QStringLiteral("A"));
    store->save(QStringLiteral("B"));
    const QUuid a = store->all().at(0).id;
    const QUuid b = store->all().at(1).id;
    // Taken from A, but it holds for B as well: both were saved at the same clock time.
    const QDateTime saved = store->all().at(0).saved;

    m_tabs = {tab(QStringLiteral("/new"), QStringLiteral("tree"))};
    m_now = m_now.addSecs(5);
    store->update(a);
    QCOMPARE(store->all().at(0).tabs, m_tabs);
    QCOMPARE(store->all().at(0).saved, m_now);
    QCOMPARE(m_log->entries().size(), 2); // update records nothing
    m_tabs.clear();
    // Unlike a save, an update without tabs does not beep, and B keeps the tab it had.
    store->update(b); // nothing to capture: silent
    QCOMPARE(m_beeps, 0);
    QCOMPARE(store->all().at(1).tabs.size(), 1);

    // An empty name is ignored, while a name already in use is accepted by the next rename.
    store->rename(b, QString());
    QCOMPARE(store->all().at(1).name, QStringLiteral("B"));
    store->rename(b, QStringLiteral("A"));
    QCOMPARE(store->all().at(1).name, QStringLiteral("A"));
    QCOMPARE(store->all().at(0).saved, m_now);
    // Renaming leaves the saved time alone: B still has the first time although the clock has
    // moved 5 seconds.
    QCOMPARE(store->all().at(1).saved, saved);
    // Two of one name: a save replaces the first in list order.
    m_tabs = {tab(QStringLiteral("/last"))};
    store->save(QStringLiteral("a"));
    QCOMPARE(store->all().at(0).tabs, m_tabs);
    QVERIFY(store->all().at(1).tabs != m_tabs);

    store->remove(a);
    QCOMPARE(store->all().size(), 1);
    QCOMPARE(makeStore()->all(), store->all());
}

void TestWorkspaceStore::oneBadElementKeepsTheOthersAndItsText()
{
    const QString good1 = QStringLiteral(
        R"({"id":"6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B","name":"One","saved":10.5,"tabs":[{"folder":"/a","view":"list"}]})");
    // A valid object except that "saved" is missing, which alone makes it unreadable.
    const QString bad = QStringLiteral(R"({"id":"0B2C3D4E-5F60-4A7B-8C9D-0E1F2A3B4C5D","name":"Broken","tabs":[]})");
    const QString good2 = QStringLiteral(
        R"({"id":"1C2D3E4F-5A6B-4C7D-8E9F-0A1B2C3D4E5F","name":"Two","saved":20,"tabs":[{"folder":"/b","view":"grid","other":"/c","otherView":"tree"}]})");
    m_settings->setString(WorkspaceStore::key, QLatin1Char('[') + good1 + QLatin1Char(',') + bad + QLatin1Char(',') + good2
                                                   + QStringLiteral(",42]"));

    auto store = makeStore();
    QCOMPARE(store->all().size(), 2);
    QCOMPARE(store->all().at(0).name, QStringLiteral("One"));
    QCOMPARE(store->all().at(1).tabs.first().other, QStringLiteral("/c"));
    QCOMPARE(store->unreadable().size(), 2);
    // Compared as parsed objects, so key order and spacing in the kept text do not matter.
    QCOMPARE(QJsonDocument::fromJson(store->unreadable().first().toUtf8()).object(),
             QJsonDocument::fromJson(bad.toUtf8()).object());
    QCOMPARE(store->unreadable().at(1), QStringLiteral("42"));

    // A save keeps the unreadable elements in the stored value, as they were.
    store->save(QStringLiteral("Three"));
    const QJsonArray stored = storedArray(*m_settings);
    QCOMPARE(stored.size(), 5);
    // The readable workspaces are written first and the unreadable elements after them: One, Two,
    // Three, the broken object, 42. The broken one therefore moves from index 1 to 3, and only its
    // content is preserved.
    QCOMPARE(stored.at(3).toObject(), QJsonDocument::fromJson(bad.toUtf8()).object());
    QCOMPARE(stored.at(4).toInt(), 42);
    auto again = makeStore();
    QCOMPARE(again->all().size(), 3);
    QCOMPARE(again->unreadable(), store->unreadable());
}

void TestWorkspaceStore::aValueThatIsNoArrayIsKeptAside()
{
    // The text stops inside a string, so it does not parse as JSON at all and no single element
    // can be rescued.
    const QString damaged = QStringLiteral(R"([{"id":"6F1C2A3B-4D5E-4F60-8A7B-9C0D1E2F3A4B","name":"Cut off)");
    m_settings->setString(WorkspaceStore::key, damaged);
    // The place for the set-aside copy is already taken, which forces the store to find another
    // key.
    m_settings->setString(WorkspaceStore::unreadableKey, QStringLiteral("an earlier copy"));
    auto store = makeStore();
    QVERIFY(store->all().isEmpty());
    QCOMPARE(store->unreadableText(), damaged);
    // Loading alone never writes.
    QCOMPARE(m_settings->stringValue(WorkspaceStore::key), damaged);

    store->save(QStringLiteral("New"));
    QCOMPARE(storedArray(*m_settings).size(), 1);
    QCOMPARE(m_settings->stringValue(WorkspaceStore::unreadableKey), QStringLiteral("an earlier copy"));
    // The earlier copy is not overwritten: the damaged text goes under the same key with "2"
    // appended.
    QCOMPARE(m_settings->stringValue(WorkspaceStore::unreadableKey + QLatin1Char('2')), damaged);
}

// Runs on QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestWorkspaceStore)
#include "tst_workspacestore.moc"
