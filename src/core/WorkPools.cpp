/*
 * Keeps a process-wide, mutex-guarded list of thread pools and tells whether one of them, or Qt's
 * global pool, has active threads.
 */
#include "core/WorkPools.h"

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>

namespace {

struct Registry
{
    QMutex mutex;
    QList<QPointer<QThreadPool>> pools;
};

Registry &registry()
{
    static Registry *shared = new Registry; // never deleted: pools made at exit still add themselves
    return *shared;
}

} // namespace

void addWorkPool(QThreadPool *pool)
{
    Registry &r = registry();
    const QMutexLocker lock(&r.mutex);
    // A `QPointer` turns null when its pool is destroyed; dropping those here keeps the list from
    // growing with dead entries.
    r.pools.removeAll(nullptr);
    r.pools.append(pool);
}

bool workPoolsBusy()
{
    if (QThreadPool::globalInstance()->activeThreadCount() > 0)
        return true;
    Registry &r = registry();
    const QMutexLocker lock(&r.mutex);
    for (const QPointer<QThreadPool> &pool : std::as_const(r.pools)) {
        if (pool && pool->activeThreadCount() > 0)
            return true;
    }
    return false;
}
