/*
 * Backs each started timer with its own single-shot QTimer, which lives exactly as long as the
 * handle the caller holds.
 */
#include "ai/ChatTimers.h"

#include <QTimer>

namespace {

class QtTimer final : public ChatTimers::Timer
{
public:
    QtTimer(int milliseconds, std::function<void()> fire)
    {
        m_timer.setSingleShot(true);
        // Coarse timers may be off by about 5%: a 1000 ms wait can end some 50 ms early or late.
        m_timer.setTimerType(Qt::CoarseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(fire));
        m_timer.start(milliseconds);
    }

private:
    QTimer m_timer;
};

class SystemTimers final : public ChatTimers
{
public:
    std::unique_ptr<Timer> start(Purpose, int milliseconds, std::function<void()> fire) override
    {
        return std::make_unique<QtTimer>(milliseconds, std::move(fire));
    }
};

} // namespace

std::shared_ptr<ChatTimers> ChatTimers::system()
{
    static const std::shared_ptr<ChatTimers> timers = std::make_shared<SystemTimers>();
    return timers;
}
