/*
 * Keeps a transfer's flags, progress, error text and item check behind one mutex. An engine calls
 * waitWhilePaused between pieces of work and stops when it returns true; setPaused and cancel
 * change the flags and wake it through the condition variable. The progress in a snapshot is the
 * sum of the finished items and the current one. A cancel is final, as no method clears it, and a
 * later pause no longer holds the engine.
 */
#include "transfers/TransferControl.h"

#include <chrono>

TransferControl::Snapshot TransferControl::snapshot() const
{
    std::lock_guard lock(m_lock);
    return {m_completed + m_current, m_files, m_name};
}

bool TransferControl::isPaused() const
{
    std::lock_guard lock(m_lock);
    return m_paused;
}

void TransferControl::setPaused(bool paused)
{
    {
        std::lock_guard lock(m_lock);
        m_paused = paused;
    }
    m_wake.notify_all();
}

bool TransferControl::isCancelled() const
{
    std::lock_guard lock(m_lock);
    return m_cancelled;
}

void TransferControl::cancel()
{
    {
        std::lock_guard lock(m_lock);
        m_cancelled = true;
    }
    {
        // An engine waking between the two sections already finds the cancel. In the reverse order
        // it could take the cleared pause for a Resume and start another piece.
        std::lock_guard lock(m_lock);
        m_paused = false;
    }
    m_wake.notify_all();
}

bool TransferControl::waitWhilePaused() const
{
    std::unique_lock lock(m_lock);
    if (m_paused && !m_cancelled) {
        ++m_holding;
        // wait_for gives up the lock while it sleeps, so the setters can get in; both flags are
        // looked at again after every wake.
        while (m_paused && !m_cancelled)
            m_wake.wait_for(lock, std::chrono::milliseconds(100));
        --m_holding;
    }
    return m_cancelled;
}

bool TransferControl::isHolding() const
{
    std::lock_guard lock(m_lock);
    return m_holding > 0;
}

void TransferControl::beginItem(const QString &name)
{
    std::lock_guard lock(m_lock);
    m_name = name;
    m_current = 0;
}

void TransferControl::setName(const QString &name)
{
    std::lock_guard lock(m_lock);
    m_name = name;
}

void TransferControl::setCurrent(qint64 bytes)
{
    std::lock_guard lock(m_lock);
    m_current = bytes;
}

void TransferControl::update(qint64 current, int files, const QString *name)
{
    std::lock_guard lock(m_lock);
    m_current = current;
    m_files += files;
    if (name)
        m_name = *name;
}

void TransferControl::finishItem(qint64 bytes, int files)
{
    // One locked section keeps the sum in snapshot() from dipping: 300 completed and 50 current
    // become 350 and 0 after finishItem(50, 1).
    std::lock_guard lock(m_lock);
    m_completed += bytes;
    m_current = 0;
    m_files += files;
}

void TransferControl::addFiles(int files)
{
    std::lock_guard lock(m_lock);
    m_files += files;
}

qint64 TransferControl::completed() const
{
    std::lock_guard lock(m_lock);
    return m_completed;
}

qint64 TransferControl::current() const
{
    std::lock_guard lock(m_lock);
    return m_current;
}

int TransferControl::files() const
{
    std::lock_guard lock(m_lock);
    return m_files;
}

QString TransferControl::name() const
{
    std::lock_guard lock(m_lock);
    return m_name;
}

std::optional<QString> TransferControl::error() const
{
    std::lock_guard lock(m_lock);
    return m_error;
}

void TransferControl::setError(const QString &text)
{
    std::lock_guard lock(m_lock);
    m_error = text;
}

void TransferControl::setItemCheck(ItemCheck check)
{
    std::lock_guard lock(m_lock);
    m_itemCheck = std::move(check);
}

std::optional<QString> TransferControl::checkItem(const QString &source, const QString &target) const
{
    // The check is copied under the lock and called without it, because the mutex is not
    // recursive: a check that used this control would deadlock.
    ItemCheck check;
    {
        std::lock_guard lock(m_lock);
        check = m_itemCheck;
    }
    return check ? check(source, target) : std::nullopt;
}
