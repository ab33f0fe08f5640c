/*
 * Stores each new value before signalling, so slots read it; NaN equals nothing and always
 * notifies.
 */
#include "music/PlaybackClock.h"

void PlaybackClock::setCurrentTime(double seconds)
{
    if (seconds == m_currentTime)
        return;
    m_currentTime = seconds;
    Q_EMIT currentTimeChanged();
}

void PlaybackClock::setDuration(double seconds)
{
    if (seconds == m_duration)
        return;
    m_duration = seconds;
    Q_EMIT durationChanged();
}
