#pragma once

#include "core/FileItem.h"
#include "core/FolderWatcher.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QTimer;

// The listings of the many folders the tree and the columns show at once: loads missing
// folders in the background, keeps an error per folder, watches every loaded folder and
// lists it again 0.25 s after its last change. Keys are folder paths exactly as callers
// pass them (never standardised). A load stores its result only while it is still the
// folder's newest one (per-folder generation), so an older result never overwrites a newer.
// Everything here runs on the main thread; only the listing itself runs on a worker.
class DirCache : public QObject
{
    Q_OBJECT

public:
    // `watchService` is for tests; the process-wide one by default.
    explicit DirCache(QObject *parent = nullptr, WatchService *watchService = nullptr);
    ~DirCache() override;

    // The last listing of each loaded folder, unsorted; a failed folder holds an empty list.
    const QHash<QString, QList<FileItem>> &contents() const { return m_contents; }
    // The error sentence of each folder whose last load failed.
    const QHash<QString, QString> &errors() const { return m_errors; }
    // Folders whose load is in flight.
    const QSet<QString> &loading() const { return m_loading; }
    int generation(const QString &folder) const { return m_generation.value(folder, 0); }
    bool isWatching(const QString &folder) const { return m_watchers.count(folder) > 0; }
    bool hasPendingReload(const QString &folder) const { return m_pending.contains(folder); }
    // Nothing more is on its way: no load in flight and no reload waiting for its moment.
    bool isSettled() const;

    // Asked at the start of every load whether hidden entries are listed. False by default;
    // the owner installs its own rule (holding itself weakly).
    void setShowHidden(std::function<bool()> rule) { m_showHidden = std::move(rule); }

    // Starts a fetch unless the folder has a listing or is loading; `force` always starts one.
    void load(const QString &folder, bool force = false);
    // Lists the folder now and stores the outcome; the future gives the listing (empty after
    // a failure) on the main thread. A result whose generation moved on stores nothing but is
    // still given to the caller.
    QFuture<QList<FileItem>> fetch(const QString &folder);
    // Lists the folder again 0.25 s from now; a later call for the same folder restarts the wait.
    void scheduleReload(const QString &folder);
    // scheduleReload for every folder with an entry, failed ones included.
    void reloadAll();
    // Forgets every listing, error, watcher and pending reload, and moves every generation on
    // so that loads in flight store nothing. Does nothing (and notifies nobody) when nothing
    // was loaded or watched.
    void invalidateAll();

    static constexpr int debounceMs = 250;

Q_SIGNALS:
    // After `contents` changed (also when a folder's listing was stored unchanged).
    void contentsChanged();
    // After `errors` was set.
    void errorsChanged();

private:
    void finishLoading(const QString &folder, int generation);

    QHash<QString, QList<FileItem>> m_contents;
    QHash<QString, QString> m_errors;
    std::function<bool()> m_showHidden = [] { return false; };
    QSet<QString> m_loading;
    QHash<QString, int> m_generation;
    std::map<QString, std::unique_ptr<FolderWatcher>> m_watchers;
    QHash<QString, QTimer *> m_pending; // owned as children; kept after firing until cleared
    WatchService *m_watchService;
};
