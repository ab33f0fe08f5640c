#include "platform/WatchService.h"

#include "platform/FileNames.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QtDebug>

#include <algorithm>
#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Changes of the folder's own entries, and of the folder itself. Writes into files inside
// it are left out on purpose: a file that is written steadily (a log, a download) would
// otherwise keep every pane that shows its folder reloading.
constexpr uint32_t entryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t watchMask = entryEvents | IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR;

WatchService *sharedInstance = nullptr;

} // namespace

WatchService &WatchService::shared()
{
    if (!sharedInstance) {
        sharedInstance = new WatchService;
        // Gone before the application object, while the event dispatcher still exists.
        qAddPostRoutine([] {
            delete sharedInstance;
            sharedInstance = nullptr;
        });
    }
    return *sharedInstance;
}

WatchService::WatchService()
{
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        qWarning("Folder watching is off: inotify_init1 failed (errno %d)", errno);
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &WatchService::readEvents);
}

WatchService::~WatchService()
{
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd); // drops every kernel watch of the descriptor
}

std::optional<WatchService::SubscriptionId> WatchService::subscribe(const QString &path, Handler handler)
{
    if (m_fd < 0 || path.isEmpty() || !handler)
        return std::nullopt;
    if (QThread::currentThread() != thread()) {
        qWarning("WatchService::subscribe called off the main thread; %s is not watched", qPrintable(path));
        return std::nullopt;
    }
    // The kernel hands back the existing watch when this folder is watched already.
    const int wd = inotify_add_watch(m_fd, FileNames::toKernel(path).constData(), watchMask);
    if (wd < 0)
        return std::nullopt;
    const SubscriptionId id = m_nextId++;
    m_watches[wd].append(id);
    m_subscriptions.insert(id, Subscription{wd, std::make_shared<Handler>(std::move(handler))});
    return id;
}

void WatchService::unsubscribe(SubscriptionId id)
{
    const auto it = m_subscriptions.find(id);
    if (it == m_subscriptions.end())
        return;
    const int wd = it->wd;
    m_subscriptions.erase(it);
    if (wd < 0)
        return; // the kernel ended this watch already
    auto watch = m_watches.find(wd);
    if (watch == m_watches.end())
        return;
    watch->removeOne(id);
    if (watch->isEmpty()) {
        m_watches.erase(watch);
        inotify_rm_watch(m_fd, wd);
    }
}

void WatchService::readEvents()
{
    QHash<SubscriptionId, Events> due;
    auto mark = [&](const QList<SubscriptionId> &ids, Events events) {
        for (SubscriptionId id : ids)
            due[id] |= events;
    };

    alignas(struct inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length < 0) {
            if (errno == EINTR)
                continue;
            break; // EAGAIN: drained
        }
        if (length == 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + offset);
            offset += ssize_t(sizeof(struct inotify_event)) + event->len;

            if (event->mask & IN_Q_OVERFLOW) {
                mark(m_subscriptions.keys(), Event::Overflow);
                continue;
            }
            const auto watch = m_watches.constFind(event->wd);
            if (watch == m_watches.constEnd())
                continue; // a watch we removed; its last events are of no one's interest
            Events events;
            if (event->mask & entryEvents)
                events |= Event::EntriesChanged;
            if (event->mask & IN_MOVE_SELF)
                events |= Event::FolderMoved;
            if (event->mask & (IN_DELETE_SELF | IN_UNMOUNT | IN_IGNORED))
                events |= Event::FolderDeleted;
            if (events)
                mark(*watch, events);
            if (event->mask & IN_IGNORED) {
                // The kernel ended the watch and may hand its number to a later folder.
                for (SubscriptionId id : *watch) {
                    const auto sub = m_subscriptions.find(id);
                    if (sub != m_subscriptions.end())
                        sub->wd = -1;
                }
                m_watches.erase(watch);
            }
        }
    }
    if (!due.isEmpty())
        deliver(due);
}

void WatchService::deliver(const QHash<SubscriptionId, Events> &due)
{
    QList<SubscriptionId> ids = due.keys();
    std::sort(ids.begin(), ids.end()); // oldest subscriber first
    for (SubscriptionId id : ids) {
        // An earlier handler may have ended this subscription; the handler itself stays
        // alive for its call even when it ends its own subscription.
        const auto sub = m_subscriptions.constFind(id);
        if (sub == m_subscriptions.constEnd())
            continue;
        const std::shared_ptr<Handler> handler = sub->handler;
        (*handler)(due.value(id));
    }
}
