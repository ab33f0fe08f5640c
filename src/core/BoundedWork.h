#pragma once

#include "core/CancellationFlag.h"

#include <QFuture>
#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Work that may hang where no flag reaches it (a read from a stuck network mount, a decoder
// or a child process waiting on something outside) runs on a thread of its own, so that the
// thread that asked, often one of a small pool's, comes back when the time is up or the
// caller cancels, whatever the work does.

// The threads such work runs on: many (a hung read keeps its thread), made as needed.
QThreadPool &boundedWorkPool();

// Runs `work` on boundedWorkPool() and waits at most `milliseconds` for it, or until
// `cancel` (may be null) is set; the waiting notices a cancellation within 50 ms. Returns
// the work's result, or nothing when the time ran out or the caller cancelled; the work's
// own flag is then set, so it stops at its next check, and it is left to end by itself, its
// result dropped. With `cancelledWith`, the work's flag also follows that future from the
// start, so cancelling it reaches the work at once. The work must own what it uses (capture
// by value). Blocks the calling thread; never call it on the main thread.
template <typename T>
std::optional<T> runWithin(int milliseconds, const CancellationFlag *cancel,
                           std::function<T(const CancellationFlag &stop)> work,
                           const std::optional<QFuture<void>> &cancelledWith = std::nullopt)
{
    struct State
    {
        std::mutex mutex;
        std::condition_variable finished;
        std::optional<T> result;
        bool done = false;
        CancellationFlag stop;
    };
    auto state = std::make_shared<State>();
    if (cancelledWith)
        state->stop.follow(*cancelledWith);
    boundedWorkPool().start([state, work = std::move(work)] {
        std::optional<T> value;
        if (!state->stop.isCancelled())
            value = work(state->stop);
        const std::lock_guard lock(state->mutex);
        state->result = std::move(value);
        state->done = true;
        state->finished.notify_all();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock lock(state->mutex);
    while (!state->done) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || isCancelled(cancel)) {
            state->stop.cancel();
            return std::nullopt;
        }
        state->finished.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(50)));
    }
    return std::move(state->result);
}
