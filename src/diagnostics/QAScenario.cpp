/*
 * Stages a browser pane from a map of named entries: runQAScenario reads each entry through a
 * strict typed reader and either calls the pane directly or hands over to a step in ScenarioSteps.
 * Steps that reach beyond the pane go through one shared set of hooks, which has to be installed
 * before the scenario runs. Work that must wait goes on after runQAScenario has returned, as timed
 * steps or on a worker, so it holds the pane by QPointer and its other data by value. The order of
 * the entries counts: the view mode is set before the steps that test it.
 */
#include "diagnostics/QAScenario.h"

#include "shell/VeltoApp.h"
#include "shell/VeltoCommands.h"
#include "browser/BrowserState.h"
#include "core/DebugTrace.h"
#include "diagnostics/PerfProbe.h"
#include "diagnostics/TimedSteps.h"
#include "core/FutureResult.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "transfers/TransferManager.h"
#include "views/Shelf.h"
#include "views/SidebarView.h"
#include "window/WindowStateText.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

// Named, not anonymous: the views library is built in unity batches.
namespace ScenarioSteps {

// The single set of hooks in the process, made on the first call. ScenarioHooks::install changes
// it in place, and ScenarioHooks::shared gives it out read-only.
ScenarioHooks &hooks()
{
    static ScenarioHooks shared;
    return shared;
}

void trace(const QString &entry, const QString &what)
{
    debugTrace(QStringLiteral("veltoDebug: ") + entry + QStringLiteral(": ") + what);
}

// A text entry: present, a string and not empty.
std::optional<QString> text(const QVariantMap &entries, const char *key)
{
    const QVariant value = entries.value(QLatin1String(key));
    // A missing key gives an invalid QVariant, which fails the type test just as a wrong type
    // does. The type is tested first because toString() would turn the number 5 into "5".
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

// A count entry: an integer of at least 1 (a text or a Boolean is not one).
std::optional<qint64> count(const QVariantMap &entries, const char *key)
{
    const QVariant value = entries.value(QLatin1String(key));
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // Zero and negative numbers count as missing, so callers can use the result as a limit
        // without testing it again.
        if (value.toLongLong() >= 1)
            return value.toLongLong();
        return std::nullopt;
    default: return std::nullopt;
    }
}

bool flag(const QVariantMap &entries, const char *key)
{
    const QVariant value = entries.value(QLatin1String(key));
    // The type test keeps out the number 1 and the text "true", which toBool() alone would accept.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

bool built(CommandFeature feature)
{
    // An installed `has` replaces the built-in answer instead of adding to it, so a test can
    // declare a part present or absent.
    return hooks().has ? hooks().has(feature) : Features::has(feature);
}

// A package is a directory on disk but counts as a file here: it is offered for renaming, and it
// is neither expanded nor walked into.
bool isPlainFolder(const FileItem &item)
{
    return item.isDirectory && !item.isPackage;
}

// Replaces the selection with the first `limit` items that `take` accepts, in listing order.
void selectFirst(BrowserState &state, qint64 limit, const std::function<bool(const FileItem &)> &take)
{
    // The limit counts accepted items, not items looked at: with a limit of 2 and a test that
    // refuses folders, the listing folder, a, b, c gives a and b. If nothing is accepted, the
    // selection becomes empty.
    QSet<QString> chosen;
    for (const FileItem &item : state.items()) {
        if (chosen.size() >= limit)
            break;
        if (take(item))
            chosen.insert(item.path());
    }
    state.setSelection(chosen);
}

Settings &settingsOf(const BrowserState &state)
{
    // A pane's services may come without settings; the shared ones then stand in.
    return state.services().settings ? *state.services().settings : Settings::shared();
}

// Opens the sidebar's smart folder of that result title over the home folder.
void openSmart(BrowserState &state, const QString &title)
{
    // The title has to match exactly, and an unknown one opens nothing, so the titles written out
    // in runQAScenario must stay equal to those in sidebarSmarts().
    for (const SidebarSmart &smart : sidebarSmarts()) {
        if (smart.resultTitle == title) {
            state.openSmartFolder(smart.query, smart.resultTitle, Paths::homeFolder());
            return;
        }
    }
}

void filterByStorage(BrowserState &state, const QString &name)
{
    // The steps below run after this function has returned, so they must not capture `state` or
    // `name` by reference.
    QPointer<BrowserState> pane(&state);
    auto *steps = new TimedSteps(&state);
    steps->poll([pane] { return !pane->storageGroups().isEmpty(); }, 30, 300);
    steps->then([pane, name] {
        std::optional<QString> id;
        QStringList names;
        for (const StorageGroup &group : pane->storageGroups()) {
            names.append(QLatin1Char('"') + group.storage.name + QLatin1Char('"'));
            // The first match wins, but the loop goes on because the trace line lists the names of
            // all the groups.
            if (!id && group.storage.name.contains(name, Qt::CaseInsensitive))
                id = group.storage.id;
        }
        // Without a match `id` is still empty, so an empty filter is set and the trace shows
        // "nil".
        pane->setStorageFilter(id);
        debugTrace(QStringLiteral("storage filter ") + name + QStringLiteral(" -> ") + id.value_or(QStringLiteral("nil"))
                   + QStringLiteral(" groups=[") + names.join(QStringLiteral(", ")) + QStringLiteral("] items=")
                   + QString::number(pane->items().size()));
        return 0;
    });
    steps->start();
}

// Walks `levels` columns down: in the last column, the first folder is selected and its
// listing awaited; a column without a folder ends the walk. Then the first item of the
// last column that is not a folder is selected.
void walkColumns(BrowserState &state, qint64 levels)
{
    QPointer<BrowserState> pane(&state);
    auto *steps = new TimedSteps(&state);
    // Shared by the steps of all levels, which outlive this call. A step is queued for each level
    // up front, as the depth isn't known yet; once one finds no folder, the rest return at once.
    auto ended = std::make_shared<bool>(false);
    for (qint64 level = 0; level < levels; ++level) {
        steps->then([pane, steps, ended] {
            if (*ended)
                return 0;
            // The length of the trail is also the index of the last column: with nothing in the
            // trail that is column 0, and with two entries it is column 2.
            const int column = int(pane->columnTrail().size());
            const QList<FileItem> items = pane->columnItems(column).value_or(QList<FileItem>());
            const auto folder = std::find_if(items.begin(), items.end(), isPlainFolder);
            if (folder == items.end()) {
                *ended = true;
                return 0;
            }
            pane->selectInColumn(folder->path(), column, false);
            // An unlisted column has no value, and the next level would read it as empty and end
            // the walk too soon.
            steps->poll([pane, column] { return pane->columnItems(column + 1).has_value(); }, 100, 100);
            return 0;
        });
    }
    steps->then([pane] {
        // The trail is read again here, as the walk may have stopped before the last level.
        const QList<FileItem> items = pane->columnItems(int(pane->columnTrail().size())).value_or(QList<FileItem>());
        const auto file = std::find_if(items.begin(), items.end(), [](const FileItem &item) { return !isPlainFolder(item); });
        if (file != items.end())
            pane->selectInColumn(file->path(), int(pane->columnTrail().size()), false);
        return 0;
    });
    steps->start();
}

// Twelve photos of 2 MB copied twice through the shared queue. The files live in a private
// temporary folder, kept while any job made from it exists: a run before the earlier jobs
// are cleared copies onto their copies and asks about the names.
void startDemoTransfers(BrowserState &state)
{
    // Weak, so that this variable doesn't keep the folder on disk itself: QTemporaryDir removes it
    // when the last shared pointer goes.
    static std::weak_ptr<QTemporaryDir> live;
    // The strong pointer is taken before the worker starts and captured by it, so an earlier
    // folder can't vanish while its files are being written again.
    const std::shared_ptr<QTemporaryDir> earlier = live.lock();
    const QString photos = QStringLiteral("Project Photos");
    // 24 MB of writing: on a worker, errors ignored.
    auto written = QtConcurrent::run([earlier, photos] {
        std::shared_ptr<QTemporaryDir> folder = earlier;
        if (!folder)
            folder = std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/velto-qa-XXXXXX"));
        // A null pointer tells the callback below that the folder couldn't be made.
        if (!folder->isValid())
            return std::shared_ptr<QTemporaryDir>();
        const QDir base(folder->path());
        for (const QString &name : {photos, QStringLiteral("Backup"), QStringLiteral("Archive")})
            base.mkpath(name);
        const QByteArray zeros(2'000'000, '\0');
        // Twelve names, IMG_4001.heic to IMG_4012.heic, filled with zeros and so not real
        // pictures. Truncating keeps each at 2,000,000 bytes when the folder is used again.
        for (int number = 4001; number <= 4012; ++number) {
            QFile file(base.filePath(photos + QStringLiteral("/IMG_%1.heic").arg(number)));
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(zeros);
        }
        return folder;
    });
    QPointer<BrowserState> pane(&state);
    onFutureResult(&state, written, [pane, photos](const std::shared_ptr<QTemporaryDir> &folder) {
        if (!folder) {
            trace(QStringLiteral("transfers"), QStringLiteral("no temporary folder"));
            return;
        }
        // Assigned in the callback and not in the worker, so the static variable isn't written
        // from a pool thread.
        live = folder;
        TransferManager &manager = TransferManager::shared();
        const QString source = folder->filePath(photos);
        // The empty callback has a purpose: it captures `folder`, so a job that holds the callback
        // also keeps the source files alive. Dropping the capture could delete them in the middle
        // of a copy.
        for (const QString &name : {QStringLiteral("Backup"), QStringLiteral("Archive")})
            manager.transferItems({source}, folder->filePath(name), false, std::nullopt, {}, [folder] {});
        // Done after both copies are queued, and only if there is a job, since first() needs a
        // list that isn't empty.
        if (!manager.jobs().isEmpty())
            manager.jobs().first()->togglePause();
        // The pane is the timer's context object, so the call is dropped if the pane is destroyed
        // within that second.
        QTimer::singleShot(1000, pane.data(), [pane] { pane->setShowTransfers(true); });
    });
}

void runSheet(BrowserState &state, const QString &sheet)
{
    // Ties the word of an entry to the part it needs and to the pane's setter, held as a pointer
    // to member. A new sheet of this kind takes one more row in the table below.
    struct Sheet
    {
        const char *name;
        CommandFeature feature;
        void (BrowserState::*show)(bool);
    };
    static const Sheet sheets[] = {
        {"rename", CommandFeature::batchRenameSheet, &BrowserState::setShowBatchRename},
        {"compare", CommandFeature::compareSheet, &BrowserState::setShowCompare},
        {"connect", CommandFeature::connectSheet, &BrowserState::setShowConnect},
        {"workspace", CommandFeature::saveWorkspaceSheet, &BrowserState::setShowSaveWorkspace},
    };
    const auto found = std::find_if(std::begin(sheets), std::end(sheets),
                                    [&sheet](const Sheet &each) { return sheet == QLatin1String(each.name); });
    // An unknown word is ignored without a trace line, unlike a known sheet that isn't built.
    if (found == std::end(sheets))
        return;
    // Batch rename works on files and packages: six of them make a telling preview.
    if (found->feature == CommandFeature::batchRenameSheet)
        selectFirst(state, 6, [](const FileItem &item) { return !isPlainFolder(item); });
    // Tested after the selection is made, so "rename" changes the selection even when the sheet
    // can't be shown.
    if (!built(found->feature)) {
        trace(QStringLiteral("sheet"), sheet + QStringLiteral(" is not built yet"));
        return;
    }
    (state.*found->show)(true);
}

void runWindow(BrowserState &state, const QString &window)
{
    if (window == QLatin1String("activity") || window == QLatin1String("mail") || window == QLatin1String("help")) {
        if (hooks().openWindow)
            hooks().openWindow(window);
        else
            trace(QStringLiteral("window"), QStringLiteral("no window opener"));
    } else if (window == QLatin1String("shelf")) {
        Shelf &shelf = Shelf::shared();
        // Emptied first, so that the shelf ends up with this listing's items and none from before.
        shelf.clear();
        shelf.save();
        QStringList first;
        // mid() gives fewer than five items when the listing is shorter, so no size test is
        // needed.
        for (const FileItem &item : state.items().mid(0, 5))
            first.append(item.path());
        shelf.add(first);
        if (hooks().showShelf)
            hooks().showShelf();
    }
}

} // namespace ScenarioSteps

using namespace ScenarioSteps;

const ScenarioHooks &ScenarioHooks::shared()
{
    return hooks();
}

std::optional<MailAccount> scenarioMailAccount(const QList<MailAccount> &accounts, const QString &text)
{
    // With accounts "Work" and "Home", the text "ho" finds "Home", while "x" matches neither and
    // falls through to "Work".
    for (const MailAccount &account : accounts)
        if (account.name.contains(text, Qt::CaseInsensitive))
            return account;
    if (accounts.isEmpty())
        return std::nullopt;
    return accounts.first();
}

// The change is made to the hooks as they stand, so members it doesn't touch keep what an earlier
// install gave them.
void ScenarioHooks::install(const std::function<void(ScenarioHooks &)> &change)
{
    change(hooks());
}

void runQAScenario(BrowserState &state, QWidget &tab, const QVariantMap &entries)
{
    if (const std::optional<QString> panel = text(entries, "panel")) {
        // The raw value is checked before the panel is shown, so an unknown name leaves the side
        // panel as it was.
        if (const std::optional<SidePanel> which = SidePanels::fromRaw(*panel)) {
            state.setShowSidePanel(true);
            state.setSidePanel(*which);
        }
    }
    if (const std::optional<QString> view = text(entries, "view")) {
        if (const std::optional<ViewMode> mode = ViewModes::fromRaw(*view))
            state.setViewMode(*mode);
    }
    if (const std::optional<qint64> n = count(entries, "select"))
        selectFirst(state, *n, [](const FileItem &) { return true; });
    if (flag(entries, "palette")) {
        if (built(CommandFeature::palette))
            state.setShowPalette(true);
        else
            trace(QStringLiteral("palette"), QStringLiteral("the command palette is not built yet"));
    }

    Settings &settings = settingsOf(state);
    // The two probes depend on the settings alone and run even when the map of entries is empty.
    if (const std::optional<QString> path = settings.string(QStringLiteral("VeltoPerf")))
        PerfProbe::runScenario(state, *path, settings);
    if (const std::optional<QString> path = settings.string(QStringLiteral("VeltoKeyProbe")))
        PerfProbe::runKeyProbe(state, &tab, *path);

    if (const std::optional<QString> ask = text(entries, "ask")) {
        state.focusAssistant();
        state.agent().send(*ask);
    }
    if (const std::optional<QString> question = text(entries, "question"))
        state.ask(*question);
    if (const std::optional<QString> filter = text(entries, "filter"))
        state.setFilter(*filter);
    if (const std::optional<QString> smart = text(entries, "smart")) {
        const QString large = QStringLiteral("Large Files (> 500 MB)");
        if (*smart == QLatin1String("race")) {
            // The second request overtakes the first: the pane ends on the screenshots.
            openSmart(state, large);
            openSmart(state, QStringLiteral("Screenshots"));
        } else if (*smart == QLatin1String("large")) {
            openSmart(state, large);
            // "storage" is read only together with "large"; beside any other value of "smart" it
            // has no effect.
            if (const std::optional<QString> storage = text(entries, "storage"))
                filterByStorage(state, *storage);
        }
    }
    if (const std::optional<QString> host = text(entries, "remote")) {
        // Read without text(), so an empty path is passed on as an empty string, while a missing
        // one or another type becomes no path at all.
        const QVariant path = entries.value(QStringLiteral("remotePath"));
        state.connectRemote(*host, path.typeId() == QMetaType::QString ? std::optional<QString>(path.toString())
                                                                       : std::nullopt);
    }
    if (const std::optional<QString> mail = text(entries, "mail")) {
        const QList<MailAccount> accounts = hooks().mailAccounts ? hooks().mailAccounts() : QList<MailAccount>();
        const std::optional<MailAccount> account = scenarioMailAccount(accounts, *mail);
        const QString shown = account ? QStringLiteral("\"%1\"").arg(account->name) : QStringLiteral("no accounts");
        trace(QStringLiteral("mail"), *mail + QStringLiteral(" -> ") + shown);
        // With no accounts the mail view opens for the all-zero id.
        state.openMailAccount(account ? account->id : QUuid());
    }
    if (const std::optional<qint64> n = count(entries, "expand"); n && state.viewMode() == ViewMode::tree) {
        // The paths are gathered before any folder is opened, so the loop over the listing doesn't
        // depend on what toggleExpanded does to it. Files are passed over and don't count towards
        // n.
        QStringList folders;
        for (const FileItem &item : state.items()) {
            if (folders.size() >= *n)
                break;
            if (isPlainFolder(item))
                folders.append(item.path());
        }
        for (const QString &folder : folders)
            state.toggleExpanded(folder, false);
    }
    if (const std::optional<qint64> n = count(entries, "columns"); n && state.viewMode() == ViewMode::columns)
        walkColumns(state, *n);
    if (const std::optional<QString> sheet = text(entries, "sheet"))
        runSheet(state, *sheet);
    if (const std::optional<QString> window = text(entries, "window"))
        runWindow(state, *window);
    if (flag(entries, "transfers"))
        startDemoTransfers(state);

    // The provider outlives this call and builds the text each time it is asked, so a snapshot
    // also shows what the timed steps have done since. Once the pane is gone, windowStateText gets
    // a null pointer.
    QPointer<BrowserState> pane(&state);
    VeltoApp::shared().setSnapshotStateText([pane] { return windowStateText(pane); });
}
