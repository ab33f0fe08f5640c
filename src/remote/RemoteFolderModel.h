#pragma once

#include "browser/PaneServices.h"
#include "remote/HostKeys.h"
#include "remote/RemoteListing.h"
#include "remote/RemoteShell.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class TransferJob;

// A question the remote model asks the person: a one-line text (a folder's or an item's new
// name), or a yes/no (moving to the Trash, deleting). The window answers with its own dialogs;
// tests answer directly.
struct RemoteTextQuestion
{
    QString message;     // the bold line: "New folder on mini"
    QString informative; // the line under it
    QString defaultValue;
    QString confirmTitle; // "Create", "Rename"
};

struct RemoteConfirmation
{
    bool critical = false; // a delete for good, not a move to the Trash
    QString message;
    QString informative;
    QString confirmTitle; // "Move to Trash", "Delete"
};

// What the model needs of the world around it. Each may be empty: a question without an answer
// counts as cancelled, a missing hand-off does nothing. Called on the main thread.
struct RemoteHooks
{
    // The trimmed text, or none when cancelled or blank.
    std::function<std::optional<QString>(const RemoteTextQuestion &)> promptForText;
    std::function<bool(const RemoteConfirmation &)> confirm;
    // A server whose key is not known yet: true when the person trusts the key.
    std::function<bool(const HostKeyOffer &)> trustHostKey;
    std::function<void(std::shared_ptr<TransferJob>)> enqueueTransfer;
    std::function<void(const QString &kind, const QString &title, const QString &detail, const QStringList &paths,
                       bool undoable)>
        recordActivity;
    // Opens a local file with its application; the sentence when that failed.
    std::function<std::optional<QString>(const QString &path)> openFile;
    // Puts text on the clipboard.
    std::function<void(const QString &text)> copyText;
    // Where fetched files are kept (remoteCacheRoot() when empty).
    QString cacheRoot;
};

// One folder on an ssh host shown in a pane: the listing, the selection, the filter, the sort,
// the hidden-name choice, back and forward, a busy flag and two texts for the view (an error
// and a status line), and the operations on the folder's items. Nothing is installed on the
// server: every listing and change is one ssh run of a short script.
//
// Main thread: every field is read and changed there, every signal is emitted there. ssh runs
// happen on a pool of the process; their results come back to the main thread. A listing
// carries the generation it was asked under, and a result whose generation is no longer the
// newest is dropped without touching anything (not even `loading`).
class RemoteFolderModel : public QObject, public RemoteModel
{
    Q_OBJECT

public:
    enum class HistoryAction { push, back, forward, none };
    enum class SortKey { name, modified, size, kind };
    struct SortComparator
    {
        SortKey key = SortKey::name;
        bool ascending = true;
        friend bool operator==(const SortComparator &, const SortComparator &) = default;
    };

    // Starts listing `path` (the login folder when none) at once, recording no history.
    // `showHidden` starts as the person's "showHidden" default.
    RemoteFolderModel(QString host, const std::optional<QString> &path, RemoteHooks hooks, bool showHidden,
                      QObject *parent = nullptr);
    ~RemoteFolderModel() override;

    QUuid id() const { return m_id; }
    // The ssh target as given; never changes.
    QString host() const override { return m_host; }
    // The host as people read it: without a leading "ssh://".
    QString shownHost() const;
    // The folder shown, as the server reported it; empty before the first listing.
    QString path() const override { return m_path; }
    const QString &os() const { return m_os; }
    const QList<RemoteEntry> &all() const { return m_all; }
    const QSet<QString> &selection() const { return m_selection; }
    void setSelection(const QSet<QString> &names);
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    void setError(const std::optional<QString> &error);
    const std::optional<QString> &status() const { return m_status; }
    const QString &filter() const { return m_filter; }
    void setFilter(const QString &filter);
    const QList<SortComparator> &sortOrder() const { return m_sortOrder; }
    void setSortOrder(const QList<SortComparator> &order);
    bool showHidden() const { return m_showHidden; }
    void setShowHidden(bool show);
    const QStringList &back() const { return m_back; }
    const QStringList &forward() const { return m_forward; }
    int loadGeneration() const { return m_loadGeneration; }

    // --- Listing ---------------------------------------------------------------------------
    // Starts listing `path` and returns at once. The action is `action` when given, else
    // push when `push`, else none; the history changes only when the listing succeeds.
    void load(const QString &path, bool push, std::optional<HistoryAction> action = std::nullopt);
    void reload();
    // Back and Forward: the last path of `back` or `forward`; nothing when it is empty.
    void stepBack();
    void stepForward();
    // The enclosing folder; nothing at "/".
    void goUp();

    // "/" + name at the root, else path + "/" + name.
    QString childPath(const QString &name) const;
    // ("/", "/") then one (piece, accumulated path) per piece of the path.
    QList<std::pair<QString, QString>> crumbs() const;
    // The entries the view lists: hidden names left out unless shown, the filter (blanks and
    // tabs trimmed, case ignored) applied, sorted by the comparators (stable), folders first.
    // Kept until something it depends on changes.
    const QList<RemoteEntry> &visibleEntries() const;
    // The first entry of `all` with this name.
    std::optional<RemoteEntry> entry(const QString &name) const;

    // --- Changes and fetches ---------------------------------------------------------------
    // Runs one script with `args` on the host: `status` shows the label while it runs; on
    // success a "remote" activity entry, on failure `error` (label + " failed: " + reason) and
    // an "error" entry; either way the folder is listed again, so it stays true to the server.
    // The future holds whether the script succeeded.
    QFuture<bool> perform(const QString &label, const QString &script, const QStringList &args,
                          const QStringList &paths);
    // Asks for a name, then makes the folder. A future that is already finished when nothing
    // was asked of the server.
    QFuture<bool> newFolder();
    QFuture<bool> rename(const QString &name);
    // Asks, then moves the items to the server's Trash (a macOS server) or deletes them.
    QFuture<bool> trash(const QStringList &names);
    // Queues a send of local items into `folder` (the shown folder when none); the listing
    // refreshes when it is done. Nothing for an empty list.
    std::shared_ptr<TransferJob> upload(const QStringList &localPaths, const std::optional<QString> &folder = std::nullopt);
    // Queues a download of the named entries into a local folder.
    std::shared_ptr<TransferJob> download(const QStringList &names, const QString &destination,
                                          std::function<void(const QStringList &)> onDone = {});
    // Brings one file of the folder into the cache (reused while it matches the listing's size
    // and date); the future holds the local copy, or none with `error` set.
    QFuture<std::optional<QString>> fetch(const QString &name);
    // Fetches, then opens the local copy with its application.
    QFuture<std::optional<QString>> open(const QString &name);
    // "host:/path" lines of the named items (the shown folder when none) on the clipboard.
    void copyPaths(const QStringList &names);

    // The operation scripts.
    static const QString &newFolderScript();
    static const QString &renameScript(bool caseOnly);
    static const QString &trashScript();
    static const QString &deleteScript();

Q_SIGNALS:
    // path, os, all and selection changed together (a listing arrived).
    void listingChanged();
    void selectionChanged();
    void loadingChanged();
    void errorChanged();
    void statusChanged();
    void filterChanged();
    void sortOrderChanged();
    void showHiddenChanged();
    // The newest listing ended, well or not (after its changes were applied).
    void loadFinished(bool ok);

private:
    void applyListing(int generation, HistoryAction action, const RemoteShell::Output &output);
    void offerHostKey();
    void setLoading(bool loading);
    void setStatus(const std::optional<QString> &status);
    void record(const QString &kind, const QString &title, const QString &detail, const QStringList &paths);
    void invalidateVisible();

    QUuid m_id;
    QString m_host;
    RemoteHooks m_hooks;
    QString m_path;
    QString m_os;
    QList<RemoteEntry> m_all;
    QSet<QString> m_selection;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::optional<QString> m_status;
    QString m_filter;
    QList<SortComparator> m_sortOrder{SortComparator{}};
    bool m_showHidden = false;
    QStringList m_back;
    QStringList m_forward;
    int m_loadGeneration = 0;
    bool m_askedHostKey = false;
    mutable std::optional<QList<RemoteEntry>> m_visible;
};
