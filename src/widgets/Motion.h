#pragma once

#include <QEasingCurve>

#include <optional>

class QObject;
class QVariantAnimation;

// How Velto's views move: a spring for what folds, enters and scrolls, and whether to move at
// all. Motion only ever draws a change that has already happened: the state a view shows is
// the new one at once, its input goes to the new state, and an animation that is cut short
// jumps to its end. Main thread.
namespace Motion {

// Whether views animate. Off while VELTO_REDUCED_MOTION is set to anything but "0" (the test
// runner sets it, and so can a person who wants a still screen); Qt 6.4 exposes no desktop
// setting for reduced motion to ask.
bool enabled();
// Overrides the environment for the rest of the process (tests of the motion itself); none
// goes back to the environment.
void setEnabledOverride(std::optional<bool> enabled);

// A spring with the given response (its undamped period, in seconds) and a damping fraction
// of 0.85, as an easing curve from 0 to 1 (a hair past 1 on the way) and its duration in
// milliseconds: the time it takes to come within 0.1 % of rest.
QEasingCurve spring();
int springDuration(double response);

// A 0-to-1 animation on the spring, owned by `parent`, not started.
QVariantAnimation *springAnimation(double response, QObject *parent);

} // namespace Motion
