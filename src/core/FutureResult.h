#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

// Calls `handler` with the future's result on the owner's thread, unless the owner is gone
// by then or the future ends without a result (cancelled). A continuation bound to the
// owner would still post to it after it was destroyed; a watcher owned by it cannot.
template <typename T, typename Handler>
void onFutureResult(QObject *owner, const QFuture<T> &future, Handler handler)
{
    auto *watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, handler = std::move(handler)] {
        watcher->deleteLater();
        if (watcher->future().resultCount() > 0)
            handler(watcher->result());
    });
    watcher->setFuture(future);
}
