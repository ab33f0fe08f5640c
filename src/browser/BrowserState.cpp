/*
 * Sets up the model of one browser pane and carries out the writes to its observed properties.
 * Construction completes the services, reads the preferences straight into the fields, wires the
 * timer, clipboard, folder cache and agents, and ends by starting the first load. Later writes go
 * through the setters: caches that the new value makes stale are dropped first, assign() stores
 * and notifies, and then come the consequences, such as saving a setting or rebuilding the
 * arrangement. That order matters, because directly connected slots run before assign() returns
 * and may read the pane.
 */
#include "browser/BrowserState.h"
#include "core/DirCache.h"
#include "core/FolderWatcher.h"

#include "browser/FileClipboard.h"

#include "fileops/FileOps.h"
#include "platform/Settings.h"

#include <QPointer>
#include <QTimer>

namespace {

// An absent setting reads as "list", and a stored string that names no view mode falls back to the
// list as well.
ViewMode viewModeSetting(const Settings &settings)
{
    return ViewModes::fromRaw(settings.stringValue(QStringLiteral("viewMode"), QStringLiteral("list")))
        .value_or(ViewMode::list);
}

} // namespace

BrowserState::BrowserState(const QString &folder, BrowserServices services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_settings(m_services.settings ? *m_services.settings : Settings::shared())
{
    // Services a caller left out come from the process's own.
    if (!m_services.listFolder || !m_services.classifyStorage || !m_services.availableCapacity
        || !m_services.makeAgent || !m_services.opener || !m_services.searchFiles || !m_services.findByName
        || !m_services.exists || !m_services.resolvedPath || !m_services.sameVolume) {
        // Built only when something is missing, so a caller that supplies every service here never
        // touches the shared ones. A null fileOps is not filled in: it stays null and is checked
        // before it is connected.
        const BrowserServices real = BrowserServices::shared();
        if (!m_services.listFolder)
            m_services.listFolder = real.listFolder;
        if (!m_services.classifyStorage)
            m_services.classifyStorage = real.classifyStorage;
        if (!m_services.availableCapacity)
            m_services.availableCapacity = real.availableCapacity;
        if (!m_services.makeAgent)
            m_services.makeAgent = real.makeAgent;
        if (!m_services.opener)
            m_services.opener = real.opener;
        if (!m_services.searchFiles)
            m_services.searchFiles = real.searchFiles;
        if (!m_services.findByName)
            m_services.findByName = real.findByName;
        if (!m_services.exists)
            m_services.exists = real.exists;
        if (!m_services.resolvedPath)
            m_services.resolvedPath = real.resolvedPath;
        if (!m_services.sameVolume)
            m_services.sameVolume = real.sameVolume;
    }

    // The preferences, in the order the settings are read.
    m_sortOrder = initialSortOrder(m_settings);
    // The fields are set directly, not through the setters, which would write the preferences back
    // and rebuild an arrangement before the cache and the agents exist. A missing or unknown group
    // name gives no grouping.
    m_groupBy = GroupKeys::fromRaw(m_settings.stringValue(QStringLiteral("groupBy"))).value_or(GroupKey::none);
    m_showItemInfo = m_settings.boolValue(QStringLiteral("showItemInfo"), false);
    m_viewMode = viewModeSetting(m_settings);
    m_showHidden = m_settings.boolValue(QStringLiteral("showHidden"), false);
    m_foldersFirst = m_settings.boolValue(QStringLiteral("foldersFirst"), true);
    m_dualPane = m_settings.boolValue(QStringLiteral("dualPane"), false);

    m_dirs = new DirCache(this);
    m_agent = m_services.makeAgent(AgentMode::chat);
    m_quick = m_services.makeAgent(AgentMode::quick);

    // A plain store: the location change steps do not run at start-up.
    m_location = Location::folder(folder);

    // Single shot, so a burst of changes ends in one reload and the timer stays idle until it is
    // started again.
    m_reloadWork = new QTimer(this);
    m_reloadWork->setSingleShot(true);
    m_reloadWork->setInterval(reloadDebounceMs);
    connect(m_reloadWork, &QTimer::timeout, this, [this] {
        // A reload still listing is not overtaken: its result would be dropped, and a folder
        // that keeps changing (100,000 items coming back from the trash) would show nothing
        // new until it stopped. The next one starts when this one lands.
        if (isLoadInFlight()) {
            // The timer has already fired here, so this flag alone remembers the change;
            // hasPendingReload() reports it too.
            m_reloadAgain = true;
            return;
        }
        // Quiet, and without an item to select, so a selection already waiting for the next load
        // is kept.
        reload(std::nullopt, true);
    });

    // One cut for every pane: a paste in another tab ends the dimming here too.
    connect(&FileClipboard::shared(), &FileClipboard::cutChanged, this, [this] {
        // The reference keeps both iterators below on one and the same list.
        const QStringList &cut = FileClipboard::shared().cutPaths();
        setCutPaths(QSet<QString>(cut.cbegin(), cut.cend()));
    });

    // The status text is computed on each read and has no stored value to compare, so a change of
    // any of its inputs is passed on as a change of the text, even when the text comes out the
    // same.
    for (auto changed : {&BrowserState::itemsChanged, &BrowserState::storageFilterChanged,
                         &BrowserState::storageTotalChanged, &BrowserState::selectionChanged,
                         &BrowserState::locationChanged, &BrowserState::availableSpaceChanged,
                         &BrowserState::remoteChanged, &BrowserState::mailAccountChanged})
        connect(this, changed, this, &BrowserState::statusTextChanged);

    // The hooks hold the pane weakly: an agent may outlive it.
    QPointer<BrowserState> weak(this);
    AgentHooks hooks;
    hooks.context = agentContextProvider();
    hooks.showResults = [weak](const QString &title, const QStringList &paths) {
        if (weak)
            weak->showResults(title, paths);
    };
    hooks.navigate = [weak](const QString &folder) {
        if (weak)
            weak->goTo(folder);
    };
    m_agent->setHooks(hooks);
    m_quick->setHooks(hooks);

    // Every later generation; the current one is not a change.
    if (m_services.fileOps)
        connect(m_services.fileOps, &FileOps::generationChanged, this, &BrowserState::fileOpsChanged);

    // The flag is asked for at each call, not copied, so a later setShowHidden() needs no new
    // callback.
    m_dirs->setShowHidden([weak] { return weak ? weak->showHidden() : false; });
    // Sorted children are made once per change of the listings or of the order.
    connect(m_dirs, &DirCache::contentsChanged, this, [this] { dropStaleSortedListings(); });
    // Every cached sort was made in the old order, so all of them go, not just the stale ones. The
    // signal arrives inside assign(), so the cache is already empty when the setter goes on to
    // rebuildArrangement().
    connect(this, &BrowserState::sortOrderChanged, this, [this] { m_sortedListings.clear(); });
    connect(this, &BrowserState::foldersFirstChanged, this, [this] { m_sortedListings.clear(); });
    // Queued, so the new listing is stored before the rows are built from it.
    connect(m_dirs, &DirCache::contentsChanged, this, [this] {
        rebuildTreeRows();
        pruneColumnTrail();
    }, Qt::QueuedConnection);

    // The location was stored without its change steps, so the folder's remembered view mode is
    // restored by hand. The load comes last, once the location, the services and the connections
    // are in place, and it is not quiet, so the pane shows that it is loading.
    restoreFolderViewMode();
    reload(std::nullopt, false);
}

// Defined here and not in the header, because destroying the unique_ptr to FolderWatcher needs the
// complete type, which the header only declares.
BrowserState::~BrowserState() = default;

// Stores first and emits second, so a slot reading the property sees the new value. Returns
// whether the value differed; setters use that where the follow-up is needed only after a real
// change. A slot may write the property again before this returns, which is why the setters save
// the member and not their argument.
template <typename T>
bool BrowserState::assign(T &field, const T &value, void (BrowserState::*changed)())
{
    if (field == value) {
        // Equal is not identical: for a Qt container this takes over the new value's shared
        // buffer. setAllItems() tells lists apart by the address of that buffer.
        field = value;
        return false;
    }
    field = value;
    Q_EMIT(this->*changed)();
    return true;
}

// A reload can wait in two places: in the running timer, or, once that has fired during a load, in
// the flag.
bool BrowserState::hasPendingReload() const
{
    return m_reloadWork->isActive() || m_reloadAgain;
}

// --- Properties with change actions ---------------------------------------------------------

void BrowserState::setLocation(const Location &location)
{
    // The result is ignored on purpose of the change rule: setting the same location again sends
    // no signal but still runs the steps.
    assign(m_location, location, &BrowserState::locationChanged);
    runLocationChangeSteps();
}

void BrowserState::setStorageFilter(const std::optional<QString> &id)
{
    // Unlike setFilter(), writing the same value again rebuilds nothing.
    if (assign(m_storageFilter, id, &BrowserState::storageFilterChanged))
        rebuildArrangement();
}

void BrowserState::setSelection(const QSet<QString> &selection)
{
    // Dropped before assign() emits, or a slot of selectionChanged would read the shown set of the
    // old selection. The mask of shown places does not depend on the selection and stays.
    if (m_selection != selection)
        m_shownSelection.reset();
    assign(m_selection, selection, &BrowserState::selectionChanged);
    // Follows the shown selection, not the whole one: with two items selected and both hidden by
    // the filter, the selection has 2 entries but this is false.
    setHasSelection(!shownSelection().isEmpty());
}

void BrowserState::setSortOrder(const SortOrder &order)
{
    assign(m_sortOrder, order, &BrowserState::sortOrderChanged);
    // While an arrangement is stashed the order belongs to the result list and must not replace
    // the stored preference. The empty check also guards writeSortDefaults(), which takes the
    // first comparator.
    if (!m_stashed && !m_sortOrder.isEmpty())
        writeSortDefaults();
    rebuildArrangement();
}

void BrowserState::writeSortDefaults()
{
    // Needs a non-empty order. Only the leading comparator is stored, so further ones are not
    // remembered; if no key matches it, both settings keep their old values.
    const FileItemComparator &first = m_sortOrder.first();
    for (SortKey key : SortKeys::allCases) {
        if (SortKeys::matches(key, first)) {
            m_settings.setString(QStringLiteral("sortKey"), SortKeys::rawValue(key));
            m_settings.setBool(QStringLiteral("sortAscending"), first.ascending);
            return;
        }
    }
}

void BrowserState::setGroupBy(GroupKey key)
{
    // The setting is written also when the key is unchanged, but the arrangement is rebuilt only
    // after a change.
    const bool changed = assign(m_groupBy, key, &BrowserState::groupByChanged);
    if (!m_stashed)
        m_settings.setString(QStringLiteral("groupBy"), GroupKeys::rawValue(m_groupBy));
    if (changed)
        rebuildArrangement();
}

void BrowserState::setShowItemInfo(bool value)
{
    assign(m_showItemInfo, value, &BrowserState::showItemInfoChanged);
    m_settings.setBool(QStringLiteral("showItemInfo"), m_showItemInfo);
}

void BrowserState::setFilter(const QString &text)
{
    assign(m_filter, text, &BrowserState::filterChanged);
    rebuildArrangement();
}

void BrowserState::setViewMode(ViewMode mode)
{
    // Kept before the write, since the reaction needs the mode that was left. Setting the same
    // mode again still runs the reaction, with the old and new mode equal.
    const ViewMode previous = m_viewMode;
    if (previous != mode)
        m_shownSelection.reset(); // the columns keep a hidden trail folder's rows shown
    assign(m_viewMode, mode, &BrowserState::viewModeChanged);
    viewModeReaction(previous);
    setHasSelection(!shownSelection().isEmpty());
}

void BrowserState::setShowHidden(bool value)
{
    // The flag must be stored before the reaction, because the cache's callback reads it back from
    // the pane.
    assign(m_showHidden, value, &BrowserState::showHiddenChanged);
    showHiddenReaction();
}

void BrowserState::setFoldersFirst(bool value)
{
    assign(m_foldersFirst, value, &BrowserState::foldersFirstChanged);
    m_settings.setBool(QStringLiteral("foldersFirst"), m_foldersFirst);
    rebuildArrangement();
}

void BrowserState::setDualPane(bool value)
{
    assign(m_dualPane, value, &BrowserState::dualPaneChanged);
    m_settings.setBool(QStringLiteral("dualPane"), m_dualPane);
}

void BrowserState::setExpanded(const QSet<QString> &folders)
{
    assign(m_expanded, folders, &BrowserState::expandedChanged);
    rebuildTreeRows();
}

void BrowserState::setAllItems(const QList<FileItem> &items)
{
    // A load hands the arranger its prepared listing first; only other writers reset it here.
    if (m_allItems.constData() != items.constData() || m_allItems.size() != items.size())
        forgetShownSelection();
    // assign() must come first: the second test compares the arranger's buffer with the one just
    // stored. For example, an equal but separately built list of 5 items drops the selection
    // caches above, yet sends no signal and leaves the arranger as it is.
    if (assign(m_allItems, items, &BrowserState::allItemsChanged)
        && m_arranger.allItems().constData() != m_allItems.constData())
        m_arranger.setItems(m_allItems);
}

// --- Plain observed properties ------------------------------------------------------------------

void BrowserState::setStorageGroups(const QList<StorageGroup> &groups)
{
    m_storageGroups = groups;
    Q_EMIT storageGroupsChanged();
}

void BrowserState::setRemote(const std::shared_ptr<RemoteModel> &remote)
{
    m_remote = remote;
    Q_EMIT remoteChanged();
}

void BrowserState::setStorageTotal(int total) { assign(m_storageTotal, total, &BrowserState::storageTotalChanged); }
void BrowserState::setItems(const QList<FileItem> &items)
{
    // Items handed in from outside have no known places in the listing, so the order is emptied;
    // keeping the previous one would describe other rows.
    setArrangedItems(items, {});
}

void BrowserState::setArrangedItems(const QList<FileItem> &items, const ArrangedOrder &order)
{
    // Set before the signal: followers read both together.
    m_itemsOrder = order;
    forgetShownSelection();
    assign(m_items, items, &BrowserState::itemsChanged);
    // Computed after the new items are stored, because the mask is made again from them on the
    // first request.
    setHasSelection(!shownSelection().isEmpty());
}

void BrowserState::forgetShownSelection()
{
    // The shown selection is derived from the mask, so it cannot outlive it. The reverse is
    // possible: setters that change only the selection, the view mode or the trail drop just the
    // second.
    m_shownMask.reset();
    m_shownSelection.reset();
}
void BrowserState::setHasSelection(bool value) { assign(m_hasSelection, value, &BrowserState::hasSelectionChanged); }
void BrowserState::setGroups(const QList<FileGroup> &groups) { assign(m_groups, groups, &BrowserState::groupsChanged); }
void BrowserState::setLoading(bool value) { assign(m_loading, value, &BrowserState::loadingChanged); }
void BrowserState::setSearchingTitle(const std::optional<QString> &title) { assign(m_searchingTitle, title, &BrowserState::searchingTitleChanged); }
void BrowserState::setLoadError(const std::optional<QString> &error) { assign(m_loadError, error, &BrowserState::loadErrorChanged); }
void BrowserState::setShowSidePanel(bool value) { assign(m_showSidePanel, value, &BrowserState::showSidePanelChanged); }
void BrowserState::setSidePanel(SidePanel panel) { assign(m_sidePanel, panel, &BrowserState::sidePanelChanged); }
void BrowserState::setRenaming(const std::optional<FileItem> &item) { assign(m_renaming, item, &BrowserState::renamingChanged); }
void BrowserState::setPreview(const std::optional<QString> &path) { assign(m_preview, path, &BrowserState::previewChanged); }
void BrowserState::setShowGoTo(bool value) { assign(m_showGoTo, value, &BrowserState::showGoToChanged); }
void BrowserState::setShowDuplicates(bool value) { assign(m_showDuplicates, value, &BrowserState::showDuplicatesChanged); }
void BrowserState::setShowTransfers(bool value) { assign(m_showTransfers, value, &BrowserState::showTransfersChanged); }
void BrowserState::setShowConnect(bool value) { assign(m_showConnect, value, &BrowserState::showConnectChanged); }
void BrowserState::setEditingPath(bool value) { assign(m_editingPath, value, &BrowserState::editingPathChanged); }
void BrowserState::setShowPalette(bool value) { assign(m_showPalette, value, &BrowserState::showPaletteChanged); }
// Notifies only on a different number, so a caller that wants the focus again has to pass a new
// value.
void BrowserState::setAssistantFocusToken(int value) { assign(m_assistantFocusToken, value, &BrowserState::assistantFocusTokenChanged); }
void BrowserState::setColumnTrail(const QStringList &trail)
{
    // The trail decides which rows of hidden folders still count as shown, so a new trail makes
    // the cached set stale before anyone is told.
    if (m_columnTrail != trail)
        m_shownSelection.reset();
    assign(m_columnTrail, trail, &BrowserState::columnTrailChanged);
    setHasSelection(!shownSelection().isEmpty());
}
void BrowserState::setColumnFocus(int value) { assign(m_columnFocus, value, &BrowserState::columnFocusChanged); }
void BrowserState::setTreeRows(const QList<FileItem> &rows) { assign(m_treeRows, rows, &BrowserState::treeRowsChanged); }
void BrowserState::setTreeDepth(const QHash<QString, int> &depth) { assign(m_treeDepth, depth, &BrowserState::treeDepthChanged); }
void BrowserState::setMailAccount(const std::optional<QUuid> &account) { assign(m_mailAccount, account, &BrowserState::mailAccountChanged); }
void BrowserState::setShowBatchRename(bool value) { assign(m_showBatchRename, value, &BrowserState::showBatchRenameChanged); }
void BrowserState::setShowCompare(bool value) { assign(m_showCompare, value, &BrowserState::showCompareChanged); }
void BrowserState::setShowSaveWorkspace(bool value) { assign(m_showSaveWorkspace, value, &BrowserState::showSaveWorkspaceChanged); }
void BrowserState::setAnswerQuestion(const std::optional<QString> &question) { assign(m_answerQuestion, question, &BrowserState::answerQuestionChanged); }
void BrowserState::setLocalAnswer(const std::optional<QString> &answer) { assign(m_localAnswer, answer, &BrowserState::localAnswerChanged); }
void BrowserState::setLocalAnswerWorking(bool value) { assign(m_localAnswerWorking, value, &BrowserState::localAnswerWorkingChanged); }
void BrowserState::setAnswerIsLive(bool value) { assign(m_answerIsLive, value, &BrowserState::answerIsLiveChanged); }
void BrowserState::setAnswerVolumes(const QList<VolumeInfo> &volumes) { assign(m_answerVolumes, volumes, &BrowserState::answerVolumesChanged); }
// An empty value and 0 differ, so going from an unknown amount to a full volume notifies.
void BrowserState::setAvailableSpace(const std::optional<qint64> &bytes) { assign(m_availableSpace, bytes, &BrowserState::availableSpaceChanged); }
void BrowserState::setCutPaths(const QSet<QString> &paths) { assign(m_cutPaths, paths, &BrowserState::cutPathsChanged); }
// canGoBack() depends on this list and on the mail account, so whoever shows it has to follow
// backChanged and mailAccountChanged.
void BrowserState::setBack(const QList<Location> &history) { assign(m_back, history, &BrowserState::backChanged); }
void BrowserState::setForward(const QList<Location> &history) { assign(m_forward, history, &BrowserState::forwardChanged); }

bool playsAudioInternally()
{
    // Reads the process's settings; a pane given its own settings is honoured only through the
    // overload that takes them.
    return playsAudioInternally(Settings::shared());
}

bool playsAudioInternally(const Settings &settings)
{
    return settings.boolValue(QStringLiteral("playAudioInVelto"), true);
}
