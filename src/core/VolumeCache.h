#pragma once

#include "core/Volumes.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <mutex>

class Settings;

namespace Insights {

// The mounted volumes with their capacities, in one shared object, so that the answers
// given without the AI, the search field and the assistant never ask the disks themselves:
// a refresh measures them away from the main thread, and readers copy the last list.
//
// Threads: made and refreshed on the main thread, where `version` changes; `values` may be
// read on any thread (a copy taken under the lock, which is never held during a
// file-system call or a wait).
class VolumeCache : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int version READ version NOTIFY versionChanged)

public:
    // Measures the volumes; runs on a worker and may block on a slow network volume.
    using Measure = std::function<QList<VolumeInfo>()>;

    // The process's cache, made on first use (main thread) with the root volume alone until
    // the first refresh.
    static VolumeCache &shared();

    // A cache of one's own: `measure` gives the volumes, `initial` the list before the
    // first refresh.
    explicit VolumeCache(Measure measure, QList<VolumeInfo> initial = {}, QObject *parent = nullptr);

    // Goes up by one after every refresh, whether the list changed or not.
    int version() const { return m_version; }
    // The last measured list: internal volumes first, then by name (by character code).
    QList<VolumeInfo> values() const;

    // Measures the volumes on the thread pool and stores them; the future gives the stored
    // list once it is in the cache and `version` has moved on. Of overlapping refreshes the
    // one started last wins: an older measurement finishing late never overwrites a newer
    // one (it still moves `version` on, and its future gives the list kept). Main thread.
    QFuture<QList<VolumeInfo>> refresh();

Q_SIGNALS:
    void versionChanged();

private:
    Measure m_measure;
    mutable std::mutex m_lock;
    QList<VolumeInfo> m_values;
    int m_version = 0;
    quint64 m_started = 0; // refreshes begun
    quint64 m_stored = 0;  // the newest refresh whose list is in `m_values`
};

// Every mounted volume whose capacity can be read (a share reporting none is left out),
// internal ones first, then by name. Blocking; any thread.
QList<VolumeInfo> measureVolumes(const PlaceEnvironment &env = PlaceEnvironment::system());

// Where name searches look: the home folder, then the mount point of every volume of the
// cache that is not internal, in cache order; the home folder alone when the user default
// "VeltoHomeOnly" is true. Any thread.
QStringList searchRoots(const VolumeCache &cache, const Settings &settings);
QStringList searchRoots();

} // namespace Insights
