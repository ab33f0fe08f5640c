#pragma once

#include "browser/PaneServices.h"
#include "remote/RemoteListing.h"
#include "remotebrowser/RemoteListingOrder.h"
#include "remote/RemoteShell.h"

#include <QFuture>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class TransferJob;

// One folder on an ssh host shown in a pane: the listing, the selection, the filter, the sort,
// the hidden-name choice, a back and forward history, and the texts of the work in progress.
// Nothing is installed on the server: a listing is one run of the listing script, a change one
// run of a short script, both on the thread pool; results come back on the main thread, and a
// listing older than the newest request is dropped unapplied. A listing is read, parsed and
// given its sort keys on the worker, within its limits (bytes, entries, seconds): a server that
// sends more, or too slowly, gets its first entries shown with a note saying so.
//
// Main thread: every field is read and written there. `changed()` follows every change of a
// published field (path, os, entries, selection, loading, error, status, note, filter,
// sort, showHidden).
class RemoteFolderModel : public QObject, public RemoteModel
{
    Q_OBJECT
public:
    // How a finished listing moves the history.
    enum class HistoryAction { push, back, forward, none };

    // The columns the entries can be sorted by.
    using SortKey = RemoteSortKey;
    using SortRule = RemoteSortRule;

    // What the model needs of the window and the rest of the program. A member left empty
    // makes its operation do nothing (a prompt or a confirmation answers "no").
    struct Services
    {
        // A one-line prompt: message, informative text, default value, confirm title; the
        // trimmed answer, none when cancelled or blank.
        std::function<std::optional<QString>(const QString &, const QString &, const QString &, const QString &)>
            promptForText;
        // A confirmation alert: critical (a deletion for good) or a warning, message,
        // informative text, confirm title; true when confirmed.
        std::function<bool(bool critical, const QString &, const QString &, const QString &)> confirm;
        std::function<void(const QString &kind, const QString &title, const QString &detail, const QStringList &paths,
                           bool undoable)>
            recordActivity;
        std::function<void(std::shared_ptr<TransferJob>)> enqueueTransfer;
        // Opens a local file with its default application.
        std::function<void(const QString &path)> openFile;
        std::function<void(const QString &text)> setClipboardText;
        // The cache of fetched files; empty: remoteCacheRoot().
        QString cacheRoot;
        // The Downloads folder; empty: the home folder's "Downloads".
        QString downloadsFolder;
        // What one listing reads at most.
        RemoteListingLimits listingLimits;
        // Reads the listing script's output (parseRemoteListing). Called on a worker thread,
        // never on the main thread.
        std::function<std::optional<RemoteListing>(QByteArrayView output, bool complete, qsizetype maxEntries)>
            parseListing = [](QByteArrayView output, bool complete, qsizetype maxEntries) {
                return parseRemoteListing(output, complete, maxEntries);
            };
    };

    // Starts listing `path` at once (the login folder when none or empty); no history.
    RemoteFolderModel(const QString &host, const std::optional<QString> &path, Services services,
                      bool showHidden = false, QObject *parent = nullptr);
    ~RemoteFolderModel() override;

    QUuid id() const { return m_id; }
    QString host() const override { return m_host; }
    QString path() const override { return m_path; }
    // The host without a leading "ssh://", as every text shows it.
    QString displayHost() const;
    const QString &os() const { return m_os; }
    const QList<RemoteEntry> &all() const { return m_all; }
    const QSet<QString> &selection() const { return m_selection; }
    void setSelection(const QSet<QString> &names);
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    void setError(const std::optional<QString> &text);
    const std::optional<QString> &status() const { return m_status; }
    // The sentence about a folder Velto did not read whole (the server sent more than the
    // limits allow, or too slowly); none when the listing shown is whole.
    const std::optional<QString> &note() const { return m_note; }
    const QString &filter() const { return m_filter; }
    void setFilter(const QString &text);
    const QList<SortRule> &sortOrder() const { return m_sortOrder; }
    void setSortOrder(const QList<SortRule> &order);
    bool showHidden() const { return m_showHidden; }
    void setShowHidden(bool value);
    const QStringList &back() const { return m_back; }
    const QStringList &forward() const { return m_forward; }
    int loadGeneration() const { return m_loadGeneration; }
    const Services &services() const { return m_services; }
    QString downloadsFolder() const;

    // Lists `path`; the result arrives later on the main thread. Without an action: push
    // when `push`, else none.
    void load(const QString &path, bool push, std::optional<HistoryAction> action = std::nullopt);
    // The folder shown again; before any listing succeeded, the folder first asked for (so
    // "Try Again" after a failed start retries that folder, not the login folder).
    void reload() { load(m_path.isEmpty() ? m_startPath : m_path, false); }
    void goUp();
    // Back or forward: lists the last folder of that list; nothing when it is empty.
    void stepHistory(HistoryAction action);

    // The entries shown: filtered, hidden names left out unless asked, folders first, then in
    // the sort order. Kept between changes: O(n) to copy, no sorting.
    QList<RemoteEntry> visibleEntries() const;
    qsizetype visibleCount() const { return m_visible.size(); }
    // Moves on whenever visibleEntries() may have changed (a listing, the filter, the sort, the
    // hidden names), and only then.
    int visibleRevision() const { return m_visibleRevision; }
    QList<std::pair<QString, QString>> crumbs() const;
    QString childPath(const QString &name) const;
    // The first entry of the listing with this name.
    std::optional<RemoteEntry> entry(const QString &name) const;

    // --- Operations on the server ----------------------------------------------------------
    // How a script tells what it did: by its exit status for all of `paths`, or by printing
    // each path it dealt with, NUL-terminated (only those are done, whatever the status).
    enum class Confirmation { exitStatus, eachPath };
    // Runs one script; records a "remote" activity entry for the paths the server confirmed
    // and lists the folder again. When it failed or left a path unconfirmed it sets `error` to
    // the label + " failed: " + the reason, records an "error" entry with the unconfirmed
    // paths, and lists the folder again too (what failed midway may have done part of its
    // work), keeping that error. The future holds whether every path was done.
    QFuture<bool> perform(const QString &label, const QString &script, const QStringList &args,
                          const QStringList &paths, Confirmation confirmation = Confirmation::exitStatus);
    void newFolder();
    void rename(const QString &name);
    // Without the prompt: the checks and the run of rename, for a name already chosen.
    QFuture<bool> renameTo(const QString &name, const QString &newName);
    void trash(const QStringList &names);
    void upload(const QStringList &localPaths, const std::optional<QString> &folder = std::nullopt);
    void download(const QStringList &names, const QString &destination,
                  std::function<void(const QStringList &)> onDone = {});
    // Brings one file of the folder into the cache; none when that failed (`error` says why).
    QFuture<std::optional<QString>> fetch(const QString &name);
    void open(const QString &name);
    void copyPaths(const QStringList &names);

    // The scripts the operations run on the server.
    static const QString &newFolderScript();
    static const QString &caseRenameScript();
    static const QString &renameScript();
    static const QString &trashScript();
    static const QString &deleteScript();

Q_SIGNALS:
    void changed();

private:
    void setStatus(const std::optional<QString> &text);
    void setLoading(bool value);
    struct ListingResult;
    void apply(int generation, HistoryAction action, const ListingResult &result);
    // The failure sentence of a listing that brought nothing to show.
    QString listingError(const ListingResult &result) const;
    // m_sorted for the sort order, then the visible rows.
    void sortEntries();
    void refreshVisible();

    const QUuid m_id = QUuid::createUuid();
    const QString m_host;
    const QString m_startPath;
    Services m_services;
    QString m_path;
    QString m_os;
    QList<RemoteEntry> m_all;
    std::shared_ptr<const RemoteListingOrder> m_order; // the keys of m_all
    QList<int> m_sorted;                                // m_all's indices in the sort order
    QList<int> m_visible;                               // m_sorted without what is not shown
    int m_visibleRevision = 0;
    std::optional<QString> m_note;
    QSet<QString> m_selection;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::optional<QString> m_status;
    QString m_filter;
    QList<SortRule> m_sortOrder = {SortRule{}};
    bool m_showHidden = false;
    QStringList m_back;
    QStringList m_forward;
    int m_loadGeneration = 0;
};
