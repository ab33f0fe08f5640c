#include "core/DiskPool.h"

#include <QThreadPool>

QThreadPool *diskQuestionPool()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool; // never deleted, see the header
        made->setMaxThreadCount(4);
        made->setExpiryTimeout(10000);
        return made;
    }();
    return pool;
}
