#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>

#include <memory>
#include <type_traits>

// Velto's one way to hand a late result to an object that may be gone by then.
//
// Calls `handler` with the future's result on the owner's thread, unless the owner is
// destroyed first or the future ends without a result (cancelled, or its work threw). The
// returned future carries what `handler` returns, so a caller can hand the answer on; it
// ends cancelled, without a result, when `handler` was not called.
//
// The watcher is a child of the owner, so destroying the owner takes the pending call with
// it. A continuation bound to a context (QFuture::then(context, …)) still posts to the
// context after it is destroyed, which asserts in a debug build of Qt 6.4. Called on the
// owner's thread.
template <typename T, typename Handler>
auto onFutureResult(QObject *owner, const QFuture<T> &future, Handler handler)
    -> QFuture<std::invoke_result_t<const Handler &, T>>
{
    using Result = std::invoke_result_t<const Handler &, T>;
    // Shared with the call below only: when the owner goes first, the call is destroyed with
    // its watcher, and so is the promise, which then ends its future cancelled.
    auto promise = std::make_shared<QPromise<Result>>();
    promise->start();
    QFuture<Result> handedOn = promise->future();
    auto *watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, promise, handler = std::move(handler)] {
        watcher->deleteLater();
        if (watcher->future().resultCount() == 0) {
            promise->future().cancel();
        } else if constexpr (std::is_void_v<Result>) {
            handler(watcher->result());
        } else {
            promise->addResult(handler(watcher->result()));
        }
        promise->finish();
    });
    watcher->setFuture(future);
    return handedOn;
}
