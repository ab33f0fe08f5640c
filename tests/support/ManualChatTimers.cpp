/*
 * Holds started callbacks in a map under rising ids, so walking it from the front meets the oldest
 * first. The caller's handle removes its entry when destroyed, while fire() removes the entry and
 * runs it.
 */
#include "ManualChatTimers.h"

class ManualChatTimers::Handle final : public ChatTimers::Timer
{
public:
    Handle(ManualChatTimers *owner, quint64 id) : m_owner(owner), m_id(id) {}
    // After fire() the id is already gone and this erases nothing; ids aren't reused, so it can't
    // hit a later timer. The owner must outlive its handles.
    ~Handle() override { m_owner->m_running.erase(m_id); }

private:
    ManualChatTimers *m_owner;
    quint64 m_id;
};

std::unique_ptr<ChatTimers::Timer> ManualChatTimers::start(Purpose purpose, int milliseconds, std::function<void()> fire)
{
    const quint64 id = m_next++;
    m_running.emplace(id, Entry{purpose, std::move(fire)});
    m_started.append({purpose, milliseconds});
    return std::make_unique<Handle>(this, id);
}

bool ManualChatTimers::fire(Purpose purpose)
{
    for (auto it = m_running.begin(); it != m_running.end(); ++it) {
        if (it->second.purpose != purpose)
            continue;
        // A single shot: out of the running list before it runs, since what it calls may
        // stop or start timers.
        std::function<void()> fire = std::move(it->second.fire);
        m_running.erase(it);
        fire();
        // The callback may have changed the map, so the walk ends here.
        return true;
    }
    return false;
}

int ManualChatTimers::running(Purpose purpose) const
{
    int count = 0;
    for (const auto &[id, entry] : m_running)
        count += entry.purpose == purpose ? 1 : 0;
    return count;
}

QList<int> ManualChatTimers::retryWaits() const
{
    QList<int> waits;
    for (const Started &timer : m_started) {
        if (timer.purpose == Purpose::RetryWait)
            waits.append(timer.milliseconds);
    }
    return waits;
}
