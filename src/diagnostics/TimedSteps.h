#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>

class QTimer;

// A developer script: steps run one after another on the main thread, each followed by the
// wait it asks for, with the event loop free during every wait (no nested loops, so two
// scripts run side by side without one holding up the other). A wait of 0 goes on to the
// next step at once, without yielding. Steps a running step adds run right after it, in
// the order added, before the steps that were already waiting.
//
// The script ends after its last step, when a step returns `stop`, or when its context
// object is destroyed; then it deletes itself. Main thread only.
class TimedSteps : public QObject
{
    Q_OBJECT

public:
    // Runs once and returns the milliseconds to wait before the next step, or `stop`.
    using Step = std::function<int()>;
    static constexpr int stop = -1;

    explicit TimedSteps(QObject *context);
    ~TimedSteps() override;

    // Appends a step.
    TimedSteps &then(Step step);
    // Appends a wait.
    TimedSteps &wait(int ms);
    // Appends up to `tries` checks of `done`, waiting `intervalMs` after each one that
    // answers false.
    TimedSteps &poll(std::function<bool()> done, int tries, int intervalMs);
    // Starts the script on the next turn of the event loop.
    void start();

Q_SIGNALS:
    // The script ended (its last step ran, a step stopped it, or its context went away).
    void finished();

private:
    void runSteps();

    QPointer<QObject> m_context;
    std::deque<Step> m_steps;
    std::deque<Step> m_added; // by the step running now
    bool m_inStep = false;
    QTimer *m_timer = nullptr; // child
};
