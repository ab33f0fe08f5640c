#pragma once

#include <QFlags>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

// Folder watching for the whole process on one inotify descriptor. The kernel keeps one
// watch per folder (per inode) on a descriptor, so every owner of a folder shares that
// watch and each event fans out to all of them. A watch is bound to the folder, not to
// its path: after the folder is renamed or moved its events keep arriving, and its
// deletion is reported once.
//
// Lives on the main thread: the descriptor is read by a QSocketNotifier there, and every
// call, and every handler call, happens on the main thread.
class WatchService : public QObject
{
    Q_OBJECT

public:
    enum class Event {
        EntriesChanged = 0x1, // an entry was created, deleted or renamed in the folder
        FolderMoved = 0x2,    // the folder itself got a new name or place; the watch goes on
        FolderDeleted = 0x4,  // the folder is gone (or its file system unmounted); the watch ended
        Overflow = 0x8,       // the kernel dropped events: anything may have changed
    };
    Q_DECLARE_FLAGS(Events, Event)

    // Called on the main thread with the events merged since the last call. It may add
    // or remove subscriptions, its own included.
    using Handler = std::function<void(Events)>;
    using SubscriptionId = quint64;

    // The process-wide service, created on first use. First use must be on the main
    // thread, after the application object exists.
    static WatchService &shared();

    // A private service with its own descriptor (tests).
    WatchService();
    ~WatchService() override;
    WatchService(const WatchService &) = delete;
    WatchService &operator=(const WatchService &) = delete;

    // Starts watching the folder at `path` (links in the path are followed) for `handler`.
    // Nothing when the path is no folder that may be watched, or when called off the main
    // thread; the caller then simply has no live updates.
    std::optional<SubscriptionId> subscribe(const QString &path, Handler handler);
    // Ends one subscription; no handler call follows. The kernel watch goes when its last
    // subscriber does. Unknown ids are ignored.
    void unsubscribe(SubscriptionId id);

    // Kernel watches held now (one per watched folder, however many owners).
    int watchCount() const { return int(m_watches.size()); }
    // The inotify descriptor, -1 when it could not be made.
    int descriptor() const { return m_fd; }

private:
    void readEvents();
    void deliver(const QHash<SubscriptionId, Events> &due);

    struct Subscription
    {
        int wd = -1; // -1 once the kernel ended the watch (folder deleted)
        std::shared_ptr<Handler> handler;
    };

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QHash<int, QList<SubscriptionId>> m_watches; // kernel watch -> its subscribers
    QHash<SubscriptionId, Subscription> m_subscriptions;
    SubscriptionId m_nextId = 1;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(WatchService::Events)
