#pragma once

#include <QDateTime>

#include <functional>
#include <memory>

// The clock of a chat call: its time-outs, the waits between attempts and the moment a
// server's "Retry-After: <date>" is measured from. The real one uses QTimer on the calling
// thread and the system clock; tests put in one they advance by hand, so nothing sleeps.
class ChatTimers
{
public:
    enum class Purpose {
        RetryWait,       // the pause before the next attempt
        IdleTimeout,     // no bytes moved for this long
        ExchangeTimeout, // one attempt took this long in all
    };

    // A started timer; destroying it stops it (`fire` is then never called).
    class Timer
    {
    public:
        virtual ~Timer() = default;
    };

    virtual ~ChatTimers() = default;

    // Calls `fire` once, on the calling thread, after `milliseconds`.
    virtual std::unique_ptr<Timer> start(Purpose purpose, int milliseconds, std::function<void()> fire) = 0;

    // The current moment (UTC).
    virtual QDateTime now() const { return QDateTime::currentDateTimeUtc(); }

    // QTimer-based timers; shared by every client that brings none.
    static std::shared_ptr<ChatTimers> system();
};
