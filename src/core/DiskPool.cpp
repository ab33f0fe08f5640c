/*
 * Builds, on first use, one process-wide pool of at most four threads, and registers it with
 * addWorkPool.
 */
#include "core/DiskPool.h"

#include "core/WorkPools.h"

#include <QThreadPool>

QThreadPool *diskQuestionPool()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool; // never deleted, see the header
        made->setMaxThreadCount(4);
        made->setExpiryTimeout(10000);
        addWorkPool(made);
        return made;
    }();
    return pool;
}
