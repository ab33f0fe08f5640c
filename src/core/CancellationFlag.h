#pragma once

#include <QFuture>

#include <atomic>

// The stop flag that long scans poll: once per entry, per candidate and per chunk read.
// It only goes from false to true. An atomic rather than a lock, because a parallel walk
// reads it from every worker once per entry.
//
// A scan that runs behind a QFuture follows that future: cancelling the future sets the
// flag as far as the scan can tell, so a caller that only holds the future can stop it.
class CancellationFlag
{
public:
    CancellationFlag() = default;
    CancellationFlag(const CancellationFlag &) = delete;
    CancellationFlag &operator=(const CancellationFlag &) = delete;

    // Any thread; idempotent.
    void cancel() noexcept { m_cancelled.store(true, std::memory_order_release); }

    // Any thread.
    bool isCancelled() const noexcept
    {
        return m_cancelled.load(std::memory_order_acquire)
            || (m_follows.load(std::memory_order_acquire) && m_future.isCanceled());
    }

    // Call once, before the scan starts.
    void follow(const QFuture<void> &future)
    {
        m_future = future;
        m_follows.store(true, std::memory_order_release);
    }

private:
    std::atomic<bool> m_cancelled{false};
    QFuture<void> m_future;
    std::atomic<bool> m_follows{false};
};

// For scans whose caller may pass no flag at all.
inline bool isCancelled(const CancellationFlag *flag) noexcept
{
    return flag && flag->isCancelled();
}
