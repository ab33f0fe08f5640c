#pragma once

#include <QString>

#include <functional>
#include <mutex>

// Sends "<prefix><n><suffix>" for every multiple n of `step` that a count reaches, once
// each and in rising order, even when several threads count at once: the first thread to
// report a count also sends any smaller milestone not yet sent. Calls to `send` never overlap.
class ProgressMilestones
{
public:
    ProgressMilestones(qint64 step, QString prefix, QString suffix, std::function<void(const QString &)> send)
        : m_step(step), m_next(step), m_prefix(std::move(prefix)), m_suffix(std::move(suffix)), m_send(std::move(send))
    {
    }

    // `count` is the value the shared counter reached with this thread's increment.
    void reached(qint64 count)
    {
        if (!m_send || count % m_step != 0)
            return;
        std::lock_guard guard(m_mutex);
        for (; m_next <= count; m_next += m_step)
            m_send(m_prefix + QString::number(m_next) + m_suffix);
    }

private:
    const qint64 m_step;
    qint64 m_next;
    const QString m_prefix;
    const QString m_suffix;
    const std::function<void(const QString &)> m_send;
    std::mutex m_mutex;
};
