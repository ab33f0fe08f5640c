#include "core/BoundedWork.h"

#include "core/WorkPools.h"

QThreadPool &boundedWorkPool()
{
    // Never destroyed: a thread stuck in the kernel at exit must not be waited for.
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(64);
        addWorkPool(made);
        return made;
    }();
    return *pool;
}
