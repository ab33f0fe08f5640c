#pragma once

#include "browser/BrowserState.h"
#include "platform/Settings.h"
#include "TestSupport.h"

#include <QPromise>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Listings a test finishes by hand, in any order.
struct FakeLister
{
    struct Call
    {
        QString folder;
        bool includeHidden = false;
        std::shared_ptr<QPromise<FolderListing>> promise;
    };
    QList<Call> calls;

    std::function<QFuture<FolderListing>(const QString &, bool)> function()
    {
        return [this](const QString &folder, bool includeHidden) {
            auto promise = std::make_shared<QPromise<FolderListing>>();
            promise->start();
            calls.append({folder, includeHidden, promise});
            return promise->future();
        };
    }
    void finish(int index, const FolderListing &listing)
    {
        calls[index].promise->addResult(listing);
        calls[index].promise->finish();
    }
    void finish(int index, const QList<FileItem> &items) { finish(index, FolderListing{items, {}, 0}); }
    void fail(int index, const QString &error) { finish(index, FolderListing{{}, error, 2}); }
    int pending() const
    {
        int count = 0;
        for (const Call &call : calls)
            count += call.promise->future().isFinished() ? 0 : 1;
        return count;
    }
};

inline FileItem fakeFile(const QString &path, std::optional<qint64> size = 10)
{
    FileItem item;
    item.setPath(path);
    item.name = path.section(QLatin1Char('/'), -1);
    item.size = size;
    item.setKind(QStringLiteral("Document"));
    return item;
}

inline FileItem fakeFolder(const QString &path)
{
    FileItem item = fakeFile(path, std::nullopt);
    item.isDirectory = true;
    item.setKind(QStringLiteral("Folder"));
    return item;
}

inline QStringList itemNames(const QList<FileItem> &items)
{
    QStringList names;
    for (const FileItem &item : items)
        names.append(item.name);
    return names;
}

// An agent that records what the pane asks of it.
class FakeAgent final : public PaneAgent
{
public:
    explicit FakeAgent(AgentMode mode) : m_mode(mode) {}
    AgentMode mode() const override { return m_mode; }
    void setHooks(const AgentHooks &) override {}
    void reset() override
    {
        ++resets;
        entries.clear();
        running = false;
    }
    void send(const QString &text) override { sent.append(text); }
    void explainSelection(const QStringList &paths) override { explained.append(paths); }
    bool isRunning() const override { return running; }
    QList<ChatEntry> transcript() const override { return entries; }
    void setTranscript(const QList<ChatEntry> &list) override { entries = list; }
    void continueFrom(const PaneAgent &other) override
    {
        continuedFrom = &other;
        entries = other.transcript();
    }

    AgentMode m_mode;
    int resets = 0;
    QStringList sent;
    QList<QStringList> explained;
    bool running = false;
    QList<ChatEntry> entries;
    const PaneAgent *continuedFrom = nullptr;
};

// Private settings and fake seams for one test pane.
struct PaneFixture
{
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("Velto.conf")));
    FakeLister lister;
    std::function<Storage(const QString &)> classify = [](const QString &) {
        return Storage{QStringLiteral("/"), QStringLiteral("This Computer"), Storage::Kind::local, std::nullopt};
    };
    std::optional<qint64> capacity; // free space the fake volume reports

    BrowserServices services(bool fakeListing = true)
    {
        BrowserServices s;
        s.settings = settings.get();
        if (fakeListing)
            s.listFolder = lister.function();
        else
            s.listFolder = [](const QString &folder, bool hidden) { return listFolder(folder, hidden); };
        s.classifyStorage = [this](const QString &path) { return classify(path); };
        s.availableCapacity = [this](const QString &) { return capacity; };
        return s;
    }
};

// A pane on a private folder that shows a result list of real files. Set `fixture.classify`
// before `show` to give the files storage places.
struct ResultsPaneFixture
{
    PaneFixture fixture;
    QTemporaryDir dir;
    QStringList paths;
    std::unique_ptr<BrowserState> pane;

    // Makes the files (one byte each, at the given paths relative to `dir`), opens the
    // pane on `dir` and shows them as `title`; true once the list is loaded.
    [[nodiscard]] bool show(const QStringList &files, const QString &title = QStringLiteral("Found"))
    {
        for (const QString &file : files) {
            paths.append(dir.filePath(file));
            writeFile(paths.last(), "x");
        }
        pane = std::make_unique<BrowserState>(dir.path(), fixture.services());
        pane->showResults(title, paths);
        BrowserState *state = pane.get();
        const qsizetype count = files.size();
        return QTest::qWaitFor([state, count] { return !state->loading() && state->allItems().size() == count; });
    }
    BrowserState &state() { return *pane; }
};

// What a pane keeps true after each of its steps: the shown items are loaded items, in the
// pane's order (sorting them again changes nothing; the sort is stable, so items whose keys
// are all equal keep their listing order); the groups split exactly the shown items; in
// the list and the grid every selected path is a loaded item once the pane's loads have
// settled (a command selects what it made before the listing shows it); and the storage
// total is the sum of the storage groups. A broken rule fails the running test. Call it
// after the pane's own steps, not after a test sets a state by hand.
inline void checkPaneInvariants(const BrowserState &state)
{
    QSet<QString> loaded;
    for (const FileItem &item : state.allItems())
        loaded.insert(item.path());
    for (const FileItem &item : state.items())
        QVERIFY2(loaded.contains(item.path()), qPrintable(QStringLiteral("shown but not loaded: ") + item.path()));

    // A large listing being sorted anew on a worker shows the last order until it lands.
    if (state.isResorting()) {
    } else if (state.groups().isEmpty()) {
        QVERIFY2(state.sorted(state.items()) == state.items(), "the shown items are not in the pane's order");
    } else {
        QList<FileItem> joined;
        for (const FileGroup &group : state.groups()) {
            QVERIFY2(!group.items.isEmpty(), qPrintable(QStringLiteral("empty group ") + group.title));
            QVERIFY2(state.sorted(group.items) == group.items,
                     qPrintable(QStringLiteral("group out of order: ") + group.title));
            joined.append(group.items);
        }
        QVERIFY2(joined == state.items(), "the groups do not split the shown items");
    }

    // The tree and the columns also select items of subfolders, which the pane's own
    // listing never holds.
    const bool settled = !state.loading() && !state.hasPendingReload() && !state.isLoadInFlight();
    if (settled && !state.loadError() && !state.wantSelect() && !ViewModes::isHierarchical(state.viewMode())) {
        for (const QString &path : state.selection())
            QVERIFY2(state.isListed(path), qPrintable(QStringLiteral("selected but not listed: ") + path));
    }

    int total = 0;
    for (const StorageGroup &group : state.storageGroups())
        total += group.count;
    QCOMPARE(state.storageTotal(), total);
}
