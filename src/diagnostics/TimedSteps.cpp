/*
 * Works through a queue of functions with one single-shot timer: a positive wait arms it and
 * returns to the event loop, and the timeout resumes the queue. Every ending leads to deletion,
 * and the destructor is what emits finished().
 */
#include "diagnostics/TimedSteps.h"

#include <QTimer>

TimedSteps::TimedSteps(QObject *context)
    : m_context(context)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &TimedSteps::runSteps);
    if (context)
        connect(context, &QObject::destroyed, this, &QObject::deleteLater);
}

TimedSteps::~TimedSteps()
{
    Q_EMIT finished();
}

TimedSteps &TimedSteps::then(Step step)
{
    (m_inStep ? m_added : m_steps).push_back(std::move(step));
    return *this;
}

TimedSteps &TimedSteps::wait(int ms)
{
    return then([ms] { return ms; });
}

TimedSteps &TimedSteps::poll(std::function<bool()> done, int tries, int intervalMs)
{
    // Each try is a step of its own. Once done() answers true, the tries left ask again and pass
    // without waiting while it stays true.
    for (int i = 0; i < tries; ++i)
        then([done, intervalMs] { return done() ? 0 : intervalMs; });
    return *this;
}

void TimedSteps::start()
{
    m_timer->start(0);
}

void TimedSteps::runSteps()
{
    while (!m_steps.empty()) {
        if (!m_context) {
            deleteLater();
            return;
        }
        const Step step = std::move(m_steps.front());
        m_steps.pop_front();
        m_inStep = true;
        const int waitMs = step();
        m_inStep = false;
        // If A runs with B and C waiting and adds X and Y, the queue becomes X, Y, B, C.
        m_steps.insert(m_steps.begin(), std::make_move_iterator(m_added.begin()), std::make_move_iterator(m_added.end()));
        m_added.clear();
        if (waitMs == stop)
            break;
        if (waitMs > 0) {
            m_timer->start(waitMs);
            return;
        }
    }
    m_steps.clear();
    deleteLater();
}
