#include "core/BoundedWork.h"

QThreadPool &boundedWorkPool()
{
    // Never destroyed: a thread stuck in the kernel at exit must not be waited for.
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(64);
        return made;
    }();
    return *pool;
}
