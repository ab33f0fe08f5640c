/*
 * Builds one shared pool of at most two threads on first use and registers it.
 */
#include "music/MusicWorkers.h"

#include "core/WorkPools.h"

#include <QThreadPool>

QThreadPool &musicWorkers()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        p->setExpiryTimeout(30000);
        addWorkPool(p);
        return p;
    }();
    return *pool;
}
