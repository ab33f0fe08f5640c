/*
 * Keeps folder listings in memory and refreshes them as folders change. Both load() and the reload
 * timers end in fetch(), which lists in the background and stores the outcome in a continuation. A
 * successful listing also sets up a watcher, whose events go through scheduleReload() back to
 * fetch(). The per-folder generation ties these paths together: each fetch raises it, and a result
 * is stored only while its number is current.
 */
#include "core/DirCache.h"

#include <algorithm>

#include "core/FolderListing.h"
#include "core/FutureResult.h"

#include <QPointer>
#include <QTimer>

DirCache::DirCache(QObject *parent, WatchService *watchService)
    : QObject(parent)
    , m_watchService(watchService)
{
}

DirCache::~DirCache() = default;

void DirCache::load(const QString &folder, bool force)
{
    if (!force && (m_contents.contains(folder) || m_loading.contains(folder)))
        return;
    fetch(folder);
}

QFuture<QList<FileItem>> DirCache::fetch(const QString &folder)
{
    // A second fetch started before the first returns gets 2, so the first, still holding 1, no
    // longer matches and stores nothing.
    const int generation = m_generation.value(folder, 0) + 1;
    m_generation.insert(folder, generation);
    m_loading.insert(folder);
    const bool includeHidden = m_showHidden();
    return onFutureResult(this, listFolder(folder, includeHidden), [this, folder, generation](FolderListing listing) {
        if (m_generation.value(folder, 0) == generation) {
            if (listing.ok()) {
                m_contents.insert(folder, listing.items);
                const bool hadError = m_errors.remove(folder) > 0;
                if (!isWatching(folder)) {
                    QPointer<DirCache> self(this);
                    auto watcher = FolderWatcher::watch(
                        folder,
                        [self, folder] {
                            if (self)
                                self->scheduleReload(folder);
                        },
                        m_watchService);
                    // Without a watcher the listing still stands, and the next successful load
                    // tries again to watch.
                    if (watcher)
                        m_watchers.emplace(folder, std::move(watcher));
                }
                Q_EMIT contentsChanged();
                if (hadError)
                    Q_EMIT errorsChanged();
            } else {
                // The empty entry makes load() count the folder as loaded, so it retries a failure
                // only when forced.
                m_contents.insert(folder, {});
                m_errors.insert(folder, listing.error);
                Q_EMIT contentsChanged();
                Q_EMIT errorsChanged();
            }
        }
        finishLoading(folder, generation);
        return listing.ok() ? listing.items : QList<FileItem>();
    });
}

void DirCache::finishLoading(const QString &folder, int generation)
{
    // An outdated load must not clear the mark that a newer one may still need.
    if (m_generation.value(folder, 0) == generation)
        m_loading.remove(folder);
}

bool DirCache::isSettled() const
{
    if (!m_loading.isEmpty())
        return false;
    return std::none_of(m_pending.cbegin(), m_pending.cend(), [](const QTimer *timer) { return timer->isActive(); });
}

void DirCache::scheduleReload(const QString &folder)
{
    QTimer *timer = m_pending.value(folder);
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(debounceMs);
        connect(timer, &QTimer::timeout, this, [this, folder] { fetch(folder); });
        m_pending.insert(folder, timer);
    }
    timer->start(); // restarting drops the earlier wait: one reload after the last event
}

void DirCache::reloadAll()
{
    const QList<QString> folders = m_contents.keys();
    for (const QString &folder : folders)
        scheduleReload(folder);
}

void DirCache::invalidateAll()
{
    if (m_contents.isEmpty() && m_watchers.empty())
        return;
    m_contents.clear();
    Q_EMIT contentsChanged();
    m_errors.clear();
    Q_EMIT errorsChanged();
    m_watchers.clear();
    for (QTimer *timer : std::as_const(m_pending)) {
        timer->stop();
        timer->deleteLater();
    }
    m_pending.clear();
    // Raised, not cleared: from zero, a new fetch would get 1 again, and an old load still holding
    // 1 would pass as current.
    for (auto it = m_generation.begin(); it != m_generation.end(); ++it)
        ++it.value();
    m_loading.clear();
}
