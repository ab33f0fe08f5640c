#pragma once

#include "ai/ChatTimers.h"

#include <QList>

#include <map>

// A clock for chat calls that moves only when the test says so: no test sleeps through a
// retry wait or a time-out. Give it to a client (client.timers = timers) and fire the
// timers the call starts:
//
//     auto timers = std::make_shared<ManualChatTimers>();
//     client.timers = timers;
//     auto call = client.chat(...);
//     QTRY_VERIFY(timers->fire(ChatTimers::Purpose::RetryWait)); // ends the first wait
//     QCOMPARE(timers->retryWaits(), QList<int>({1500}));
//
// Used on one thread; a timer stopped by the call is gone and never fires.
class ManualChatTimers final : public ChatTimers
{
public:
    struct Started
    {
        Purpose purpose;
        int milliseconds;
    };

    std::unique_ptr<Timer> start(Purpose purpose, int milliseconds, std::function<void()> fire) override;
    // A fixed moment once set; the system clock before.
    QDateTime now() const override { return m_now.isValid() ? m_now : ChatTimers::now(); }
    void setNow(const QDateTime &moment) { m_now = moment; }

    // Fires the oldest running timer of `purpose`; false when none is running.
    bool fire(Purpose purpose);
    // Running timers of `purpose`.
    int running(Purpose purpose) const;
    // Every timer ever started, in order, stopped ones included.
    const QList<Started> &started() const { return m_started; }
    // The lengths of the retry waits started so far, in order.
    QList<int> retryWaits() const;

private:
    class Handle;
    struct Entry
    {
        Purpose purpose;
        std::function<void()> fire;
    };
    std::map<quint64, Entry> m_running; // by start order
    quint64 m_next = 0;
    QList<Started> m_started;
    QDateTime m_now;
};
