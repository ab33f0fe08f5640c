/*
 * Measures the mounted volumes into a sorted list and keeps the newest one for readers. A refresh
 * takes a sequence number, runs the measure function on Qt's thread pool, stores the result under
 * the lock unless a later refresh got there first, raises the version and only then completes its
 * future. The search roots are built from that stored list, so asking for them starts no refresh.
 */
#include "core/VolumeCache.h"

#include "core/FutureResult.h"
#include "core/FolderListing.h"
#include "platform/Settings.h"

#include <QPromise>
#include <QtConcurrentRun>

#include <algorithm>

namespace Insights {

QList<VolumeInfo> measureVolumes(const PlaceEnvironment &env)
{
    QList<VolumeInfo> volumes;
    for (const QString &root : mountedVolumes(env)) {
        if (std::optional<VolumeInfo> volume = volumeInfo(root, env))
            volumes.append(*volume);
    }
    // Volumes with equal names keep their order from `mountedVolumes`, so the list does not
    // shuffle between refreshes. An internal "Data" comes before an external "Backup" despite the
    // names.
    std::stable_sort(volumes.begin(), volumes.end(), [](const VolumeInfo &a, const VolumeInfo &b) {
        if (a.isInternal != b.isInternal)
            return a.isInternal;
        return a.name < b.name;
    });
    return volumes;
}

VolumeCache &VolumeCache::shared()
{
    // Never deleted, so no destructor runs at exit while other code may still hold the reference.
    static VolumeCache *cache = [] {
        QList<VolumeInfo> startup;
        if (std::optional<VolumeInfo> root = volumeInfo(QStringLiteral("/")))
            startup.append(*root);
        return new VolumeCache([] { return measureVolumes(); }, startup);
    }();
    return *cache;
}

VolumeCache::VolumeCache(Measure measure, QList<VolumeInfo> initial, QObject *parent)
    : QObject(parent), m_measure(std::move(measure)), m_values(std::move(initial))
{
}

QList<VolumeInfo> VolumeCache::values() const
{
    std::lock_guard guard(m_lock);
    return m_values;
}

QFuture<QList<VolumeInfo>> VolumeCache::refresh()
{
    auto promise = std::make_shared<QPromise<QList<VolumeInfo>>>();
    promise->start();
    QFuture<QList<VolumeInfo>> stored = promise->future();
    // Example: refreshes 1 and 2 overlap and 2 finishes first, so `m_stored` is 2. When 1 arrives,
    // 1 > 2 is false, the list of 2 stays, and the future of 1 gives that list.
    const quint64 sequence = ++m_started;
    onFutureResult(this, QtConcurrent::run(m_measure), [this, promise, sequence](const QList<VolumeInfo> &measured) {
        QList<VolumeInfo> kept;
        {
            std::lock_guard guard(m_lock);
            if (sequence > m_stored) {
                m_values = measured;
                m_stored = sequence;
            }
            kept = m_values;
        }
        // The lock is released by now: a directly connected slot that calls `values` would
        // otherwise lock the non-recursive mutex a second time on the same thread.
        ++m_version;
        Q_EMIT versionChanged();
        promise->addResult(kept);
        promise->finish();
    });
    return stored;
}

QStringList searchRoots(const VolumeCache &cache, const Settings &settings)
{
    QStringList roots{homeFolderPath()};
    if (settings.boolValue(QStringLiteral("VeltoHomeOnly"), false))
        return roots;
    for (const VolumeInfo &volume : cache.values()) {
        // Network shares are not internal either, so they are searched as well.
        if (!volume.isInternal)
            roots.append(volume.path);
    }
    return roots;
}

QStringList searchRoots()
{
    return searchRoots(VolumeCache::shared(), Settings::shared());
}

} // namespace Insights
