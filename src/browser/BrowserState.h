#pragma once

#include "browser/ListingArranger.h"
#include "browser/Location.h"
#include "browser/PaneServices.h"
#include "core/FileItem.h"
#include "core/Grouping.h"
#include "core/SortKey.h"
#include "core/Volumes.h"
#include "fileops/FileOp.h"

#include <QHash>
#include <QList>
#include <QFuture>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <vector>
#include <optional>

class DirCache;
class FolderWatcher;
class QTimer;

// The sort order and grouping put aside while a "Large Files" result list is shown.
struct StashedArrangement
{
    SortOrder sort;
    GroupKey group = GroupKey::none;
};

// The observable model of one browser pane: what it shows (a folder or a result list), the
// loaded listing and its arrangement, the selection, the view preferences and the sheet
// flags. Every view of the pane redraws from these properties.
//
// Main thread only: created, read and written there. Listing, result items and the free
// space are made on workers and applied back here, each load tagged with `loadGeneration`
// and the location it started for; a late one is dropped.
//
// Change rule: each observed property has one NOTIFY signal. A setter stores the value and
// emits only when it differs from the old one; the change actions a property has (default
// writes, rearrangement, reload) run after every write, also an unchanged one.
// Items are named by their absolute paths throughout.
class BrowserState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Location location READ location WRITE setLocation NOTIFY locationChanged)
    Q_PROPERTY(std::optional<QString> storageFilter READ storageFilter WRITE setStorageFilter NOTIFY storageFilterChanged)
    Q_PROPERTY(QList<StorageGroup> storageGroups READ storageGroups WRITE setStorageGroups NOTIFY storageGroupsChanged)
    Q_PROPERTY(int storageTotal READ storageTotal WRITE setStorageTotal NOTIFY storageTotalChanged)
    Q_PROPERTY(QList<FileItem> items READ items WRITE setItems NOTIFY itemsChanged)
    Q_PROPERTY(QSet<QString> selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection WRITE setHasSelection NOTIFY hasSelectionChanged)
    Q_PROPERTY(SortOrder sortOrder READ sortOrder WRITE setSortOrder NOTIFY sortOrderChanged)
    Q_PROPERTY(GroupKey groupBy READ groupBy WRITE setGroupBy NOTIFY groupByChanged)
    Q_PROPERTY(bool showItemInfo READ showItemInfo WRITE setShowItemInfo NOTIFY showItemInfoChanged)
    Q_PROPERTY(QList<FileGroup> groups READ groups WRITE setGroups NOTIFY groupsChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(ViewMode viewMode READ viewMode WRITE setViewMode NOTIFY viewModeChanged)
    Q_PROPERTY(bool showHidden READ showHidden WRITE setShowHidden NOTIFY showHiddenChanged)
    Q_PROPERTY(bool foldersFirst READ foldersFirst WRITE setFoldersFirst NOTIFY foldersFirstChanged)
    Q_PROPERTY(bool loading READ loading WRITE setLoading NOTIFY loadingChanged)
    Q_PROPERTY(std::optional<QString> searchingTitle READ searchingTitle WRITE setSearchingTitle NOTIFY searchingTitleChanged)
    Q_PROPERTY(std::optional<QString> loadError READ loadError WRITE setLoadError NOTIFY loadErrorChanged)
    Q_PROPERTY(bool showSidePanel READ showSidePanel WRITE setShowSidePanel NOTIFY showSidePanelChanged)
    Q_PROPERTY(SidePanel sidePanel READ sidePanel WRITE setSidePanel NOTIFY sidePanelChanged)
    Q_PROPERTY(std::optional<FileItem> renaming READ renaming WRITE setRenaming NOTIFY renamingChanged)
    Q_PROPERTY(std::optional<QString> preview READ preview WRITE setPreview NOTIFY previewChanged)
    Q_PROPERTY(bool showGoTo READ showGoTo WRITE setShowGoTo NOTIFY showGoToChanged)
    Q_PROPERTY(bool showDuplicates READ showDuplicates WRITE setShowDuplicates NOTIFY showDuplicatesChanged)
    Q_PROPERTY(bool showTransfers READ showTransfers WRITE setShowTransfers NOTIFY showTransfersChanged)
    Q_PROPERTY(bool showConnect READ showConnect WRITE setShowConnect NOTIFY showConnectChanged)
    Q_PROPERTY(bool editingPath READ editingPath WRITE setEditingPath NOTIFY editingPathChanged)
    Q_PROPERTY(bool dualPane READ dualPane WRITE setDualPane NOTIFY dualPaneChanged)
    Q_PROPERTY(bool showPalette READ showPalette WRITE setShowPalette NOTIFY showPaletteChanged)
    Q_PROPERTY(int assistantFocusToken READ assistantFocusToken WRITE setAssistantFocusToken NOTIFY assistantFocusTokenChanged)
    Q_PROPERTY(QStringList columnTrail READ columnTrail WRITE setColumnTrail NOTIFY columnTrailChanged)
    Q_PROPERTY(int columnFocus READ columnFocus WRITE setColumnFocus NOTIFY columnFocusChanged)
    Q_PROPERTY(QSet<QString> expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    Q_PROPERTY(QList<FileItem> treeRows READ treeRows WRITE setTreeRows NOTIFY treeRowsChanged)
    Q_PROPERTY(QHash<QString, int> treeDepth READ treeDepth WRITE setTreeDepth NOTIFY treeDepthChanged)
    Q_PROPERTY(std::optional<QUuid> mailAccount READ mailAccount WRITE setMailAccount NOTIFY mailAccountChanged)
    Q_PROPERTY(bool showBatchRename READ showBatchRename WRITE setShowBatchRename NOTIFY showBatchRenameChanged)
    Q_PROPERTY(bool showCompare READ showCompare WRITE setShowCompare NOTIFY showCompareChanged)
    Q_PROPERTY(bool showSaveWorkspace READ showSaveWorkspace WRITE setShowSaveWorkspace NOTIFY showSaveWorkspaceChanged)
    Q_PROPERTY(std::optional<QString> answerQuestion READ answerQuestion WRITE setAnswerQuestion NOTIFY answerQuestionChanged)
    Q_PROPERTY(std::optional<QString> localAnswer READ localAnswer WRITE setLocalAnswer NOTIFY localAnswerChanged)
    Q_PROPERTY(bool localAnswerWorking READ localAnswerWorking WRITE setLocalAnswerWorking NOTIFY localAnswerWorkingChanged)
    Q_PROPERTY(bool answerIsLive READ answerIsLive WRITE setAnswerIsLive NOTIFY answerIsLiveChanged)
    Q_PROPERTY(QList<VolumeInfo> answerVolumes READ answerVolumes WRITE setAnswerVolumes NOTIFY answerVolumesChanged)
    Q_PROPERTY(QList<FileItem> allItems READ allItems WRITE setAllItems NOTIFY allItemsChanged)
    Q_PROPERTY(std::optional<qint64> availableSpace READ availableSpace WRITE setAvailableSpace NOTIFY availableSpaceChanged)
    Q_PROPERTY(QSet<QString> cutPaths READ cutPaths WRITE setCutPaths NOTIFY cutPathsChanged)
    Q_PROPERTY(QList<Location> back READ back WRITE setBack NOTIFY backChanged)
    Q_PROPERTY(QList<Location> forward READ forward WRITE setForward NOTIFY forwardChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)

public:
    // Shows `folder` and starts loading it. Reads the preferences from the services' settings
    // in the order "sortKey", "sortAscending", "groupBy", "showItemInfo", "viewMode",
    // "showHidden", "foldersFirst", "dualPane".
    explicit BrowserState(const QString &folder, BrowserServices services = BrowserServices::shared(),
                          QObject *parent = nullptr);
    ~BrowserState() override;

    const BrowserServices &services() const { return m_services; }

    // --- Observed properties -------------------------------------------------------------
    const Location &location() const { return m_location; }
    // Every write runs the location change steps: storage filter cleared, the folder's
    // remembered view mode restored, the "Large Files" arrangement applied or given back,
    // free space refreshed. It starts no load: callers reload afterwards.
    void setLocation(const Location &location);

    const std::optional<QString> &storageFilter() const { return m_storageFilter; }
    void setStorageFilter(const std::optional<QString> &id);
    const QList<StorageGroup> &storageGroups() const { return m_storageGroups; }
    void setStorageGroups(const QList<StorageGroup> &groups); // notifies on every write
    int storageTotal() const { return m_storageTotal; }
    void setStorageTotal(int total);
    const QList<FileItem> &items() const { return m_items; }
    void setItems(const QList<FileItem> &items);
    // Where `items` come from in the listing, when the arranger made them ungrouped.
    const ArrangedOrder &itemsOrder() const { return m_itemsOrder; }
    const QSet<QString> &selection() const { return m_selection; }
    void setSelection(const QSet<QString> &selection);
    bool hasSelection() const { return m_hasSelection; }
    void setHasSelection(bool value);
    const SortOrder &sortOrder() const { return m_sortOrder; }
    void setSortOrder(const SortOrder &order);
    GroupKey groupBy() const { return m_groupBy; }
    void setGroupBy(GroupKey key);
    bool showItemInfo() const { return m_showItemInfo; }
    void setShowItemInfo(bool value);
    const QList<FileGroup> &groups() const { return m_groups; }
    void setGroups(const QList<FileGroup> &groups);
    const QString &filter() const { return m_filter; }
    void setFilter(const QString &text);
    ViewMode viewMode() const { return m_viewMode; }
    void setViewMode(ViewMode mode);
    bool showHidden() const { return m_showHidden; }
    void setShowHidden(bool value);
    bool foldersFirst() const { return m_foldersFirst; }
    void setFoldersFirst(bool value);
    bool loading() const { return m_loading; }
    void setLoading(bool value);
    const std::optional<QString> &searchingTitle() const { return m_searchingTitle; }
    void setSearchingTitle(const std::optional<QString> &title);
    const std::optional<QString> &loadError() const { return m_loadError; }
    void setLoadError(const std::optional<QString> &error);
    bool showSidePanel() const { return m_showSidePanel; }
    void setShowSidePanel(bool value);
    SidePanel sidePanel() const { return m_sidePanel; }
    void setSidePanel(SidePanel panel);
    const std::optional<FileItem> &renaming() const { return m_renaming; }
    void setRenaming(const std::optional<FileItem> &item);
    const std::optional<QString> &preview() const { return m_preview; }
    void setPreview(const std::optional<QString> &path);
    bool showGoTo() const { return m_showGoTo; }
    void setShowGoTo(bool value);
    bool showDuplicates() const { return m_showDuplicates; }
    void setShowDuplicates(bool value);
    bool showTransfers() const { return m_showTransfers; }
    void setShowTransfers(bool value);
    bool showConnect() const { return m_showConnect; }
    void setShowConnect(bool value);
    bool editingPath() const { return m_editingPath; }
    void setEditingPath(bool value);
    bool dualPane() const { return m_dualPane; }
    void setDualPane(bool value); // also writes "dualPane", changed or not
    bool showPalette() const { return m_showPalette; }
    void setShowPalette(bool value);
    int assistantFocusToken() const { return m_assistantFocusToken; }
    void setAssistantFocusToken(int value);
    const QStringList &columnTrail() const { return m_columnTrail; }
    void setColumnTrail(const QStringList &trail);
    int columnFocus() const { return m_columnFocus; }
    void setColumnFocus(int value);
    const QSet<QString> &expanded() const { return m_expanded; }
    void setExpanded(const QSet<QString> &folders); // every write rebuilds the tree rows
    const QList<FileItem> &treeRows() const { return m_treeRows; }
    void setTreeRows(const QList<FileItem> &rows);
    const QHash<QString, int> &treeDepth() const { return m_treeDepth; }
    void setTreeDepth(const QHash<QString, int> &depth);
    const std::shared_ptr<RemoteModel> &remote() const { return m_remote; }
    // A remote folder or a mail page is shown in the listing's place: the listing, its
    // selection and its figures are not what the person sees.
    bool showsOtherThanListing() const { return m_remote != nullptr || m_mailAccount.has_value(); }
    void setRemote(const std::shared_ptr<RemoteModel> &remote); // notifies on every write
    const std::optional<QUuid> &mailAccount() const { return m_mailAccount; }
    void setMailAccount(const std::optional<QUuid> &account);
    bool showBatchRename() const { return m_showBatchRename; }
    void setShowBatchRename(bool value);
    bool showCompare() const { return m_showCompare; }
    void setShowCompare(bool value);
    bool showSaveWorkspace() const { return m_showSaveWorkspace; }
    void setShowSaveWorkspace(bool value);
    const std::optional<QString> &answerQuestion() const { return m_answerQuestion; }
    void setAnswerQuestion(const std::optional<QString> &question);
    const std::optional<QString> &localAnswer() const { return m_localAnswer; }
    void setLocalAnswer(const std::optional<QString> &answer);
    bool localAnswerWorking() const { return m_localAnswerWorking; }
    void setLocalAnswerWorking(bool value);
    bool answerIsLive() const { return m_answerIsLive; }
    void setAnswerIsLive(bool value);
    const QList<VolumeInfo> &answerVolumes() const { return m_answerVolumes; }
    void setAnswerVolumes(const QList<VolumeInfo> &volumes);
    const QList<FileItem> &allItems() const { return m_allItems; }
    void setAllItems(const QList<FileItem> &items);
    const std::optional<qint64> &availableSpace() const { return m_availableSpace; }
    void setAvailableSpace(const std::optional<qint64> &bytes);
    const QSet<QString> &cutPaths() const { return m_cutPaths; }
    void setCutPaths(const QSet<QString> &paths);
    const QList<Location> &back() const { return m_back; }
    // Whether Back does something: a step in the history, or leaving a mail account (which
    // lies over the location, so Back leaves it also with an empty history).
    bool canGoBack() const { return !m_back.isEmpty() || m_mailAccount.has_value(); }
    void setBack(const QList<Location> &history);
    const QList<Location> &forward() const { return m_forward; }
    void setForward(const QList<Location> &history);

    // --- Plain state ---------------------------------------------------------------------
    const std::optional<StashedArrangement> &stashedArrangement() const { return m_stashed; }
    bool restoringView() const { return m_restoringView; }
    // The listed item at `path`, found in O(1); none when the listing has no such path.
    std::optional<FileItem> listedItem(const QString &path) const;
    // The listed item, else the item in a subfolder listing the tree or the columns hold;
    // nothing when neither has it. Never reads the disk.
    std::optional<FileItem> knownItem(const QString &path) const;
    bool isListed(const QString &path) const;
    const std::optional<QString> &gridAnchor() const { return m_gridAnchor; }
    void setGridAnchor(const std::optional<QString> &path) { m_gridAnchor = path; }
    const std::optional<QString> &wantSelect() const { return m_wantSelect; }
    int loadGeneration() const { return m_loadGeneration; }
    // A large listing is being sorted in a new order on a worker; `items` keep the last order
    // until it lands.
    bool isResorting() const { return m_resort.has_value(); }
    // Whether the newest load, quiet or not, has not been applied yet (its listing is on its
    // way, or it was dropped for a newer one that is).
    bool isLoadInFlight() const { return m_settledGeneration != m_loadGeneration; }
    bool isWatching() const { return m_watcher != nullptr; }
    bool hasPendingReload() const;
    // The listings of subfolders for the tree and the columns; emptied on every navigation.
    DirCache &dirs() const { return *m_dirs; }
    PaneAgent &agent() const { return *m_agent; }
    PaneAgent &quick() const { return *m_quick; }

    // --- Loading -------------------------------------------------------------------------
    // Starts a new load of the current location. A quiet load leaves `loading`, `loadError`
    // and the watcher alone and applies only when the listing changed. `selecting` is the
    // item to select when the load is applied (kept for the next load when not given).
    void reload(const std::optional<QString> &selecting = std::nullopt, bool quiet = false);
    // A quiet reload 0.25 s after the last call (watcher events, file operations).
    void scheduleWatcherReload();
    // Reads the free space of the folder's volume off the main thread; nil for result lists.
    void refreshAvailableSpace();
    static constexpr int reloadDebounceMs = 250;

    // --- Arrangement ---------------------------------------------------------------------
    // Recomputes storageGroups, storageTotal, groups and items from allItems; assigns only
    // what changed; then rebuilds the tree rows. A large listing in a new sort order keeps
    // its last order until the worker's sort lands (startResort).
    void rebuildArrangement();
    // Sorts a large listing in the pane's order on a worker, unless that is under way.
    void startResort();
    void setArrangedItems(const QList<FileItem> &items, const ArrangedOrder &order);
    // The pane's sort order, folders first when `foldersFirst` is on; stable.
    QList<FileItem> sorted(const QList<FileItem> &items) const;
    SortKey currentSortKey() const;
    void setSortAscending(bool ascending);
    bool showsSizes() const;
    void applyLocationArrangement();
    // The sort order stored in the settings ("sortKey", "sortAscending").
    static SortOrder initialSortOrder(const Settings &settings);

    // --- View modes and tree rows ----------------------------------------------------------
    void restoreFolderViewMode();
    void rebuildTreeRows();
    // Drops trail folders that no longer exist (columns view): asked on a worker, applied
    // when the answer comes while the trail is unchanged.
    void pruneColumnTrail();
    void resetColumnsAndTree();
    // Opens or closes a folder in the tree. Expanding loads it into the cache when missing;
    // `recursive` also opens its subfolders breadth first (after each batch is listed) until
    // a batch brings the count of added folders to 200, the folder is closed or the pane
    // moves. Collapsing with `recursive` also closes every expanded folder below it.
    void toggleExpanded(const QString &folder, bool recursive);
    // Whether a recursive expansion is still walking.
    bool isExpandingRecursively() const { return m_expansionWalk != 0; }
    static constexpr int recursiveExpansionLimit = 200;
    // Larger cached listings are sorted on a worker for the tree and the columns.
    static constexpr int mainThreadSortLimit = 2000;
    // The folder a column shows: 0 the current folder (none for a result list), i the i-th
    // folder of the trail, none beyond it.
    std::optional<QString> columnFolder(int column) const;
    // What a column shows: column 0 the arranged listing; another the cached listing of its
    // folder, sorted as the pane sorts (made once per change of the cache, not per call);
    // none while it loads (the load is started here).
    std::optional<QList<FileItem>> columnItems(int column);
    // A click on an item of a column; `toggle` (Ctrl held) adds or removes it instead.
    void selectInColumn(const QString &path, int column, bool toggle);

    // --- Navigation ----------------------------------------------------------------------
    void goTo(const QString &folder, const std::optional<QString> &selecting = std::nullopt);
    // `stoppedAtLimit`: the search stopped at its limit; the list holds the first hits only.
    void showResults(const QString &title, const QStringList &paths, bool stoppedAtLimit = false);
    void goBack();
    void goForward();
    void goUp();
    // Goes into a folder, plays an audio file in the built-in player, or hands the file to
    // its default application; a program file runs only when the run confirmation says yes.
    void open(const FileItem &item);
    // Opens the selection: one item as open() does; several items never navigate, audio
    // files play as one list and every other file goes to its application.
    void openSelection();
    // The last error of handing a file to its application; cleared by the next open.
    const std::optional<QString> &openError() const { return m_openError; }

    // --- Search in the pane --------------------------------------------------------------
    // Searches the folder shown (the home folder under a result list) for `query`, trimmed
    // of spaces and tabs; shows the hits as a result list titled “query” in Folder. File
    // search first (500 hits at most), then a walk over names when it found fewer than 20.
    // A newer search, a navigation or cancelSearch drops its results. Returns at once.
    void search(const QString &query);
    void cancelSearch();
    bool isSearching() const { return m_searchTask != 0; }
    // Runs a stored query (a smart folder, a tag) and shows its hits as a result list titled
    // `title`. The home folder as `scope` stands for every search scope (the home folder
    // and the mounted volumes, one after another). While it runs `searchingTitle` is the
    // title; a newer search, a navigation or cancelSearch drops its results. Returns at once.
    void openSmartFolder(const QString &query, const QString &title, const QString &scope);
    static constexpr int smartFolderLimit = 1000;
    static constexpr int searchLimit = 500;
    static constexpr int nameWalkThreshold = 20;

    // --- Selection -----------------------------------------------------------------------
    // The selection without what the filter hides: a listed item the shown items leave out,
    // and everything inside one. Hidden items stay in `selection`, so clearing the filter
    // shows them selected again, but counts and commands see only these. A selected path the
    // listing does not hold (a tree or column row, a selection made by path before the
    // listing came) counts as shown. Cached; O(selection) after a change, plus O(n) once per
    // arrangement while a filter hides items.
    const QSet<QString> &shownSelection() const;
    // Whether the filter hides `path`: it or the listed item holding it is left out of `items`.
    bool isHiddenByFilter(const QString &path) const;
    // The shown selected items in display order; selected paths that are not listed follow,
    // sorted by path (as names are compared), each read fresh from the disk.
    QList<FileItem> selectedItems() const;
    QStringList selectedPaths() const;
    // Selects everything the view shows: the shown items (list, icons), every tree row, or
    // the focused column's items.
    void selectAll();
    std::optional<FileItem> singleSelectedItem() const;
    // The loaded item at `path`, else one read from the disk now (not stored).
    FileItem item(const QString &path) const;
    // The icon grid's click rule with the keys held now (Ctrl toggles, Shift extends).
    void gridClick(const QString &path);
    void gridClick(const QString &path, Qt::KeyboardModifiers modifiers);

    // --- Status --------------------------------------------------------------------------
    // "12 items — 3.2 GB available", "2 of 12 selected, 4 KB", "3 of 9 items". Computed on
    // every read; statusTextChanged follows every property it reads.
    QString statusText() const;

Q_SIGNALS:
    void locationChanged();
    void storageFilterChanged();
    void storageGroupsChanged();
    void storageTotalChanged();
    void itemsChanged();
    void selectionChanged();
    void hasSelectionChanged();
    void sortOrderChanged();
    void groupByChanged();
    void showItemInfoChanged();
    void groupsChanged();
    void filterChanged();
    void viewModeChanged();
    void showHiddenChanged();
    void foldersFirstChanged();
    void loadingChanged();
    void searchingTitleChanged();
    void loadErrorChanged();
    // An item could not be handed to an application: what the system said.
    void openFailed(const QString &path, const QString &message);
    // Something asked of the pane can't be done here (a new item or a paste inside the
    // Trash, a drop into itself): the sentence that says why.
    void refused(const QString &message);
    void showSidePanelChanged();
    void sidePanelChanged();
    void renamingChanged();
    void previewChanged();
    void showGoToChanged();
    void showDuplicatesChanged();
    void showTransfersChanged();
    void showConnectChanged();
    void editingPathChanged();
    void dualPaneChanged();
    void showPaletteChanged();
    void assistantFocusTokenChanged();
    void columnTrailChanged();
    void columnFocusChanged();
    void expandedChanged();
    void treeRowsChanged();
    void treeDepthChanged();
    void remoteChanged();
    void mailAccountChanged();
    void showBatchRenameChanged();
    void showCompareChanged();
    void showSaveWorkspaceChanged();
    void answerQuestionChanged();
    void localAnswerChanged();
    void localAnswerWorkingChanged();
    void answerIsLiveChanged();
    void answerVolumesChanged();
    void allItemsChanged();
    void availableSpaceChanged();
    void cutPathsChanged();
    void backChanged();
    void forwardChanged();
    void statusTextChanged();
    // A subfolder listing sorted on a worker is ready: the tree rows are rebuilt, and a column
    // that showed none for it can show it now.
    void childListingsReady();

private:
    template <typename T>
    bool assign(T &field, const T &value, void (BrowserState::*changed)());

    // Loading.
    void runLoad(const Location &location, bool showHidden, int generation, bool quiet);
    // Makes the listing's keys and order on a worker, then applies it.
    void prepareItems(const QList<FileItem> &items, const Location &location, int generation, bool quiet);
    void applyItems(ListingArranger::Prepared prepared, QHash<QString, qsizetype> index, const Location &location,
                    int generation, bool quiet);
    void applyLoadError(const QString &error, const Location &location, int generation, bool quiet);
    void finishLoad(const Location &location, int generation, bool quiet);
    bool isCurrent(const Location &location, int generation) const;
    // Keeps the selected items that the new listing still has (asking the disk, on a worker,
    // for rows of expanded subfolders), or selects `wantSelect`.
    void settleSelection(const Location &location, int generation);
    void fileOpsChanged();

    // Change actions.
    void runLocationChangeSteps();
    void viewModeReaction(ViewMode previous);
    void showHiddenReaction();
    void writeSortDefaults();
    void expandRecursivelyStep(int walk, QString clicked, std::optional<QString> folder, QStringList queue,
                               int added);
    const QList<FileItem> *sortedListing(const QString &folder, const QList<FileItem> &listing) const;
    void dropStaleSortedListings();
    void handToApplication(const FileItem &item);
    void finishSearch(int task, const QString &title, const QStringList &hits, bool stoppedAtLimit);
    int startSearchTask(const QString &title, const QString &traceLabel);
    void searchRoots(int task, const QString &title, const QString &query, QStringList roots, QStringList found);
    void appendTreeRows(const QList<FileItem> &items, int depth, QList<FileItem> &rows, QHash<QString, int> &depths,
                        QSet<QString> &visited) const;

    BrowserServices m_services;
    Settings &m_settings;

    Location m_location;
    std::optional<QString> m_storageFilter;
    QList<StorageGroup> m_storageGroups;
    int m_storageTotal = 0;
    QList<FileItem> m_items;
    ArrangedOrder m_itemsOrder;
    QSet<QString> m_selection;
    bool m_hasSelection = false;
    SortOrder m_sortOrder;
    GroupKey m_groupBy = GroupKey::none;
    std::optional<StashedArrangement> m_stashed;
    bool m_showItemInfo = false;
    QList<FileGroup> m_groups;
    QString m_filter;
    ViewMode m_viewMode = ViewMode::list;
    bool m_showHidden = false;
    bool m_foldersFirst = true;
    bool m_loading = false;
    std::optional<QString> m_searchingTitle;
    std::optional<QString> m_loadError;
    bool m_showSidePanel = true;
    SidePanel m_sidePanel = SidePanel::info;
    std::optional<FileItem> m_renaming;
    std::optional<QString> m_preview;
    bool m_showGoTo = false;
    bool m_showDuplicates = false;
    bool m_showTransfers = false;
    bool m_showConnect = false;
    bool m_editingPath = false;
    bool m_dualPane = false;
    bool m_restoringView = false;
    bool m_showPalette = false;
    int m_assistantFocusToken = 0;
    QStringList m_columnTrail;
    int m_columnFocus = 0;
    QSet<QString> m_expanded;
    QList<FileItem> m_treeRows;
    QHash<QString, int> m_treeDepth;
    std::shared_ptr<RemoteModel> m_remote;
    std::optional<QUuid> m_mailAccount;
    bool m_showBatchRename = false;
    bool m_showCompare = false;
    bool m_showSaveWorkspace = false;
    DirCache *m_dirs = nullptr; // child
    std::unique_ptr<PaneAgent> m_agent;
    std::unique_ptr<PaneAgent> m_quick;
    std::optional<QString> m_answerQuestion;
    std::optional<QString> m_localAnswer;
    bool m_localAnswerWorking = false;
    bool m_answerIsLive = false;
    QList<VolumeInfo> m_answerVolumes;
    QList<FileItem> m_allItems;
    QHash<QString, qsizetype> m_itemIndex; // path to its place in m_allItems
    std::optional<qint64> m_availableSpace;
    QSet<QString> m_cutPaths;
    QList<Location> m_back;
    QList<Location> m_forward;
    std::unique_ptr<FolderWatcher> m_watcher;
    QTimer *m_reloadWork = nullptr;
    std::optional<QString> m_gridAnchor;
    std::optional<QString> m_wantSelect;
    int m_loadGeneration = 0;
    int m_settledGeneration = 0; // the newest load that was applied, failed or found nothing new
    bool m_plainLoadPending = false; // a load that shows `loading` has not finished yet
    bool m_reloadAgain = false;      // changes came while a quiet reload was listing
    int m_searchTask = 0; // the id of the running search, 0 for none
    int m_taskCounter = 0;
    QFuture<QStringList> m_searchFuture;
    int m_expansionWalk = 0; // the id of the running recursive expansion, 0 for none
    int m_pruneQuestion = 0; // the newest trail pruning asked of the disk
    std::optional<QString> m_openError;
    // Cached children sorted with the pane's order, per folder, with the listing they were
    // made from; a changed listing or sort order makes them again. Large listings are sorted
    // on a worker (`sorting` holds the listing in flight).
    struct SortedListing
    {
        QList<FileItem> source;
        QList<FileItem> sorted;
        bool ready = false;
    };
    mutable QHash<QString, SortedListing> m_sortedListings;
    // Which places of m_allItems are among the shown items, made when first asked after an
    // arrangement (empty: every item is shown); and the shown selection.
    mutable std::optional<std::vector<bool>> m_shownMask;
    mutable std::optional<QSet<QString>> m_shownSelection;
    void forgetShownSelection();

    ListingArranger m_arranger;
    // The re-sort running on a worker; a result lands only while it is this one.
    struct PendingResort
    {
        int generation = 0;
        quint64 listing = 0;
        SortOrder order;
        bool foldersFirst = true;
    };
    std::optional<PendingResort> m_resort;
    int m_resortGeneration = 0;

    // ===== File commands, clipboard, transfers and hand-offs ==============================
public:
    // The folder that receives new items and pastes: the focused column's folder in the
    // columns view, else the folder shown; none for a result list.
    std::optional<QString> targetFolder() const;
    // Whether New Folder, New File and Paste may make items in targetFolder(): it exists and
    // lies outside every trash.
    bool canMakeItemsHere() const;
    // The services' hand-offs, else the process's.
    const PaneHandOffs &handOffs() const;

    // File commands. Each returns at once; the engine reports failures in `lastError`.
    void newFolder();
    void newTextFile();
    void commitRename(const FileItem &item, const QString &name);
    void duplicateSelection();
    void trashSelection();
    void toggleTag(const QString &tag);
    void extractHere(const std::optional<QStringList> &paths = std::nullopt);
    bool canExtractSelection() const;
    void convertSelection(const QStringList &paths, const QString &target);
    void combineIntoPDF(const QStringList &paths);
    void compressSelection();
    void copyContents(const QString &path);
    void showInFolder();
    void openInTerminal();
    // The folder Open in Terminal starts in; none in a result list without one selection.
    std::optional<QString> terminalFolder() const;
    static constexpr int renameDelayMs = 300;

    // Clipboard and transfers. Paste, transfer and drop return at once: whether the items
    // share the destination's volume and which names it already holds are asked of the disk
    // on a worker, and the move, the conflict question or the queued job follow the answer
    // (dropped when the pane shows another place by then).
    void copySelection(bool cut);
    void refreshCutState();
    void paste(const std::optional<QString> &destination = std::nullopt, std::optional<bool> move = std::nullopt);
    void copyPaths();
    // What a caller of transfer() names and learns beyond the pane's own: the undo label of
    // a move within one volume (empty: "Move"), and, once a move ended, its items that were
    // moved (a batch's moves done; a queued job's sources once it succeeded, skipped ones
    // among them). Called on the main thread, also after the pane is gone.
    struct TransferFollowUp
    {
        QString moveLabel;
        std::function<void(const QStringList &sources)> moved;
    };
    void transfer(const QStringList &paths, const QString &destination, bool move, TransferFollowUp followUp = {});
    // A drop onto a trash's items folder is a Move to Trash (trashDrop); deeper inside a trash
    // it is refused (refused() says why), as is a drop of folders into themselves.
    void drop(const QStringList &paths, const QString &destination, bool copy);
    // Moves dropped items to the Trash as one undoable change (trashDroppedPaths).
    void trashDrop(const QStringList &paths);
    void moveOrCopyTo(bool move);

    // The answer bar and the assistant.
    void ask(const QString &text);
    void updateLiveAnswer(const QString &text);
    void clearAnswer();
    void continueInAssistant();
    void focusAssistant();
    using AgentContext = ::AgentContext;
    AgentContext agentContext() const;
    // The context for the agents; holds the pane weakly (the home folder once it is gone).
    std::function<AgentContext()> agentContextProvider();
    static QString noEndpointHint();

    // Remote, mail and music.
    void connectRemote(const QString &host, const std::optional<QString> &path = std::nullopt);
    void openMailAccount(const QUuid &account);
    void uploadSelectionToRemote(const QString &host);

private:
    // What the disk said about a transfer before it starts.
    struct TransferCheck
    {
        bool sameVolume = false;
        bool move = false;
        QStringList kept;  // the items that may go there
        QStringList taken; // those whose name the destination already holds
    };
    void startTransfer(const QStringList &paths, const QString &destination, bool move, bool copyAcrossVolumes,
                       TransferFollowUp followUp = {});
    void finishTransfer(const QStringList &items, const QString &destination, const TransferCheck &check,
                        const TransferFollowUp &followUp);
    void beep() const;
    void runAndSelect(const QList<FileOp> &ops, const QString &label, std::function<void(const OpOutcome &)> then);
    void startRenameSoon(const QString &path);
    void reloadIfShowsParentOf(const QStringList &results);
    void selectIfShowing(const QString &destination, const QStringList &created);

    int m_askGeneration = 0;
    QFuture<std::optional<QString>> m_countAnswer;
};

// Whether the file plays in the music player: an audio type by its extension, or one of
// "mp3", "m4a", "aac", "wav", "aiff", "flac", "caf", "alac". Any thread.
bool isAudioFile(const QString &path);

// The folder to select after going back: `left` when the pane now shows the folder that
// contains it, else nothing. Pure.
std::optional<QString> childToReselect(const std::optional<QString> &left, const Location &location);

// Whether audio files play in Velto's own player: the setting "playAudioInVelto", true when
// absent. Read afresh on every call.
bool playsAudioInternally();
bool playsAudioInternally(const Settings &settings);

Q_DECLARE_METATYPE(StorageGroup)
