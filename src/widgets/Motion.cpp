/*
 * Computes the spring as a fixed curve over progress 0 to 1 and puts the response only into the
 * duration, so a slower spring has the same shape stretched in time. The curve and the duration
 * share settlePeriods and must keep doing so. Whether to animate is a separate question, which
 * springAnimation does not ask.
 */
#include "widgets/Motion.h"

#include <QVariantAnimation>

#include <cmath>

namespace Motion {

namespace {

// Must stay below 1: springCurve divides by the square root of 1 - damping².
constexpr double damping = 0.85;
// The spring settles within 0.1 % after this many undamped periods: e^(-ζωt) = 0.001.
const double settlePeriods = std::log(1000.0) / (damping * 2 * M_PI);

std::optional<bool> &override()
{
    static std::optional<bool> value;
    return value;
}

// The step response of an underdamped spring over its settling time; progress 0 to 1.
qreal springCurve(qreal progress)
{
    if (progress <= 0)
        return 0;
    // The formula ends near 1.002 here; the exact 1 lands the animation on its end value.
    if (progress >= 1)
        return 1;
    const double omega = 2 * M_PI * settlePeriods * progress; // ω₀·t
    const double root = std::sqrt(1 - damping * damping);
    return 1 - std::exp(-damping * omega) * (std::cos(root * omega) + damping / root * std::sin(root * omega));
}

} // namespace

bool enabled()
{
    if (override())
        return *override();
    const QByteArray reduced = qgetenv("VELTO_REDUCED_MOTION");
    // Unset and empty both leave motion on.
    return reduced.isEmpty() || reduced == "0";
}

void setEnabledOverride(std::optional<bool> enabled)
{
    override() = enabled;
}

QEasingCurve spring()
{
    QEasingCurve curve;
    curve.setCustomType(springCurve);
    return curve;
}

int springDuration(double response)
{
    // settlePeriods is about 1.293, so a response of 0.3 s gives 388 ms.
    return int(std::lround(response * settlePeriods * 1000));
}

QVariantAnimation *springAnimation(double response, QObject *parent)
{
    auto *animation = new QVariantAnimation(parent);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(springDuration(response));
    animation->setEasingCurve(spring());
    return animation;
}

} // namespace Motion
